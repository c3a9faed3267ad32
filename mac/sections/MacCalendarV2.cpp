/*
 * Shows a CalendarModel as a header of view and navigation controls above one of two pages: a
 * strip of the week's days with a list under it, or a month grid. The controls change the model,
 * and its stateChanged and contentChanged signals then bring the widgets up to date, so neither
 * the view nor the date is kept here. The week list consists of real widgets that are thrown away
 * and rebuilt, while the strip and the grid paint their cells themselves. Both give a DayCells
 * object callbacks for cell geometry, spoken names and picking, and those share cellRect with the
 * painting, so what is drawn and what is reported stay in step.
 */
#include "sections/MacCalendarV2.h"

#include "sections/CalendarModel.h"
#include "sections/SectionsText.h"
#include "stores/CalendarDays.h"
#include "ui/CapsMeta.h"
#include "ui/DayCells.h"
#include "ui/DialogService.h"
#include "ui/InWindowMenu.h"
#include "ui/ListWidgetsV2.h"
#include "ui/PillV2.h"
#include "ui/SectionHeaderV2.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Plain text is forced because titles and client names come from records; by default QLabel
// guesses the format and would render one that looks like HTML as markup.
QLabel* calendarLabel(const QString& text, qreal points, QFont::Weight weight,
                      const ThemeColor& color, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, color);
    return label;
}

// Packs the parts into one transparent-margin box for one side of a row. The parts may be made
// without a parent: the box adopts them here. Null entries are skipped, so a caller can pass its
// pill without checking whether there is one, and a list of nothing but nulls gives an empty box.
QWidget* calendarRowPart(QWidget* parent, std::initializer_list<QWidget*> parts)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* part : parts) {
        if (!part)
            continue;
        part->setParent(box);
        row->addWidget(part);
    }
    return box;
}

// The switch has no default, so a compiler can warn when a status is added. The last return covers
// a value outside the enum.
PillStyle calendarPill(Invoice::InvoiceStatus status)
{
    using S = Invoice::InvoiceStatus;
    switch (status) {
    case S::paid:
        return PillStyle::paid;
    case S::sent:
        return PillStyle::sent;
    case S::overdue:
        return PillStyle::overdue;
    case S::draft:
        return PillStyle::draft;
    }
    return PillStyle::draft;
}

// Leaves its font and pen set on the painter, so callers set their own again before drawing other
// text. The elision measures the upper-case text, since that is what is drawn and it is usually
// wider than the original.
void drawCaps(QPainter& p, const QRectF& box, const QString& text, const QColor& color,
              Qt::Alignment align)
{
    const QFont font = ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, align,
               QFontMetricsF(font).elidedText(text.toUpper(), Qt::ElideRight, box.width()));
}

} // namespace

