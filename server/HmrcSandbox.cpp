// The sandbox's state and its routes: the token and accept checks every request passes, then the
// route by path; the obligations, submissions and calculations routes stand in files of their own.
#include "HmrcSandbox.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace HmrcMtdFunction {

namespace {

// The one business on offer when no script rule supplies a list. businesses() puts it in its
// default answer, so knownBusiness() accepts it too.
const QString defaultBusinessId = u"XAIS12345678901"_s;

// The reply is 200 even when headers fail: the verdict stands in the body's code, and each fault
// adds its own entry to errors. The nine names below are checked for presence, and the time zone
// for its form as well.
QJsonObject validateFraudHeaders(const QJsonObject& headers)
{
    QJsonArray errors;
    const QStringList required{u"Gov-Client-Device-ID"_s,    u"Gov-Client-Timezone"_s,
                               u"Gov-Client-User-IDs"_s,     u"Gov-Client-User-Agent"_s,
                               u"Gov-Client-Screens"_s,      u"Gov-Client-Window-Size"_s,
                               u"Gov-Client-Local-IPs"_s,    u"Gov-Client-Local-IPs-Timestamp"_s,
                               u"Gov-Client-MAC-Addresses"_s};
    for (const QString& name : required) {
        // A value that is not a JSON string counts as missing, just as an empty one does. The
        // lookup is case-sensitive, so the app must spell the names as listed here.
        if (!headers.value(name).isString() || headers.value(name).toString().isEmpty())
            errors.append(QJsonObject{{u"code"_s, u"MISSING_HEADER"_s},
                                      {u"message"_s, u"Header required"_s},
                                      {u"headers"_s, QJsonArray{name}}});
    }
    // "UTC+01:00" passes; "UTC", "UTC+1:00" and "GMT+01:00" do not.
    static const QRegularExpression zone(u"\\AUTC[+-][0-9]{2}:[0-9]{2}\\z"_s);
    const QString tz = headers.value(u"Gov-Client-Timezone").toString();
    // An empty time zone was already reported as missing by the loop, so it is passed over here
    // and one header does not yield two errors.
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

// Relies on route() having checked for five segments: seg[3] is the NINO and seg[4] is either the
// word "list" or a business id.
QJsonObject businessDetails(const QStringList& seg, const Switches& switches)
{
    if (!ninoPattern().match(seg[3]).hasMatch())
        return badNino();
    if (seg[4] == u"list")
        return reply(200, QJsonObject{{u"listOfBusinesses"_s, businesses(switches)}});
    if (!knownBusiness(switches, seg[4]))
        return notFound();
    // The type is fixed here and not copied from the business's entry. The accounting type and the
    // quarterly period type are what a script can vary.
    QJsonObject detail{{u"businessId"_s, seg[4]},
                       {u"typeOfBusiness"_s, u"self-employment"_s},
                       {u"accountingType"_s, switches.accountingType}};
    detail.insert(u"quarterlyTypeChoice"_s,
                  QJsonObject{{u"quarterlyPeriodType"_s, switches.quarterlyPeriodType},
                              {u"taxYearOfChoice"_s, u"2025-26"_s}});
    return reply(200, detail);
}

// Picks a handler by the number of segments and their fixed words. The size test stands first in
// each condition because the seg[n] after it would otherwise read past the end of a short path.
QJsonObject route(const QString& userId, const QString& method, const QString& fullPath,
                  const QJsonObject& request, const Switches& switches)
{
    const qsizetype q = fullPath.indexOf(u'?');
    const QString path = q < 0 ? fullPath : fullPath.left(q);
    const QUrlQuery query(q < 0 ? QString() : fullPath.mid(q + 1));
    // A path that starts with a slash splits with an empty first part, which is taken off here:
    // "/hello/user" becomes "hello", "user". Without the leading slash the first part is not empty
    // and the answer is 404. A trailing slash leaves an empty last segment and so changes the
    // count.
    QStringList seg = path.split(u'/');
    if (seg.isEmpty() || !seg.takeFirst().isEmpty())
        return notFound();
    // Decoding comes after the split so that an encoded slash stays inside its segment: "a%2Fb" is
    // one segment, "a/b", and not two.
    for (QString& part : seg)
        part = QUrl::fromPercentEncoding(part.toUtf8());

    if (seg == QStringList{u"hello"_s, u"user"_s} && method == u"GET")
        return reply(200, QJsonObject{{u"message"_s, u"Hello User"_s}});

    // The headers under test come as an object inside the app's request, not from the HTTP call
    // that carried it. If the object is absent, all nine are reported missing.
    if (seg == QStringList{u"test"_s, u"fraud-prevention-headers"_s, u"validate"_s}
        && method == u"GET")
        return validateFraudHeaders(request.value(u"fraudHeaders").toObject());

    // Every other route names a National Insurance number.
    if (seg.size() == 5 && seg[0] == u"individuals" && seg[1] == u"business" && seg[2] == u"details"
        && method == u"GET")
        return businessDetails(seg, switches);
    if (seg.size() == 4 && seg[0] == u"obligations" && seg[1] == u"details"
        && seg[3] == u"income-and-expenditure" && method == u"GET")
        return obligationsRoute(userId, seg, query, switches);
    // The method is not tested here, because cumulativeRoute() serves both GET and PUT and turns
    // others into a 404.
    if (seg.size() == 7 && seg[0] == u"individuals" && seg[1] == u"business"
        && seg[2] == u"self-employment" && seg[5] == u"cumulative")
        return cumulativeRoute(userId, method, seg, request, switches);
    // Five segments are the least, not the exact number as above, so longer paths under
    // self-assessment reach calculationsRoute() too.
    if (seg.size() >= 5 && seg[0] == u"individuals" && seg[1] == u"calculations"
        && seg[3] == u"self-assessment")
        return calculationsRoute(userId, method, seg, switches);
    return notFound();
}

} // namespace

// One state for the whole process, built on the first call. The language guards that construction
// between threads, but not later use of the fields, which is what the mutex inside is for.
Sandbox& sandbox()
{
    static Sandbox s;
    return s;
}

// Whole seconds, the unit in which the sandbox stores expiry times, so the two compare directly.
qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// The count is of random bytes, and hex doubles it: 32 bytes give 64 characters. The buffer starts
// uninitialised, so the loop has to fill all of it; bounded(256) yields 0 to 255. The system
// generator is used because these values act as credentials.
QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

QJsonObject hmrcError(const QString& code, const QString& message)
{
    return {{u"code"_s, code}, {u"message"_s, message}};
}

// The status here is a field of the JSON, not the HTTP status of the server's own response.
// Undefined data leaves the key out, as in the 204 after a submission, while a JSON null would be
// kept.
QJsonObject reply(int status, const QJsonValue& data)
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

// Two letters, six digits and a letter, as in "AB123456C", in either case; code that builds a key
// from it must upper-case it first. The \z anchor also refuses a trailing newline, which $ would
// let through.
const QRegularExpression& ninoPattern()
{
    static const QRegularExpression p(u"\\A[A-Za-z]{2}[0-9]{6}[A-Za-z]\\z"_s);
    return p;
}

// The second part must be the last two digits of the following year: "2025-26" gives 2025,
// "2025-27" gives none, and "1999-00" gives 1999 because 2000 % 100 is 0.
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

QJsonObject badNino()
{
    return reply(400, hmrcError(u"FORMAT_NINO"_s, u"The provided NINO is invalid"_s));
}

QJsonObject badYear()
{
    return reply(400, hmrcError(u"FORMAT_TAX_YEAR"_s, u"The provided tax year is invalid"_s));
}

QJsonArray businesses(const Switches& switches)
{
    // The optional is tested, not the list's length, so a script can set an empty list and have a
    // user without businesses.
    if (switches.businesses)
        return *switches.businesses;
    return {QJsonObject{{u"typeOfBusiness"_s, u"self-employment"_s},
                        {u"businessId"_s, defaultBusinessId},
                        {u"tradingName"_s, u"Test Trading"_s}}};
}

// Searches the same list that the "list" route returns, so scripting other businesses also changes
// which ids the other routes accept. The comparison is exact, case included.
bool knownBusiness(const Switches& switches, const QString& id)
{
    for (const QJsonValue& entry : businesses(switches)) {
        if (entry.toObject().value(u"businessId").toString() == id)
            return true;
    }
    return false;
}

// The order of the parts matters: a reader must join them in the same order as the writer, or the
// lookup finds nothing.
QString key(const QStringList& parts)
{
    return parts.join(u'|');
}

// The token is checked before the accept header, so a call with both wrong gets 401 and not 406.
QJsonObject requestAction(const QString& userId, const QJsonObject& request,
                          const Switches& switches)
{
    Sandbox& s = sandbox();
    const QString token = request.value(u"access_token").toString();
    const auto found = s.access.constFind(token);
    // The end test must come before found is dereferenced. A token works only for the user it is
    // stored with, and up to and including its expiry second: with expiry 1000 it passes at 1000
    // and fails at 1001. The switch makes every token look expired without touching the table.
    if (token.isEmpty() || found == s.access.constEnd() || found->first != userId
        || found->second < nowSeconds() || switches.expireAccessTokens)
        return reply(401, hmrcError(u"INVALID_CREDENTIALS"_s,
                                    u"Invalid Authentication information provided"_s));
    const QString method = request.value(u"method").toString();
    const QString path = request.value(u"path").toString();
    // Any major version passes, as in "application/vnd.hmrc.3.0+json"; the number is not compared
    // with what the route serves.
    static const QRegularExpression accept(u"\\Aapplication/vnd\\.hmrc\\.[0-9]+\\.0\\+json\\z"_s);
    if (!accept.match(request.value(u"accept").toString()).hasMatch())
        return reply(406, hmrcError(u"ACCEPT_HEADER_INVALID"_s,
                                    u"The accept header is missing or invalid"_s));
    return route(userId, method, path, request, switches);
}

} // namespace HmrcMtdFunction
