/*
 * Answers the sign-up, sign-in, token refresh, user and logout requests of the auth API from the
 * SQLite tables auth_users, auth_sessions and auth_refresh_tokens. handle() picks the method by
 * path and verb. Password work leaves through HttpResponse::later() and the password worker, then
 * comes back in a finish method that reads the account again inside a transaction. New sessions go
 * through issueSession(), and refreshGrant() swaps a session's tokens along a chain derived by
 * childToken(). Bearer requests pass requireUser() first, which needs the session row to exist, so
 * deleting that row ends access here.
 */
#include "AuthService.h"

#include "Jwt.h"
#include "PasswordHash.h"
#include "PasswordWorker.h"
#include "ValueCodec.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Used for both the exp claim and expires_in, so the client and the token agree on the lifetime.
constexpr qint64 kAccessTokenSeconds = 3600;
// How far a reused token may be behind the session's current one and still find it.
constexpr int kMaxTokenChain = 64;
// auth_refresh_tokens.revoked: 0 live, else spent (older data folders also hold 2).
constexpr qint64 kSpent = 1;

QString randomBase64(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64());
}

// Only this digest is stored, so each lookup by token must hash the presented text in the same way
// first.
QString hashToken(const QString& token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Valid JSON that is not an object, such as an array, also sets *ok to false; callers must check
// it, since the returned object is then merely empty.
QJsonObject parseObject(const QByteArray& bytes, bool* ok)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

// Text that does not parse yields an empty object, not an error.
QJsonValue parseJsonText(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

} // namespace

AuthService::AuthService(ServerContext& context)
    : m_ctx(context)
    , m_addressRate(context.signInsPerAddressPerMinute)
    , m_accountFailures(context.failedSignInsPerAccountPerMinute)
{
    // Has the layout of a stored hash and the iteration count that signUp() uses for new ones, so
    // checking against it costs as much as checking a real account. Its last two fields are random
    // bytes, made anew for each service object.
    m_dummyHash = u"pbkdf2_sha256$"_s + QString::number(m_ctx.hashIterations) + u'$'
                  + randomBase64(16) + u'$' + randomBase64(32);
}

HttpResponse AuthService::rateLimited(const HttpRequest& request)
{
    return authError(request, 429, u"over_request_rate_limit"_s, u"Request rate limit reached"_s);
}

HttpResponse AuthService::writeFailed(const HttpRequest& request, const QString& message) const
{
    // On a full disk a retry can succeed once there is room, as for every other write.
    if ((m_ctx.db->failure() & 0xff) != SQLITE_FULL)
        return authError(request, 500, u"unexpected_failure"_s, message);
    HttpResponse r =
        authError(request, 503, u"unexpected_failure"_s, u"the server's disk is full"_s);
    r.setHeader("Retry-After", "1");
    return r;
}

HttpResponse AuthService::notRevoked(const HttpRequest& request)
{
    // The session lives on: its client must not take it for ended, and should ask again.
    HttpResponse r = authError(request, 503, u"unexpected_failure"_s,
                               u"The session could not be ended just now; try again"_s);
    r.setHeader("Retry-After", "1");
    return r;
}

// Password work finishes after the handler has returned, so the callbacks hold this small copy
// instead of the request. It carries just what they need: the API version that shapes error bodies
// and the peer used for rate limits. The body and the other headers are left out.
HttpRequest AuthService::replyStyle(const HttpRequest& request)
{
    HttpRequest style;
    const QByteArray version = request.header("x-supabase-api-version");
    if (!version.isNull())
        style.headers.append({"x-supabase-api-version", version});
    style.peer = request.peer;
    return style;
}

// The account check comes first and, when it refuses, the address bucket is not asked at all.
// Passing false only looks at the account's bucket; finishPasswordGrant() does the charging. An
// empty email, as signUp() passes, skips the account check and leaves the address limit alone in
// force.
std::optional<HttpResponse> AuthService::overRate(const HttpRequest& request, const QString& email)
{
    // The account's bucket only counts failures, so its owner signing in often is never held up.
    if ((!email.isEmpty() && !m_accountFailures.allow(guessKey(email, request.peer), false))
        || !m_addressRate.allow(request.peer))
        return rateLimited(request);
    return std::nullopt;
}

// Failures are counted per account and peer together, so wrong guesses from one peer do not hold
// up the owner signing in from another. overRate() and finishPasswordGrant() must build the key
// the same way, or charges would land in a bucket nobody checks.
QString AuthService::guessKey(const QString& email, const QString& peer)
{
    return email + u'\n' + peer;
}

// The error body has two shapes, chosen by the request's API version header. With the header, a
// short password gives code "weak_password" and a message; without it, code is the number 422, and
// the name moves to error_code and the text to msg. The entries of `extra` go in last and would
// replace a field of the same name. The x-sb-error-code header carries the name in both cases.
HttpResponse AuthService::authError(const HttpRequest& request, int status, const QString& code,
                                    const QString& message, const QJsonObject& extra)
{
    const QByteArray version = request.header("x-supabase-api-version");
    QJsonObject body;
    if (!version.isEmpty()) {
        body.insert(u"code"_s, code);
        body.insert(u"message"_s, message);
    } else {
        body.insert(u"code"_s, status);
        body.insert(u"error_code"_s, code);
        body.insert(u"msg"_s, message);
    }
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        body.insert(it.key(), it.value());
    HttpResponse r = HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    r.setHeader("x-sb-error-code", code.toUtf8());
    if (!version.isEmpty())
        r.setHeader("X-Supabase-Api-Version", version);
    return r;
}

QString AuthService::normalizeEmail(const QString& email)
{
    return email.trimmed().toLower();
}

bool AuthService::emailValid(const QString& email)
{
    if (email.size() > 254 || email.count(u'@') != 1)
        return false;
    const qsizetype at = email.indexOf(u'@');
    const QString local = email.left(at);
    const QString domain = email.mid(at + 1);
    if (local.isEmpty() || domain.size() < 3 || !domain.contains(u'.') || domain.startsWith(u'.')
        || domain.endsWith(u'.'))
        return false;
    for (QChar c : email) {
        if (c.isSpace() || c.unicode() < 0x20 || c == u'<' || c == u'>' || c == u'"')
            return false;
    }
    return true;
}

// Path and verb must both match exactly; a known path with another verb gets the same 404 as an
// unknown one.
HttpResponse AuthService::handle(const HttpRequest& request, const QString& subPath)
{
    const QByteArray& m = request.method;
    if (subPath == u"signup" && m == "POST")
        return signUp(request);
    if (subPath == u"token" && m == "POST")
        return token(request);
    if (subPath == u"user" && m == "GET")
        return user(request);
    if (subPath == u"logout" && m == "POST")
        return logout(request);
    if (subPath == u"authorize" && m == "GET")
        return authorizePage(request);
    if (subPath == u"authorize" && m == "POST")
        return authorizeConfirm(request);
    return authError(request, 404, u"not_found"_s, u"Not found"_s);
}

// Both queries list the same columns in the same order, and the numbered reads below depend on it,
// so a new column has to be added to both. A failed step looks the same to the caller as no such
// user.
std::optional<AuthService::UserRecord> AuthService::findUser(const QString& column,
                                                             const QString& value)
{
    // `column` is one of our own two names, never request text.
    const QString sql =
        column == u"email"
            ? u"SELECT id, email, password_hash, provider, providers, user_metadata, created_at, "
              "updated_at, last_sign_in_at, provider_password_hash FROM auth_users WHERE email = ?"_s
            : u"SELECT id, email, password_hash, provider, providers, user_metadata, created_at, "
              "updated_at, last_sign_in_at, provider_password_hash FROM auth_users WHERE id = ?"_s;
    Statement st = m_ctx.db->prepare(sql);
    st.bind(1, value);
    if (st.step() != SQLITE_ROW)
        return std::nullopt;
    UserRecord u;
    u.id = st.text(0);
    u.email = st.text(1);
    // A NULL hash becomes an empty string, which passwordGrant() takes to mean the account has no
    // password to check.
    u.passwordHash = st.isNull(2) ? QString() : st.text(2);
    u.provider = st.text(3);
    u.providers = st.text(4);
    u.userMetadata = st.text(5);
    u.createdAt = st.text(6);
    u.updatedAt = st.text(7);
    u.lastSignInAt = st.isNull(8) ? QString() : st.text(8);
    u.providerPasswordHash = st.isNull(9) ? QString() : st.text(9);
    return u;
}

// The creation time doubles as the confirmation time, so each account is reported as confirmed
// from the start. A user with no recorded sign-in gets no last_sign_in_at field rather than an
// empty one.
QJsonObject AuthService::userJson(const UserRecord& user) const
{
    QJsonObject o{{u"id"_s, user.id},
                  {u"aud"_s, u"authenticated"_s},
                  {u"role"_s, u"authenticated"_s},
                  {u"email"_s, user.email},
                  {u"email_confirmed_at"_s, user.createdAt},
                  {u"phone"_s, u""_s},
                  {u"confirmed_at"_s, user.createdAt},
                  {u"app_metadata"_s, QJsonObject{{u"provider"_s, user.provider},
                                                  {u"providers"_s, parseJsonText(user.providers)}}},
                  {u"user_metadata"_s, parseJsonText(user.userMetadata)},
                  {u"identities"_s, QJsonArray()},
                  {u"created_at"_s, user.createdAt},
                  {u"updated_at"_s, user.updatedAt},
                  {u"is_anonymous"_s, false}};
    if (!user.lastSignInAt.isEmpty())
        o.insert(u"last_sign_in_at"_s, user.lastSignInAt);
    return o;
}

// Builds the reply without writing to the database; the caller must have stored the session and
// the refresh token. The session_id claim is what requireUser() later looks up. One clock reading
// serves all the times: issued at 1000, the token expires at 4600 and expires_in says 3600.
QJsonObject AuthService::sessionReply(const UserRecord& user, const QString& sessionId,
                                      const QString& method, const QString& refreshToken) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 expiresAt = now + kAccessTokenSeconds;
    const QJsonObject claims{
        {u"iss"_s, QString(m_ctx.baseUrl + u"/auth/v1")},
        {u"sub"_s, user.id},
        {u"aud"_s, u"authenticated"_s},
        {u"exp"_s, expiresAt},
        {u"iat"_s, now},
        {u"email"_s, user.email},
        {u"phone"_s, u""_s},
        {u"app_metadata"_s, QJsonObject{{u"provider"_s, user.provider},
                                        {u"providers"_s, parseJsonText(user.providers)}}},
        {u"user_metadata"_s, parseJsonText(user.userMetadata)},
        {u"role"_s, u"authenticated"_s},
        {u"aal"_s, u"aal1"_s},
        {u"amr"_s, QJsonArray{QJsonObject{{u"method"_s, method}, {u"timestamp"_s, now}}}},
        {u"session_id"_s, sessionId},
        {u"is_anonymous"_s, false}};
    return QJsonObject{
        {u"access_token"_s, QString::fromLatin1(Jwt::sign(claims, m_ctx.secrets.jwtSecret))},
        {u"token_type"_s, u"bearer"_s},
        {u"expires_in"_s, kAccessTokenSeconds},
        {u"expires_at"_s, expiresAt},
        {u"refresh_token"_s, refreshToken},
        {u"user"_s, userJson(user)}};
}

