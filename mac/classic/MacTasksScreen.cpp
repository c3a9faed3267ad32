/*
 * Lays out the tasks screen and keeps it in step with one ClassicTasksModel. The controls only
 * pass requests to the model; its changed signal then leads to refresh, which reads the state back
 * and applies it to the widgets. Day cells, pills and dropdowns are made once and reused, while
 * the section cards and their rows are rebuilt on each refresh. The build methods must therefore
 * all run before the first refresh, which uses the widgets they store. Editing happens in a sheet
 * whose results also go straight to the model.
 */
#include "classic/MacTasksScreen.h"

#include "classic/ClassicControls.h"
#include "classic/ClassicTasksModel.h"
#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "stores/CalendarDays.h"
#include "tasks/MacEditTaskSheet.h"
#include "ui/InWindowMenu.h"
#include "ui/MacThemeV2.h"
#include "ui/SheetLayer.h"
#include "ui/SymbolButton.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Model = ClassicTasksModel;

// Shared by the toggle row, both calendars, the filter bar and the list, so that their edges line
// up. The header takes only the inset and spans the full width.
constexpr int tasksColumn = 720;
constexpr int tasksInset = 48;

const ThemeColor& red()
{
    return ClassicTheme::destructive();
}

QWidget* centred(QWidget* inner, QWidget* parent, int bottom = 0)
{
    return new ClassicCentredColumn(inner, tasksColumn, tasksInset, 0, bottom, parent);
}

