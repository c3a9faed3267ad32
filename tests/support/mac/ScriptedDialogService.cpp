/*
 * Keeps one list of requests and three answer queues, for confirmations, choices and file paths.
 * Each method records its request, settles the answer at once, and passes the callback to later(),
 * which runs it from a zero-delay timer. The request method therefore returns before its callback
 * runs, and a test has to let the event loop turn to see the outcome.
 */
#include "ScriptedDialogService.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

template <typename Call>
void later(QObject* context, Call call)
{
    // The context is the timer's receiver, so if it is destroyed before the timer fires, the call
    // is dropped instead of reaching a dead object.
    if (context) {
        QTimer::singleShot(0, context, std::move(call));
        return;
    }
    // No context: answer on the next turn all the same.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
}

} // namespace

std::optional<ScriptedDialogService::Shown> ScriptedDialogService::last() const
{
    if (m_shown.isEmpty())
        return std::nullopt;
    return m_shown.constLast();
}

QString ScriptedDialogService::nextFile()
{
    // A null string means cancelled. Open and save requests draw from this same queue, so paths
    // must be queued in the order the dialogs appear.
    if (m_files.empty())
        return {};
    QString path = m_files.front();
    m_files.pop_front();
    return path;
}

void ScriptedDialogService::message(QWidget*, MessageKind, const QString& title,
                                    const QString& text, QObject* context,
                                    std::function<void()> closed)
{
    m_shown.append({u"message"_s, title, text, {}, {}, {}});
    if (closed)
        later(context, std::move(closed));
}

void ScriptedDialogService::confirm(QWidget*, const ConfirmRequest& request, QObject* context,
                                    std::function<void(bool)> answered)
{
    m_shown.append({u"confirm"_s, request.title, request.text, request, {}, {}});
    bool answer = false;
    // The queued answer is used up even when no callback was given; openFile and chooseSavePath
    // take a path only when there is one.
    if (!m_confirmations.empty()) {
        answer = m_confirmations.front();
        m_confirmations.pop_front();
    }
    if (answered)
        later(context, [answered = std::move(answered), answer] { answered(answer); });
}

void ScriptedDialogService::choose(QWidget*, const ChoiceRequest& request, QObject* context,
                                   std::function<void(ChoiceAnswer)> answered)
{
    m_shown.append({u"choose"_s, request.title, request.text, {}, {}, request});
    ChoiceAnswer answer = ChoiceAnswer::dismissed;
    if (!m_choices.empty()) {
        answer = m_choices.front();
        m_choices.pop_front();
    }
    if (answered)
        later(context, [answered = std::move(answered), answer] { answered(answer); });
}

void ScriptedDialogService::openFile(QWidget*, const FileRequest& request, QObject* context,
                                     std::function<void(const QString&)> chosen)
{
    m_shown.append({u"open"_s, request.title, {}, {}, request, {}});
    // The capture takes the path now, so one queued after this request goes to the next.
    if (chosen)
        later(context, [chosen = std::move(chosen), path = nextFile()] { chosen(path); });
}

void ScriptedDialogService::chooseSavePath(
    QWidget*, const FileRequest& request, QObject* context,
    std::function<void(const QString&, const QString&)> chosen)
{
    m_shown.append({u"save"_s, request.title, {}, {}, request, {}});
    if (chosen)
        later(context, [chosen = std::move(chosen), path = nextFile()] { chosen(path, {}); });
}
