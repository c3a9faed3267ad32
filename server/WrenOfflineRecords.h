#pragma once

#include <QString>

#include <optional>

// Which record an offline command's words mean is the app's to decide: it holds every record,
// those the backend has not received yet too, and reads names by the one rule. The reader only
// tells words that name a record from words that describe one ("the last task"), and passes the
// naming words on as the user wrote them.
namespace WrenOfflineRecords {

// The kinds a command changing or deleting a record acts on.
enum class Kind
{
    Task,
    Project,
    Invoice,
};

// The name a user gave, or why there is nothing to act on.
struct Pick
{
    std::optional<QString> identifier; // the name as the user wrote it
    QString answer;                    // otherwise: which one, asked
};

// "the new task", "task 3", "my last invoice": words that describe a record (its order, age,
// state, day, time or number) and name none.
bool isDescription(const QString& name, Kind kind);

// What a command acting on `name` passes on: the name, or a question when it names nothing.
Pick pick(Kind kind, const QString& name);

} // namespace WrenOfflineRecords
