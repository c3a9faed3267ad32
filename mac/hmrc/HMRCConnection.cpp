/*
 * Signs the user in to HMRC over OAuth, sends authorised requests through the transport and turns
 * the replies into sentences for the views. An operation starts a Run, waits for its call and asks
 * live() before it writes a field, so a reply to an abandoned connection is ignored. Requests with
 * an access token pass through apiRequest(), which refreshes the token and tries once more after a
 * 401. Fields are mostly written with assign(), which emits changed() at once, so the order of
 * assignments is visible to listeners. Tokens are written to the Keychain as soon as they arrive.
 */
#include "hmrc/HMRCConnection.h"

#include "hmrc/HMRCConnectionRun.h"
#include "hmrc/HMRCText.h"

#include "backend/KeychainHelper.h"
#include "stores/UKTax.h"

#include <QDate>
#include <QJsonArray>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

HMRCConnection::HMRCConnection(Settings settings, HMRCTransport& transport,
                               FraudHeaderSource fraudHeaders, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_transport(transport)
    , m_fraudHeaders(std::move(fraudHeaders))
{
    m_accessToken = KeychainHelper::loadProtected(accessTokenKey.toString());
    m_refreshToken = KeychainHelper::loadProtected(refreshTokenKey.toString());
    // A number that was never stored becomes an empty string, which validNino() refuses, while a
    // token that was never stored stays nullopt.
    m_nino = KeychainHelper::loadProtected(ninoKey.toString()).value_or(QString());
}

HMRCConnection::~HMRCConnection() = default;

// Tickets start at 1, which leaves 0 free to mean that nobody holds the flag. The holder is
// written before the flag goes up, because assign() may run listeners at once.
quint64 HMRCConnection::hold(bool& flag, quint64& holder)
{
    holder = ++m_tickets;
    assign(flag, true);
    return holder;
}

// Lowers the flag only for the latest holder. If run A took ticket 1 and run B then took ticket 2,
// A's drop compares 2 with 1 and leaves the flag up for B.
void HMRCConnection::dropped(bool& flag, quint64 holder, quint64 ticket)
{
    if (holder == ticket)
        assign(flag, false);
}

// Invalidates the runs under way: their next live() finds a different number. The number is only
// compared for equality, so its size has no meaning.
void HMRCConnection::raiseGeneration()
{
    ++m_generation; // wraps at the top of the range
    Q_EMIT changed();
}

// Resets what was learned about one National Insurance number and leaves the tokens alone. Each
// field that really changes emits its own changed(), so a listener can run while later fields
// still hold old values.
void HMRCConnection::clearBusiness()
{
    assign(m_businessId, std::optional<QString>());
    assign(m_finalCalcId, std::optional<QString>());
    assign(m_finalCalcYear, std::optional<int>());
    assign(m_obligationsYear, std::optional<int>());
    assign(m_calculation, std::optional<HMRCCalculationSummary>());
    assign(m_accountingType, std::optional<QString>());
    assign(m_quarterlyPeriodType, std::optional<QString>());
    assign(m_obligations, QList<HMRCObligation>());
    assign(m_seBusinessCount, 0);
}

void HMRCConnection::setNino(const QString& nino)
{
    KeychainHelper::saveProtected(nino, ninoKey.toString());
    // Setting the same number again must not go further: raising the generation would drop running
    // requests and forget a business that is still the right one.
    if (nino == m_nino)
        return;
    m_nino = nino;
    // The run on its way is dropped, so its "Looking up…" or "Submitting…" line no longer
    // describes anything.
    if (m_working)
        assign(m_actionResult, std::optional<QString>());
    // m_nino was set without assign(), so the changed() emitted here announces the new number. A
    // busy flag stays up until its run resumes and live() lowers it.
    raiseGeneration();
    clearBusiness();
}

void HMRCConnection::setErrorMessage(const std::optional<QString>& message)
{
    assign(m_errorMessage, message);
}

void HMRCConnection::disconnect()
{
    // Comes first so that a run resuming from here on finds itself outdated and cannot write into
    // the fields being cleared.
    raiseGeneration();
    assign(m_accessToken, std::optional<QString>());
    assign(m_refreshToken, std::optional<QString>());
    setNino(QString());
    // Needed although setNino() clears the business too: with the number already empty, setNino()
    // returns before it gets that far.
    clearBusiness();
    assign(m_testResult, std::optional<QString>());
    assign(m_errorMessage, std::optional<QString>());
    assign(m_actionResult, std::optional<QString>());
    assign(m_obligationsError, std::optional<QString>());
    assign(m_calculationCount, std::optional<int>());
    assign(m_calcError, std::optional<QString>());
    assign(m_connecting, false);
    assign(m_working, false);
    assign(m_calcWorking, false);
    // With the holders at 0, no outstanding ticket matches. m_tickets must keep counting: if an
    // old run has ticket 4, the next run takes 5, so the old one cannot lower the new run's flag.
    // Starting again from 1 could hand out 4 twice.
    m_connectingHolder = m_workingHolder = m_calcHolder = m_sendingHolder = 0;
    m_sending = false;
    // The deletions follow setNino(), which itself saves under ninoKey; deleting that key earlier
    // would let the save put an entry back.
    KeychainHelper::deleteProtected(accessTokenKey.toString());
    KeychainHelper::deleteProtected(refreshTokenKey.toString());
    KeychainHelper::deleteProtected(ninoKey.toString());
}

std::optional<QUrl> HMRCConnection::authURL(const QString& state) const
{
    const QString base =
        isProduction() ? m_settings.productionAuthBaseURL : m_settings.sandboxAuthBaseURL;
    QUrl url(base + u"/oauth/authorize"_s, QUrl::StrictMode);
    // An empty base URL would still parse as the relative address "/oauth/authorize", so scheme
    // and host are checked as well as validity.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    QUrlQuery query;
    query.addQueryItem(u"response_type"_s, u"code"_s);
    query.addQueryItem(u"client_id"_s, m_settings.clientID);
    query.addQueryItem(u"scope"_s, u"read:self-assessment write:self-assessment"_s);
    // QUrlQuery expects values already percent-encoded and leaves characters such as "+" as they
    // are. Encoding first turns "a+b" into "a%2Bb", which the other end cannot read as "a b".
    query.addQueryItem(u"state"_s, QString::fromLatin1(QUrl::toPercentEncoding(state)));
    query.addQueryItem(u"redirect_uri"_s,
                       QString::fromLatin1(QUrl::toPercentEncoding(m_settings.redirectURI)));
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Trades the authorisation code for tokens. The caller passes the generation it noted earlier; if
// a disconnect or a new number came in between, the code is not even sent.
QCoro::Task<> HMRCConnection::exchange(QString code, quint64 expectedGeneration)
{
    if (expectedGeneration != m_generation)
        co_return;
    Run run(*this, m_connecting, m_connectingHolder);
    assign(m_errorMessage, std::optional<QString>());
    QJsonObject request = functionCall(u"token"_s);
    request.insert(u"code"_s, code);
    request.insert(u"redirect_uri"_s, m_settings.redirectURI);
    const HMRCCallResult result = co_await m_transport.call(std::move(request));
    if (!run.live())
        co_return;
    if (!result.ok()) {
        assign(m_errorMessage, std::optional<QString>(result.failure));
    } else {
        const QJsonObject& reply = *result.reply;
        const QJsonValue access = reply.value(u"access_token");
        // An empty token counts as none, in line with isConnected(), so it is neither kept nor
        // saved.
        if (access.isString() && !access.toString().isEmpty()) {
            assign(m_accessToken, std::optional<QString>(access.toString()));
            KeychainHelper::saveProtected(access.toString(), accessTokenKey.toString());
            // The refresh token is optional: a reply without one still connects, and any refresh
            // token held before stays.
            const QJsonValue refresh = reply.value(u"refresh_token");
            if (refresh.isString()) {
                assign(m_refreshToken, std::optional<QString>(refresh.toString()));
                KeychainHelper::saveProtected(refresh.toString(), refreshTokenKey.toString());
            }
        } else {
            QString message = HMRCText::noTokenLead.toString();
            // A reply with status 400 puts " (HMRC 400)" between the two fixed parts of the
            // message; without a whole-number status the parts simply join.
            if (const std::optional<int> status = replyStatus(reply))
                message += u" (HMRC "_s + QString::number(*status) + u')';
            message += HMRCText::noTokenTail;
            assign(m_errorMessage, std::optional<QString>(message));
        }
    }
    assign(m_connecting, false);
}

// The fraud headers are asked for anew on each call. The source is tested first because calling an
// empty std::function throws.
QJsonObject HMRCConnection::functionCall(const QString& action) const
{
    QJsonObject request;
    request.insert(u"action"_s, action);
    request.insert(u"fraudHeaders"_s, m_fraudHeaders ? m_fraudHeaders() : QJsonObject());
    return request;
}

// Reads the access token at the moment of building, so a request built again after a refresh
// carries the new token. Without a body the "body" key is left out, not sent as null.
QJsonObject HMRCConnection::requestObject(const QString& method, const QString& path,
                                          const QString& accept,
                                          const std::optional<QJsonObject>& body) const
{
    QJsonObject request = functionCall(u"request"_s);
    request.insert(u"access_token"_s, m_accessToken.value_or(QString()));
    request.insert(u"method"_s, method);
    request.insert(u"path"_s, path);
    request.insert(u"accept"_s, accept);
    if (body)
        request.insert(u"body"_s, *body);
    return request;
}

// Returns true only when a new access token has been stored. It reports no reason for a failure;
// apiRequest() turns any false into the session-expired message.
QCoro::Task<bool> HMRCConnection::refreshAccessToken()
{
    if (!m_refreshToken || m_refreshToken->isEmpty())
        co_return false;
    QPointer<HMRCConnection> self(this);
    const QString sent = *m_refreshToken;
    QJsonObject request = functionCall(u"refresh"_s);
    request.insert(u"refresh_token"_s, sent);
    const HMRCCallResult result = co_await m_transport.call(std::move(request));
    // `self` is tested first, since the object may be gone after the wait. The refresh token must
    // still be the one sent: after a disconnect it is nullopt, and storing this reply would sign
    // the user in again. The generation is not used, as a new National Insurance number leaves the
    // tokens valid.
    if (!self || m_refreshToken != std::optional<QString>(sent))
        co_return false;
    if (!result.ok())
        co_return false;
    const QJsonValue access = result.reply->value(u"access_token");
    if (!access.isString() || access.toString().isEmpty())
        co_return false;
    assign(m_accessToken, std::optional<QString>(access.toString()));
    KeychainHelper::saveProtected(access.toString(), accessTokenKey.toString());
    const QJsonValue refresh = result.reply->value(u"refresh_token");
    // A missing or empty refresh token keeps the current one, which the next refresh will send
    // again.
    if (refresh.isString() && !refresh.toString().isEmpty()) {
        assign(m_refreshToken, std::optional<QString>(refresh.toString()));
        KeychainHelper::saveProtected(refresh.toString(), refreshTokenKey.toString());
    }
    co_return true;
}

// Sends one request, with at most one retry. The parameters are taken by value because they are
// used again after a wait, when a caller's temporaries may no longer exist. Callers must still
// check their generation afterwards, as this only checks that the object exists.
QCoro::Task<HMRCCallResult> HMRCConnection::apiRequest(QString method, QString path, QString accept,
                                                       std::optional<QJsonObject> body)
{
    if (!m_accessToken)
        co_return HMRCCallResult::error(HMRCText::connectFirst.toString());
    QPointer<HMRCConnection> self(this);
    HMRCCallResult first = co_await m_transport.call(requestObject(method, path, accept, body));
    if (!self || !first.ok())
        co_return first;
    // A reply without a usable status is not equal to 401 either, so it goes back to the caller
    // unchanged.
    if (replyStatus(*first.reply) != 401)
        co_return first;
    const bool refreshed = co_await refreshAccessToken();
    // The token is checked again because the refresh was another wait, during which the connection
    // can have changed.
    if (!self || !refreshed || !m_accessToken)
        co_return HMRCCallResult::error(HMRCText::sessionExpired.toString());
    // The second reply is returned whatever it says, so a repeated 401 reaches the caller as
    // HMRC's error and cannot start a loop.
    co_return co_await m_transport.call(requestObject(method, path, accept, body));
}

// Takes the caller's generation instead of starting a Run, so a helper inside an operation lives
// and dies with it. An outdated generation, a failed call, a status outside 2xx and missing data
// all give nullopt alike.
QCoro::Task<std::optional<QJsonObject>> HMRCConnection::readData(QString path, QString accept,
                                                                 quint64 generation)
{
    QPointer<HMRCConnection> self(this);
    const HMRCCallResult result = co_await apiRequest(u"GET"_s, path, accept);
    if (!self || m_generation != generation)
        co_return std::nullopt;
    co_return successData(result);
}

// `message` is the caller's own published field, such as m_errorMessage or m_actionResult, so the
// reason appears beside the action that was refused.
bool HMRCConnection::checkConnected(std::optional<QString>& message)
{
    if (isConnected())
        return true;
    assign(message, std::optional<QString>(HMRCText::connectFirst.toString()));
    return false;
}

// The connection is checked before the number, so a user who lacks both is told to connect first.
bool HMRCConnection::checkReady(std::optional<QString>& message)
{
    if (!checkConnected(message))
        return false;
    if (validNino(m_nino))
        return true;
    assign(message, std::optional<QString>(HMRCText::enterNino.toString()));
    return false;
}

namespace {

// All or nothing: one entry that is not an object empties the whole list, so [{…}, 5] gives the
// same result as a value that is no array.
QList<QJsonObject> objectList(const QJsonValue& value)
{
    QList<QJsonObject> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isObject())
            return {};
        out.append(entry.toObject());
    }
    return out;
}

// Codes must match exactly. With an unknown or missing code the sentence is built around `doing`,
// which therefore has to be a phrase like "checking the connection", without a full stop.
QString headline(const std::optional<QString>& code, const QString& doing)
{
    static const QHash<QString, QString> table{
        {u"MATCHING_RESOURCE_NOT_FOUND"_s, u"HMRC has no record for this yet."_s},
        {u"CLIENT_OR_AGENT_NOT_AUTHORISED"_s,
         u"This Government Gateway account isn't signed up to Making Tax Digital for Income "
         u"Tax."_s},
        {u"RULE_TAX_YEAR_NOT_ENDED"_s,
         u"That tax year hasn't ended yet, so it can't be finalised."_s},
        {u"RULE_TAX_YEAR_NOT_SUPPORTED"_s,
         u"HMRC doesn't accept this kind of update for that tax year."_s},
        {u"FORMAT_NINO"_s,
         u"That National Insurance number doesn't look right — check it and try again."_s},
        {u"FORMAT_TAX_YEAR"_s, u"The tax year wasn't in the format HMRC expects."_s},
        {u"INVALID_CREDENTIALS"_s, u"HMRC didn't accept the sign-in — reconnect and try again."_s},
        {u"UNAUTHORIZED"_s, u"HMRC didn't accept the sign-in — reconnect and try again."_s},
        {u"RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED"_s,
         u"The update had nothing HMRC could accept — add income or expenses first."_s},
    };
    if (code) {
        const auto found = table.constFind(*code);
        if (found != table.constEnd())
            return *found;
    }
    return HMRCText::couldNotComplete.toString() + doing + u'.';
}

} // namespace