// A day of the strip (weekday initial, number and dot in 32 × 44) or of the grid (number and
// dot, full column width, 34 high).
class TaskDayCell final : public QAbstractButton
{
public:
    // The cell stores nothing but its date and its kind. Selection, today and the dot are asked of
    // the model on each paint, so a repaint is enough after a model change. The model must outlive
    // the cell.
    TaskDayCell(Model& model, bool strip, QWidget* parent)
        : QAbstractButton(parent)
        , m_model(model)
        , m_strip(strip)
    {
        if (strip)
            setFixedSize(32, 44);
        else {
            setFixedHeight(34);
            // A small minimum lets the seven columns shrink together in a narrow window; the
            // expanding policy shares out any spare width.
            setMinimumWidth(10);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        ThemeV2::activateOnEnter(this);
        ThemeV2::followAppearance(this);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The date is read at the time of the click, so a reused cell sends the day it shows now
        // and not the one it first had.
        connect(this, &QAbstractButton::clicked, this, [this] { m_model.chooseDay(m_date); });
    }

    // Has to be called before the cell is shown, since painting and clicking both rely on the
    // date. The calendar day is worked out through the model, not from the machine's own time
    // zone.
    void setDay(Date date)
    {
        m_date = date;
        const QDate day = m_model.dayOf(date);
        // The prefix keeps the two calendars apart when both hold the same day: 9 March 2025
        // becomes stripDay-2025-03-09 in one and gridDay-2025-03-09 in the other.
        setObjectName((m_strip ? u"stripDay-"_s : u"gridDay-"_s) + day.toString(Qt::ISODate));
        setAccessibleName(CalendarDays::spokenDayText(day, m_model.today(), m_model.locale()));
        update();
    }
    QDate day() const { return m_model.dayOf(m_date); }
    // The strip and the grid have separate rules for selection in the model, so the same day can
    // be marked in one and not in the other.
    bool isSelected() const
    {
        return m_strip ? m_model.isSelectedInStrip(day()) : m_model.isSelectedInGrid(day());
    }
    bool isToday() const { return day() == m_model.today(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QDate d = day();
        const bool selected = isSelected();
        const bool today = isToday();
        const QColor accent = ClassicTheme::accent().resolved(this);
        // Half a unit in on each side puts the 1-unit outline wholly inside the widget; on the
        // bare rectangle its outer half would be clipped.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        // Selected wins over today, here and in the text colours below, so today loses its tint
        // and outline while it is selected.
        painter.setBrush(selected ? accent
                         : today  ? ClassicTheme::accent().at(0.08).resolved(this)
                                  : ClassicTheme::card().at(m_strip ? 0.5 : 0.4).resolved(this));
        painter.drawRoundedRect(frame, 8, 8);
        if (today && !selected) {
            painter.setPen(QPen(ClassicTheme::accent().at(0.3).resolved(this), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame, 8, 8);
        }
        const QColor ink = selected ? QColor(Qt::black)
                           : today  ? accent
                                    : ClassicTheme::textSecondary().resolved(this);
        const QFont numberFont =
            ThemeV2::font(12, selected || today ? QFont::DemiBold : QFont::Normal);
        const qreal numberHeight = QFontMetricsF(numberFont).height();
        qreal y = 0;
        // Adds up the stack to be centred: the number, a gap of 2 and the dot of 3. The strip puts
        // the weekday initial and another gap of 2 on top. With a number 15 high and an initial 12
        // high, that makes 20 + 14 = 34.
        qreal total = numberHeight + 2 + 3;
        QFont initialFont;
        qreal initialHeight = 0;
        if (m_strip) {
            initialFont = ThemeV2::font(10, QFont::Medium);
            initialHeight = QFontMetricsF(initialFont).height();
            total += initialHeight + 2;
        }
        // Half the leftover height goes above the stack. In a strip cell 44 high with a stack of
        // 34, the initial starts at 5, the number at 19 and the dot at 36, which ends at 39 and
        // leaves 5 below.
        y = (height() - total) / 2;
        if (m_strip) {
            painter.setFont(initialFont);
            painter.setPen(selected ? QColor(Qt::black)
                           : today  ? accent
                                    : ClassicTheme::textTertiary().resolved(this));
            painter.drawText(QRectF(0, y, width(), initialHeight), Qt::AlignCenter,
                             m_model.weekdayInitial(d));
            y += initialHeight + 2;
        }
        painter.setFont(numberFont);
        painter.setPen(ink);
        painter.drawText(QRectF(0, y, width(), numberHeight), Qt::AlignCenter,
                         QString::number(d.day()));
        y += numberHeight + 2;
        // The dot's room is reserved even when it is transparent, so numbers stay level between
        // days with and without open tasks. A selected day gets the dark dot without a look at its
        // tasks.
        QColor dot = Qt::transparent;
        if (selected)
            dot = QColor::fromRgbF(0, 0, 0, 0.35);
        else if (m_model.hasOpenTasks(d))
            dot = accent;
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(width() / 2.0 - 1.5, y, 3, 3));
        if (hasFocus())
            ThemeV2::paintFocusRing(painter, frame, 8, this);
    }

private:
    Model& m_model;
    bool m_strip;
    Date m_date;
};

// The section card behind its rows, with the rows' indented hairlines.
class SectionCard final : public QWidget
{
public:
    explicit SectionCard(QWidget* parent)
        : QWidget(parent)
    {
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The fill and the outline share this rectangle. The fill is painted first without a pen,
        // then the outline on top, so the fill cannot cover the border.
        const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ClassicTheme::card().resolved(this));
        painter.drawRoundedRect(frame, 10, 10);
        painter.setPen(
            QPen(ClassicTheme::border().at(0.6).resolved(this), ThemeV2::hairlineWidth(this)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 10, 10);
    }
};

// A hairline in a chosen colour, 0.5 high.
class TaskRule final : public QWidget
{
public:
    TaskRule(const ThemeColor& color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        // Widget sizes are whole units, so the widget is 1 high and the thinner line is drawn
        // through its middle at 0.5.
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(m_color.resolved(this), ThemeV2::hairlineWidth(this)));
        painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }

private:
    // Kept as a theme colour and resolved on each paint, so the line follows a change of
    // appearance.
    ThemeColor m_color;
};

} // namespace