// The row starts live, with revoked at 0. The result must be checked: handing out a token whose
// row was not written would leave the client unable to refresh.
bool AuthService::storeRefreshToken(const QString& token, const QString& sessionId,
                                    const QString& userId)
{
    Statement st = m_ctx.db->prepare(
        u"INSERT INTO auth_refresh_tokens (token_hash, session_id, user_id, revoked, created_at) "
        "VALUES (?, ?, ?, 0, ?)"_s);
    st.bind(1, hashToken(token));
    st.bind(2, sessionId);
    st.bind(3, userId);
    st.bind(4, ValueCodec::nowTimestamp());
    return st.step() == SQLITE_DONE;
}

// Derives the next refresh token from its parent with a keyed hash, so the same parent gives the
// same child each time. That lets refreshGrant() find a session's current token again although the
// table holds only digests. The fixed prefix keeps this use of the secret apart from others, and
// changing it or the secret breaks the link to children already stored. Twenty of the 32 bytes are
// kept, giving 40 hex characters.
QString AuthService::childToken(const QString& parent) const
{
    const QByteArray mac =
        QMessageAuthenticationCode::hash("workloom refresh token child\n" + parent.toUtf8(),
                                         m_ctx.secrets.jwtSecret, QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.left(20).toHex());
}

