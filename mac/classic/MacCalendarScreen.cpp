/*
 * Draws a classic calendar with a month grid and upcoming list on the left and one day split into
 * an all-day strip and hour rows on the right. The widgets keep little state: clicks go to
 * ClassicCalendarModel, and its changed signal leads to refresh, which pushes the model's answers
 * back into them. Grid cells and hour rows are built once and reused, while pills, upcoming rows
 * and event blocks are thrown away and recreated on each refresh. The builders must therefore run
 * before the first refresh. Adding goes through a sheet, deleting through a confirmation, and both
 * end in a model call.
 */
#include "classic/MacCalendarScreen.h"

#include "classic/ClassicCalendarModel.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "classic/MacNewEventSheet.h"
#include "sections/SectionsText.h"
#include "stores/CalendarDays.h"
#include "ui/DialogService.h"
#include "ui/InWindowMenu.h"
#include "ui/SheetLayer.h"
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int leftColumnWidth = 248;
constexpr int hourRowHeight = 56;
// Width of the hour labels, shared by the hour rows and the ALL DAY caption so that both columns
// line up. With 20 before it and 12 after it, row content starts at 20 + 52 + 12 = 84.
constexpr int labelColumn = 52;

const ThemeColor& eventTask()
{
    // Built on the first call and then shared, so no theme colour is constructed during static
    // initialisation.
    static const ThemeColor color = ThemeColor::fixed(QColor::fromRgbF(0.4f, 0.55f, 1.0f));
    return color;
}
const ThemeColor& eventInvoice()
{
    static const ThemeColor color = ThemeColor::fixed(QColor::fromRgbF(1.0f, 0.65f, 0.2f));
    return color;
}
ThemeColor dotColor(ClassicCalendarModel::Dot dot)
{
    switch (dot) {
    case ClassicCalendarModel::Dot::event:
        return ClassicTheme::accent();
    case ClassicCalendarModel::Dot::task:
        return eventTask();
    case ClassicCalendarModel::Dot::invoice:
        return eventInvoice();
    }
    // Reached only by a value that no case names. Keeping it outside the switch, instead of in a
    // default, lets the compiler warn when an enumerator is added without a case.
    return ClassicTheme::accent();
}

ClassicChipButton* roundButton(const QString& symbol, int size, qreal points, const ThemeColor& fg,
                               const ThemeColor& fill, std::optional<ThemeColor> outline,
                               const QString& name, QWidget* parent)
{
    // The parent and the outline swap places here, so take care when changing either parameter
    // list.
    return classicCircleButton(symbol, size, points, fg, fill, name, parent, outline);
}

// One day of the month grid: the number in its circle over up to three dots.
class DayCell final : public QAbstractButton
{
public:
    DayCell(ClassicCalendarModel& model, QWidget* parent)
        : QAbstractButton(parent)
        , m_model(model)
    {
        // The height must hold what paintEvent draws at fixed offsets: the circle spans 3 to 29
        // and the dots 31 to 34, which leaves 6 below them.
        setFixedHeight(40);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        ThemeV2::activateOnEnter(this);
        // The cell changes nothing itself. It tells the model, and its look follows when setDay or
        // another update repaints it.
        connect(this, &QAbstractButton::clicked, this, [this] { m_model.selectDay(m_day); });
    }

