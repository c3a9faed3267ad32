/*
 * Answers a chat completion request for a signed-in user. Each POST is checked for method, caller
 * and body in that order, then offered to three sources in turn: a rule from a script file, the
 * configured model forwarder, and last the offline command reader. The script and the offline
 * reader look at the last user turn alone, while the forwarder gets the whole request body. The
 * script path and the forwarder are process-wide settings, read again on each request that reaches
 * them. Refusals and answers alike leave one line on stderr.
 */
#include "WrenChatFunction.h"

#include "ChatForwarder.h"
#include "LogText.h"
#include "RestService.h"
#include "WrenOfflineCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace WrenChatFunction {

namespace {

// Upper bound for a rule's delay_ms, so a script can hold a reply back for a minute at most.
constexpr int maxDelayMs = 60'000;
constexpr qsizetype maxScriptBytes = 4 * 1024 * 1024;

// A function-local static is built on first use, and returning it by reference lets
// setScriptPath() and scriptPath() share the one string.
QString& scriptPathSetting()
{
    static QString path;
    return path;
}

// Null means no model is configured, and handle() then goes on to the offline answer. The pointer
// is borrowed: nothing here deletes it.
ChatForwarder*& forwarderSetting()
{
    static ChatForwarder* forwarder = nullptr;
    return forwarder;
}

QString scriptPath(const ServerContext& context)
{
    if (!scriptPathSetting().isEmpty())
        return scriptPathSetting();
    return QDir(context.dataDir).filePath(u"wren_script.json"_s);
}

HttpResponse errorReply(int status, const QString& message)
{
    return Functions::jsonReply(status, {{u"error"_s, message}});
}

// Wraps text in the same completion shape that appReply() reads from a model: the text sits at
// choices[0].message.content. Scripted and offline replies therefore look to the app like a
// model's plain message.
QByteArray chatReplyBody(const QString& content)
{
    const QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, content}};
    const QJsonObject choice{
        {u"index"_s, 0}, {u"message"_s, message}, {u"finish_reason"_s, u"stop"_s}};
    const QJsonObject reply{{u"object"_s, u"chat.completion"_s},
                            {u"choices"_s, QJsonArray{choice}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

struct Parsed
{
    // Content of the last turn whose role is user, even if assistant or system turns follow it.
    QString lastUserContent;
    // Counts turns of every role; used for the log line only.
    qsizetype messageCount = 0;
};

// The request must be what the application sends; the message says what is wrong otherwise.
std::optional<Parsed> parseRequest(const QByteArray& body, QString* message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *message = u"The request body must be a JSON object"_s;
        return std::nullopt;
    }
    const QJsonObject request = document.object();
    if (!request.value(u"model").isString()) {
        *message = u"\"model\" must be a string"_s;
        return std::nullopt;
    }
    const QJsonValue maxTokens = request.value(u"max_tokens");
    const double tokens = maxTokens.toDouble();
    if (!maxTokens.isDouble() || tokens < 1 || tokens != std::floor(tokens)) {
        *message = u"\"max_tokens\" must be a positive integer"_s;
        return std::nullopt;
    }
    if (!request.value(u"temperature").isDouble()) {
        *message = u"\"temperature\" must be a number"_s;
        return std::nullopt;
    }
    const QJsonValue messages = request.value(u"messages");
    if (!messages.isArray() || messages.toArray().isEmpty()) {
        *message = u"\"messages\" must be a non-empty array"_s;
        return std::nullopt;
    }
    Parsed parsed;
    // Optional, so that a user turn with empty content is still told apart from having no user
    // turn at all.
    std::optional<QString> lastUser;
    for (const QJsonValue& value : messages.toArray()) {
        const QJsonObject turn = value.toObject();
        const QString role = turn.value(u"role").toString();
        // A role that is missing or not a string reads as an empty string, so it fails the role
        // test too. One bad turn refuses the whole request.
        if (!value.isObject() || !turn.value(u"content").isString()
            || (role != u"system" && role != u"user" && role != u"assistant")) {
            *message = u"Each message needs a role (system, user or assistant) and a string "
                       u"content"_s;
            return std::nullopt;
        }
        if (role == u"user")
            lastUser = turn.value(u"content").toString();
        ++parsed.messageCount;
    }
    if (!lastUser) {
        *message = u"\"messages\" holds no user turn"_s;
        return std::nullopt;
    }
    parsed.lastUserContent = *lastUser;
    return parsed;
}

// A reply chosen here together with what handle() needs around it: how long to hold it, and the
// label that tells the log where it came from.
struct Answer
{
    HttpResponse response;
    int delayMs = 0;
    QString source;
};

// "contains" takes precedence, so a "regex" beside it is not looked at. The substring test is
// case-sensitive, and a pattern that does not compile matches nothing. A rule with neither key
// matches every message, so it works as a catch-all at the end of the script.
bool ruleMatches(const QJsonObject& rule, const QString& content)
{
    if (rule.contains(u"contains"))
        return content.contains(rule.value(u"contains").toString());
    if (rule.contains(u"regex")) {
        const QRegularExpression pattern(rule.value(u"regex").toString());
        return pattern.isValid() && pattern.match(content).hasMatch();
    }
    return true;
}

Answer answerFromRule(const QJsonObject& rule, int index)
{
    Answer answer;
    answer.source = u"rule "_s + QString::number(index);
    const int status = rule.value(u"status").toInt(200);
    // toInt(200) covers a missing or non-integer status. A number outside the HTTP range becomes
    // 500: 404 stays 404, but 42 or 700 turns into 500.
    const int httpStatus = status >= 100 && status <= 599 ? status : 500;
    // A delay of 90000 is cut to 60000, and a negative one becomes 0, which handle() sends at
    // once.
    answer.delayMs = std::clamp(rule.value(u"delay_ms").toInt(0), 0, maxDelayMs);
    // The first key present wins: body_base64, then body, then content. The first two send the
    // given bytes as they are, so a script can play replies that are not completions, or not even
    // valid UTF-8; only content is wrapped as a completion.
    if (rule.contains(u"body_base64")) {
        const QByteArray bytes =
            QByteArray::fromBase64(rule.value(u"body_base64").toString().toLatin1());
        answer.response = HttpResponse::json(httpStatus, bytes);
        answer.response.setHeader("Content-Type", "text/plain");
    } else if (rule.contains(u"body")) {
        answer.response = HttpResponse::json(httpStatus, rule.value(u"body").toString().toUtf8());
        answer.response.setHeader("Content-Type", "text/plain; charset=utf-8");
    } else {
        answer.response =
            HttpResponse::json(httpStatus, chatReplyBody(rule.value(u"content").toString()));
    }
    return answer;
}

// The file is read again for each request, so edits to the script take effect without a restart.
// Rules are tried in array order and the first match answers. A file that is missing, unreadable,
// over the size limit or not a JSON array yields no rules, and the request moves on to the next
// source.
std::optional<Answer> scriptedAnswer(const ServerContext& context, const QString& content)
{
    QFile file(scriptPath(context));
    if (file.exists() && file.open(QIODevice::ReadOnly) && file.size() <= maxScriptBytes) {
        const QJsonArray rules = QJsonDocument::fromJson(file.readAll()).array();
        for (qsizetype i = 0; i < rules.size(); ++i) {
            const QJsonObject rule = rules.at(i).toObject();
            if (ruleMatches(rule, content))
                return answerFromRule(rule, int(i));
        }
    }
    return std::nullopt;
}

// How to connect a model is for whoever runs the server: said once, in its log.
void noteSetupOnce()
{
    static bool noted = false;
    // exchange() sets the flag and returns its old value, so only the first call gets past this
    // line.
    if (std::exchange(noted, true))
        return;
    std::fprintf(stderr, "workloom-server: %s\n", qPrintable(WrenOfflineCommands::setupNote()));
    std::fflush(stderr);
}

// The reader reads the words alone: which record they mean is the app's to decide.
Answer offlineAnswer(const QString& content)
{
    noteSetupOnce();
    if (const std::optional<QString> reply = WrenOfflineCommands::reply(content))
        return Answer{HttpResponse::json(200, chatReplyBody(*reply)), 0, u"command"_s};
    return Answer{HttpResponse::json(200, chatReplyBody(defaultReply())), 0, u"default"_s};
}

// A model's completion as the app is to read it. Its tool calls, and nothing else, become the
// function-call reply; a message stays a message, which the app reads as text even when it is
// shaped as a call (a record's text shown back).
HttpResponse appReply(HttpResponse response)
{
    // Error replies pass through with their status and body untouched.
    if (response.status != 200)
        return response;
    const QJsonObject completion = QJsonDocument::fromJson(response.body).object();
    const QJsonObject message =
        completion.value(u"choices").toArray().at(0).toObject().value(u"message").toObject();
    // A missing key or a wrong type at any step of the path gives an empty value, so a body that
    // is no completion ends up here with no calls and is returned unchanged.
    const QJsonArray toolCalls = message.value(u"tool_calls").toArray();
    if (toolCalls.isEmpty())
        return response;
    QJsonArray calls;
    for (const QJsonValue& toolCall : toolCalls) {
        const QJsonObject function = toolCall.toObject().value(u"function").toObject();
        // The arguments come as JSON text.
        const QJsonDocument arguments =
            QJsonDocument::fromJson(function.value(u"arguments").toString().toUtf8());
        QJsonObject call;
        call.insert(u"name"_s, function.value(u"name"));
        // Arguments text such as {"id":7} becomes a real object in the reply. Text that does not
        // parse to an object becomes null, and the check below then judges the assembled reply.
        call.insert(u"arguments"_s,
                    arguments.isObject() ? QJsonValue(arguments.object()) : QJsonValue());
        calls.append(call);
    }
    QJsonObject reply{{u"type"_s, u"function_call"_s}, {u"calls"_s, calls}};
    // Text the model sent along with its calls is kept; null or absent content leaves the key out.
    if (message.value(u"content").isString())
        reply.insert(u"message"_s, message.value(u"content"));
    if (!ChatForwarder::isFunctionCallReply(reply))
        return ChatForwarder::textReply(502,
                                        u"The language model's reply was not a chat completion."_s);
    response.body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    return response;
}

// A deferred response has no body to convert yet. It is wrapped in another deferred one that
// starts the original and runs appReply() on the answer when it arrives, so both kinds get the
// same conversion.
HttpResponse fromModel(HttpResponse response)
{
    if (!response.isDeferred())
        return appReply(std::move(response));
    return HttpResponse::later([start = response.deferred](const HttpResponse::Finish& finish) {
        start([finish](HttpResponse answer) { finish(appReply(std::move(answer))); });
    });
}

// A scripted delay holds back this reply only, never the server's other requests.
HttpResponse delayed(HttpResponse response, int delayMs)
{
    return HttpResponse::later([response, delayMs](const HttpResponse::Finish& finish) {
        // The application object is the parent, so a timer still pending at exit is destroyed with
        // it.
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, response, finish] {
            finish(response);
            // The timer is freed through the event loop because this code runs inside its own
            // timeout signal, and the closure belongs to the timer's connection.
            timer->deleteLater();
        });
        timer->start(delayMs);
    });
}

