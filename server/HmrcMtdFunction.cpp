#include "HmrcMtdFunction.h"

#include "LogText.h"
#include "RestService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace HmrcMtdFunction {

namespace {

constexpr qint64 codeLifetimeSeconds = 600;
constexpr qint64 accessLifetimeSeconds = 4 * 3600;
constexpr int maxDelayMs = 60'000;
constexpr qsizetype maxScriptBytes = 1024 * 1024;
const QString defaultBusinessId = u"XAIS12345678901"_s;

struct Calculation
{
    QString userId;
    QString nino;
    QString taxYear;
    QString kind; // "inYear" or "intentToFinalise"
    QString timestamp;
    int pendingPolls = 0;
};

struct Switches
{
    QString accountingType = u"CASH"_s;
    QString quarterlyPeriodType = u"standard"_s;
    std::optional<QJsonArray> businesses;
    int calculationPending = 0;
    bool expireAccessTokens = false;
};

// The sandbox lives in memory for the server's run: it is a stand-in, and tests start a
// fresh server each time.
struct Sandbox
{
    QMutex mutex;
    QHash<QString, qint64> codes;                      // code -> expiry (seconds since epoch)
    QHash<QString, std::pair<QString, qint64>> access; // token -> user, expiry
    QHash<QString, QString> refresh;                   // token -> user
    QHash<QString, QJsonObject> cumulative;            // user|nino|business|year -> body
    QHash<QString, QString> received;                  // the same key -> date received
    QHash<QString, Calculation> calculations;          // id -> calculation
    QSet<QString> declared;                            // user|nino|year
    QByteArray scriptDigest;
    QHash<int, int> hits; // rule index -> times it answered
};

Sandbox& sandbox()
{
    static Sandbox s;
    return s;
}

QString& scriptPathSetting()
{
    static QString path;
    return path;
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

HttpResponse error(int status, const QString& message)
{
    return Functions::jsonReply(status, {{u"error"_s, message}});
}

QJsonObject hmrcError(const QString& code, const QString& message)
{
    return {{u"code"_s, code}, {u"message"_s, message}};
}

QJsonObject reply(int status, const QJsonValue& data = QJsonValue::Undefined)
{
    QJsonObject object{{u"status"_s, status}};
    if (!data.isUndefined())
        object.insert(u"data"_s, data);
    return object;
}

QJsonObject notFound()
{
    return reply(404,
                 hmrcError(u"MATCHING_RESOURCE_NOT_FOUND"_s, u"Matching resource not found"_s));
}

// --- scripted rules ---------------------------------------------------------------------

struct Call
{
    QString action;
    QString method;
    QString path;
};

bool ruleMatches(const QJsonObject& rule, const Call& call)
{
    if (rule.contains(u"action") && rule.value(u"action").toString() != call.action)
        return false;
    if (rule.contains(u"method") && rule.value(u"method").toString() != call.method)
        return false;
    if (rule.contains(u"path")) {
        const QRegularExpression pattern(rule.value(u"path").toString());
        if (!pattern.isValid() || !pattern.match(call.path).hasMatch())
            return false;
    }
    return true;
}

bool isAnswer(const QJsonObject& rule)
{
    return rule.contains(u"reply") || rule.contains(u"status") || rule.contains(u"data")
           || rule.contains(u"raw") || rule.contains(u"http_status");
}

struct Scripted
{
    std::optional<QJsonObject> answer; // the rule that answers, if any
    Switches switches;
    int index = -1;
};

QJsonArray readScript(const ServerContext& context)
{
    const QString path = scriptPathSetting().isEmpty()
                             ? QDir(context.dataDir).filePath(u"hmrc_script.json"_s)
                             : scriptPathSetting();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly) || file.size() > maxScriptBytes)
        return {};
    const QByteArray bytes = file.readAll();
    Sandbox& s = sandbox();
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (digest != s.scriptDigest) {
        s.scriptDigest = digest;
        s.hits.clear();
    }
    return QJsonDocument::fromJson(bytes).array();
}

