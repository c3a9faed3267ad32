/*
 * Turns the rows of a SQLite statement into JSON reply bodies without holding a large body in
 * memory. For reads, ReaderPool lends a connection with an open read transaction, RowStream owns
 * it, and each readData() call has RowWriter step just far enough to fill the piece asked for. For
 * writes, ReplySpool gathers the rows and moves them to a SpoolFile, whose bytes SpoolBudget
 * counts per owner. The hold timer or a long log makes a stream write its remaining rows to such a
 * file and return its reader, which lets a queued reply start. Deferred pool work runs from the
 * event loop and first checks that the pool still exists.
 */
#include "RowStream.h"

#include "ValueCodec.h"

#include <sqlite3.h>

#include <QTimer>

#include <cstring>

using namespace Qt::StringLiterals;

RowWriter::Result RowWriter::write(Statement& st, QByteArray& out, qsizetype target)
{
    // Once the rows have ended the statement is not stepped again; later calls add nothing.
    if (m_done)
        return Result::Done;
    ValueCodec::JsonWriter json(out);
    if (!m_opened && m_array)
        json.appendRaw("[");
    m_opened = true;
    // Held in locals while writing: stores through the writer's bytes could alias members, which
    // the compiler would then read again for every field.
    const int fields = m_json.fieldCount();
    const bool array = m_array;
    int field = m_field;
    qint64 rows = m_rows;
    Result result = Result::Full;
    while (true) {
        // A negative field means the last row is closed, so the next one is stepped to. Otherwise
        // the statement still stands on a half-written row, and writing resumes at that field.
        if (field < 0) {
            const int rc = st.step();
            if (rc != SQLITE_ROW) {
                // A failed step leaves the array without its closing bracket, so a cut reply
                // cannot pass for a complete one. A lone object whose statement gives no row
                // writes nothing at all.
                if (rc == SQLITE_DONE && array)
                    json.appendRaw("]");
                m_done = rc == SQLITE_DONE;
                result = m_done ? Result::Done : Result::Failed;
                break;
            }
            // The count is raised for a lone object too, but the comma comes only before the
            // second and later rows of an array: three rows give two commas.
            if (rows++ && array)
                json.appendRaw(",");
            field = 0;
        }
        bool partial = false; // full inside a wide value
        while (field < fields) {
            // A nonzero m_wideAt means an earlier call stopped inside this field's value, so
            // appendField is passed over and appendPart goes on from that offset. A part that does
            // not end its field leaves the field number alone, and the loop comes back to it
            // unless the target is reached.
            if (m_wideAt == 0 && m_json.appendField(json, st, field, kWideValue)) {
                ++field;
            } else if (m_json.appendPart(json, st, field, &m_wideAt, kWideValue)) {
                ++field;
            } else if (json.written() >= target) {
                partial = true;
                break;
            } else {
                continue;
            }
            // Tested only while fields are left: when the last field reaches the target, the row
            // still gets its closing brace before the piece ends.
            if (field < fields && json.written() >= target)
                break;
        }
        if (partial || field < fields)
            break; // full inside the row
        // Nothing here writes an opening brace, as it comes with the fields; a row with no fields
        // therefore needs both braces.
        json.appendRaw(fields ? "}" : "{}");
        field = -1;
        if (json.written() >= target)
            break;
    }
    m_field = field;
    m_rows = rows;
    return result;
}

QString shareOwner(const Caller& caller, const QString& peer)
{
    // The prefix keeps an address from sharing a key with a user id.
    return caller.authenticated ? caller.userId : u"address "_s + peer;
}

bool SpoolBudget::reserve(const QString& owner, qint64 bytes)
{
    // Comparing with what is left, rather than adding to m_held, keeps a huge request from
    // overflowing the sum.
    if (bytes > m_limit - m_held)
        return false;
    auto it = m_heldBy.find(owner);
    const qint64 ownerHeld = it == m_heldBy.end() ? 0 : *it;
    // With a limit of 100, one owner may hold up to 75: holding 70, it is refused 6 more even when
    // the total has room. Both tests come before either count changes, so a refusal leaves nothing
    // to undo.
    if (bytes > m_limit - m_limit / 4 - ownerHeld)
        return false;
    m_held += bytes;
    if (it == m_heldBy.end())
        m_heldBy.insert(owner, bytes);
    else
        *it += bytes;
    return true;
}

