/*
 * Implements the small custom-painted widgets and label helpers that the classic screens are built
 * from. Each painted widget stores its look, registers with ThemeV2::followAppearance() and
 * resolves its colours against itself inside paintEvent(), so no resolved colour is kept between
 * paints. Setters store the new value and ask for a repaint, and for a new layout where the size
 * depends on it. The spin box is the exception: it is not painted here but given a palette, which
 * a helper object owned by the box renews when the appearance changes.
 */
#include "classic/ClassicWidgets.h"

#include "classic/ClassicTheme.h"
#include "ui/SymbolIcon.h"

#include <QAbstractSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

ClassicAvatar::ClassicAvatar(int diameter, qreal fontPoints, QFont::Weight weight, QWidget* parent)
    : QWidget(parent)
    , m_fontPoints(fontPoints)
    , m_weight(weight)
{
    setFixedSize(diameter, diameter);
    ThemeV2::followAppearance(this);
}

ClassicAvatar::~ClassicAvatar() = default;

void ClassicAvatar::setInitial(const QString& initial)
{
    // An unchanged initial costs no repaint.
    if (initial == m_initial)
        return;
    m_initial = initial;
    update();
}

void ClassicAvatar::setFilled(bool filled)
{
    if (filled == m_filled)
        return;
    m_filled = filled;
    update();
}

void ClassicAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeColor& accent = ClassicTheme::accent();
    painter.setPen(Qt::NoPen);
    // The pale disc is the accent at 0.12 opacity, so whatever lies behind the avatar shows
    // through it.
    painter.setBrush(m_filled ? accent.resolved(this) : accent.at(0.12).resolved(this));
    painter.drawEllipse(QRectF(rect()));
    painter.setFont(ThemeV2::font(m_fontPoints, m_weight));
    // The initial on the pale disc uses the text variant of the accent, which is deeper in the
    // light appearance than the fill colour.
    painter.setPen(m_filled ? QColor(Qt::black) : ClassicTheme::accentText().resolved(this));
    painter.drawText(rect(), Qt::AlignCenter, m_initial);
}

