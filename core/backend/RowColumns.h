#pragma once

#include "models/Clock.h"

#include <QUuid>

#include <type_traits>

// The members of a record that its table row holds unchanged, each paired with its column
// once for both ways. A list is a function that calls `pair(&Record::member, &Row::column)`
// for each such member:
//
//     constexpr auto projectColumns = [](auto pair) {
//         pair(&Project::id, &DBProject::id);
//         pair(&Project::name, &DBProject::name);
//     };
//
// copy() copies the listed members across, either way; what changes form on the way (an
// enumeration's raw text, a default for a missing value) stays in code beside the list.
// Included by the row sources only.
namespace RowColumns {

// From a record to its row, or from a row to its record.
template <typename From, typename To, typename List>
void copy(const From& from, To& to, List list)
{
    list([&]<typename R, typename M, typename W, typename C>(M R::*member, C W::*column) {
        static_assert(std::is_same_v<M, C>, "a listed member and its column hold one type");
        if constexpr (std::is_same_v<From, R>)
            to.*column = from.*member;
        else
            to.*member = from.*column;
    });
}

// A row of the user's own table: the listed columns, the user's id, and the record's update
// time, now for a record that has none.
template <typename Row, typename Record, typename List>
Row userRow(const Record& record, List list, const QUuid& userId, const Clock& clock)
{
    Row row;
    copy(record, row, list);
    row.user_id = userId;
    row.updated_at = record.updatedAt.value_or(clock.now());
    return row;
}

// The record of such a row: the listed members and the row's update time.
template <typename Record, typename Row, typename List>
Record userRecord(const Row& row, List list)
{
    Record record;
    copy(row, record, list);
    record.updatedAt = row.updated_at;
    return record;
}

} // namespace RowColumns
