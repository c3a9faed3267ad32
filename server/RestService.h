#pragma once

#include "PostgrestQuery.h"
#include "ServerContext.h"

namespace ValueCodec {
class JsonWriter;
}

// PostgREST-style table access (/rest/v1/<table>) over the whitelisted schema, scoped to the
// caller.
class RestService final
{
public:
    explicit RestService(ServerContext& context)
        : m_ctx(context)
    {}

    HttpResponse handle(const HttpRequest& request, const QString& tableName, const Caller& caller);

    // Shared with the remote procedures, which answer rows in the same form.
    static void appendRow(QByteArray& out, const Table& table, const QList<OutputColumn>& columns,
                          const Statement& row, bool rowHasAllColumns);
    static void appendRow(ValueCodec::JsonWriter& json, const Table& table,
                          const QList<OutputColumn>& columns, const Statement& row,
                          bool rowHasAllColumns);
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
