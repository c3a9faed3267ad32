/*
 * Supplies the colours and hand-painted widgets that settings cards are built from. Colours are
 * kept as ThemeColor values and resolved against the widget while painting, so a repaint after an
 * appearance change picks up the right shade. Cards, fields and buttons draw their own rounded
 * plates, and their margins and size hints have to agree with what the paint code draws. The line
 * edit blends its look through one focus value between 0 and 1, while the button and the spinner
 * share a single arc routine for the busy state.
 */
#include "settings/SettingsWidgets.h"

#include "ui/LineEditTheme.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace SettingsPalette {

const ThemeColor& background()
{
    return ThemeV2::background();
}
ThemeColor card()
{
    // The neutral tints are one ink colour at rising strengths: 0.045 here, 0.06 for the raised
    // card, 0.08 and 0.12 for borders, 0.22 for input borders. Changing one value can upset that
    // order.
    return ThemeV2::ink().at(0.045);
}
ThemeColor cardElevated()
{
    return ThemeV2::ink().at(0.06);
}
ThemeColor border()
{
    return ThemeV2::ink().at(0.12);
}
ThemeColor borderSubtle()
{
    return ThemeV2::ink().at(0.08);
}
const ThemeColor& inputBackground()
{
    return ThemeV2::surface();
}
ThemeColor inputBorder()
{
    return ThemeV2::ink().at(0.22);
}
const ThemeColor& textPrimary()
{
    return ThemeV2::text1();
}
ThemeColor textSecondary()
{
    return ThemeV2::ink().at(0.65);
}
ThemeColor textTertiary()
{
    return ThemeV2::text3();
}
ThemeColor accent()
{
    return ThemeColor::fixed(QColor::fromRgbF(0.114f, 0.725f, 0.329f));
}
ThemeColor systemRed()
{
    return ThemeColor(QColor::fromRgbF(1.0f, 0.231f, 0.188f),
                      QColor::fromRgbF(1.0f, 0.271f, 0.227f));
}
ThemeColor accentText()
{
    return ThemeV2::accentText();
}
ThemeColor systemRedText()
{
    // Takes its light half from the theme's red for text and its dark half from systemRed(), so in
    // dark mode text and plain red are the same colour.
    return ThemeColor(ThemeV2::redText().light(), systemRed().dark());
}

} // namespace SettingsPalette

QLabel* settingsLabel(const QString& text, qreal points, QFont::Weight weight,
                      const ThemeColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that happens to contain tags would be
    // rendered as rich text instead of shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, color);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::trackedFont(9, QFont::DemiBold, 0.4));
    ThemeV2::bindForeground(label, SettingsPalette::textTertiary());
    return label;
}

SettingsCard::SettingsCard(const QString& title, const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_layout(new QVBoxLayout(this))
{
    ThemeV2::followAppearance(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    // A pixmap has its colour and pixel ratio baked in, so it must be made anew when the
    // appearance changes. Both captures are by value because the lambda outlives the constructor.
    const auto paintIcon = [icon, symbol] {
        icon->setPixmap(SymbolIcon::pixmap(
            symbol, 13, SettingsPalette::textTertiary().resolved(icon), icon->devicePixelRatioF()));
    };
    paintIcon();
    // The icon is the connection's context object, so the connection ends with the label and the
    // lambda cannot run on a deleted icon.
    connect(&MacAppearance::shared(), &MacAppearance::changed, icon, paintIcon);
    header->addWidget(icon);
    header->addWidget(
        settingsLabel(title, 13, QFont::DemiBold, SettingsPalette::textPrimary(), this));
    header->addStretch(1);
    m_layout->addLayout(header);
}

SettingsCard::~SettingsCard() = default;

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal hairline = ThemeV2::hairlineWidth(this);
    QPainterPath plate;
    // A stroke is centred on its path. Insetting by half its width keeps it wholly inside the
    // widget: a hairline of 1 is drawn on 0.5 and covers 0 to 1.
    plate.addRoundedRect(
        QRectF(rect()).adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2), 12, 12);
    p.fillPath(plate, SettingsPalette::card().resolved(this));
    p.setPen(QPen(SettingsPalette::border().at(0.6).resolved(this), hairline));
    p.drawPath(plate);
}

