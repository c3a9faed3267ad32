/*
 * Reads the parts of a request that the table methods share and builds replies they have in
 * common. Reading goes from the URL query and the Prefer header to the output columns, and for a
 * scoped request on to the caller's WHERE clause. The first step that fails ends it, and its
 * PgError becomes the result.
 */
#include "RestRequest.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace RestRequest {

PgError internalError(const QString& message)
{
    return PgError{500, u"XX000"_s, message, QJsonValue::Null, QJsonValue::Null};
}

PgError writeFailure(int code)
{
    // The low byte of an extended result code is its primary code, so extended forms of
    // SQLITE_FULL match too.
    if ((code & 0xff) == SQLITE_FULL)
        return PgError{503, u"53100"_s, u"the server's disk is full"_s, QJsonValue::Null,
                       QJsonValue::Null};
    // SQLITE_OK here means that SQLite recorded no error, and its own text for that code would not
    // tell the client of a failure.
    if (code == SQLITE_OK)
        return internalError(u"the change could not be written"_s);
    return internalError(QString::fromUtf8(sqlite3_errstr(code)));
}

HttpResponse rowsResponse(int status, const QByteArray& body, const Preferences& prefs)
{
    HttpResponse r = HttpResponse::json(status, body);
    if (!prefs.applied.isEmpty())
        r.setHeader("Preference-Applied", prefs.applied.join(", "));
    return r;
}

Parsed<TableRequest> readTableRequest(const HttpRequest& request, const Table& table)
{
    auto parsed = parseRestQuery(request.query);
    if (const auto* e = errorOf(parsed))
        return *e;
    TableRequest read{std::get<RestQuery>(std::move(parsed)),
                      parsePreferences(request.headerValues("prefer")),
                      {}};
    auto selected = resolveSelect(table, read.query);
    if (const auto* e = errorOf(selected))
        return *e;
    read.outputs = std::get<QList<OutputColumn>>(std::move(selected));
    return read;
}

Parsed<SqlFragment> callerWhere(const Table& table, const RestQuery& q, const Caller& caller)
{
    return buildWhere(table, q.filters, caller.authenticated ? caller.userId : QString());
}

Parsed<ScopedRequest> readScopedRequest(const HttpRequest& request, const Table& table,
                                        const Caller& caller)
{
    auto read = readTableRequest(request, table);
    if (const auto* e = errorOf(read))
        return *e;
    // The filters are read from the query inside `read`, so `read` is moved into the result only
    // after this.
    auto where = callerWhere(table, std::get<TableRequest>(read).query, caller);
    if (const auto* e = errorOf(where))
        return *e;
    return ScopedRequest{std::get<TableRequest>(std::move(read)),
                         std::get<SqlFragment>(std::move(where))};
}

} // namespace RestRequest