// The order of the calls below is the order on screen from top to bottom. The model, the stores
// and the dialog service are held by reference and must outlive the screen.
MacTasksScreen::MacTasksScreen(ClassicTasksModel& model, ClientStore& clients,
                               ProjectStore& projects, DialogService& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_clients(clients)
    , m_projects(projects)
    , m_dialogs(dialogs)
{
    setObjectName(u"classicTasksScreen"_s);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildToggleRow());
    // The order of the pages matters: refresh selects index 0 for the week strip and 1 for the
    // month grid.
    m_calendar = new QStackedWidget(this);
    m_calendar->addWidget(buildStrip());
    m_calendar->addWidget(buildGrid());
    column->addWidget(m_calendar);
    column->addSpacing(14);
    column->addWidget(buildFilterBar());
    column->addSpacing(16);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"tasksScrollArea"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width; without it the centred column would keep its
    // own size when the window is resized.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the bar is hidden; the list can still be scrolled with the wheel or trackpad.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The box becomes the parent widget of m_list, and refreshList, sectionCard and emptyState
    // rely on that to parent what they make.
    auto* listBox = new QWidget;
    m_list = new QVBoxLayout(listBox);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    auto* content = new ClassicCentredColumn(listBox, tasksColumn, tasksInset, 8, 48, nullptr);
    // The scroll area takes ownership of the content here and also turns its background filling
    // on, so switching that off has to come after this call.
    m_scroll->setWidget(content);
    // The scroll area would paint its own background over the screen's.
    content->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    connect(&m_model, &ClassicTasksModel::changed, this, &MacTasksScreen::refresh);
    connect(&m_model, &ClassicTasksModel::editRequested, this, &MacTasksScreen::openEditor);
    // Fills the screen for the first time, since no change signal need have arrived by now.
    refresh();
}

MacTasksScreen::~MacTasksScreen() = default;

// Looks the rows up on each call instead of keeping a list, because every refresh replaces them.
// Pointers from an earlier call should not be used after the model has changed.
QList<MacTaskRow*> MacTasksScreen::rows() const
{
    return ClassicRecordRow::liveRows<MacTaskRow>(m_scroll->widget());
}

// Runs at each showing and not just the first, so a task left pending while the screen was hidden
// is dealt with when the user comes back.
void MacTasksScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.consumePendingTask();
}

void MacTasksScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The list's viewport and content paint no background of their own, so this fill is what shows
    // behind them.
    painter.fillRect(rect(), ClassicTheme::background().resolved(this));
}

QWidget* MacTasksScreen::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(tasksInset, 36, tasksInset, 18);
    QLabel* title = classicLabel(ClassicText::tasksTitle(), 22, QFont::DemiBold,
                                 ClassicTheme::textPrimary(), header);
    row->addWidget(title);
    row->addSpacing(6);
    // Stays without a number until refresh sets it from the filtered tasks.
    m_count = new ClassicCountBadge(header);
    m_count->setObjectName(u"taskCountBadge"_s);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* add =
        classicCircleButton(u"plus"_s, 28, 14, ClassicTheme::accent(),
                            ClassicTheme::accent().at(0.12), ClassicText::newTaskTooltip(), header);
    add->setObjectName(u"newTaskButton"_s);
    add->setAccessibleName(ClassicText::newTaskLabel());
    // Goes to the model and opens nothing here; the editor opens on the model's editRequested
    // signal or from a row.
    connect(add, &QAbstractButton::clicked, &m_model, &ClassicTasksModel::newTask);
    row->addWidget(add);
    return header;
}

QWidget* MacTasksScreen::buildToggleRow()
{
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Week must come first and month second, because refresh addresses the two buttons by
    // position.
    for (Model::CalendarMode mode : {Model::CalendarMode::week, Model::CalendarMode::month}) {
        auto* button = new ClassicCapsuleButton(Model::modeText(mode), 11, 12, 5, false, inner);
        button->setObjectName(u"mode"_s + Model::modeText(mode));
        button->setAccessibleName(Model::modeText(mode));
        connect(button, &QAbstractButton::clicked, this,
                [this, mode] { m_model.setCalendarMode(mode); });
        row->addWidget(button);
        m_modeButtons.append(button);
    }
    row->addStretch(1);
    ClassicChipButton::Look look;
    look.symbol = u"xmark.circle.fill"_s;
    look.symbolPoints = 10;
    look.textPoints = 11;
    look.weight = QFont::Medium;
    look.foreground = ClassicTheme::accentText();
    look.spacing = 4;
    auto* showAll = new ClassicChipButton(ClassicText::showAllLabel(), look, inner);
    showAll->setObjectName(u"showAllButton"_s);
    connect(showAll, &QAbstractButton::clicked, &m_model, &ClassicTasksModel::showAll);
    row->addWidget(showAll);
    // Keeps the row's height while "Show all" is hidden.
    showAll->setMinimumHeight(
        ClassicCapsuleButton(u"W"_s, 11, 12, 5, false, nullptr).sizeHint().height());
    // sizePolicy returns a copy, so the changed policy has to be set back on the button. Together
    // with the minimum height, taken from a throwaway capsule with the mode buttons' measures, it
    // stops the calendar from jumping when the date filter is switched on or off.
    QSizePolicy keep = showAll->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    showAll->setSizePolicy(keep);
    m_showAll = showAll;
    return centred(inner, this, 10);
}

