/*
 * Carries the session through launch, renewal, sign-in and sign-out, and publishes each outcome as
 * an access token, a keychain entry, preferences and change signals. Password sign-ins and OAuth
 * tokens that name their user go to takeSession, which adopts the session or parks it until
 * answerWaitingSignIn. Renewals share m_isRefreshing, so one runs at a time, and a reply counts
 * only if the token it was asked with is still the stored one. The work account is stored apart
 * from the signed-in user, so it outlives the session and can be compared with the next account.
 */
#include "backend/AuthStore.h"

#include "backend/KeychainHelper.h"
#include "backend/RequestPacer.h"
#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "backend/WritesInFlight.h"
#include "models/Preferences.h"
#include "models/Uuid.h"

#include <QPointer>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A renewal whose connection was made but whose reply never came whole may have been done: the
// server hands the spent token's successor back once, for a short while only, so it is asked
// again at once rather than at the next renewal.
QCoro::Task<BackendResult<AuthResponse>> renew(QString refreshToken)
{
    BackendResult<AuthResponse> reply = co_await SupabaseManager::refreshToken(refreshToken);
    // A refused connection or an unknown host means the request never reached the server, so the
    // token cannot have been spent and a second try gains nothing. Other transport failures, such
    // as a time-out, get one more try with the same token, and that second reply is final.
    if (!reply && reply.error().kind == BackendError::Kind::transport
        && reply.error().networkError != QNetworkReply::ConnectionRefusedError
        && reply.error().networkError != QNetworkReply::HostNotFoundError)
        reply = co_await SupabaseManager::refreshToken(refreshToken);
    co_return reply;
}

} // namespace

AuthStore::AuthStore(QObject* parent)
    : QObject(parent)
{}

// Stored data is found by these names. If this one changed, the token already in the keychain
// would not be found and the next launch would end signed out.
QString AuthStore::refreshTokenKey()
{
    return u"supabase_refresh_token"_s;
}

QString AuthStore::userIdPreferenceKey()
{
    return u"auth_user_id"_s;
}

QString AuthStore::userEmailPreferenceKey()
{
    return u"auth_user_email"_s;
}

QString AuthStore::workUserIdPreferenceKey()
{
    return u"auth_work_user_id"_s;
}

QString AuthStore::workUserEmailPreferenceKey()
{
    return u"auth_work_user_email"_s;
}

void AuthStore::setIsAuthenticated(bool value)
{
    if (m_isAuthenticated == value)
        return;
    m_isAuthenticated = value;
    emit isAuthenticatedChanged(value);
}

void AuthStore::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged(value);
}

