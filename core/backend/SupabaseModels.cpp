/*
 * Converts the app's records to backend rows and back, and those rows to JSON and back. Each table
 * has two lists: a column list pairing model members with row members, shared by from() and
 * toModel(), and a field list giving the JSON key of each row member, shared by decode() and
 * encode(). A record goes out through from() and then encode(), and comes in through decode() and
 * then toModel(). Values that need converting, such as enums, stay out of the column list and are
 * handled by hand in from() and toModel(). Nothing here keeps state between calls.
 */
#include "backend/SupabaseModels.h"

#include "backend/RowColumns.h"
#include "models/JsonFields.h"

using JsonFields::field;

// ---- clients -------------------------------------------------------------------------------

constexpr auto clientColumns = [](auto pair) {
    // The model member comes first and the row member second, whichever way the copy runs. A
    // member missing from this list is simply not carried across, and the compiler does not
    // notice.
    pair(&Client::id, &DBClient::id);
    pair(&Client::name, &DBClient::name);
    pair(&Client::contactName, &DBClient::contact_name);
    pair(&Client::email, &DBClient::email);
    pair(&Client::address, &DBClient::address);
    pair(&Client::website, &DBClient::website);
    pair(&Client::notes, &DBClient::notes);
};

// The owner and the clock are passed in beside the client because clientColumns has no pair for
// user_id, updated_at or deleted_at.
DBClient DBClient::from(const Client& client, const QUuid& userId, const Clock& clock)
{
    return RowColumns::userRow<DBClient>(client, clientColumns, userId, clock);
}

Client DBClient::toModel() const
{
    return RowColumns::userRecord<Client>(*this, clientColumns);
}

// Unlike clientColumns, this list also names user_id, updated_at and deleted_at, so a decoded row
// holds them even though the column list hands none of them to the model. It is a template
// argument of decode() and encode(), so it has to stay constexpr.
constexpr JsonFields::List dbClientFields{
    field(u"id", &DBClient::id),
    field(u"user_id", &DBClient::user_id),
    field(u"name", &DBClient::name),
    field(u"contact_name", &DBClient::contact_name),
    field(u"email", &DBClient::email),
    field(u"address", &DBClient::address),
    field(u"website", &DBClient::website),
    field(u"notes", &DBClient::notes),
    field(u"updated_at", &DBClient::updated_at),
    field(u"deleted_at", &DBClient::deleted_at),
};

DBClient DBClient::decode(JsonReader& in)
{
    return JsonFields::decode<dbClientFields>(in);
}

void DBClient::encode(JsonWriter& out) const
{
    JsonFields::encode<dbClientFields>(out, *this);
}

// ---- projects ------------------------------------------------------------------------------

constexpr auto projectColumns = [](auto pair) {
    // Only the id and the name travel; a change to anything else in a Project does not reach its
    // row through this list.
    pair(&Project::id, &DBProject::id);
    pair(&Project::name, &DBProject::name);
};

DBProject DBProject::from(const Project& project, const QUuid& userId, const Clock& clock)
{
    return RowColumns::userRow<DBProject>(project, projectColumns, userId, clock);
}

Project DBProject::toModel() const
{
    return RowColumns::userRecord<Project>(*this, projectColumns);
}

constexpr JsonFields::List dbProjectFields{
    field(u"id", &DBProject::id),
    field(u"user_id", &DBProject::user_id),
    field(u"name", &DBProject::name),
    field(u"updated_at", &DBProject::updated_at),
    field(u"deleted_at", &DBProject::deleted_at),
};

DBProject DBProject::decode(JsonReader& in)
{
    return JsonFields::decode<dbProjectFields>(in);
}

void DBProject::encode(JsonWriter& out) const
{
    JsonFields::encode<dbProjectFields>(out, *this);
}

// ---- tasks ---------------------------------------------------------------------------------

constexpr auto taskColumns = [](auto pair) {
    // The client's id and name are copied side by side as they stand; nothing here looks the name
    // up from the id, so the two agree only as far as the task's own values do.
    pair(&FreelanceTask::id, &DBTask::id);
    pair(&FreelanceTask::title, &DBTask::title);
    pair(&FreelanceTask::description, &DBTask::description);
    pair(&FreelanceTask::dueDate, &DBTask::due_date);
    pair(&FreelanceTask::dueTime, &DBTask::due_time);
    pair(&FreelanceTask::isCompleted, &DBTask::is_completed);
    pair(&FreelanceTask::completedAt, &DBTask::completed_at);
    pair(&FreelanceTask::clientId, &DBTask::client_id);
    pair(&FreelanceTask::clientName, &DBTask::client_name);
    pair(&FreelanceTask::project, &DBTask::project);
};

DBTask DBTask::from(const FreelanceTask& task, const QUuid& userId, const Clock& clock)
{
    DBTask row = RowColumns::userRow<DBTask>(task, taskColumns, userId, clock);
    // Set by hand because the row's flag may be empty. A row built here always has it filled, with
    // false as well as true.
    row.created_by_wren = task.createdByWren;
    return row;
}

