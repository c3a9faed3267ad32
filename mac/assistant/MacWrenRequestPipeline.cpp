/*
 * Runs one assistant request at a time, from the typed text to the finished reply. send() checks
 * the account, builds the conversation and queues fetchResponse(), which awaits the service and
 * hands the result to handleReply() or handleError(). Each request carries the user, generation
 * and cancellation it began with, and isCurrent() compares them after the wait, so a reply from
 * before an account change or invalidate() is dropped. handleReply() carries out the requested
 * actions, picks what to show and saves the conversation.
 */
#include "MacWrenRequestPipeline.h"

#include "ClientStore.h"
#include "DocumentStore.h"
#include "InvoiceStore.h"
#include "MacWrenActionRunner.h"
#include "ProjectStore.h"
#include "PulseStore.h"
#include "SettingsStore.h"
#include "SupabaseManager.h"
#include "TaskStore.h"
#include "TextFolding.h"
#include "Uuid.h"
#include "WrenContextSnapshot.h"
#include "WrenInstructions.h"
#include "WrenMemoryStore.h"

#include <QTimer>

using namespace Qt::StringLiterals;
using WrenService::WrenAction;
using WrenService::WrenError;

namespace {

// The id travels as text; handleReply() parses it back to find the task to open.
WrenMessageArtifact taskArtifact(const FreelanceTask& task)
{
    return WrenMessageArtifact{WrenMessageArtifact::Kind::task, Uuid::toText(task.id), {}, 0.0,
                               {}, task.title, std::nullopt};
}

} // namespace

MacWrenRequestPipeline::MacWrenRequestPipeline(Environment environment, CurrentUser currentUser,
                                               WrenCalendar calendar, QObject* parent)
    : QObject(parent)
    , m_env(environment)
    , m_currentUser(std::move(currentUser))
    , m_calendar(std::move(calendar))
{}

MacWrenRequestPipeline::~MacWrenRequestPipeline()
{
    // Tells a request still in flight to stop; its coroutine then finds its guarded pointer null
    // and leaves.
    if (m_cancellation)
        m_cancellation->cancel();
}

void MacWrenRequestPipeline::setMessages(QList<ChatMessage> messages)
{
    m_messages = std::move(messages);
    Q_EMIT messagesChanged();
}

void MacWrenRequestPipeline::setEditingTask(std::optional<FreelanceTask> task)
{
    m_editingTask = std::move(task);
    Q_EMIT editingTaskChanged();
}

void MacWrenRequestPipeline::setSelectedConversation(std::optional<WrenConversation> conversation)
{
    m_selectedConversation = std::move(conversation);
    Q_EMIT selectedConversationChanged();
}

void MacWrenRequestPipeline::setThinking(bool thinking)
{
    if (m_isThinking == thinking)
        return;
    m_isThinking = thinking;
    Q_EMIT isThinkingChanged(thinking);
}

void MacWrenRequestPipeline::setOrbMode(OrbMode mode)
{
    // Unlike setThinking(), this signals even when the mode is unchanged.
    m_orbMode = mode;
    Q_EMIT orbModeChanged(mode);
}

void MacWrenRequestPipeline::appendMessage(const QString& content, bool isUser,
                                           std::optional<WrenMessageArtifact> artifact)
{
    m_messages.append(ChatMessage::make(content, isUser, m_calendar.clock(), std::move(artifact)));
    Q_EMIT messagesChanged();
}

// Built anew for each send, so the assistant sees the stores as they are at that moment.
QString MacWrenRequestPipeline::buildSystemMessage() const
{
    WrenService::SystemMessageParts parts;
    parts.projectNames = m_env.projectStore.projectNames();
    parts.currencySymbol = m_env.settingsStore.currencySymbol();
    parts.displayName = m_env.settingsStore.displayName();
    parts.dataSnapshot = WrenService::buildContextSnapshot(
        m_env.taskStore, &m_env.invoiceStore, m_env.clientStore, m_env.projectStore,
        m_env.documentStore, m_env.pulseStore, m_env.settingsStore, m_calendar);
    parts.memoryContext =
        m_env.memoryStore.getMemoryContext(memoryLimit, m_calendar.locale(), m_calendar.zone());
    parts.today = WrenService::todayString(m_calendar);
    return WrenService::systemMessage(parts);
}