// Accepts whole JSON numbers only: 404 and 404.0 give 404, while 404.5 and the string "404" give
// nullopt.
std::optional<int> HMRCConnection::replyStatus(const QJsonObject& reply)
{
    const QJsonValue status = reply.value(u"status");
    if (!status.isDouble())
        return std::nullopt;
    const double value = status.toDouble();
    // Range first: converting a double that int cannot hold is undefined.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        || value != std::trunc(value))
        return std::nullopt;
    return int(value);
}

bool HMRCConnection::is2xx(const QJsonObject& reply)
{
    const std::optional<int> status = replyStatus(reply);
    return status && *status >= 200 && *status <= 299;
}

// ok() has to be tested first, because the reply is only dereferenced for a call that brought one.
bool HMRCConnection::succeeded(const HMRCCallResult& result)
{
    return result.ok() && is2xx(*result.reply);
}

std::optional<QJsonObject> HMRCConnection::successData(const HMRCCallResult& result)
{
    if (!succeeded(result))
        return std::nullopt;
    const QJsonValue data = result.reply->value(u"data");
    if (!data.isObject())
        return std::nullopt;
    return data.toObject();
}

QString HMRCConnection::failureText(const HMRCCallResult& result, const QString& doing)
{
    return result.ok() ? hmrcError(*result.reply, doing) : result.failure;
}