// Members are built in the order the class declares them, so m_weekPage has to come before the
// strip and the week list, which take it as their parent.
MacCalendarV2::MacCalendarV2(CalendarModel& model, DialogService& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_dialogs(dialogs)
    , m_weekChip(new FilterChipV2(SectionsText::weekLabel(), true, this))
    , m_monthChip(new FilterChipV2(SectionsText::monthLabel(), false, this))
    , m_title(new SturdyButton(QString(), std::nullopt, false, this))
    , m_pages(new QStackedLayout)
    , m_weekPage(new QWidget(this))
    , m_strip(new WeekStripWidget(model, m_weekPage))
    , m_weekList(new QWidget(m_weekPage))
    , m_weekListLayout(new QVBoxLayout(m_weekList))
    , m_grid(new MonthGridWidget(model, this))
{
    setObjectName(u"calendarSection"_s);
    // It paints every pixel of its own: the page under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ThemeV2::followAppearance(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"calendarScrollArea"_s);
    // Tab goes to the controls inside; the area keeps the one in focus in view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, so the column below can shrink and grow with the
    // window.
    scroll->setWidgetResizable(true);
    // Just the bars are hidden; the content can still be scrolled by wheel or trackpad.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* columnHost = new QWidget(body);
    // Up to 980 the column fills the width; beyond that the layout centres it. At 1200 this leaves
    // 110 on each side.
    columnHost->setMaximumWidth(980);
    centring->addWidget(columnHost, 1);
    auto* column = new QVBoxLayout(columnHost);
    column->setContentsMargins(48, 24, 48, 48);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->setContentsMargins(0, 0, 0, 24);
    m_weekChip->setObjectName(u"weekChip"_s);
    m_monthChip->setObjectName(u"monthChip"_s);
    connect(m_weekChip, &QAbstractButton::clicked, this,
            [this] { m_model.setView(CalendarView::week); });
    connect(m_monthChip, &QAbstractButton::clicked, this,
            [this] { m_model.setView(CalendarView::month); });
    header->addWidget(m_weekChip);
    header->addWidget(m_monthChip);
    // A 10 pt gap between two spaced items; a Qt layout puts spacing on one side of a spacer only.
    header->addSpacing(10 + header->spacing());
    auto* back = new SturdyButton(u"←"_s, std::nullopt, false, this);
    connect(back, &QAbstractButton::clicked, this, [this] { m_model.shift(-1); });
    back->setObjectName(u"previousButton"_s);
    header->addWidget(back);
    m_title->setObjectName(u"titleButton"_s);
    connect(m_title, &QAbstractButton::clicked, this, [this] { m_model.goToToday(); });
    header->addWidget(m_title);
    auto* forward = new SturdyButton(u"→"_s, std::nullopt, false, this);
    connect(forward, &QAbstractButton::clicked, this, [this] { m_model.shift(1); });
    forward->setObjectName(u"nextButton"_s);
    header->addWidget(forward);
    header->addStretch(1);
    auto* add = new SturdyButton(SectionsText::newEventLabel(), std::nullopt, true, this);
    connect(add, &QAbstractButton::clicked, this, [this] { m_model.openNewEvent(); });
    add->setObjectName(u"newEventButton"_s);
    header->addWidget(add);
    column->addLayout(header);

    auto* weekColumn = new QVBoxLayout(m_weekPage);
    weekColumn->setContentsMargins(0, 0, 0, 0);
    weekColumn->setSpacing(28);
    m_strip->setObjectName(u"weekStrip"_s);
    weekColumn->addWidget(m_strip);
    m_weekList->setObjectName(u"weekList"_s);
    m_weekListLayout->setContentsMargins(0, 0, 0, 0);
    m_weekListLayout->setSpacing(24);
    weekColumn->addWidget(m_weekList);
    weekColumn->addStretch(1);
    m_grid->setObjectName(u"monthGrid"_s);
    auto* monthPage = new QWidget(this);
    auto* monthColumn = new QVBoxLayout(monthPage);
    monthColumn->setContentsMargins(0, 0, 0, 0);
    monthColumn->addWidget(m_grid);
    monthColumn->addStretch(1);
    // The order matters: refreshState picks page 0 for the week and page 1 for the month.
    m_pages->addWidget(m_weekPage);
    m_pages->addWidget(monthPage);
    column->addLayout(m_pages);
    column->addStretch(1);
    scroll->setWidget(body);
    // setWidget turns the fill on; the section paints its own surface.
    body->setAutoFillBackground(false);

    // The view, the anchor or the title may have changed, so chips, page and focus are settled
    // first and the list is filled afterwards.
    connect(&m_model, &CalendarModel::stateChanged, this, [this] {
        refreshState();
        rebuildWeekList();
    });
    // The header and the page stay as they are here, so a repaint and a new list are enough.
    // Updating the hidden one of the two costs nothing, since Qt ignores update() on a widget that
    // is not visible.
    connect(&m_model, &CalendarModel::contentChanged, this, [this] {
        m_strip->update();
        m_grid->update();
        rebuildWeekList();
    });
    // The signals tell of later changes only, so the first state is applied by hand.
    refreshState();
    rebuildWeekList();
}

MacCalendarV2::~MacCalendarV2() = default;

// Has to cover the whole rectangle: with WA_OpaquePaintEvent set, Qt clears nothing beforehand,
// and an unpainted part would keep stale pixels.
void MacCalendarV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ThemeV2::paintSurface(p, rect(), this);
}

