/*
 * Shows an expense's receipt as one of two rows on a shared plate, with an error line beneath, and
 * passes clicks on as signals without opening, choosing or removing a file itself. The owner
 * answers those signals and hands back the result through setReceiptPath and setError. refresh
 * decides which row is visible by looking at the disk, and runs again when the path is set, the
 * zone is shown or its window becomes active. The drop highlight is separate: setDropTargeted
 * moves m_target between 0 and 1, and paintEvent blends the plate's colours and border from it.
 */
#include "composers/ExpenseReceiptZone.h"

#include "composers/ComposersText.h"

#include "ui/MacThemeV2.h"
#include "ui/SymbolButton.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Plain text is forced because QLabel otherwise guesses the format, and a file name such as
// "<b>a</b>.pdf" would lose its tags.
QLabel* receiptLabel(const QString& text, const ThemeColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(11));
    ThemeV2::bindForeground(label, colour);
    return label;
}

} // namespace

// The label goes in through setPlainButtonText and must be read back with plainButtonText, as
// sizeHint and paintEvent both do, so that the measured and the drawn text agree.
ComposerTextButton::ComposerTextButton(const QString& text, qreal points, QWidget* parent)
    : QAbstractButton(parent)
    , m_points(points)
{
    ThemeV2::setPlainButtonText(this, text);
    setCursor(Qt::PointingHandCursor);
    // Reachable by Tab only, so a click does not take the caret from the field being edited.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
}

ComposerTextButton::~ComposerTextButton() = default;

// Colour does not affect the size, so a repaint is enough and no new layout is asked for.
void ComposerTextButton::setColour(const ThemeColor& colour)
{
    m_colour = colour;
    update();
}

QSize ComposerTextButton::sizeHint() const
{
    // Rounded up so that the text is not clipped, with 2 points spare: a text 30.2 wide asks for
    // 33. The fixed size policy makes this the button's actual size in a layout.
    const QFontMetricsF fm(ThemeV2::font(m_points));
    return {int(std::ceil(fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + 2)),
            int(std::ceil(fm.height()))};
}

void ComposerTextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(ThemeV2::font(m_points));
    // Resolved at each paint, so the colour fits the current appearance. While pressed, its own
    // alpha is cut to 60%, which keeps an already faint colour in proportion.
    QColor colour = m_colour.resolved(this);
    if (isDown())
        colour.setAlphaF(colour.alphaF() * 0.6f);
    p.setPen(colour);
    p.drawText(rect(), Qt::AlignCenter, ThemeV2::plainButtonText(this));
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, QRectF(rect()), 4, this);
}

ExpenseReceiptZone::ExpenseReceiptZone(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"receiptZone"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // The plate only holds the rows and gives paintEvent its geometry; the zone itself draws the
    // background. The error label sits outside it, so the border does not enclose the error.
    m_plate = new QWidget(this);
    m_plate->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* plateColumn = new QVBoxLayout(m_plate);
    plateColumn->setContentsMargins(0, 0, 0, 0);
    plateColumn->setSpacing(0);

    m_attachedRow = new QWidget(m_plate);
    auto* attached = new QHBoxLayout(m_attachedRow);
    attached->setContentsMargins(12, 9, 12, 9);
    attached->setSpacing(9);
    attached->addWidget(new SymbolView(u"paperclip"_s, 11, ThemeV2::accent(), m_attachedRow));
    m_name = receiptLabel(QString(), ThemeV2::text2(), m_attachedRow);
    m_name->setObjectName(u"receiptNameLabel"_s);
    // The name's own width is ignored, so a long file name cannot widen the form; the label takes
    // whatever room the row has left.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    attached->addWidget(m_name, 1);
    auto* view = new ComposerTextButton(ComposersText::viewReceipt(), 11, m_attachedRow);
    view->setObjectName(u"viewReceiptButton"_s);
    connect(view, &QAbstractButton::clicked, this, &ExpenseReceiptZone::viewRequested);
    attached->addWidget(view);
    auto* remove = new SymbolButton(u"xmark.circle.fill"_s, 11, ThemeV2::text3(), m_attachedRow);
    remove->setObjectName(u"removeReceiptButton"_s);
    remove->setAccessibleName(ComposersText::removeReceipt());
    connect(remove, &QAbstractButton::clicked, this, &ExpenseReceiptZone::removeRequested);
    attached->addWidget(remove);
    plateColumn->addWidget(m_attachedRow);

    m_emptyRow = new QWidget(m_plate);
    auto* empty = new QHBoxLayout(m_emptyRow);
    empty->setContentsMargins(12, 10, 12, 10);
    empty->setSpacing(8);
    m_dropSymbol = new SymbolView(u"arrow.down.doc"_s, 11, ThemeV2::text3(), m_emptyRow);
    empty->addWidget(m_dropSymbol);
    m_hint = receiptLabel(ComposersText::dropReceiptHint(), ThemeV2::text3(), m_emptyRow);
    m_hint->setObjectName(u"receiptHintLabel"_s);
    empty->addWidget(m_hint, 1);
    auto* choose = new ComposerTextButton(ComposersText::chooseReceipt(), 11, m_emptyRow);
    choose->setObjectName(u"chooseReceiptButton"_s);
    choose->setColour(ThemeV2::text2());
    connect(choose, &QAbstractButton::clicked, this, &ExpenseReceiptZone::chooseRequested);
    empty->addWidget(choose);
    plateColumn->addWidget(m_emptyRow);
    column->addWidget(m_plate);

    m_error = receiptLabel(QString(), ThemeV2::redText(), this);
    m_error->setObjectName(u"receiptErrorLabel"_s);
    m_error->setWordWrap(true);
    // Hidden while empty, so the layout keeps no space or gap for it.
    m_error->hide();
    column->addWidget(m_error);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_target = value.toReal();
        update();
    });
    // Must come last: it sets the name label and the visibility of both rows, which have to exist
    // by then.
    refresh();
}