QWidget* MacTasksScreen::buildStrip()
{
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // Fifteen cells are made once, and refresh hides those the model has no date for; dates past
    // the fifteenth would not be shown. The full strip is 15 × 32 + 14 × 5 = 550 wide, which fits
    // the 720 column.
    for (int i = 0; i < 15; ++i) {
        auto* cell = new TaskDayCell(m_model, true, inner);
        row->addWidget(cell);
        m_stripCells.append(cell);
    }
    row->addStretch(1);
    QWidget* strip = centred(inner, this);
    strip->setObjectName(u"weekStrip"_s);
    return strip;
}

QWidget* MacTasksScreen::buildGrid()
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* previous = classicCircleButton(u"chevron.left"_s, 24, 11, ClassicTheme::textSecondary(),
                                         std::nullopt, ClassicText::previousMonthLabel(), inner);
    previous->setObjectName(u"previousMonthButton"_s);
    connect(previous, &QAbstractButton::clicked, this, [this] { m_model.stepMonth(-1); });
    auto* next = classicCircleButton(u"chevron.right"_s, 24, 11, ClassicTheme::textSecondary(),
                                     std::nullopt, ClassicText::nextMonthLabel(), inner);
    next->setObjectName(u"nextMonthButton"_s);
    connect(next, &QAbstractButton::clicked, this, [this] { m_model.stepMonth(1); });
    // The title and the weekday labels start empty; refresh writes their texts, so nothing about
    // the month shown is fixed here.
    m_monthTitle = classicLabel(QString(), 12, QFont::DemiBold, ClassicTheme::textPrimary(), inner);
    m_monthTitle->setObjectName(u"monthTitleLabel"_s);
    header->addWidget(previous);
    header->addStretch(1);
    header->addWidget(m_monthTitle);
    header->addStretch(1);
    header->addWidget(next);
    column->addLayout(header);

    auto* weekdays = new QHBoxLayout;
    // The same gap as between the grid's columns. With equal stretch in both, each weekday label
    // sits over its column; changing one spacing alone would shift them apart.
    weekdays->setSpacing(4);
    for (int i = 0; i < 7; ++i) {
        QLabel* label =
            classicLabel(QString(), 9, QFont::Medium, ClassicTheme::textTertiary(), inner);
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(u"weekdayHeader%1"_s.arg(i));
        weekdays->addWidget(label, 1);
        m_weekdays.append(label);
    }
    column->addLayout(weekdays);

    m_gridLayout = new QGridLayout;
    m_gridLayout->setHorizontalSpacing(4);
    m_gridLayout->setVerticalSpacing(4);
    // Six weeks of seven days, the most a month can touch. Each position holds a day cell and a
    // blank of the same height and minimum width, of which refresh shows one at most. Index 16
    // lands in row 16 / 7 = 2, column 16 % 7 = 2, counted from 0.
    for (int i = 0; i < 42; ++i) {
        auto* cell = new TaskDayCell(m_model, false, inner);
        auto* blank = new QWidget(inner);
        blank->setFixedHeight(34);
        blank->setMinimumWidth(10);
        m_gridLayout->addWidget(cell, i / 7, i % 7);
        m_gridLayout->addWidget(blank, i / 7, i % 7);
        m_gridCells.append(cell);
        m_gridBlanks.append(blank);
    }
    for (int c = 0; c < 7; ++c)
        m_gridLayout->setColumnStretch(c, 1);
    column->addLayout(m_gridLayout);
    QWidget* grid = centred(inner, this);
    grid->setObjectName(u"monthGrid"_s);
    return grid;
}

