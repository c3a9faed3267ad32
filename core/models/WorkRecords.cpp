/*
 * Reads and writes the work records as JSON, and turns a tracked duration into clock text. Each
 * record type has one constant table that pairs JSON keys with its members, and its decode and
 * encode both hand that same table to JsonFields, so a key cannot differ between reading and
 * writing. The records share no state: decode returns a new value and encode leaves its record
 * unchanged. Only TimeEntry adds logic of its own, in formattedDuration, whose text is worked out
 * on demand and has no key in the JSON.
 */
#include "models/WorkRecords.h"

#include "models/JsonFields.h"

#include <cmath>

using JsonFields::field;

// The quoted keys are the names in the JSON and do not follow the members by themselves. Changing
// one changes what decode asks for, so data written under the old key no longer matches it.
constexpr JsonFields::List clientFields{
    field(u"id", &Client::id),
    field(u"name", &Client::name),
    field(u"contactName", &Client::contactName),
    field(u"email", &Client::email),
    field(u"address", &Client::address),
    field(u"website", &Client::website),
    field(u"notes", &Client::notes),
    field(u"updatedAt", &Client::updatedAt),
};

Client Client::decode(JsonReader& in)
{
    return JsonFields::decode<clientFields>(in);
}

void Client::encode(JsonWriter& out) const
{
    JsonFields::encode<clientFields>(out, *this);
}

constexpr JsonFields::List projectFields{
    field(u"id", &Project::id),
    field(u"name", &Project::name),
    field(u"updatedAt", &Project::updatedAt),
};

Project Project::decode(JsonReader& in)
{
    return JsonFields::decode<projectFields>(in);
}

void Project::encode(JsonWriter& out) const
{
    JsonFields::encode<projectFields>(out, *this);
}

// A member added to FreelanceTask needs a row here as well. Without one it still counts in
// operator== but is lost on the way through encode and decode.
constexpr JsonFields::List freelanceTaskFields{
    field(u"id", &FreelanceTask::id),
    field(u"title", &FreelanceTask::title),
    field(u"description", &FreelanceTask::description),
    field(u"dueDate", &FreelanceTask::dueDate),
    field(u"dueTime", &FreelanceTask::dueTime),
    field(u"isCompleted", &FreelanceTask::isCompleted),
    field(u"completedAt", &FreelanceTask::completedAt),
    field(u"clientId", &FreelanceTask::clientId),
    field(u"clientName", &FreelanceTask::clientName),
    field(u"project", &FreelanceTask::project),
    field(u"createdByWren", &FreelanceTask::createdByWren),
    field(u"updatedAt", &FreelanceTask::updatedAt),
};

FreelanceTask FreelanceTask::decode(JsonReader& in)
{
    return JsonFields::decode<freelanceTaskFields>(in);
}

void FreelanceTask::encode(JsonWriter& out) const
{
    JsonFields::encode<freelanceTaskFields>(out, *this);
}

constexpr JsonFields::List calendarEventItemFields{
    field(u"id", &CalendarEventItem::id),
    field(u"title", &CalendarEventItem::title),
    field(u"notes", &CalendarEventItem::notes),
    field(u"date", &CalendarEventItem::date),
    field(u"time", &CalendarEventItem::time),
    field(u"clientId", &CalendarEventItem::clientId),
    field(u"clientName", &CalendarEventItem::clientName),
    field(u"project", &CalendarEventItem::project),
    field(u"recurrence", &CalendarEventItem::recurrence),
    field(u"createdAt", &CalendarEventItem::createdAt),
    field(u"updatedAt", &CalendarEventItem::updatedAt),
};

CalendarEventItem CalendarEventItem::decode(JsonReader& in)
{
    return JsonFields::decode<calendarEventItemFields>(in);
}

void CalendarEventItem::encode(JsonWriter& out) const
{
    JsonFields::encode<calendarEventItemFields>(out, *this);
}

// The length is split without its sign, which is put in front at the end. 3725.8 becomes 3725,
// then 125 / 60 = 2 minutes and 5 seconds, so "1:02:05"; -65 gives "-01:05".
QString TimeEntry::formattedDuration() const
{
    // Past 2^62 seconds the cast below would overflow; such a value is garbage anyway.
    constexpr double castLimit = 4.6e18;
    // NaN and the infinities have no whole-number value to cast to, so they are turned away before
    // the cast, like values too large in either direction.
    if (!std::isfinite(duration) || std::fabs(duration) >= castLimit)
        return QStringLiteral("00:00");
    const auto total = static_cast<qint64>(duration); // truncates toward zero
    // A negative span (a clock set back mid-timer) reads as its length with a sign, not as
    // "-1:-5".
    const QString sign = total < 0 ? QStringLiteral("-") : QString();
    // The limit above keeps total well away from the lowest qint64, whose negation would overflow.
    const qint64 s = total < 0 ? -total : total;
    const qint64 minutes = (s % 3600) / 60;
    const qint64 seconds = s % 60;
    const auto two = [](qint64 v) {
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    };
    // 3599 seconds still read "59:59"; 3600 read "1:00:00". Hours are neither padded nor wrapped
    // into days, so 90000 seconds read "25:00:00".
    if (s < 3600)
        return sign + two(minutes) + u':' + two(seconds);
    return sign + QString::number(s / 3600) + u':' + two(minutes) + u':' + two(seconds);
}

// The duration is stored as its raw number of seconds, fractions included; the truncation in
// formattedDuration touches only the text.
constexpr JsonFields::List timeEntryFields{
    field(u"id", &TimeEntry::id),
    field(u"description", &TimeEntry::description),
    field(u"duration", &TimeEntry::duration),
    field(u"date", &TimeEntry::date),
    field(u"startTime", &TimeEntry::startTime),
    field(u"endTime", &TimeEntry::endTime),
    field(u"clientId", &TimeEntry::clientId),
    field(u"clientName", &TimeEntry::clientName),
    field(u"projectId", &TimeEntry::projectId),
    field(u"projectName", &TimeEntry::projectName),
    field(u"taskId", &TimeEntry::taskId),
    field(u"taskTitle", &TimeEntry::taskTitle),
    field(u"hourlyRate", &TimeEntry::hourlyRate),
    field(u"isBillable", &TimeEntry::isBillable),
    field(u"isRunning", &TimeEntry::isRunning),
    field(u"updatedAt", &TimeEntry::updatedAt),
};

TimeEntry TimeEntry::decode(JsonReader& in)
{
    return JsonFields::decode<timeEntryFields>(in);
}

void TimeEntry::encode(JsonWriter& out) const
{
    JsonFields::encode<timeEntryFields>(out, *this);
}

constexpr JsonFields::List pulseEventFields{
    field(u"id", &PulseEvent::id),         field(u"type", &PulseEvent::type),
    field(u"title", &PulseEvent::title),   field(u"detail", &PulseEvent::detail),
    field(u"amount", &PulseEvent::amount), field(u"timestamp", &PulseEvent::timestamp),
};

PulseEvent PulseEvent::decode(JsonReader& in)
{
    return JsonFields::decode<pulseEventFields>(in);
}

void PulseEvent::encode(JsonWriter& out) const
{
    JsonFields::encode<pulseEventFields>(out, *this);
}