// Carries the model's view, title and anchor over to the widgets. It does not touch the week list,
// which its callers rebuild afterwards.
void MacCalendarV2::refreshState()
{
    const bool week = m_model.view() == CalendarView::week;
    m_weekChip->setOn(week);
    m_monthChip->setOn(!week);
    // A new label asks the header for a new layout: only when the month changed.
    const QString title = m_model.headerTitle();
    if (title != ThemeV2::plainButtonText(m_title))
        m_title->setLabel(title);
    // A day opened from the month by the keys leaves them on that day of the week strip,
    // wherever they were on it before.
    const bool keysOnGrid = week && m_grid->hasFocus();
    // The grid's focus was read just above because switching pages hides the grid, and a hidden
    // widget loses its focus.
    m_pages->setCurrentIndex(week ? 0 : 1);
    if (keysOnGrid) {
        // The key day is set before the focus arrives, so the strip has the right day from the
        // moment the keys reach it.
        DayCells::of(m_strip)->setKeyDay(m_model.anchor());
        m_strip->setFocus(Qt::OtherFocusReason);
    }
    if (week)
        m_strip->update();
    else
        m_grid->refresh();
}

// Does nothing in the month view, so the hidden list may be out of date; the stateChanged that
// brings the week back rebuilds it. Each listed day becomes one group: a header, then events,
// tasks and invoices, or a single line when it has none of them.
void MacCalendarV2::rebuildWeekList()
{
    if (m_model.view() != CalendarView::week)
        return;
    // takeAt hands over the layout item, which must be deleted here, but deleting it does not
    // delete its widget. The widget goes through deleteLater because this may run inside a click
    // on a pill or row of the very group being removed.
    while (QLayoutItem* item = m_weekListLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QDate today = m_model.today();
    for (const QDate& day : m_model.listedDays()) {
        auto* group = new QWidget(m_weekList);
        group->setObjectName(u"dayGroup"_s);
        auto* column = new QVBoxLayout(group);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* head = new GroupHeaderV2(
            m_model.dayTitle(day), day == today ? ThemeV2::accentText() : ThemeV2::text3(), group);
        head->setObjectName(u"dayHeader"_s);
        // The group header carries its own space below.
        column->addWidget(head);
        const QList<CalendarEventItem> events = m_model.events(day);
        const QList<FreelanceTask> tasks = m_model.tasksDue(day);
        const QList<Invoice> invoices = m_model.invoicesDue(day);
        // The placeholder appears only when all three lists are empty; a single invoice is enough
        // to leave it out.
        if (events.isEmpty() && tasks.isEmpty() && invoices.isEmpty()) {
            QLabel* nothing = calendarLabel(SectionsText::nothingScheduled(), 12, QFont::Normal,
                                            ThemeV2::text3(), group);
            nothing->setObjectName(u"nothingScheduledLabel"_s);
            nothing->setContentsMargins(12, 10, 0, 10);
            column->addWidget(nothing);
        }
        for (const CalendarEventItem& event : events) {
            // Made without a parent; calendarRowPart adopts it when the row is put together. The
            // same holds for the captions and pills below.
            QLabel* title = calendarLabel(event.title, 13, QFont::Normal, ThemeV2::text2());
            auto* time = new CapsMeta(m_model.timeLabel(event), ThemeV2::text3());
            // A common minimum keeps the titles of successive rows starting at the same place when
            // their time labels are shorter than this. A longer label still gets the room it
            // needs.
            time->setMinimumWidth(44);
            QWidget* pill = nullptr;
            // Without a client name the pill stays null, and the right side of the row is an empty
            // box.
            if (event.clientName) {
                auto* clientPill = new PillV2(*event.clientName, PillStyle::client);
                clientPill->setClickable(true);
                pill = clientPill;
                // The id is captured by value: event refers to a list that is gone once this
                // method returns, long before a click.
                connect(clientPill, &QAbstractButton::clicked, this,
                        [this, id = event.clientId] { m_model.openClient(id); });
            }
            auto* row = new FlatRowV2(calendarRowPart(group, {time, title}),
                                      calendarRowPart(group, {pill}), group);
            row->setObjectName(u"eventRow"_s);
            row->setProperty("recordId", event.id);
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, this,
                    [this, row, id = event.id](const QPoint& at) {
                        // Made anew for each request, so the icon takes the red of the appearance
                        // in force at that moment. As a child of the row, the menu is destroyed
                        // with it at the latest.
                        auto* menu = new QMenu(row);
                        QAction* remove = menu->addAction(
                            SymbolIcon::icon(u"trash", ThemeV2::red().resolved(row)),
                            SectionsText::deleteEventLabel());
                        // Leads to the confirmation and does not delete at once.
                        connect(remove, &QAction::triggered, this,
                                [this, id] { requestDeleteEvent(id); });
                        showMenuInWindow(menu, row, false, at);
                    });
            column->addWidget(row);
        }
        for (const FreelanceTask& task : tasks) {
            QWidget* pill = nullptr;
            if (task.clientName) {
                auto* clientPill = new PillV2(*task.clientName, PillStyle::client);
                clientPill->setClickable(true);
                pill = clientPill;
                connect(clientPill, &QAbstractButton::clicked, this,
                        [this, id = task.clientId] { m_model.openClient(id); });
            }
            // On the right the client pill stands before the due caption; without a client the
            // null entry is dropped and the caption stands alone.
            auto* row = new FlatRowV2(
                calendarRowPart(group,
                                {calendarLabel(u"○"_s, 12, QFont::Normal, ThemeV2::amber().at(0.7)),
                                 calendarLabel(task.title, 13, QFont::Normal, ThemeV2::text2())}),
                calendarRowPart(group,
                                {pill, new CapsMeta(SectionsText::taskDue(), ThemeV2::amber())}),
                group);
            // The row opens the task, while the pill inside it is a button with its own handler
            // and opens the client.
            connect(row, &QAbstractButton::clicked, this,
                    [this, id = task.id] { m_model.openTask(id); });
            row->setObjectName(u"taskRow"_s);
            column->addWidget(row);
        }
        for (const Invoice& invoice : invoices) {
            // Changes just the colour of the caption; the pill gets its style from the status
            // separately through calendarPill.
            const bool overdue = invoice.status == Invoice::InvoiceStatus::overdue;
            auto* due = new CapsMeta(SectionsText::invoiceDue(),
                                     overdue ? ThemeV2::redText() : ThemeV2::blue());
            due->setObjectName(u"invoiceDueCaption"_s);
            auto* row = new FlatRowV2(
                calendarRowPart(
                    group,
                    {calendarLabel(u"£"_s, 12, QFont::DemiBold, ThemeV2::blue().at(0.8)),
                     calendarLabel(invoice.clientName, 13, QFont::Normal, ThemeV2::text2())}),
                calendarRowPart(
                    group,
                    {new PillV2(rawValue(invoice.status), calendarPill(invoice.status)), due}),
                group);
            connect(row, &QAbstractButton::clicked, this,
                    [this, id = invoice.id] { m_model.openInvoice(id); });
            row->setObjectName(u"invoiceRow"_s);
            column->addWidget(row);
        }
        m_weekListLayout->addWidget(group);
    }
}