QWidget* MacTasksScreen::buildFilterBar()
{
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // The pills are stored in the order of allFilters, and refresh matches them with that list by
    // index.
    for (Model::MacTaskFilter filter : Model::allFilters()) {
        auto* pill = new ClassicCapsuleButton(Model::filterText(filter), 12, 12, 6, false, inner);
        pill->setObjectName(u"filter"_s + Model::filterText(filter));
        pill->setAccessibleName(Model::filterText(filter));
        connect(pill, &QAbstractButton::clicked, this,
                [this, filter] { m_model.chooseFilter(filter); });
        row->addWidget(pill);
        m_pills.append(pill);
    }
    row->addSpacing(6);
    // Makes one dropdown button from a name, a label for clearing, a source of options and a
    // handler. The click handler copies all it needs, because these local variables are gone by
    // the time the user clicks.
    const auto dropdown = [this, inner, row](const QString& name, const QString& clearLabel,
                                             auto options, auto onSelect) {
        auto* button = new ClassicCapsuleButton(QString(), 12, 11, 6, true, inner);
        button->setObjectName(name);
        connect(button, &QAbstractButton::clicked, this,
                [this, button, clearLabel, options, onSelect] {
                    auto* menu = new QMenu(button);
                    menu->setObjectName(button->objectName() + u"Menu"_s);
                    // An empty optional stands for no filter, so clearing and choosing share one
                    // handler.
                    menu->addAction(clearLabel, this, [onSelect] { onSelect(std::nullopt); });
                    menu->addSeparator();
                    // The options are fetched at each click, so the menu lists what the model
                    // offers at that moment. The handler gets the option itself and not the text
                    // prepared for display, which need not be identical.
                    for (const QString& option : options())
                        menu->addAction(ThemeV2::menuText(option), this,
                                        [onSelect, option] { onSelect(option); });
                    // Laid in the window under the button, not a popup window of its own.
                    showMenuInWindow(menu, button);
                });
        row->addWidget(button);
        return button;
    };
    m_projectDropdown = dropdown(
        u"projectDropdown"_s, ClassicText::allProjectsLabel(),
        [this] { return m_model.projectOptions(); },
        [this](const std::optional<QString>& name) { m_model.setProjectFilter(name); });
    m_clientDropdown = dropdown(
        u"clientDropdown"_s, ClassicText::allClientsLabel(),
        [this] { return m_model.clientOptions(); },
        [this](const std::optional<QString>& name) { m_model.chooseClientByName(name); });
    row->addStretch(1);
    return centred(inner, this);
}