void SpoolBudget::release(const QString& owner, qint64 bytes)
{
    m_held -= bytes;
    auto it = m_heldBy.find(owner);
    // An owner's entry goes when its count reaches zero, so the table does not grow with every
    // owner ever seen.
    if (it != m_heldBy.end() && (*it -= bytes) <= 0)
        m_heldBy.erase(it);
}

SpoolFile::~SpoolFile()
{
    // The file is closed before its bytes are given back to the budget.
    close();
    if (m_budget)
        m_budget->release(m_owner, m_counted);
}

qint64 SpoolFile::writeData(const char* data, qint64 size)
{
    // The bytes are reserved before they are written, and m_counted remembers them so that the
    // destructor releases the same amount. Without a budget nothing limits the file.
    if (m_budget && !m_budget->reserve(m_owner, size))
        return -1;
    m_counted += size;
    return QTemporaryFile::writeData(data, size);
}

void ReplySpool::append(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() >= kHeldBytes)
        spill();
}

void ReplySpool::appendRow(const RowJson& rowJson, const Statement& row)
{
    const int fields = rowJson.fieldCount();
    if (fields == 0) {
        append("{}");
        return;
    }
    qsizetype wideAt = 0;
    for (int i = 0; i < fields;) {
        {
            // The writer lives in a block of its own because spill() replaces m_buffer, which must
            // not happen under a writer still using it. Each round makes a new writer, while i and
            // wideAt carry the place in the row across rounds.
            ValueCodec::JsonWriter json(m_buffer);
            while (i < fields && json.written() < kHeldBytes) {
                if ((wideAt == 0 && rowJson.appendField(json, row, i, RowWriter::kWideValue))
                    || rowJson.appendPart(json, row, i, &wideAt, RowWriter::kWideValue))
                    ++i;
            }
            if (i == fields)
                json.appendRaw("}");
        }
        if (m_buffer.size() >= kHeldBytes)
            spill();
    }
}

void ReplySpool::spill()
{
    // A reply that cannot be kept is refused at ready(); its rows meanwhile are let go.
    if (!m_ok) {
        // Assigning a new array, rather than clearing the old one, frees its memory.
        m_buffer = QByteArray();
        return;
    }
    if (!m_file) {
        auto file = std::make_shared<SpoolFile>(m_budget, m_owner);
        if (!file->open()) {
            m_ok = false;
            return;
        }
        m_file = std::move(file);
    }
    // A write the budget refuses returns -1, which differs from the size and so marks the whole
    // spool as failed.
    if (m_file->write(m_buffer) != m_buffer.size())
        m_ok = false;
    m_spilled += m_buffer.size();
    m_buffer = QByteArray();
}

bool ReplySpool::ready()
{
    if (!m_file)
        return true;
    // Once a file exists the body must lie wholly in it, so the tail still in memory is moved
    // there before the rewind.
    if (!m_buffer.isEmpty())
        spill();
    m_ok = m_ok && m_file->flush() && m_file->seek(0);
    return m_ok;
}

void ReplySpool::fill(HttpResponse& response)
{
    if (!m_file) {
        response.body = m_buffer;
        return;
    }
    // Calling ready() a second time is harmless: the buffer is already empty, and the file is only
    // flushed and rewound again.
    if (!ready()) {
        response = refusal();
        return;
    }
    response.streamBody(m_file, m_spilled);
}

HttpResponse ReplySpool::refusal()
{
    HttpResponse busy = RestService::errorResponse(
        PgError{503, u"PGRST000"_s, u"The server holds too many replies; try again shortly"_s,
                QJsonValue::Null, QJsonValue::Null});
    busy.setHeader("Retry-After", "1");
    return busy;
}

