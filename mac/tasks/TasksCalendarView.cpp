/*
 * Draws the calendar above the task list as a fourteen-day strip or a month grid, and turns clicks
 * into calls on TasksModel. The mode, selected day and date filter live in the model alone; the
 * widgets read them afresh on each refresh, paint or DayCells callback. TaskDaysWidget::cells() is
 * the one source of day rectangles, used by painting, by cellRect() and by DayCells. A model
 * change shows once TasksCalendarView::refresh() runs, which updates the chips and header and then
 * passes on to the days.
 */
#include "tasks/TasksCalendarView.h"

#include "stores/CalendarDays.h"
#include "tasks/TaskDays.h"
#include "tasks/TasksModel.h"
#include "tasks/TasksText.h"
#include "ui/ListWidgetsV2.h"
#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"
#include "ui/SymbolButton.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Strip and grid measures in logical pixels. Fourteen strip cells and their gaps take 14 * 34 + 13
// * 5 = 541, the same width sizeHint() gives the month grid, so switching modes keeps the
// preferred width.
constexpr qreal stripCellWidth = 34;
constexpr qreal stripCellHeight = 46;
constexpr qreal stripSpacing = 5;
constexpr qreal gridCellHeight = 32;
constexpr qreal gridSpacing = 4;
constexpr qreal weekdayRowHeight = 14;

} // namespace

// Hands DayCells a set of callbacks instead of fixed values, so it gets the model's current state
// at each call. They capture this and must not run after the widget is gone.
TaskDaysWidget::TaskDaysWidget(TasksModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("calendarDaysWidget"));
    ThemeV2::followAppearance(this);
    DayCells::Source source;
    source.cells = [this] {
        return cells();
    };
    // The spoken name carries the open-task marker in words, since the dot itself is only painted.
    source.name = [this](QDate day) {
        const QString spoken = CalendarDays::spokenDayText(day, m_model.today(), m_model.locale());
        return m_model.hasOpenTask(day) ? spoken + u", " + TasksText::openTasksDue() : spoken;
    };
    // The selected day counts only while the date filter is on: shiftMonth() moves selectedDate()
    // without turning the filter on, so the date alone does not mean the user picked it.
    source.start = [this] {
        return m_model.dateFilterActive() ? m_model.selectedDate() : m_model.today();
    };
    source.pick = [this](QDate day) {
        m_model.pickDay(day);
    };
    // Must agree with the selected test in paintEvent(), or the day reported as picked would
    // differ from the one painted so.
    source.picked = [this](QDate day) {
        return m_model.dateFilterActive() && m_model.selectedDate() == day;
    };
    source.title = [this] {
        return m_model.calendarMode() == CalendarMode::week
                   ? TasksText::modeWeek()
                   : TaskDays::monthTitle(m_model.selectedDate(), m_model.locale());
    };
    // The source is moved away here, so every callback has to be set before this line.
    m_cells = new DayCells(this, std::move(source));
}

TaskDaysWidget::~TaskDaysWidget() = default;

// The height depends on the mode and on how many weeks the month touches. Five rows give 22 + 5 *
// 32 + 4 * 4 = 198, six give 234.
QSize TaskDaysWidget::sizeHint() const
{
    if (m_model.calendarMode() == CalendarMode::week)
        return {int(14 * stripCellWidth + 13 * stripSpacing), int(stripCellHeight)};
    // Seven slots make a row, blank ones included, so the count is of whole weeks and not of the
    // month's days.
    const qsizetype rows =
        TaskDays::monthDays(m_model.selectedDate(), m_model.locale().firstDayOfWeek()).size() / 7;
    return {541, int(gridTop() + rows * gridCellHeight
                     + std::max<qsizetype>(0, rows - 1) * gridSpacing)};
}

// Both calls are needed: a new mode or month can change sizeHint(), which the layout has to ask
// for again, and a new selection or marker only needs a repaint.
void TaskDaysWidget::refresh()
{
    updateGeometry();
    update();
}

// The weekday initials' row plus a gap of 8, which makes 22. sizeHint() and cells() both start the
// grid here.
qreal TaskDaysWidget::gridTop() const
{
    return weekdayRowHeight + 8;
}

