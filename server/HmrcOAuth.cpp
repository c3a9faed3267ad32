// HMRC's OAuth service: the consent page that grants a single-use code, the browser's way back
// to the app, and the code and refresh exchanges for tokens.
#include "HmrcMtdFunction.h"

#include "HmrcSandbox.h"
#include "LogText.h"

#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace HmrcMtdFunction {

namespace {

constexpr qint64 codeLifetimeSeconds = 600;
// 14400 seconds. The same constant sets the stored expiry and the expires_in sent to the client,
// which keeps the two in step.
constexpr qint64 accessLifetimeSeconds = 4 * 3600;

// Only the title is escaped. inner goes in as markup, so a caller must escape any request value it
// puts there, as consent does for its hidden fields.
HttpResponse htmlPage(int status, const QString& title, const QString& inner)
{
    return HttpResponse::page(
        status, u"<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>"_s
                    + title.toHtmlEscaped()
                    + u"</title><style>body{font:15px system-ui,sans-serif;background:#eef;"
                      "padding:10vh 20vw}button{padding:9px 16px;font-size:15px;margin-right:8px}"
                      "</style></head><body><main>"_s
                    + inner + u"</main></body></html>"_s);
}

// Adds a new pair to the sandbox, so the caller must hold its mutex. The access token is stored
// with its owner and expiry, the refresh token with its owner only: it ends by being used, not by
// time.
QJsonObject issueTokens(const QString& userId)
{
    Sandbox& s = sandbox();
    const QString accessToken = randomToken(24);
    const QString refreshToken = randomToken(24);
    s.access.insert(accessToken, {userId, nowSeconds() + accessLifetimeSeconds});
    s.refresh.insert(refreshToken, userId);
    return {{u"access_token"_s, accessToken},
            {u"refresh_token"_s, refreshToken},
            {u"token_type"_s, u"bearer"_s},
            {u"expires_in"_s, accessLifetimeSeconds},
            {u"scope"_s, u"read:self-assessment write:self-assessment"_s}};
}

} // namespace

// Runs under the lock taken in handle. A code is stored with nothing but its expiry, so the tokens
// belong to the user who makes the exchange.
QJsonObject tokenAction(const ServerContext& context, const QString& userId,
                        const QJsonObject& request)
{
    Sandbox& s = sandbox();
    const QString code = request.value(u"code").toString();
    const QString expected = context.baseUrl + u"/functions/v1/hmrc-mtd"_s;
    const auto found = s.codes.constFind(code);
    // Settled before the removal below, which invalidates found. The expiry second itself still
    // counts: a code made at 1000 is accepted at 1600 and refused at 1601.
    const bool valid = !code.isEmpty() && found != s.codes.constEnd() && *found >= nowSeconds();
    s.codes.remove(code); // single use, spent even by a refused exchange
    if (!valid || request.value(u"redirect_uri").toString() != expected)
        return reply(400, QJsonObject{{u"error"_s, u"invalid_grant"_s},
                                      {u"error_description"_s, u"code is invalid"_s}});
    return issueTokens(userId);
}

QJsonObject refreshAction(const QString& userId, const QJsonObject& request)
{
    Sandbox& s = sandbox();
    const QString token = request.value(u"refresh_token").toString();
    const auto found = s.refresh.constFind(token);
    // An unknown token and one owned by another user get the same answer. The removal comes after
    // this test, so a refused attempt does not spend the owner's token.
    if (token.isEmpty() || found == s.refresh.constEnd() || *found != userId)
        return reply(400, QJsonObject{{u"error"_s, u"invalid_grant"_s},
                                      {u"error_description"_s, u"refresh_token is invalid"_s}});
    s.refresh.remove(token); // rotating: each refresh token works once
    return issueTokens(userId);
}