ClassicChipButton::ClassicChipButton(const QString& text, const Look& look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    // The text is stored through ThemeV2 and must be read back with plainButtonText(), as
    // sizeHint() and paintEvent() do.
    ThemeV2::setPlainButtonText(this, text);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Without a text the accessible name is left to the caller; classicCircleButton() sets it.
    if (!text.isEmpty())
        setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ClassicChipButton::~ClassicChipButton() = default;

// Adds up the symbol box, the spacing and the text advance, rounds up once and then adds the
// insets on both sides. A box of 13, a spacing of 5 and a text 40.2 wide make 58.2, so 59, and
// with insets of 14 the hint is 87 wide.
QSize ClassicChipButton::sizeHint() const
{
    const QFontMetricsF metrics(ThemeV2::font(m_look.textPoints, m_look.weight));
    const qreal symbol = m_look.symbol.isEmpty() ? 0 : SymbolIcon::boxSize(m_look.symbolPoints);
    // The spacing is counted only when there is a symbol, so a text alone starts right at the
    // inset.
    const qreal width = symbol + (symbol > 0 ? m_look.spacing : 0)
                        + metrics.horizontalAdvance(ThemeV2::plainButtonText(this));
    const qreal height = std::max(symbol, metrics.height());
    return QSize(int(std::ceil(width)) + 2 * m_look.horizontalInset,
                 int(std::ceil(height)) + 2 * m_look.verticalInset);
}

void ClassicChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the outline, which is stroked along the centre of its
    // path, inside the widget. A button 30 high gets a frame of 29 and a radius of 14.5, a full
    // capsule.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = frame.height() / 2;
    if (m_look.fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.fill->resolved(this));
        painter.drawRoundedRect(frame, radius, radius);
    }
    if (m_look.outline) {
        painter.setPen(QPen(m_look.outline->resolved(this), ThemeV2::hairlineWidth(this)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, radius, radius);
    }
    const QColor color = m_look.foreground.resolved(this);
    if (ThemeV2::plainButtonText(this).isEmpty()) {
        // An icon button: the symbol in the middle.
        const qreal box = SymbolIcon::boxSize(m_look.symbolPoints);
        SymbolIcon::paint(painter, QRectF((width() - box) / 2, (height() - box) / 2, box, box),
                          m_look.symbol, color);
        if (hasFocus())
            ThemeV2::paintFocusRing(painter, QRectF(rect()), radius, this);
        // Leaves before the text layout below, which would place the symbol at the left inset
        // instead of the centre.
        return;
    }
    // From here x is the left edge of whatever comes next; the symbol moves it on by its box and
    // the spacing.
    qreal x = m_look.horizontalInset;
    if (!m_look.symbol.isEmpty()) {
        const qreal box = SymbolIcon::boxSize(m_look.symbolPoints);
        SymbolIcon::paint(painter, QRectF(x, (height() - box) / 2, box, box), m_look.symbol, color);
        x += box + m_look.spacing;
    }
    painter.setFont(ThemeV2::font(m_look.textPoints, m_look.weight));
    painter.setPen(color);
    // The text gets what is left up to the right inset. At a width of 200 with insets of 14, a box
    // of 13 and a spacing of 5, x is 32 and 154 remain; a longer text is elided.
    const QRectF textRect(x, 0, width() - x - m_look.horizontalInset, height());
    const QString text =
        QFontMetricsF(painter.font())
            .elidedText(ThemeV2::plainButtonText(this), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    if (hasFocus())
        ThemeV2::paintFocusRing(painter, QRectF(rect()), radius, this);
}

ClassicCard::ClassicCard(int radius, int inset, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_body(new QVBoxLayout(this))
{
    // The layout was created on this widget, so the card owns it and body() only lends it out.
    // Callers may replace these margins, as the client panel does.
    m_body->setContentsMargins(inset, inset, inset, inset);
    m_body->setSpacing(0);
    ThemeV2::followAppearance(this);
}

ClassicCard::~ClassicCard() = default;

void ClassicCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(ClassicTheme::card().resolved(this));
    painter.setPen(
        QPen(ClassicTheme::border().at(0.5).resolved(this), ThemeV2::hairlineWidth(this)));
    painter.drawRoundedRect(frame, m_radius, m_radius);
}

// Plain text is set explicitly because a QLabel otherwise detects markup by itself, and a client's
// or project's name could then be shown as rich text.
QLabel* classicLabel(const QString& text, qreal points, QFont::Weight weight,
                     const ThemeColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, color);
    return label;
}

ClassicChipButton* classicCircleButton(const QString& symbol, int size, qreal points,
                                       const ThemeColor& fg, std::optional<ThemeColor> fill,
                                       const QString& name, QWidget* parent,
                                       std::optional<ThemeColor> outline)
{
    ClassicChipButton::Look look;
    look.symbol = symbol;
    look.symbolPoints = points;
    look.weight = QFont::DemiBold;
    look.foreground = fg;
    look.fill = fill;
    look.outline = outline;
    auto* button = new ClassicChipButton(QString(), look, parent);
    // Equal sides make the capsule a circle, and the fixed size overrides the hint, which knows
    // nothing of the wanted diameter.
    button->setFixedSize(size, size);
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}

ClassicElidedLabel::ClassicElidedLabel(const QString& text, qreal points, QFont::Weight weight,
                                       const ThemeColor& color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    // The font is stored on the widget so that both size hints and paintEvent() measure with the
    // same one.
    setFont(ThemeV2::font(points, weight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
    ThemeV2::followAppearance(this);
}

ClassicElidedLabel::~ClassicElidedLabel() = default;

void ClassicElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The hint depends on the text, so the layout has to ask for it again before the repaint can
    // show the new text at its proper width.
    updateGeometry();
    update();
}

// A colour does not change the size, so a repaint is enough.
void ClassicElidedLabel::setColor(const ThemeColor& color)
{
    m_color = color;
    update();
}

QSize ClassicElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The extra pixel keeps a label at its hinted width from being elided.
    return QSize(metrics.horizontalAdvance(m_text) + 1, metrics.height());
}

