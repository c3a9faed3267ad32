/*
 * Draws and drives the dashboard's parts: figure cards, panels of clickable rows, the rotating
 * alert line and the assistant bar, mostly in translucent white meant for a black ground. A panel
 * rebuilds its row buttons whenever it is given rows and holds the one hovered id that those
 * buttons ask for when painting. The ticker pulls its alerts from a source function; `m_cycle`
 * starts a step, the text fades out, `m_swap` moves the index, and the text fades in again. Size
 * hints and paint code repeat the same insets, so a change to one needs the other.
 */
#include "classic/ClassicDashboardWidgets.h"

#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "ui/SymbolIcon.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QColor white(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

// The platform green the dashboard uses for its dots and buttons, as drawn on black.
QColor green(qreal opacity = 1.0)
{
    QColor color = ClassicTheme::green().dark();
    color.setAlphaF(float(opacity));
    return color;
}

// The frame is drawn in by half the line width, because a pen paints on both sides of its path: a
// 0.5-point outline would otherwise lose 0.25 points at the widget's edge. Fill and outline share
// the frame so they meet exactly.
void paintCard(QPainter& painter, const QRectF& rect, qreal radius, qreal fill, qreal outline,
               qreal lineWidth)
{
    const QRectF frame =
        rect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(fill));
    painter.drawRoundedRect(frame, radius, radius);
    painter.setPen(QPen(white(outline), lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, radius, radius);
}

// Rounded up so glyphs are not clipped. Size hints and paint code both use it, which keeps the
// space reserved equal to the space drawn in.
int textHeight(qreal points, QFont::Weight weight)
{
    return int(std::ceil(QFontMetricsF(ThemeV2::font(points, weight)).height()));
}

// A 0.5-point line across, inset on both sides.
class DashLine final : public QWidget
{
public:
    DashLine(qreal opacity, int inset, QWidget* parent)
        : QWidget(parent)
        , m_opacity(opacity)
        , m_inset(inset)
    {
        setFixedHeight(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(white(m_opacity), 0.5));
        // Half a point down is the middle of the 1-point height, so the stroke is not cut by
        // either edge.
        painter.drawLine(QPointF(m_inset, 0.5), QPointF(width() - m_inset, 0.5));
    }

private:
    qreal m_opacity;
    int m_inset;
};

// A panel line: title over detail, brighter with an arrow while the pointer is on it.
class DashRowButton final : public QAbstractButton
{
public:
    DashRowButton(DashboardPanel& panel, const DashRow& row, QWidget* parent)
        : QAbstractButton(parent)
        , m_panel(panel)
        , m_row(row)
    {
        setObjectName(u"dashRow"_s);
        ThemeV2::setPlainButtonText(this, row.title);
        ThemeV2::activateOnEnter(this);
        setAccessibleName(row.title);
        setAccessibleDescription(row.detail);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }

    // The hovered id lives in the panel, not here, so at most one row is lit at a time. With no
    // row hovered the optional is empty and equals no id.
    bool hovered() const { return m_panel.hoveredRow() == m_row.id; }

    QSize sizeHint() const override
    {
        // Padding, title line, gap of 2, detail line, padding; `paintEvent` places the texts by
        // the same numbers, so change both together.
        return QSize(120,
                     9 + textHeight(12, QFont::Medium) + 2 + textHeight(10, QFont::Normal) + 9);
    }
    QSize minimumSizeHint() const override { return QSize(60, sizeHint().height()); }

protected:
    // On a move between rows Qt sends the leave before the enter, so the clearing does not wipe
    // out the new row's id.
    void enterEvent(QEnterEvent*) override { m_panel.setHoveredRow(m_row.id); }
    void leaveEvent(QEvent*) override { m_panel.setHoveredRow(std::nullopt); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = hovered();
        if (on)
            painter.fillRect(rect(), white(0.03));
        const int inset = 14;
        const QFont titleFont = ThemeV2::font(12, QFont::Medium);
        const QFont detailFont = ThemeV2::font(10, QFont::Normal);
        // Room for the arrow is taken only while hovered, so a long title may be cut shorter as
        // the pointer arrives.
        const int arrowRoom = on ? int(SymbolIcon::boxSize(9)) + 8 : 0;
        const qreal textWidth = width() - 2 * inset - arrowRoom;
        const int titleHeight = textHeight(12, QFont::Medium);
        painter.setFont(titleFont);
        painter.setPen(white(on ? 1.0 : 0.8));
        painter.drawText(
            QRectF(inset, 9, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(titleFont).elidedText(m_row.title, Qt::ElideRight, textWidth));
        painter.setFont(detailFont);
        painter.setPen(white(0.35));
        painter.drawText(
            QRectF(inset, 9 + titleHeight + 2, textWidth, textHeight(10, QFont::Normal)),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(detailFont).elidedText(m_row.detail, Qt::ElideRight, textWidth));
        if (on) {
            const qreal box = SymbolIcon::boxSize(9);
            SymbolIcon::paint(painter,
                              QRectF(width() - inset - box, (height() - box) / 2, box, box),
                              u"arrow.forward", white(0.25));
        }
        if (hasFocus())
            ThemeV2::paintFocusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), 6, this);
    }