// Joins a headline, HMRC's own messages and a reference. Status 400 with code FORMAT_NINO and
// message "Bad number" gives "That National Insurance number doesn't look right — check it and try
// again. Bad number  (HMRC 400 · FORMAT_NINO)". A missing status is shown as 0.
QString HMRCConnection::hmrcError(const QJsonObject& reply, const QString& doing)
{
    const int status = replyStatus(reply).value_or(0);
    std::optional<QString> code;
    QStringList messages;
    const QJsonValue dataValue = reply.value(u"data");
    if (dataValue.isObject()) {
        const QJsonObject data = dataValue.toObject();
        if (data.value(u"code").isString())
            code = data.value(u"code").toString();
        if (data.value(u"message").isString())
            messages.append(data.value(u"message").toString());
        for (const QJsonObject& entry : objectList(data.value(u"errors"))) {
            if (entry.value(u"message").isString())
                messages.append(entry.value(u"message").toString());
            // The top-level code wins; otherwise the first entry that has one supplies it.
            // Messages are collected from every entry, since each may name a different problem.
            if (!code && entry.value(u"code").isString())
                code = entry.value(u"code").toString();
        }
    }
    QString text = headline(code, doing);
    const QString joined = messages.join(u' ');
    // Skips HMRC's text when it differs from the headline only in case, so the user does not read
    // the same sentence twice.
    if (!joined.isEmpty() && joined.toLower() != text.toLower())
        text += u' ' + joined;
    QString reference = u"HMRC "_s + QString::number(status);
    if (code)
        reference += u" · "_s + *code;
    return text + u"  ("_s + reference + u')';
}