// Only reads from the model. A call from here that changed it could emit the signal again and
// start another refresh inside this one.
void MacTasksScreen::refresh()
{
    m_count->setText(QString::number(m_model.filteredTasks().size()));
    const bool week = m_model.calendarMode() == Model::CalendarMode::week;
    // The casts here and below are unchecked and hold only because the build methods put
    // ClassicCapsuleButton objects into these members.
    static_cast<ClassicCapsuleButton*>(m_modeButtons.at(0))->setActive(week);
    static_cast<ClassicCapsuleButton*>(m_modeButtons.at(1))->setActive(!week);
    m_showAll->setVisible(m_model.dateFilterActive());
    m_calendar->setCurrentIndex(week ? 0 : 1);
    // The stack takes the height of the calendar shown, not of the taller one.
    for (int i = 0; i < m_calendar->count(); ++i)
        m_calendar->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == m_calendar->currentIndex()
                                                                         ? QSizePolicy::Preferred
                                                                         : QSizePolicy::Ignored);
    // Fixes the stack to the page on show, so the filter bar and the list move up when the shorter
    // strip replaces the grid.
    m_calendar->setFixedHeight(m_calendar->currentWidget()->sizeHint().height());

    const QList<Date> strip = m_model.weekDates();
    for (int i = 0; i < m_stripCells.size(); ++i) {
        auto* cell = static_cast<TaskDayCell*>(m_stripCells.at(i));
        // A cell without a date is hidden before it could be painted or clicked with a stale day.
        cell->setVisible(i < strip.size());
        if (i < strip.size())
            cell->setDay(strip.at(i));
    }
    m_monthTitle->setText(m_model.monthTitle());
    const QStringList headers = m_model.weekdayHeaders();
    // A list of headers shorter than seven gives empty labels instead of an out-of-range access.
    for (int i = 0; i < m_weekdays.size(); ++i)
        m_weekdays.at(i)->setText(headers.value(i));
    const QList<QDate> days = m_model.monthDays();
    for (int i = 0; i < m_gridCells.size(); ++i) {
        auto* cell = static_cast<TaskDayCell*>(m_gridCells.at(i));
        // Each position has three cases. A valid date shows the cell, an invalid one shows the
        // blank that keeps the place before the first of the month, and past the end of the list
        // both are hidden. With 35 entries of which the first two are invalid, positions 0 and 1
        // are blank, 2 to 34 are days, and 35 to 41 vanish, so the sixth row takes no height.
        const bool inList = i < days.size();
        const bool isDay = inList && days.at(i).isValid();
        cell->setVisible(isDay);
        m_gridBlanks.at(i)->setVisible(inList && !isDay);
        // The start of the day is taken in the model's own zone, because the cell turns the moment
        // back into a day through the model. Another zone could land on the day before or after.
        if (isDay)
            cell->setDay(Date::fromDateTime(days.at(i).startOfDay(m_model.zone())));
    }
    // Measured again, because the loop above may have changed the number of weeks on show: five
    // rows of cells need 5 × 34 + 4 × 4 = 186, six need 224. The strip keeps one row, so its first
    // measurement stands.
    if (!week)
        m_calendar->setFixedHeight(m_calendar->currentWidget()->sizeHint().height());

    for (int i = 0; i < m_pills.size(); ++i)
        static_cast<ClassicCapsuleButton*>(m_pills.at(i))
            ->setActive(Model::allFilters().at(i) == m_model.selectedFilter());
    auto* project = static_cast<ClassicCapsuleButton*>(m_projectDropdown);
    project->setLabel(m_model.projectLabel());
    project->setActive(m_model.projectFilter().has_value());
    auto* client = static_cast<ClassicCapsuleButton*>(m_clientDropdown);
    client->setLabel(m_model.clientLabel());
    client->setActive(m_model.clientFilter().has_value());
    // Selection and dots can change while a cell keeps its date, so all cells are repainted.
    for (QAbstractButton* cell : m_stripCells + m_gridCells)
        cell->update();
    refreshList();
}

// Replaces the whole list instead of comparing old and new tasks. Sections appear in the order in
// which the model groups them.
void MacTasksScreen::refreshList()
{
    // If the model emits its change straight from a click in a row, that row is still on the call
    // stack here. A plain delete in place of this call would destroy it in the middle of its own
    // signal.
    ClassicRecordRow::retireAll(m_list);
    QWidget* box = m_list->parentWidget();
    const QList<Model::Group> groups = m_model.groupedTasks();
    if (groups.isEmpty()) {
        m_list->addWidget(emptyState());
        return;
    }
    for (const Model::Group& group : groups)
        m_list->addWidget(sectionCard(int(group.section), group.tasks));
    // Takes the spare height below the last section; otherwise a short list would be spread over
    // the viewport.
    m_list->addStretch(1);
    box->updateGeometry();
}

