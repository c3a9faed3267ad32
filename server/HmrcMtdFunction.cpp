/*
 * Answers a POST to the function by checking it, recording it and then choosing one source for the
 * reply: a scripted rule if one matches, otherwise the sandbox action it names. The sandbox is
 * shared by all calls, so its mutex is held from the recording until the reply is built. The log
 * line is written after the lock is released, and a scripted delay is left to a timer.
 */
#include "HmrcMtdFunction.h"

#include "HmrcSandbox.h"
#include "RestService.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace HmrcMtdFunction {

namespace {

constexpr int maxDelayMs = 60'000;

// For the function's own refusals. A refusal by the simulated HMRC travels inside a 200 reply
// instead, with its status in the JSON.
HttpResponse error(int status, const QString& message)
{
    return Functions::jsonReply(status, {{u"error"_s, message}});
}

} // namespace

HttpResponse handle(const FunctionService::Call& call)
{
    Call described;
    // Captures described by reference, so the log shows whatever has been filled in by then; a
    // call refused before its JSON is parsed is logged with an empty action and path.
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
    // The refusals above return before this point, so they are neither recorded nor matched
    // against the script.
    QMutexLocker lock(&s.mutex);
    record(call.context, request, described);
    const Scripted scripted = script(call.context, described);
    HttpResponse response;
    QString source = u"sandbox"_s;
    int delayMs = 0;
    if (scripted.answer) {
        response = scriptedResponse(*scripted.answer);
        source = u"rule "_s + QString::number(scripted.index);
        // A missing or non-numeric delay becomes 0, a negative one is raised to 0, and 90000 is
        // cut to 60000.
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
    // The lambdas copy the response because call and the locals are gone when the timer fires. The
    // application object is the timer's context, so done runs on its thread.
    return HttpResponse::later([response, delayMs](HttpResponse::Finish done) {
        QTimer::singleShot(delayMs, QCoreApplication::instance(),
                           [response, done] { done(response); });
    });
}

} // namespace HmrcMtdFunction
