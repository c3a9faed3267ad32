#pragma once

#include <QList>
#include <QString>

#include <optional>

class Database;

// The caller's own records as the offline reader sees them. The reader answers "which one?" or
// "couldn't find" from what it sees here, and tags an action only when the user's words pick out
// one record; the tag carries those words as written, and the app, whose records can be ahead of
// these, decides which record they mean.
namespace WrenOfflineRecords {

// Which records a command looks among: the same set the app's runner looks among.
enum class Kind
{
    OpenTask, // complete, reschedule: every task is read, as one done already is named too
    AnyTask,  // delete
    Project,
    Invoice,
    Client, // only to tell whether a name is taken
};

struct Record
{
    QString title; // a task's title, a project's name, an invoice's client
    qint64 number = 0;
    bool paid = false;
    bool done = false; // a completed task, read for OpenTask
};

// The rows of the caller's tables, read when a command names a record. A null database, or no
// user, sees nothing, so nothing is acted on.
class Source final
{
public:
    Source() = default;
    Source(Database* db, QString userId);

    QList<Record> records(Kind kind) const;

private:
    Database* m_db = nullptr;
    QString m_userId;
};

// The name a user gave, or why there is nothing to act on.
struct Pick
{
    std::optional<QString> identifier; // the name as the user wrote it
    QString answer;                    // otherwise: a question, or what was not found
};

// "the new task", "task 3", "my last invoice": words that describe a record (its order, age,
// state, day, time or number) and name none.
bool isDescription(const QString& name, Kind kind);

// What a command acting on `name` acts on. A paid invoice is no candidate for marking paid
// again, nor a done task for completing or moving, so such a command is answered without a tag.
Pick pick(const Source& source, Kind kind, const QString& name, bool markingPaid = false);

// The saved client that already has this name (in the names' form), as it is saved.
std::optional<QString> existingClient(const Source& source, const QString& name);

} // namespace WrenOfflineRecords
