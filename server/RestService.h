#pragma once

#include "PostgrestQuery.h"
#include "ServerContext.h"

#include "ValueCodec.h"

#include <array>
#include <cstring>

// A row's JSON object for a fixed list of output columns: each key with the separator before
// it is made once, so writing a row is copies and values alone.
class RowJson final
{
public:
    // `rowHasAllColumns`: the statement returns every table column in order (RETURNING *),
    // else the columns columnList() names for `columns`.
    // `known`, when not -1, is the column columnList() left out as known; `knownValue` its
    // value, written in its place.
    RowJson(const Table& table, const QList<OutputColumn>& columns, bool rowHasAllColumns,
            int known = -1, const QString& knownValue = {});

    void append(ValueCodec::JsonWriter& json, const Statement& row) const;
    void append(QByteArray& out, const Statement& row) const;
    int fieldCount() const { return int(m_fields.size()); }
    // Field `i`'s key (opening the object for the first) and value; the caller closes the object.
    // A value of more than `widest` bytes is not written (false): appendPart() writes it.
    bool appendField(ValueCodec::JsonWriter& json, const Statement& row, int i,
                     qsizetype widest = std::numeric_limits<qsizetype>::max()) const
    {
        const Field& f = m_fields.at(i);
        if (f.col >= 0)
            return json.appendField(f.shortHead, f.head, f.type, row, f.col, widest);
        json.appendRaw(f.head); // the known value is in the head
        return true;
    }
    // The next piece of field `i`, at most `most` bytes of its value from `*at` on (0 for its
    // start, with its key); true once the field is whole, `*at` back at 0.
    bool appendPart(ValueCodec::JsonWriter& json, const Statement& row, int i, qsizetype* at,
                    qsizetype most) const;

private:
    static constexpr qsizetype kShortHead = ValueCodec::JsonWriter::kKeyBlock;
    struct Field
    {
        ValueCodec::JsonWriter::KeyBlock shortHead{};
        QByteArray head; // '{' or ',' then the quoted key and ':'
        ColumnType type;
        int col; // -1: a known value, which follows the key in `head`
    };
    QList<Field> m_fields;
};

// PostgREST-style table access (/rest/v1/<table>) over the whitelisted schema, scoped to the
// caller.
class RestService final
{
public:
    explicit RestService(ServerContext& context)
        : m_ctx(context)
    {}

    HttpResponse handle(const HttpRequest& request, const QString& tableName, const Caller& caller);

    // Shared with the remote procedures, which answer rows in the same form: the row `id` as a
    // one-element JSON array, or "[]" when there is none; a 503 when it cannot be kept, which a
    // write checks before it commits.
    static HttpResponse rowById(Database& db, SpoolBudget* spool, const Table& table,
                                const QString& id);
    static PgError constraintError(const Table& table, int sqliteCode, const QString& detail = {});
    static PgError rlsError(const Table& table, bool anonymous, bool usingClause = false);
    static HttpResponse errorResponse(const PgError& error);
    static bool userExists(Database& db, const QString& userId);
    static PgError missingUserError(const Table& table, const QString& userId);
    static PgError missingUserError(const QString& tableName, const QString& userId);

private:
    HttpResponse get(const HttpRequest& request, const Table& table, const Caller& caller);
    HttpResponse post(const HttpRequest& request, const Table& table, const Caller& caller);
    HttpResponse patch(const HttpRequest& request, const Table& table, const Caller& caller);
    HttpResponse remove(const HttpRequest& request, const Table& table, const Caller& caller);

    ServerContext& m_ctx;
};
