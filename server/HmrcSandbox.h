#pragma once

#include "FunctionService.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <optional>

class QRegularExpression;
class QUrlQuery;

// The parts of the HMRC stand-in that HmrcMtdFunction.h describes: the sandbox's state, the
// reply shapes every part shares, and what each part's file offers the others. Everything that
// reads or changes the sandbox runs with its mutex held.
namespace HmrcMtdFunction {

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
    QString accountingType = QStringLiteral("CASH");
    QString quarterlyPeriodType = QStringLiteral("standard");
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

Sandbox& sandbox();
qint64 nowSeconds();
QString randomToken(int bytes);

// HMRC's answers: {"status", "data"} for the app, an error body, the 404 of an unknown path.
QJsonObject hmrcError(const QString& code, const QString& message);
QJsonObject reply(int status, const QJsonValue& data = QJsonValue::Undefined);
QJsonObject notFound();

// --- scripted rules and the record of calls (HmrcScript.cpp) ------------------------------

struct Call
{
    QString action;
    QString method;
    QString path;
};

struct Scripted
{
    std::optional<QJsonObject> answer; // the rule that answers, if any
    Switches switches;
    int index = -1;
};

Scripted script(const ServerContext& context, const Call& call);
HttpResponse scriptedResponse(const QJsonObject& rule);
void record(const ServerContext& context, const QJsonObject& request, const Call& call);
void logCall(const QString& userId, const Call& call, int status, const QString& source);

// --- tokens (HmrcOAuth.cpp) -----------------------------------------------------------------

QJsonObject tokenAction(const ServerContext& context, const QString& userId,
                        const QJsonObject& request);
QJsonObject refreshAction(const QString& userId, const QJsonObject& request);

// --- the sandbox's routes (HmrcSandbox.cpp) -------------------------------------------------

// The "request" action: the access token and the accept header, then the route.
QJsonObject requestAction(const QString& userId, const QJsonObject& request,
                          const Switches& switches);

const QRegularExpression& ninoPattern();
// The start year of "2025-26", or none.
std::optional<int> taxYearStart(const QString& text);
QJsonObject badNino();
QJsonObject badYear();
QJsonArray businesses(const Switches& switches);
bool knownBusiness(const Switches& switches, const QString& id);
// A key of the sandbox's tables: its parts joined with '|'.
QString key(const QStringList& parts);

// Each API's routes, given the path's decoded segments once their shape matched: the
// obligations and the cumulative submissions (HmrcSubmissions.cpp), the calculations
// (HmrcCalculations.cpp).
QJsonObject obligationsRoute(const QString& userId, const QStringList& seg, const QUrlQuery& query,
                             const Switches& switches);
QJsonObject cumulativeRoute(const QString& userId, const QString& method, const QStringList& seg,
                            const QJsonObject& request, const Switches& switches);
QJsonObject calculationsRoute(const QString& userId, const QString& method, const QStringList& seg,
                              const Switches& switches);

} // namespace HmrcMtdFunction