// Writes a session row, the sign-in time and the first refresh token, so it belongs inside the
// caller's transaction: a failure halfway returns an empty object with *error set, and the caller
// must then not commit.
QJsonObject AuthService::issueSession(const UserRecord& user, const QString& method, QString* error)
{
    const QString sessionId = ValueCodec::randomUuid();
    Statement st = m_ctx.db->prepare(
        u"INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)"_s);
    st.bind(1, sessionId);
    st.bind(2, user.id);
    st.bind(3, ValueCodec::nowTimestamp());
    if (st.step() != SQLITE_DONE) {
        *error = m_ctx.db->lastError();
        return {};
    }
    Statement touch =
        m_ctx.db->prepare(u"UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?"_s);
    touch.bind(1, ValueCodec::nowTimestamp());
    touch.bind(2, user.id);
    touch.step();
    // The caller's record was read or built before this sign-in, so a copy carries the new time
    // into the reply.
    UserRecord signedIn = user;
    signedIn.lastSignInAt = ValueCodec::nowTimestamp();
    // The first token of a chain is random; later ones come from childToken().
    const QString refresh = QString::fromLatin1(Secrets::randomToken(20));
    if (!storeRefreshToken(refresh, sessionId, user.id)) {
        *error = m_ctx.db->lastError();
        return {};
    }
    return sessionReply(signedIn, sessionId, method, refresh);
}

