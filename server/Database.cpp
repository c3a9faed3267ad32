#include "Database.h"

#include <sqlite3.h>

#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A statement kept for the connection's life; null when the SQL does not compile.
sqlite3_stmt* preparePersistent(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr)
        != SQLITE_OK)
        return nullptr;
    return stmt;
}

} // namespace

Database::~Database()
{
    for (sqlite3_stmt* stmt : std::as_const(m_cache))
        sqlite3_finalize(stmt);
    for (const auto& reused : std::as_const(m_reused))
        sqlite3_finalize(reused->stmt);
    if (m_db)
        sqlite3_close(m_db);
}

bool Database::open(const QString& path, QString* error)
{
    const QByteArray file = QFile::encodeName(path);
    const int rc =
        sqlite3_open_v2(file.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
    // The log is cut back to this size once a checkpoint has emptied it; without a limit it
    // keeps the largest size it ever reached.
    const QByteArray logLimit = "PRAGMA journal_size_limit=" + QByteArray::number(kLogSizeLimit);
    // WAL keeps readers and the writer apart; NORMAL sync is durable across process crashes.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL")
        || !exec("PRAGMA foreign_keys=ON") || !exec("PRAGMA case_sensitive_like=ON")
        || !exec(logLimit.constData())) {
        if (error)
            *error = lastError();
        return false;
    }
    // In place of SQLite's own checkpoint after a commit, which runs from the same hook.
    sqlite3_wal_hook(m_db, &Database::afterCommit, this);
    // The last guard of the refusal below: a write that reached its commit some other way.
    sqlite3_commit_hook(m_db, &Database::beforeCommit, this);
    m_path = path;
    return true;
}

int Database::afterCommit(void* self, sqlite3* db, const char* name, int frames)
{
    // As SQLite's default: a passive checkpoint once the log holds a thousand pages, waiting on
    // no reader.
    constexpr int kCheckpointFrames = 1000;
    int log = 0;
    int done = 0;
    if (frames >= kCheckpointFrames)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
    // Only a log a reader holds back is long: one the checkpoint has just passed restarts.
    auto* database = static_cast<Database*>(self);
    if (frames >= kLongLogFrames && done < log && database->m_onLongLog)
        database->m_onLongLog();
    return SQLITE_OK;
}

int Database::beforeCommit(void* self)
{
    // Non-zero turns the commit into a rollback.
    const auto* database = static_cast<Database*>(self);
    return database->m_failedFrames && !database->m_repairing ? 1 : 0;
}

