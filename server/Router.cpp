/*
 * Takes each request to the handler for its path prefix and finishes the reply on the way out.
 * handle() decodes the path, lets route() choose a handler and passes the result through
 * complete(), which adds the CORS header and writes the log line, at once or when a deferred reply
 * arrives. checkHead() can refuse a request with a body from its head alone, sharing checkApiKey()
 * and restCaller() with route(), so REST and auth requests meet the same tests at both points.
 * Handlers get the decoded path with its prefix cut off.
 */
#include "Router.h"

#include "HmrcMtdFunction.h"

#include "StripeConnectFunction.h"

#include "LogText.h"
#include "RowStream.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// For failures of the API key itself, which carry no error code; bearer token failures have one
// and go through pgErrorResponse() in restCaller().
HttpResponse gatewayError(const QString& message, const QString& hint)
{
    const QJsonObject body{{u"message"_s, message}, {u"hint"_s, hint}};
    return HttpResponse::json(401, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void addCors(HttpResponse& r)
{
    r.setHeader("Access-Control-Allow-Origin", "*");
}

// Only method, path and status are logged: queries, headers and bodies may carry secrets.
QByteArray logPathOf(const HttpRequest& request, const QString& decoded)
{
    // The prefix is tested on the decoded path, but an auth path is logged in its undecoded form.
    return LogText::escaped(decoded.startsWith(u"/auth/v1/") ? QString::fromUtf8(request.path)
                                                             : decoded);
}

// The auth routes the gateway lets through without an API key.
bool isOpenAuthRoute(const QString& sub)
{
    return sub == u"authorize" || sub == u"callback" || sub == u"verify";
}

} // namespace

Router::Router(ServerContext& context)
    : m_ctx(context)
    , m_rest(context)
    , m_rpc(context)
    , m_auth(context)
    , m_storage(context)
    , m_functions(context)
{}

void Router::complete(HttpResponse& response, const QByteArray& method, const QByteArray& logPath,
                      qint64 elapsedMs) const
{
    // Added here and not in the handlers, so refusals and 404s carry it too; without it a browser
    // keeps a cross-origin reply from the page.
    addCors(response);
    std::fprintf(stderr, "%s %s %d %lldms\n", LogText::escaped(method).constData(),
                 logPath.constData(), response.status, static_cast<long long>(elapsedMs));
    // Once the request's statements are done and its reply is on its way.
    if (m_ctx.db && m_ctx.db->statisticsDue()) {
        // A zero timer runs from the event loop, after the current call has returned. Several
        // replies can each queue one before the first runs, so statisticsDue() is asked again
        // inside.
        QTimer::singleShot(0, [db = m_ctx.db] {
            if (db->statisticsDue())
                db->refreshStatistics();
        });
    }
}

HttpResponse Router::handle(const HttpRequest& request)
{
    QElapsedTimer timer;
    timer.start();
    const QString path = percentDecode(request.path, false);
    HttpResponse response = route(request, path);
    const QByteArray logPath = logPathOf(request, path);
    // A deferred reply has no final status yet, so its start function is wrapped and complete()
    // runs when the finished response comes in. The lambdas hold copies of the method, log path
    // and timer, not the request reference, which need not last that long. The copied timer keeps
    // its starting point, so the logged time includes the wait.
    if (response.isDeferred()) {
        auto start = std::move(response.deferred);
        return HttpResponse::later([this, start = std::move(start), method = request.method,
                                    logPath, timer](const HttpResponse::Finish& send) {
            start([this, send, method, logPath, timer](HttpResponse finished) {
                complete(finished, method, logPath, timer.elapsed());
                send(std::move(finished));
            });
        });
    }
    complete(response, request.method, logPath, timer.elapsed());
    return response;
}

std::optional<HttpResponse> Router::checkHead(const HttpRequest& head, qint64 bodyLength)
{
    // A request without a body gets the same answers from its handler; this is for the bytes
    // a refused request would otherwise make us read and hold.
    if (bodyLength <= 0 || head.method == "OPTIONS")
        return std::nullopt;
    const QString path = percentDecode(head.path, false);
    std::optional<HttpResponse> refused;
    if (path.startsWith(u"/rest/v1/")) {
        // The key comes before the bearer token, as in route(), so a request failing both gets the
        // same answer here. The caller is only a by-product; route() works it out again.
        refused = checkApiKey(head);
        Caller caller;
        if (!refused)
            refused = restCaller(head, &caller);
    } else if (path.startsWith(u"/auth/v1/")) {
        if (!isOpenAuthRoute(path.mid(9)))
            refused = checkApiKey(head);
    } else if (path.startsWith(u"/storage/v1/")) {
        refused = m_storage.checkHead(head, path.mid(12), bodyLength);
    } else if (path.startsWith(u"/functions/v1/")) {
        refused = m_functions.checkHead(head, path.mid(14));
    }
    // A refusal does not pass through handle(), so it gets its header and log line here, with 0 as
    // its time.
    if (refused)
        complete(*refused, head.method, logPathOf(head, path), 0);
    return refused;
}

std::optional<HttpResponse> Router::checkApiKey(const HttpRequest& request) const
{
    QByteArray key = request.header("apikey");
    // The query is searched only when the header gives no key. The loop does not stop at a match,
    // so of "apikey=a&apikey=b" the last, b, is used.
    if (key.isNull()) {
        for (const QByteArray& pair : request.query.split('&')) {
            if (pair.startsWith("apikey="))
                key = percentDecode(pair.mid(7), true).toUtf8();
        }
    }
    if (key.isNull())
        return gatewayError(u"No API key found in request"_s,
                            u"No `apikey` request header or url param was found."_s);
    const QByteArray& expected = m_ctx.secrets.anonKey;
    // Differences are gathered with OR instead of returning at the first, so the time taken does
    // not tell where the keys part. The loop covers only the shared length, so unequal lengths
    // must start at 1: "abc" against "abcd" matches in three bytes and is still refused.
    unsigned char diff = key.size() == expected.size() ? 0 : 1;
    for (qsizetype i = 0; i < key.size() && i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(key.at(i) ^ expected.at(i));
    if (diff)
        return gatewayError(u"Invalid API key"_s,
                            u"Double check your Supabase `anon` or `service_role` API key."_s);
    return std::nullopt;
}

std::optional<HttpResponse> Router::restCaller(const HttpRequest& request, Caller* caller) const
{
    const BearerCheck check = checkBearer(request, m_ctx.secrets.jwtSecret);
    if (check.kind == BearerCheck::Kind::Ok) {
        *caller = check.caller;
        return std::nullopt;
    }
    // No bearer token is not an error: the request goes on with a default Caller. A token that is
    // present but fails is refused below, and `*caller` is left untouched.
    if (check.kind == BearerCheck::Kind::Missing) {
        *caller = Caller{};
        return std::nullopt;
    }
    // Time claims are claim errors (PGRST303); the rest fail to decode (PGRST301).
    const bool claims =
        check.kind == BearerCheck::Kind::Expired || check.kind == BearerCheck::Kind::Premature;
    HttpResponse r = pgErrorResponse(PgError{401, claims ? u"PGRST303"_s : u"PGRST301"_s,
                                             check.message, QJsonValue::Null, QJsonValue::Null});
    r.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\""
                                        + check.message.toUtf8() + '"');
    return r;
}

HttpResponse Router::route(const HttpRequest& request, const QString& path)
{
    // Comes before the key checks because a browser's preflight does not carry the apikey or
    // authorization headers. It is answered for every path, even unknown ones; complete() adds the
    // allowed origin.
    if (request.method == "OPTIONS") {
        HttpResponse r = HttpResponse::empty(200);
        r.body = "ok";
        r.setHeader("Access-Control-Allow-Headers",
                    "authorization, x-client-info, apikey, content-type, prefer, x-upsert");
        r.setHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
        return r;
    }
    if (path.startsWith(u"/rest/v1/")) {
        if (auto refused = checkApiKey(request))
            return *refused;
        Caller caller;
        if (auto refused = restCaller(request, &caller))
            return *refused;
        const QString rest = path.mid(9);
        // The reply files a write makes count against its caller's share.
        const SpoolBudget::Scope owner(m_ctx.spool, shareOwner(caller, request.peer));
        // Tested before the table handler, which would otherwise take the text as a table name:
        // "/rest/v1/rpc/foo" leaves "rpc/foo", and the procedure handler gets "foo".
        if (rest.startsWith(u"rpc/"))
            return m_rpc.handle(request, rest.mid(4), caller);
        return m_rest.handle(request, rest, caller);
    }
    if (path.startsWith(u"/auth/v1/")) {
        const QString sub = path.mid(9);
        if (!isOpenAuthRoute(sub)) {
            if (auto refused = checkApiKey(request))
                return *refused;
        }
        return m_auth.handle(request, sub);
    }
    if (path.startsWith(u"/storage/v1/"))
        return m_storage.handle(request, path.mid(12));
    // The browser arrives here from HMRC's consent page without a backend session.
    if (path == u"/functions/v1/hmrc-mtd" && request.method == "GET")
        return HmrcMtdFunction::redirect(m_ctx, request);
    // Must follow the GET test above, whose path has this prefix too; other methods on that path
    // are handled here.
    if (path.startsWith(u"/functions/v1/"))
        return m_functions.handle(request, path.mid(14));
    if (path == u"/hmrc-stand-in/oauth/authorize")
        return HmrcMtdFunction::consent(m_ctx, request);
    // The prefix is 21 characters long, so pay() gets what follows "pay/".
    if (path.startsWith(u"/stripe-stand-in/pay/"))
        return StripeConnectFunction::pay(m_ctx, request, path.mid(21));
    return HttpResponse::json(404, R"({"message":"no Route matched with those values"})");
}
