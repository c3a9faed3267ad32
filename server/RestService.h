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
    void appendField(ValueCodec::JsonWriter& json, const Statement& row, int i) const
    {
        const Field& f = m_fields.at(i);
        if (f.col < 0)
            json.appendRaw(f.head); // the known value is in the head
        else
            json.appendField(f.shortHead, f.head, f.type, row, f.col);
    }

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
    // one-element JSON array, or "[]" when there is none.
    static HttpResponse rowById(Database& db, const Table& table, const QString& id);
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