    // Points a reused cell at another date. The dots and the spoken name are stored here, so they
    // go stale unless setDay runs again after the model changes. The today, selected and in-month
    // states are instead read from the model at each paint.
    void setDay(QDate day)
    {
        m_day = day;
        m_dots = m_model.dots(day);
        setAccessibleName(CalendarDays::spokenDayText(day, m_model.today(), m_model.locale()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool today = m_day == m_model.today();
        const bool selected = m_day == m_model.selectedDay();
        const bool inMonth = m_model.inShownMonth(m_day);
        QColor number;
        std::optional<QColor> fill;
        // The order sets the priority: a selected day that is also today gets the solid selected
        // look, and today keeps its tint even when it lies outside the shown month.
        if (selected) {
            number = Qt::black;
            fill = ClassicTheme::accent().resolved(this);
        } else if (today) {
            number = ClassicTheme::accentText().resolved(this);
            fill = ClassicTheme::accent().at(0.12).resolved(this);
        } else if (inMonth) {
            number = ClassicTheme::textPrimary().resolved(this);
        } else {
            number = ClassicTheme::textTertiary().resolved(this);
        }
        // Centred across the cell. The panel is 248 wide with 10 at either side, so a cell gets
        // about 228 / 7, or 32, and the circle starts near x = 3.
        const QRectF circle((width() - 26) / 2.0, 3, 26, 26);
        if (fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*fill);
            painter.drawEllipse(circle);
        }
        painter.setPen(number);
        painter.setFont(ThemeV2::font(12, selected || today ? QFont::DemiBold : QFont::Normal));
        painter.drawText(circle, Qt::AlignCenter, QString::number(m_day.day()));
        // Further dots are dropped, not squeezed in. Three dots take 3 * 3 + 2 * 2 = 13, so in a
        // cell 32 wide they start at 9.5, 14.5 and 19.5. With no dots the total is -2, which does
        // no harm because the loop does not run.
        const int count = int(std::min<qsizetype>(m_dots.size(), 3));
        const qreal total = count * 3 + (count - 1) * 2;
        qreal x = (width() - total) / 2.0;
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
            painter.setBrush(dotColor(m_dots.at(i)).resolved(this));
            painter.drawEllipse(QRectF(x, circle.bottom() + 2, 3, 3));
            // One dot of 3 plus a gap of 2, the same figures as in total above. Change them
            // together or the dots drift off centre.
            x += 5;
        }
        // Growing the circle by 2 on each side gives a square of 30, so a radius of 15 makes the
        // ring round.
        if (hasFocus())
            ThemeV2::paintFocusRing(painter, circle.adjusted(-2, -2, 2, 2), 15, this);
    }

private:
    ClassicCalendarModel& m_model;
    QDate m_day;
    QList<ClassicCalendarModel::Dot> m_dots;
};

// A coloured bar beside a title and a subtitle: an upcoming row.
class BarRow final : public QWidget
{
public:
    BarRow(const QString& title, const QString& subtitle, const ThemeColor& color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        auto* row = new QHBoxLayout(this);
        // Leaves room for the bar that paintEvent draws: 16 of inset, 3 of bar and 8 of gap, so
        // the texts start at 27.
        row->setContentsMargins(16 + 3 + 8, 5, 16, 5);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(
            new ClassicElidedLabel(title, 11, QFont::Medium, ClassicTheme::textPrimary(), this));
        texts->addWidget(new ClassicElidedLabel(subtitle, 10, QFont::Normal,
                                                ClassicTheme::textTertiary(), this));
        row->addLayout(texts, 1);
        setAccessibleName(title + u", "_s + subtitle);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color.resolved(this));
        // The bar has a fixed height of 28 and is centred, so it stays level with the texts if the
        // row grows.
        painter.drawRoundedRect(QRectF(16, (height() - 28) / 2.0, 3, 28), 2, 2);
    }

private:
    ThemeColor m_color;
};

// A pill of the all-day strip.
class AllDayPill final : public QWidget
{
public:
    AllDayPill(const QString& text, const ThemeColor& color, const QString& symbol, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 4, 9, 4);
        row->setSpacing(4);
        row->addWidget(new SymbolView(symbol, 9, color, this));
        auto* label =
            new ClassicElidedLabel(text, 11, QFont::Medium, ClassicTheme::textPrimary(), this);
        // Caps the label so that a long title is elided instead of pushing the other pills out of
        // view.
        label->setMaximumWidth(220);
        row->addWidget(label);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves the outline in by half a unit. A pen is centred on its path, so a stroke along the
        // widget's own edge would lose its outer half to clipping.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(m_color.at(0.12).resolved(this));
        painter.setPen(QPen(m_color.at(0.3).resolved(this), ThemeV2::hairlineWidth(this)));
        painter.drawRoundedRect(frame, 5, 5);
    }

private:
    ThemeColor m_color;
};

} // namespace

