#pragma once

#include "Database.h"
#include "Schema.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <array>
#include <cstring>
#include <limits>
#include <optional>

// Conversions between wire values and stored values, by column type, as PostgreSQL would do them.
namespace ValueCodec {

struct Outcome
{
    bool ok = true;
    SqlValue value;
    QString sqlState; // "22P02" and friends when !ok
    QString message;
};

// A JSON body value for a column. null gives NULL.
Outcome fromJson(const Column& column, const QJsonValue& json);
// The text of a filter value (after "eq." etc.) for a column.
Outcome fromText(const Column& column, const QString& text);

// UUID in PostgreSQL's output form (lower case, hyphens); accepts either case, braces, no hyphens.
std::optional<QString> normalizeUuid(QStringView text);
// timestamptz in PostgreSQL/PostgREST output form, UTC: "2026-12-15T03:33:01.5+00:00".
std::optional<QString> normalizeTimestamp(QStringView text);
std::optional<qint64> timestampMicros(QStringView normalized);
QString timestampFromMicros(qint64 microsSinceEpoch);
QString nowTimestamp();
QString randomUuid();

// Appends JSON to a QByteArray through a cursor in its spare room, growing it by doubling:
// one size check per value rather than one per piece, which is what a thousand-row reply
// spends its time on. The array holds exactly what was written once the writer is gone, and
// must not be touched while the writer lives.
class JsonWriter final
{
public:
    explicit JsonWriter(QByteArray& out);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // At least `bytes` writable bytes at the cursor; finish() moves the cursor past them.
    char* room(qsizetype bytes) { return m_end - m_cursor >= bytes ? m_cursor : grow(bytes); }
    void finish(char* end) { m_cursor = end; }
    // Bytes the array holds so far.
    qsizetype written() const { return m_cursor - m_out.constData(); }

    void appendRaw(QByteArrayView bytes)
    {
        char* p = room(bytes.size());
        std::memcpy(p, bytes.data(), size_t(bytes.size()));
        m_cursor = p + bytes.size();
    }
    void appendUtf8(QByteArrayView utf8); // as a JSON string
    // A piece of a JSON string's text, escaped, without the quotes.
    void appendUtf8Part(QByteArrayView utf8);
    void appendInteger(qint64 value);
    // The JSON form of column `col` of the current row.
    void appendColumn(ColumnType type, const Statement& row, int col);

    // Keys this long or shorter are copied as one block, with no branch on their length.
    static constexpr qsizetype kKeyBlock = 32;
    using KeyBlock = std::array<char, kKeyBlock>;
    // One field of a row's object: `key` (its '{' or ',', the quoted name and ':'), which
    // `block` holds too when it fits, then column `col`'s value. A reply's rows are made of
    // these, so a text field is read and written in this one call. A text longer than `widest`
    // bytes is not written (false), for the caller to write in pieces.
    bool appendField(const KeyBlock& block, QByteArrayView key, ColumnType type,
                     const Statement& row, int col,
                     qsizetype widest = std::numeric_limits<qsizetype>::max());

private:
    char* grow(qsizetype bytes);

    QByteArray& m_out;
    // Kept as pointers into the array's own bytes: QByteArray::data() checks for sharing on
    // every call, which a writer that owns the array's spare room need not pay.
    char* m_cursor;
    char* m_end;
};

// Appends the JSON form of column `col` of the current row to `out`.
void appendJson(QByteArray& out, ColumnType type, const Statement& row, int col);
void appendJsonString(QByteArray& out, QStringView text);
void appendJsonUtf8(QByteArray& out, QByteArrayView utf8);
// A JSON value from a stored value (for replies built in code, not streamed rows).
QJsonValue toJson(ColumnType type, const SqlValue& value);

} // namespace ValueCodec