// Called with the sandbox locked.
Scripted script(const ServerContext& context, const Call& call)
{
    Scripted out;
    const QJsonArray rules = readScript(context);
    for (int i = 0; i < int(rules.size()); ++i) {
        const QJsonObject rule = rules.at(i).toObject();
        if (!ruleMatches(rule, call))
            continue;
        const int times = rule.value(u"times").toInt(-1);
        if (times >= 0 && sandbox().hits.value(i) >= times)
            continue;
        if (isAnswer(rule)) {
            sandbox().hits[i] += 1;
            out.answer = rule;
            out.index = i;
            return out;
        }
        if (times >= 0)
            sandbox().hits[i] += 1;
        if (rule.value(u"accountingType").isString())
            out.switches.accountingType = rule.value(u"accountingType").toString();
        if (rule.value(u"quarterlyPeriodType").isString())
            out.switches.quarterlyPeriodType = rule.value(u"quarterlyPeriodType").toString();
        if (rule.value(u"businesses").isArray())
            out.switches.businesses = rule.value(u"businesses").toArray();
        if (rule.contains(u"calculationPending"))
            out.switches.calculationPending = rule.value(u"calculationPending").toInt();
        if (rule.value(u"expireAccessTokens").toBool())
            out.switches.expireAccessTokens = true;
    }
    return out;
}

HttpResponse scriptedResponse(const QJsonObject& rule)
{
    const int status = rule.value(u"http_status").toInt(200);
    const int http = status >= 100 && status <= 599 ? status : 500;
    if (rule.contains(u"raw")) {
        HttpResponse r = HttpResponse::json(http, rule.value(u"raw").toString().toUtf8());
        r.setHeader("Content-Type", "text/html; charset=utf-8");
        return r;
    }
    if (rule.value(u"reply").isObject())
        return Functions::jsonReply(http, rule.value(u"reply").toObject());
    QJsonObject body;
    if (rule.contains(u"status"))
        body.insert(u"status"_s, rule.value(u"status"));
    if (rule.contains(u"data"))
        body.insert(u"data"_s, rule.value(u"data"));
    return Functions::jsonReply(http, body);
}

// --- the record of calls -----------------------------------------------------------------

void record(const ServerContext& context, const QJsonObject& request, const Call& call)
{
    QJsonObject entry{{u"action"_s, call.action}};
    if (call.action == u"request") {
        entry.insert(u"method"_s, call.method);
        entry.insert(u"path"_s, call.path);
        entry.insert(u"accept"_s, request.value(u"accept"));
        if (request.contains(u"body"))
            entry.insert(u"body"_s, request.value(u"body"));
    }
    entry.insert(u"fraudHeaders"_s, request.value(u"fraudHeaders"));
    QStringList keys = request.keys();
    keys.sort();
    entry.insert(u"keys"_s, QJsonArray::fromStringList(keys));
    QFile file(QDir(context.dataDir).filePath(u"hmrc_requests.jsonl"_s));
    if (file.open(QIODevice::Append)) {
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact));
        file.write("\n");
    }
}

void logCall(const QString& userId, const Call& call, int status, const QString& source)
{
    std::fprintf(stderr, "hmrc-mtd user=%s action=%s method=%s path=%s ->%d (%s) auth=[redacted]\n",
                 LogText::escaped(userId).constData(),
                 LogText::escaped(call.action.left(16)).constData(),
                 LogText::escaped(call.method.left(8)).constData(),
                 LogText::escaped(call.path.left(200)).constData(), status, qPrintable(source));
    std::fflush(stderr);
}

// --- tokens ------------------------------------------------------------------------------

QJsonObject issueTokens(const QString& userId)
{
    Sandbox& s = sandbox();
    const QString accessToken = randomToken(24);
    const QString refreshToken = randomToken(24);
    s.access.insert(accessToken, {userId, nowSeconds() + accessLifetimeSeconds});
    s.refresh.insert(refreshToken, userId);
    return {{u"access_token"_s, accessToken},
            {u"refresh_token"_s, refreshToken},
            {u"token_type"_s, u"bearer"_s},
            {u"expires_in"_s, accessLifetimeSeconds},
            {u"scope"_s, u"read:self-assessment write:self-assessment"_s}};
}