// One event in its hour row: the bar, title and time, the client chip, and a context menu
// that deletes it once the user confirms.
class ClassicEventBlock final : public QWidget
{
public:
    ClassicEventBlock(const CalendarEventItem& event, ClassicCalendarModel& model,
                      MacCalendarScreen* screen, QWidget* parent)
        : QWidget(parent)
        , m_screen(screen)
        , m_id(event.id)
        , m_title(event.title)
    {
        setObjectName(u"eventBlock"_s);
        setAccessibleName(event.title);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(this);
        // The left margin clears the accent bar painted at x = 10: 10 + 3 + 6 = 19.
        row->setContentsMargins(10 + 3 + 6, 6, 10, 6);
        row->setSpacing(6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ClassicElidedLabel(event.title, 12, QFont::DemiBold,
                                                ClassicTheme::textPrimary(), this));
        // The time is optional, and without it the block shows the title alone.
        if (event.time)
            texts->addWidget(classicLabel(model.timeText(*event.time), 10, QFont::Normal,
                                          ClassicTheme::textTertiary(), this));
        row->addLayout(texts, 1);
        if (event.clientName) {
            ClassicChipButton::Look look;
            look.textPoints = 10;
            look.weight = QFont::Normal;
            look.foreground = ClassicTheme::accentText(0.7);
            look.fill = ClassicTheme::accent().at(0.08);
            look.horizontalInset = 6;
            look.verticalInset = 2;
            auto* chip = new ClassicChipButton(*event.clientName, look, this);
            chip->setObjectName(u"clientChip"_s);
            // The tooltip promises a view only when the event is linked to a client id. A bare
            // client name is just repeated, which still helps when the chip cuts it short.
            chip->setToolTip(event.clientId ? u"View "_s + *event.clientName : *event.clientName);
            // Copied because the lambda outlives the event reference, which is good only during
            // construction. The model is captured by reference and so must outlive the chip. An
            // event without an id passes an empty optional to openClient.
            const std::optional<QUuid> clientId = event.clientId;
            QObject::connect(chip, &QAbstractButton::clicked, screen,
                             [&model, clientId] { model.openClient(clientId); });
            row->addWidget(chip, 0, Qt::AlignVCenter);
        }
        // Fits the painted bar of 34 with the margins of 6 above and below: 6 + 34 + 6 = 46.
        setMinimumHeight(46);
    }

    // Shared by the context menu and the delete keys. It hands over the stored id and title, so
    // the question does not depend on the model still listing the event.
    void askToDelete()
    {
        if (m_screen)
            m_screen->askToDeleteEvent(m_id, m_title);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(ClassicTheme::accent().at(0.08).resolved(this));
        painter.setPen(
            QPen(ClassicTheme::accent().at(0.2).resolved(this), ThemeV2::hairlineWidth(this)));
        painter.drawRoundedRect(frame, 7, 7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ClassicTheme::accent().resolved(this));
        painter.drawRoundedRect(QRectF(10, (height() - 34) / 2.0, 3, 34), 2, 2);
        if (hasFocus())
            ThemeV2::paintFocusRing(painter, QRectF(rect()), 7, this);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The menu is a child of the block, so it cannot outlive the block that its action calls
        // back into.
        auto* menu = new QMenu(this);
        QAction* remove =
            menu->addAction(SymbolIcon::icon(u"trash", ClassicTheme::destructive().resolved(this)),
                            SectionsText::deleteEventLabel());
        QObject::connect(remove, &QAction::triggered, this, [this] { askToDelete(); });
        showMenuInWindow(menu, this, false, event->pos());
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Both keys are needed: the main delete key of a Mac keyboard arrives as Backspace, and
        // forward delete as Delete. Returning here keeps the base class from ignoring the event
        // and passing it on to the parent.
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            askToDelete();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Becomes null when the screen is destroyed, which is why askToDelete tests it before the
    // call.
    QPointer<MacCalendarScreen> m_screen;
    QUuid m_id;
    QString m_title;
};

namespace {

// One hour of the day: its label, the rule along its top, and a free area that asks for a
// new event at that hour.
class HourRow final : public QWidget
{
public:
    HourRow(int hour, ClassicCalendarModel& model, QWidget* parent)
        : QWidget(parent)
        , m_hour(hour)
        , m_model(model)
        , m_blocks(new QVBoxLayout)
    {
        setObjectName(u"hour-"_s + QString::number(hour));
        // A minimum, not a fixed height, so busy hours grow. One block of 46 plus the top margin
        // of 6 fits in 56, while two blocks need at least 6 + 46 + 4 + 46 = 102.
        setMinimumHeight(hourRowHeight);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(ClassicCalendarModel::hourLabel(hour));
        auto* row = new QHBoxLayout(this);
        // The left margin equals the left value in paintEvent, so blocks begin where the rule
        // begins. The 6 at the top keeps them clear of that rule.
        row->setContentsMargins(20 + labelColumn + 12, 6, 20, 0);
        m_blocks->setSpacing(4);
        m_blocks->setContentsMargins(0, 0, 0, 0);
        // Adding the layout here gives it to the row, which then owns it. blocks() lends the
        // pointer out for refilling, and callers must not delete it.
        row->addLayout(m_blocks, 1);
    }

