#pragma once

#include <QList>
#include <QString>

#include <optional>

class Database;

// The caller's own records as the offline reader sees them, and the one lookup rule the app's
// action runner applies to a tag's text. The reader acts only when the text a user wrote picks
// out exactly one record; its tag then carries that record's whole title (or number), so the app
// finds the same one as an exact match.
namespace WrenOfflineRecords {

// Which records a command looks among: the same set the app's runner looks among.
enum class Kind
{
    OpenTask, // complete, reschedule
    AnyTask,  // delete
    Project,
    Invoice,
};

struct Record
{
    QString title; // a task's title, a project's name, an invoice's client
    qint64 number = 0;
    bool paid = false;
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
    std::optional<QString> identifier; // the whole title, or the invoice's number
    QString answer;                    // otherwise: a question, or what was not found
};

// "the new task", "task 3", "my last invoice": words that describe a record (its order, age,
// state, day, time or number) and name none.
bool isDescription(const QString& name, Kind kind);

// What a command acting on `name` acts on. A paid invoice is no candidate for marking paid
// again, so that command is answered without a tag.
Pick pick(const Source& source, Kind kind, const QString& name, bool markingPaid = false);

} // namespace WrenOfflineRecords
