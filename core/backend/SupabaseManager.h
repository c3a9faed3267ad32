#pragma once

#include "backend/BackendResult.h"
#include "backend/SupabaseAuth.h"
#include "models/JsonCoding.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUuid>

#include <optional>

class QNetworkAccessManager;

// The one client for the backend: REST tables and remote procedures, storage, the auth
// service and the account-deletion function. Static operations only; its few pieces of state
// (address, key, the session's access token, one network manager on the GUI thread) live
// here. Every request waits at most 60 s; a reply with an HTTP status counts only for 200-299,
// and a reply without one is a transport failure.
class SupabaseManager final
{
public:
    SupabaseManager() = delete;

    // The rows one page of a whole read asks for. A backend that caps its reads lower sends
    // fewer, and the next page starts where that one ended.
    static constexpr int rowsPerPage = 1000;

    // Credentials for background calls that must not land under another account.
    struct AuthenticatedRequestContext
    {
        QUuid userId;
        QString accessToken;
    };

    struct TokenUser
    {
        QUuid id;
        std::optional<QString> email;
    };

    struct HttpReply
    {
        int status = 0; // 0: no HTTP status came back
        QByteArray body;
        QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
        QString errorText;
        // What the server announced of the body: its length and its entity tag, if any.
        std::optional<qint64> announcedLength;
        QByteArray etag;
        // The backend said its entity tag is the body's MD5 (ours does, in a header of its
        // own); other stores' 32-hex tags may be anything.
        bool etagIsMd5 = false;
        QByteArray contentRange; // a read's Content-Range header

        bool hasStatus() const { return status != 0; }
        // The body came whole: no transport failure after the status, as long as announced,
        // and, where the backend says the tag is the body's MD5, with those bytes.
        bool bodyIsWhole() const;
        bool accepted() const { return status >= 200 && status <= 299; }
        // No status because the request was refused before it went out (a method or header
        // that cannot be sent, a protocol the network layer does not speak): sending it again
        // can never work, so it is no network failure.
        bool refusedBeforeSending() const;
        // The error of a reply without a status: a transport failure, or requestFailed for a
        // request refused before sending.
        BackendError errorWithoutStatus() const;
    };

    // What the reply to a write says about it.
    enum class WriteOutcome
    {
        delivered,
        // No HTTP status: the network is away; sending it again later may work.
        noNetwork,
        // Not sent for want of an access token, or refused for want of a valid one (401).
        needsSession,
        // Accepted, but the update or delete changed no row (none the caller can see).
        reachedNoRow,
        // A refusal that may pass later: a server fault, a time-out, too many requests.
        retryLater,
        // A refusal that every try will meet again (a bad row, a key held elsewhere, a
        // request that cannot be sent).
        refusedForGood,
    };
    // The outcome of a reply to `method`; rowsAsked: the request asked for the changed rows
    // back (return=representation), so an empty array shows it reached none.
    static WriteOutcome writeOutcome(QStringView method, const HttpReply& reply, bool rowsAsked);
    // Whether a write with this Prefer value is sent asking for its rows back.
    static bool asksForRows(QStringView method, const std::optional<QString>& prefer);

    static QString baseURL();
    static QString apiKey();
    static std::optional<QString> accessToken();
    // A session's token is set (not empty): without one the server answers as the anonymous
    // caller, who sees no rows.
    static bool hasAccessToken();
    // Only the session store sets it.
    static void setAccessToken(std::optional<QString> token);

    // Test hooks: point the client at a local server, shorten the 60 s limit.
    static void setBaseURLForTesting(std::optional<QString> url);
    static void setApiKeyForTesting(std::optional<QString> key);
    static void setTransferTimeoutForTesting(int milliseconds);
    // Tests: the manager requests go through (one that watches them start), until it is gone.
    static void setNetworkForTesting(QNetworkAccessManager* manager);

    static QNetworkAccessManager& network();
    // Replies with a 2xx status since the process began: the server is answering again.
    static quint64 acceptedReplies();

    // Whose token it is; the token's signature and expiry are not looked at.
    static std::optional<TokenUser> userFromJWT(QStringView token);
    static std::optional<AuthenticatedRequestContext> authenticatedRequestContext();

    // The request for baseURL + path with the common headers, or none when no URL can be
    // formed from the text.
    static std::optional<QNetworkRequest> makeRequest(const QString& path);
    // The same without the common headers.
    static std::optional<QNetworkRequest> makeBareRequest(const QString& path);
    static void applyCommonHeaders(QNetworkRequest& request);
    // Sends and waits; never fails itself: the reply says what happened. A method that is not
    // an HTTP token or a header value holding a line break is refused before sending (the
    // network layer would pass either through and so split the request). Requests go out a
    // few at a time in the order asked (RequestPacer); one made under a session that ended
    // while it waited is answered without going (a transport failure, so a durable write is
    // queued), and one whose user's token was renewed meanwhile goes with the new token.
    static QCoro::Task<HttpReply> send(QNetworkRequest request, QByteArray method,
                                       std::optional<QByteArray> body);

