#pragma once

#include "ServerContext.h"

#include <QHash>
#include <QJsonObject>

// The GoTrue-style auth service (/auth/v1): sign-up, password and refresh-token grants, the user,
// sign-out, and a local stand-in for the browser provider sign-in.
class AuthService final
{
public:
    explicit AuthService(ServerContext& context) : m_ctx(context) {}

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
        QString provider;
        QString providers; // JSON array text
        QString userMetadata; // JSON object text
        QString createdAt;
        QString updatedAt;
        QString lastSignInAt;
    };
    struct Flow
    {
        QString provider;
        QString redirectTo;
        qint64 expiresAt = 0;
    };

    HttpResponse signUp(const HttpRequest& request);
    HttpResponse token(const HttpRequest& request);
    HttpResponse passwordGrant(const HttpRequest& request, const QJsonObject& body);
    HttpResponse refreshGrant(const HttpRequest& request, const QJsonObject& body);
    HttpResponse user(const HttpRequest& request);
    HttpResponse logout(const HttpRequest& request);
    HttpResponse authorizePage(const HttpRequest& request);
    HttpResponse authorizeConfirm(const HttpRequest& request);

    // A bearer check that answers as /user does; sets *caller on success.
    std::optional<HttpResponse> requireUser(const HttpRequest& request, Caller* caller);
    std::optional<UserRecord> findUser(const QString& column, const QString& value);
    QJsonObject userJson(const UserRecord& user) const;
    // Starts a session and answers the token response (or its fragment, for the browser flow).
    QJsonObject issueSession(const UserRecord& user, const QString& method, QString* error);
    QJsonObject tokensFor(const UserRecord& user, const QString& sessionId, const QString& method);
    bool redirectAllowed(const QString& redirectTo) const;

    static HttpResponse authError(const HttpRequest& request, int status, const QString& code,
                                  const QString& message, const QJsonObject& extra = {});
    static QString normalizeEmail(const QString& email);
    static bool emailValid(const QString& email);

    ServerContext& m_ctx;
    QHash<QString, Flow> m_flows;
};