// Reads the event again by id, so the question carries its present title. If it has gone since the
// menu opened, no question is asked.
void MacCalendarV2::requestDeleteEvent(const QUuid& id)
{
    const std::optional<CalendarEventItem> event = m_model.storedEvent(id);
    if (!event)
        return;
    ConfirmRequest request;
    request.title = SectionsText::deleteEventTitle(event->title);
    request.confirmLabel = SectionsText::deleteLabel();
    request.cancelLabel = SectionsText::cancelLabel();
    request.destructive = true;
    // Just the id is captured, not the record, so an answer given later acts on what is stored
    // under that id by then.
    m_dialogs.confirm(this, request, this, [this, id](bool confirmed) {
        if (confirmed)
            m_model.deleteEvent(id);
    });
}

// The width follows the layout and the height stays at the size hint, since paintEvent places
// everything at fixed offsets. Colours are resolved while painting, so a new appearance needs just
// a repaint.
WeekStripWidget::WeekStripWidget(CalendarModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ThemeV2::followAppearance(this);
    DayCells::Source source;
    // Worked out at each call, not stored, so the cells follow the current width and week without
    // having to be told of a change.
    source.cells = [this] {
        QList<DayCells::Cell> cells;
        const QList<QDate> days = m_model.weekDays();
        for (int i = 0; i < int(days.size()); ++i)
            cells.append({days.at(i), QRectF(cellRect(i))});
        return cells;
    };
    // The dots show three items at most and say nothing when heard, so the spoken name gives the
    // full count after the day.
    source.name = [this](QDate day) {
        QString name = CalendarDays::spokenDayText(day, m_model.today(), m_model.locale());
        name += u", "_s;
        name += SectionsText::itemsOnDay(m_model.itemCount(day));
        return name;
    };
    source.start = [this] {
        return m_model.anchor();
    };
    // Moves the anchor and stays in the week view, unlike the month grid, where picking opens the
    // day.
    source.pick = [this](QDate day) {
        m_model.setAnchor(day);
    };
    source.picked = [this](QDate day) {
        return day == m_model.anchor();
    };
    source.title = [this] {
        return m_model.headerTitle();
    };
    m_cells = new DayCells(this, std::move(source));
}