    // One REST mutation of baseURL/rest/v1/<path>; the path is used unchanged. Nothing is sent
    // without an access token (the anonymous caller's write reaches no row); an update or
    // delete without a Prefer value of its own asks for its rows back, and one that reached
    // none is no success.
    static QCoro::Task<BackendStatus> rawMutate(QString method, QString path,
                                                std::optional<QByteArray> body,
                                                std::optional<QString> prefer);
    // As rawMutate; a write that did not go through but may later (no network, no valid
    // session, no row reached, a passing refusal) is also queued for replay, and one refused
    // for good is reported (SyncOutbox::changeRefused); either is still a failure.
    static QCoro::Task<BackendStatus> durableMutate(QString method, QString path,
                                                    std::optional<QByteArray> body,
                                                    std::optional<QString> prefer);

    // Hard delete of one row; never queued.
    static QCoro::Task<BackendStatus> deleteRow(QString table, QUuid id);
    // The tombstone write, durable: a refused tombstone is queued and tried again, never
    // turned into a hard delete (another computer may still hold the row and would put it
    // back); only a table with no tombstone column has its row deleted.
    static QCoro::Task<BackendStatus> softDelete(QString table, QUuid id);
    // A partial update of the user's own row.
    static QCoro::Task<BackendStatus> updateFields(QString table, QUuid userId, QJsonObject fields);

    // POST rest/v1/rpc/<function>; the reply bytes (a JSON array of rows).
    static QCoro::Task<BackendResult<QByteArray>> rpcRaw(QString function, QByteArray payload);
    static QCoro::Task<bool> bestEffortInsertRaw(QString table, QByteArray payload,
                                                 AuthenticatedRequestContext context);
    static QCoro::Task<> bestEffortRPCRaw(QString function, QByteArray payload,
                                          AuthenticatedRequestContext context);

    static QCoro::Task<BackendStatus> uploadStorageObject(QString bucket, QString path,
                                                          QByteArray data, QString contentType);
    static QCoro::Task<BackendResult<QByteArray>> downloadStorageObject(QString bucket,
                                                                        QString path);
    static QCoro::Task<BackendStatus> deleteStorageObject(QString bucket, QString path);

    // Encodable payloads (a record with encode(JsonWriter&)), wire dates.
    template <typename Row>
    static BackendResult<QByteArray> encodeRow(const Row& row);
    template <typename Row>
    static BackendResult<QByteArray> encodeRows(const QList<Row>& rows);
    template <typename Row>
    static BackendResult<QList<Row>> decodeRows(const QByteArray& body);

    template <typename Row, typename Payload>
    static QCoro::Task<BackendResult<QList<Row>>> rpcRows(QString function, Payload payload);
    template <typename Payload>
    static QCoro::Task<bool> bestEffortInsert(QString table, Payload payload,
                                              AuthenticatedRequestContext context);
    template <typename Payload>
    static QCoro::Task<> bestEffortRPC(QString function, Payload payload,
                                       AuthenticatedRequestContext context);

    // The auth service (no Authorization or Prefer header, also while signed in).
    static QCoro::Task<BackendResult<AuthResponse>> signUp(QString email, QString password);
    static QCoro::Task<BackendResult<AuthResponse>> signIn(QString email, QString password);
    // A rejected token (400, 401, 403) is authFailed("Token refresh rejected").
    static QCoro::Task<BackendResult<AuthResponse>> refreshToken(QString refreshToken);
    // Succeeds only when the function confirms {"deleted": true}.
    static QCoro::Task<BackendStatus> deleteAuthenticatedAccount();