// The comparison is exact, so names are expected in lower case.
bool isSecretHeader(QByteArrayView name)
{
    return name == "authorization" || name == "apikey" || name == "cookie"
           || name == "x-refresh-token";
}

// One line per request; credentials never reach the log.
void logRequest(const HttpRequest& request, const QString& userId, qsizetype messages,
                const Answer* answer, int status)
{
    QByteArray headers;
    for (const auto& [name, value] : request.headers) {
        headers += ' ' + name + '=';
        headers +=
            isSecretHeader(name) ? QByteArray("[redacted]") : LogText::escaped(value.left(80));
    }
    // A forwarded request's status is the model's, logged by the router when it comes.
    const QByteArray outcome = status > 0 ? QByteArray::number(status) : QByteArray("sent");
    std::fprintf(stderr, "wren--chat: %s user=%s messages=%lld bytes=%lld ->%s (%s)%s\n",
                 LogText::escaped(request.method).constData(),
                 qPrintable(userId.isEmpty() ? u"-"_s : userId), static_cast<long long>(messages),
                 static_cast<long long>(request.body.size()), outcome.constData(),
                 answer ? qPrintable(answer->source) : "refused", headers.constData());
    std::fflush(stderr);
}

} // namespace

// An empty path brings back the default, wren_script.json in the data directory.
void setScriptPath(const QString& path)
{
    scriptPathSetting() = path;
}