// A minimum width of zero lets a layout squeeze the label as far as it needs; the height stays one
// full line.
QSize ClassicElidedLabel::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).height());
}

void ClassicElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color.resolved(this));
    painter.setFont(font());
    const QString shown = QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

ClassicSwitch::ClassicSwitch(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent)
{
    // Makes a click toggle the state, which paintEvent() reads through isChecked(); the switch
    // keeps no state of its own.
    setCheckable(true);
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
}

ClassicSwitch::~ClassicSwitch() = default;

void ClassicSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? ClassicTheme::accent().resolved(this)
                                 : ClassicTheme::border().resolved(this));
    painter.drawRoundedRect(track, radius, radius);
    // The knob leaves 2 pixels free inside the track. At the hinted 32 by 19 the track is 30 by 17
    // from 1 to 31, the knob is 13 wide, and its left edge is at 3 when off and at 16 when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    // The ring follows the widget's edge, one pixel outside the track, hence the larger radius.
    if (hasFocus())
        ThemeV2::paintFocusRing(painter, QRectF(rect()), radius + 1, this);
}

ClassicHairline::ClassicHairline(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
{
    // Only the thickness is fixed; the length is left to the layout.
    if (orientation == Qt::Vertical)
        setFixedWidth(1);
    else
        setFixedHeight(1);
    ThemeV2::followAppearance(this);
}

ClassicHairline::~ClassicHairline() = default;

void ClassicHairline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ClassicTheme::borderSubtle().resolved(this));
}

namespace {

// Keeps one spin box's palette in step with the appearance. It is a child of the box, so it goes
// when the box goes, and the connection ends with it; m_box therefore cannot outlive its target.
class SpinBoxBinding final : public QObject
{
public:
    explicit SpinBoxBinding(QAbstractSpinBox* box)
        : QObject(box)
        , m_box(box)
    {
        setObjectName(bindingName());
        connect(&MacAppearance::shared(), &MacAppearance::changed, this, &SpinBoxBinding::apply);
        apply();
    }

private:
    void apply()
    {
        // The card fill is translucent ink; blend it over the window so the field is opaque.
        const QColor window = ClassicTheme::background().resolved(m_box);
        // The weight is the opacity used by ClassicTheme::card(), so the field matches the cards;
        // change the two together.
        const QColor fill = ThemeV2::mix(window, ThemeV2::ink().resolved(m_box), 0.045);
        // Starts from the box's current palette, so roles not set below keep their colours.
        QPalette palette = m_box->palette();
        // The disabled group is left alone, so a disabled field keeps its own colours.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Base, fill);
            palette.setColor(group, QPalette::Window, fill);
            palette.setColor(group, QPalette::Button, fill);
            palette.setColor(group, QPalette::Text, ClassicTheme::textPrimary().resolved(m_box));
            palette.setColor(group, QPalette::WindowText,
                             ClassicTheme::textPrimary().resolved(m_box));
            palette.setColor(group, QPalette::ButtonText,
                             ClassicTheme::textSecondary().resolved(m_box));
            palette.setColor(group, QPalette::Highlight, ClassicTheme::accent().resolved(m_box));
            palette.setColor(group, QPalette::HighlightedText, QColor(Qt::black));
        }
        m_box->setPalette(palette);
    }

public:
    static QString bindingName() { return u"classicSpinBoxBinding"_s; }

private:
    QAbstractSpinBox* m_box;
};

} // namespace

// May be called again for the same box: the earlier binding is deleted first, which also drops its
// connection, so one binding at a time reacts to changes. On the first call findChild() returns
// null and the delete does nothing.
void bindClassicSpinBox(QAbstractSpinBox* box)
{
    // Found by name: the binding has no meta-object of its own, so a typed search would
    // match the box's own children.
    delete box->findChild<QObject*>(SpinBoxBinding::bindingName(), Qt::FindDirectChildrenOnly);
    // The box owns the new binding through its parent link, and the constructor applies the
    // palette at once.
    new SpinBoxBinding(box);
}
