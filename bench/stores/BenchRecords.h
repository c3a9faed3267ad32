/*
 * Makes records from an index: the text, dates and flags follow from the number, while the ids are
 * new on each call. A template specialised per record type builds one record, and the list builder
 * calls it for each index in turn. The remaining helpers give a record a later update time and put
 * a list in the order its store would use.
 */
#pragma once

#include "models/StudioDocument.h"
#include "models/Uuid.h"
#include "models/WorkRecords.h"
#include "stores/StoreMerge.h"

#include <QList>
#include <QString>

// Records of realistic size for the store benchmarks.
namespace BenchRecords {

// Returns exactly length characters. The number stands before the filler, so cutting the end
// leaves it whole as long as stem and number fit. For example, text("Client", 7, 24) gives "Client
// 7 lorem ipsum dol".
inline QString text(const char* stem, int i, int length)
{
    QString s = QString::fromLatin1(stem) + u' ' + QString::number(i) + u' ';
    while (s.size() < length)
        s += QStringLiteral("lorem ipsum dolor sit amet ");
    s.truncate(length);
    return s;
}

// Times rise with the index, so no two indexes in a list share one, and sorting latest first
// reverses the order in which make built it.
inline Date when(int i)
{
    return Date(700000000.0 + i * 37.25);
}

// Declared without a body, so a type that has no specialisation fails to link instead of giving
// blank records.
template <typename T>
T one(int i);

template <>
inline Client one<Client>(int i)
{
    // Values are given by position and must follow the order of the fields in Client.
    return Client{Uuid::random(),         text("Client", i, 24),
                  text("Contact", i, 18), QStringLiteral("person%1@example.co.uk").arg(i),
                  text("Address", i, 60), QStringLiteral("https://client%1.example.com").arg(i),
                  text("Notes", i, 120),  when(i)};
}

template <>
inline FreelanceTask one<FreelanceTask>(int i)
{
    FreelanceTask t;
    t.id = Uuid::random();
    t.title = text("Task", i, 40);
    t.description = text("Description", i, 120);
    t.dueDate = when(i);
    // One task in three is done, starting with index 0, and only those carry a completion time.
    t.isCompleted = i % 3 == 0;
    if (t.isCompleted)
        t.completedAt = when(i);
    // A fresh id, so it matches none of the clients made here.
    t.clientId = Uuid::random();
    t.clientName = text("Client", i, 24);
    t.project = text("Project", i, 20);
    t.updatedAt = when(i);
    return t;
}

template <>
inline Project one<Project>(int i)
{
    return Project{Uuid::random(), text("Project", i, 28), when(i)};
}

template <>
inline CalendarEventItem one<CalendarEventItem>(int i)
{
    CalendarEventItem e;
    e.id = Uuid::random();
    e.title = text("Event", i, 32);
    e.notes = text("Notes", i, 80);
    e.date = when(i);
    e.time = when(i).addingSeconds(3600);
    e.clientId = Uuid::random();
    e.clientName = text("Client", i, 24);
    e.project = text("Project", i, 20);
    if (i % 4 == 0)
        e.recurrence = CalendarEventItem::RecurrenceType::weekly;
    e.createdAt = when(i);
    e.updatedAt = when(i);
    return e;
}

template <>
inline TimeEntry one<TimeEntry>(int i)
{
    TimeEntry t;
    t.id = Uuid::random();
    t.description = text("Work", i, 60);
    t.duration = 1800.5 + i;
    t.date = when(i);
    t.startTime = when(i);
    // The end follows from the duration, so the three time fields agree: index 10 lasts 1,810.5
    // seconds.
    t.endTime = when(i).addingSeconds(t.duration);
    t.clientId = Uuid::random();
    t.clientName = text("Client", i, 24);
    t.projectId = Uuid::random();
    t.projectName = text("Project", i, 20);
    t.hourlyRate = 65.0;
    t.isBillable = true;
    t.updatedAt = when(i);
    return t;
}

template <>
inline StudioDocument one<StudioDocument>(int i)
{
    StudioDocument d;
    d.id = Uuid::random();
    d.title = text("Document", i, 40);
    d.content = text("Body", i, 600);
    // Same stem and index as the content, so the preview is exactly its first 120 characters.
    d.preview = text("Body", i, 120);
    d.createdAt = when(i);
    d.updatedAt = when(i);
    d.clientId = Uuid::random();
    d.clientName = text("Client", i, 24);
    d.project = text("Project", i, 20);
    return d;
}

template <typename T>
QList<T> make(int count)
{
    QList<T> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(one<T>(i));
    return out;
}

// Counts from when(0), not from the record's present time, so calling it again with the same
// seconds changes nothing further.
template <typename T>
void touch(T& record, double seconds)
{
    record.updatedAt = when(0).addingSeconds(1e6 + seconds);
}

// The order each store assigns after a merge.
inline void sortAsStore(QList<Client>& c)
{
    // The key is returned by reference, which spares a string copy each time it is read.
    StoreMerge::sortByName(c, [](const Client& x) -> const QString& { return x.name; });
}
inline void sortAsStore(QList<Project>& p)
{
    StoreMerge::sortByName(p, [](const Project& x) -> const QString& { return x.name; });
}
inline void sortAsStore(QList<FreelanceTask>&) {} // keeps the local order
inline void sortAsStore(QList<CalendarEventItem>& e)
{
    StoreMerge::sortLatestFirst(
        e, [](const CalendarEventItem& x) { return std::optional<Date>(x.date); });
}
inline void sortAsStore(QList<TimeEntry>& e)
{
    StoreMerge::sortLatestFirst(e, [](const TimeEntry& x) { return std::optional<Date>(x.date); });
}
inline void sortAsStore(QList<StudioDocument>& d)
{
    // Documents sort on updatedAt, so touch can move them, while events and entries sort on date,
    // which touch leaves alone.
    StoreMerge::sortLatestFirst(
        d, [](const StudioDocument& x) { return std::optional<Date>(x.updatedAt); });
}

} // namespace BenchRecords
