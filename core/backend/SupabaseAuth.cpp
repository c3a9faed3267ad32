/*
 * Carries out sign-up, sign-in, session renewal and account deletion as POST requests to the auth
 * and functions endpoints. The first three share a request that carries the API key and no bearer
 * token, and turn an accepted reply into a session; deletion needs the current access token.
 * Replies are judged in a fixed order: no HTTP status, then a refused status, then the body.
 * Nothing here stores the session; the caller gets it as the result.
 */
#include "backend/SupabaseAuth.h"

#include "backend/SupabaseManager.h"
#include "models/JsonFields.h"

#include <QJsonDocument>
#include <QStringDecoder>

using namespace Qt::StringLiterals;
using JsonFields::field;

// One table drives both decode and encode, so a renamed key changes what is read and what is
// written together.
constexpr JsonFields::List authUserFields{
    field(u"id", &AuthUser::id),
    field(u"email", &AuthUser::email),
};

AuthUser AuthUser::decode(JsonReader& in)
{
    return JsonFields::decode<authUserFields>(in);
}

void AuthUser::encode(JsonWriter& out) const
{
    JsonFields::encode<authUserFields>(out, *this);
}

constexpr JsonFields::List authResponseFields{
    field(u"access_token", &AuthResponse::access_token),
    field(u"refresh_token", &AuthResponse::refresh_token),
    field(u"user", &AuthResponse::user),
};

AuthResponse AuthResponse::decode(JsonReader& in)
{
    return JsonFields::decode<authResponseFields>(in);
}

void AuthResponse::encode(JsonWriter& out) const
{
    JsonFields::encode<authResponseFields>(out, *this);
}

namespace {

// Sets no Authorization header, since these calls are made to obtain a session. None comes back
// when no request could be built for the path.
std::optional<QNetworkRequest> authRequest(const QString& path)
{
    std::optional<QNetworkRequest> request = SupabaseManager::makeBareRequest(path);
    if (!request)
        return std::nullopt;
    request->setRawHeader("apikey", SupabaseManager::apiKey().toUtf8());
    request->setRawHeader("Content-Type", "application/json");
    // Signing in and renewing the session never wait behind the data's requests.
    request->setPriority(QNetworkRequest::HighPriority);
    return request;
}

// Built through QJsonDocument so that quotes and backslashes in a password are escaped.
QByteArray credentialsBody(const QString& email, const QString& password)
{
    QJsonObject body;
    body.insert(u"email"_s, email);
    body.insert(u"password"_s, password);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The body as text; not valid UTF-8 gives the empty string.
QString bodyText(const QByteArray& body)
{
    // Stateless makes a sequence cut off at the end an error, instead of holding it back for a
    // next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    if (decoder.hasError())
        return QString();
    return text;
}

// An accepted reply with an unreadable body becomes a decoding error, apart from a refusal by the
// server.
BackendResult<AuthResponse> decodeSession(const QByteArray& body)
{
    Result<AuthResponse> response = Json::decode<AuthResponse>(body, DateForm::wireText);
    if (!response)
        return BackendError::decoding(response.error().message);
    return std::move(response).value();
}

// The common path of sign-up and sign-in, which differ only in the endpoint. A refusal carries the
// server's own body text, or an empty text when that is not valid UTF-8.
QCoro::Task<BackendResult<AuthResponse>> credentialCall(QString path, QString email,
                                                        QString password)
{
    std::optional<QNetworkRequest> request = authRequest(path);
    if (!request)
        co_return BackendError::requestFailed();
    const SupabaseManager::HttpReply reply =
        co_await SupabaseManager::send(*request, "POST", credentialsBody(email, password));
    // Must come first: without a status there is no answer to judge, and the error has to tell of
    // the connection, not of wrong credentials.
    if (!reply.hasStatus())
        co_return reply.errorWithoutStatus();
    if (!reply.accepted())
        co_return BackendError::authFailed(bodyText(reply.body));
    co_return decodeSession(reply.body);
}

} // namespace

QCoro::Task<BackendResult<AuthResponse>> SupabaseManager::signUp(QString email, QString password)
{
    co_return co_await credentialCall(u"/auth/v1/signup"_s, email, password);
}

QCoro::Task<BackendResult<AuthResponse>> SupabaseManager::signIn(QString email, QString password)
{
    co_return co_await credentialCall(u"/auth/v1/token?grant_type=password"_s, email, password);
}

QCoro::Task<BackendResult<AuthResponse>> SupabaseManager::refreshToken(QString refreshToken)
{
    std::optional<QNetworkRequest> request =
        authRequest(u"/auth/v1/token?grant_type=refresh_token"_s);
    if (!request)
        co_return BackendError::requestFailed();
    QJsonObject body;
    body.insert(u"refresh_token"_s, refreshToken);
    const HttpReply reply =
        co_await send(*request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!reply.hasStatus())
        co_return reply.errorWithoutStatus();
    // Only these three statuses say that the token itself was refused. A 500 or a 429 falls
    // through to requestFailed, so the caller can tell a dead session from a server in trouble.
    if (reply.status == 400 || reply.status == 401 || reply.status == 403)
        co_return BackendError::authFailed(u"Token refresh rejected"_s);
    if (!reply.accepted())
        co_return BackendError::requestFailed();
    // Accepted, and the connection dropped inside the body: the reply was lost on the way.
    if (reply.networkError != QNetworkReply::NoError)
        co_return BackendError::transport(reply.networkError, reply.errorText);
    co_return decodeSession(reply.body);
}

QCoro::Task<BackendStatus> SupabaseManager::deleteAuthenticatedAccount()
{
    const std::optional<QString> token = accessToken();
    // An empty token counts as none; nothing is sent without a signed-in user.
    if (!token || token->isEmpty())
        co_return BackendError::accountNotAuthenticated();
    std::optional<QNetworkRequest> request = makeBareRequest(u"/functions/v1/delete-account"_s);
    if (!request)
        co_return BackendError::accountNotAuthenticated();
    request->setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request->setRawHeader("apikey", apiKey().toUtf8());
    request->setRawHeader("Content-Type", "application/json");
    const HttpReply reply = co_await send(*request, "POST", QByteArray(R"({"confirm":"DELETE"})"));
    if (!reply.hasStatus())
        co_return reply.errorWithoutStatus();
    // Kept apart from other refusals, as the session and not the deletion is at fault.
    if (reply.status == 401)
        co_return BackendError::accountNotAuthenticated();
    if (!reply.accepted())
        co_return BackendError::accountDeletionFailed();
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    const QJsonValue deleted = document.object().value(u"deleted"_s);
    // The status alone does not prove the deletion: the body must be an object with deleted as the
    // boolean true. The text "true", the number 1, a missing key or broken JSON all count as
    // failed.
    if (!document.isObject() || !deleted.isBool() || !deleted.toBool())
        co_return BackendError::accountDeletionFailed();
    co_return BackendStatus::success();
}