FreelanceTask DBTask::toModel() const
{
    FreelanceTask task = RowColumns::userRecord<FreelanceTask>(*this, taskColumns);
    // A row without the flag counts as false. Empty therefore becomes false in the model, and
    // from() would then write an explicit false.
    task.createdByWren = created_by_wren.value_or(false);
    return task;
}

// created_by_wren has to be listed here although taskColumns leaves it out: without this entry the
// value from() sets would never reach the JSON.
constexpr JsonFields::List dbTaskFields{
    field(u"id", &DBTask::id),
    field(u"user_id", &DBTask::user_id),
    field(u"title", &DBTask::title),
    field(u"description", &DBTask::description),
    field(u"due_date", &DBTask::due_date),
    field(u"due_time", &DBTask::due_time),
    field(u"is_completed", &DBTask::is_completed),
    field(u"completed_at", &DBTask::completed_at),
    field(u"client_id", &DBTask::client_id),
    field(u"client_name", &DBTask::client_name),
    field(u"project", &DBTask::project),
    field(u"created_by_wren", &DBTask::created_by_wren),
    field(u"updated_at", &DBTask::updated_at),
    field(u"deleted_at", &DBTask::deleted_at),
};

DBTask DBTask::decode(JsonReader& in)
{
    return JsonFields::decode<dbTaskFields>(in);
}

void DBTask::encode(JsonWriter& out) const
{
    JsonFields::encode<dbTaskFields>(out, *this);
}

// ---- calendar events -----------------------------------------------------------------------

constexpr auto calendarEventColumns = [](auto pair) {
    // recurrence is left out because the row holds the enum's raw value, and createdAt because the
    // row has no column for it; toModel() fills in both.
    pair(&CalendarEventItem::id, &DBCalendarEvent::id);
    pair(&CalendarEventItem::title, &DBCalendarEvent::title);
    pair(&CalendarEventItem::notes, &DBCalendarEvent::notes);
    pair(&CalendarEventItem::date, &DBCalendarEvent::date);
    pair(&CalendarEventItem::time, &DBCalendarEvent::time);
    pair(&CalendarEventItem::clientId, &DBCalendarEvent::client_id);
    pair(&CalendarEventItem::clientName, &DBCalendarEvent::client_name);
    pair(&CalendarEventItem::project, &DBCalendarEvent::project);
};

DBCalendarEvent DBCalendarEvent::from(const CalendarEventItem& event, const QUuid& userId,
                                      const Clock& clock)
{
    DBCalendarEvent row =
        RowColumns::userRow<DBCalendarEvent>(event, calendarEventColumns, userId, clock);
    // An event that does not repeat leaves the row's recurrence as the row was built, since there
    // is no enum value to convert.
    if (event.recurrence)
        row.recurrence = rawValue(*event.recurrence);
    return row;
}

// Call it after toModel() when a local copy of the event exists. For an event created on Monday
// and read back on Friday, toModel() gives Friday as createdAt, and this puts Monday back.
void keepLocalOnlyFields(CalendarEventItem& fromRow, const CalendarEventItem& local)
{
    fromRow.createdAt = local.createdAt;
}

CalendarEventItem DBCalendarEvent::toModel(const Clock& clock) const
{
    CalendarEventItem event =
        RowColumns::userRecord<CalendarEventItem>(*this, calendarEventColumns);
    // A raw value that matches no known recurrence gives an empty result, so the event arrives as
    // one that does not repeat instead of failing the read.
    if (recurrence)
        event.recurrence = enumFromRaw<CalendarEventItem::RecurrenceType>(*recurrence);
    event.createdAt = clock.now();
    return event;
}

constexpr JsonFields::List dbCalendarEventFields{
    field(u"id", &DBCalendarEvent::id),
    field(u"user_id", &DBCalendarEvent::user_id),
    field(u"title", &DBCalendarEvent::title),
    field(u"notes", &DBCalendarEvent::notes),
    field(u"date", &DBCalendarEvent::date),
    field(u"time", &DBCalendarEvent::time),
    field(u"client_id", &DBCalendarEvent::client_id),
    field(u"client_name", &DBCalendarEvent::client_name),
    field(u"project", &DBCalendarEvent::project),
    field(u"recurrence", &DBCalendarEvent::recurrence),
    field(u"updated_at", &DBCalendarEvent::updated_at),
    field(u"deleted_at", &DBCalendarEvent::deleted_at),
};

DBCalendarEvent DBCalendarEvent::decode(JsonReader& in)
{
    return JsonFields::decode<dbCalendarEventFields>(in);
}

void DBCalendarEvent::encode(JsonWriter& out) const
{
    JsonFields::encode<dbCalendarEventFields>(out, *this);
}

// ---- time entries --------------------------------------------------------------------------