ExpenseReceiptZone::~ExpenseReceiptZone() = default;

// Leaves any error text in place, so the caller clears it with setError when it no longer applies.
void ExpenseReceiptZone::setReceiptPath(const std::optional<QString>& path)
{
    m_path = path;
    refresh();
}

void ExpenseReceiptZone::refresh()
{
    // A path whose file has gone shows as no receipt; the path itself is kept by the form.
    m_attached = m_path && !m_path->isEmpty() && QFileInfo::exists(*m_path);
    m_name->setText(m_attached ? QFileInfo(*m_path).fileName() : QString());
    m_attachedRow->setVisible(m_attached);
    m_emptyRow->setVisible(!m_attached);
    update();
}

QString ExpenseReceiptZone::shownName() const
{
    return m_attached ? m_name->text() : QString();
}

QString ExpenseReceiptZone::hintText() const
{
    return m_hint->text();
}

// The wording and symbol colours switch at once; only the plate's fill and border ease over.
void ExpenseReceiptZone::setDropTargeted(bool targeted)
{
    // Repeated calls with the same state return here, so a running fade is not restarted.
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    applyTargetColours();
    m_animation->stop();
    if (ThemeV2::animationsEnabled()) {
        // Starting from the present value avoids a jump when a drag leaves midway: at 0.4 the fade
        // runs from 0.4 back to 0.
        m_animation->setStartValue(m_target);
        m_animation->setEndValue(targeted ? 1.0 : 0.0);
        m_animation->start();
    } else {
        m_target = targeted ? 1 : 0;
        update();
    }
}

void ExpenseReceiptZone::applyTargetColours()
{
    m_hint->setText(m_dropTargeted ? ComposersText::dropIt() : ComposersText::dropReceiptHint());
    ThemeV2::bindForeground(m_hint, m_dropTargeted ? ThemeV2::text1() : ThemeV2::text3());
    m_dropSymbol->setColor(m_dropTargeted ? ThemeV2::accent() : ThemeV2::text3());
}

void ExpenseReceiptZone::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

QString ExpenseReceiptZone::errorText() const
{
    // isVisibleTo asks whether the label would show if the zone did, so the error is reported even
    // while the window is hidden.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

void ExpenseReceiptZone::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void ExpenseReceiptZone::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Coming back to the window: the file may have been removed meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refresh();
}

void ExpenseReceiptZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Plate geometry is in the zone's coordinates, so it can be drawn directly. The half-point
    // inset leaves room for the outer half of a border up to 1 point wide.
    const QRectF box = QRectF(m_plate->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath plate;
    plate.addRoundedRect(box, 9, 9);
    // An attached receipt keeps its solid accent border and returns early, so a drag over the form
    // does not change the plate.
    if (m_attached) {
        p.fillPath(plate, ThemeV2::accent().at(0.07).resolved(this));
        p.setPen(QPen(ThemeV2::accent().at(0.25).resolved(this), 0.5));
        p.drawPath(plate);
        return;
    }
    const qreal t = m_target;
    const QColor fill = ThemeV2::mix(ThemeV2::ink().at(0.025).resolved(this),
                                     ThemeV2::ink().at(0.06).resolved(this), t);
    p.fillPath(plate, fill);
    const QColor stroke =
        ThemeV2::mix(ThemeV2::line().resolved(this), ThemeV2::accent().at(0.6).resolved(this), t);
    // A hairline would vanish on a 1x screen; keep at least one device pixel.
    const qreal width = std::max(0.5 + 0.5 * t, ThemeV2::hairlineWidth(this));
    // The dash pattern is divided by the width so that dashes keep their length as the border
    // thickens. At t 0.5 the width is 0.75, unless the hairline is wider, and the entries are
    // about 6.67 and 5.33, still 5 and 4 points on screen.
    QPen pen(stroke, width);
    // Dashes are in pen widths: 5 points drawn, 4 apart.
    pen.setDashPattern({5 / width, 4 / width});
    p.setPen(pen);
    p.drawPath(plate);
}
