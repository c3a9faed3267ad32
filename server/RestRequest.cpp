#include "RestRequest.h"

using namespace Qt::StringLiterals;

namespace RestRequest {

PgError internalError(const QString& message)
{
    return PgError{500, u"XX000"_s, message, QJsonValue::Null, QJsonValue::Null};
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
    auto where = callerWhere(table, std::get<TableRequest>(read).query, caller);
    if (const auto* e = errorOf(where))
        return *e;
    return ScopedRequest{std::get<TableRequest>(std::move(read)),
                         std::get<SqlFragment>(std::move(where))};
}

} // namespace RestRequest