namespace {
// Room around the field for the focus glow.
constexpr int glowRoom = 3;
} // namespace

SettingsLineEdit::SettingsLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setFont(ThemeV2::font(13));
    // QLineEdit lays out its text in the full widget, which is larger than the visible plate by
    // the glow room. The margins are therefore 13 and 11, leaving 10 and 8 inside the plate.
    setTextMargins(10 + glowRoom, 8 + glowRoom, 10 + glowRoom, 8 + glowRoom);
    ThemeV2::bindLineEdit(this, SettingsPalette::textPrimary(), SettingsPalette::textTertiary());
    ThemeV2::followAppearance(this);
}

SettingsLineEdit::~SettingsLineEdit() = default;

QSize SettingsLineEdit::sizeHint() const
{
    // A font 16 high gives 16 + 22 + 2 = 40, of which the plate takes 34 once the glow room is
    // taken off both sides.
    const int height = fontMetrics().height() + 2 * (8 + glowRoom) + 2;
    return {QLineEdit::sizeHint().width(), height};
}

QSize SettingsLineEdit::minimumSizeHint() const
{
    return {60, sizeHint().height()};
}

void SettingsLineEdit::animateFocus(qreal target)
{
    // With animations off the end state is set at once, so the focus look still changes, just
    // without a transition.
    if (!ThemeV2::animationsEnabled()) {
        m_focus = target;
        update();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(m_focus);
    animation->setEndValue(target);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_focus = value.toReal();
        update();
    });
    // Each focus change creates its own animation, which deletes itself when it stops; as a child
    // of the field it also goes if the field is destroyed first.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    animateFocus(1);
}

void SettingsLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    animateFocus(0);
}

void SettingsLineEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void SettingsLineEdit::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLineEdit::paintEvent opens its own, since a
        // widget can have only one active painter at a time.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(glowRoom, glowRoom, -glowRoom, -glowRoom);
        QPainterPath plate;
        plate.addRoundedRect(box, 8, 8);
        // A disabled field shows neither glow nor accent, whatever m_focus holds at that moment.
        if (!isEnabled()) {
            p.setOpacity(0.5);
            p.fillPath(plate, SettingsPalette::cardElevated().resolved(this));
            p.setPen(QPen(SettingsPalette::borderSubtle().resolved(this), 1));
            p.drawPath(plate);
        } else {
            const QColor accent = SettingsPalette::accent().resolved(this);
            if (m_focus > 0) {
                // The glow: a soft accent ring fading outwards.
                for (int i = glowRoom; i >= 1; --i) {
                    QColor glow = accent;
                    // At full focus the alphas are 0.045, 0.06 and 0.09 from the outermost ring
                    // inwards. The corner radius grows with the offset so that the rings stay
                    // parallel to the plate.
                    glow.setAlphaF(float(0.18 * m_focus / (i + 1)));
                    QPainterPath ring;
                    ring.addRoundedRect(box.adjusted(-i, -i, i, i), 8 + i, 8 + i);
                    p.setPen(QPen(glow, 1.2));
                    p.drawPath(ring);
                }
            }
            p.fillPath(plate, SettingsPalette::inputBackground().resolved(this));
            // The border moves from the plain input colour to the accent as m_focus rises, and its
            // width from 1 to 1.5.
            const QColor stroke =
                ThemeV2::mix(SettingsPalette::inputBorder().resolved(this), accent, m_focus);
            p.setPen(QPen(stroke, 1 + 0.5 * m_focus));
            p.drawPath(plate);
        }
    }
    // Comes last so that text, selection and cursor lie on top of the plate.
    QLineEdit::paintEvent(event);
}

