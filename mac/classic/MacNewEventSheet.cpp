/*
 * Collects the fields of a new calendar event and hands over the finished item. The NewEventForm
 * functions hold the rules that need no widgets, and the dialog uses them for its starting time,
 * its title check and the final title. Title edits and the time switch lead to refresh(), which
 * sets the button state and swaps the time field with the "All day" label. create() reads the
 * widgets through event(), emits the result and then accepts the dialog.
 */
#include "classic/MacNewEventSheet.h"

#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "composers/MacPickers.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace NewEventForm {

// Two indexes close in from both ends, and a title of blanks alone ends with start equal to end,
// which gives an empty string. For a space, a tab, "Call" and a space, the size is 7, start stops
// at 2 and end at 6, so mid(2, 4) returns "Call".
QString trimmedTitle(const QString& title)
{
    qsizetype start = 0;
    qsizetype end = title.size();
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    while (start < end && blank(title.at(start)))
        ++start;
    while (end > start && blank(title.at(end - 1)))
        --end;
    return title.mid(start, end - start);
}

// Uses the same trimming as event(), so a title accepted here cannot end up empty in the item.
bool canCreate(const QString& title)
{
    return !trimmedTitle(title).isEmpty();
}

// The day is read in the given zone, not in UTC. An instant of 23:30 UTC on 4 May is 01:30 on 5
// May in a zone two hours ahead, so with hour 9 the result is 5 May 09:00 there. If day and hour
// make no valid moment, the prefilled instant comes back unchanged.
Date startTime(Date prefilledDate, std::optional<int> prefilledHour, Date now,
               const QTimeZone& zone)
{
    const QDate day = prefilledDate.toDateTime().toTimeZone(zone).date();
    const int hour = prefilledHour.value_or(now.toDateTime().toTimeZone(zone).time().hour());
    const QDateTime start(day, QTime(hour, 0), zone);
    return start.isValid() ? Date::fromDateTime(start) : prefilledDate;
}

} // namespace NewEventForm

namespace {

// Takes either a single control or a layout; with a null control, controlLayout must be set. Only
// a single control gets the caption as its buddy and accessible name, so widgets inside a layout
// need names from the caller.
QWidget* formRow(const QString& label, QWidget* control, QLayout* controlLayout, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* caption = classicLabel(label, 11, QFont::Medium, ClassicTheme::textTertiary(), row);
    column->addWidget(caption);
    if (control) {
        control->setParent(row);
        caption->setBuddy(control);
        control->setAccessibleName(label);
        column->addWidget(control);
    } else {
        // Adding the layout also makes its parentless widgets children of the row, which then owns
        // them.
        column->addLayout(controlLayout);
    }
    return row;
}

// Returned without a parent; formRow() adopts it later.
QLineEdit* field(const QString& placeholder, const QString& name)
{
    auto* edit = new PickerLineEdit(placeholder);
    edit->setObjectName(name);
    edit->setFont(ThemeV2::font(13));
    edit->setMinimumHeight(36);
    return edit;
}

} // namespace