QJsonObject tokenAction(const ServerContext& context, const QString& userId,
                        const QJsonObject& request)
{
    Sandbox& s = sandbox();
    const QString code = request.value(u"code").toString();
    const QString expected = context.baseUrl + u"/functions/v1/hmrc-mtd"_s;
    const auto found = s.codes.constFind(code);
    const bool valid = !code.isEmpty() && found != s.codes.constEnd() && *found >= nowSeconds();
    s.codes.remove(code); // single use, spent even by a refused exchange
    if (!valid || request.value(u"redirect_uri").toString() != expected)
        return reply(400, QJsonObject{{u"error"_s, u"invalid_grant"_s},
                                      {u"error_description"_s, u"code is invalid"_s}});
    return issueTokens(userId);
}

QJsonObject refreshAction(const QString& userId, const QJsonObject& request)
{
    Sandbox& s = sandbox();
    const QString token = request.value(u"refresh_token").toString();
    const auto found = s.refresh.constFind(token);
    if (token.isEmpty() || found == s.refresh.constEnd() || *found != userId)
        return reply(400, QJsonObject{{u"error"_s, u"invalid_grant"_s},
                                      {u"error_description"_s, u"refresh_token is invalid"_s}});
    s.refresh.remove(token); // rotating: each refresh token works once
    return issueTokens(userId);
}

// --- the sandbox's routes ----------------------------------------------------------------

const QRegularExpression& ninoPattern()
{
    static const QRegularExpression p(u"\\A[A-Za-z]{2}[0-9]{6}[A-Za-z]\\z"_s);
    return p;
}

// The start year of "2025-26", or none.
std::optional<int> taxYearStart(const QString& text)
{
    static const QRegularExpression p(u"\\A([0-9]{4})-([0-9]{2})\\z"_s);
    const QRegularExpressionMatch m = p.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int start = m.captured(1).toInt();
    if (m.captured(2).toInt() != (start + 1) % 100)
        return std::nullopt;
    return start;
}

QString isoDate(int year, int month, int day)
{
    return QDate(year, month, day).toString(u"yyyy-MM-dd"_s);
}

QJsonArray businesses(const Switches& switches)
{
    if (switches.businesses)
        return *switches.businesses;
    return {QJsonObject{{u"typeOfBusiness"_s, u"self-employment"_s},
                        {u"businessId"_s, defaultBusinessId},
                        {u"tradingName"_s, u"Test Trading"_s}}};
}

bool knownBusiness(const Switches& switches, const QString& id)
{
    for (const QJsonValue& entry : businesses(switches)) {
        if (entry.toObject().value(u"businessId").toString() == id)
            return true;
    }
    return false;
}

QString key(const QStringList& parts)
{
    return parts.join(u'|');
}

QJsonObject obligations(const QString& userId, const QString& nino, const QString& businessId,
                        int year)
{
    const Sandbox& s = sandbox();
    const QString taxYear = QString::number(year) + u'-'
                            + QStringLiteral("%1").arg((year + 1) % 100, 2, 10, QChar(u'0'));
    const QString stored = key({userId, nino.toUpper(), businessId, taxYear});
    const QString submittedTo = s.cumulative.value(stored)
                                    .value(u"periodDates")
                                    .toObject()
                                    .value(u"periodEndDate")
                                    .toString();
    const QList<std::array<QString, 3>> quarters{
        {isoDate(year, 4, 6), isoDate(year, 7, 5), isoDate(year, 8, 7)},
        {isoDate(year, 7, 6), isoDate(year, 10, 5), isoDate(year, 11, 7)},
        {isoDate(year, 10, 6), isoDate(year + 1, 1, 5), isoDate(year + 1, 2, 7)},
        {isoDate(year + 1, 1, 6), isoDate(year + 1, 4, 5), isoDate(year + 1, 5, 7)},
    };
    QJsonArray details;
    for (const auto& q : quarters) {
        QJsonObject detail{
            {u"periodStartDate"_s, q[0]}, {u"periodEndDate"_s, q[1]}, {u"dueDate"_s, q[2]}};
        const bool met = !submittedTo.isEmpty() && submittedTo >= q[1];
        detail.insert(u"status"_s, met ? u"fulfilled"_s : u"open"_s);
        if (met)
            detail.insert(u"receivedDate"_s, s.received.value(stored));
        details.append(detail);
    }
    return {{u"obligations"_s, QJsonArray{QJsonObject{{u"typeOfBusiness"_s, u"self-employment"_s},
                                                      {u"businessId"_s, businessId},
                                                      {u"obligationDetails"_s, details}}}}};
}

