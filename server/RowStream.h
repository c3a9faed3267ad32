#pragma once

#include "Database.h"
#include "RestService.h"

#include <QHash>
#include <QIODevice>
#include <QTemporaryFile>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;

// Writes the rows a statement steps to as a JSON array (or, `array` false, a lone object), a
// piece at a time: a piece stops once it reaches its size, inside a row too, and the next goes
// on from there, so no reply is ever held whole. A wide value is written in pieces too.
class RowWriter final
{
public:
    enum class Result
    {
        Full, // `out` reached its size; rows are left
        Done,
        Failed // a step failed
    };

    // Values wider than this are written a piece of this size at a time.
    static constexpr qsizetype kWideValue = 64 * 1024;

    RowWriter(RowJson rowJson, bool array)
        : m_json(std::move(rowJson))
        , m_array(array)
    {}

    // Appends to `out` until it holds at least `target` bytes or the rows end.
    Result write(Statement& st, QByteArray& out, qsizetype target);
    // Rows begun so far.
    qint64 rows() const { return m_rows; }

private:
    RowJson m_json;
    bool m_array;
    bool m_opened = false;
    bool m_done = false;
    int m_field = -1;       // the next field of the row being written; -1 between rows
    qsizetype m_wideAt = 0; // how much of a wide field's value is written
    qint64 m_rows = 0;
};

// Whose a reply is, for the shares of what replies hold: the signed-in user, or for a caller
// with no user, its address.
QString shareOwner(const Caller& caller, const QString& peer);

// What replies may keep in temporary files for their clients, all together, and each owner's
// share of it: one user's replies leave a quarter of the budget to everyone else.
class SpoolBudget final
{
public:
    explicit SpoolBudget(qint64 limit)
        : m_limit(limit)
    {}
    // False when `bytes` more would pass the limit, or `owner`'s share of it.
    bool reserve(const QString& owner, qint64 bytes);
    void release(const QString& owner, qint64 bytes);
    qint64 held() const { return m_held; }
    // Whose the files made now are: set while a request is handled.
    const QString& currentOwner() const { return m_current; }

    class Scope final
    {
    public:
        Scope(SpoolBudget* budget, QString owner)
            : m_budget(budget)
        {
            if (m_budget)
                m_saved = std::exchange(m_budget->m_current, std::move(owner));
        }
        ~Scope()
        {
            if (m_budget)
                m_budget->m_current = std::move(m_saved);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SpoolBudget* m_budget;
        QString m_saved;
    };

private:
    qint64 m_limit;
    qint64 m_held = 0;
    QHash<QString, qint64> m_heldBy;
    QString m_current;
};

// A temporary file whose every byte is counted against a budget (as its owner's) while the file
// lives; a write past the budget fails.
class SpoolFile final : public QTemporaryFile
{
public:
    SpoolFile(SpoolBudget* budget, QString owner)
        : m_budget(budget)
        , m_owner(std::move(owner))
    {}
    ~SpoolFile() override;

protected:
    qint64 writeData(const char* data, qint64 size) override;

private:
    SpoolBudget* m_budget;
    QString m_owner;
    qint64 m_counted = 0;
};

// A write's reply body: kept in memory up to a bound, past it moved to a temporary file that is
// sent as the client takes it, so a write returning many or wide rows is never held whole. A
// write's rows cannot wait for the client, as its transaction must end first.
class ReplySpool final
{
public:
    static constexpr qsizetype kHeldBytes = 512 * 1024;

    explicit ReplySpool(SpoolBudget* budget, QByteArrayView start = {})
        : m_budget(budget)
        , m_owner(budget ? budget->currentOwner() : QString())
        , m_buffer(start.toByteArray())
    {}

    void append(QByteArrayView bytes);
    // A row, a field (or a piece of a wide one) at a time, moving to the file as the bound is
    // passed.
    void appendRow(const RowJson& rowJson, const Statement& row);
    // Ends the body; false when it could not be kept (the budget is spent, or the file failed).
    // Called before the write commits, so a committed write is answered with its rows.
    bool ready();
    // Puts the body into `response`, whole or as the file, once ready.
    void fill(HttpResponse& response);
    // The answer to a write whose rows could not be kept; nothing of it is written.
    static HttpResponse refusal();

private:
    void spill();

