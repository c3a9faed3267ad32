#pragma once

// What the table requests of RestService share: reading a request's query, preferences and
// outputs, scoping it to the caller, and the replies they give.
#include "PostgrestQuery.h"
#include "ServerContext.h"

#include <variant>

namespace RestRequest {

template <typename T>
const PgError* errorOf(const Parsed<T>& parsed)
{
    return std::get_if<PgError>(&parsed);
}

PgError internalError(const QString& message);
// A write the database could not make, from SQLite's result code for it (Database::failure()):
// on a full disk a 503, as a retry can succeed once there is room.
PgError writeFailure(int code);
HttpResponse rowsResponse(int status, const QByteArray& body, const Preferences& prefs);

// What every table request reads before the table: its query, the Prefer header and the columns
// its reply returns.
struct TableRequest
{
    RestQuery query;
    Preferences prefs;
    QList<OutputColumn> outputs;
};

Parsed<TableRequest> readTableRequest(const HttpRequest& request, const Table& table);
// The filters as SQL over the caller's own rows. The anon role sees no row: an empty owner id
// matches nothing.
Parsed<SqlFragment> callerWhere(const Table& table, const RestQuery& q, const Caller& caller);

// A read's or a delete's request, its filters over the caller's rows at once; a change reads its
// body before its filters.
struct ScopedRequest
{
    TableRequest read;
    SqlFragment where;
};

Parsed<ScopedRequest> readScopedRequest(const HttpRequest& request, const Table& table,
                                        const Caller& caller);

} // namespace RestRequest
