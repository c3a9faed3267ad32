#include "RowStream.h"

#include "ValueCodec.h"

#include <sqlite3.h>

#include <QTemporaryFile>

#include <cstring>

RowWriter::Result RowWriter::write(Statement& st, QByteArray& out, qsizetype target)
{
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
        if (field < 0) {
            const int rc = st.step();
            if (rc != SQLITE_ROW) {
                if (rc == SQLITE_DONE && array)
                    json.appendRaw("]");
                m_done = rc == SQLITE_DONE;
                result = m_done ? Result::Done : Result::Failed;
                break;
            }
            if (rows++ && array)
                json.appendRaw(",");
            field = 0;
        }
        while (field < fields) {
            m_json.appendField(json, st, field++);
            if (field < fields && json.written() >= target)
                break;
        }
        if (field < fields)
            break; // full inside the row
        json.appendRaw(fields ? "}" : "{}");
        field = -1;
        if (json.written() >= target)
            break;
    }
    m_field = field;
    m_rows = rows;
    return result;
}

RowStream::RowStream(std::unique_ptr<Database> reader, Statement statement, RowWriter writer)
    : m_reader(std::move(reader))
    , m_statement(std::move(statement))
    , m_writer(std::move(writer))
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

RowStream::~RowStream()
{
    finish();
}

void RowStream::finish()
{
    m_statement.reset();
    if (m_reader)
        m_reader->rollback(); // a read: nothing to keep, only the snapshot to let go
    m_reader.reset();
}

qint64 RowStream::readData(char* data, qint64 maxSize)
{
    if (m_pendingAt >= m_pending.size()) {
        m_pending.clear();
        m_pendingAt = 0;
        if (m_done)
            return 0;
        if (!m_statement)
            return -1; // failed before
        switch (m_writer.write(*m_statement, m_pending, qsizetype(maxSize))) {
        case RowWriter::Result::Full:
            break;
        case RowWriter::Result::Done:
            m_done = true;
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
    for (int i = 0; i < fields;) {
        {
            ValueCodec::JsonWriter json(m_buffer);
            while (i < fields && json.written() < kHeldBytes)
                rowJson.appendField(json, row, i++);
            if (i == fields)
                json.appendRaw("}");
        }
        if (m_buffer.size() >= kHeldBytes)
            spill();
    }
}

void ReplySpool::spill()
{
    if (!m_ok)
        return;
    if (!m_file) {
        auto file = std::make_shared<QTemporaryFile>();
        if (!file->open()) {
            m_ok = false;
            return;
        }
        m_file = std::move(file);
    }
    if (m_file->write(m_buffer) != m_buffer.size())
        m_ok = false;
    m_spilled += m_buffer.size();
    m_buffer = QByteArray();
}

void ReplySpool::fill(HttpResponse& response)
{
    if (!m_file) {
        response.body = m_buffer;
        return;
    }
    spill();
    if (!m_ok || !m_file->seek(0)) {
        response = HttpResponse::json(500, "{\"code\":\"XX000\",\"message\":\"could not hold the "
                                           "reply\",\"details\":null,\"hint\":null}");
        return;
    }
    response.streamBody(m_file, m_spilled);
}
