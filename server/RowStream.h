#pragma once

#include "Database.h"
#include "RestService.h"

#include <QIODevice>
#include <QTemporaryFile>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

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

// What replies may keep in temporary files for their clients, all together.
class SpoolBudget final
{
public:
    explicit SpoolBudget(qint64 limit)
        : m_limit(limit)
    {}
    // False when `bytes` more would pass the limit.
    bool reserve(qint64 bytes);
    void release(qint64 bytes) { m_held -= bytes; }
    qint64 held() const { return m_held; }

private:
    qint64 m_limit;
    qint64 m_held = 0;
};

// A temporary file whose every byte is counted against a budget while the file lives; a write
// past the budget fails.
class SpoolFile final : public QTemporaryFile
{
public:
    explicit SpoolFile(SpoolBudget* budget)
        : m_budget(budget)
    {}
    ~SpoolFile() override;

protected:
    qint64 writeData(const char* data, qint64 size) override;

private:
    SpoolBudget* m_budget;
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
    void operator()(Database* reader) const;
};
using LentReader = std::unique_ptr<Database, ReaderReturn>;

// The read connections that large table replies are made on. There are a few; a reply that
// finds them all lent waits for one. A reply may keep its snapshot for so long, or until the
// log has grown so far; then the rest of its rows go to a temporary file and the snapshot is
// let go, so checkpoints can pass it.
class ReaderPool final
{
public:
    ReaderPool(Database& db, int readers, int holdMs, SpoolBudget* budget);
    ~ReaderPool();
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // A reader in a read transaction, or null when all are lent (or none could be opened:
    // `busy` tells which).
    LentReader take(bool* busy);
    // Runs `start` once a reader is given back; the first to wait is the first to run.
    void whenFree(std::function<void()> start);
    // Replies waiting are held until a reader is free, their clients gone or not: past this
    // many, a read is told to try again instead.
    bool queueFull() const { return m_waiting.size() >= kMaxWaiting; }
    static constexpr std::size_t kMaxWaiting = 64;
    int holdMs() const { return m_holdMs; }
    SpoolBudget* budget() const { return m_budget; }
    // Every reply still reading lets go of its snapshot.
    void letGo();

private:
    friend class RowStream;
    friend struct ReaderReturn;
    void giveBack(Database* reader);
    void runWaiters();

    Database& m_db;
    int m_readers;
    int m_holdMs;
    SpoolBudget* m_budget;
    int m_lent = 0;
    std::deque<std::function<void()>> m_waiting;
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