void Database::checkpoint()
{
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

std::unique_ptr<Database> Database::openReader() const
{
    auto reader = std::make_unique<Database>();
    const QByteArray file = QFile::encodeName(m_path);
    if (m_path.isEmpty()
        || sqlite3_open_v2(file.constData(), &reader->m_db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
               != SQLITE_OK)
        return nullptr;
    sqlite3_extended_result_codes(reader->m_db, 1);
    sqlite3_busy_timeout(reader->m_db, 5000);
    // LIKE must match as it does on the main connection; the cache is kept small, as many
    // readers may be open at once and the file's pages are in the system's cache anyway.
    if (!reader->exec("PRAGMA case_sensitive_like=ON") || !reader->exec("PRAGMA cache_size=-256"))
        return nullptr;
    reader->m_path = m_path;
    return reader;
}

bool Database::exec(const char* sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

Statement Database::prepare(const QString& sql)
{
    auto it = m_cache.constFind(sql);
    if (it != m_cache.constEnd())
        return Statement(it.value(), false, nullptr, this);
    sqlite3_stmt* stmt = preparePersistent(m_db, sql);
    if (!stmt)
        return Statement(nullptr);
    m_cache.insert(sql, stmt);
    return Statement(stmt, false, nullptr, this);
}

Statement Database::prepareTransient(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        return Statement(nullptr);
    return Statement(stmt, true, nullptr, this);
}

Statement Database::prepareReused(const QString& sql)
{
    ++m_uses;
    if (const auto it = m_reused.constFind(sql); it != m_reused.constEnd()) {
        Reused& entry = *it.value();
        if (entry.busy)
            return prepareTransient(sql);
        entry.busy = true;
        entry.lastUse = m_uses;
        return Statement(entry.stmt, false, &entry.busy, this);
    }
    sqlite3_stmt* stmt = preparePersistent(m_db, sql);
    if (!stmt)
        return Statement(nullptr);
    if (m_reused.size() >= kReusedShapes) {
        // The least recently used shape that no Statement holds makes room.
        auto oldest = m_reused.end();
        for (auto it = m_reused.begin(); it != m_reused.end(); ++it) {
            if (!it.value()->busy
                && (oldest == m_reused.end() || it.value()->lastUse < oldest.value()->lastUse))
                oldest = it;
        }
        if (oldest == m_reused.end())
            return Statement(stmt, true, nullptr, this);
        sqlite3_finalize(oldest.value()->stmt);
        m_reused.erase(oldest);
    }
    auto entry = std::make_shared<Reused>(Reused{stmt, m_uses, true});
    bool* busy = &entry->busy;
    m_reused.insert(sql, std::move(entry));
    return Statement(stmt, false, busy, this);
}

bool Database::begin(bool write)
{
    // Until the frames of a failed commit are written over, nothing else is written.
    if (write && m_failedFrames && !overwriteFailedFrames())
        return false;
    // Kept prepared: every request opens and ends one, and parsing them cost more than running.
    Statement st = prepare(write ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s);
    const int rc = st.step();
    if (write)
        m_failure = rc == SQLITE_DONE ? SQLITE_OK : st.extendedError();
    return rc == SQLITE_DONE;
}

bool Database::commit()
{
    {
        Statement st = prepare(u"COMMIT"_s);
        if (st.step() == SQLITE_DONE)
            return true;
        // Read now: the rollback clears it.
        m_failure = st.extendedError();
    }
    rollback();
    // A commit that failed at its sync may have written the whole transaction to the log all
    // the same, and the next start would replay it: a change the caller was told did not happen
    // would. Emptying the log would wait for every reader, so its frames are written over
    // instead, at once.
    m_failedFrames = true;
    overwriteFailedFrames();
    return false;
}

bool Database::mayWrite()
{
    if (m_heldWrites > 0)
        return false;
    if (!m_failedFrames)
        return true;
    // Inside a transaction the frames cannot be written over first.
    return sqlite3_get_autocommit(m_db) && overwriteFailedFrames();
}

int Database::stepWrite(sqlite3_stmt* stmt, bool first, bool* refused)
{
    *refused = first && !mayWrite();
    if (*refused)
        return m_failure != SQLITE_OK ? m_failure : SQLITE_ERROR;
    const bool alone = sqlite3_get_autocommit(m_db); // commits as it ends
    const int rc = sqlite3_step(stmt);
    const int primary = rc & 0xff;
    if (alone && (primary == SQLITE_IOERR || primary == SQLITE_FULL)) {
        // As after a failed commit: its frames may be in the log.
        m_failure = sqlite3_extended_errcode(m_db);
        m_failedFrames = true;
        overwriteFailedFrames();
    }
    return rc;
}

int Database::failure() const
{
    return m_failure != SQLITE_OK ? m_failure : sqlite3_extended_errcode(m_db);
}

bool Database::overwriteFailedFrames()
{
    // The next transaction's frames go where the failed one's began, and each frame's checksum
    // follows from those before it: after one small commit, a start reads no further. Page one
    // is written as it stands (the schema's version set to the value it holds).
    qint64 version = 0;
    {
        Statement st = prepareTransient(u"PRAGMA user_version"_s);
        if (st.step() != SQLITE_ROW) {
            m_failure = st.extendedError();
            return false;
        }
        version = st.integer(0);
    }
    const QByteArray set = "PRAGMA user_version = " + QByteArray::number(version);
    m_repairing = true;
    const bool begun = exec("BEGIN IMMEDIATE");
    const bool done = begun && exec(set.constData()) && exec("COMMIT");
    m_repairing = false;
    if (!done) {
        m_failure = sqlite3_extended_errcode(m_db);
        rollback();
        qWarning("A failed commit may come back at the next start: %s", sqlite3_errstr(m_failure));
        return false;
    }
    m_failedFrames = false;
    return true;
}

void Database::rollback()
{
    if (!sqlite3_get_autocommit(m_db))
        exec("ROLLBACK");
}

bool Database::refreshStatistics()
{
    // A sample of each index is enough to tell a selective key from one every row shares, and
    // keeps the work to milliseconds whatever the tables hold.
    const bool ok = mayWrite() && exec("PRAGMA analysis_limit=1000") && exec("ANALYZE");
    // Judged from here even when it failed (a busy or full disk): tried again after as many
    // changes, not on every request.
    m_changesAtStatistics = sqlite3_total_changes64(m_db);
    m_statisticsSpan = std::max(kStatisticsFirstChanges, m_changesAtStatistics);
    return ok;
}

bool Database::statisticsDue() const
{
    return sqlite3_total_changes64(m_db) - m_changesAtStatistics >= m_statisticsSpan;
}

qint64 Database::changes() const
{
    return sqlite3_changes64(m_db);
}

QString Database::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

Statement::~Statement()
{
    if (m_stmt && m_owned) {
        sqlite3_finalize(m_stmt);
    } else if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    if (m_busy)
        *m_busy = false;
}

void Statement::bind(int index, const SqlValue& value)
{
    if (!m_stmt)
        return;
    if (std::holds_alternative<std::monostate>(value)) {
        sqlite3_bind_null(m_stmt, index);
    } else if (const auto* i = std::get_if<qint64>(&value)) {
        sqlite3_bind_int64(m_stmt, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        sqlite3_bind_double(m_stmt, index, *d);
    } else if (const auto* s = std::get_if<QString>(&value)) {
        const QByteArray utf8 = s->toUtf8();
        sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* b = std::get_if<QByteArray>(&value)) {
        sqlite3_bind_blob64(m_stmt, index, b->constData(), sqlite3_uint64(b->size()),
                            SQLITE_TRANSIENT);
    }
}

int Statement::step()
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    m_refused = 0;
    if (!m_owner || sqlite3_stmt_readonly(m_stmt))
        return sqlite3_step(m_stmt);
    bool refused = false;
    const int rc = m_owner->stepWrite(m_stmt, !sqlite3_stmt_busy(m_stmt), &refused);
    if (refused)
        m_refused = rc; // it never ran: SQLite's own code tells of something else
    return rc;
}

int Statement::extendedError() const
{
    if (m_refused)
        return m_refused;
    return m_stmt ? sqlite3_extended_errcode(sqlite3_db_handle(m_stmt)) : SQLITE_MISUSE;
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

bool Statement::isNull(int col) const
{
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

bool Statement::isInteger(int col) const
{
    return sqlite3_column_type(m_stmt, col) == SQLITE_INTEGER;
}

qint64 Statement::integer(int col) const
{
    return sqlite3_column_int64(m_stmt, col);
}

double Statement::real(int col) const
{
    return sqlite3_column_double(m_stmt, col);
}

QString Statement::text(int col) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, col));
}

QByteArray Statement::utf8(int col) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, col));
}

QByteArrayView Statement::utf8View(int col) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return QByteArrayView(data, sqlite3_column_bytes(m_stmt, col));
}

bool Statement::utf8OrNull(int col, QByteArrayView* text) const
{
    // NULL is the only value with no text (stored values are never blobs here). Through the
    // column's value, the connection's lock and error bookkeeping are not paid twice per value;
    // the connection is this thread's alone.
    sqlite3_value* value = sqlite3_column_value(m_stmt, col);
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!data)
        return false;
    *text = QByteArrayView(data, sqlite3_value_bytes(value));
    return true;
}

QByteArray Statement::blob(int col) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, col));
}

SqlValue Statement::value(int col) const
{
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_INTEGER:
        return integer(col);
    case SQLITE_FLOAT:
        return real(col);
    case SQLITE_TEXT:
        return text(col);
    case SQLITE_BLOB:
        return blob(col);
    default:
        return std::monostate{};
    }
}