WeekStripWidget::~WeekStripWidget() = default;

// The sum is 66, and paintEvent depends on its parts: the caption starts at 10, the day number at
// 27 and the dots at 52, ending at 56 with 10 to spare. A change to one of them must be made in
// both places.
QSize WeekStripWidget::sizeHint() const
{
    // 10 + caption + 5 + day + 5 + dots + 10.
    return {560, 10 + 12 + 5 + 20 + 5 + 4 + 10};
}

QRect WeekStripWidget::cellRect(int index) const
{
    const qreal cell = (width() - 6 * 8.0) / 7.0;
    const int left = int(index * (cell + 8.0));
    const int right = int(index * (cell + 8.0) + cell);
    return QRect(left, 0, right - left, height());
}

void WeekStripWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QDate> days = m_model.weekDays();
    const QDate today = m_model.today();
    const QDate anchor = m_model.anchor();
    for (int i = 0; i < int(days.size()); ++i) {
        const QDate day = days.at(i);
        // The outline is 0.5 wide and centred on its path, so a quarter inset keeps its outer half
        // within the cell.
        const QRectF box = QRectF(cellRect(i)).adjusted(0.25, 0.25, -0.25, -0.25);
        // Here this means the model's anchor day, not keyboard focus, which paintRing deals with.
        // The anchor colours the plate and today colours the text, so one day can show both.
        const bool focused = day == anchor;
        const bool isToday = day == today;
        QPainterPath plate;
        plate.addRoundedRect(box, 10, 10);
        p.fillPath(plate,
                   (focused ? ThemeV2::accent().at(0.10) : ThemeV2::ink().at(0.02)).resolved(this));
        p.setPen(QPen(
            (focused ? ThemeV2::accent().at(0.3) : ThemeV2::line().at(0.6)).resolved(this), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(plate);
        // Painted after the plate, which would otherwise cover it, and before the text. It gets
        // the full cell, not the inset box.
        m_cells->paintRing(p, day, QRectF(cellRect(i)), 10);

        const QColor accent = ThemeV2::accent().resolved(this);
        drawCaps(p, QRectF(box.left(), box.top() + 10, box.width(), 12), m_model.weekdayShort(day),
                 isToday ? accent : ThemeV2::text3().resolved(this),
                 Qt::AlignHCenter | Qt::AlignVCenter);
        // drawCaps has left its own font and pen on the painter, so both are set again for the
        // number.
        p.setFont(ThemeV2::font(15, QFont::DemiBold));
        p.setPen(isToday ? accent : ThemeV2::text2().resolved(this));
        p.drawText(QRectF(box.left(), box.top() + 27, box.width(), 20), Qt::AlignCenter,
                   QString::number(day.day()));
        // At most three dots, each 4 wide with gaps of 3. Three take 3 * 4 + 2 * 3 = 18, so the
        // first starts 9 left of the centre and each next one 7 further on. With no items the
        // width is 0 and the loop draws nothing.
        const int dots = std::min(3, m_model.itemCount(day));
        const qreal dotsWidth = dots * 4 + std::max(0, dots - 1) * 3;
        qreal x = box.center().x() - dotsWidth / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeV2::accent().at(0.6).resolved(this));
        for (int d = 0; d < dots; ++d) {
            p.drawEllipse(QRectF(x, box.top() + 52, 4, 4));
            x += 7;
        }
    }
}