// Checks the input before touching the rate limit, so a malformed request uses up none of the
// address's allowance. The lookup for a taken address comes before hashing to spare that cost, and
// finishSignUp() repeats it because the answer can change meanwhile.
HttpResponse AuthService::signUp(const HttpRequest& request)
{
    bool ok = false;
    const QJsonObject body = parseObject(request.body, &ok);
    if (!ok)
        return authError(request, 400, u"bad_json"_s,
                         u"Could not parse request body as JSON: invalid JSON object"_s);
    const QString email = normalizeEmail(body.value(u"email"_s).toString());
    const QString password = body.value(u"password"_s).toString();
    if (email.isEmpty())
        return authError(request, 400, u"validation_failed"_s,
                         u"Anonymous sign-ins are disabled"_s);
    if (!emailValid(email))
        return authError(request, 400, u"validation_failed"_s,
                         u"Unable to validate email address: invalid format"_s);
    if (password.isEmpty())
        return authError(request, 400, u"validation_failed"_s,
                         u"Signup requires a valid password"_s);
    // The length counts UTF-16 units, so five plain letters are refused and six pass.
    if (password.size() < 6)
        return authError(
            request, 422, u"weak_password"_s, u"Password should be at least 6 characters."_s,
            {{u"weak_password"_s, QJsonObject{{u"reasons"_s, QJsonArray{u"length"_s}}}}});
    const QJsonValue data = body.value(u"data"_s);
    // A `data` value that is not an object is dropped, and the account starts with empty metadata.
    const QJsonObject metadata = data.isObject() ? data.toObject() : QJsonObject();
    if (auto refused = overRate(request, QString()))
        return *refused;
    if (findUser(u"email"_s, email))
        return authError(request, 422, u"user_already_exists"_s, u"User already registered"_s);
    const HttpRequest style = replyStyle(request);
    const QString metadataText =
        QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact));
    return HttpResponse::later(
        [this, style, email, password, metadataText](HttpResponse::Finish finish) {
            // The first callback runs with the finished hash; the second answers 429 when the
            // worker does not take the job.
            m_ctx.passwords->make(
                style.peer, password, m_ctx.hashIterations,
                [this, style, email, metadataText, finish](const QString& hash) {
                    finish(finishSignUp(style, email, hash, metadataText));
                },
                [style, finish] { finish(rateLimited(style)); });
        });
}

