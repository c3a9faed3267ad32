/*
 * Talks to the Supabase backend over HTTP: table reads and writes, remote procedures and stored
 * files. A request is built with the key and the current token, waits for its turn with
 * RequestPacer, goes out through transmit() and comes back as an HttpReply, which is then reduced
 * to a status, a value or a write outcome. Durable writes also pass their outcome to SyncOutbox,
 * which queues what may go later. The token, the overrides and the network manager live in one
 * shared state without a lock, and network() asserts that it is called on the application's
 * thread.
 */
#include "backend/SupabaseManager.h"

#include "backend/Config.h"
#include "backend/RequestPacer.h"
#include "backend/ServerClock.h"
#include "backend/SyncOutbox.h"
#include "backend/WritesInFlight.h"
#include "models/Clock.h"
#include "models/Uuid.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// The settings shared by every call. An absent override means that the value from Config is used.
struct ClientState
{
    std::optional<QString> baseURLOverride;
    std::optional<QString> apiKeyOverride;
    std::optional<QString> accessToken;
    // In milliseconds: one minute unless a test sets another value.
    int transferTimeout = 60'000;
    quint64 acceptedReplies = 0;
    // A guarded pointer: it turns null when the manager is destroyed, so network() can tell that
    // it has to create a new one.
    QPointer<QNetworkAccessManager> network;
};

ClientState& state()
{
    static ClientState s;
    return s;
}

// Called from the application's destructor before it clears its instance: the manager's own
// thread is joined while the application still stands, so none of its events meets a half
// destroyed one.
void deleteNetwork()
{
    // If the manager is already gone the guarded pointer is null, and deleting null does nothing.
    delete state().network.data();
}

// Only web addresses with a host can be sent; anything else is an address that cannot be
// formed.
std::optional<QUrl> formURL(const QString& text)
{
    // Strict parsing makes a malformed address invalid, where the tolerant mode would quietly
    // repair it into a different one.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != u"http"_s && scheme != u"https"_s)
        return std::nullopt;
    return url;
}

// JSON has no form for infinity or NaN, and Qt writes them as null, which would blank a column
// instead of failing. The check goes down through nested arrays and objects; texts, booleans,
// nulls and empty containers pass.
bool allFinite(const QJsonValue& value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& element : array) {
            if (!allFinite(element))
                return false;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!allFinite(it.value()))
                return false;
        }
    }
    return true;
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The object path as the storage address carries it: "/" separators stay, the rest of what
// a URL path may not hold is percent-encoded.
QString encodedObjectPath(const QString& path)
{
    // For example "a b/c#1.pdf" becomes "a%20b/c%231.pdf". A percent sign is encoded too, so a
    // path that is already encoded would be encoded twice: callers pass the plain path.
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "!$&'()*+,;=:@/"));
}

// RFC 9110 token characters.
bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// A line break or a null byte inside a header value could end that header early and start another,
// so such a request is turned down before it reaches the network. The method and the header names
// must be tokens for the same reason.
bool sendable(const QNetworkRequest& request, const QByteArray& method)
{
    if (!isToken(method))
        return false;
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray& name : names) {
        const QByteArray value = request.rawHeader(name);
        if (!isToken(name) || value.contains('\r') || value.contains('\n') || value.contains('\0'))
            return false;
    }
    return true;
}

// The table has no deleted_at column (PostgREST's "PGRST204" for the tombstone's field).
bool lacksTombstoneColumn(const SupabaseManager::HttpReply& reply)
{
    // softDelete() removes the row outright when this returns true. Status, error code and the
    // quoted column name must therefore all match: a complaint about some other missing column
    // must not lead to a deletion.
    if (reply.status != 400)
        return false;
    const Result<QJsonDocument> doc = Json::parse(reply.body);
    if (!doc || !doc->isObject())
        return false;
    const QJsonObject error = doc->object();
    return error.value(u"code").toString() == u"PGRST204"
           && error.value(u"message").toString().contains(u"'deleted_at'");
}

// A durable write's reply: queued when it may go later, reported when refused for good.
void keepDurable(SupabaseManager::WriteOutcome outcome, const SupabaseManager::HttpReply& reply,
                 SyncOutbox::Op op, bool queuedAtQuit = false)
{
    using Outcome = SupabaseManager::WriteOutcome;
    // A write that was accepted but changed no row is queued like one that met no network. The
    // switch has no default, so the compiler can warn when a new outcome is not handled.
    switch (outcome) {
    case Outcome::delivered:
        break;
    case Outcome::refusedForGood:
        SyncOutbox::shared().reportRefusal(op, reply.status, reply.body);
        break;
    case Outcome::noNetwork:
    case Outcome::needsSession:
    case Outcome::reachedNoRow:
    case Outcome::retryLater:
        // Quitting queued it already while its reply was awaited.
        if (!queuedAtQuit)
            SyncOutbox::shared().append(std::move(op));
        break;
    }
}