// Builds one line from the validator's findings. An error with message "Missing" and headers ["A",
// "B"] gives "Header check — Problems: A, B — Missing"; warnings follow under "To note: ".
QString HMRCConnection::headerValidationSummary(const QJsonValue& body)
{
    if (!body.isObject())
        return HMRCText::headersFine.toString();
    const auto lines = [](const QList<QJsonObject>& entries) {
        QStringList out;
        for (const QJsonObject& entry : entries) {
            QString line = entry.value(u"message").isString() ? entry.value(u"message").toString()
                           : entry.value(u"code").isString()  ? entry.value(u"code").toString()
                                                              : u"unspecified issue"_s;
            const QJsonValue headers = entry.value(u"headers");
            QStringList names;
            // The names are shown only if all of them are strings; otherwise the line keeps just
            // its message. A value that is no array has nothing to loop over and starts as false.
            bool allText = headers.isArray();
            for (const QJsonValue& name : headers.toArray()) {
                if (!name.isString())
                    allText = false;
                names.append(name.toString());
            }
            if (allText && !names.isEmpty())
                line = names.join(u", "_s) + u" — "_s + line;
            out.append(line);
        }
        return out;
    };
    const QStringList errors = lines(objectList(body.toObject().value(u"errors")));
    const QStringList warnings = lines(objectList(body.toObject().value(u"warnings")));
    if (errors.isEmpty() && warnings.isEmpty())
        return HMRCText::headersFine.toString();
    QStringList sections;
    if (!errors.isEmpty())
        sections.append(u"Problems: "_s + errors.join(u" · "_s));
    if (!warnings.isEmpty())
        sections.append(u"To note: "_s + warnings.join(u" · "_s));
    return u"Header check — "_s + sections.join(u"  "_s);
}