// Works out the shown days and their rectangles from the current width and model state on every
// call, so nothing has to be invalidated on a resize. The strip follows today, the grid follows
// the selected date.
QList<DayCells::Cell> TaskDaysWidget::cells() const
{
    QList<DayCells::Cell> out;
    if (m_model.calendarMode() == CalendarMode::week) {
        const QList<QDate> days = TaskDays::weekDates(m_model.today());
        const qreal total = days.size() * stripCellWidth + (days.size() - 1) * stripSpacing;
        // Centres the strip: at a width of 600 it starts at (600 - 541) / 2 = 29.5. In a widget
        // narrower than the strip x is negative and both ends are cut off equally.
        qreal x = (width() - total) / 2;
        for (const QDate& day : days) {
            out.append({day, QRectF(x, 0, stripCellWidth, stripCellHeight)});
            x += stripCellWidth + stripSpacing;
        }
        return out;
    }
    const QList<QDate> gridSlots =
        TaskDays::monthDays(m_model.selectedDate(), m_model.locale().firstDayOfWeek());
    // Seven columns share what six gaps leave: a width of 541 gives (541 - 24) / 7, about 73.9.
    // The floor of 10 keeps the width positive in a very narrow widget. The header row in
    // paintEvent() repeats this formula, and the two must change together.
    const qreal cellWidth = std::max<qreal>(10, (width() - 6 * gridSpacing) / 7);
    for (qsizetype i = 0; i < gridSlots.size(); ++i) {
        // A blank slot gets no cell but still uses up its index, which keeps the later days in
        // their weekday columns.
        if (!gridSlots.at(i).isValid())
            continue;
        const qreal x = (i % 7) * (cellWidth + gridSpacing);
        const qreal y = gridTop() + qreal(i / 7) * (gridCellHeight + gridSpacing);
        out.append({gridSlots.at(i), QRectF(x, y, cellWidth, gridCellHeight)});
    }
    return out;
}

// Gives an empty rectangle for a day that is not on show, such as one of another month.
QRectF TaskDaysWidget::cellRect(QDate day) const
{
    for (const DayCells::Cell& cell : cells()) {
        if (cell.day == day)
            return cell.rect;
    }
    return {};
}

void TaskDaysWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool compact = m_model.calendarMode() == CalendarMode::week;
    const QLocale& locale = m_model.locale();
    if (!compact) {
        const QStringList headers = TaskDays::weekdayHeaders(locale);
        const qreal cellWidth = std::max<qreal>(10, (width() - 6 * gridSpacing) / 7);
        p.setFont(ThemeV2::font(9, QFont::Medium));
        p.setPen(ThemeV2::text3().resolved(this));
        for (int i = 0; i < headers.size(); ++i)
            p.drawText(QRectF(i * (cellWidth + gridSpacing), 0, cellWidth, weekdayRowHeight),
                       Qt::AlignCenter, headers.at(i));
    }
    const QDate today = m_model.today();
    const QColor accent = ThemeV2::accent().resolved(this);
    // The fonts and colours are the same for every cell: looked up once.
    const QFont plainNumberFont = ThemeV2::font(12, QFont::Normal);
    const QFont strongNumberFont = ThemeV2::font(12, QFont::DemiBold);
    const qreal plainNumberHeight = QFontMetricsF(plainNumberFont).height();
    const qreal strongNumberHeight = QFontMetricsF(strongNumberFont).height();
    const QFont initialFont = ThemeV2::font(9, QFont::Medium);
    const qreal initialHeight = compact ? QFontMetricsF(ThemeV2::font(9)).height() : 0;
    const QColor todayFill = ThemeV2::accent().at(0.08).resolved(this);
    const QColor todayOutline = ThemeV2::accent().at(0.3).resolved(this);
    const QColor plainFill = ThemeV2::ink().at(0.04).resolved(this);
    const QColor plainNumber = ThemeV2::text2().resolved(this);
    const QColor plainInitial = ThemeV2::text3().resolved(this);
    for (const DayCells::Cell& cell : cells()) {
        // Selected is tested before today, so today looks like any other selected day once it is
        // picked.
        const bool selected = m_model.dateFilterActive() && m_model.selectedDate() == cell.day;
        const bool isToday = cell.day == today;
        QColor fill;
        QColor outline = Qt::transparent;
        QColor number;
        QColor initial;
        QColor marker = Qt::transparent;
        const bool hasOpen = m_model.hasOpenTask(cell.day);
        if (selected) {
            fill = accent;
            number = initial = Qt::black;
            marker = QColor::fromRgbF(0, 0, 0, 0.35f);
        } else if (isToday) {
            fill = todayFill;
            outline = todayOutline;
            number = initial = ThemeV2::accentText().resolved(this);
            if (hasOpen)
                marker = accent;
        } else {
            fill = plainFill;
            number = plainNumber;
            initial = plainInitial;
            if (hasOpen)
                marker = accent;
        }
        // Only today's look sets an outline; the transparent default has zero alpha and turns the
        // pen off.
        p.setPen(outline.alpha() ? QPen(outline, 1) : QPen(Qt::NoPen));
        p.setBrush(fill);
        // The half-pixel inset keeps the 1 pixel outline inside the cell, as a pen is centred on
        // its path.
        PaintEffects::roundedRectInStrips(p, cell.rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Comes after the fill, which would otherwise paint over it.
        m_cells->paintRing(p, cell.day, cell.rect, 8);

        const bool strong = selected || isToday;
        const QFont& numberFont = strong ? strongNumberFont : plainNumberFont;
        const qreal numberHeight = strong ? strongNumberHeight : plainNumberHeight;
        // The 2 + 3 for the gap and the dot is counted even when no dot is drawn, so numbers line
        // up across a row. With a number height of 15, a grid cell's stack is 20 and starts 6
        // below the cell's top.
        const qreal stack = (compact ? initialHeight + 2 : 0) + numberHeight + 2 + 3;
        qreal y = cell.rect.center().y() - stack / 2;
        if (compact) {
            p.setFont(initialFont);
            p.setPen(initial);
            p.drawText(QRectF(cell.rect.left(), y, cell.rect.width(), initialHeight),
                       Qt::AlignCenter, TaskDays::weekdayInitial(cell.day, locale));
            y += initialHeight + 2;
        }
        p.setFont(numberFont);
        p.setPen(number);
        p.drawText(QRectF(cell.rect.left(), y, cell.rect.width(), numberHeight), Qt::AlignCenter,
                   QString::number(cell.day.day()));
        y += numberHeight + 2;
        if (marker.alpha()) {
            p.setPen(Qt::NoPen);
            p.setBrush(marker);
            p.drawEllipse(QRectF(cell.rect.center().x() - 1.5, y, 3, 3));
        }
    }
}