ReaderPool::ReaderPool(Database& db, int readers, int holdMs, SpoolBudget* budget)
    : m_db(db)
    , m_readers(std::max(1, readers))
    , m_holdMs(holdMs)
    , m_budget(budget)
    , m_alive(std::make_shared<bool>(true))
{
    // Past this much log, no reply may keep its snapshot any longer: the checkpoint must pass.
    m_db.onLongLog([this, alive = std::weak_ptr<bool>(m_alive)] {
        // Deferred to the event loop, so the spooling does not run inside the database's callback.
        // The pool may be destroyed before the timer fires, hence the weak pointer.
        QTimer::singleShot(0, [this, alive] {
            if (!alive.expired())
                letGo();
        });
    });
}

ReaderPool::~ReaderPool()
{
    m_db.onLongLog({});
    // Streams may outlive the pool. Both their own pointer and the one in the reader's deleter are
    // cleared, so a reader returned later is rolled back and deleted without touching the pool.
    for (RowStream* stream : std::as_const(m_streams)) {
        stream->m_pool = nullptr;
        stream->m_reader.get_deleter().pool = nullptr;
    }
}

LentReader ReaderPool::take(const QString& owner, bool* busy)
{
    // Behind the replies already waiting that could start, unless this is one in its turn.
    *busy = !mayTake(owner) || (!m_starting && nextWaiter() >= 0);
    // A null reader with busy set means wait; a null reader with busy false means the connection
    // or its transaction could not be started.
    if (*busy)
        return LentReader(nullptr, ReaderReturn{this, owner});
    std::unique_ptr<Database> reader = m_db.openReader();
    if (!reader || !reader->begin(false))
        return LentReader(nullptr, ReaderReturn{this, owner});
    // Counted only once the transaction has begun, so the failures above need no correction;
    // giveBack() takes both counts down again.
    ++m_lent;
    ++m_lentBy[owner];
    return LentReader(reader.release(), ReaderReturn{this, owner});
}

void ReaderReturn::operator()(Database* reader) const
{
    if (pool) {
        pool->giveBack(reader, owner);
        return;
    }
    reader->rollback();
    delete reader;
}

void ReaderPool::whenFree(const QString& owner, std::function<void()> start)
{
    m_waiting.push_back(Waiter{owner, std::move(start)});
    ++m_waitingBy[owner];
    // With a reader already free there may be no later return to wake this waiter, so the queue is
    // run now.
    if (m_lent < m_readers)
        runWaiters();
}

qsizetype ReaderPool::nextWaiter() const
{
    qsizetype best = -1;
    int bestLent = 0;
    for (qsizetype i = 0; i < qsizetype(m_waiting.size()); ++i) {
        const QString& owner = m_waiting[std::size_t(i)].owner;
        const int lent = m_lentBy.value(owner);
        // The strict comparison keeps the earliest among equals. With four readers an owner may
        // hold three; if the waiters' owners hold 2, 0 and 0 in queue order, the second waiter is
        // chosen.
        if (mayTake(owner) && (best < 0 || lent < bestLent)) {
            best = i;
            bestLent = lent;
        }
    }
    return best;
}

void ReaderPool::letGo()
{
    // A copy: spooling gives the reader back, which may start a waiting reply.
    const QList<RowStream*> streams = m_streams;
    for (RowStream* stream : streams) {
        // A stream that left the list since the copy was made may be gone, so it is looked up by
        // address before it is used.
        if (m_streams.contains(stream))
            stream->spoolRest();
    }
}

void ReaderPool::giveBack(Database* reader, const QString& owner)
{
    reader->rollback(); // a read: nothing to keep, only the snapshot to let go
    delete reader;
    --m_lent;
    if (auto it = m_lentBy.find(owner); it != m_lentBy.end() && --*it <= 0)
        m_lentBy.erase(it);
    if (!m_waiting.empty())
        runWaiters();
}

