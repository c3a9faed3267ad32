#pragma once

#include "Database.h"
#include "RestService.h"

#include <QIODevice>

#include <memory>
#include <optional>

// Writes the rows a statement steps to as a JSON array (or, `array` false, a lone object), a
// piece at a time: a piece stops once it reaches its size, inside a row too, and the next goes
// on from there, so no reply is ever held whole.
class RowWriter final
{
public:
    enum class Result
    {
        Full, // `out` reached its size; rows are left
        Done,
        Failed // a step failed
    };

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
    int m_field = -1; // the next field of the row being written; -1 between rows
    qint64 m_rows = 0;
};

// A write's reply body: kept in memory up to a bound, past it moved to a temporary file that is
// sent as the client takes it, so a write returning many or wide rows is never held whole. A
// write's rows cannot wait for the client, as its transaction must end first.
class ReplySpool final
{
public:
    static constexpr qsizetype kHeldBytes = 512 * 1024;

    explicit ReplySpool(QByteArrayView start = {})
        : m_buffer(start.toByteArray())
    {}

    void append(QByteArrayView bytes);
    // A row, a field at a time, moving to the file as the bound is passed.
    void appendRow(const RowJson& rowJson, const Statement& row);
    // False when the file could not be written.
    bool ok() const { return m_ok; }
    // Puts the body into `response`, whole or as the file.
    void fill(HttpResponse& response);

private:
    void spill();

    QByteArray m_buffer;
    std::shared_ptr<QIODevice> m_file;
    qint64 m_spilled = 0;
    bool m_ok = true;
};

// A reply body of rows made as the client takes it. It reads on a connection of its own, in one
// read transaction, so the rows are those of the moment the reply began whatever is written
// meanwhile; the transaction ends with the last row.
class RowStream final : public QIODevice
{
public:
    RowStream(std::unique_ptr<Database> reader, Statement statement, RowWriter writer);
    ~RowStream() override;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void finish();

    std::unique_ptr<Database> m_reader; // outlives the statement
    std::optional<Statement> m_statement;
    RowWriter m_writer;
    QByteArray m_pending;
    qsizetype m_pendingAt = 0;
    bool m_done = false;
};
