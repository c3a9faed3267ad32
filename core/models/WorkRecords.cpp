#include "models/WorkRecords.h"

#include "models/JsonCoding.h"

#include <cmath>

Client Client::decode(JsonReader& in)
{
    Client c;
    c.id = in.uuid(u"id");
    c.name = in.string(u"name");
    c.contactName = in.string(u"contactName");
    c.email = in.string(u"email");
    c.address = in.string(u"address");
    c.website = in.string(u"website");
    c.notes = in.string(u"notes");
    c.updatedAt = in.optionalDate(u"updatedAt");
    return c;
}

void Client::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"name", name);
    out.setString(u"contactName", contactName);
    out.setString(u"email", email);
    out.setString(u"address", address);
    out.setString(u"website", website);
    out.setString(u"notes", notes);
    out.setDate(u"updatedAt", updatedAt);
}

Project Project::decode(JsonReader& in)
{
    Project p;
    p.id = in.uuid(u"id");
    p.name = in.string(u"name");
    p.updatedAt = in.optionalDate(u"updatedAt");
    return p;
}

void Project::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"name", name);
    out.setDate(u"updatedAt", updatedAt);
}

FreelanceTask FreelanceTask::decode(JsonReader& in)
{
    FreelanceTask t;
    t.id = in.uuid(u"id");
    t.title = in.string(u"title");
    t.description = in.optionalString(u"description");
    t.dueDate = in.optionalDate(u"dueDate");
    t.dueTime = in.optionalDate(u"dueTime");
    t.isCompleted = in.boolean(u"isCompleted");
    t.completedAt = in.optionalDate(u"completedAt");
    t.clientId = in.optionalUuid(u"clientId");
    t.clientName = in.optionalString(u"clientName");
    t.project = in.optionalString(u"project");
    t.createdByWren = in.boolean(u"createdByWren");
    t.updatedAt = in.optionalDate(u"updatedAt");
    return t;
}

void FreelanceTask::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"title", title);
    out.setString(u"description", description);
    out.setDate(u"dueDate", dueDate);
    out.setDate(u"dueTime", dueTime);
    out.setBoolean(u"isCompleted", isCompleted);
    out.setDate(u"completedAt", completedAt);
    out.setUuid(u"clientId", clientId);
    out.setString(u"clientName", clientName);
    out.setString(u"project", project);
    out.setBoolean(u"createdByWren", createdByWren);
    out.setDate(u"updatedAt", updatedAt);
}

CalendarEventItem CalendarEventItem::decode(JsonReader& in)
{
    CalendarEventItem e;
    e.id = in.uuid(u"id");
    e.title = in.string(u"title");
    e.notes = in.optionalString(u"notes");
    e.date = in.date(u"date");
    e.time = in.optionalDate(u"time");
    e.clientId = in.optionalUuid(u"clientId");
    e.clientName = in.optionalString(u"clientName");
    e.project = in.optionalString(u"project");
    e.recurrence = in.optionalEnumeration<RecurrenceType>(u"recurrence");
    e.createdAt = in.date(u"createdAt");
    e.updatedAt = in.optionalDate(u"updatedAt");
    return e;
}

void CalendarEventItem::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"title", title);
    out.setString(u"notes", notes);
    out.setDate(u"date", date);
    out.setDate(u"time", time);
    out.setUuid(u"clientId", clientId);
    out.setString(u"clientName", clientName);
    out.setString(u"project", project);
    out.setEnumeration(u"recurrence", recurrence);
    out.setDate(u"createdAt", createdAt);
    out.setDate(u"updatedAt", updatedAt);
}

QString TimeEntry::formattedDuration() const
{
    // Past 2^62 seconds the cast below would overflow; such a value is garbage anyway.
    constexpr double castLimit = 4.6e18;
    if (!std::isfinite(duration) || std::fabs(duration) >= castLimit)
        return QStringLiteral("00:00");
    const auto total = static_cast<qint64>(duration); // truncates toward zero
    // A negative span (a clock set back mid-timer) reads as its length with a sign, not as
    // "-1:-5".
    const QString sign = total < 0 ? QStringLiteral("-") : QString();
    const qint64 s = total < 0 ? -total : total;
    const qint64 minutes = (s % 3600) / 60;
    const qint64 seconds = s % 60;
    const auto two = [](qint64 v) {
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    };
    if (s < 3600)
        return sign + two(minutes) + u':' + two(seconds);
    return sign + QString::number(s / 3600) + u':' + two(minutes) + u':' + two(seconds);
}

TimeEntry TimeEntry::decode(JsonReader& in)
{
    TimeEntry t;
    t.id = in.uuid(u"id");
    t.description = in.string(u"description");
    t.duration = in.number(u"duration");
    t.date = in.date(u"date");
    t.startTime = in.optionalDate(u"startTime");
    t.endTime = in.optionalDate(u"endTime");
    t.clientId = in.optionalUuid(u"clientId");
    t.clientName = in.optionalString(u"clientName");
    t.projectId = in.optionalUuid(u"projectId");
    t.projectName = in.optionalString(u"projectName");
    t.taskId = in.optionalUuid(u"taskId");
    t.taskTitle = in.optionalString(u"taskTitle");
    t.hourlyRate = in.optionalNumber(u"hourlyRate");
    t.isBillable = in.boolean(u"isBillable");
    t.isRunning = in.boolean(u"isRunning");
    t.updatedAt = in.optionalDate(u"updatedAt");
    return t;
}

void TimeEntry::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"description", description);
    out.setNumber(u"duration", duration);
    out.setDate(u"date", date);
    out.setDate(u"startTime", startTime);
    out.setDate(u"endTime", endTime);
    out.setUuid(u"clientId", clientId);
    out.setString(u"clientName", clientName);
    out.setUuid(u"projectId", projectId);
    out.setString(u"projectName", projectName);
    out.setUuid(u"taskId", taskId);
    out.setString(u"taskTitle", taskTitle);
    out.setNumber(u"hourlyRate", hourlyRate);
    out.setBoolean(u"isBillable", isBillable);
    out.setBoolean(u"isRunning", isRunning);
    out.setDate(u"updatedAt", updatedAt);
}

PulseEvent PulseEvent::decode(JsonReader& in)
{
    PulseEvent p;
    p.id = in.uuid(u"id");
    p.type = in.enumeration<PulseEventType>(u"type");
    p.title = in.string(u"title");
    p.detail = in.optionalString(u"detail");
    p.amount = in.optionalNumber(u"amount");
    p.timestamp = in.date(u"timestamp");
    return p;
}

void PulseEvent::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setEnumeration(u"type", type);
    out.setString(u"title", title);
    out.setString(u"detail", detail);
    out.setNumber(u"amount", amount);
    out.setDate(u"timestamp", timestamp);
}
