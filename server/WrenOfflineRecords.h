#pragma once

#include <QString>

#include <optional>

// Which record an offline command's words mean is the app's to decide: it holds every record,
// those the backend has not received yet too, and reads names by the one rule. The reader only
// tells words that name a record from words that may only describe one ("the last task"), and
// passes the words on as the user wrote them, noting the describing ones.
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
    // The words may be no name ("the new task", or a courtesy after it): they name a record only
    // as its exact name; otherwise the app looks these words up instead, or, when they are
    // empty, asks which record is meant.
    std::optional<QString> otherwise;
    QString answer; // no identifier: which one, asked
};

// "the new task", "task 3", "my last invoice": words that describe a record (its order, age,
// state, day, time or number) and name none.
bool isDescription(const QString& name, Kind kind);

// Only when or how many: "3", "3pm", "tomorrow". No task's title is that.
bool isCountOrTimeOnly(const QString& name);

// What a command acting on `name` passes on. A task's or a project's words always go on, with
// a note when they may only describe it: a record's exact name is a name, whatever its words.
// An invoice's describing words get the question. `spoken` is the name as written before a
// closing "please" came off, when one did: the whole of it may be the record's name.
// A task's count or time, "task 3", is no title: the question which one.
Pick pick(Kind kind, const QString& name, const std::optional<QString>& spoken = std::nullopt);

// Words that did not name the record as its kind ("delete the New Year plan"): they name only a
// record of that very name, and the app asks which one when none has it.
Pick pickExact(Kind kind, const QString& name);

} // namespace WrenOfflineRecords