// Measures the fonts once to fix the cell height, then gives DayCells the month's callbacks. The
// fonts and spacings here must match those in paintEvent, or the cell contents will no longer fit.
MonthGridWidget::MonthGridWidget(CalendarModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ThemeV2::followAppearance(this);
    const int day = int(std::ceil(QFontMetricsF(ThemeV2::font(11, QFont::DemiBold)).height()));
    const int chip = int(std::ceil(QFontMetricsF(ThemeV2::font(9)).height())) + 4;
    const int caps =
        int(std::ceil(QFontMetricsF(ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9)).height()));
    // Adds up what paintEvent stacks in a cell: padding, day number, two chips with their gaps,
    // the overflow line and padding again. With heights of 14 for the day, 15 for a chip and 11
    // for the caps, this is 7 + 14 + 3 + 36 + 11 + 7 = 78, used unless cellMinHeight is larger.
    m_cellHeight = std::max(int(cellMinHeight), 7 + day + 3 + 2 * (chip + 3) + caps + 7);
    // sizeHint reads this, and a layout may ask for it before the first refresh.
    m_rows = rowCount();
    DayCells::Source source;
    // Covers each day the model lists for the grid, including those outside the month that are
    // painted faded, so these can be picked as well.
    source.cells = [this] {
        QList<DayCells::Cell> cells;
        const QList<MonthDay> days = m_model.monthDays();
        for (int i = 0; i < int(days.size()); ++i)
            cells.append({days.at(i).date, QRectF(cellRect(i))});
        return cells;
    };
    // The day and what its cell shows: the first events' titles and the count of the rest.
    source.name = [this](QDate date) {
        QString name = CalendarDays::spokenDayText(date, m_model.today(), m_model.locale());
        const MonthCellContent content = m_model.monthCell(date);
        QStringList shown = content.titles;
        if (!content.overflow.isEmpty())
            shown.append(content.overflow);
        if (!shown.isEmpty())
            name += u": "_s + shown.join(u", "_s);
        return name;
    };
    source.start = [this] {
        return m_model.anchor();
    };
    // Opens the day instead of just moving the anchor. When that turns the view to the week,
    // refreshState hands the keyboard focus from this grid to the strip.
    source.pick = [this](QDate date) {
        m_model.openDay(date);
    };
    source.title = [this] {
        return m_model.headerTitle();
    };
    m_cells = new DayCells(this, std::move(source));
}