private:
    DashboardPanel& m_panel;
    DashRow m_row;
};

ClassicChipButton::Look addLook()
{
    ClassicChipButton::Look look;
    look.symbol = u"plus"_s;
    look.symbolPoints = 11;
    look.weight = QFont::DemiBold;
    look.foreground = ThemeColor::fixed(green(0.8));
    look.fill = ThemeColor::fixed(green(0.1));
    return look;
}

} // namespace

// Figures.

DashKPI::DashKPI(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"dashKPI"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

DashKPI::~DashKPI() = default;

void DashKPI::setFigure(const DashKPIValue& figure)
{
    // Refreshes come with any store change, so an unchanged figure stops here and costs no new
    // layout or repaint.
    if (figure == m_figure)
        return;
    m_figure = figure;
    setAccessibleName(figure.title + u' ' + figure.value);
    // The size is fixed to the hint, and the hint depends on the texts, so the layout has to be
    // told.
    updateGeometry();
    update();
}

QSize DashKPI::sizeHint() const
{
    const qreal width =
        std::max(QFontMetricsF(ThemeV2::font(15, QFont::Bold)).horizontalAdvance(m_figure.value),
                 QFontMetricsF(ThemeV2::font(10)).horizontalAdvance(m_figure.title));
    return QSize(int(std::ceil(width)) + 28,
                 10 + textHeight(15, QFont::Bold) + 4 + textHeight(10, QFont::Normal) + 10);
}

void DashKPI::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(rect()), 12, 0.05, 0.07, 0.5);
    const int valueHeight = textHeight(15, QFont::Bold);
    painter.setFont(ThemeV2::font(15, QFont::Bold));
    painter.setPen(white(1.0));
    painter.drawText(QRectF(14, 10, width() - 28, valueHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     m_figure.value);
    painter.setFont(ThemeV2::font(10));
    painter.setPen(white(0.4));
    painter.drawText(QRectF(14, 10 + valueHeight + 4, width() - 28, textHeight(10, QFont::Normal)),
                     Qt::AlignLeft | Qt::AlignVCenter, m_figure.title);
}

// Panels.

DashboardPanel::DashboardPanel(const QString& title, const QString& sectionTag, const QString& icon,
                               Navigate navigate, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_sectionTag(sectionTag)
    , m_icon(icon)
    , m_navigate(std::move(navigate))
    , m_add(new ClassicChipButton(QString(), addLook(), this))
    , m_rowsBox(new QVBoxLayout)
{
    setObjectName(u"dashboardPanel"_s);
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 13, 14, 10);
    header->setSpacing(8);
    auto* symbol = new QWidget(this);
    symbol->setFixedSize(int(SymbolIcon::boxSize(11)), int(SymbolIcon::boxSize(11)));
    header->addWidget(symbol);
    // The symbol is painted by the panel over this placeholder.
    symbol->setObjectName(u"panelSymbol"_s);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* titleLabel =
        classicLabel(title, 13, QFont::DemiBold, ThemeColor::fixed(white(0.9)), this);
    titleLabel->setObjectName(u"panelTitleLabel"_s);
    header->addWidget(titleLabel);
    header->addStretch(1);
    m_add->setObjectName(u"panelAddButton"_s);
    m_add->setFixedSize(22, 22);
    m_add->setToolTip(ClassicText::openSectionTooltip(title));
    m_add->setAccessibleName(ClassicText::openSectionTooltip(title));
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_navigate)
            m_navigate(m_sectionTag);
    });
    header->addWidget(m_add);
    column->addLayout(header);
    column->addWidget(new DashLine(0.06, 0, this));
    m_rowsBox->setContentsMargins(0, 0, 0, 0);
    m_rowsBox->setSpacing(0);
    column->addLayout(m_rowsBox);
    // Takes up spare height, so the rows stay under the header when the neighbouring panel in the
    // grid is taller.
    column->addStretch(1);
}