// Nothing is changed on the ignored paths. A failure before the start adds an error message but
// neither the user's text nor the thinking state. Past those checks the request is bound to this
// user and generation.
MacWrenRequestPipeline::SendOutcome MacWrenRequestPipeline::send(const QString& inputText)
{
    const QString text = TextFolding::trimWhitespaceAndNewlines(inputText);
    // The thinking flag is what limits the pipeline to one request at a time.
    if (text.isEmpty() || m_isThinking)
        return SendOutcome::ignored;
    const std::optional<QUuid> initiatingUser = m_currentUser();
    if (!initiatingUser)
        return SendOutcome::ignored;

    const auto failBeforeStart = [this](const WrenError& error) {
        appendMessage(error.description(), false);
        return SendOutcome::failedBeforeStart;
    };
    const std::optional<QString> token = SupabaseManager::accessToken();
    // A missing, empty or unreadable token leaves no user, and the request ends with a sign-in
    // message.
    const std::optional<SupabaseManager::TokenUser> tokenUser =
        token && !token->isEmpty() ? SupabaseManager::userFromJWT(*token) : std::nullopt;
    if (!tokenUser)
        return failBeforeStart(WrenError::requestFailed(u"Sign in to use Wren"_s));

    // The order is system message, earlier messages, then the new text. This must happen before
    // appendMessage() below, or the new text would be in the list twice.
    QList<WrenService::APIMessage> turns{{u"system"_s, buildSystemMessage()}};
    for (const ChatMessage& message : std::as_const(m_messages))
        turns.append({message.isUser ? u"user"_s : u"assistant"_s, message.content});
    turns.append({u"user"_s, text});
    const WrenService::RequestSnapshot snapshot{tokenUser->id, *token,
                                                WrenService::encodeChatRequest(turns)};
    // The token may already belong to another account than the one the request began under; data
    // of one must not be sent under the other.
    if (snapshot.userID != *initiatingUser)
        return failBeforeStart(WrenError::requestFailed(
            u"Your account changed before Wren could start. Sign in again and retry."_s));

    appendMessage(text, true);
    setOrbMode(OrbMode::thinking);
    setThinking(true);

    Request request;
    request.initiatingUserID = *initiatingUser;
    request.generation = m_generation;
    request.sourceText = text;
    // The ids present before the request let handleReply() recognise a task that appeared during
    // it.
    for (const FreelanceTask& task : m_env.taskStore.tasks())
        request.tasksBefore.insert(task.id);
    m_cancellation = new WrenService::RequestCancellation(this);
    request.cancellation = m_cancellation;
    // Started from the event loop, so the reply (even an immediate offline error) never lands
    // inside send(); every resume checks that this pipeline and the request still stand.
    QMetaObject::invokeMethod(
        this,
        [this, snapshot, request = std::move(request)]() mutable {
            fetchResponse(QPointer<MacWrenRequestPipeline>(this), std::move(snapshot),
                          std::move(request), m_calendar);
        },
        Qt::QueuedConnection);
    return SendOutcome::started;
}

// Everything is taken by value or guarded pointer, since the coroutine can outlive the pipeline.
// After the co_await, self is checked before any member is touched.
QCoro::Task<> MacWrenRequestPipeline::fetchResponse(QPointer<MacWrenRequestPipeline> self,
                                                    WrenService::RequestSnapshot snapshot,
                                                    Request request, WrenCalendar calendar)
{
    const WrenService::SendResult result =
        co_await WrenService::sendMessage(std::move(snapshot), calendar, request.cancellation);
    if (!self)
        co_return;
    if (!self->isCurrent(request)) {
        // invalidate() cancels this object and lets go of it without deleting it, so the dropped
        // request disposes of it here.
        if (request.cancellation)
            request.cancellation->deleteLater();
        Q_EMIT self->replyDropped();
        co_return;
    }
    if (!result) {
        // Done first, so the finished request's cancellation is no longer held when handleError()
        // signals its listeners.
        self->endRequest();
        self->handleError(result.error().description(), request);
        co_return;
    }
    self->handleReply(*result, request);
}

// All three must hold: same user, same generation and a cancellation that is still there and not
// triggered. A vanished one counts as cancelled.
bool MacWrenRequestPipeline::isCurrent(const Request& request) const
{
    const bool cancelled = !request.cancellation || request.cancellation->isCancelled();
    return m_currentUser() == request.initiatingUserID && m_generation == request.generation &&
           !cancelled;
}

void MacWrenRequestPipeline::endRequest()
{
    if (m_cancellation)
        m_cancellation->deleteLater();
    m_cancellation = nullptr;
}

std::optional<WrenMessageArtifact>
MacWrenRequestPipeline::taskArtifactTitled(const QString& title) const
{
    for (const FreelanceTask& task : m_env.taskStore.tasks()) {
        if (task.title == title)
            return taskArtifact(task);
    }
    return std::nullopt;
}