MonthGridWidget::~MonthGridWidget() = default;

// The 12 is the height of the caption boxes drawn in paintEvent; the 4 is space below them.
int MonthGridWidget::headHeight() const
{
    return 12 + 4;
}

// Rounds up to whole weeks: 35 days give 41 / 7 = 5 rows, 36 days give 6.
int MonthGridWidget::rowCount() const
{
    return int(m_model.monthDays().size() + 6) / 7;
}

// The height is fixed by sizeHint, which depends on the number of rows. Without updateGeometry the
// layout would keep the old height when a month needs another row; with the same number of rows a
// repaint is enough and no layout is triggered.
void MonthGridWidget::refresh()
{
    const int rows = rowCount();
    if (rows != m_rows) {
        m_rows = rows;
        updateGeometry();
    }
    update();
}

// Five rows have four gaps between them, and the max keeps an empty grid from subtracting one. The
// terms match the row tops in cellRect, so the last row ends exactly at this height.
QSize MonthGridWidget::sizeHint() const
{
    return {700, headHeight() + gap + m_rows * m_cellHeight + std::max(0, m_rows - 1) * gap};
}

// Cells run row by row, so index 9 is column 2 of row 1. Left and right are both cut from exact
// positions, as in the week strip, while the rows are whole numbers already.
QRect MonthGridWidget::cellRect(int index) const
{
    const qreal cell = (width() - 6.0 * gap) / 7.0;
    const int column = index % 7;
    const int row = index / 7;
    const int left = int(column * (cell + gap));
    const int right = int(column * (cell + gap) + cell);
    const int top = headHeight() + gap + row * (m_cellHeight + gap);
    return QRect(left, top, right - left, m_cellHeight);
}

