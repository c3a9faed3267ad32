#include "backend/SupabaseModels.h"

#include "models/JsonFields.h"

using JsonFields::field;

// ---- clients -------------------------------------------------------------------------------

DBClient DBClient::from(const Client& client, const QUuid& userId, const Clock& clock)
{
    return {client.id,          userId,       client.name,
            client.contactName, client.email, client.address,
            client.website,     client.notes, client.updatedAt.value_or(clock.now()),
            std::nullopt};
}

Client DBClient::toModel() const
{
    return {id, name, contact_name, email, address, website, notes, updated_at};
}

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

DBProject DBProject::from(const Project& project, const QUuid& userId, const Clock& clock)
{
    return {project.id, userId, project.name, project.updatedAt.value_or(clock.now()),
            std::nullopt};
}

Project DBProject::toModel() const
{
    return {id, name, updated_at};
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

DBTask DBTask::from(const FreelanceTask& task, const QUuid& userId, const Clock& clock)
{
    DBTask row;
    row.id = task.id;
    row.user_id = userId;
    row.title = task.title;
    row.description = task.description;
    row.due_date = task.dueDate;
    row.due_time = task.dueTime;
    row.is_completed = task.isCompleted;
    row.completed_at = task.completedAt;
    row.client_id = task.clientId;
    row.client_name = task.clientName;
    row.project = task.project;
    row.created_by_wren = task.createdByWren;
    row.updated_at = task.updatedAt.value_or(clock.now());
    return row;
}

FreelanceTask DBTask::toModel() const
{
    FreelanceTask task;
    task.id = id;
    task.title = title;
    task.description = description;
    task.dueDate = due_date;
    task.dueTime = due_time;
    task.isCompleted = is_completed;
    task.completedAt = completed_at;
    task.clientId = client_id;
    task.clientName = client_name;
    task.project = project;
    task.createdByWren = created_by_wren.value_or(false);
    task.updatedAt = updated_at;
    return task;
}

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

DBCalendarEvent DBCalendarEvent::from(const CalendarEventItem& event, const QUuid& userId,
                                      const Clock& clock)
{
    DBCalendarEvent row;
    row.id = event.id;
    row.user_id = userId;
    row.title = event.title;
    row.notes = event.notes;
    row.date = event.date;
    row.time = event.time;
    row.client_id = event.clientId;
    row.client_name = event.clientName;
    row.project = event.project;
    if (event.recurrence)
        row.recurrence = rawValue(*event.recurrence);
    row.updated_at = event.updatedAt.value_or(clock.now());
    return row;
}

void keepLocalOnlyFields(CalendarEventItem& fromRow, const CalendarEventItem& local)
{
    fromRow.createdAt = local.createdAt;
}

CalendarEventItem DBCalendarEvent::toModel(const Clock& clock) const
{
    CalendarEventItem event;
    event.id = id;
    event.title = title;
    event.notes = notes;
    event.date = date;
    event.time = time;
    event.clientId = client_id;
    event.clientName = client_name;
    event.project = project;
    if (recurrence)
        event.recurrence = enumFromRaw<CalendarEventItem::RecurrenceType>(*recurrence);
    event.createdAt = clock.now();
    event.updatedAt = updated_at;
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

DBTimeEntry DBTimeEntry::from(const TimeEntry& entry, const QUuid& userId, const Clock& clock)
{
    DBTimeEntry row;
    row.id = entry.id;
    row.user_id = userId;
    row.description = entry.description;
    row.duration = entry.duration;
    row.date = entry.date;
    row.start_time = entry.startTime;
    row.end_time = entry.endTime;
    row.client_id = entry.clientId;
    row.client_name = entry.clientName;
    row.project_id = entry.projectId;
    row.project_name = entry.projectName;
    row.task_id = entry.taskId;
    row.task_title = entry.taskTitle;
    row.hourly_rate = entry.hourlyRate;
    row.is_billable = entry.isBillable;
    row.is_running = entry.isRunning;
    row.updated_at = entry.updatedAt.value_or(clock.now());
    return row;
}

TimeEntry DBTimeEntry::toModel() const
{
    TimeEntry entry;
    entry.id = id;
    entry.description = description;
    entry.duration = duration;
    entry.date = date;
    entry.startTime = start_time;
    entry.endTime = end_time;
    entry.clientId = client_id;
    entry.clientName = client_name;
    entry.projectId = project_id;
    entry.projectName = project_name;
    entry.taskId = task_id;
    entry.taskTitle = task_title;
    entry.hourlyRate = hourly_rate;
    entry.isBillable = is_billable;
    entry.isRunning = is_running;
    entry.updatedAt = updated_at;
    return entry;
}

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

DBPulseEvent DBPulseEvent::from(const PulseEvent& event, const QUuid& userId)
{
    return {event.id,     userId,       rawValue(event.type), event.title,
            event.detail, event.amount, event.timestamp};
}

PulseEvent DBPulseEvent::toModel() const
{
    PulseEvent event;
    event.id = id;
    event.type = enumFromRaw<PulseEvent::PulseEventType>(type).value_or(
        PulseEvent::PulseEventType::taskCompleted);
    event.title = title;
    event.detail = detail;
    event.amount = amount;
    event.timestamp = timestamp;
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