// The client store and the clock are kept as references and must outlive the sheet, while the zone
// is copied. Most input widgets start without a parent and are adopted when their row is built.
// m_create is set only in the body, so refresh() must not run before that.
MacNewEventSheet::MacNewEventSheet(Date prefilledDate, std::optional<int> prefilledHour,
                                   ClientStore& clients, const Clock& clock, const QTimeZone& zone,
                                   QWidget* parent)
    : QDialog(parent)
    , m_clients(clients)
    , m_clock(clock)
    , m_zone(zone)
    , m_prefilledDate(prefilledDate)
    , m_startTime(NewEventForm::startTime(prefilledDate, prefilledHour, clock.now(), zone))
    , m_title(field(u"e.g. Client catch-up call"_s, u"titleLineEdit"_s))
    , m_date(new QDateEdit)
    , m_hasTime(new ClassicSwitch(u"Time"_s))
    , m_time(new QTimeEdit)
    , m_allDay(classicLabel(u"All day"_s, 12, QFont::Normal, ClassicTheme::textTertiary()))
    , m_client(new MacClientPickerMenu(clients, clock, true, std::nullopt))
    , m_notes(field(u"Add details..."_s, u"notesLineEdit"_s))
{
    setObjectName(u"newEventSheet"_s);
    setWindowTitle(u"New Event"_s);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    auto* title =
        classicLabel(u"New Event"_s, 14, QFont::DemiBold, ClassicTheme::textPrimary(), this);
    title->setObjectName(u"titleLabel"_s);
    header->addWidget(title);
    header->addStretch(1);
    ClassicChipButton::Look closeLook;
    closeLook.symbol = u"xmark"_s;
    closeLook.symbolPoints = 10;
    closeLook.foreground = ClassicTheme::textSecondary();
    closeLook.fill = ClassicTheme::cardElevated();
    auto* close = new ClassicChipButton(QString(), closeLook, this);
    close->setObjectName(u"closeButton"_s);
    close->setFixedSize(22, 22);
    close->setToolTip(u"Close"_s);
    close->setAccessibleName(u"Close"_s);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    column->addWidget(new ClassicHairline(Qt::Horizontal, this));

    auto* form = new QVBoxLayout;
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(14);
    form->addWidget(formRow(u"Title"_s, m_title, nullptr, this));

    m_date->setObjectName(u"dateEdit"_s);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(u"d MMM yyyy"_s);
    m_date->setDate(prefilledDate.toDateTime().toTimeZone(zone).date());
    m_date->setMinimumHeight(36);
    bindClassicSpinBox(m_date);
    form->addWidget(formRow(u"Date"_s, m_date, nullptr, this));

    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(10);
    m_hasTime->setObjectName(u"timeSwitch"_s);
    // The switch starts on only when an hour was given. The time field is filled either way:
    // opened at 14:37 without an hour, it holds 14:00, ready for when the switch is turned on.
    m_hasTime->setChecked(prefilledHour.has_value());
    m_time->setObjectName(u"timeEdit"_s);
    m_time->setDisplayFormat(u"HH:mm"_s);
    m_time->setTime(m_startTime.toDateTime().toTimeZone(zone).time());
    m_time->setAccessibleName(u"Time"_s);
    m_time->setMinimumHeight(32);
    bindClassicSpinBox(m_time);
    m_allDay->setObjectName(u"allDayLabel"_s);
    timeRow->addWidget(m_hasTime);
    timeRow->addWidget(m_time);
    timeRow->addWidget(m_allDay);
    timeRow->addStretch(1);
    form->addWidget(formRow(u"Time"_s, nullptr, timeRow, this));

    m_client->setObjectName(u"clientPicker"_s);
    form->addWidget(formRow(u"Client (optional)"_s, m_client, nullptr, this));
    form->addWidget(formRow(u"Notes (optional)"_s, m_notes, nullptr, this));
    column->addLayout(form);

    column->addWidget(new ClassicHairline(Qt::Horizontal, this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 20, 20, 20);
    footer->addStretch(1);
    ClassicChipButton::Look createLook;
    createLook.textPoints = 13;
    createLook.weight = QFont::DemiBold;
    createLook.foreground = ThemeV2::black();
    createLook.fill = ClassicTheme::accent();
    createLook.horizontalInset = 20;
    createLook.verticalInset = 8;
    m_create = new ClassicChipButton(u"Create Event"_s, createLook, this);
    m_create->setObjectName(u"createEventButton"_s);
    connect(m_create, &QAbstractButton::clicked, this, &MacNewEventSheet::create);
    footer->addWidget(m_create);
    column->addLayout(footer);

    // textChanged also fires when code sets the title, so the button state follows that too.
    connect(m_title, &QLineEdit::textChanged, this, &MacNewEventSheet::refresh);
    connect(m_hasTime, &QAbstractButton::toggled, this, &MacNewEventSheet::refresh);
    // Both widgets of each pair must already be in the same window, so the chain is set after the
    // rows have adopted them.
    setTabOrder(m_title, m_date);
    setTabOrder(m_date, m_hasTime);
    setTabOrder(m_hasTime, m_time);
    setTabOrder(m_time, m_client);
    setTabOrder(m_client, m_notes);
    setTabOrder(m_notes, m_create);
    setTabOrder(m_create, close);
    m_title->setFocus();
    refresh();
}

MacNewEventSheet::~MacNewEventSheet() = default;

bool MacNewEventSheet::canCreate() const
{
    return NewEventForm::canCreate(m_title->text());
}

void MacNewEventSheet::refresh()
{
    m_create->setEnabled(canCreate());
    m_time->setVisible(m_hasTime->isChecked());
    m_allDay->setVisible(!m_hasTime->isChecked());
    update();
}

// Reads the widgets as they stand and makes a new id on each call, so two calls describe two
// different events. It does not check the title; create() does that first.
CalendarEventItem MacNewEventSheet::event() const
{
    CalendarEventItem item;
    item.id = Uuid::random();
    item.title = NewEventForm::trimmedTitle(m_title->text());
    if (!m_notes->text().isEmpty())
        item.notes = m_notes->text();
    const QTimeZone& zone = m_zone;
    // The day keeps the prefilled time of day; only the calendar day is picked.
    const QDateTime prefilled = m_prefilledDate.toDateTime().toTimeZone(zone);
    // With a prefilled moment of 4 May 16:20 and 9 May picked, the result is 9 May 16:20. An
    // invalid combination falls back to the prefilled moment.
    const QDateTime day(m_date->date(), prefilled.time(), zone);
    item.date = day.isValid() ? Date::fromDateTime(day) : m_prefilledDate;
    // With the switch off, item.time is not assigned, even though the hidden field still holds a
    // value.
    if (m_hasTime->isChecked()) {
        // The time keeps the day it was built on; only its hour and minute are picked.
        const QDateTime start = m_startTime.toDateTime().toTimeZone(zone);
        const QDateTime picked(start.date(), m_time->time(), zone);
        item.time = picked.isValid() ? Date::fromDateTime(picked) : m_startTime;
    }
    item.clientId = m_client->selectedClientId();
    if (item.clientId) {
        // The name is looked up at this moment. If the store no longer finds the client, the id is
        // kept and the name is not assigned.
        if (const std::optional<Client> client = m_clients.client(*item.clientId))
            item.clientName = client->name;
    }
    item.createdAt = m_clock.now();
    item.updatedAt = m_clock.now();
    return item;
}

void MacNewEventSheet::create()
{
    if (!canCreate())
        return;
    // Emitted before accept(), so directly connected receivers run while the sheet is still open.
    Q_EMIT created(event());
    accept();
}

void MacNewEventSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(
        rect(),
        ThemeColor(QColor(Qt::white), QColor::fromRgbF(0.06f, 0.06f, 0.06f)).resolved(this));
}