bool finiteNumbers(const QJsonObject& object, const QStringList& keys)
{
    for (const QString& k : keys) {
        const QJsonValue v = object.value(k);
        if (!v.isDouble() || !std::isfinite(v.toDouble())
            || std::fabs(v.toDouble()) > 99999999999.99)
            return false;
    }
    return true;
}

bool validCumulative(const QJsonValue& body)
{
    const QJsonObject o = body.toObject();
    const QJsonObject dates = o.value(u"periodDates").toObject();
    static const QRegularExpression date(u"\\A[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"_s);
    if (!date.match(dates.value(u"periodStartDate").toString()).hasMatch()
        || !date.match(dates.value(u"periodEndDate").toString()).hasMatch())
        return false;
    return finiteNumbers(o.value(u"periodIncome").toObject(), {u"turnover"_s, u"other"_s})
           && finiteNumbers(o.value(u"periodExpenses").toObject(),
                            {u"costOfGoods"_s, u"carVanTravelExpenses"_s, u"premisesRunningCosts"_s,
                             u"maintenanceCosts"_s, u"adminCosts"_s, u"advertisingCosts"_s,
                             u"professionalFees"_s, u"financeCharges"_s, u"depreciation"_s,
                             u"otherExpenses"_s});
}

QJsonObject calculationDocument(const QString& id, const Calculation& calc)
{
    const Sandbox& s = sandbox();
    double income = 0;
    double expenses = 0;
    QString upTo = calc.taxYear.left(4) + u"-04-06"_s;
    for (auto it = s.cumulative.constBegin(); it != s.cumulative.constEnd(); ++it) {
        const QStringList parts = it.key().split(u'|');
        if (parts.size() != 4 || parts[0] != calc.userId || parts[1] != calc.nino.toUpper()
            || parts[3] != calc.taxYear)
            continue;
        const QJsonObject in = it->value(u"periodIncome").toObject();
        income += in.value(u"turnover").toDouble() + in.value(u"other").toDouble();
        const QJsonObject out = it->value(u"periodExpenses").toObject();
        for (const QJsonValue& v : out)
            expenses += v.toDouble();
        upTo = it->value(u"periodDates").toObject().value(u"periodEndDate").toString();
    }
    const double profit = std::max(0.0, income - expenses);
    const double taxable = std::max(0.0, profit - 12570.0);
    const double due = std::round((taxable * 0.2 + taxable * 0.06) * 100.0) / 100.0;
    const QJsonObject metadata{{u"calculationId"_s, id},
                               {u"taxYear"_s, calc.taxYear},
                               {u"calculationType"_s, calc.kind},
                               {u"calculationTimestamp"_s, calc.timestamp},
                               {u"periodFrom"_s, QString(calc.taxYear.left(4) + u"-04-06"_s)},
                               {u"periodTo"_s, upTo}};
    const QJsonObject incomeTax{{u"totalIncomeReceivedFromAllSources"_s, income},
                                {u"totalTaxableIncome"_s, taxable}};
    const QJsonObject taxCalculation{{u"incomeTax"_s, incomeTax},
                                     {u"totalIncomeTaxAndNicsDue"_s, due}};
    const QJsonObject summary{{u"totalIncomeReceived"_s, income},
                              {u"totalTaxableIncome"_s, taxable}};
    return {{u"metadata"_s, metadata},
            {u"calculation"_s, QJsonObject{{u"taxCalculation"_s, taxCalculation},
                                           {u"incomeSummaryTotals"_s, summary}}}};
}

QJsonObject newCalculation(const QString& userId, const QString& nino, const QString& taxYear,
                           const QString& kind, const Switches& switches)
{
    Calculation calc;
    calc.userId = userId;
    calc.nino = nino.toUpper();
    calc.taxYear = taxYear;
    calc.kind = kind;
    calc.timestamp = QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"_s);
    calc.pendingPolls = std::max(0, switches.calculationPending);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sandbox().calculations.insert(id, calc);
    return reply(202, QJsonObject{{u"calculationId"_s, id}});
}

