// The local stand-in for a provider's browser sign-in: a small page where the user gives the
// provider account's e-mail address and its password on this server (chosen when the account is
// first made here), then the implicit-flow redirect with the tokens in the fragment.
#include "AuthService.h"

#include "PasswordWorker.h"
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

// A flow counts as expired once expiresAt is less than the current second: one opened at second
// 1000 gets 1600, still works at 1600 and is refused at 1601.
constexpr qint64 kFlowSeconds = 600;
// Ceiling on pending flows over all addresses together, beside the per-address limit from the
// context. Both are tested in authorizePage.
constexpr qsizetype kMaxFlows = 10000;
// Enforced for an address that has no account yet. The form in providerPage and the message in
// authorizeConfirm spell out the 6 themselves, so a change here has to be made there too.
constexpr qsizetype kMinPasswordLength = 6;
// Compared case-sensitively with the provider parameter. A new entry also needs its own label in
// providerLabel, which has just two.
const QStringList kProviders = {u"apple"_s, u"google"_s};

// Joins the pairs in the order given, so the caller decides the order of the parameters. Names and
// values are percent-encoded separately, which keeps an & or = inside a value from reading as a
// separator; an empty value still yields its name, as in "sb=".
QString formEncode(const QList<std::pair<QString, QString>>& items)
{
    QStringList parts;
    for (const auto& [k, v] : items)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(k)) + u'='
                     + QString::fromLatin1(QUrl::toPercentEncoding(v));
    return parts.join(u'&');
}

// Splits on & and then on the first = before decoding, so encoded separators stay part of their
// value. "a=b=c" gives a the value "b=c", and for "a=1&a=2" the last one wins, because insert
// replaces.
QMap<QString, QString> parseForm(const QByteArray& body)
{
    QMap<QString, QString> out;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // Skips pieces with no = (eq is -1) and pieces with an empty name (eq is 0).
        if (eq <= 0)
            continue;
        out.insert(percentDecode(pair.left(eq), true), percentDecode(pair.mid(eq + 1), true));
    }
    return out;
}

// The title is escaped here but `inner` goes in as raw markup, so callers must escape whatever
// request or user text they put into it.
HttpResponse htmlPage(int status, const QString& title, const QString& inner)
{
    const QString html =
        u"<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\">"
        "<title>"_s
        + title.toHtmlEscaped()
        + u"</title><style>body{font:15px system-ui,sans-serif;background:#f4f2ee;color:#222;"
          "display:flex;justify-content:center;padding-top:12vh}main{background:#fff;"
          "border-radius:12px;padding:28px 32px;width:340px;box-shadow:0 2px 12px #0002}"
          "input{width:100%;box-sizing:border-box;padding:9px;margin:8px 0 14px;font-size:15px}"
          "button{padding:9px 16px;font-size:15px;margin-right:8px}.err{color:#b00020}</style>"
          "</head><body><main>"_s
        + inner + u"</main></body></html>"_s;
    return HttpResponse::page(status, html);
}

QString tooManyAttempts()
{
    return u"Too many sign-in attempts. Wait a minute and try again."_s;
}

// Any value other than the first gets the second label. That holds because authorizePage stores a
// flow only after its provider was found in kProviders.
QString providerLabel(const QString& provider)
{
    return provider == u"apple" ? u"Apple"_s : u"Google"_s;
}

} // namespace

// Decides where tokens and errors may be sent. A scheme from appSchemes must come with the host
// "login-callback"; http and https must name a loopback address; everything else is refused.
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

// Builds the form for the first view and for each retry. An empty message shows the introduction,
// any other text replaces it as an error. The flow id travels in a hidden field, which is how the
// next post finds its flow again, and the e-mail is filled back in while the password is not.
// Cancel carries formnovalidate so that it works with the fields still empty.
HttpResponse AuthService::providerPage(int status, const QString& flowId, const Flow& flow,
                                       const QString& email, const QString& message) const
{
    const QString label = providerLabel(flow.provider).toHtmlEscaped();
    const QString intro =
        message.isEmpty() ? QString(
            u"<p>This is Workloom's local sign-in. Enter the e-mail address of your "_s + label
            + u" account and its password on this server. The first sign-in with an "
              "address sets that password.</p>")
                          : QString(u"<p class=\"err\">"_s + message.toHtmlEscaped() + u"</p>");
    return htmlPage(status, u"Sign in with "_s + providerLabel(flow.provider),
                    u"<h2>Sign in with "_s + label + u"</h2>" + intro
                        + u"<form method=\"post\" action=\"authorize\"><input type=\"hidden\" "
                          "name=\"flow\" value=\""
                        + flowId.toHtmlEscaped()
                        + u"\"><label>E-mail<input type=\"email\" name=\"email\" value=\""
                        + email.toHtmlEscaped()
                        + u"\" required autofocus></label><label>Password<input "
                          "type=\"password\" name=\"password\" required minlength=\"6\" "
                          "autocomplete=\"current-password\"></label><button type=\"submit\" "
                          "name=\"action\" value=\"confirm\">Continue</button><button "
                          "type=\"submit\" name=\"action\" value=\"cancel\" "
                          "formnovalidate>Cancel</button></form>"_s);
}

