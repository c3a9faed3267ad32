#pragma once

#include "backend/SyncOutbox.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

struct BackendError;

// The session: who is signed in, whether the launch check still runs, and the last sign-in
// error. The access token lives only in SupabaseManager::accessToken, the refresh token only
// in the Keychain; the signed-in id and e-mail are cached in the preferences ("auth_user_id",
// "auth_user_email") for an offline launch. No member fails: outcomes are property changes.
class AuthStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthStore)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    explicit AuthStore(QObject* parent = nullptr);

    bool isAuthenticated() const { return m_isAuthenticated; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QUuid> currentUserId() const { return m_currentUserId; }
    std::optional<QString> userEmail() const { return m_userEmail; }

    // The gate shows its own texts through this.
    void setErrorMessage(std::optional<QString> message);

    // Run after each successful token refresh.
    std::function<void()> onSessionRefreshed;

    QCoro::Task<> checkSessionForProtectedLaunch();
    QCoro::Task<> refreshSessionIfPossible();
    QCoro::Task<> signUp(QString email, QString password);
    QCoro::Task<> signIn(QString email, QString password);
    QCoro::Task<> handleOAuthTokens(QString accessToken, QString refreshToken);
    // Signs out at once; the offline queue is emptied with the session.
    void signOut();
    // Before a sign-out: sends what the offline queue holds (the session renewed first when it
    // has no access token) and gives how many changes are still unsent.
    QCoro::Task<qsizetype> sendQueuedChanges();

    // The user-facing text of an auth failure.
    static QString parseAuthError(const BackendError& error);

    static QString refreshTokenKey();
    static QString userIdPreferenceKey();
    static QString userEmailPreferenceKey();

signals:
    void isAuthenticatedChanged(bool isAuthenticated);
    void isLoadingChanged(bool isLoading);
    void errorMessageChanged();
    void currentUserIdChanged();
    void userEmailChanged();
    // The offline queue was emptied with these changes unsent (a sign-out): this computer goes
    // back to what the server holds.
    void unsentChangesDiscarded(const QList<SyncOutbox::Op>& discarded);
    // The server refused the session (not the user's own sign-out); emitted before the
    // signed-out state is set, so a screen can keep what the user is typing.
    void sessionEnded();

private:
    enum class CredentialCall
    {
        signUp,
        signIn,
    };

    QCoro::Task<> refreshSession(QString refreshToken);
    QCoro::Task<> credentialSignIn(CredentialCall call, QString email, QString password);
    void restoreCachedOfflineSession(std::optional<QUuid> userId, std::optional<QString> email);
    // The server refused the session: signed out, the offline queue kept for the same user.
    void endSession();
    bool storedTokenIs(const QString& token) const;

    void setIsAuthenticated(bool value);
    void setIsLoading(bool value);
    void setCurrentUserId(std::optional<QUuid> value);
    void setUserEmail(std::optional<QString> value);

    bool m_isAuthenticated = false;
    bool m_isLoading = true;
    std::optional<QString> m_errorMessage;
    std::optional<QUuid> m_currentUserId;
    std::optional<QString> m_userEmail;
    bool m_isRefreshing = false;
};