QJsonObject route(const QString& userId, const QString& method, const QString& fullPath,
                  const QJsonObject& request, const Switches& switches)
{
    Sandbox& s = sandbox();
    const qsizetype q = fullPath.indexOf(u'?');
    const QString path = q < 0 ? fullPath : fullPath.left(q);
    const QUrlQuery query(q < 0 ? QString() : fullPath.mid(q + 1));
    QStringList seg = path.split(u'/');
    if (seg.isEmpty() || !seg.takeFirst().isEmpty())
        return notFound();
    for (QString& part : seg)
        part = QUrl::fromPercentEncoding(part.toUtf8());

    if (seg == QStringList{u"hello"_s, u"user"_s} && method == u"GET")
        return reply(200, QJsonObject{{u"message"_s, u"Hello User"_s}});

    if (seg == QStringList{u"test"_s, u"fraud-prevention-headers"_s, u"validate"_s}
        && method == u"GET") {
        const QJsonObject headers = request.value(u"fraudHeaders").toObject();
        QJsonArray errors;
        const QStringList required{
            u"Gov-Client-Device-ID"_s,    u"Gov-Client-Timezone"_s,
            u"Gov-Client-User-IDs"_s,     u"Gov-Client-User-Agent"_s,
            u"Gov-Client-Screens"_s,      u"Gov-Client-Window-Size"_s,
            u"Gov-Client-Local-IPs"_s,    u"Gov-Client-Local-IPs-Timestamp"_s,
            u"Gov-Client-MAC-Addresses"_s};
        for (const QString& name : required) {
            if (!headers.value(name).isString() || headers.value(name).toString().isEmpty())
                errors.append(QJsonObject{{u"code"_s, u"MISSING_HEADER"_s},
                                          {u"message"_s, u"Header required"_s},
                                          {u"headers"_s, QJsonArray{name}}});
        }
        static const QRegularExpression zone(u"\\AUTC[+-][0-9]{2}:[0-9]{2}\\z"_s);
        const QString tz = headers.value(u"Gov-Client-Timezone").toString();
        if (!tz.isEmpty() && !zone.match(tz).hasMatch())
            errors.append(QJsonObject{{u"code"_s, u"INVALID_HEADER"_s},
                                      {u"message"_s, u"Value is not in the expected format"_s},
                                      {u"headers"_s, QJsonArray{u"Gov-Client-Timezone"_s}}});
        QJsonObject data{{u"specVersion"_s, u"3.3"_s},
                         {u"code"_s, errors.isEmpty() ? u"VALID_HEADERS"_s : u"INVALID_HEADERS"_s},
                         {u"message"_s, errors.isEmpty() ? u"All headers appear to be valid"_s
                                                         : u"At least 1 header is invalid"_s}};
        if (!errors.isEmpty())
            data.insert(u"errors"_s, errors);
        return reply(200, data);
    }

    // Every other route names a National Insurance number.
    const auto badNino = [] {
        return reply(400, hmrcError(u"FORMAT_NINO"_s, u"The provided NINO is invalid"_s));
    };
    const auto badYear = [] {
        return reply(400, hmrcError(u"FORMAT_TAX_YEAR"_s, u"The provided tax year is invalid"_s));
    };

    if (seg.size() == 5 && seg[0] == u"individuals" && seg[1] == u"business" && seg[2] == u"details"
        && method == u"GET") {
        if (!ninoPattern().match(seg[3]).hasMatch())
            return badNino();
        if (seg[4] == u"list")
            return reply(200, QJsonObject{{u"listOfBusinesses"_s, businesses(switches)}});
        if (!knownBusiness(switches, seg[4]))
            return notFound();
        QJsonObject detail{{u"businessId"_s, seg[4]},
                           {u"typeOfBusiness"_s, u"self-employment"_s},
                           {u"accountingType"_s, switches.accountingType}};
        detail.insert(u"quarterlyTypeChoice"_s,
                      QJsonObject{{u"quarterlyPeriodType"_s, switches.quarterlyPeriodType},
                                  {u"taxYearOfChoice"_s, u"2025-26"_s}});
        return reply(200, detail);
    }

    if (seg.size() == 4 && seg[0] == u"obligations" && seg[1] == u"details"
        && seg[3] == u"income-and-expenditure" && method == u"GET") {
        if (!ninoPattern().match(seg[2]).hasMatch())
            return badNino();
        const QString businessId = query.queryItemValue(u"businessId"_s);
        const QDate from = QDate::fromString(query.queryItemValue(u"fromDate"_s), u"yyyy-MM-dd"_s);
        const QDate to = QDate::fromString(query.queryItemValue(u"toDate"_s), u"yyyy-MM-dd"_s);
        if (query.queryItemValue(u"typeOfBusiness"_s) != u"self-employment" || !from.isValid()
            || !to.isValid() || from.month() != 4 || from.day() != 6
            || to != QDate(from.year() + 1, 4, 5))
            return reply(400,
                         hmrcError(u"RULE_DATE_RANGE_INVALID"_s, u"The date range is invalid"_s));
        if (!knownBusiness(switches, businessId))
            return notFound();
        return reply(200, obligations(userId, seg[2], businessId, from.year()));
    }

    if (seg.size() == 7 && seg[0] == u"individuals" && seg[1] == u"business"
        && seg[2] == u"self-employment" && seg[5] == u"cumulative") {
        if (!ninoPattern().match(seg[3]).hasMatch())
            return badNino();
        if (!taxYearStart(seg[6]))
            return badYear();
        if (!knownBusiness(switches, seg[4]))
            return notFound();
        const QString k = key({userId, seg[3].toUpper(), seg[4], seg[6]});
        if (method == u"GET") {
            if (!s.cumulative.contains(k))
                return notFound();
            return reply(200, s.cumulative.value(k));
        }
        if (method == u"PUT") {
            const QJsonValue body = request.value(u"body");
            if (!body.isObject() || !validCumulative(body))
                return reply(400, hmrcError(u"RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED"_s,
                                            u"An empty or non-matching body was submitted"_s));
            const QString start = body.toObject()
                                      .value(u"periodDates")
                                      .toObject()
                                      .value(u"periodStartDate")
                                      .toString();
            const QDate startDate = QDate::fromString(start, u"yyyy-MM-dd"_s);
            const int startYear =
                startDate < QDate(startDate.year(), 4, 6) ? startDate.year() - 1 : startDate.year();
            if (!startDate.isValid() || startYear != *taxYearStart(seg[6]))
                return reply(400, hmrcError(u"RULE_TAX_YEAR_NOT_SUPPORTED"_s,
                                            u"The dates are outside the tax year"_s));
            s.cumulative.insert(k, body.toObject());
            s.received.insert(k, QDate::currentDate().toString(u"yyyy-MM-dd"_s));
            return reply(204);
        }
        return notFound();
    }

    if (seg.size() >= 5 && seg[0] == u"individuals" && seg[1] == u"calculations"
        && seg[3] == u"self-assessment") {
        if (!ninoPattern().match(seg[2]).hasMatch())
            return badNino();
        const std::optional<int> year = taxYearStart(seg[4]);
        if (!year)
            return badYear();
        const QString nino = seg[2].toUpper();
        if (seg.size() == 7 && seg[5] == u"trigger" && method == u"POST") {
            if (seg[6] == u"in-year")
                return newCalculation(userId, nino, seg[4], u"inYear"_s, switches);
            if (seg[6] == u"intent-to-finalise") {
                if (QDate::currentDate() <= QDate(*year + 1, 4, 5))
                    return reply(400, hmrcError(u"RULE_TAX_YEAR_NOT_ENDED"_s,
                                                u"The tax year has not yet ended"_s));
                return newCalculation(userId, nino, seg[4], u"intentToFinalise"_s, switches);
            }
            return notFound();
        }
        if (seg.size() == 5 && method == u"GET") {
            QJsonArray list;
            for (auto it = s.calculations.constBegin(); it != s.calculations.constEnd(); ++it) {
                if (it->userId == userId && it->nino == nino && it->taxYear == seg[4])
                    list.append(QJsonObject{{u"calculationId"_s, it.key()},
                                            {u"calculationTimestamp"_s, it->timestamp},
                                            {u"calculationType"_s, it->kind}});
            }
            if (list.isEmpty())
                return notFound();
            return reply(200, QJsonObject{{u"calculations"_s, list}});
        }
        const auto found = s.calculations.find(seg.value(5));
        const bool ours = found != s.calculations.end() && found->userId == userId
                          && found->nino == nino && found->taxYear == seg[4];
        if (seg.size() == 6 && method == u"GET") {
            if (!ours)
                return notFound();
            if (found->pendingPolls > 0) {
                --found->pendingPolls;
                return notFound();
            }
            return reply(200, calculationDocument(found.key(), *found));
        }
        if (seg.size() == 7 && seg[6] == u"final-declaration" && method == u"POST") {
            if (!ours || found->kind != u"intentToFinalise")
                return notFound();
            const QString declared = key({userId, nino, seg[4]});
            if (s.declared.contains(declared))
                return reply(400, hmrcError(u"RULE_FINAL_DECLARATION_RECEIVED"_s,
                                            u"Final declaration has already been received"_s));
            s.declared.insert(declared);
            return reply(204);
        }
    }
    return notFound();
}