// Keeps rounded plates as pixmaps, so a repaint copies images and does not fill and stroke a path
// for each cell and chip. Size, radius, colours and pixel ratio are all in the key, so a new
// appearance or screen simply misses the cache and needs no clearing. The list stays short enough
// for a plain search, and the returned QPixmap shares its data with the cached one.
QPixmap MonthGridWidget::plate(const PlateKey& key)
{
    for (const auto& [cached, pixmap] : std::as_const(m_plates)) {
        if (cached == key)
            return pixmap;
    }
    // A handful of sizes per width; a long run of resizes should not keep them all.
    if (m_plates.size() >= 24)
        m_plates.clear();
    // The pixmap is sized in device pixels, rounded up so that a fractional ratio does not cut off
    // the last edge: 101 at a ratio of 1.5 is 151.5 and becomes 152.
    QPixmap pixmap(QSize(int(std::ceil(key.size.width() * key.ratio)),
                         int(std::ceil(key.size.height() * key.ratio))));
    // Set before the painter starts, so the drawing below can use the same logical units as the
    // widget.
    pixmap.setDevicePixelRatio(key.ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(QPointF(0, 0), QSizeF(key.size));
    // The half-point outline lies inside the cell.
    if (qAlpha(key.outline) > 0)
        box.adjust(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(box, key.radius, key.radius);
    p.fillPath(path, QColor::fromRgba(key.fill));
    // A fully transparent outline means none, which is how the event chips ask for a plain fill.
    if (qAlpha(key.outline) > 0) {
        p.setPen(QPen(QColor::fromRgba(key.outline), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    // Painting ends before the pixmap is copied into the cache, because copying a QPixmap with an
    // active painter makes a full copy of its data.
    p.end();
    m_plates.append({key, pixmap});
    return pixmap;
}

void MonthGridWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same exact column width as in cellRect, so the weekday captions stand centred over their
    // columns.
    const qreal cell = (width() - 6.0 * gap) / 7.0;
    const QColor text2 = ThemeV2::text2().resolved(this);
    const QColor text3 = ThemeV2::text3().resolved(this);
    const QColor accent = ThemeV2::accent().resolved(this);
    for (int c = 0; c < 7; ++c)
        drawCaps(p, QRectF(c * (cell + gap), 0, cell, 12), SectionsText::monthGridWeekday(c), text3,
                 Qt::AlignHCenter | Qt::AlignVCenter);

    // Resolved once per paint to plain colour values, because they form part of the plate key and
    // are compared as numbers.
    const QRgb todayFill = ThemeV2::accent().at(0.09).resolved(this).rgba();
    const QRgb todayEdge = ThemeV2::accent().at(0.3).resolved(this).rgba();
    const QRgb dayFill = ThemeV2::ink().at(0.025).resolved(this).rgba();
    const QRgb dayEdge = ThemeV2::ink().at(0.05).resolved(this).rgba();
    const QRgb chipFill = ThemeV2::accent().at(0.12).resolved(this).rgba();
    const qreal ratio = devicePixelRatioF();
    const QFont dayFont = ThemeV2::font(11, QFont::DemiBold);
    const QFont chipFont = ThemeV2::font(9);
    const QFontMetricsF chipMetrics(chipFont);
    const int dayHeight = int(std::ceil(QFontMetricsF(dayFont).height()));
    const int chipHeight = int(std::ceil(chipMetrics.height())) + 4;
    const QList<MonthDay> days = m_model.monthDays();
    const QDate today = m_model.today();
    for (int i = 0; i < int(days.size()); ++i) {
        const QRect box = cellRect(i);
        // A partial update, such as one for a single cell, skips the model lookups and text
        // measuring for the rest.
        if (!event->rect().intersects(box))
            continue;
        const MonthDay& entry = days.at(i);
        const bool isToday = entry.date == today;
        p.setOpacity(entry.inMonth ? 1.0 : 0.32);
        p.drawPixmap(box.topLeft(), plate({box.size(), 9, isToday ? todayFill : dayFill,
                                           isToday ? todayEdge : dayEdge, ratio}));
        // The ring is drawn at full strength, even on a faded day from a neighbouring month, so
        // the keyboard position stays visible. The fading is switched on again afterwards for the
        // text.
        p.setOpacity(1.0);
        m_cells->paintRing(p, entry.date, QRectF(box), 9);
        p.setOpacity(entry.inMonth ? 1.0 : 0.32);

        const QRect inner = box.adjusted(7, 7, -7, -7);
        int y = inner.top();
        p.setFont(dayFont);
        p.setPen(isToday ? accent : text3);
        p.drawText(QRect(inner.left(), y, inner.width(), dayHeight), Qt::AlignLeft,
                   QString::number(entry.date.day()));
        // From here y is the top of the next free line: past the day number, then past each chip,
        // and finally where the overflow text starts.
        y += dayHeight + 3;
        const MonthCellContent content = m_model.monthCell(entry.date);
        p.setFont(chipFont);
        p.setPen(text2);
        for (const QString& title : content.titles) {
            const QRect chip(inner.left(), y, inner.width(), chipHeight);
            p.drawPixmap(chip.topLeft(), plate({chip.size(), 4, chipFill, 0, ratio}));
            // The insets of 5 on each side are the 10 taken from the width when the title is
            // shortened; change both together.
            p.drawText(QRectF(chip).adjusted(5, 2, -5, -2), Qt::AlignLeft | Qt::AlignVCenter,
                       chipMetrics.elidedText(title, Qt::ElideRight, chip.width() - 10));
            y += chipHeight + 3;
        }
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the + 1. For a top of 7 and a height of 64 it returns 70, while the edge is at 71.
        if (!content.overflow.isEmpty())
            drawCaps(p, QRectF(inner.left(), y, inner.width(), inner.bottom() + 1 - y),
                     content.overflow, text3, Qt::AlignLeft | Qt::AlignTop);
    }
    p.setOpacity(1.0);
}