    int hour() const { return m_hour; }
    QVBoxLayout* blocks() const { return m_blocks; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Asked at paint time and not stored, so the highlight moves to another hour only when the
        // row is repainted. refreshHours calls update for that reason.
        const bool current = m_model.isCurrentHour(m_hour);
        const qreal left = 20 + labelColumn + 12;
        if (current)
            painter.fillRect(QRectF(left, 0, width() - left, 1),
                             ClassicTheme::accent().at(0.3).resolved(this));
        else
            painter.fillRect(QRectF(left, 0, width() - left, ThemeV2::hairlineWidth(this)),
                             ClassicTheme::borderSubtle().resolved(this));
        painter.setFont(ThemeV2::font(10));
        painter.setPen(current ? ClassicTheme::accentText().resolved(this)
                               : ClassicTheme::textTertiary().resolved(this));
        painter.drawText(QRectF(20, 1, labelColumn, 14), Qt::AlignRight | Qt::AlignTop,
                         ClassicCalendarModel::hourLabel(m_hour));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release, and only inside the row, so a press can be cancelled by dragging away
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_model.requestNewEvent(m_hour);
    }

private:
    int m_hour;
    ClassicCalendarModel& m_model;
    QVBoxLayout* m_blocks;
};

// Empties a layout so that it can be refilled. It handles widgets and spacers placed directly in
// the layout; widgets inside a nested layout would stay behind, so rows must be added as single
// widgets.
void clearRows(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both need handling. The widget
        // goes through deleteLater because a refresh may be set off by a signal from that very
        // widget, which must survive until its handler returns. Stretches have no widget.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

MacCalendarScreen::MacCalendarScreen(ClassicCalendarModel& model, ClientStore& clients,
                                     DialogService& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_clients(clients)
    , m_dialogs(dialogs)
{
    setObjectName(u"classicCalendarScreen"_s);
    ThemeV2::followAppearance(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftColumn());
    row->addWidget(new ClassicHairline(Qt::Vertical, this));
    row->addWidget(buildRightPanel(), 1);
    connect(&m_model, &ClassicCalendarModel::changed, this, &MacCalendarScreen::refresh);
    // A change of day also moves the scroll position, whereas a plain change only refreshes and
    // leaves the user's place alone.
    connect(&m_model, &ClassicCalendarModel::selectedDayChanged, this,
            &MacCalendarScreen::scrollToTargetHour);
    // The date argument is ignored, as openNewEvent reads the selected date from the model. Only
    // the hour is passed on, and it may be empty.
    connect(&m_model, &ClassicCalendarModel::newEventRequested, this,
            [this](Date, std::optional<int> hour) { openNewEvent(hour); });
    // Must come after both builders, since refresh uses the labels, layouts and hour rows that
    // they create.
    refresh();
}

MacCalendarScreen::~MacCalendarScreen() = default;

MacNewEventSheet* MacCalendarScreen::newEventSheet() const
{
    return m_sheet;
}

QWidget* MacCalendarScreen::buildLeftColumn()
{
    auto* column = new QWidget(this);
    column->setObjectName(u"monthPanel"_s);
    column->setFixedWidth(leftColumnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 28, 16, 14);
    auto* back = roundButton(u"chevron.left"_s, 24, 11, ClassicTheme::textSecondary(),
                             ClassicTheme::card(), std::nullopt, u"Previous month"_s, column);
    back->setObjectName(u"previousMonthButton"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { m_model.shiftMonth(-1); });
    auto* forward = roundButton(u"chevron.right"_s, 24, 11, ClassicTheme::textSecondary(),
                                ClassicTheme::card(), std::nullopt, u"Next month"_s, column);
    forward->setObjectName(u"nextMonthButton"_s);
    connect(forward, &QAbstractButton::clicked, this, [this] { m_model.shiftMonth(1); });
    m_monthTitle =
        classicLabel(QString(), 13, QFont::DemiBold, ClassicTheme::textPrimary(), column);
    m_monthTitle->setObjectName(u"monthTitleLabel"_s);
    header->addWidget(back);
    header->addStretch(1);
    header->addWidget(m_monthTitle);
    header->addStretch(1);
    header->addWidget(forward);
    stack->addLayout(header);

    auto* letters = new QHBoxLayout;
    letters->setContentsMargins(10, 0, 10, 6);
    letters->setSpacing(0);
    // Sunday comes first, so the letters are right only while calendarDays starts its weeks on
    // Sunday. The side margins of 10 and the zero spacing match the grid below and keep each
    // letter over its column.
    for (const QString& letter : {u"S"_s, u"M"_s, u"T"_s, u"W"_s, u"T"_s, u"F"_s, u"S"_s}) {
        auto* label =
            classicLabel(letter, 10, QFont::DemiBold, ClassicTheme::textTertiary(), column);
        label->setAlignment(Qt::AlignCenter);
        letters->addWidget(label, 1);
    }
    stack->addLayout(letters);

    m_grid = new QWidget(column);
    m_grid->setObjectName(u"monthGrid"_s);
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(10, 0, 10, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(2);
    // Six weeks of seven days, created once and reused for each month. Index 16 lands in row 16 /
    // 7 = 2 and column 16 % 7 = 2. refreshGrid finds the cells by the same sum, so the two must
    // agree.
    for (int i = 0; i < 42; ++i)
        grid->addWidget(new DayCell(m_model, m_grid), i / 7, i % 7);
    stack->addWidget(m_grid);
    stack->addSpacing(14);
    stack->addWidget(new ClassicHairline(Qt::Horizontal, column));
    stack->addSpacing(10);

    auto* caption = new QLabel(u"UPCOMING"_s, column);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(ThemeV2::trackedFont(9, QFont::DemiBold, 0.8));
    ThemeV2::bindForeground(caption, ClassicTheme::textTertiary());
    caption->setContentsMargins(16, 0, 16, 8);
    stack->addWidget(caption);
    // Starts empty and is filled by refreshUpcoming. The stretch after it takes the spare height,
    // so the rows stay packed under the caption.
    m_upcoming = new QVBoxLayout;
    m_upcoming->setSpacing(0);
    stack->addLayout(m_upcoming);
    stack->addStretch(1);
    return column;
}

QWidget* MacCalendarScreen::buildRightPanel()
{
    auto* panel = new QWidget(this);
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 16);
    header->setSpacing(10);
    auto* back =
        roundButton(u"chevron.left"_s, 28, 12, ClassicTheme::textSecondary(), ClassicTheme::card(),
                    ClassicTheme::border().at(0.4), u"Previous day"_s, panel);
    back->setObjectName(u"previousDayButton"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { m_model.shiftDay(-1); });
    auto* forward =
        roundButton(u"chevron.right"_s, 28, 12, ClassicTheme::textSecondary(), ClassicTheme::card(),
                    ClassicTheme::border().at(0.4), u"Next day"_s, panel);
    forward->setObjectName(u"nextDayButton"_s);
    connect(forward, &QAbstractButton::clicked, this, [this] { m_model.shiftDay(1); });
    header->addWidget(back);
    header->addWidget(forward);
    header->addStretch(1);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_dayTitle = classicLabel(QString(), 16, QFont::Bold, ClassicTheme::textPrimary(), panel);
    m_dayTitle->setObjectName(u"dayTitleLabel"_s);
    m_dayTitle->setAlignment(Qt::AlignHCenter);
    m_dateLine = classicLabel(QString(), 11, QFont::Normal, ClassicTheme::textTertiary(), panel);
    m_dateLine->setObjectName(u"dateLineLabel"_s);
    m_dateLine->setAlignment(Qt::AlignHCenter);
    titles->addWidget(m_dayTitle);
    titles->addWidget(m_dateLine);
    header->addLayout(titles);
    header->addStretch(1);
    ClassicChipButton::Look todayLook;
    todayLook.textPoints = 12;
    todayLook.foreground = ClassicTheme::textSecondary();
    todayLook.fill = ClassicTheme::card();
    todayLook.outline = ClassicTheme::border().at(0.4);
    todayLook.horizontalInset = 12;
    todayLook.verticalInset = 6;
    auto* today = new ClassicChipButton(u"Today"_s, todayLook, panel);
    today->setObjectName(u"todayButton"_s);
    connect(today, &QAbstractButton::clicked, this, [this] { m_model.goToday(); });
    // Kept so that refreshHeader can hide the button when the model says it is not needed.
    m_todayButton = today;
    auto* plus = roundButton(u"plus"_s, 28, 13, ClassicTheme::accent(),
                             ClassicTheme::accent().at(0.12), std::nullopt, u"New Event"_s, panel);
    plus->setObjectName(u"newEventButton"_s);
    // The button belongs to no row, so it offers the model's current hour, where a click on an
    // hour row sends that row's hour.
    connect(plus, &QAbstractButton::clicked, this,
            [this] { m_model.requestNewEvent(m_model.currentHour()); });
    header->addWidget(today);
    header->addSpacing(-2);
    header->addWidget(plus);
    stack->addLayout(header);
    stack->addWidget(new ClassicHairline(Qt::Horizontal, panel));

    m_dayScroll = new QScrollArea(panel);
    m_dayScroll->setObjectName(u"dayScrollArea"_s);
    m_dayScroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the width of the viewport. With the horizontal bar switched off,
    // content of a fixed width could be cut off.
    m_dayScroll->setWidgetResizable(true);
    m_dayScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_dayScroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 40);
    rows->setSpacing(0);

    auto* strip = new QWidget(content);
    strip->setObjectName(u"allDayStrip"_s);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(20, 10, 20, 10);
    stripRow->setSpacing(6);
    auto* allDay = new QLabel(u"ALL DAY"_s, strip);
    allDay->setTextFormat(Qt::PlainText);
    allDay->setFont(ThemeV2::trackedFont(9, QFont::DemiBold, 0.6));
    ThemeV2::bindForeground(allDay, ClassicTheme::textTertiary());
    // The same width and left inset as the hour labels, and also right-aligned, so the caption
    // sits in their column.
    allDay->setFixedWidth(labelColumn);
    allDay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stripRow->addWidget(allDay);
    m_nothingScheduled = classicLabel(u"Nothing scheduled"_s, 11, QFont::Normal,
                                      ClassicTheme::textTertiary(), strip);
    m_nothingScheduled->setObjectName(u"nothingScheduledLabel"_s);
    stripRow->addWidget(m_nothingScheduled);
    auto* pillScroll = new QScrollArea(strip);
    pillScroll->setFrameShape(QFrame::NoFrame);
    pillScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pills fill the width when there are few and keep their minimum width when there are
    // many, so the overflow can be scrolled sideways even though no bar is shown.
    pillScroll->setWidgetResizable(true);
    pillScroll->viewport()->setAutoFillBackground(false);
    pillScroll->setFixedHeight(26);
    auto* pills = new QWidget;
    m_pills = new QHBoxLayout(pills);
    m_pills->setContentsMargins(0, 0, 0, 0);
    m_pills->setSpacing(6);
    pillScroll->setWidget(pills);
    // Has to follow setWidget, which turns background filling on for the widget it is given. Set
    // earlier, it would be undone and the pills would cover the screen's background. The hour
    // content below needs the same order.
    pills->setAutoFillBackground(false);
    stripRow->addWidget(pillScroll, 1);
    rows->addWidget(strip);
    rows->addWidget(new ClassicHairline(Qt::Horizontal, content));

    // Both ends are included. Rows are appended in rising order, top to bottom, and topHour relies
    // on that when it takes the first match.
    for (int hour = ClassicCalendarModel::firstHour; hour <= ClassicCalendarModel::lastHour;
         ++hour) {
        auto* hourRow = new HourRow(hour, m_model, content);
        m_hourRows.append(hourRow);
        rows->addWidget(hourRow);
    }
    rows->addStretch(1);
    m_dayScroll->setWidget(content);
    content->setAutoFillBackground(false);
    stack->addWidget(m_dayScroll, 1);
    return panel;
}

// Brings all five areas in line with the model. Event blocks, pills and upcoming rows are replaced
// by new widgets, so keyboard focus or pointers held to the old ones do not carry over.
void MacCalendarScreen::refresh()
{
    refreshGrid();
    refreshUpcoming();
    refreshHeader();
    refreshStrip();
    refreshHours();
}

void MacCalendarScreen::refreshGrid()
{
    m_monthTitle->setText(m_model.monthTitle());
    const QList<QDate> days = m_model.calendarDays();
    const QList<DayCell*> cells = m_grid->findChildren<DayCell*>(Qt::FindDirectChildrenOnly);
    auto* grid = static_cast<QGridLayout*>(m_grid->layout());
    for (int i = 0; i < 42; ++i) {
        // The cast holds because buildLeftColumn puts a DayCell in all 42 positions. Anything else
        // added to this grid would break it.
        auto* cell = static_cast<DayCell*>(grid->itemAtPosition(i / 7, i % 7)->widget());
        // Fewer than 42 days hide the cells left over, and days past the 42nd are not shown. Cells
        // are hidden, not removed, so a later month can use them again.
        if (i < days.size()) {
            cell->setDay(days.at(i));
            cell->show();
        } else {
            cell->hide();
        }
    }
    Q_UNUSED(cells);
}

void MacCalendarScreen::refreshUpcoming()
{
    clearRows(m_upcoming);
    const QList<ClassicCalendarModel::UpcomingItem> items = m_model.upcomingItems();
    // An empty list gets a line of its own, because clearRows has just removed whatever stood
    // here. The early return skips the row loop.
    if (items.isEmpty()) {
        auto* empty = classicLabel(u"Nothing in the next 7 days"_s, 11, QFont::Normal,
                                   ClassicTheme::textTertiary(), this);
        empty->setObjectName(u"nothingUpcomingLabel"_s);
        empty->setContentsMargins(16, 0, 16, 0);
        m_upcoming->addWidget(empty);
        return;
    }
    // Shows the first shownUpcoming items in the model's order, or all of them if there are fewer.
    for (qsizetype i = 0;
         i < std::min<qsizetype>(items.size(), ClassicCalendarModel::shownUpcoming); ++i) {
        const ClassicCalendarModel::UpcomingItem& item = items.at(i);
        auto* row = new BarRow(item.title, item.subtitle, dotColor(item.kind), this);
        row->setObjectName(u"upcomingRow"_s);
        m_upcoming->addWidget(row);
    }
}

void MacCalendarScreen::refreshHeader()
{
    m_dayTitle->setText(m_model.dayTitle());
    m_dateLine->setText(m_model.dateLine());
    // The button keeps its place in the header layout and is only shown or hidden.
    m_todayButton->setVisible(m_model.showsTodayButton());
}

void MacCalendarScreen::refreshStrip()
{
    clearRows(m_pills);
    const QList<CalendarEventItem> untimed = m_model.untimedEvents();
    const QList<FreelanceTask> tasks = m_model.tasksDue();
    const QList<Invoice> invoices = m_model.invoicesDue();
    // Events without a time are all listed first. The tasks and invoices that follow are each cut
    // to their own limit, with nothing to mark the ones left out.
    for (const CalendarEventItem& event : untimed)
        m_pills->addWidget(
            new AllDayPill(event.title, ClassicTheme::accent(), u"calendar"_s, this));
    for (qsizetype i = 0;
         i < std::min<qsizetype>(tasks.size(), ClassicCalendarModel::shownTaskPills); ++i)
        m_pills->addWidget(
            new AllDayPill(tasks.at(i).title, eventTask(), u"checkmark.square"_s, this));
    for (qsizetype i = 0;
         i < std::min<qsizetype>(invoices.size(), ClassicCalendarModel::shownInvoicePills); ++i)
        m_pills->addWidget(new AllDayPill(u"Invoice · "_s + invoices.at(i).clientName,
                                          eventInvoice(), u"sterlingsign.circle"_s, this));
    // Keeps the pills packed to the left. clearRows removes the stretch along with them, so it has
    // to be added again on each refresh.
    m_pills->addStretch(1);
    // Looks at the full lists, not at the pills, so the message appears only when all three are
    // empty.
    m_nothingScheduled->setVisible(untimed.isEmpty() && tasks.isEmpty() && invoices.isEmpty());
}

void MacCalendarScreen::refreshHours()
{
    for (QWidget* widget : std::as_const(m_hourRows)) {
        // The list stores plain QWidget pointers, but buildRightPanel appends nothing except
        // HourRow objects, which is what makes this cast valid here and in the two scrolling
        // methods.
        auto* row = static_cast<HourRow*>(widget);
        clearRows(row->blocks());
        for (const CalendarEventItem& event : m_model.eventsForHour(row->hour())) {
            row->blocks()->addWidget(new ClassicEventBlock(event, m_model, this, row));
        }
        // Holds the blocks at the top of the row. Without it, a lone block would stretch to fill
        // the spare height.
        row->blocks()->addStretch(1);
        // Repaints rows whose events did not change as well, so the current-hour highlight leaves
        // the old hour and appears on the new one.
        row->update();
    }
}

// Returns the first hour whose row starts at or below the top edge; a row partly scrolled away
// does not count. With rows at 100, 156 and 212, a scroll of 120 gives the row at 156. The slack
// of 1 still accepts that row at a scroll of 157. Past the start of the last row the result is -1.
int MacCalendarScreen::topHour() const
{
    const int top = m_dayScroll->verticalScrollBar()->value();
    for (QWidget* row : m_hourRows) {
        if (row->y() >= top - 1)
            return static_cast<HourRow*>(row)->hour();
    }
    return -1;
}

void MacCalendarScreen::scrollToTargetHour()
{
    const int target = m_model.targetHour();
    for (QWidget* row : std::as_const(m_hourRows)) {
        if (static_cast<HourRow*>(row)->hour() == target) {
            // Blocks may just have been replaced, leaving a layout pass pending. Running it now
            // makes row->y() the row's new position and not its old one.
            m_dayScroll->widget()->layout()->activate();
            // The scroll bar limits the value to its range, so a late hour may end up lower than
            // the top edge. If no row has the target hour, the position stays as it was.
            m_dayScroll->verticalScrollBar()->setValue(row->y());
            return;
        }
    }
}

void MacCalendarScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Comes before the scroll is scheduled, so the target hour is worked out after the model has
    // dealt with a pending date.
    m_model.consumePendingDate();
    // The delay gives the newly shown window time to lay out, since row positions and the scroll
    // range are not final yet. Passing this as the context drops the call if the screen is
    // destroyed first.
    QTimer::singleShot(100, this, &MacCalendarScreen::scrollToTargetHour);
}

void MacCalendarScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ClassicTheme::background().resolved(this));
}