DashboardPanel::~DashboardPanel() = default;

void DashboardPanel::setRows(const QList<DashRow>& rows)
{
    // Deleting a layout item does not delete its widget, so the two are handled apart. The widget
    // is hidden at once and deleted later, as a click on that very row may have led here and its
    // handler may still be running.
    while (QLayoutItem* item = m_rowsBox->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_rows = rows;
    QWidget* previous = m_add;
    for (const DashRow& row : rows) {
        auto* button = new DashRowButton(*this, row, this);
        // The lambda keeps its own copy of the row, so it stays valid once `rows` is gone and even
        // if the action replaces `m_rows`.
        connect(button, &QAbstractButton::clicked, this, [this, row] { activate(row); });
        m_rowsBox->addWidget(button);
        // The layout shows a new child only once the event loop runs; a redraw that lands
        // between two key presses must not leave its rows out of the Tab chain.
        button->show();
        setTabOrder(previous, button);
        previous = button;
        // Lines go between rows and not after the last: three rows get two. The test works because
        // each row has an id of its own.
        if (row.id != rows.last().id) {
            auto* line = new DashLine(0.05, 14, this);
            m_rowsBox->addWidget(line);
            line->show();
        }
    }
}

QList<QAbstractButton*> DashboardPanel::rowButtons() const
{
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < m_rowsBox->count(); ++i) {
        // Separator lines sit in the same layout and fail the cast, so they drop out. Reading the
        // layout also passes over old buttons still waiting to be deleted.
        if (auto* button = qobject_cast<QAbstractButton*>(m_rowsBox->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

void DashboardPanel::setHoveredRow(const std::optional<QUuid>& id)
{
    if (id == m_hovered)
        return;
    m_hovered = id;
    for (QAbstractButton* button : rowButtons())
        button->update();
}

void DashboardPanel::activate(const DashRow& row)
{
    if (row.action)
        row.action();
    else if (m_navigate)
        m_navigate(m_sectionTag);
}

void DashboardPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(rect()), 14, 0.04, 0.07, 0.5);
    // A parent paints before its children, and the placeholder draws nothing, so the symbol shows
    // through. The placeholder is a direct child, which puts its geometry in the panel's own
    // coordinates.
    if (const auto* symbol = findChild<QWidget*>(u"panelSymbol"_s))
        SymbolIcon::paint(painter, QRectF(symbol->geometry()), m_icon, white(0.35));
}

// Ticker.

DashboardAlertTicker::DashboardAlertTicker(Source alerts, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(alerts))
    , m_cycle(new QTimer(this))
    , m_swap(new QTimer(this))
    , m_fade(new QVariantAnimation(this))
    , m_dots(new QVariantAnimation(this))
{
    setObjectName(u"dashboardAlertTicker"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_cycle->setObjectName(u"tickerCycleTimer"_s);
    m_cycle->setInterval(defaultPeriod);
    connect(m_cycle, &QTimer::timeout, this, &DashboardAlertTicker::advance);
    m_swap->setSingleShot(true);
    m_swap->setInterval(swapDelayMs);
    connect(m_swap, &QTimer::timeout, this, &DashboardAlertTicker::swap);
    m_fade->setDuration(fadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        update();
    });
    m_dots->setDuration(dotsMs);
    m_dots->setEasingCurve(QEasingCurve::InOutQuad);
    m_dots->setStartValue(0.0);
    m_dots->setEndValue(1.0);
    connect(m_dots, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_dotProgress = value.toReal();
        update();
    });
    refresh();
}

DashboardAlertTicker::~DashboardAlertTicker() = default;

void DashboardAlertTicker::setPeriod(std::chrono::milliseconds period)
{
    // On a running timer this starts the wait anew with the new period.
    m_cycle->setInterval(period);
}

std::chrono::milliseconds DashboardAlertTicker::period() const
{
    return m_cycle->intervalAsDuration();
}

bool DashboardAlertTicker::isCycling() const
{
    return m_cycle->isActive();
}

void DashboardAlertTicker::refresh()
{
    m_alerts = m_source ? m_source() : QList<DashAlert>();
    if (!m_alerts.isEmpty()) {
        // The list may have shrunk, so both indices are wrapped: position 4 with three alerts left
        // becomes 1. An empty list is kept apart, as a remainder by zero is undefined.
        m_current %= int(m_alerts.size());
        m_previous %= int(m_alerts.size());
    } else {
        m_current = m_previous = 0;
    }
    setAccessibleName(m_alerts.isEmpty() ? ClassicText::dashboardAlerts()
                                         : m_alerts.at(current()).text);
    updateGeometry();
    update();
}

int DashboardAlertTicker::current() const
{
    return m_alerts.isEmpty() ? 0 : m_current % int(m_alerts.size());
}

// One step of the cycle: read the alerts again, fade the text out, and let `m_swap` change it
// after its delay. A tick that finds a swap still pending, or no second alert to move to, does
// nothing more.
void DashboardAlertTicker::advance()
{
    refresh();
    const int count = int(m_alerts.size());
    if (count <= 1 || m_swap->isActive())
        return;
    // A refresh during the fade can change the list, so the next position is worked out from the
    // count at this tick and wrapped again afterwards. With four alerts cut to two during the
    // fade, position 3 becomes 1, then 2, and the refresh in `swap` brings it to 0.
    m_countAtTick = count;
    if (!ThemeV2::animationsEnabled()) {
        swap();
        return;
    }
    fadeTo(0.0, true);
    m_swap->start();
}

void DashboardAlertTicker::swap()
{
    // Stopped for callers that come before the timer has fired, such as `hideEvent`, so the step
    // is not taken twice.
    m_swap->stop();
    // Kept before the index moves, because the dots fade from the old position to the new.
    m_previous = current();
    m_current = (m_current + 1) % std::max(1, m_countAtTick);
    refresh();
    if (ThemeV2::animationsEnabled() && isVisible()) {
        fadeTo(1.0, false);
        // Starting a running animation has no effect, so it is stopped first to begin again from
        // zero.
        m_dots->stop();
        m_dots->start();
    } else {
        // Without animation the end state is set by hand: text fully drawn, brightness wholly on
        // the new dot.
        m_fade->stop();
        m_dots->stop();
        m_opacity = 1.0;
        m_dotProgress = 1.0;
        update();
    }
    Q_EMIT advanced(current());
}

void DashboardAlertTicker::fadeTo(qreal opacity, bool easeOut)
{
    m_fade->stop();
    m_fade->setEasingCurve(easeOut ? QEasingCurve::OutQuad : QEasingCurve::InQuad);
    // Begins at the opacity now shown, so a fade that cuts into another carries on from there
    // without a jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(opacity);
    m_fade->start();
}

void DashboardAlertTicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Alerts depend on the clock as well, and the cycle stands still while hidden, so the text may
    // be out of date.
    refresh();
    // Shown again while running: the one timer keeps its pace rather than a second starting.
    if (!m_cycle->isActive())
        m_cycle->start();
}