// The artifact, the item shown with the reply, is sought in three steps: from the executed batch,
// then from a fallback task action derived from the user's text and the reply, and last from a
// task whose id was not there at the start.
void MacWrenRequestPipeline::handleReply(const WrenService::WrenResponse& response,
                                         const Request& request)
{
    const MacWrenActionRunner::Stores stores{m_env.taskStore, m_env.invoiceStore,
                                             m_env.clientStore, m_env.projectStore,
                                             m_env.documentStore};
    const auto run = [&](const WrenAction& action) {
        MacWrenActionRunner::ActionResult result =
            MacWrenActionRunner::execute(action, request.sourceText, stores, m_calendar);
        // When a task creation returns no artifact, the first task with exactly that title stands
        // for it.
        if (!result.artifact) {
            if (const auto* create = action.as<WrenAction::CreateTask>())
                result.artifact = taskArtifactTitled(create->title);
        }
        return result;
    };
    const MacWrenActionRunner::BatchOutcome outcome =
        MacWrenActionRunner::executeBatch(response.actions, run);

    std::optional<WrenMessageArtifact> artifact = outcome.artifact;
    if (!artifact) {
        if (const std::optional<WrenAction> fallback = MacWrenActionRunner::fallbackTaskAction(
                request.sourceText, response.message, m_calendar))
            artifact = MacWrenActionRunner::execute(*fallback, request.sourceText, stores,
                                                    m_calendar)
                           .artifact;
    }
    if (!artifact) {
        for (const FreelanceTask& task : m_env.taskStore.tasks()) {
            if (!request.tasksBefore.contains(task.id)) {
                artifact = taskArtifact(task);
                break;
            }
        }
    }

    QString text = response.message;
    // With an artifact in hand, its confirmation replaces the model's own wording, so the text
    // matches what is in the stores.
    if (artifact)
        text = artifact->confirmation(m_env.settingsStore.currencySymbol(), m_calendar.locale());
    // The failure text is used when a creation failed and no later step found an item either;
    // otherwise the other changes are worked into the reply.
    if (!artifact && outcome.creationFailed)
        text = MacWrenActionRunner::creationFailedText(outcome.changes);
    else
        text = MacWrenActionRunner::replyWithChanges(text, outcome.changes);

    setOrbMode(OrbMode::idle);
    appendMessage(text, false, artifact);
    if (artifact && artifact->kind == WrenMessageArtifact::Kind::task) {
        // Stays empty if the id does not parse or the task is no longer in the store, which clears
        // the editing task.
        std::optional<FreelanceTask> opened;
        if (const std::optional<QUuid> id = Uuid::fromText(artifact->id)) {
            for (const FreelanceTask& task : m_env.taskStore.tasks()) {
                if (task.id == *id) {
                    opened = task;
                    break;
                }
            }
        }
        setEditingTask(opened);
    }
    // Comes after the message and the editing task are set, so a listener reacting to the end of
    // thinking finds the reply in place. requestFinished comes last, once the session has been
    // saved.
    setThinking(false);
    endRequest();
    settleOrbLater(request.initiatingUserID, request.generation);
    saveCurrentSessionIfNeeded();
    Q_EMIT requestFinished();
}

// Shows the error as an assistant message. This path does not save; the text goes into the session
// with the next successful reply.
void MacWrenRequestPipeline::handleError(const QString& text, const Request& request)
{
    setOrbMode(OrbMode::idle);
    appendMessage(text, false);
    setThinking(false);
    settleOrbLater(request.initiatingUserID, request.generation);
    Q_EMIT requestFinished();
}

void MacWrenRequestPipeline::settleOrbLater(QUuid userID, quint64 generation)
{
    // Captured by value and compared when the timer fires, so a delay begun before an account
    // change or invalidate() leaves the orb alone.
    QTimer::singleShot(orbSettleDelayMs, this, [this, userID, generation] {
        if (m_currentUser() == userID && m_generation == generation)
            setOrbMode(OrbMode::idle);
    });
}

// Makes any outstanding request stale: the new generation fails isCurrent() even where cancelling
// comes too late. The thinking flag is cleared here because a dropped reply does not do it.
void MacWrenRequestPipeline::invalidate()
{
    if (m_cancellation) {
        m_cancellation->cancel();
        m_cancellation = nullptr;
    }
    ++m_generation;
    setThinking(false);
    setOrbMode(OrbMode::idle);
}

void MacWrenRequestPipeline::saveCurrentSessionIfNeeded()
{
    // A lone message is not yet an exchange worth keeping.
    if (m_messages.size() < 2)
        return;
    const std::optional<QUuid> id =
        m_selectedConversation ? std::optional<QUuid>(m_selectedConversation->id) : std::nullopt;
    // The saved conversation becomes the selected one, so the next save passes its id instead of
    // none.
    if (std::optional<WrenConversation> saved = m_env.memoryStore.saveConversation(m_messages, id))
        setSelectedConversation(std::move(saved));
}