// The user row and its first session share one transaction, which is committed only after both are
// written, so a failed session does not leave behind an account the client was told it could not
// create.
HttpResponse AuthService::finishSignUp(const HttpRequest& style, const QString& email,
                                       const QString& hash, const QString& metadata)
{
    Transaction tx(*m_ctx.db, true);
    // Someone may have taken the address while the password was hashed.
    if (findUser(u"email"_s, email))
        return authError(style, 422, u"user_already_exists"_s, u"User already registered"_s);
    UserRecord u;
    u.id = ValueCodec::randomUuid();
    u.email = email;
    u.passwordHash = hash;
    u.provider = u"email"_s;
    u.providers = u"[\"email\"]"_s;
    u.userMetadata = metadata;
    u.createdAt = u.updatedAt = ValueCodec::nowTimestamp();
    Statement st = m_ctx.db->prepare(
        u"INSERT INTO auth_users (id, email, password_hash, provider, providers, user_metadata, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s);
    // The order must follow the column list above; SQL parameters count from 1, hence i + 1 below.
    const QList<SqlValue> values{u.id,        u.email,        u.passwordHash, u.provider,
                                 u.providers, u.userMetadata, u.createdAt,    u.updatedAt};
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values.at(i));
    if (st.step() != SQLITE_DONE)
        return writeFailed(style, u"Database error saving new user"_s);
    QString error;
    const QJsonObject session = issueSession(u, u"password"_s, &error);
    if (session.isEmpty() || !tx.commit())
        return writeFailed(style, u"Database error creating session"_s);
    return HttpResponse::json(200, QJsonDocument(session).toJson(QJsonDocument::Compact));
}

// The grant type comes from the query string, the credentials from the JSON body. The body is
// parsed first, so bad JSON is reported even when the grant type is unknown too.
HttpResponse AuthService::token(const HttpRequest& request)
{
    const QString grant =
        QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(u"grant_type"_s);
    bool ok = false;
    const QJsonObject body = parseObject(request.body, &ok);
    if (!ok)
        return authError(request, 400, u"bad_json"_s,
                         u"Could not parse request body as JSON: invalid JSON object"_s);
    if (grant == u"password")
        return passwordGrant(request, body);
    if (grant == u"refresh_token")
        return refreshGrant(request, body);
    return authError(request, 400, u"unsupported_grant_type"_s, u"unsupported_grant_type"_s);
}