void DashboardAlertTicker::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_cycle->stop();
    // A fade caught half-way ends on the next alert, fully drawn.
    if (m_swap->isActive())
        swap();
    m_fade->stop();
    m_opacity = 1.0;
}

QSize DashboardAlertTicker::sizeHint() const
{
    // The height fits the taller of the text line and the dot with its glow, 6 plus 4 on each
    // side, or 14 points.
    return QSize(400, 9 + std::max(textHeight(12, QFont::Medium), 6 + 8) + 9);
}

QSize DashboardAlertTicker::minimumSizeHint() const
{
    return QSize(120, sizeHint().height());
}

void DashboardAlertTicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(rect()), 10, 0.04, 0.06, 0.5);
    if (m_alerts.isEmpty())
        return;
    const DashAlert& alert = m_alerts.at(current());
    QColor tone;
    switch (alert.tone) {
    case DashAlert::Tone::red:
        tone = ClassicTheme::destructive().dark();
        tone.setAlphaF(0.85f);
        break;
    case DashAlert::Tone::yellow:
        tone = ClassicTheme::yellow().dark();
        break;
    case DashAlert::Tone::orange:
        tone = ClassicTheme::orange().dark();
        break;
    case DashAlert::Tone::blue:
        tone = ClassicTheme::blue().dark();
        break;
    case DashAlert::Tone::green:
        tone = green();
        break;
    case DashAlert::Tone::softGreen:
        tone = green(0.8);
        break;
    }
    const qreal mid = height() / 2.0;
    // The dot's glow: its colour at 60 % fading out over four points.
    QColor glow = tone;
    glow.setAlphaF(tone.alphaF() * 0.6f);
    QRadialGradient halo(QPointF(14 + 3, mid), 3 + 4);
    // At 0.4 of the 7-point radius, 2.8 points, the fade begins just under the 3-point dot.
    halo.setColorAt(0.4, glow);
    glow.setAlphaF(0);
    halo.setColorAt(1.0, glow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(QPointF(14 + 3, mid), 7, 7);
    painter.setBrush(tone);
    painter.drawEllipse(QPointF(14 + 3, mid), 3, 3);

    const int count = int(m_alerts.size());
    // Dots of 4 with gaps of 4: three need 12 plus 8, so 20 points.
    const qreal dotsWidth = count * 4 + (count - 1) * 4;
    const qreal dotsLeft = width() - 14 - dotsWidth;
    for (int i = 0; i < count; ++i) {
        // The new dot rises from 0.15 to 0.6 while the old one falls by the same amount; half-way
        // both stand at 0.375. Others stay at 0.15.
        qreal brightness = 0.15;
        if (i == current())
            brightness = 0.15 + 0.45 * m_dotProgress;
        else if (i == m_previous && m_previous != current())
            brightness = 0.6 - 0.45 * m_dotProgress;
        painter.setBrush(white(brightness));
        painter.drawEllipse(QRectF(dotsLeft + i * 8, mid - 2, 4, 4));
    }

    const QFont font = ThemeV2::font(12, QFont::Medium);
    const qreal textLeft = 14 + 6 + 10;
    // Held at zero when many dots or a narrow widget leave no room.
    const qreal textWidth = std::max(0.0, dotsLeft - 10 - textLeft);
    painter.setFont(font);
    // Set only now, so the fade touches the text and not the card or the dots already painted.
    painter.setOpacity(m_opacity);
    painter.setPen(white(0.7));
    painter.drawText(QRectF(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(alert.text, Qt::ElideRight, textWidth));
}

// Assistant bar.

DashWrenBar::DashWrenBar(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(u"dashWrenBar"_s);
    ThemeV2::setPlainButtonText(this, ClassicText::askWren());
    ThemeV2::activateOnEnter(this);
    setAccessibleName(ClassicText::askWren());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumWidth(600);
}

DashWrenBar::~DashWrenBar() = default;

QSize DashWrenBar::sizeHint() const
{
    return QSize(600, 13 + 26 + 13);
}

QSize DashWrenBar::minimumSizeHint() const
{
    return QSize(240, sizeHint().height());
}

void DashWrenBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = 20;
    // Half the 1-point pen width, so the outline lies wholly inside.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(isDown() ? 0.07 : 0.04));
    painter.drawRoundedRect(frame, radius, radius);
    painter.setPen(QPen(white(0.07), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, radius, radius);

    // The mark: a soft green halo under a solid green dot.
    const QPointF centre(20 + 13, height() / 2.0);
    QRadialGradient halo(centre, 13);
    halo.setColorAt(0.0, green(0.15));
    halo.setColorAt(0.6, green(0.12));
    halo.setColorAt(1.0, green(0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, 13, 13);
    painter.setBrush(green());
    painter.drawEllipse(centre, 4.5, 4.5);

    const qreal arrow = SymbolIcon::boxSize(18);
    SymbolIcon::paint(painter, QRectF(width() - 20 - arrow, (height() - arrow) / 2, arrow, arrow),
                      u"arrow.up.circle.fill", white(0.2));
    const QFont font = ThemeV2::font(13);
    const qreal textLeft = 20 + 26 + 14;
    // What is left between mark and arrow. At 600 wide it is 600 - 20 - 14 - 60 = 506 points less
    // the arrow's box; it stays at zero in a bar too narrow for both.
    const qreal textWidth = std::max(0.0, width() - 20 - arrow - 14 - textLeft);
    painter.setFont(font);
    painter.setPen(white(0.4));
    painter.drawText(
        QRectF(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(font).elidedText(ThemeV2::plainButtonText(this), Qt::ElideRight, textWidth));
    if (hasFocus())
        ThemeV2::paintFocusRing(painter, QRectF(rect()), radius, this);
}