    SpoolBudget* m_budget;
    QString m_owner;
    QByteArray m_buffer;
    std::shared_ptr<SpoolFile> m_file;
    qint64 m_spilled = 0;
    bool m_ok = true;
};

class RowStream;
class ReaderPool;

// A read connection lent by the pool, given back when let go.
struct ReaderReturn
{
    ReaderPool* pool = nullptr;
    QString owner; // whose reply it is read for
    void operator()(Database* reader) const;
};
using LentReader = std::unique_ptr<Database, ReaderReturn>;

// The read connections that large table replies are made on. There are a few; a reply that
// finds them all lent waits for one. They are shared by owner (shareOwner): one owner holds all
// but one of them at most, and a freed one goes to the waiting reply whose owner holds fewest,
// so one user's silent or slow clients wait behind themselves only. A reply may keep its
// snapshot for so long, or until the log has grown so far; then the rest of its rows go to a
// temporary file and the snapshot is let go, so checkpoints can pass it.
class ReaderPool final
{
public:
    ReaderPool(Database& db, int readers, int holdMs, SpoolBudget* budget);
    ~ReaderPool();
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // A reader in a read transaction, or null when `owner` must wait for one (`busy`), or none
    // could be opened.
    LentReader take(const QString& owner, bool* busy);
    // Runs `start` once a reader is free for `owner`, in its turn.
    void whenFree(const QString& owner, std::function<void()> start);
    // Replies waiting are held until a reader is free, their clients gone or not: past this
    // many of one owner, its read is told to try again instead.
    bool queueFull(const QString& owner) const { return m_waitingBy.value(owner) >= kMaxWaiting; }
    static constexpr int kMaxWaiting = 64;
    int holdMs() const { return m_holdMs; }
    SpoolBudget* budget() const { return m_budget; }
    // Every reply still reading lets go of its snapshot.
    void letGo();

private:
    friend class RowStream;
    friend struct ReaderReturn;
    struct Waiter
    {
        QString owner;
        std::function<void()> start;
    };
    void giveBack(Database* reader, const QString& owner);
    void runWaiters();
    int share() const { return m_readers > 1 ? m_readers - 1 : 1; }
    bool mayTake(const QString& owner) const
    {
        return m_lent < m_readers && m_lentBy.value(owner) < share();
    }
    // The waiter to start next: of those whose owner may take a reader, the first of the owner
    // holding fewest; -1 for none.
    qsizetype nextWaiter() const;

    Database& m_db;
    int m_readers;
    int m_holdMs;
    SpoolBudget* m_budget;
    int m_lent = 0;
    QHash<QString, int> m_lentBy;
    std::deque<Waiter> m_waiting;
    QHash<QString, int> m_waitingBy;
    bool m_starting = false; // a waiter is being started: it takes its reader in its turn
    QList<RowStream*> m_streams;
    std::shared_ptr<bool> m_alive;
};

// A reply body of rows made as the client takes it. It reads on a connection of its own, in one
// read transaction, so the rows are those of the moment the reply began whatever is written
// meanwhile; the transaction ends with the last row, or when the client keeps it too long, the
// rest of the rows then waiting in a temporary file.
class RowStream final : public QIODevice
{
public:
    RowStream(ReaderPool* pool, LentReader reader, Statement statement, RowWriter writer);
    ~RowStream() override;

    bool isSequential() const override { return true; }
    // Writes the rows still to come to a temporary file and lets the snapshot go.
    void spoolRest();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    friend class ReaderPool;
    void finish();

    ReaderPool* m_pool;
    QString m_owner;
    LentReader m_reader; // outlives the statement
    std::optional<Statement> m_statement;
    RowWriter m_writer;
    QByteArray m_pending;
    qsizetype m_pendingAt = 0;
    std::unique_ptr<SpoolFile> m_spool; // the rest of the rows, once the snapshot is let go
    QTimer* m_holdTimer = nullptr;
    bool m_done = false;
    bool m_failed = false;
};
