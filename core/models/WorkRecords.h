#pragma once

#include "models/Date.h"
#include "models/EnumTable.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>

class JsonReader;
class JsonWriter;

// A customer of the user.
struct Client
{
    QUuid id;
    QString name;
    QString contactName;
    QString email;
    QString address;
    QString website;
    QString notes;
    std::optional<Date> updatedAt;

    static Client decode(JsonReader& in);
    void encode(JsonWriter& out) const;
    bool operator==(const Client&) const = default;
};

// A named piece of work. Tasks and events refer to it by name, time entries by id and name.
struct Project
{
    QUuid id;
    QString name;
    std::optional<Date> updatedAt;

    static Project decode(JsonReader& in);
    void encode(JsonWriter& out) const;
    bool operator==(const Project&) const = default;
};

// An item on the user's task list.
struct FreelanceTask
{
    QUuid id;
    QString title;
    std::optional<QString> description;
    std::optional<Date> dueDate;
    // Only its clock time counts; the day comes from dueDate.
    std::optional<Date> dueTime;
    bool isCompleted = false;
    std::optional<Date> completedAt;
    std::optional<QUuid> clientId;
    std::optional<QString> clientName;
    // A project name, not an id.
    std::optional<QString> project;
    bool createdByWren = false;
    std::optional<Date> updatedAt;

    static FreelanceTask decode(JsonReader& in);
    void encode(JsonWriter& out) const;
    bool operator==(const FreelanceTask&) const = default;
};

// An event the user puts on the calendar.
struct CalendarEventItem
{
    enum class RecurrenceType
    {
        daily,
        weekly,
        monthly,
        yearly,
    };

    QUuid id;
    QString title;
    std::optional<QString> notes;
    Date date;
    // Absent for an all-day event.
    std::optional<Date> time;
    std::optional<QUuid> clientId;
    std::optional<QString> clientName;
    std::optional<QString> project;
    // Absent for an event that happens once.
    std::optional<RecurrenceType> recurrence;
    Date createdAt;
    std::optional<Date> updatedAt;

    static CalendarEventItem decode(JsonReader& in);
    void encode(JsonWriter& out) const;
    bool operator==(const CalendarEventItem&) const = default;
};

template <>
struct EnumTraits<CalendarEventItem::RecurrenceType>
{
    using E = CalendarEventItem::RecurrenceType;
    static constexpr std::array<EnumCase<E>, 4> cases{{
        {E::daily, u"daily"},
        {E::weekly, u"weekly"},
        {E::monthly, u"monthly"},
        {E::yearly, u"yearly"},
    }};
};

// A span of tracked work.
struct TimeEntry
{
    QUuid id;
    QString description;
    // Seconds.
    double duration = 0.0;
    Date date;
    std::optional<Date> startTime;
    std::optional<Date> endTime;
    std::optional<QUuid> clientId;
    std::optional<QString> clientName;
    std::optional<QUuid> projectId;
    std::optional<QString> projectName;
    std::optional<QUuid> taskId;
    std::optional<QString> taskTitle;
    std::optional<double> hourlyRate;
    bool isBillable = false;
    bool isRunning = false;
    std::optional<Date> updatedAt;

    // "mm:ss" under an hour, else "h:mm:ss" with unwrapped hours.
    QString formattedDuration() const;

    static TimeEntry decode(JsonReader& in);
    void encode(JsonWriter& out) const;
    bool operator==(const TimeEntry&) const = default;
};

// One entry of the activity feed.
struct PulseEvent
{
    enum class PulseEventType
    {
        taskCompleted,
        invoiceCreated,
        invoicePaid,
        invoiceSent,
        documentCreated,
        documentEdited,
        expenseAdded,
    };

    QUuid id;
    PulseEventType type = PulseEventType::taskCompleted;
    QString title;
    // The client's name when the event concerns a client.
    std::optional<QString> detail;
    std::optional<double> amount;
    Date timestamp;

    static PulseEvent decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

template <>
struct EnumTraits<PulseEvent::PulseEventType>
{
    using E = PulseEvent::PulseEventType;
    static constexpr std::array<EnumCase<E>, 7> cases{{
        {E::taskCompleted, u"taskCompleted"},
        {E::invoiceCreated, u"invoiceCreated"},
        {E::invoicePaid, u"invoicePaid"},
        {E::invoiceSent, u"invoiceSent"},
        {E::documentCreated, u"documentCreated"},
        {E::documentEdited, u"documentEdited"},
        {E::expenseAdded, u"expenseAdded"},
    }};
};
