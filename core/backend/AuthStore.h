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
    // Whether a sign-in of this account also waits for signInWaiting's answer (the window
    // holds typed work that the account switch would drop).
    std::function<bool(const QUuid& user)> signInWaitsFor;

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

    // The account whose work this computer holds: the last one signed in, kept when its
    // session ends or it signs out, so what it still has queued stays under it.
    struct Account
    {
        QUuid id;
        std::optional<QString> email;
    };
    static std::optional<Account> workAccount();
    // For a computer whose work account the last version did not keep.
    static void rememberWorkAccount(const Account& account);
    // The queue holds changes of another account than `user`: its sign-in would remove them,
    // so it waits for signInWaiting's answer.
    bool signInRemovesUnsentWork(const QUuid& user) const;
    // A sign-in waiting for that answer (its session not yet taken): whose it is.
    std::optional<Account> waitingSignIn() const;
    // The answer: the waiting session is taken (and the account switch removes the other
    // account's work), or dropped, back at the gate with nothing changed.
    void answerWaitingSignIn(bool goAhead);

    // The user-facing text of an auth failure.
    static QString parseAuthError(const BackendError& error);

    static QString refreshTokenKey();
    static QString userIdPreferenceKey();
    static QString userEmailPreferenceKey();
    // The work account's id and e-mail ("auth_work_user_id", "auth_work_user_email").
    static QString workUserIdPreferenceKey();
    static QString workUserEmailPreferenceKey();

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
    // A sign-in waits for the user: signing in as another account would remove the unsent
    // changes of the account whose work this computer holds (waitingSignIn()).
    void signInWaiting();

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
    // A session a sign-in got: taken at once, or held for signInWaiting's answer.
    struct NewSession
    {
        QString accessToken;
        std::optional<QString> refreshToken;
        Account account;
    };
    void takeSession(NewSession session);
    void adoptSession(const NewSession& session);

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
    std::optional<NewSession> m_waitingSession;
};