void AuthStore::setErrorMessage(std::optional<QString> message)
{
    // An absent message and an empty one compare as different, so going from one to the other
    // still signals.
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

// Call this before setUserEmail: a new id clears the remembered work e-mail, and setUserEmail then
// files its value under this id. Clearing the id leaves the work account as it is.
void AuthStore::setCurrentUserId(std::optional<QUuid> value)
{
    // The preference is written on every assignment, also of an unchanged value.
    Preferences preferences;
    // The account whose work this computer holds from now on; its e-mail follows.
    if (const std::optional<Account> work = workAccount();
        value && (!work || Uuid::toText(work->id) != Uuid::toText(*value)))
        rememberWorkAccount(Account{*value, std::nullopt});
    if (value)
        preferences.setString(userIdPreferenceKey(), Uuid::toText(*value));
    else
        preferences.remove(userIdPreferenceKey());
    // A renewal for the same user passes here each time; returning keeps currentUserIdChanged for
    // a real change of account.
    if (m_currentUserId == value)
        return;
    m_currentUserId = value;
    emit currentUserIdChanged();
}

void AuthStore::setUserEmail(std::optional<QString> value)
{
    Preferences preferences;
    // The e-mail is filed under m_currentUserId, so with the calls reversed it would be recorded
    // against the previous user. An absent value does not touch the work account, which therefore
    // keeps its e-mail through a sign-out.
    if (value && m_currentUserId)
        rememberWorkAccount(Account{*m_currentUserId, value});
    if (value)
        preferences.setString(userEmailPreferenceKey(), *value);
    else
        preferences.remove(userEmailPreferenceKey());
    if (m_userEmail == value)
        return;
    m_userEmail = std::move(value);
    emit userEmailChanged();
}

// Tells whether the session a renewal was started for is still the one kept: a sign-out deletes
// the token and a sign-in that brings its own replaces it, and either makes this false.
bool AuthStore::storedTokenIs(const QString& token) const
{
    const std::optional<QString> stored = KeychainHelper::loadProtected(refreshTokenKey());
    return stored && *stored == token;
}

// Decides from the stored refresh token whether the app opens signed in. A renewed session signs
// in, a refusal ends the session, and other failures fall back to the cached identity. Each path
// that leaves the store alive also clears isLoading.
QCoro::Task<> AuthStore::checkSessionForProtectedLaunch()
{
    setIsLoading(true);
    setIsAuthenticated(false);
    setErrorMessage(std::nullopt);

    const std::optional<QString> token = KeychainHelper::loadProtected(refreshTokenKey());
    if (!token) {
        SupabaseManager::setAccessToken(std::nullopt);
        setIsLoading(false);
        co_return;
    }

    // The cached identity is read before any network wait.
    const Preferences preferences;
    const std::optional<QUuid> cachedId =
        Uuid::fromText(preferences.string(userIdPreferenceKey()).value_or(QString()));
    const std::optional<QString> cachedEmail = preferences.string(userEmailPreferenceKey());

    // Two renewals side by side could present the same refresh token twice, so the running one is
    // left to finish alone.
    if (m_isRefreshing) {
        setIsLoading(false);
        co_return;
    }
    m_isRefreshing = true;

    // The store can be destroyed while the coroutine waits. The pointer then turns null, and no
    // member may be touched before it has been checked.
    QPointer<AuthStore> self(this);
    const BackendResult<AuthResponse> reply = co_await renew(*token);
    if (!self)
        co_return;

    // If the token changed during the wait, the reply belongs to a session no longer kept. The
    // state stays as the sign-out or newer sign-in left it, and just the two flags below are
    // reset.
    if (storedTokenIs(*token)) {
        if (reply) {
            if (!reply->hasUsableAccessToken()) {
                endSession();
            } else {
                SupabaseManager::setAccessToken(reply->access_token);
                // The renewal spends the old token, so its successor has to replace it in the
                // keychain or the next renewal would present a spent one. A reply without a
                // successor leaves the entry alone.
                if (reply->refresh_token)
                    KeychainHelper::saveProtected(*reply->refresh_token, refreshTokenKey());
                setCurrentUserId(reply->user.id);
                setUserEmail(reply->user.email);
                setIsAuthenticated(true);
                if (onSessionRefreshed)
                    onSessionRefreshed();
            }
        } else if (reply.error().kind == BackendError::Kind::authFailed) {
            endSession();
        } else {
            // A time-out or an unreadable reply says nothing about whether the session is still
            // valid, so the user is let in under the cached identity.
            restoreCachedOfflineSession(cachedId, cachedEmail);
        }
    }
    // The setters' signals and onSessionRefreshed run outside code before returning, and that code
    // may have destroyed the store, so the pointer is checked a second time.
    if (!self)
        co_return;
    m_isRefreshing = false;
    setIsLoading(false);
}

// Signs in without obtaining an access token. The refresh token stays in the keychain, so a later
// refreshSessionIfPossible can still renew the session. Without a cached id there is no account to
// open, and the user stays signed out.
void AuthStore::restoreCachedOfflineSession(std::optional<QUuid> userId,
                                            std::optional<QString> email)
{
    if (!userId) {
        setIsAuthenticated(false);
        return;
    }
    setCurrentUserId(userId);
    setUserEmail(std::move(email));
    setIsAuthenticated(true);
}

QCoro::Task<> AuthStore::refreshSessionIfPossible()
{
    const std::optional<QString> token = KeychainHelper::loadProtected(refreshTokenKey());
    if (!token)
        co_return;
    co_await refreshSession(*token);
}

// Renews in the background, leaving isLoading alone. Apart from a refusal, a failure changes
// nothing, and the caller is not told which way it went.
QCoro::Task<> AuthStore::refreshSession(QString refreshToken)
{
    if (m_isRefreshing)
        co_return;
    m_isRefreshing = true;
    QPointer<AuthStore> self(this);
    const BackendResult<AuthResponse> reply = co_await renew(refreshToken);
    if (!self)
        co_return;
    if (reply) {
        // A reply that arrives after the token was deleted or replaced is ignored.
        if (storedTokenIs(refreshToken) && reply->hasUsableAccessToken()) {
            SupabaseManager::setAccessToken(reply->access_token);
            if (reply->refresh_token)
                KeychainHelper::saveProtected(*reply->refresh_token, refreshTokenKey());
            setCurrentUserId(reply->user.id);
            setUserEmail(reply->user.email);
            if (onSessionRefreshed)
                onSessionRefreshed();
        }
    } else if (reply.error().kind == BackendError::Kind::authFailed
               && storedTokenIs(refreshToken)) {
        // Only a refusal of the token still stored gets here. A late refusal of an older token
        // would otherwise end the session of a newer sign-in.
        endSession();
    }
    if (!self)
        co_return;
    // Any way out that left the store alive but skipped this would block later renewals.
    m_isRefreshing = false;
}

QCoro::Task<> AuthStore::signUp(QString email, QString password)
{
    co_await credentialSignIn(CredentialCall::signUp, std::move(email), std::move(password));
}

QCoro::Task<> AuthStore::signIn(QString email, QString password)
{
    co_await credentialSignIn(CredentialCall::signIn, std::move(email), std::move(password));
}

QCoro::Task<> AuthStore::credentialSignIn(CredentialCall call, QString email, QString password)
{
    setErrorMessage(std::nullopt);
    QPointer<AuthStore> self(this);
    // The e-mail and password go exactly as typed.
    // (No co_await inside ?: — GCC 12 miscompiles it.)
    BackendResult<AuthResponse> reply;
    if (call == CredentialCall::signUp)
        reply = co_await SupabaseManager::signUp(email, password);
    else
        reply = co_await SupabaseManager::signIn(email, password);
    if (!self)
        co_return;
    if (reply) {
        // Success does not always bring a session: while the e-mail awaits confirmation the reply
        // has no usable access token, so the user is told to confirm it and nothing is stored.
        if (reply->hasUsableAccessToken()) {
            takeSession(NewSession{*reply->access_token, reply->refresh_token,
                                   Account{reply->user.id, reply->user.email
                                                               ? reply->user.email
                                                               : std::optional<QString>(email)}});
        } else {
            setErrorMessage(call == CredentialCall::signUp
                                ? u"Check your email to confirm your account, then log in."_s
                                : u"Check your email to confirm your account first."_s);
        }
        co_return;
    }
    const BackendError& error = reply.error();
    if (error.kind == BackendError::Kind::authFailed
        || error.kind == BackendError::Kind::requestFailed)
        setErrorMessage(parseAuthError(error));
    else if (call == CredentialCall::signUp)
        setErrorMessage(u"Something went wrong. Try again."_s);
    else
        setErrorMessage(u"Network error: "_s + error.description());
}

QCoro::Task<> AuthStore::handleOAuthTokens(QString accessToken, QString refreshToken)
{
    // The id and e-mail are read from the token itself, with no request. Such a sign-in goes
    // through takeSession like a password one, so it too can wait for the user's answer.
    if (const auto user = SupabaseManager::userFromJWT(accessToken)) {
        takeSession(NewSession{accessToken, refreshToken, Account{user->id, user->email}});
        co_return;
    }
    SupabaseManager::setAccessToken(accessToken);
    KeychainHelper::saveProtected(refreshToken, refreshTokenKey());
    if (const auto user = SupabaseManager::userFromJWT(accessToken)) {
        setCurrentUserId(user->id);
        setUserEmail(user->email);
    }
    setIsAuthenticated(true);
    co_return;
}

// Without a readable id there is no work account, whatever e-mail is stored; the e-mail alone may
// be absent.
std::optional<AuthStore::Account> AuthStore::workAccount()
{
    const Preferences preferences;
    const std::optional<QUuid> id =
        Uuid::fromText(preferences.string(workUserIdPreferenceKey()).value_or(QString()));
    if (!id)
        return std::nullopt;
    return Account{*id, preferences.string(workUserEmailPreferenceKey())};
}

// Both entries change together: an account without an e-mail removes the stored one, so an earlier
// account's address never stands beside a new id.
void AuthStore::rememberWorkAccount(const Account& account)
{
    Preferences preferences;
    preferences.setString(workUserIdPreferenceKey(), Uuid::toText(account.id));
    if (account.email)
        preferences.setString(workUserEmailPreferenceKey(), *account.email);
    else
        preferences.remove(workUserEmailPreferenceKey());
}

// For example, account A's session ends with two changes queued. A signing in again gives false, B
// signing in gives true, and B with the queue empty gives false.
bool AuthStore::signInRemovesUnsentWork(const QUuid& user) const
{
    const std::optional<Account> work = workAccount();
    // Letter case counts, as in the account switch.
    return work && Uuid::toText(work->id) != Uuid::toText(user)
           && !SyncOutbox::shared().ops().isEmpty();
}

std::optional<AuthStore::Account> AuthStore::waitingSignIn() const
{
    if (!m_waitingSession)
        return std::nullopt;
    return m_waitingSession->account;
}

void AuthStore::takeSession(NewSession session)
{
    // A write still waiting for its reply is unsent work of the account that made it: queued
    // now, it is counted in the question, and a reply lost after the switch no longer queues
    // it under the account signing in.
    if (const std::optional<Account> work = workAccount();
        work && Uuid::toText(work->id) != Uuid::toText(session.account.id))
        WritesInFlight::queueAll();
    // The outbox is examined here, so the writes in flight must already have been queued above.
    // signInWaitsFor is asked only when the queue gives no reason to wait, and an unset one counts
    // as no.
    if (signInRemovesUnsentWork(session.account.id)
        || (signInWaitsFor && signInWaitsFor(session.account.id))) {
        // Nothing of the new session is kept until the user answers: no token, no keychain
        // entry, so nothing is sent or read under it meanwhile.
        m_waitingSession = std::move(session);
        // The session is stored before the signal, so a slot may call waitingSignIn or even
        // answerWaitingSignIn at once.
        emit signInWaiting();
        return;
    }
    // A sign-in that needs no answer drops an earlier one still waiting; otherwise a late answer
    // could replace this session with the old one.
    m_waitingSession.reset();
    adoptSession(session);
}

void AuthStore::answerWaitingSignIn(bool goAhead)
{
    // The member is emptied before adoptSession emits its signals, so a second answer, even from a
    // slot, finds nothing to take. A refusal drops the session together with its tokens.
    std::optional<NewSession> session = std::exchange(m_waitingSession, std::nullopt);
    if (session && goAhead)
        adoptSession(*session);
}

// The tokens go in first, so slots on the change signals can already send requests. The id
// precedes the e-mail, as setUserEmail needs, and isAuthenticated comes last, when the account is
// complete.
void AuthStore::adoptSession(const NewSession& session)
{
    SupabaseManager::setAccessToken(session.accessToken);
    if (session.refreshToken)
        KeychainHelper::saveProtected(*session.refreshToken, refreshTokenKey());
    setCurrentUserId(session.account.id);
    setUserEmail(session.account.email);
    setIsAuthenticated(true);
}

void AuthStore::signOut()
{
    SupabaseManager::setAccessToken(std::nullopt);
    RequestPacer::discardWaiting();
    // This also disarms a renewal in flight: its reply finds storedTokenIs false and is not
    // applied.
    KeychainHelper::deleteProtected(refreshTokenKey());
    setCurrentUserId(std::nullopt);
    setUserEmail(std::nullopt);
    setIsAuthenticated(false);
    // The queue is emptied after sign-out has returned, as its own step on the event loop;
    // the stores then let go of the changes it held (unsentChangesDiscarded).
    QTimer::singleShot(0, this, [this] {
        SyncOutbox& outbox = SyncOutbox::shared();
        // The changes are copied before the queue is cleared, because the signal has to hand over
        // what was dropped.
        const QList<SyncOutbox::Op> discarded = outbox.ops();
        outbox.clear();
        if (!discarded.isEmpty())
            emit unsentChangesDiscarded(discarded);
    });
}

void AuthStore::endSession()
{
    // As signOut(), but the queue is kept: its changes are this account's, whose local records
    // stay too, and go out when the same user signs in again (another user's sign-in wipes
    // them with the rest of this account's data).
    emit sessionEnded();
    SupabaseManager::setAccessToken(std::nullopt);
    KeychainHelper::deleteProtected(refreshTokenKey());
    setCurrentUserId(std::nullopt);
    setUserEmail(std::nullopt);
    setIsAuthenticated(false);
}

QCoro::Task<qsizetype> AuthStore::sendQueuedChanges()
{
    SyncOutbox& outbox = SyncOutbox::shared();
    QPointer<AuthStore> self(this);
    // A renewal is worth its wait only when something is queued and no access token is there to
    // send it with, as after an offline launch. If it fails, the drain is still tried and the
    // count shows what remains.
    if (!outbox.ops().isEmpty() && !SupabaseManager::hasAccessToken()) {
        co_await refreshSessionIfPossible();
        if (!self)
            co_return SyncOutbox::shared().ops().size();
    }
    co_await outbox.drainWaiting();
    co_return SyncOutbox::shared().ops().size();
}

// Matches fragments of the server's English message, with letter case counting, and the first
// match wins. "Invalid login credentials" passes the Google checks and gives "Wrong email or
// password."
QString AuthStore::parseAuthError(const BackendError& error)
{
    if (error.kind != BackendError::Kind::authFailed)
        return u"Connection failed. Check your internet."_s;
    const QString& text = error.message;
    if (text.contains(u"Invalid Params: id_token"))
        return u"Google authentication failed. ID token is invalid or expired."_s;
    if (text.contains(u"Unable to verify"))
        return u"Google authentication failed. Could not verify your identity."_s;
    if (text.contains(u"Invalid audience"))
        return u"Google authentication configuration error. Please contact support."_s;
    if (text.contains(u"Token used too early") || text.contains(u"Token used too late"))
        return u"Google authentication failed. Token timing issue. Try again."_s;
    if (text.contains(u"provider") && text.contains(u"not enabled"))
        return u"Google Sign-In is not enabled on the server. Contact support."_s;
    if (text.contains(u"Invalid login credentials"))
        return u"Wrong email or password."_s;
    if (text.contains(u"already registered") || text.contains(u"already been registered"))
        return u"That email is already registered. Try logging in."_s;
    if (text.contains(u"Password should be"))
        return u"Password must be at least 6 characters."_s;
    // An unrecognised message is replaced by a general text, so the server's raw wording is not
    // shown.
    return u"Authentication failed. Check your details and try again."_s;
}