QString HMRCConnection::money(double amount)
{
    const QString text = QLocale().toString(amount, 'f', 2);
    if (!text.isEmpty())
        return text;
    return QString::asprintf("%.2f", amount);
}

// The second year is cut to two digits and padded with a zero, so 1999 gives "1999-00" and 2008
// gives "2008-09".
QString HMRCConnection::hmrcTaxYear(int startYear)
{
    return QString::number(startYear) + u'-'
           + QStringLiteral("%1").arg((startYear + 1) % 100, 2, 10, QChar(u'0'));
}

std::optional<int> HMRCConnection::taxYearStart(const QString& isoDate)
{
    const QDate day = QDate::fromString(isoDate, u"yyyy-MM-dd"_s);
    if (!day.isValid())
        return std::nullopt;
    // Midnight is taken in the tax calendar's own time zone; in the machine's zone the same
    // instant could fall on the neighbouring day and, at the boundary, in another tax year.
    return UKTaxQuarter::taxYearStart(
        Date::fromDateTime(QDateTime(day, QTime(0, 0), UKTaxQuarter::calendarTimeZone())));
}

// "QQ123456C" passes in either case, but "QQ 12 34 56 C" does not, so spaces have to be removed
// before the number is set. An empty number fails.
bool HMRCConnection::validNino(const QString& nino)
{
    // \A and \z: "$" would also match before a final line feed, and \d matches any script's
    // digits; the number goes into a path.
    static const QRegularExpression pattern(u"\\A[A-Za-z]{2}[0-9]{6}[A-Za-z]\\z"_s);
    return pattern.match(nino).hasMatch();
}