void ReaderPool::runWaiters()
{
    // Later, as this may run inside a reply being sent or destroyed.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        for (qsizetype next = nextWaiter(); next >= 0; next = nextWaiter()) {
            // Taken out of the queue before it is started, because start() may queue again and
            // change m_waiting. The choice is made afresh each round, as a started reply may have
            // taken a reader.
            Waiter waiter = std::move(m_waiting[std::size_t(next)]);
            m_waiting.erase(m_waiting.begin() + next);
            if (auto it = m_waitingBy.find(waiter.owner); it != m_waitingBy.end() && --*it <= 0)
                m_waitingBy.erase(it);
            // Lets take() skip its check for earlier waiters; otherwise the others still queued
            // would turn this one away in its own turn.
            m_starting = true;
            waiter.start();
            m_starting = false;
        }
    });
}

RowStream::RowStream(ReaderPool* pool, LentReader reader, Statement statement, RowWriter writer)
    : m_pool(pool)
    , m_owner(reader.get_deleter().owner)
    , m_reader(std::move(reader))
    , m_statement(std::move(statement))
    , m_writer(std::move(writer))
{
    // Unbuffered, so QIODevice keeps no second copy of the rows.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (m_pool) {
        m_pool->m_streams.append(this);
        m_holdTimer = new QTimer(this);
        m_holdTimer->setSingleShot(true);
        QObject::connect(m_holdTimer, &QTimer::timeout, this, &RowStream::spoolRest);
        m_holdTimer->start(m_pool->holdMs());
    }
}

RowStream::~RowStream()
{
    finish();
}

void RowStream::finish()
{
    // The statement goes before the connection it was prepared on. Each step does nothing the
    // second time, so finish() may run at the end of the rows and again in the destructor without
    // returning the reader twice.
    m_statement.reset();
    if (m_holdTimer)
        m_holdTimer->stop();
    if (m_pool)
        m_pool->m_streams.removeOne(this);
    m_reader.reset();
}

void RowStream::spoolRest()
{
    if (!m_statement || m_done || m_spool)
        return;
    auto file = std::make_unique<SpoolFile>(m_pool ? m_pool->budget() : nullptr, m_owner);
    bool ok = file->open();
    RowWriter::Result result = RowWriter::Result::Full;
    QByteArray piece;
    while (ok && result == RowWriter::Result::Full) {
        piece.clear();
        result = m_writer.write(*m_statement, piece, 64 * 1024);
        ok = result != RowWriter::Result::Failed && file->write(piece) == piece.size();
    }
    ok = ok && file->flush() && file->seek(0);
    // The reader is returned whether or not the spooling worked. Bytes still in m_pending stay
    // there, and readData() hands them out before it turns to the file or reports the failure.
    finish();
    // Past the budget the reply cannot be finished: the client is told by a cut.
    m_failed = !ok;
    if (ok)
        m_spool = std::move(file);
}

qint64 RowStream::readData(char* data, qint64 maxSize)
{
    if (m_pendingAt >= m_pending.size()) {
        m_pending.clear();
        m_pendingAt = 0;
        if (m_done)
            return 0;
        if (m_failed)
            return -1;
        if (m_spool) {
            const qint64 got = m_spool->read(data, maxSize);
            if (got == 0)
                m_done = true;
            return got;
        }
        if (!m_statement)
            return -1; // failed before
        // The writer checks its size only after a field or part, so it may pass maxSize: asked for
        // 16384 bytes it may leave 16500, of which 116 wait for the next call.
        switch (m_writer.write(*m_statement, m_pending, qsizetype(maxSize))) {
        case RowWriter::Result::Full:
            break;
        case RowWriter::Result::Done:
            m_done = true;
            // The reader goes back as soon as the last row is written, without waiting for the
            // client to take the bytes still pending.
            finish();
            break;
        case RowWriter::Result::Failed:
            finish();
            return -1;
        }
    }
    // A value larger than the piece asked for is handed out over several reads.
    const qint64 n = std::min<qint64>(maxSize, m_pending.size() - m_pendingAt);
    std::memcpy(data, m_pending.constData() + m_pendingAt, size_t(n));
    m_pendingAt += n;
    return n;
}