void MacCalendarScreen::openNewEvent(std::optional<int> hour)
{
    // One sheet at a time: a request made while m_sheet is set is ignored, and the open sheet
    // keeps its date and hour.
    if (m_sheet)
        return;
    m_sheet = new MacNewEventSheet(m_model.selectedDate(), hour, m_clients, m_model.clock(),
                                   m_model.zone(), window());
    // Closing the sheet destroys it, so nothing may hold on to it afterwards. Another can open
    // once m_sheet reads null again.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet only reports the event it made. Storing it is left to the model, and the
    // connection ends with either object.
    connect(m_sheet, &MacNewEventSheet::created, this,
            [this](const CalendarEventItem& event) { m_model.addEvent(event); });
    SheetLayer::open(m_sheet);
}

void MacCalendarScreen::askToDeleteEvent(const QUuid& id, const QString& title)
{
    // Deleting cannot be undone, so it asks first.
    ConfirmRequest request;
    request.title = SectionsText::deleteEventTitle(title);
    request.confirmLabel = SectionsText::deleteEventLabel();
    request.destructive = true;
    // The id is captured by value, because the block that asked may be replaced by a refresh
    // before the user answers. Declining changes nothing.
    m_dialogs.confirm(window(), request, this, [this, id](bool confirmed) {
        if (confirmed)
            m_model.deleteEvent(id);
    });
}
