#include "backend/SupabaseModels.h"

#include "models/JsonCoding.h"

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

DBClient DBClient::decode(JsonReader& in)
{
    DBClient row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.name = in.string(u"name");
    row.contact_name = in.string(u"contact_name");
    row.email = in.string(u"email");
    row.address = in.string(u"address");
    row.website = in.string(u"website");
    row.notes = in.string(u"notes");
    row.updated_at = in.date(u"updated_at");
    row.deleted_at = in.optionalDate(u"deleted_at");
    return row;
}

void DBClient::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setString(u"name", name);
    out.setString(u"contact_name", contact_name);
    out.setString(u"email", email);
    out.setString(u"address", address);
    out.setString(u"website", website);
    out.setString(u"notes", notes);
    out.setDate(u"updated_at", updated_at);
    out.setDate(u"deleted_at", deleted_at);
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

DBProject DBProject::decode(JsonReader& in)
{
    DBProject row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.name = in.string(u"name");
    row.updated_at = in.date(u"updated_at");
    row.deleted_at = in.optionalDate(u"deleted_at");
    return row;
}

void DBProject::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setString(u"name", name);
    out.setDate(u"updated_at", updated_at);
    out.setDate(u"deleted_at", deleted_at);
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

DBTask DBTask::decode(JsonReader& in)
{
    DBTask row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.title = in.string(u"title");
    row.description = in.optionalString(u"description");
    row.due_date = in.optionalDate(u"due_date");
    row.due_time = in.optionalDate(u"due_time");
    row.is_completed = in.boolean(u"is_completed");
    row.completed_at = in.optionalDate(u"completed_at");
    row.client_id = in.optionalUuid(u"client_id");
    row.client_name = in.optionalString(u"client_name");
    row.project = in.optionalString(u"project");
    row.created_by_wren = in.optionalBoolean(u"created_by_wren");
    row.updated_at = in.date(u"updated_at");
    row.deleted_at = in.optionalDate(u"deleted_at");
    return row;
}

void DBTask::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setString(u"title", title);
    out.setString(u"description", description);
    out.setDate(u"due_date", due_date);
    out.setDate(u"due_time", due_time);
    out.setBoolean(u"is_completed", is_completed);
    out.setDate(u"completed_at", completed_at);
    out.setUuid(u"client_id", client_id);
    out.setString(u"client_name", client_name);
    out.setString(u"project", project);
    out.setBoolean(u"created_by_wren", created_by_wren);
    out.setDate(u"updated_at", updated_at);
    out.setDate(u"deleted_at", deleted_at);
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

DBCalendarEvent DBCalendarEvent::decode(JsonReader& in)
{
    DBCalendarEvent row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.title = in.string(u"title");
    row.notes = in.optionalString(u"notes");
    row.date = in.date(u"date");
    row.time = in.optionalDate(u"time");
    row.client_id = in.optionalUuid(u"client_id");
    row.client_name = in.optionalString(u"client_name");
    row.project = in.optionalString(u"project");
    row.recurrence = in.optionalString(u"recurrence");
    row.updated_at = in.date(u"updated_at");
    row.deleted_at = in.optionalDate(u"deleted_at");
    return row;
}

void DBCalendarEvent::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setString(u"title", title);
    out.setString(u"notes", notes);
    out.setDate(u"date", date);
    out.setDate(u"time", time);
    out.setUuid(u"client_id", client_id);
    out.setString(u"client_name", client_name);
    out.setString(u"project", project);
    out.setString(u"recurrence", recurrence);
    out.setDate(u"updated_at", updated_at);
    out.setDate(u"deleted_at", deleted_at);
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

DBTimeEntry DBTimeEntry::decode(JsonReader& in)
{
    DBTimeEntry row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.description = in.string(u"description");
    row.duration = in.number(u"duration");
    row.date = in.date(u"date");
    row.start_time = in.optionalDate(u"start_time");
    row.end_time = in.optionalDate(u"end_time");
    row.client_id = in.optionalUuid(u"client_id");
    row.client_name = in.optionalString(u"client_name");
    row.project_id = in.optionalUuid(u"project_id");
    row.project_name = in.optionalString(u"project_name");
    row.task_id = in.optionalUuid(u"task_id");
    row.task_title = in.optionalString(u"task_title");
    row.hourly_rate = in.optionalNumber(u"hourly_rate");
    row.is_billable = in.boolean(u"is_billable");
    row.is_running = in.boolean(u"is_running");
    row.updated_at = in.date(u"updated_at");
    row.deleted_at = in.optionalDate(u"deleted_at");
    return row;
}

void DBTimeEntry::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setString(u"description", description);
    out.setNumber(u"duration", duration);
    out.setDate(u"date", date);
    out.setDate(u"start_time", start_time);
    out.setDate(u"end_time", end_time);
    out.setUuid(u"client_id", client_id);
    out.setString(u"client_name", client_name);
    out.setUuid(u"project_id", project_id);
    out.setString(u"project_name", project_name);
    out.setUuid(u"task_id", task_id);
    out.setString(u"task_title", task_title);
    out.setNumber(u"hourly_rate", hourly_rate);
    out.setBoolean(u"is_billable", is_billable);
    out.setBoolean(u"is_running", is_running);
    out.setDate(u"updated_at", updated_at);
    out.setDate(u"deleted_at", deleted_at);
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

DBPulseEvent DBPulseEvent::decode(JsonReader& in)
{
    DBPulseEvent row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.type = in.string(u"type");
    row.title = in.string(u"title");
    row.detail = in.optionalString(u"detail");
    row.amount = in.optionalNumber(u"amount");
    row.timestamp = in.date(u"timestamp");
    return row;
}

void DBPulseEvent::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setString(u"type", type);
    out.setString(u"title", title);
    out.setString(u"detail", detail);
    out.setNumber(u"amount", amount);
    out.setDate(u"timestamp", timestamp);
}