    // Typed table operations (defined in SupabaseTables.h). The table is the bare name.
    template <typename Row>
    static QCoro::Task<BackendResult<QList<Row>>> fetch(QString table, QString query);
    // Every row the query reads (it names a stable order, and no limit or offset), page after
    // page with `Prefer: count=exact`, until the rows add up to the total the server counted.
    // A reply without that total, a total that changes between pages, or a page that does not
    // start where the last one ended fails the read: no part of a table passes for the whole.
    static QCoro::Task<BackendResult<QJsonArray>> fetchWhole(QString table, QString query);
    // Every row of the table, page after page in the order of its ids, each page the rows
    // after the last id read (`select` names the columns, with the id among them), until a page
    // comes back empty: rows added or removed meanwhile shift no later page, so none is skipped.
    static QCoro::Task<BackendResult<QJsonArray>> fetchInKeyOrder(QString table, QString select);
    // fetchWhole(), each row decoded; one that does not decode fails the read.
    template <typename Row>
    static QCoro::Task<BackendResult<QList<Row>>> fetchAll(QString table, QString query);
    template <typename Row>
    static QCoro::Task<BackendStatus> insert(QString table, Row row);
    template <typename Row>
    static QCoro::Task<BackendStatus> insertBatch(QString table, QList<Row> rows);
    template <typename Row>
    static QCoro::Task<BackendStatus> update(QString table, QUuid id, Row row);
    template <typename Row>
    static QCoro::Task<BackendStatus> upsert(QString table, Row row, QString onConflict);
    // An insert that leaves an existing row with the same conflict column as it is; queued
    // like upsert on a transport failure (replaying it can never overwrite anything).
    template <typename Row>
    static QCoro::Task<BackendStatus> insertIgnoringDuplicate(QString table, Row row,
                                                              QString onConflict);
    template <typename Row>
    static QCoro::Task<BackendStatus> upsertImmediate(QString table, QString conflictColumn,
                                                      Row row);
    // The batch insert's request, untyped.
    static QCoro::Task<BackendStatus> insertBatchRaw(QString table, QByteArray body);
    // Rows leave absent optionals out, but the backend refuses an array whose objects have
    // different keys: a batch insert names every key in every row, null where absent.
    static QByteArray uniformBatchBody(const QJsonArray& rows);

    // The "id=eq." filter text of an id: upper-case digits.
    static QString idFilter(const QUuid& id);
    // The guard of the best-effort calls: the current token is still the context's.
    static bool contextStillCurrent(const AuthenticatedRequestContext& context);

private:
    struct WriteReply
    {
        BackendStatus status;
        WriteOutcome outcome = WriteOutcome::delivered;
        HttpReply reply; // empty when nothing was sent
    };
    // `durable`: a change of a row the offline queue still holds changes of is not sent past
    // them: it is answered as one that waits for later (WriteOutcome::retryLater).
    static QCoro::Task<WriteReply> sendWrite(QString method, QString path,
                                             std::optional<QByteArray> body,
                                             std::optional<QString> prefer, bool durable = false);

    // POST table?on_conflict=<column> with the prefer value, through durableMutate.
    template <typename Row>
    static QCoro::Task<BackendStatus> durablePostOnConflict(QString table, Row row,
                                                            QString onConflict, QString prefer);
};

template <typename Row>
BackendResult<QByteArray> SupabaseManager::encodeRow(const Row& row)
{
    Result<QByteArray> text = Json::encodeText(row, DateForm::wireText);
    if (!text)
        return BackendError::encoding(text.error().message);
    return std::move(text).value();
}

template <typename Row>
BackendResult<QByteArray> SupabaseManager::encodeRows(const QList<Row>& rows)
{
    Result<QByteArray> text = Json::encodeArrayText(rows, DateForm::wireText);
    if (!text)
        return BackendError::encoding(text.error().message);
    return std::move(text).value();
}

template <typename Row>
BackendResult<QList<Row>> SupabaseManager::decodeRows(const QByteArray& body)
{
    Result<QList<Row>> rows = Json::decodeArray<Row>(body, DateForm::wireText);
    if (!rows)
        return BackendError::decoding(rows.error().message);
    return std::move(rows).value();
}

template <typename Row, typename Payload>
QCoro::Task<BackendResult<QList<Row>>> SupabaseManager::rpcRows(QString function, Payload payload)
{
    BackendResult<QByteArray> body = encodeRow(payload);
    if (!body)
        co_return body.error();
    BackendResult<QByteArray> reply = co_await rpcRaw(std::move(function), std::move(*body));
    if (!reply)
        co_return reply.error();
    co_return decodeRows<Row>(*reply);
}

template <typename Payload>
QCoro::Task<bool> SupabaseManager::bestEffortInsert(QString table, Payload payload,
                                                    AuthenticatedRequestContext context)
{
    BackendResult<QByteArray> body = encodeRow(payload);
    if (!body)
        co_return false;
    co_return co_await bestEffortInsertRaw(std::move(table), std::move(*body), std::move(context));
}

template <typename Payload>
QCoro::Task<> SupabaseManager::bestEffortRPC(QString function, Payload payload,
                                             AuthenticatedRequestContext context)
{
    if (!contextStillCurrent(context))
        co_return;
    BackendResult<QByteArray> body = encodeRow(payload);
    if (!body)
        co_return;
    co_await bestEffortRPCRaw(std::move(function), std::move(*body), std::move(context));
}

#include "backend/SupabaseTables.h"