// Checks provider and redirect address before anything is stored, so later steps can rely on both
// values in the flow.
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
    qsizetype fromPeer = 0;
    // One pass drops expired flows and counts the live ones of this address, so expired entries
    // never use up a limit. erase already returns the next entry, hence the increment in the other
    // branch alone.
    for (auto it = m_flows.begin(); it != m_flows.end();) {
        if (it->expiresAt < now) {
            it = m_flows.erase(it);
        } else {
            fromPeer += it->peer == request.peer ? 1 : 0;
            ++it;
        }
    }
    // Pending sign-ins are never pushed out: a flood from one address is refused instead.
    if (fromPeer >= m_ctx.pendingFlowsPerAddress || m_flows.size() >= kMaxFlows)
        return rateLimited(request);
    const QString flowId = QString::fromLatin1(Secrets::randomToken(24));
    const Flow flow{provider, redirectTo, request.peer, now + kFlowSeconds};
    m_flows.insert(flowId, flow);
    return providerPage(200, flowId, flow, QString(), QString());
}

// Handles the posted form. The cheap checks and the rate limits come first, then the account
// lookup picks between verifying a password and hashing a new one; that work is deferred and ends
// in finishProviderSignIn. Error pages keep the flow, so the same form can be sent again until it
// expires.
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
    // A copy, since the cancel branch removes the entry and still needs its redirect address
    // afterwards.
    const Flow flow = *it;
    if (form.value(u"action"_s) == u"cancel") {
        m_flows.remove(flowId);
        const QString params =
            formEncode({{u"error"_s, u"access_denied"_s},
                        {u"error_code"_s, u"access_denied"_s},
                        {u"error_description"_s, u"The user cancelled the sign-in"_s}});
        const QChar joiner = flow.redirectTo.contains(u'?') ? u'&' : u'?';
        return HttpResponse::redirect(flow.redirectTo + joiner + params + u'#' + params + u"&sb=");
    }
    const QString email = normalizeEmail(form.value(u"email"_s));
    const QString password = form.value(u"password"_s);
    if (!emailValid(email))
        return providerPage(400, flowId, flow, email, u"Enter a valid e-mail address."_s);
    if (password.isEmpty())
        return providerPage(400, flowId, flow, email, u"Enter the account's password."_s);
    // Asked before the lookup and the password work, so a caller over its rate costs neither. A
    // wrong password is charged later, in finishProviderSignIn. If the account check already
    // refuses, the address limiter is not asked.
    if (!m_accountFailures.allow(guessKey(email, request.peer), false)
        || !m_addressRate.allow(request.peer))
        return providerPage(429, flowId, flow, email, tooManyAttempts());

    const auto user = findUser(u"email"_s, email);
    if (user) {
        const QJsonArray providers = QJsonDocument::fromJson(user->providers.toUtf8()).array();
        // A password account stays behind its own password; this page never opens it.
        if (!providers.contains(flow.provider))
            return providerPage(400, flowId, flow, email,
                                u"This e-mail address already has a Workloom account. Sign in "
                                "with your password instead."_s);
        // Made before provider accounts had passwords: nothing here can prove its owner.
        if (user->providerPasswordHash.isEmpty())
            return providerPage(400, flowId, flow, email,
                                u"This account has no password on this server, so it cannot be "
                                "opened here."_s);
    } else if (password.size() < kMinPasswordLength) {
        // Applies to new accounts alone; for an existing account a short password simply goes on
        // to be verified. "abcde" has size 5 and is turned down here.
        return providerPage(400, flowId, flow, email,
                            u"Choose a password of at least 6 characters."_s);
    }
    // Empty means that no account exists, as an account with an empty hash has already been
    // answered above. The deferred step picks its branch by this.
    const QString stored = user ? user->providerPasswordHash : QString();
    const QString peer = request.peer;
    // The lambda takes copies of what it needs from the request and captures the flow's id instead
    // of the flow, which may end before the reply is made.
    return HttpResponse::later(
        [this, flowId, email, password, stored, peer](HttpResponse::Finish finish) {
            const auto busy = [this, flowId, email, finish] {
                // Looked up again because providerPage needs a live entry; if it is gone, a plain
                // page gives the same 429.
                const auto pending = m_flows.constFind(flowId);
                if (pending == m_flows.constEnd())
                    finish(htmlPage(429, u"Sign-in busy"_s,
                                    u"<h2>Too many sign-ins</h2><p>Try again shortly.</p>"_s));
                else
                    finish(providerPage(429, flowId, *pending, email, tooManyAttempts()));
            };
            // Both branches end in finishProviderSignIn. Verifying passes an empty hash and the
            // outcome; making passes the new hash with `valid` set to true, as there is no older
            // password to match.
            if (!stored.isEmpty()) {
                m_ctx.passwords->verify(
                    peer, password, stored,
                    [this, flowId, email, peer, finish](bool ok) {
                        finish(finishProviderSignIn(flowId, email, peer, QString(), ok));
                    },
                    busy);
            } else {
                m_ctx.passwords->make(
                    peer, password, m_ctx.hashIterations,
                    [this, flowId, email, peer, finish](const QString& hash) {
                        finish(finishProviderSignIn(flowId, email, peer, hash, true));
                    },
                    busy);
            }
        });
}