// Passes on only code, state and error, and only those present, so a cancelled consent reaches the
// app as an error. The first configured app scheme is used, or the built-in one when none is
// configured.
HttpResponse redirect(ServerContext& context, const HttpRequest& request)
{
    const QUrlQuery query(QString::fromUtf8(request.query));
    const QString scheme = context.appSchemes.value(0, u"app.workloom.desktop"_s);
    QUrlQuery forward;
    for (const QString& name : {u"code"_s, u"state"_s, u"error"_s}) {
        if (query.hasQueryItem(name))
            forward.addQueryItem(name, query.queryItemValue(name, QUrl::FullyDecoded));
    }
    QUrl target;
    target.setScheme(scheme);
    target.setHost(u"hmrc-callback"_s);
    target.setQuery(forward);
    // The code is replaced by fixed text, so its value stays out of the log.
    std::fprintf(stderr, "hmrc-mtd consent redirect -> %s://hmrc-callback code=[redacted]\n",
                 LogText::escaped(scheme).constData());
    return HttpResponse::redirect(target.toString(QUrl::FullyEncoded));
}

// Serves both steps of the consent page: GET shows the form, POST handles the decision. Nothing is
// remembered between them, so the parameters come from the query or the body and pass the same
// checks each time.
HttpResponse consent(ServerContext& context, const HttpRequest& request)
{
    const bool post = request.method == "POST";
    if (!post && request.method != "GET")
        return htmlPage(405, u"Not allowed"_s, u"<p>Use GET or POST.</p>"_s);
    const QUrlQuery query(QString::fromUtf8(post ? request.body : request.query));
    const auto value = [&query](const QString& name) {
        return query.queryItemValue(name, QUrl::FullyDecoded);
    };
    const QString redirectUri = value(u"redirect_uri"_s);
    const QString state = value(u"state"_s);
    // Only this function may receive the code: no open redirect.
    if (value(u"response_type"_s) != u"code" || value(u"client_id"_s).isEmpty()
        || !value(u"scope"_s).contains(u"write:self-assessment")
        || redirectUri != context.baseUrl + u"/functions/v1/hmrc-mtd"_s)
        return htmlPage(400, u"Invalid request"_s, u"<p>The sign-in request is not valid.</p>"_s);
    // The hidden fields carry the request over to the POST, which would fail the checks above
    // without them. The values come from the browser and are escaped to stay inside their
    // attributes.
    if (!post) {
        QString hidden;
        for (const QString& name :
             {u"response_type"_s, u"client_id"_s, u"scope"_s, u"state"_s, u"redirect_uri"_s}) {
            hidden += u"<input type=\"hidden\" name=\""_s + name + u"\" value=\""_s
                      + value(name).toHtmlEscaped() + u"\">"_s;
        }
        return htmlPage(200, u"HMRC sandbox: grant authority"_s,
                        u"<h1>Grant authority</h1><p>Workloom wants to view and change your "
                        u"Self Assessment information.</p><form method=\"post\">"_s
                            + hidden
                            + u"<button name=\"decision\" value=\"grant\">Grant authority"
                              u"</button><button name=\"decision\" value=\"deny\">Cancel"
                              u"</button></form>"_s);
    }
    QUrlQuery back;
    // Anything but "grant", a missing decision included, counts as a refusal and makes no code.
    if (value(u"decision"_s) == u"grant") {
        const QString code = randomToken(16);
        {
            // Unlike tokenAction, this does not run under the lock taken in handle, so it takes
            // the mutex itself, just for the insert.
            QMutexLocker lock(&sandbox().mutex);
            sandbox().codes.insert(code, nowSeconds() + codeLifetimeSeconds);
        }
        back.addQueryItem(u"code"_s, code);
    } else {
        back.addQueryItem(u"error"_s, u"access_denied"_s);
    }
    // Sent back for a grant and a refusal alike, so the app can match the answer to its request.
    back.addQueryItem(u"state"_s, state);
    QUrl target(redirectUri);
    target.setQuery(back);
    return HttpResponse::redirect(target.toString(QUrl::FullyEncoded));
}

} // namespace HmrcMtdFunction