HttpResponse AuthService::passwordGrant(const HttpRequest& request, const QJsonObject& body)
{
    const QString email = normalizeEmail(body.value(u"email"_s).toString());
    const QString password = body.value(u"password"_s).toString();
    if (email.isEmpty())
        return authError(request, 400, u"validation_failed"_s, u"missing email or phone"_s);
    if (auto refused = overRate(request, email))
        return *refused;
    const auto user = findUser(u"email"_s, email);
    // An unknown address, or a password account's empty password, is checked against a
    // stand-in hash: the same single derivation, so timing does not tell which addresses exist.
    const bool real = user && !user->passwordHash.isEmpty() && !password.isEmpty();
    const QString stored = real ? user->passwordHash : m_dummyHash;
    const QString userId = real ? user->id : QString();
    const HttpRequest style = replyStyle(request);
    return HttpResponse::later(
        [this, style, email, password, stored, userId, real](HttpResponse::Finish finish) {
            m_ctx.passwords->verify(
                style.peer, password, stored,
                [this, style, email, userId, stored, real, finish](bool ok) {
                    finish(finishPasswordGrant(style, email, userId, stored, ok && real));
                },
                [style, finish] { finish(rateLimited(style)); });
        });
}

HttpResponse AuthService::finishPasswordGrant(const HttpRequest& style, const QString& email,
                                              const QString& userId, const QString& stored,
                                              bool valid)
{
    if (!valid) {
        // The one place that charges the account's bucket, after a failed check, so refusals
        // further down do not count as wrong guesses.
        m_accountFailures.charge(guessKey(email, style.peer));
        return authError(style, 400, u"invalid_credentials"_s, u"Invalid login credentials"_s);
    }
    Transaction tx(*m_ctx.db, true);
    // The account may have been deleted, or its password changed, during the check.
    const auto user = findUser(u"id"_s, userId);
    // Comparing the stored hash catches a password change made during the check: the old password
    // was right when tested, yet gets no session now.
    if (!user || user->passwordHash != stored)
        return authError(style, 400, u"invalid_credentials"_s, u"Invalid login credentials"_s);
    QString error;
    const QJsonObject session = issueSession(*user, u"password"_s, &error);
    if (session.isEmpty() || !tx.commit())
        return writeFailed(style, u"Database error creating session"_s);
    return HttpResponse::json(200, QJsonDocument(session).toJson(QJsonDocument::Compact));
}