QJsonObject requestAction(const QString& userId, const QJsonObject& request,
                          const Switches& switches)
{
    Sandbox& s = sandbox();
    const QString token = request.value(u"access_token").toString();
    const auto found = s.access.constFind(token);
    if (token.isEmpty() || found == s.access.constEnd() || found->first != userId
        || found->second < nowSeconds() || switches.expireAccessTokens)
        return reply(401, hmrcError(u"INVALID_CREDENTIALS"_s,
                                    u"Invalid Authentication information provided"_s));
    const QString method = request.value(u"method").toString();
    const QString path = request.value(u"path").toString();
    static const QRegularExpression accept(u"\\Aapplication/vnd\\.hmrc\\.[0-9]+\\.0\\+json\\z"_s);
    if (!accept.match(request.value(u"accept").toString()).hasMatch())
        return reply(406, hmrcError(u"ACCEPT_HEADER_INVALID"_s,
                                    u"The accept header is missing or invalid"_s));
    return route(userId, method, path, request, switches);
}

HttpResponse htmlPage(int status, const QString& title, const QString& inner)
{
    HttpResponse r;
    r.status = status;
    r.body = (u"<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>"_s
              + title.toHtmlEscaped()
              + u"</title><style>body{font:15px system-ui,sans-serif;background:#eef;"
                "padding:10vh 20vw}button{padding:9px 16px;font-size:15px;margin-right:8px}"
                "</style></head><body><main>"_s
              + inner + u"</main></body></html>"_s)
                 .toUtf8();
    r.setHeader("Content-Type", "text/html; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("Referrer-Policy", "no-referrer");
    r.setHeader("X-Frame-Options", "DENY");
    r.setHeader("Content-Security-Policy",
                "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                "frame-ancestors 'none'");
    return r;
}

HttpResponse redirectTo(const QString& location)
{
    HttpResponse r = HttpResponse::empty(302);
    r.setHeader("Location", location.toUtf8());
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("Referrer-Policy", "no-referrer");
    return r;
}

} // namespace

void setScriptPath(const QString& path)
{
    scriptPathSetting() = path;
}

HttpResponse handle(const FunctionService::Call& call)
{
    Call described;
    const auto finish = [&](HttpResponse response, const QString& source) {
        logCall(call.caller.userId, described, response.status, source);
        return response;
    };
    if (call.request.method != "POST")
        return finish(error(405, u"Use POST"_s), u"refused"_s);
    if (!call.caller.authenticated
        || !RestService::userExists(*call.context.db, call.caller.userId))
        return finish(error(401, u"unauthorized"_s), u"refused"_s);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(call.request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return finish(error(400, u"The request body must be a JSON object"_s), u"refused"_s);
    const QJsonObject request = document.object();
    described.action = request.value(u"action").toString();
    described.method = request.value(u"method").toString();
    described.path = request.value(u"path").toString();
    if (!request.value(u"fraudHeaders").isObject())
        return finish(error(400, u"fraudHeaders must be an object"_s), u"refused"_s);

    Sandbox& s = sandbox();
    QMutexLocker lock(&s.mutex);
    record(call.context, request, described);
    const Scripted scripted = script(call.context, described);
    HttpResponse response;
    QString source = u"sandbox"_s;
    int delayMs = 0;
    if (scripted.answer) {
        response = scriptedResponse(*scripted.answer);
        source = u"rule "_s + QString::number(scripted.index);
        delayMs = std::clamp(scripted.answer->value(u"delay_ms").toInt(0), 0, maxDelayMs);
    } else if (described.action == u"token") {
        response =
            Functions::jsonReply(200, tokenAction(call.context, call.caller.userId, request));
    } else if (described.action == u"refresh") {
        response = Functions::jsonReply(200, refreshAction(call.caller.userId, request));
    } else if (described.action == u"request") {
        response = Functions::jsonReply(
            200, requestAction(call.caller.userId, request, scripted.switches));
    } else {
        response = error(400, u"Unknown action"_s);
    }
    lock.unlock();
    finish(response, source);
    if (delayMs == 0)
        return response;
    return HttpResponse::later([response, delayMs](HttpResponse::Finish done) {
        QTimer::singleShot(delayMs, QCoreApplication::instance(),
                           [response, done] { done(response); });
    });
}

HttpResponse redirect(ServerContext& context, const HttpRequest& request)
{
    const QUrlQuery query(QString::fromUtf8(request.query));
    const QString scheme = context.appSchemes.value(0, u"app.workloom.desktop"_s);
    QUrlQuery forward;
    for (const QString& name : {u"code"_s, u"state"_s, u"error"_s}) {
        if (query.hasQueryItem(name))
            forward.addQueryItem(name, query.queryItemValue(name, QUrl::FullyDecoded));
    }
    QUrl target;
    target.setScheme(scheme);
    target.setHost(u"hmrc-callback"_s);
    target.setQuery(forward);
    std::fprintf(stderr, "hmrc-mtd consent redirect -> %s://hmrc-callback code=[redacted]\n",
                 LogText::escaped(scheme).constData());
    return redirectTo(target.toString(QUrl::FullyEncoded));
}

HttpResponse consent(ServerContext& context, const HttpRequest& request)
{
    const bool post = request.method == "POST";
    if (!post && request.method != "GET")
        return htmlPage(405, u"Not allowed"_s, u"<p>Use GET or POST.</p>"_s);
    const QUrlQuery query(QString::fromUtf8(post ? request.body : request.query));
    const auto value = [&query](const QString& name) {
        return query.queryItemValue(name, QUrl::FullyDecoded);
    };
    const QString redirectUri = value(u"redirect_uri"_s);
    const QString state = value(u"state"_s);
    // Only this function may receive the code: no open redirect.
    if (value(u"response_type"_s) != u"code" || value(u"client_id"_s).isEmpty()
        || !value(u"scope"_s).contains(u"write:self-assessment")
        || redirectUri != context.baseUrl + u"/functions/v1/hmrc-mtd"_s)
        return htmlPage(400, u"Invalid request"_s, u"<p>The sign-in request is not valid.</p>"_s);
    if (!post) {
        QString hidden;
        for (const QString& name :
             {u"response_type"_s, u"client_id"_s, u"scope"_s, u"state"_s, u"redirect_uri"_s}) {
            hidden += u"<input type=\"hidden\" name=\""_s + name + u"\" value=\""_s
                      + value(name).toHtmlEscaped() + u"\">"_s;
        }
        return htmlPage(200, u"HMRC sandbox: grant authority"_s,
                        u"<h1>Grant authority</h1><p>Workloom wants to view and change your "
                        u"Self Assessment information.</p><form method=\"post\">"_s
                            + hidden
                            + u"<button name=\"decision\" value=\"grant\">Grant authority"
                              u"</button><button name=\"decision\" value=\"deny\">Cancel"
                              u"</button></form>"_s);
    }
    QUrlQuery back;
    if (value(u"decision"_s) == u"grant") {
        const QString code = randomToken(16);
        {
            QMutexLocker lock(&sandbox().mutex);
            sandbox().codes.insert(code, nowSeconds() + codeLifetimeSeconds);
        }
        back.addQueryItem(u"code"_s, code);
    } else {
        back.addQueryItem(u"error"_s, u"access_denied"_s);
    }
    back.addQueryItem(u"state"_s, state);
    QUrl target(redirectUri);
    target.setQuery(back);
    return redirectTo(target.toString(QUrl::FullyEncoded));
}

} // namespace HmrcMtdFunction
