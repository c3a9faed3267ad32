#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

// One bound or read SQLite value. Request text only ever reaches SQLite through these.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

class Statement;

// A single SQLite connection in WAL mode with a cache of prepared statements.
class Database final
{
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool open(const QString& path, QString* error);
    // Another connection to an open database, for reads only, with a small page cache: one is
    // opened for each reply too large to make at once.
    std::unique_ptr<Database> openReader() const;
    bool exec(const char* sql);
    // Prepared once per SQL text and kept: for the fixed statements of the server.
    Statement prepare(const QString& sql);
    // Prepared for one use: for statements shaped by a request (filters, column lists).
    // Either way the SQL text comes from our own schema strings; values are always bound.
    Statement prepareTransient(const QString& sql);
    // For statements shaped by a request that clients send again and again (a store's reads):
    // the latest kReusedShapes texts stay prepared, so a repeat is not parsed and planned anew.
    // A text whose statement is still in use is prepared for one use instead.
    Statement prepareReused(const QString& sql);
    static constexpr int kReusedShapes = 32;

    bool begin(bool write);
    // False when the transaction did not commit. Should it fail at its sync, its frames in the
    // log are written over before anything else is written, so it never comes back at a start.
    bool commit();
    void rollback();

    qint64 changes() const;
    QString lastError() const;
    // SQLite's extended result code for the last write that failed or was refused, kept past
    // the rollback that follows it (which clears SQLite's own); else that of the last call.
    int failure() const;
    // Whether a write may run now. Until a failed commit's frames are written over, none may:
    // the repair is tried first, and a write that finds it failing is refused. Nor may one run
    // inside a write transaction that could not begin, where it would commit on its own.
    bool mayWrite();
    // Every write statement of this connection steps through here.
    int stepWrite(sqlite3_stmt* stmt, bool first, bool* refused);
    // Between a write transaction refused and its end, writes are refused too.
    void holdWrites(bool held) { m_heldWrites += held ? 1 : -1; }

    // The query planner's statistics, gathered from a sample of each index. Without them every
    // read of a user's rows walks the owner index and then looks each row up, even where the
    // table holds that user's rows only (the usual case here) and a plain scan costs less.
    // Gathering them expires prepared statements, so it is done at a quiet moment, between
    // requests, when no statement of this connection is running.
    bool refreshStatistics();
    // As many rows have changed since the statistics were gathered as had changed before it
    // (and at least kStatisticsFirstChanges): their picture of the tables may have gone stale.
    bool statisticsDue() const;
    static constexpr qint64 kStatisticsFirstChanges = 100;
    // Called after a commit that leaves the log this long or longer: a reader keeps the
    // checkpoints from emptying it, and should let go.
    void onLongLog(std::function<void()> handler) { m_onLongLog = std::move(handler); }
    static constexpr int kLongLogFrames = 2000;
    // A checkpoint now, waiting on no reader: with none holding the log, it passes all of it,
    // and the next write starts the log again from its beginning.
    void checkpoint();
    // What the log is cut back to once a checkpoint has emptied it.
    static constexpr qint64 kLogSizeLimit = 4LL * 1024 * 1024;
    sqlite3* handle() const { return m_db; }

private:
    bool overwriteFailedFrames();
    static int afterCommit(void* self, sqlite3* db, const char* name, int frames);
    static int beforeCommit(void* self);

    struct Reused
    {
        sqlite3_stmt* stmt = nullptr;
        quint64 lastUse = 0;
        bool busy = false; // a Statement holds it
    };

    sqlite3* m_db = nullptr;
    QString m_path;
    QHash<QString, sqlite3_stmt*> m_cache;
    // Nodes, not values: a Statement keeps a pointer to its entry's busy flag.
    QHash<QString, std::shared_ptr<Reused>> m_reused;
    quint64 m_uses = 0;
    qint64 m_changesAtStatistics = 0;
    qint64 m_statisticsSpan = kStatisticsFirstChanges;
    bool m_failedFrames = false; // a failed commit's frames may still be in the log
    bool m_repairing = false;    // writing over them
    int m_failure = 0;           // SQLITE_OK, or the code of the last write that failed
    int m_heldWrites = 0;        // refused write transactions not yet ended
    std::function<void()> m_onLongLog;
};

// One transaction; rolled back unless committed.
class Transaction final
{
public:
    Transaction(Database& db, bool write)
        : m_db(db)
        , m_ok(db.begin(write))
        , m_held(write && !m_ok)
    {
        if (m_held)
            m_db.holdWrites(true);
    }
    ~Transaction()
    {
        if (!m_done)
            m_db.rollback();
        if (m_held)
            m_db.holdWrites(false);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isOpen() const { return m_ok; }
    bool commit()
    {
        m_done = true;
        return m_ok && (m_db.commit() || (m_db.rollback(), false));
    }

private:
    Database& m_db;
    bool m_ok = false;
    bool m_held = false; // a write transaction refused: the writes in its scope are too
    bool m_done = false;
};

// A borrowed prepared statement; resets and clears its bindings when it goes out of scope.
class Statement final
{
public:
    explicit Statement(sqlite3_stmt* stmt, bool owned = false, bool* busy = nullptr,
                       Database* owner = nullptr)
        : m_stmt(stmt)
        , m_owned(owned)
        , m_busy(busy)
        , m_owner(owner)
    {}
    ~Statement();
    Statement(Statement&& other) noexcept
        : m_stmt(other.m_stmt)
        , m_owned(other.m_owned)
        , m_busy(other.m_busy)
        , m_owner(other.m_owner)
        , m_refused(other.m_refused)
    {
        other.m_stmt = nullptr;
        other.m_busy = nullptr;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    void bind(int index, const SqlValue& value); // 1-based
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    int extendedError() const;

    int columnCount() const;
    bool isNull(int col) const;
    bool isInteger(int col) const;
    qint64 integer(int col) const;
    double real(int col) const;
    QString text(int col) const;
    QByteArray utf8(int col) const;         // raw UTF-8 bytes without conversion
    QByteArrayView utf8View(int col) const; // valid until the next step or reset
    // The text of a column as utf8View() gives it, or false for NULL: one call fewer per value.
    bool utf8OrNull(int col, QByteArrayView* text) const;
    QByteArray blob(int col) const;
    SqlValue value(int col) const;
    sqlite3_stmt* raw() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_owned = false;
    bool* m_busy = nullptr;      // cleared when done, for a statement the database reuses
    Database* m_owner = nullptr; // whose writes it steps through
    int m_refused = 0;           // the code of a write step the database refused
};
