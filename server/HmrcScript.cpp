// The tests' scripted replies, read again for every call, and the record of every call.
#include "HmrcMtdFunction.h"

#include "HmrcSandbox.h"
#include "LogText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace HmrcMtdFunction {

namespace {

// A script above one mebibyte is treated like an absent one: no rules apply.
constexpr qsizetype maxScriptBytes = 1024 * 1024;

// Empty means the default file in the data directory. It is returned by reference so that
// setScriptPath() can write what readScript() reads.
QString& scriptPathSetting()
{
    static QString path;
    return path;
}

// Each key that is present narrows the rule and an absent one matches anything, so a rule with
// none of the three applies to every call. The path is a regular expression searched for anywhere
// in the call's path unless it carries its own anchors.
bool ruleMatches(const QJsonObject& rule, const Call& call)
{
    if (rule.contains(u"action") && rule.value(u"action").toString() != call.action)
        return false;
    if (rule.contains(u"method") && rule.value(u"method").toString() != call.method)
        return false;
    if (rule.contains(u"path")) {
        const QRegularExpression pattern(rule.value(u"path").toString());
        // A pattern that does not compile makes the rule match nothing, instead of everything.
        if (!pattern.isValid() || !pattern.match(call.path).hasMatch())
            return false;
    }
    return true;
}

// Any of these keys makes script() stop at the rule and answer with it. A rule without them only
// adjusts switches, and the search goes on.
bool isAnswer(const QJsonObject& rule)
{
    return rule.contains(u"reply") || rule.contains(u"status") || rule.contains(u"data")
           || rule.contains(u"raw") || rule.contains(u"http_status");
}

// Gives an empty array when the file is absent, unreadable or too large, and also when its text is
// not a JSON array, so the caller sees no rules in all these cases.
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
    // Hits are counted by a rule's position, so after an edit the old counts could fall on
    // different rules. Any change of bytes therefore starts them afresh, while rewriting identical
    // text keeps them.
    if (digest != s.scriptDigest) {
        s.scriptDigest = digest;
        s.hits.clear();
    }
    return QJsonDocument::fromJson(bytes).array();
}

} // namespace

// Takes effect at the next call, since the path is looked up on each read. An empty path brings
// back the default file.
void setScriptPath(const QString& path)
{
    scriptPathSetting() = path;
}

// Called with the sandbox locked.
Scripted script(const ServerContext& context, const Call& call)
{
    // Rules are tried in file order. The first usable answer ends the search, and the switches
    // gathered from earlier rules go back with it.
    Scripted out;
    const QJsonArray rules = readScript(context);
    for (int i = 0; i < int(rules.size()); ++i) {
        const QJsonObject rule = rules.at(i).toObject();
        if (!ruleMatches(rule, call))
            continue;
        // Without "times" the value is -1 and the rule has no limit. With 2, it applies while its
        // count is 0 or 1 and is passed over afterwards, so a later rule can take its place; 0
        // disables it.
        const int times = rule.value(u"times").toInt(-1);
        if (times >= 0 && sandbox().hits.value(i) >= times)
            continue;
        if (isAnswer(rule)) {
            sandbox().hits[i] += 1;
            out.answer = rule;
            out.index = i;
            return out;
        }
        // A limited switch rule spends one use per matching call, even when a later rule then
        // supplies the answer.
        if (times >= 0)
            sandbox().hits[i] += 1;
        // A value of the wrong type leaves the setting as it was. Where several rules set the same
        // switch, the later one wins.
        if (rule.value(u"accountingType").isString())
            out.switches.accountingType = rule.value(u"accountingType").toString();
        if (rule.value(u"quarterlyPeriodType").isString())
            out.switches.quarterlyPeriodType = rule.value(u"quarterlyPeriodType").toString();
        if (rule.value(u"businesses").isArray())
            out.switches.businesses = rule.value(u"businesses").toArray();
        if (rule.contains(u"calculationPending"))
            out.switches.calculationPending = rule.value(u"calculationPending").toInt();
        // Rules can only turn this on: a later false does not undo an earlier true.
        if (rule.value(u"expireAccessTokens").toBool())
            out.switches.expireAccessTokens = true;
    }
    return out;
}

// "http_status" is the status of the HTTP response itself, whereas "status" goes into the JSON
// body. If a rule has several forms, raw wins over reply, and reply over status and data.
HttpResponse scriptedResponse(const QJsonObject& rule)
{
    const int status = rule.value(u"http_status").toInt(200);
    // A code outside 100 to 599 is sent as 500; 700, for example, would not be a valid HTTP
    // status.
    const int http = status >= 100 && status <= 599 ? status : 500;
    if (rule.contains(u"raw")) {
        HttpResponse r = HttpResponse::json(http, rule.value(u"raw").toString().toUtf8());
        // json() has already set a JSON type; setHeader() replaces it, so the raw text goes out as
        // HTML.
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
    // Each call becomes one compact JSON object on its own line, so the file can be read line by
    // line while it grows.
    QJsonObject entry{{u"action"_s, call.action}};
    if (call.action == u"request") {
        entry.insert(u"method"_s, call.method);
        entry.insert(u"path"_s, call.path);
        entry.insert(u"accept"_s, request.value(u"accept"));
        if (request.contains(u"body"))
            entry.insert(u"body"_s, request.value(u"body"));
    }
    entry.insert(u"fraudHeaders"_s, request.value(u"fraudHeaders"));
    // Only the names of the request's fields are listed. Fields not copied above, such as the
    // access token, therefore leave no value in the file.
    QStringList keys = request.keys();
    keys.sort();
    entry.insert(u"keys"_s, QJsonArray::fromStringList(keys));
    QFile file(QDir(context.dataDir).filePath(u"hmrc_requests.jsonl"_s));
    // If the file cannot be opened the entry is dropped and the caller is not told.
    if (file.open(QIODevice::Append)) {
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact));
        file.write("\n");
    }
}

// The call's parts are cut before they are escaped, so a long path cannot flood the log and no
// escape sequence is cut in half.
void logCall(const QString& userId, const Call& call, int status, const QString& source)
{
    std::fprintf(stderr, "hmrc-mtd user=%s action=%s method=%s path=%s ->%d (%s) auth=[redacted]\n",
                 LogText::escaped(userId).constData(),
                 LogText::escaped(call.action.left(16)).constData(),
                 LogText::escaped(call.method.left(8)).constData(),
                 LogText::escaped(call.path.left(200)).constData(), status, qPrintable(source));
    std::fflush(stderr);
}

} // namespace HmrcMtdFunction