// Trades a refresh token for a new access token, in one of three ways. A live token is spent and
// replaced by its child. A token spent within the reuse interval yields the session's current
// token. Other reuse deletes the session with all its tokens. The whole decision sits in one
// transaction, so reading the token's state and changing it belong together.
HttpResponse AuthService::refreshGrant(const HttpRequest& request, const QJsonObject& body)
{
    const QString refresh = body.value(u"refresh_token"_s).toString();
    if (refresh.isEmpty() || refresh.size() > 256)
        return authError(request, 400, u"validation_failed"_s, u"Refresh token is not valid"_s);
    Transaction tx(*m_ctx.db, true);
    Statement find = m_ctx.db->prepare(
        u"SELECT session_id, user_id, revoked, revoked_at FROM auth_refresh_tokens "
        "WHERE token_hash = ?"_s);
    find.bind(1, hashToken(refresh));
    if (find.step() != SQLITE_ROW)
        return authError(request, 400, u"refresh_token_not_found"_s,
                         u"Invalid Refresh Token: Refresh Token Not Found"_s);
    const QString sessionId = find.text(0);
    const QString userId = find.text(1);
    const qint64 revoked = find.integer(2);
    // A missing time counts as 0, far in the past, so such a spent token falls outside any
    // ordinary reuse interval.
    const qint64 revokedAtMs = find.isNull(3) ? 0 : find.integer(3);
    const auto user = findUser(u"id"_s, userId);
    if (!user)
        return authError(request, 400, u"refresh_token_not_found"_s,
                         u"Invalid Refresh Token: Refresh Token Not Found"_s);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const auto failed = [&] {
        return writeFailed(request, u"Database error granting token"_s);
    };
    // The reply is sent only after the commit succeeded; otherwise the client would hold a token
    // the database does not know.
    auto reply = [&](const QString& refreshToken) {
        const QJsonObject session =
            sessionReply(*user, sessionId, u"token_refresh"_s, refreshToken);
        if (!tx.commit())
            return failed();
        return HttpResponse::json(200, QJsonDocument(session).toJson(QJsonDocument::Compact));
    };
    if (revoked == 0) {
        const QString child = childToken(refresh);
        // Spending the parent and storing the child must succeed together. A spent parent without
        // its child would make the client's retry look like misuse and end the session.
        Statement spend = m_ctx.db->prepare(
            u"UPDATE auth_refresh_tokens SET revoked = ?, revoked_at = ? WHERE token_hash = ?"_s);
        spend.bind(1, kSpent);
        spend.bind(2, nowMs);
        spend.bind(3, hashToken(refresh));
        if (spend.step() != SQLITE_DONE || !storeRefreshToken(child, sessionId, userId))
            return failed();
        return reply(child);
    }
    // 0 turns the interval off.
    if (m_ctx.refreshReuseSeconds > 0
        && nowMs - revokedAtMs <= qint64(m_ctx.refreshReuseSeconds) * 1000) {
        // A reply that never arrived, or a refresh racing another: hand out the session's
        // current token (a descendant of this one) rather than a new chain.
        QString candidate = refresh;
        // Follows the chain from the presented token to the live one. If A and B are spent and C
        // is live, presenting A computes B, finds it spent, then computes C and returns it. The
        // interval is measured from when A itself was spent: with 10 seconds set, a return after
        // exactly 10000 ms still counts.
        for (int i = 0; i < kMaxTokenChain; ++i) {
            candidate = childToken(candidate);
            Statement next = m_ctx.db->prepare(u"SELECT revoked FROM auth_refresh_tokens "
                                               "WHERE token_hash = ? AND session_id = ?"_s);
            next.bind(1, hashToken(candidate));
            next.bind(2, sessionId);
            // A gap in the chain, or 64 steps without a live token, leads on to ending the session
            // below.
            if (next.step() != SQLITE_ROW)
                break;
            if (next.integer(0) == 0)
                return reply(candidate);
        }
    }
    // A spent token came back past the interval: a copy may be in other hands, so the whole
    // session ends. Only an ending that was written is answered as one.
    Statement kill = m_ctx.db->prepare(u"DELETE FROM auth_refresh_tokens WHERE session_id = ?"_s);
    kill.bind(1, sessionId);
    Statement killSession = m_ctx.db->prepare(u"DELETE FROM auth_sessions WHERE id = ?"_s);
    killSession.bind(1, sessionId);
    // Any failed step leaves the deletion uncommitted and answers 503, so the client keeps its
    // session and can retry.
    if (kill.step() != SQLITE_DONE || killSession.step() != SQLITE_DONE || !tx.commit())
        return notRevoked(request);
    return authError(request, 400, u"refresh_token_already_used"_s,
                     u"Invalid Refresh Token: Already Used"_s);
}

// Returns the refusal to send, or nullopt with *caller filled in; on a refusal *caller stays
// untouched. The token itself is judged first, then its user and its session are looked up.
std::optional<HttpResponse> AuthService::requireUser(const HttpRequest& request, Caller* caller)
{
    const BearerCheck check = checkBearer(request, m_ctx.secrets.jwtSecret);
    switch (check.kind) {
    case BearerCheck::Kind::Missing:
        return authError(request, 401, u"no_authorization"_s,
                         u"This endpoint requires a valid Bearer token"_s);
    case BearerCheck::Kind::Expired:
        return authError(
            request, 403, u"bad_jwt"_s,
            u"invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"_s);
    case BearerCheck::Kind::Premature:
        return authError(request, 403, u"bad_jwt"_s,
                         u"invalid JWT: unable to parse or verify signature, token has invalid "
                         "claims: "_s
                             + (check.claim == u"nbf" ? u"token is not valid yet"_s
                                                      : u"token used before issued"_s));
    case BearerCheck::Kind::Invalid:
        return authError(request, 403, u"bad_jwt"_s,
                         u"invalid JWT: unable to parse or verify signature, "_s + check.message);
    case BearerCheck::Kind::Ok:
        break;
    }
    if (!check.caller.authenticated)
        return authError(request, 403, u"bad_jwt"_s, u"invalid claim: missing sub claim"_s);
    if (!findUser(u"id"_s, check.caller.userId))
        return authError(request, 403, u"user_not_found"_s,
                         u"User from sub claim in JWT does not exist"_s);
    // A signed token stays valid until it expires, so this lookup is what makes a logout count at
    // once.
    Statement st = m_ctx.db->prepare(u"SELECT 1 FROM auth_sessions WHERE id = ?"_s);
    st.bind(1, check.caller.sessionId);
    if (st.step() != SQLITE_ROW)
        return authError(request, 403, u"session_not_found"_s,
                         u"Session from session_id claim in JWT does not exist"_s);
    *caller = check.caller;
    return std::nullopt;
}