// The section arrives as a number and is cast back to the enum, so callers must pass a valid
// TaskSection value. Membership of the overdue section alone decides the red heading, the red rule
// and the overdue look of the rows.
QWidget* MacTasksScreen::sectionCard(int sectionIndex, const QList<FreelanceTask>& tasks)
{
    const auto section = Model::TaskSection(sectionIndex);
    const bool overdue = section == Model::TaskSection::overdue;
    auto* holder = new QWidget(m_list->parentWidget());
    // Spaces are taken out to make a single-word name: a heading reading No Date would give
    // sectionNoDate.
    holder->setObjectName(u"section"_s + Model::sectionText(section).remove(u' '));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(2, 0, 2, 6);
    header->setSpacing(8);
    auto* title = new QLabel(Model::sectionText(section).toUpper(), holder);
    title->setObjectName(u"sectionTitle"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ThemeV2::trackedFont(10, QFont::DemiBold, 0.4));
    ThemeV2::bindForeground(title, overdue ? ClassicTheme::destructiveText(0.75)
                                           : ClassicTheme::textTertiary());
    header->addWidget(title);
    header->addWidget(new TaskRule(overdue ? red().at(0.15) : ClassicTheme::borderSubtle(), holder),
                      1, Qt::AlignVCenter);
    column->addLayout(header);

    auto* card = new SectionCard(holder);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < tasks.size(); ++i) {
        // A copy, which each handler below copies again. The list passed in belongs to the caller
        // and is gone once the refresh ends, while the handlers live as long as the row.
        const FreelanceTask task = tasks.at(i);
        auto* row = new MacTaskRow(task, overdue, m_model, card);
        connect(row, &MacTaskRow::toggleRequested, this,
                [this, task] { m_model.toggleComplete(task); });
        connect(row, &MacTaskRow::deleteRequested, this,
                [this, task] { m_model.deleteTask(task); });
        // Opens the editor directly, while completing and deleting go through the model.
        connect(row, &MacTaskRow::editRequested, this, [this, task] { openEditor(task); });
        rows->addWidget(row);
        // Lines go between rows only, so three tasks get two lines and a single task none.
        if (i + 1 < tasks.size()) {
            auto* rule = new QHBoxLayout;
            // The rule always draws across its full width, so the indent has to come from a layout
            // wrapped around it.
            rule->setContentsMargins(36, 0, 0, 0);
            auto* line = new TaskRule(ClassicTheme::borderSubtle(), card);
            line->setObjectName(u"rowHairline"_s);
            rule->addWidget(line);
            rows->addLayout(rule);
        }
    }
    column->addWidget(card);
    return holder;
}

// Stands in for the section cards when the model returns no groups. It sits in the same layout, so
// the next refreshList clears it away like any section.
QWidget* MacTasksScreen::emptyState()
{
    auto* box = new QWidget(m_list->parentWidget());
    box->setObjectName(u"tasksEmptyState"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 48, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        new SymbolView(u"checkmark.circle"_s, 36, ClassicTheme::textTertiary().at(0.4), box), 0,
        Qt::AlignHCenter);
    QLabel* title = classicLabel(ClassicText::allClearTitle(), 14, QFont::Medium,
                                 ClassicTheme::textSecondary(), box);
    title->setObjectName(u"emptyTitle"_s);
    column->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* hint = classicLabel(ClassicText::noTasksForView(), 12, QFont::Normal,
                                ClassicTheme::textTertiary(), box);
    hint->setObjectName(u"emptyHint"_s);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    // Keeps the symbol and both texts together at the top instead of spreading them over the
    // height.
    column->addStretch(1);
    return box;
}

void MacTasksScreen::openEditor(const FreelanceTask& task)
{
    // The earlier sheet is closed before a new one is made, so two editors are not open side by
    // side from this screen.
    if (m_sheet)
        m_sheet->close();
    // The sheet is parented to the top-level window, not to the row or the list, so a refresh that
    // replaces the rows leaves it standing.
    QWidget* host = window() ? window() : this;
    auto* sheet =
        new MacEditTaskSheet(task, m_clients, m_projects, m_dialogs, m_model.clock(), host);
    // Set before the sheet opens, so that it works in the same zone as the list's days.
    sheet->setTimeZone(m_model.zone());
    // Closing destroys the sheet, and each opening starts from the task passed in. A plain pointer
    // to the sheet must not be used after it has closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Results go straight to the model and not through this screen; the list catches up when the
    // model signals the change.
    connect(sheet, &MacEditTaskSheet::saveRequested, &m_model, &ClassicTasksModel::updateTask);
    connect(sheet, &MacEditTaskSheet::deleteRequested, &m_model, &ClassicTasksModel::deleteTask);
    connect(sheet, &MacEditTaskSheet::openClientRequested, &m_model,
            &ClassicTasksModel::openClient);
    m_sheet = sheet;
    SheetLayer::open(sheet);
}
