#pragma once

#include "backend/SupabaseModels.h"
#include "models/Clock.h"

// The stores' conversions between records and table rows, in one place.
namespace WorkRows {

inline DBClient toRow(const Client& r, const QUuid& userId, const Clock& clock)
{
    return DBClient::from(r, userId, clock);
}
inline DBProject toRow(const Project& r, const QUuid& userId, const Clock& clock)
{
    return DBProject::from(r, userId, clock);
}
inline DBTask toRow(const FreelanceTask& r, const QUuid& userId, const Clock& clock)
{
    return DBTask::from(r, userId, clock);
}
inline DBCalendarEvent toRow(const CalendarEventItem& r, const QUuid& userId, const Clock& clock)
{
    return DBCalendarEvent::from(r, userId, clock);
}
inline DBTimeEntry toRow(const TimeEntry& r, const QUuid& userId, const Clock& clock)
{
    return DBTimeEntry::from(r, userId, clock);
}
inline DBExpense toRow(const Expense& r, const QUuid& userId, const Clock& clock)
{
    return DBExpense::from(r, userId, clock);
}
// No row for lines that cannot be encoded: sent as an empty list they would clear the
// lines the server holds.
inline Result<DBRecurringInvoice> toRow(const RecurringInvoice& r, const QUuid& userId,
                                        const Clock& clock)
{
    return DBRecurringInvoice::tryFrom(r, userId, clock);
}

inline Client toRecord(const DBClient& row)
{
    return row.toModel();
}
inline Project toRecord(const DBProject& row)
{
    return row.toModel();
}
inline FreelanceTask toRecord(const DBTask& row)
{
    return row.toModel();
}
inline TimeEntry toRecord(const DBTimeEntry& row)
{
    return row.toModel();
}
// The table keeps no creation time: createdAt is the time of conversion.
inline CalendarEventItem toRecord(const DBCalendarEvent& row, const Clock& clock)
{
    return row.toModel(clock);
}

} // namespace WorkRows