// Answers from the user row, not from the token's claims, which may be up to an hour old.
HttpResponse AuthService::user(const HttpRequest& request)
{
    Caller caller;
    if (auto refused = requireUser(request, &caller))
        return *refused;
    const auto record = findUser(u"id"_s, caller.userId);
    return HttpResponse::json(200, QJsonDocument(userJson(*record)).toJson(QJsonDocument::Compact));
}

// The scope decides which of the caller's sessions end. With sessions A, B and C and a call from
// A, "global" ends all three, "local" only A, and "others" B and C. A request without a scope
// means global, and an unknown one is refused before anything is deleted.
HttpResponse AuthService::logout(const HttpRequest& request)
{
    Caller caller;
    if (auto refused = requireUser(request, &caller))
        return *refused;
    QString scope = QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(u"scope"_s);
    if (scope.isEmpty())
        scope = u"global"_s;
    QString tokensSql;
    QString sessionsSql;
    if (scope == u"global") {
        tokensSql = u"DELETE FROM auth_refresh_tokens WHERE user_id = ?1"_s;
        sessionsSql = u"DELETE FROM auth_sessions WHERE user_id = ?1"_s;
    } else if (scope == u"local") {
        tokensSql = u"DELETE FROM auth_refresh_tokens WHERE user_id = ?1 AND session_id = ?2"_s;
        sessionsSql = u"DELETE FROM auth_sessions WHERE user_id = ?1 AND id = ?2"_s;
    } else if (scope == u"others") {
        tokensSql = u"DELETE FROM auth_refresh_tokens WHERE user_id = ?1 AND session_id <> ?2"_s;
        sessionsSql = u"DELETE FROM auth_sessions WHERE user_id = ?1 AND id <> ?2"_s;
    } else {
        return authError(request, 400, u"validation_failed"_s,
                         u"Unsupported logout scope \""_s + scope + u'"');
    }
    // Tokens and sessions go in one transaction, so a failure in either keeps both and the client
    // is asked to try again instead of being told it is signed out.
    Transaction tx(*m_ctx.db, true);
    for (const QString& sql : {tokensSql, sessionsSql}) {
        Statement st = m_ctx.db->prepare(sql);
        st.bind(1, caller.userId);
        st.bind(2, caller.sessionId);
        if (st.step() != SQLITE_DONE)
            return notRevoked(request);
    }
    if (!tx.commit())
        return notRevoked(request);
    return HttpResponse::empty(204);
}

// Works on the database it is given and opens no transaction, so a caller that wants the three
// deletes to stand or fall together must open one. The user row goes last, after the tokens and
// sessions that name it.
void AuthService::deleteUserAuthData(Database& db, const QString& userId)
{
    for (const QString& sql : {u"DELETE FROM auth_refresh_tokens WHERE user_id = ?"_s,
                               u"DELETE FROM auth_sessions WHERE user_id = ?"_s,
                               u"DELETE FROM auth_users WHERE id = ?"_s}) {
        Statement st = db.prepare(sql);
        st.bind(1, userId);
        st.step();
    }
}