// An empty BackendStatus means success. Every refusal with a status becomes the same error, so
// callers that need the status number must read the reply itself.
BackendStatus statusOf(const SupabaseManager::HttpReply& reply)
{
    if (!reply.hasStatus())
        return reply.errorWithoutStatus();
    if (!reply.accepted())
        return BackendError::requestFailed();
    return {};
}

} // namespace

// True means that nothing speaks against the body, not that it was proven complete: without an
// announced length or a usable tag there is nothing to compare with.
bool SupabaseManager::HttpReply::bodyIsWhole() const
{
    if (networkError != QNetworkReply::NoError)
        return false;
    if (announcedLength && body.size() != *announcedLength)
        return false;
    // Only a tag the backend calls an MD5 is one; a part's tag is the whole object's.
    const QByteArray tag = etag.trimmed();
    // An MD5 in hex is 32 characters, and with its two quotes the tag is 34 long. A weak tag,
    // which begins with W/, fails the quote test and is not compared.
    if (!etagIsMd5 || status != 200 || tag.size() != 34 || !tag.startsWith('"')
        || !tag.endsWith('"'))
        return true;
    const QByteArray hex = tag.mid(1, 32).toLower();
    const bool isHex = std::all_of(hex.cbegin(), hex.cend(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    return !isHex || QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() == hex;
}

// Sending such a request again would fail in the same way, so writeOutcome() treats it as refused
// for good and not as a lost network. The status test is needed because Qt also reports
// ProtocolInvalidOperationError for an answered 400.
bool SupabaseManager::HttpReply::refusedBeforeSending() const
{
    return !hasStatus()
           && (networkError == QNetworkReply::ProtocolUnknownError
               || networkError == QNetworkReply::ProtocolInvalidOperationError);
}

// Meant only for replies without an HTTP status; callers test hasStatus() first.
BackendError SupabaseManager::HttpReply::errorWithoutStatus() const
{
    if (refusedBeforeSending())
        return BackendError::requestFailed();
    return BackendError::transport(networkError, errorText);
}

// An override wins even when it holds an empty text; only an absent one falls back to Config.
QString SupabaseManager::baseURL()
{
    const ClientState& s = state();
    return s.baseURLOverride ? *s.baseURLOverride : Config::supabaseURL();
}

QString SupabaseManager::apiKey()
{
    const ClientState& s = state();
    return s.apiKeyOverride ? *s.apiKeyOverride : Config::supabaseAnonKey();
}

std::optional<QString> SupabaseManager::accessToken()
{
    return state().accessToken;
}

// An empty token counts as signed out here, although accessToken() hands it out as it stands.
bool SupabaseManager::hasAccessToken()
{
    const std::optional<QString>& token = state().accessToken;
    return token && !token->isEmpty();
}

// The token is stored before the pacer hears of the change, so anything that reads it in response
// already finds the new one.
void SupabaseManager::setAccessToken(std::optional<QString> token)
{
    state().accessToken = std::move(token);
    RequestPacer::sessionChanged();
}

void SupabaseManager::setBaseURLForTesting(std::optional<QString> url)
{
    state().baseURLOverride = std::move(url);
}

void SupabaseManager::setApiKeyForTesting(std::optional<QString> key)
{
    state().apiKeyOverride = std::move(key);
}

void SupabaseManager::setTransferTimeoutForTesting(int milliseconds)
{
    state().transferTimeout = milliseconds;
}

// After null is passed, the next call of network() creates a manager of its own.
void SupabaseManager::setNetworkForTesting(QNetworkAccessManager* manager)
{
    state().network = manager;
}

// Creates the manager on first use and again if it has been destroyed. The application must exist
// by then, because it becomes the manager's parent.
QNetworkAccessManager& SupabaseManager::network()
{
    ClientState& s = state();
    Q_ASSERT(QCoreApplication::instance());
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!s.network) {
        s.network = new QNetworkAccessManager(QCoreApplication::instance());
        qAddPostRoutine(deleteNetwork);
    }
    return *s.network;
}

// Counts up for the whole run, one for each accepted reply in transmit(). Two readings that differ
// show that the backend answered in between.
quint64 SupabaseManager::acceptedReplies()
{
    return state().acceptedReplies;
}

// Reads the user out of the token's middle part. Neither the signature nor the expiry is looked
// at, so the result says whom the token names, not whether the server will accept it.
std::optional<SupabaseManager::TokenUser> SupabaseManager::userFromJWT(QStringView token)
{
    const QList<QStringView> parts = token.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    QString payload = parts.at(1).toString();
    // Tokens use the URL form of base64 without padding. This restores the standard alphabet and
    // fills up to a multiple of four: ten characters get two "=" to make twelve.
    payload.replace(u'-', u'+').replace(u'_', u'/');
    while (payload.size() % 4 != 0)
        payload.append(u'=');
    const std::optional<QByteArray> bytes = Json::decodeBase64(payload);
    if (!bytes)
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue sub = object.value(u"sub"_s);
    if (!sub.isString())
        return std::nullopt;
    const std::optional<QUuid> id = Uuid::fromText(sub.toString());
    if (!id)
        return std::nullopt;
    TokenUser user{*id, std::nullopt};
    // The id is required, but an e-mail that is missing or not a text only leaves the field empty.
    const QJsonValue email = object.value(u"email"_s);
    if (email.isString())
        user.email = email.toString();
    return user;
}

// Takes the token and its user together, so that work begun for one user can later be checked with
// contextStillCurrent() and sent under that same token.
std::optional<SupabaseManager::AuthenticatedRequestContext>
SupabaseManager::authenticatedRequestContext()
{
    const std::optional<QString> token = accessToken();
    if (!token || token->isEmpty())
        return std::nullopt;
    const std::optional<TokenUser> user = userFromJWT(*token);
    if (!user)
        return std::nullopt;
    return AuthenticatedRequestContext{user->id, *token};
}

// The token texts are compared, so a context also goes stale when the same user's token is
// refreshed. The second test makes sure that the context's user is the one its token names.
bool SupabaseManager::contextStillCurrent(const AuthenticatedRequestContext& context)
{
    const std::optional<QString> token = accessToken();
    if (!token || *token != context.accessToken)
        return false;
    const std::optional<TokenUser> user = userFromJWT(context.accessToken);
    return user && user->id == context.userId;
}

// The filter brings its own question mark, so it must directly follow the table name, and further
// conditions have to be joined with "&".
QString SupabaseManager::idFilter(const QUuid& id)
{
    return u"?id=eq."_s + Uuid::toText(id);
}

// Carries neither key nor token. The path is appended to the base address as it is, so it has to
// begin with a slash. An address that cannot be formed gives nullopt, never a half-built request.
std::optional<QNetworkRequest> SupabaseManager::makeBareRequest(const QString& path)
{
    const std::optional<QUrl> url = formURL(baseURL() + path);
    if (!url)
        return std::nullopt;
    QNetworkRequest request(*url);
    request.setTransferTimeout(state().transferTimeout);
    // A redirect would carry the key and token elsewhere; a 3xx is a refusal like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Setting a raw header replaces its earlier value, so callers that need another Prefer or
// Content-Type set it after this has run.
void SupabaseManager::applyCommonHeaders(QNetworkRequest& request)
{
    request.setRawHeader("apikey", apiKey().toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Prefer", "return=minimal");
    // Read at the moment the request is built, so a token change affects only later requests.
    if (const std::optional<QString> token = accessToken())
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
}

std::optional<QNetworkRequest> SupabaseManager::makeRequest(const QString& path)
{
    std::optional<QNetworkRequest> request = makeBareRequest(path);
    if (request)
        applyCommonHeaders(*request);
    return request;
}

namespace {

// The answer to a request that waited under a session that has since ended.
SupabaseManager::HttpReply sessionEndedReply()
{
    // Without a status and with this error, the reply counts as noNetwork in writeOutcome(). A
    // durable write whose session ended while it waited is therefore queued, not lost.
    SupabaseManager::HttpReply ended;
    ended.networkError = QNetworkReply::OperationCanceledError;
    ended.errorText = u"The session ended before the request went out."_s;
    return ended;
}

// Sends a request whose turn has come and waits for its reply.
QCoro::Task<SupabaseManager::HttpReply> transmit(QNetworkRequest request, QByteArray method,
                                                 std::optional<QByteArray> body)
{
    // The error code chosen here is one that refusedBeforeSending() recognises, so the write is
    // reported as refused instead of being tried again and again.
    if (!sendable(request, method)) {
        SupabaseManager::HttpReply refused;
        refused.networkError = QNetworkReply::ProtocolInvalidOperationError;
        refused.errorText = u"The request cannot be sent."_s;
        co_return refused;
    }
    QNetworkAccessManager& manager = SupabaseManager::network();
    QNetworkReply* started = nullptr;
    // An absent body and an empty one are different: a present body, even an empty one, is handed
    // to the manager with the request.
    if (body)
        started = manager.sendCustomRequest(request, method, *body);
    else if (method == "GET")
        started = manager.get(request);
    else
        started = manager.sendCustomRequest(request, method);
    // The reply can be destroyed while this coroutine is suspended, for instance together with its
    // manager. The guarded pointer shows that, and the result is then a cancelled request.
    QPointer<QNetworkReply> reply(started);
    co_await qCoro(started).waitForFinished();

    SupabaseManager::HttpReply result;
    if (!reply) {
        result.networkError = QNetworkReply::OperationCanceledError;
        result.errorText = u"The request was cancelled."_s;
        co_return result;
    }
    // The attribute is missing when no HTTP answer arrived, and the result then keeps its default,
    // which is what hasStatus() goes by.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        result.status = status.toInt();
    if (reply->isOpen())
        result.body = reply->readAll();
    result.contentRange = reply->rawHeader("Content-Range");
    // A body the network layer decoded (compressed) is not the one the length counts.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && (encoding.isEmpty() || encoding == "identity"))
        result.announcedLength = length.toLongLong();
    result.etag = reply->rawHeader("ETag");
    result.etagIsMd5 = reply->rawHeader("X-Workloom-ETag").trimmed().toLower() == "md5";
    // Copied even when there is a status: a connection that broke in the middle of a 200 shows up
    // only here, and bodyIsWhole() relies on it.
    result.networkError = reply->error();
    result.errorText = reply->errorString();
    // Only the backend's own answers set the clock: a proxy's or gateway's error page has a
    // clock of its own.
    if (result.accepted()) {
        ++state().acceptedReplies;
        ServerClock::learn(reply->rawHeader("Date"));
    }
    // The coroutine may have been resumed from within the reply's own signal, so the reply is
    // deleted later by the event loop. All that is needed from it has been copied by now.
    reply->deleteLater();
    co_return result;
}

} // namespace

// The turn is a local of this coroutine, so it lasts until transmit() has its reply. The pacer can
// thus treat the request as under way for all that time.
QCoro::Task<SupabaseManager::HttpReply>
SupabaseManager::send(QNetworkRequest request, QByteArray method, std::optional<QByteArray> body)
{
    // The request waits for its place in line; its transfer time counts from when it goes.
    RequestPacer::Turn turn(request, method, body);
    if (!co_await turn.mayGo())
        co_return sessionEndedReply();
    // The request was built before the wait and may hold an older token. When the turn offers a
    // newer header, that one replaces it.
    if (const std::optional<QByteArray>& renewed = turn.renewedAuthorization())
        request.setRawHeader("Authorization", *renewed);
    co_return co_await transmit(std::move(request), std::move(method), std::move(body));
}

namespace {

// "first-last/total" or "*/total"; no total ("*") reads as -1, no rows as first = -1.
struct PageRange
{
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1;
};

std::optional<PageRange> pageRange(const QByteArray& header)
{
    const qsizetype slash = header.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    const QByteArray span = header.left(slash).trimmed();
    const QByteArray total = header.mid(slash + 1).trimmed();
    PageRange range;
    bool ok = true;
    if (total != "*") {
        range.total = total.toLongLong(&ok);
        if (!ok || range.total < 0)
            return std::nullopt;
    }
    if (span == "*")
        return range;
    const qsizetype dash = span.indexOf('-');
    // Catches a span without a dash as well as one that begins with a dash, which would be a
    // negative start.
    if (dash <= 0)
        return std::nullopt;
    bool firstOk = false;
    bool lastOk = false;
    range.first = span.left(dash).toLongLong(&firstOk);
    range.last = span.mid(dash + 1).toLongLong(&lastOk);
    if (!firstOk || !lastOk || range.first < 0 || range.last < range.first)
        return std::nullopt;
    return range;
}

// Ends a whole read with an error, so that an incomplete list is never handed out as the full
// table.
BackendError partialRead(const QString& why)
{
    return BackendError::decoding(u"The table was not read whole: "_s + why);
}

// One page of a whole read: its rows, and the reply's Content-Range when the server was asked
// to count.
struct Page
{
    QJsonArray rows;
    QByteArray contentRange;
};

// The path is taken by value because the coroutine is suspended while it waits, and its callers
// pass temporary texts.
QCoro::Task<BackendResult<Page>> readPage(QString path, bool counted)
{
    std::optional<QNetworkRequest> request = SupabaseManager::makeRequest(path);
    if (!request)
        co_return BackendError::requestFailed();
    // Replaces the usual Prefer value. Without it the server does not count the rows, and
    // fetchWhole() would have no total to check against.
    if (counted)
        request->setRawHeader("Prefer", "count=exact");
    const SupabaseManager::HttpReply reply =
        co_await SupabaseManager::send(*request, "GET", std::nullopt);
    if (!reply.hasStatus())
        co_return reply.errorWithoutStatus();
    if (!reply.accepted())
        co_return BackendError::requestFailed();
    Result<QJsonDocument> document = Json::parse(reply.body);
    if (!document)
        co_return BackendError::decoding(document.errorMessage());
    if (!document->isArray())
        co_return BackendError::decoding(u"Expected a JSON array"_s);
    co_return Page{document->array(), reply.contentRange};
}

} // namespace

// Reads page by page until the server's count is reached. With two rows a page and five in all,
// the offsets are 0, 2 and 4 and the ranges 0-1/5, 2-3/5 and 4-4/5. The query should name a
// complete order: offsets count positions, and without an order the rows may change places between
// requests unnoticed.
QCoro::Task<BackendResult<QJsonArray>> SupabaseManager::fetchWhole(QString table, QString query)
{
    // The anonymous caller's empty tables would read as the user's: nothing is fetched.
    if (!hasAccessToken())
        co_return BackendError::authFailed(u"Not signed in"_s);
    QJsonArray rows;
    qint64 total = -1;
    for (;;) {
        // The offset is the number of rows already held, not a multiple of the page size, so a
        // server that gives fewer rows than the limit does not cause gaps.
        const qint64 offset = rows.size();
        const BackendResult<Page> read = co_await readPage(
            u"/rest/v1/"_s + table + u'?' + query + u"&limit="_s + QString::number(rowsPerPage)
                + u"&offset="_s + QString::number(offset),
            true);
        if (!read)
            co_return read.error();
        const QJsonArray& page = read->rows;
        const std::optional<PageRange> range = pageRange(read->contentRange);
        if (!range || range->total < 0)
            co_return partialRead(u"the server gave no count of its rows"_s);
        // A row added or removed between two pages shifts the ones behind it, so some could be
        // skipped or read twice. The read fails instead.
        if (total >= 0 && range->total != total)
            co_return partialRead(u"its count changed between pages"_s);
        total = range->total;
        // An empty page is a good end only when the count has been reached, as for an empty table
        // with offset 0 and total 0.
        if (page.isEmpty()) {
            if (offset == total)
                co_return rows;
            co_return partialRead(u"a page came back empty before the count was reached"_s);
        }
        // The last position is inclusive: two rows from offset 2 must be announced as 2-3.
        if (range->first != offset || range->last != offset + page.size() - 1
            || range->last >= total)
            co_return partialRead(u"a page is not the one that follows"_s);
        for (const QJsonValue& row : page)
            rows.append(row);
        if (rows.size() == total)
            co_return rows;
    }
}

// Each page asks for ids greater than the last one seen, so rows added or removed meanwhile do not
// shift the pages as they would with offsets. The selected columns must include id, or the first
// row already ends the read with an error.
QCoro::Task<BackendResult<QJsonArray>> SupabaseManager::fetchInKeyOrder(QString table,
                                                                        QString select)
{
    if (!hasAccessToken())
        co_return BackendError::authFailed(u"Not signed in"_s);
    QJsonArray rows;
    std::optional<QUuid> last;
    for (;;) {
        QString query =
            u"select="_s + select + u"&order=id.asc&limit="_s + QString::number(rowsPerPage);
        if (last)
            query += u"&id=gt."_s + Uuid::toText(*last);
        const BackendResult<Page> read =
            co_await readPage(u"/rest/v1/"_s + table + u'?' + query, false);
        if (!read)
            co_return read.error();
        const QJsonArray& page = read->rows;
        // Only an empty page ends the read. A short one may just mean that the server limits its
        // pages, so one more request always follows the last rows.
        if (page.isEmpty())
            co_return rows;
        for (const QJsonValue& row : page) {
            const std::optional<QUuid> id =
                Uuid::fromText(row.toObject().value(u"id"_s).toString());
            // Each page goes on past the last: anything else would read rows twice or never.
            if (!id || (last && Uuid::toLowerText(*id) <= Uuid::toLowerText(*last)))
                co_return partialRead(u"a page is not in the order of its ids"_s);
            last = id;
            rows.append(row);
        }
    }
}

// Sorts a reply by what should happen to the write next. With a status, the answer decides;
// without one, the question is whether the request could have been sent at all.
SupabaseManager::WriteOutcome SupabaseManager::writeOutcome(QStringView method,
                                                            const HttpReply& reply, bool rowsAsked)
{
    if (!reply.hasStatus())
        return reply.refusedBeforeSending() ? WriteOutcome::refusedForGood
                                            : WriteOutcome::noNetwork;
    if (reply.accepted()) {
        // Without the rows asked back, an update that matched nothing looks like one that worked,
        // so only writes that asked for them can be found to have reached no row.
        if (!rowsAsked || (method != u"PATCH" && method != u"DELETE"))
            return WriteOutcome::delivered;
        // An empty representation: the filter matched no row the caller may change.
        const Result<QJsonDocument> rows = Json::parse(reply.body);
        // A body that cannot be parsed still counts as delivered, since the status says the server
        // accepted the write.
        if (rows && rows->isArray() && rows->array().isEmpty())
            return WriteOutcome::reachedNoRow;
        return WriteOutcome::delivered;
    }
    const int status = reply.status;
    if (status == 401)
        return WriteOutcome::needsSession;
    // Timeouts, too-early and too-many-requests answers and server errors may pass with time.
    // Other refusals, redirects among them, would only repeat.
    if (status == 408 || status == 425 || status == 429 || status >= 500)
        return WriteOutcome::retryLater;
    return WriteOutcome::refusedForGood;
}

// A Prefer value from the caller is left alone, and such a write then goes without the check for
// rows reached.
bool SupabaseManager::asksForRows(QStringView method, const std::optional<QString>& prefer)
{
    return !prefer && (method == u"PATCH" || method == u"DELETE");
}

// Fills in three results: the raw reply if one was received, the outcome that decides whether to
// keep the write, and the status for the caller. The order is session, turn, earlier changes of
// the row, then the request itself.
QCoro::Task<SupabaseManager::WriteReply> SupabaseManager::sendWrite(QString method, QString path,
                                                                    std::optional<QByteArray> body,
                                                                    std::optional<QString> prefer,
                                                                    bool durable)
{
    WriteReply out;
    // The anonymous key reaches no row: a write without the session waits for one.
    if (!hasAccessToken()) {
        out.status = BackendError::authFailed(u"Not signed in"_s);
        out.outcome = WriteOutcome::needsSession;
        co_return out;
    }
    // The place in line comes before the request is made: a burst of thousands of writes
    // costs the turn that asks for them little. The request made once it may go reads the
    // token then, which the line has checked is still this user's.
    const QString address = u"/rest/v1/"_s + path;
    RequestPacer::Turn turn(address, method.toLatin1(), body,
                            "Bearer " + accessToken().value_or(QString()).toUtf8());
    if (!co_await turn.mayGo()) {
        out.reply = sessionEndedReply();
        out.outcome = writeOutcome(method, out.reply, false);
        out.status = out.reply.errorWithoutStatus();
        co_return out;
    }
    // Decided when it may go: an earlier change of the row that failed meanwhile is queued by
    // then. Sent past it, this one would be overwritten by its replay.
    if (durable
        && SyncOutbox::shared().holdsChangesOfRow(SyncOutbox::Op{method, path, body, prefer, 0})) {
        // With this outcome keepDurable() appends the write to the outbox, where it joins the
        // earlier change of the same row instead of overtaking it.
        out.outcome = WriteOutcome::retryLater;
        out.status =
            BackendError::transport(QNetworkReply::OperationCanceledError,
                                    u"An earlier change of the record waits to be sent."_s);
        co_return out;
    }
    std::optional<QNetworkRequest> request = makeRequest(address);
    if (!request) {
        out.status = BackendError::requestFailed();
        out.outcome = WriteOutcome::refusedForGood;
        co_return out;
    }
    // Updates and deletes without a Prefer of their own ask for the changed rows back, so that an
    // empty array can reveal a filter that matched none.
    const bool rowsAsked = asksForRows(method, prefer);
    if (prefer)
        request->setRawHeader("Prefer", prefer->toUtf8());
    else if (rowsAsked)
        request->setRawHeader("Prefer", "return=representation");
    // Goes straight to transmit() because the turn is already held; send() would make the write
    // wait in line a second time.
    out.reply = co_await transmit(*request, method.toLatin1(), body);
    out.outcome = writeOutcome(method, out.reply, rowsAsked);
    // A write that reached no row has an accepted status, yet the caller still gets an error,
    // since nothing was changed.
    if (out.outcome == WriteOutcome::delivered)
        out.status = {};
    else if (out.reply.hasStatus())
        out.status = BackendError::requestFailed();
    else
        out.status = out.reply.errorWithoutStatus();
    co_return out;
}

// Reports a failure but keeps nothing: a write that does not get through is gone unless the caller
// repeats it.
QCoro::Task<BackendStatus> SupabaseManager::rawMutate(QString method, QString path,
                                                      std::optional<QByteArray> body,
                                                      std::optional<QString> prefer)
{
    const WriteReply written =
        co_await sendWrite(std::move(method), std::move(path), std::move(body), std::move(prefer));
    co_return written.status;
}

// An error status does not mean that the change is lost, as the write may be waiting in the
// outbox. The arguments are copied, not moved, into the send because the same operation is built
// again afterwards.
QCoro::Task<BackendStatus> SupabaseManager::durableMutate(QString method, QString path,
                                                          std::optional<QByteArray> body,
                                                          std::optional<QString> prefer)
{
    // Registered before the first wait, so that quitting while the reply is awaited can still
    // queue the write. Whether that happened is asked only after the wait, which avoids queueing
    // it twice.
    const WritesInFlight::Ticket inFlight(SyncOutbox::Op{method, path, body, prefer, 0});
    const WriteReply written = co_await sendWrite(method, path, body, prefer, true);
    keepDurable(written.outcome, written.reply, SyncOutbox::Op{method, path, body, prefer, 0},
                inFlight.queued());
    co_return written.status;
}

// Sent once and not kept for later. The rows are not asked back, so deleting an id that matches
// nothing also counts as success.
QCoro::Task<BackendStatus> SupabaseManager::deleteRow(QString table, QUuid id)
{
    if (!hasAccessToken())
        co_return BackendError::authFailed(u"Not signed in"_s);
    std::optional<QNetworkRequest> request = makeRequest(u"/rest/v1/"_s + table + idFilter(id));
    if (!request)
        co_return BackendError::requestFailed();
    const HttpReply reply = co_await send(*request, "DELETE", std::nullopt);
    co_return statusOf(reply);
}

// The deletion time is set once, before sending. A write replayed later from the outbox therefore
// still carries the moment the user deleted the row.
QCoro::Task<BackendStatus> SupabaseManager::softDelete(QString table, QUuid id)
{
    QJsonObject tombstone;
    tombstone.insert(u"deleted_at"_s, Clock::system().now().toWireText());
    const QString path = table + idFilter(id);
    const QByteArray body = compact(tombstone);
    const WritesInFlight::Ticket inFlight(SyncOutbox::Op{u"PATCH"_s, path, body, std::nullopt, 0});
    const WriteReply written = co_await sendWrite(u"PATCH"_s, path, body, std::nullopt, true);
    // A table that keeps no tombstones (no such column) can only lose the row.
    if (written.outcome == WriteOutcome::refusedForGood && lacksTombstoneColumn(written.reply))
        co_return co_await deleteRow(table, id);
    // Comes after the test for the missing column, so a refusal that was answered by deleting the
    // row is not also reported to the outbox.
    keepDurable(written.outcome, written.reply,
                SyncOutbox::Op{u"PATCH"_s, path, body, std::nullopt, 0}, inFlight.queued());
    co_return written.status;
}

// Changes every row of the table that belongs to the user, so it suits tables with one row for
// each user. Numbers that are not finite are refused here, before anything can be queued.
QCoro::Task<BackendStatus> SupabaseManager::updateFields(QString table, QUuid userId,
                                                         QJsonObject fields)
{
    if (!allFinite(fields))
        co_return BackendError::encoding(u"A field holds a number that is not finite."_s);
    const QString path = table + u"?user_id=eq."_s + Uuid::toText(userId);
    co_return co_await durableMutate(u"PATCH"_s, path, compact(fields), std::nullopt);
}

// There is no session test: without a token the call goes out with the key alone, and the server
// decides whether the function may be run that way.
QCoro::Task<BackendResult<QByteArray>> SupabaseManager::rpcRaw(QString function, QByteArray payload)
{
    std::optional<QNetworkRequest> request = makeRequest(u"/rest/v1/rpc/"_s + function);
    if (!request)
        co_return BackendError::requestFailed();
    request->setRawHeader("Prefer", "return=representation");
    const HttpReply reply = co_await send(*request, "POST", payload);
    if (BackendStatus status = statusOf(reply); !status)
        co_return status.error();
    co_return reply.body;
}

// For writes whose loss is acceptable: every failure, from a stale context to a refusal, gives the
// same false, and nothing is queued.
QCoro::Task<bool> SupabaseManager::bestEffortInsertRaw(QString table, QByteArray payload,
                                                       AuthenticatedRequestContext context)
{
    // Only a plain table name can reach the address.
    for (const QChar c : std::as_const(table)) {
        // Characters such as "/", "?" and "&" end the call here, so the name cannot add a path or
        // a filter to the address.
        if (!c.isLetterOrNumber() && c != u'_')
            co_return false;
    }
    if (!contextStillCurrent(context))
        co_return false;
    std::optional<QNetworkRequest> request = makeBareRequest(u"/rest/v1/"_s + table);
    if (!request)
        co_return false;
    // The headers are set by hand on a bare request because applyCommonHeaders() would use the
    // current token, while this insert belongs to the context it was given.
    request->setRawHeader("apikey", apiKey().toUtf8());
    request->setRawHeader("Content-Type", "application/json");
    request->setRawHeader("Prefer", "return=minimal");
    request->setRawHeader("Authorization", "Bearer " + context.accessToken.toUtf8());
    if (!contextStillCurrent(context))
        co_return false;
    const HttpReply reply = co_await send(*request, "POST", payload);
    co_return reply.accepted();
}

// The reply is dropped on purpose, so the caller cannot learn whether the function ran. As with
// the insert, the token comes from the context.
QCoro::Task<> SupabaseManager::bestEffortRPCRaw(QString function, QByteArray payload,
                                                AuthenticatedRequestContext context)
{
    if (!contextStillCurrent(context))
        co_return;
    std::optional<QNetworkRequest> request = makeBareRequest(u"/rest/v1/rpc/"_s + function);
    if (!request)
        co_return;
    request->setRawHeader("apikey", apiKey().toUtf8());
    request->setRawHeader("Content-Type", "application/json");
    request->setRawHeader("Prefer", "return=minimal");
    request->setRawHeader("Authorization", "Bearer " + context.accessToken.toUtf8());
    co_await send(*request, "POST", payload);
}

// The request starts with the JSON content type from the common headers, which the file's own type
// then replaces.
QCoro::Task<BackendStatus> SupabaseManager::uploadStorageObject(QString bucket, QString path,
                                                                QByteArray data,
                                                                QString contentType)
{
    std::optional<QNetworkRequest> request =
        makeRequest(u"/storage/v1/object/"_s + bucket + u'/' + encodedObjectPath(path));
    if (!request)
        co_return BackendError::requestFailed();
    request->setRawHeader("Content-Type", contentType.toUtf8());
    // Lets the upload replace an object already stored under this path, so repeating an upload
    // does not fail because the first one got through.
    request->setRawHeader("x-upsert", "true");
    const HttpReply reply = co_await send(*request, "POST", data);
    co_return statusOf(reply);
}

// The status is judged before the body: a refusal carries an error text that must not be taken for
// the file, and only an accepted reply is checked for completeness.
QCoro::Task<BackendResult<QByteArray>> SupabaseManager::downloadStorageObject(QString bucket,
                                                                              QString path)
{
    std::optional<QNetworkRequest> request = makeRequest(u"/storage/v1/object/authenticated/"_s
                                                         + bucket + u'/' + encodedObjectPath(path));
    if (!request)
        co_return BackendError::requestFailed();
    const HttpReply reply = co_await send(*request, "GET", std::nullopt);
    if (BackendStatus status = statusOf(reply); !status)
        co_return status.error();
    // A reply cut partway keeps its 200: only a whole body is the object.
    if (!reply.bodyIsWhole())
        co_return BackendError::transport(reply.networkError != QNetworkReply::NoError
                                              ? reply.networkError
                                              : QNetworkReply::UnknownContentError,
                                          u"The download was cut short."_s);
    co_return reply.body;
}

// The path travels in the JSON body and not in the address, so it is given as it is, without
// percent-encoding.
QCoro::Task<BackendStatus> SupabaseManager::deleteStorageObject(QString bucket, QString path)
{
    std::optional<QNetworkRequest> request = makeRequest(u"/storage/v1/object/"_s + bucket);
    if (!request)
        co_return BackendError::requestFailed();
    QJsonObject body;
    body.insert(u"prefixes"_s, QJsonArray{path});
    const HttpReply reply = co_await send(*request, "DELETE", compact(body));
    co_return statusOf(reply);
}

// PostgREST wants all the objects of one batch to have the same keys. The first pass collects
// every key, the second fills the gaps with null: {"a":1} and {"b":2} become {"a":1,"b":null} and
// {"a":null,"b":2}. A filled column is thus sent as an explicit null. No rows give "[]".
QByteArray SupabaseManager::uniformBatchBody(const QJsonArray& rows)
{
    QSet<QString> keys;
    for (const QJsonValue& row : rows) {
        const QStringList rowKeys = row.toObject().keys();
        keys.unite(QSet<QString>(rowKeys.begin(), rowKeys.end()));
    }
    QJsonArray uniform;
    for (const QJsonValue& row : rows) {
        QJsonObject object = row.toObject();
        for (const QString& key : std::as_const(keys)) {
            if (!object.contains(key))
                object.insert(key, QJsonValue::Null);
        }
        uniform.append(object);
    }
    return QJsonDocument(uniform).toJson(QJsonDocument::Compact);
}

// Sends the body unchanged, so rows with differing keys must go through uniformBatchBody() first.
// A failed batch is only reported, not queued.
QCoro::Task<BackendStatus> SupabaseManager::insertBatchRaw(QString table, QByteArray body)
{
    if (!hasAccessToken())
        co_return BackendError::authFailed(u"Not signed in"_s);
    std::optional<QNetworkRequest> request = makeRequest(u"/rest/v1/"_s + table);
    if (!request)
        co_return BackendError::requestFailed();
    const HttpReply reply = co_await send(*request, "POST", body);
    co_return statusOf(reply);
}