// For example, "a/b.c" becomes "a%2Fb%2Ec", which cannot split into two segments.
QString HMRCConnection::pathSegment(const QString& id)
{
    // Dots too: "." and ".." would be dot segments that walk the path.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArray(), "."));
}

QCoro::Task<> HMRCConnection::testConnection()
{
    if (!checkConnected(m_errorMessage))
        co_return;
    // This run holds no busy flag; it only remembers the generation, and the "checking" text is
    // what shows progress.
    Run run(*this);
    assign(m_testResult, std::optional<QString>(HMRCText::checking.toString()));
    const HMRCCallResult result =
        co_await apiRequest(u"GET"_s, u"/hello/user"_s, u"application/vnd.hmrc.1.0+json"_s);
    if (!run.live())
        co_return;
    // Only a 2xx reply is HMRC saying hello; an error body can carry a message too.
    const std::optional<QJsonObject> data = successData(result);
    // Without data this is a null value, which is no string, so the failure text is chosen below.
    const QJsonValue message = data ? data->value(u"message") : QJsonValue();
    assign(m_testResult,
           std::optional<QString>(message.isString()
                                      ? HMRCText::hmrcReplied.toString() + message.toString()
                                      : failureText(result, u"checking the connection"_s)));
}

QCoro::Task<> HMRCConnection::validateHeaders()
{
    if (!checkConnected(m_actionResult))
        co_return;
    Run run(*this, m_working, m_workingHolder);
    assign(m_actionResult, std::optional<QString>(HMRCText::validating.toString()));
    const HMRCCallResult result = co_await apiRequest(
        u"GET"_s, u"/test/fraud-prevention-headers/validate"_s, u"application/vnd.hmrc.1.0+json"_s);
    // When the run no longer counts, live() has already lowered m_working if this run still held
    // it, so there is nothing left to tidy up here.
    if (!run.live())
        co_return;
    assign(m_actionResult,
           std::optional<QString>(
               succeeded(result)
                   ? headerValidationSummary(result.reply->value(u"data"))
                   : failureText(result, u"validating the fraud-prevention headers"_s)));
    // Lowered after the result is in place, so a view never sees the work finished while the
    // "validating" line is still showing.
    assign(m_working, false);
}