// Builds the widgets once; what depends on the model's state is left to refresh().
TasksCalendarView::TasksCalendarView(TasksModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("tasksCalendarView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_week = new FilterChipV2(TasksText::modeWeek(), true, this);
    connect(m_week, &QAbstractButton::clicked, this,
            [this] { m_model.setCalendarMode(CalendarMode::week); });
    m_week->setObjectName(QStringLiteral("weekChipButton"));
    m_month = new FilterChipV2(TasksText::modeMonth(), false, this);
    connect(m_month, &QAbstractButton::clicked, this,
            [this] { m_model.setCalendarMode(CalendarMode::month); });
    m_month->setObjectName(QStringLiteral("monthChipButton"));
    m_showAll = new QToolButton(this);
    m_showAll->setObjectName(QStringLiteral("showAllButton"));
    m_showAll->setAutoRaise(true);
    m_showAll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_showAll->setFont(ThemeV2::font(11, QFont::Medium));
    m_showAll->setIconSize(QSize(10, 10));
    ThemeV2::setPlainButtonText(m_showAll, TasksText::showAll());
    connect(m_showAll, &QToolButton::clicked, this, [this] { m_model.showAll(); });
    header->addWidget(m_week);
    header->addWidget(m_month);
    header->addStretch(1);
    header->addWidget(m_showAll);
    column->addLayout(header);

    // The arrows and title sit in a widget of their own so that refresh() can hide the whole row
    // at once in week mode.
    m_monthHeader = new QWidget(this);
    auto* monthRow = new QHBoxLayout(m_monthHeader);
    monthRow->setContentsMargins(0, 0, 0, 0);
    auto* previous =
        new SymbolButton(QStringLiteral("chevron.left"), 11, ThemeV2::text3(), m_monthHeader);
    previous->setObjectName(QStringLiteral("previousMonthButton"));
    previous->setFixedSize(24, 24);
    auto* next =
        new SymbolButton(QStringLiteral("chevron.right"), 11, ThemeV2::text3(), m_monthHeader);
    next->setObjectName(QStringLiteral("nextMonthButton"));
    next->setFixedSize(24, 24);
    // Moves the model's selected date by a month, so with the date filter on the task list changes
    // along with the grid.
    connect(previous, &QAbstractButton::clicked, this, [this] { m_model.shiftMonth(-1); });
    connect(next, &QAbstractButton::clicked, this, [this] { m_model.shiftMonth(1); });
    m_monthTitle = new QLabel(m_monthHeader);
    m_monthTitle->setObjectName(QStringLiteral("monthTitleLabel"));
    m_monthTitle->setTextFormat(Qt::PlainText);
    m_monthTitle->setFont(ThemeV2::font(12, QFont::DemiBold));
    ThemeV2::bindForeground(m_monthTitle, ThemeV2::text1());
    monthRow->addWidget(previous);
    monthRow->addStretch(1);
    monthRow->addWidget(m_monthTitle);
    monthRow->addStretch(1);
    monthRow->addWidget(next);
    column->addWidget(m_monthHeader);

    m_days = new TaskDaysWidget(model, this);
    column->addWidget(m_days);
    // Has to come last, as refresh() writes to the widgets created above, m_days included.
    refresh();
}

TasksCalendarView::~TasksCalendarView() = default;

// Copies the model's state into the widgets. It changes nothing in the model, so it can be called
// after any model change without starting another.
void TasksCalendarView::refresh()
{
    const bool week = m_model.calendarMode() == CalendarMode::week;
    // Both chips are set from the one mode, so exactly one is on whatever was clicked.
    m_week->setOn(week);
    m_month->setOn(!week);
    m_showAll->setVisible(m_model.dateFilterActive());
    // The icon and the palette take plain colours, so these are resolved for the current
    // appearance on each refresh.
    const QColor accent = ThemeV2::accent().resolved(this);
    m_showAll->setIcon(SymbolIcon::icon(u"xmark.circle.fill", accent, 10));
    QPalette palette = m_showAll->palette();
    palette.setColor(QPalette::ButtonText, ThemeV2::accentText().resolved(this));
    m_showAll->setPalette(palette);
    m_monthHeader->setVisible(!week);
    m_monthTitle->setText(TaskDays::monthTitle(m_model.selectedDate(), m_model.locale()));
    m_days->refresh();
}