constexpr auto timeEntryColumns = [](auto pair) {
    // Duration, start, end and the running flag are copied independently; nothing here derives one
    // from another or checks that they agree.
    pair(&TimeEntry::id, &DBTimeEntry::id);
    pair(&TimeEntry::description, &DBTimeEntry::description);
    pair(&TimeEntry::duration, &DBTimeEntry::duration);
    pair(&TimeEntry::date, &DBTimeEntry::date);
    pair(&TimeEntry::startTime, &DBTimeEntry::start_time);
    pair(&TimeEntry::endTime, &DBTimeEntry::end_time);
    pair(&TimeEntry::clientId, &DBTimeEntry::client_id);
    pair(&TimeEntry::clientName, &DBTimeEntry::client_name);
    pair(&TimeEntry::projectId, &DBTimeEntry::project_id);
    pair(&TimeEntry::projectName, &DBTimeEntry::project_name);
    pair(&TimeEntry::taskId, &DBTimeEntry::task_id);
    pair(&TimeEntry::taskTitle, &DBTimeEntry::task_title);
    pair(&TimeEntry::hourlyRate, &DBTimeEntry::hourly_rate);
    pair(&TimeEntry::isBillable, &DBTimeEntry::is_billable);
    pair(&TimeEntry::isRunning, &DBTimeEntry::is_running);
};

DBTimeEntry DBTimeEntry::from(const TimeEntry& entry, const QUuid& userId, const Clock& clock)
{
    return RowColumns::userRow<DBTimeEntry>(entry, timeEntryColumns, userId, clock);
}

TimeEntry DBTimeEntry::toModel() const
{
    return RowColumns::userRecord<TimeEntry>(*this, timeEntryColumns);
}

// A new column needs an entry both here and in timeEntryColumns. Listed only here, it is read from
// JSON but stops at the row; listed only there, it reaches the row but not the JSON.
constexpr JsonFields::List dbTimeEntryFields{
    field(u"id", &DBTimeEntry::id),
    field(u"user_id", &DBTimeEntry::user_id),
    field(u"description", &DBTimeEntry::description),
    field(u"duration", &DBTimeEntry::duration),
    field(u"date", &DBTimeEntry::date),
    field(u"start_time", &DBTimeEntry::start_time),
    field(u"end_time", &DBTimeEntry::end_time),
    field(u"client_id", &DBTimeEntry::client_id),
    field(u"client_name", &DBTimeEntry::client_name),
    field(u"project_id", &DBTimeEntry::project_id),
    field(u"project_name", &DBTimeEntry::project_name),
    field(u"task_id", &DBTimeEntry::task_id),
    field(u"task_title", &DBTimeEntry::task_title),
    field(u"hourly_rate", &DBTimeEntry::hourly_rate),
    field(u"is_billable", &DBTimeEntry::is_billable),
    field(u"is_running", &DBTimeEntry::is_running),
    field(u"updated_at", &DBTimeEntry::updated_at),
    field(u"deleted_at", &DBTimeEntry::deleted_at),
};

DBTimeEntry DBTimeEntry::decode(JsonReader& in)
{
    return JsonFields::decode<dbTimeEntryFields>(in);
}

void DBTimeEntry::encode(JsonWriter& out) const
{
    JsonFields::encode<dbTimeEntryFields>(out, *this);
}

// ---- activity ------------------------------------------------------------------------------

constexpr auto pulseEventColumns = [](auto pair) {
    // type is left out because the row holds its raw value, which from() and toModel() convert.
    pair(&PulseEvent::id, &DBPulseEvent::id);
    pair(&PulseEvent::title, &DBPulseEvent::title);
    pair(&PulseEvent::detail, &DBPulseEvent::detail);
    pair(&PulseEvent::amount, &DBPulseEvent::amount);
    pair(&PulseEvent::timestamp, &DBPulseEvent::timestamp);
};

// Takes no clock, unlike the other tables' from(): this table's fields include no updated_at or
// deleted_at. That is also why it copies the columns itself instead of going through userRow().
DBPulseEvent DBPulseEvent::from(const PulseEvent& event, const QUuid& userId)
{
    DBPulseEvent row;
    // The source comes first and the target second; toModel() swaps the two and passes the same
    // list.
    RowColumns::copy(event, row, pulseEventColumns);
    row.user_id = userId;
    row.type = rawValue(event.type);
    return row;
}

PulseEvent DBPulseEvent::toModel() const
{
    PulseEvent event;
    RowColumns::copy(*this, event, pulseEventColumns);
    // An unknown type does not drop the event: it becomes taskCompleted and keeps its own title,
    // detail and amount. The original text is lost in the model, so a row made from it again would
    // say taskCompleted.
    event.type = enumFromRaw<PulseEvent::PulseEventType>(type).value_or(
        PulseEvent::PulseEventType::taskCompleted);
    return event;
}

constexpr JsonFields::List dbPulseEventFields{
    field(u"id", &DBPulseEvent::id),
    field(u"user_id", &DBPulseEvent::user_id),
    field(u"type", &DBPulseEvent::type),
    field(u"title", &DBPulseEvent::title),
    field(u"detail", &DBPulseEvent::detail),
    field(u"amount", &DBPulseEvent::amount),
    field(u"timestamp", &DBPulseEvent::timestamp),
};

DBPulseEvent DBPulseEvent::decode(JsonReader& in)
{
    return JsonFields::decode<dbPulseEventFields>(in);
}

void DBPulseEvent::encode(JsonWriter& out) const
{
    JsonFields::encode<dbPulseEventFields>(out, *this);
}