// The forwarder must outlive the requests handled while it is set; passing null turns forwarding
// off.
void setChatForwarder(ChatForwarder* forwarder)
{
    forwarderSetting() = forwarder;
}

QString defaultReply()
{
    return WrenOfflineCommands::fallbackReply();
}

HttpResponse handle(const FunctionService::Call& call)
{
    const HttpRequest& request = call.request;
    // Logs and answers in one step, so no refusal goes unlogged. The message count is 0 because no
    // body has been accepted at this point.
    const auto refuse = [&](int status, const QString& message) {
        logRequest(request, call.caller.userId, 0, nullptr, status);
        return errorReply(status, message);
    };
    if (request.method != "POST")
        return refuse(405, u"Method not allowed"_s);
    // Authentication alone is not enough: a caller whose user is no longer in the database gets
    // the same 401.
    if (!call.caller.authenticated
        || !RestService::userExists(*call.context.db, call.caller.userId))
        return refuse(401, u"Not authenticated"_s);
    QString problem;
    const std::optional<Parsed> parsed = parseRequest(request.body, &problem);
    if (!parsed)
        return refuse(400, problem);

    // The script comes before the forwarder, so a matching rule answers even when a model is
    // configured.
    if (std::optional<Answer> scripted = scriptedAnswer(call.context, parsed->lastUserContent)) {
        logRequest(request, call.caller.userId, parsed->messageCount, &*scripted,
                   scripted->response.status);
        if (scripted->delayMs > 0)
            return delayed(scripted->response, scripted->delayMs);
        return scripted->response;
    }
    if (ChatForwarder* forwarder = forwarderSetting()) {
        HttpResponse response = fromModel(forwarder->forward(call.caller.userId, request.body));
        // Exists only to give the log its source label; its empty response is never sent.
        const Answer forwarded{{}, 0, u"model"_s};
        logRequest(request, call.caller.userId, parsed->messageCount, &forwarded,
                   response.isDeferred() ? 0 : response.status);
        return response;
    }
    Answer answer = offlineAnswer(parsed->lastUserContent);
    logRequest(request, call.caller.userId, parsed->messageCount, &answer, answer.response.status);
    return answer.response;
}

} // namespace WrenChatFunction