// `newHash` set: the address had no account, make one with that password; else `valid` says
// whether the password matched the account's.
HttpResponse AuthService::finishProviderSignIn(const QString& flowId, const QString& email,
                                               const QString& peer, const QString& newHash,
                                               bool valid)
{
    // Taken afresh, since time has passed during the password work and the flow may have run out.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto it = m_flows.constFind(flowId);
    // The flow may have ended meanwhile (expired, cancelled, used by a second submission).
    if (it == m_flows.constEnd() || it->expiresAt < now)
        return htmlPage(400, u"Sign-in expired"_s,
                        u"<h2>This sign-in has expired</h2><p>Go back to Workloom and start "
                        "again.</p>"_s);
    const Flow flow = *it;
    // The failure is charged to the account and address pair that authorizeConfirm tests, and the
    // flow stays for another try.
    if (!valid) {
        m_accountFailures.charge(guessKey(email, peer));
        return providerPage(400, flowId, flow, email,
                            u"The e-mail address or the password is not right."_s);
    }
    // A write the disk had no room for: the page stays, for the person to send again shortly.
    const auto notWritten = [&](const QString& message) {
        // SQLite's extended codes keep the primary code in the low byte, so the mask lets them
        // compare with it: 266 (SQLITE_IOERR_READ) becomes 10.
        if ((m_ctx.db->failure() & 0xff) != SQLITE_FULL)
            return providerPage(400, flowId, flow, email, message);
        HttpResponse r = providerPage(503, flowId, flow, email,
                                      u"The server's disk is full. Try again shortly."_s);
        r.setHeader("Retry-After", "1");
        return r;
    };
    // Opened before the second lookup, so the check for an existing address, the insert and the
    // new session belong to one transaction. The error returns below leave without committing.
    Transaction tx(*m_ctx.db, true);
    auto user = findUser(u"email"_s, email);
    if (!newHash.isEmpty()) {
        if (user) // made by another sign-in while this password was hashed
            return providerPage(400, flowId, flow, email,
                                u"This e-mail address has just been taken. Sign in again."_s);
        UserRecord u;
        u.id = ValueCodec::randomUuid();
        u.email = email;
        u.providerPasswordHash = newHash;
        u.provider = flow.provider;
        u.providers = QString::fromUtf8(
            QJsonDocument(QJsonArray{flow.provider}).toJson(QJsonDocument::Compact));
        u.userMetadata = u"{}"_s;
        u.createdAt = u.updatedAt = ValueCodec::nowTimestamp();
        // The hash goes into provider_password_hash and password_hash stays NULL, so the nine
        // columns take eight bound values. The list below must keep the order of the placeholders.
        Statement st = m_ctx.db->prepare(
            u"INSERT INTO auth_users (id, email, password_hash, provider_password_hash, provider, "
            "providers, user_metadata, created_at, updated_at) "
            "VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?)"_s);
        const QList<SqlValue> values{u.id,        u.email,     u.providerPasswordHash,
                                     u.provider,  u.providers, u.userMetadata,
                                     u.createdAt, u.updatedAt};
        // SQLite numbers its parameters from 1, the list from 0.
        for (int i = 0; i < values.size(); ++i)
            st.bind(i + 1, values.at(i));
        if (st.step() != SQLITE_DONE)
            return notWritten(u"The account could not be created. Try again."_s);
        // From here a new account and an existing one take the same path to a session.
        user = u;
    } else {
        // The account was read before the password work and may have changed or been deleted
        // since, so its provider and hash are checked again inside the transaction.
        const QJsonArray providers =
            user ? QJsonDocument::fromJson(user->providers.toUtf8()).array() : QJsonArray();
        if (!user || !providers.contains(flow.provider) || user->providerPasswordHash.isEmpty())
            return providerPage(400, flowId, flow, email,
                                u"The e-mail address or the password is not right."_s);
    }
    QString error;
    const QJsonObject session = issueSession(*user, u"oauth"_s, &error);
    // An empty object means that no session was made, and then the commit is not attempted.
    if (session.isEmpty() || !tx.commit())
        return notWritten(u"The sign-in could not be completed. Try again."_s);
    // Removed after the commit, so a failed write leaves the form usable, while a second
    // submission after success finds no flow and gets the expired page.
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
    // Browsers do not send the fragment to the server they are redirected to, so the tokens stay
    // on the client side. `flow` is a copy and outlives the removal above.
    return HttpResponse::redirect(flow.redirectTo + u'#' + formEncode(fragment));
}