SettingsField::SettingsField(const QString& label, const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , m_edit(new SettingsLineEdit(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The edit's own glow room supplies the other 3, so the visible gap between label and plate is
    // 6.
    column->setSpacing(6 - glowRoom);
    QLabel* caption = fieldLabel(label, this);
    // The field keeps room for its glow; the label lines up with the visible plate.
    caption->setContentsMargins(glowRoom, 0, 0, 0);
    column->addWidget(caption);
    m_edit->setPlaceholderText(placeholder);
    // The caption is set in capitals; assistive technology gets the label in its original case.
    m_edit->setAccessibleName(label);
    column->addWidget(m_edit);
}

SettingsField::~SettingsField() = default;

PlateButton::PlateButton(const QString& text, const Look& look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    ThemeV2::setPlainButtonText(this, text);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The fixed policy holds the button to its size hint, so anything that changes the hint must
    // call updateGeometry(), as setLook() and setBusy() do.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PlateButton::~PlateButton() = default;

void PlateButton::setLook(const Look& look)
{
    m_look = look;
    updateGeometry();
    update();
}

void PlateButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    updateGeometry();
    update();
}

QSize PlateButton::sizeHint() const
{
    // Must use the same font, padding and busy gap as paintEvent(), or the text is cut off. A text
    // 70.3 wide and 15.6 high needs 70.3 + 15.6 + 6 = 91.9 when busy, rounded up to 92 before
    // padding.
    const QFontMetricsF metrics(ThemeV2::font(m_look.points, m_look.weight));
    qreal width = metrics.horizontalAdvance(ThemeV2::plainButtonText(this));
    if (m_busy)
        width += metrics.height() + 6;
    return QSize(int(std::ceil(width)) + m_look.padding.left() + m_look.padding.right(),
                 int(std::ceil(metrics.height())) + m_look.padding.top() + m_look.padding.bottom());
}

void PlateButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // A negative radius asks for a capsule: a button 28 high gets a radius of 14.
    const qreal radius = m_look.radius < 0 ? box.height() / 2 : m_look.radius;
    QPainterPath plate;
    plate.addRoundedRect(box, radius, radius);
    if (!isEnabled())
        p.setOpacity(0.6);
    QColor fill = m_look.fill.resolved(this);
    if (isDown())
        fill = fill.darker(110);
    p.fillPath(plate, fill);
    const QColor text = m_look.text.resolved(this);
    QRectF content = box.marginsRemoved(QMarginsF(m_look.padding));
    if (m_busy) {
        // The arc takes a square as high as the content and then a gap of 6, the room sizeHint()
        // adds. Its angle stays 0, so it does not turn here.
        const qreal side = content.height();
        paintBusyArc(p, QRectF(content.left(), content.top(), side, side).adjusted(1, 1, -1, -1),
                     text, 0);
        content.setLeft(content.left() + side + 6);
    }
    p.setPen(text);
    p.setFont(ThemeV2::font(m_look.points, m_look.weight));
    p.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, ThemeV2::plainButtonText(this));
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, box, radius, this);
}

void paintBusyArc(QPainter& painter, const QRectF& box, const QColor& color, int angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor faint = color;
    faint.setAlphaF(color.alphaF() * 0.25f);
    painter.setPen(QPen(faint, 1.6));
    painter.drawEllipse(box);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90
    // - angle puts 0 at twelve o'clock and makes larger angles move clockwise; the negative span
    // draws 100 degrees clockwise from there.
    painter.drawArc(box, (90 - angle) * 16, -100 * 16);
    painter.restore();
}

BusySpinner::BusySpinner(const ThemeColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(16, 16);
    ThemeV2::followAppearance(this);
}

BusySpinner::~BusySpinner() = default;

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBusyArc(p, QRectF(rect()).adjusted(2, 2, -2, -2), m_color.resolved(this), m_angle);
}

void BusySpinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return;
    // Twelve steps of 30 degrees at 80 ms each make a full turn in about a second.
    m_angle = (m_angle + 30) % 360;
    update();
}

void BusySpinner::showEvent(QShowEvent*)
{
    // A timer id of 0 means none is running, so a repeated show event does not start a second one.
    // With animations off the arc is drawn but stands still.
    if (ThemeV2::animationsEnabled() && !m_timer)
        m_timer = startTimer(80);
}

void BusySpinner::hideEvent(QHideEvent*)
{
    if (m_timer)
        killTimer(m_timer);
    // Clearing the id lets the next show event start a timer again; m_angle is kept, so the arc
    // resumes where it stopped.
    m_timer = 0;
}
