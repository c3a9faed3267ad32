// The local stand-in for a provider's browser sign-in: a small page where the user confirms
// which e-mail address signs in, then the implicit-flow redirect with the tokens in the fragment.
#include "AuthService.h"

#include "ValueCodec.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kFlowSeconds = 600;
const QStringList kProviders = {u"apple"_s, u"google"_s};

QString formEncode(const QList<std::pair<QString, QString>>& items)
{
    QStringList parts;
    for (const auto& [k, v] : items)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(k)) + u'='
                + QString::fromLatin1(QUrl::toPercentEncoding(v));
    return parts.join(u'&');
}

QMap<QString, QString> parseForm(const QByteArray& body)
{
    QMap<QString, QString> out;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq <= 0)
            continue;
        out.insert(percentDecode(pair.left(eq), true), percentDecode(pair.mid(eq + 1), true));
    }
    return out;
}

HttpResponse htmlPage(int status, const QString& title, const QString& inner)
{
    const QString html = u"<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                         "<meta name=\"viewport\" content=\"width=device-width\">"
                         "<title>"_s + title.toHtmlEscaped()
        + u"</title><style>body{font:15px system-ui,sans-serif;background:#f4f2ee;color:#222;"
          "display:flex;justify-content:center;padding-top:12vh}main{background:#fff;"
          "border-radius:12px;padding:28px 32px;width:340px;box-shadow:0 2px 12px #0002}"
          "input{width:100%;box-sizing:border-box;padding:9px;margin:8px 0 14px;font-size:15px}"
          "button{padding:9px 16px;font-size:15px;margin-right:8px}.err{color:#b00020}</style>"
          "</head><body><main>"_s
        + inner + u"</main></body></html>"_s;
    HttpResponse r;
    r.status = status;
    r.body = html.toUtf8();
    r.setHeader("Content-Type", "text/html; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("Referrer-Policy", "no-referrer");
    r.setHeader("X-Frame-Options", "DENY");
    r.setHeader("Content-Security-Policy",
                "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                "frame-ancestors 'none'");
    return r;
}

HttpResponse redirect(const QString& location)
{
    HttpResponse r = HttpResponse::empty(302);
    r.setHeader("Location", location.toUtf8());
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("Referrer-Policy", "no-referrer");
    return r;
}

QString providerLabel(const QString& provider)
{
    return provider == u"apple" ? u"Apple"_s : u"Google"_s;
}

} // namespace

bool AuthService::redirectAllowed(const QString& redirectTo) const
{
    const QUrl url(redirectTo, QUrl::StrictMode);
    if (!url.isValid() || url.hasFragment() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    // The app's own callback scheme...
    for (const QString& app : m_ctx.appSchemes) {
        if (scheme == app.toLower())
            return url.host() == u"login-callback";
    }
    // ...or a loopback address literal, never a host name another machine could answer for.
    if (scheme == u"http" || scheme == u"https") {
        QHostAddress host;
        return host.setAddress(url.host()) && host.isLoopback();
    }
    return false;
}

HttpResponse AuthService::authorizePage(const HttpRequest& request)
{
    const QUrlQuery query(QString::fromUtf8(request.query));
    const QString provider = query.queryItemValue(u"provider"_s, QUrl::FullyDecoded);
    const QString redirectTo = query.queryItemValue(u"redirect_to"_s, QUrl::FullyDecoded);
    if (!kProviders.contains(provider))
        return authError(request, 400, u"validation_failed"_s,
                         u"Unsupported provider: provider is not enabled"_s);
    if (!redirectAllowed(redirectTo))
        return authError(request, 400, u"validation_failed"_s,
                         u"redirect_to is not an allowed address for this sign-in"_s);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (auto it = m_flows.begin(); it != m_flows.end();)
        it = it->expiresAt < now ? m_flows.erase(it) : std::next(it);
    if (m_flows.size() > 1000)
        m_flows.clear();
    const QString flowId = QString::fromLatin1(Secrets::randomToken(24));
    m_flows.insert(flowId, Flow{provider, redirectTo, now + kFlowSeconds});
    const QString label = providerLabel(provider);
    return htmlPage(200, u"Sign in with "_s + label,
                    u"<h2>Sign in with "_s + label.toHtmlEscaped()
                        + u"</h2><p>This is Workloom's local sign-in. Enter the e-mail address of "
                          "your "_s
                        + label.toHtmlEscaped()
                        + u" account to continue.</p><form method=\"post\" action=\"authorize\">"
                          "<input type=\"hidden\" name=\"flow\" value=\""_s
                        + flowId
                        + u"\"><label>E-mail<input type=\"email\" name=\"email\" required "
                          "autofocus></label><button type=\"submit\" name=\"action\" "
                          "value=\"confirm\">Continue</button><button type=\"submit\" "
                          "name=\"action\" value=\"cancel\" formnovalidate>Cancel</button>"
                          "</form>"_s);
}

HttpResponse AuthService::authorizeConfirm(const HttpRequest& request)
{
    const QMap<QString, QString> form = parseForm(request.body);
    const QString flowId = form.value(u"flow"_s);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    auto it = m_flows.find(flowId);
    if (flowId.isEmpty() || it == m_flows.end() || it->expiresAt < now)
        return htmlPage(400, u"Sign-in expired"_s,
                        u"<h2>This sign-in has expired</h2><p>Go back to Workloom and start "
                        "again.</p>"_s);
    const Flow flow = *it;
    auto errorRedirect = [&](const QString& error, const QString& code, const QString& text) {
        const QString params = formEncode({{u"error"_s, error},
                                           {u"error_code"_s, code},
                                           {u"error_description"_s, text}});
        const QChar joiner = flow.redirectTo.contains(u'?') ? u'&' : u'?';
        return redirect(flow.redirectTo + joiner + params + u'#' + params + u"&sb=");
    };
    if (form.value(u"action"_s) == u"cancel") {
        m_flows.remove(flowId);
        return errorRedirect(u"access_denied"_s, u"access_denied"_s,
                             u"The user cancelled the sign-in"_s);
    }
    const QString email = normalizeEmail(form.value(u"email"_s));
    const QString label = providerLabel(flow.provider);
    auto again = [&](const QString& message) {
        return htmlPage(400, u"Sign in with "_s + label,
                        u"<h2>Sign in with "_s + label.toHtmlEscaped() + u"</h2><p class=\"err\">"
                            + message.toHtmlEscaped()
                            + u"</p><form method=\"post\" action=\"authorize\"><input "
                              "type=\"hidden\" name=\"flow\" value=\""
                            + flowId.toHtmlEscaped()
                            + u"\"><label>E-mail<input type=\"email\" name=\"email\" value=\""
                            + email.toHtmlEscaped()
                            + u"\" required autofocus></label><button type=\"submit\" "
                              "name=\"action\" value=\"confirm\">Continue</button><button "
                              "type=\"submit\" name=\"action\" value=\"cancel\" "
                              "formnovalidate>Cancel</button></form>"_s);
    };
    if (!emailValid(email))
        return again(u"Enter a valid e-mail address."_s);

    Transaction tx(*m_ctx.db, true);
    auto user = findUser(u"email"_s, email);
    if (user) {
        const QJsonArray providers = QJsonDocument::fromJson(user->providers.toUtf8()).array();
        // This page proves nothing about an address, so it never signs into an account that
        // was made another way (a password account stays behind its password).
        if (!providers.contains(flow.provider))
            return again(u"This e-mail address already has a Workloom account. Sign in with your "
                         "password instead."_s);
    } else {
        UserRecord u;
        u.id = ValueCodec::randomUuid();
        u.email = email;
        u.provider = flow.provider;
        u.providers = QString::fromUtf8(
            QJsonDocument(QJsonArray{flow.provider}).toJson(QJsonDocument::Compact));
        u.userMetadata = u"{}"_s;
        u.createdAt = u.updatedAt = ValueCodec::nowTimestamp();
        Statement st = m_ctx.db->prepare(
            u"INSERT INTO auth_users (id, email, password_hash, provider, providers, "
            "user_metadata, created_at, updated_at) VALUES (?, ?, NULL, ?, ?, ?, ?, ?)"_s);
        const QList<SqlValue> values{u.id, u.email, u.provider, u.providers, u.userMetadata,
                                     u.createdAt, u.updatedAt};
        for (int i = 0; i < values.size(); ++i)
            st.bind(i + 1, values.at(i));
        if (st.step() != SQLITE_DONE)
            return again(u"The account could not be created. Try again."_s);
        user = u;
    }
    QString error;
    const QJsonObject session = issueSession(*user, u"oauth"_s, &error);
    if (session.isEmpty() || !tx.commit())
        return again(u"The sign-in could not be completed. Try again."_s);
    m_flows.remove(flowId);

    // As the real service: sorted keys, provider_token always present, "sb" marker last.
    QList<std::pair<QString, QString>> fragment{
        {u"access_token"_s, session.value(u"access_token"_s).toString()},
        {u"expires_at"_s, QString::number(session.value(u"expires_at"_s).toInteger())},
        {u"expires_in"_s, QString::number(session.value(u"expires_in"_s).toInteger())},
        {u"provider_token"_s, QString()},
        {u"refresh_token"_s, session.value(u"refresh_token"_s).toString()},
        {u"sb"_s, QString()},
        {u"token_type"_s, u"bearer"_s}};
    return redirect(flow.redirectTo + u'#' + formEncode(fragment));
}
