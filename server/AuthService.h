#pragma once

#include "RateLimiter.h"
#include "ServerContext.h"

#include <QHash>
#include <QJsonObject>

// The GoTrue-style auth service (/auth/v1): sign-up, password and refresh-token grants, the user,
// sign-out, and a local stand-in for the browser provider sign-in. Password work runs on the
// context's PasswordWorker; those replies come back later (HttpResponse::later).
class AuthService final
{
public:
    explicit AuthService(ServerContext& context);

    // `subPath` is what follows "/auth/v1/".
    HttpResponse handle(const HttpRequest& request, const QString& subPath);

    // Also used by account deletion.
    static void deleteUserAuthData(Database& db, const QString& userId);

private:
    struct UserRecord
    {
        QString id;
        QString email;
        QString passwordHash;
        QString providerPasswordHash; // the password a provider account has on this server
        QString provider;
        QString providers;    // JSON array text
        QString userMetadata; // JSON object text
        QString createdAt;
        QString updatedAt;
        QString lastSignInAt;
    };
    struct Flow
    {
        QString provider;
        QString redirectTo;
        QString peer;
        qint64 expiresAt = 0;
    };

    HttpResponse signUp(const HttpRequest& request);
    HttpResponse finishSignUp(const HttpRequest& style, const QString& email, const QString& hash,
                              const QString& metadata);
    HttpResponse token(const HttpRequest& request);
    HttpResponse passwordGrant(const HttpRequest& request, const QJsonObject& body);
    HttpResponse finishPasswordGrant(const HttpRequest& style, const QString& email,
                                     const QString& userId, const QString& stored, bool valid);
    HttpResponse refreshGrant(const HttpRequest& request, const QJsonObject& body);
    HttpResponse user(const HttpRequest& request);
    HttpResponse logout(const HttpRequest& request);
    HttpResponse authorizePage(const HttpRequest& request);
    HttpResponse authorizeConfirm(const HttpRequest& request);
    HttpResponse finishProviderSignIn(const QString& flowId, const QString& email,
                                      const QString& peer, const QString& newHash, bool valid);
    HttpResponse providerPage(int status, const QString& flowId, const Flow& flow,
                              const QString& email, const QString& message) const;

    // A bearer check that answers as /user does; sets *caller on success.
    std::optional<HttpResponse> requireUser(const HttpRequest& request, Caller* caller);
    std::optional<UserRecord> findUser(const QString& column, const QString& value);
    QJsonObject userJson(const UserRecord& user) const;
    // Starts a session with a fresh refresh token and answers the token response.
    QJsonObject issueSession(const UserRecord& user, const QString& method, QString* error);
    QJsonObject sessionReply(const UserRecord& user, const QString& sessionId,
                             const QString& method, const QString& refreshToken) const;
    bool storeRefreshToken(const QString& token, const QString& sessionId, const QString& userId);
    // The token that replaces `parent` when it is spent: derived, so a retried or parallel
    // refresh of the same parent finds it again while only hashes are stored.
    QString childToken(const QString& parent) const;
    bool redirectAllowed(const QString& redirectTo) const;
    // 429 when the caller's address, or the account's failures from that address (`email` set),
    // are over their rate.
    std::optional<HttpResponse> overRate(const HttpRequest& request, const QString& email);
    // Failed guesses count per account and address together: a stranger's guesses hold up the
    // stranger, never the owner signing in from elsewhere.
    static QString guessKey(const QString& email, const QString& peer);

    static HttpResponse authError(const HttpRequest& request, int status, const QString& code,
                                  const QString& message, const QJsonObject& extra = {});
    static HttpResponse rateLimited(const HttpRequest& request);
    // A sign-up, sign-in or renewal the database could not write: 503 on a full disk, else 500.
    HttpResponse writeFailed(const HttpRequest& request, const QString& message) const;
    // A revocation (a sign-out, the end of a reused token's session) that was not written.
    static HttpResponse notRevoked(const HttpRequest& request);
    // What a deferred reply needs of its request to answer in the caller's error shape.
    static HttpRequest replyStyle(const HttpRequest& request);
    static QString normalizeEmail(const QString& email);
    static bool emailValid(const QString& email);

    ServerContext& m_ctx;
    QHash<QString, Flow> m_flows;
    RateLimiter m_addressRate;
    RateLimiter m_accountFailures;
    // Checked in place of a missing account's hash: one key derivation, as for a real one.
    QString m_dummyHash;
};
