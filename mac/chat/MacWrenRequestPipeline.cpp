/*
 * Carries a chat message out to the assistant and its answer back into the stores and the chat:
 * send checks the user, builds the request and queues it, fetchResponse waits, and handleReply or
 * handleError shows the outcome. While m_isThinking is set, send ignores further text. A request
 * is stale once the signed-in user, m_generation or its cancellation no longer fits, and a stale
 * reply changes no record. Changes that a reply only proposes wait in m_proposals under the
 * message's id until confirmSuggestion applies them or leaveSuggestion drops them.
 */
#include "chat/MacWrenRequestPipeline.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenContextSnapshot.h"
#include "assistant/WrenInstructions.h"
#include "assistant/WrenMemoryStore.h"
#include "backend/SupabaseManager.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/PulseStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"

#include <QTimer>

using namespace Qt::StringLiterals;
using WrenService::WrenAction;
using WrenService::WrenError;

MacWrenRequestPipeline::MacWrenRequestPipeline(Environment environment, CurrentUser currentUser,
                                               WrenCalendar calendar, QObject* parent)
    : QObject(parent)
    , m_env(environment)
    , m_currentUser(std::move(currentUser))
    , m_calendar(std::move(calendar))
{}

MacWrenRequestPipeline::~MacWrenRequestPipeline()
{
    // Gives up the request still running. fetchResponse holds only a QPointer to this object, so
    // when it resumes it finds null and stops before touching a member.
    if (m_cancellation)
        m_cancellation->cancel();
}

void MacWrenRequestPipeline::setMessages(QList<ChatMessage> messages)
{
    // A card of another conversation changes nothing here.
    m_proposals.clear();
    m_messages = std::move(messages);
    Q_EMIT messagesChanged();
}

void MacWrenRequestPipeline::setEditingTask(std::optional<FreelanceTask> task)
{
    // Only a task opened by handleReply carries the from-reply flag, so setting one here clears
    // it. Both fields change before the signal, so listeners see them in step.
    m_editingTaskFromReply = false;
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
    m_orbMode = mode;
    Q_EMIT orbModeChanged(mode);
}

void MacWrenRequestPipeline::appendMessage(const QString& content, bool isUser,
                                           std::optional<WrenMessageArtifact> artifact,
                                           const QString& account)
{
    ChatMessage message =
        ChatMessage::make(content, isUser, m_calendar.clock(), std::move(artifact));
    message.account = account;
    m_messages.append(std::move(message));
    Q_EMIT messagesChanged();
}

QString MacWrenRequestPipeline::buildSystemMessage() const
{
    return buildSystemMessage(m_env, m_calendar);
}

namespace {

WrenService::SystemMessageParts systemMessageParts(const MacWrenRequestPipeline::Environment& env,
                                                   const WrenCalendar& calendar)
{
    // prepareRequest builds the parts once and uses them for both the system message and the
    // quotable data, so the two describe the same state of the stores.
    WrenService::SystemMessageParts parts;
    // Every text the user wrote goes with its tag syntax made inert.
    for (const QString& name : env.projectStore.projectNames())
        parts.projectNames.append(TextFolding::inertTags(name));
    parts.currencySymbol = env.settingsStore.currencySymbol();
    parts.displayName = TextFolding::inertTags(env.settingsStore.displayName());
    parts.dataSnapshot = WrenService::buildContextSnapshot(
        env.taskStore, &env.invoiceStore, env.clientStore, env.projectStore, env.documentStore,
        env.pulseStore, env.settingsStore, calendar);
    parts.memoryContext = env.memoryStore.getMemoryContext(MacWrenRequestPipeline::memoryLimit,
                                                           calendar.locale(), calendar.zone());
    parts.today = WrenService::todayString(calendar);
    return parts;
}

// What a reply may quote back: all the request carries but the instructions.
QStringList sentData(const WrenService::SystemMessageParts& parts,
                     const QList<ChatMessage>& conversation, const QString& text)
{
    QStringList data = parts.projectNames;
    data << parts.displayName << parts.dataSnapshot << parts.memoryContext;
    for (const ChatMessage& message : conversation)
        data.append(message.content);
    data.append(text);
    return data;
}

} // namespace

QString MacWrenRequestPipeline::buildSystemMessage(const Environment& env,
                                                   const WrenCalendar& calendar)
{
    return WrenService::systemMessage(systemMessageParts(env, calendar));
}

MacWrenRequestPipeline::Preparation
MacWrenRequestPipeline::prepareRequest(const Environment& env, const WrenCalendar& calendar,
                                       const QList<ChatMessage>& conversation, const QString& text,
                                       const QUuid& initiatingUser)
{
    const std::optional<QString> token = SupabaseManager::accessToken();
    const std::optional<SupabaseManager::TokenUser> tokenUser =
        token && !token->isEmpty() ? SupabaseManager::userFromJWT(*token) : std::nullopt;
    if (!tokenUser)
        return WrenError::requestFailed(u"Sign in to use Wren"_s);

    const WrenService::SystemMessageParts parts = systemMessageParts(env, calendar);
    QList<WrenService::APIMessage> turns{{u"system"_s, WrenService::systemMessage(parts)}};
    for (const ChatMessage& message : conversation)
        turns.append(
            {message.isUser ? u"user"_s : u"assistant"_s, TextFolding::inertTags(message.content)});
    turns.append({u"user"_s, TextFolding::inertTags(text)});
    PreparedRequest prepared{{tokenUser->id, *token, WrenService::encodeChatRequest(turns)}, text};
    prepared.snapshot.reading = {env.settingsStore.currencySymbol(),
                                 sentData(parts, conversation, text), text};
    // The token and the caller's user come from separate sources that can differ while accounts
    // change. Without this check the request would go out under the token's account while the
    // reply was handled for the other one.
    if (prepared.snapshot.userID != initiatingUser)
        return WrenError::requestFailed(
            u"Your account changed before Wren could start. Sign in again and retry."_s);
    return prepared;
}

MacWrenRequestPipeline::SendOutcome MacWrenRequestPipeline::send(const QString& inputText)
{
    const QString text = TextFolding::trimWhitespaceAndNewlines(inputText);
    // Blank text or a request still running makes this a no-op. m_isThinking stays true from
    // setThinking below until handleReply, handleError or invalidate clears it.
    if (text.isEmpty() || m_isThinking)
        return SendOutcome::ignored;
    const std::optional<QUuid> initiatingUser = m_currentUser();
    if (!initiatingUser)
        return SendOutcome::ignored;

    // This must come before the text is appended to m_messages: prepareRequest adds the text as
    // the last turn itself, so it would otherwise be sent twice.
    const Preparation prepared =
        prepareRequest(m_env, m_calendar, m_messages, text, *initiatingUser);
    // On failure the chat gains only the error, as an assistant message; the typed text is not
    // added and thinking never starts.
    if (!prepared) {
        appendMessage(prepared.error().description(), false);
        return SendOutcome::failedBeforeStart;
    }
    const WrenService::RequestSnapshot& snapshot = prepared->snapshot;

    appendMessage(text, true);
    setOrbMode(OrbMode::thinking);
    setThinking(true);

    Request request;
    request.initiatingUserID = *initiatingUser;
    // invalidate raises the counter, so a request sent at generation 4 is stale once m_generation
    // reads 5, even if the same user is still signed in.
    request.generation = m_generation;
    request.sourceText = text;
    request.lastReply = lastReply(m_messages.mid(0, m_messages.size() - 1));
    request.records = sendTimeRecords(m_env);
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

// The snapshot, request and calendar come by value because the coroutine outlives the call that
// starts it; references to the caller's objects could dangle after the first suspension.
QCoro::Task<> MacWrenRequestPipeline::fetchResponse(QPointer<MacWrenRequestPipeline> self,
                                                    WrenService::RequestSnapshot snapshot,
                                                    Request request, WrenCalendar calendar)
{
    const WrenService::SendResult result =
        co_await WrenService::sendMessage(std::move(snapshot), calendar, request.cancellation);
    if (!self)
        co_return;
    if (!self->isCurrent(request)) {
        if (request.cancellation)
            request.cancellation->deleteLater();
        // Dropped for another signed-in user while nobody gave the request up: it is still
        // this chat's running request, so the chat must not stay thinking.
        if (self->m_generation == request.generation
            && self->m_cancellation == request.cancellation)
            self->invalidate();
        Q_EMIT self->replyDropped();
        co_return;
    }
    if (!result) {
        // handleError does not release the cancellation, as handleReply does, so it is released
        // here first.
        self->endRequest();
        self->handleError(result.error().description(), request);
        co_return;
    }
    self->handleReply(*result, request);
}

bool MacWrenRequestPipeline::isCurrent(const Request& request) const
{
    // A request without a cancellation counts as cancelled. The user is compared as well as the
    // generation, because m_currentUser can give another user before accountChanged has raised the
    // generation.
    const bool cancelled = !request.cancellation || request.cancellation->isCancelled();
    return m_currentUser() == request.initiatingUserID && m_generation == request.generation
           && !cancelled;
}

void MacWrenRequestPipeline::endRequest()
{
    // deleteLater keeps the object alive until control is back in the event loop, while the
    // pointer is cleared at once so that invalidate and the destructor no longer reach a finished
    // request.
    if (m_cancellation)
        m_cancellation->deleteLater();
    m_cancellation = nullptr;
}

MacWrenActionRunner::SendTimeRecords MacWrenRequestPipeline::sendTimeRecords(const Environment& env)
{
    return MacWrenActionRunner::SendTimeRecords::of(
        {env.taskStore, env.invoiceStore, env.clientStore, env.projectStore, env.documentStore});
}

MacWrenRequestPipeline::ReplyResult MacWrenRequestPipeline::applyReply(
    const Environment& env, const WrenCalendar& calendar, const WrenService::WrenResponse& response,
    const QString& sourceText, const MacWrenActionRunner::SendTimeRecords& records,
    const QString& lastReply)
{
    return MacWrenActionRunner::applyReply(
        {env.taskStore, env.invoiceStore, env.clientStore, env.projectStore, env.documentStore},
        records, response, sourceText, env.settingsStore.currencySymbol(), calendar,
        MacWrenActionRunner::Consent::ofTurn(sourceText, lastReply));
}

MacWrenRequestPipeline::ReplyResult
MacWrenRequestPipeline::applyConfirmed(const Environment& env, const WrenCalendar& calendar,
                                       const QList<MacWrenActionRunner::Proposal>& proposals)
{
    // The response carries actions but no message, so the resulting text is the app's account
    // alone. The source text passed below is empty because no new words of the user are being
    // read.
    WrenService::WrenResponse response;
    QList<std::pair<WrenAction::Kind, QUuid>> confirmed;
    for (const MacWrenActionRunner::Proposal& proposal : proposals) {
        response.actions.append(proposal.action);
        confirmed.append({proposal.action.kind(), proposal.record});
    }
    const MacWrenActionRunner::Stores stores{env.taskStore, env.invoiceStore, env.clientStore,
                                             env.projectStore, env.documentStore};
    // Looked up again among the records as they are now; a text that names another record
    // since changes nothing.
    ReplyResult result = MacWrenActionRunner::applyReply(
        stores, MacWrenActionRunner::SendTimeRecords::of(stores), response, QString(),
        env.settingsStore.currencySymbol(), calendar,
        MacWrenActionRunner::Consent::confirmed(confirmed));
    // Proposals that come back from a confirmed run are dropped, so confirming one card does not
    // open another.
    result.proposals.clear();
    return result;
}

WrenSuggestion
MacWrenRequestPipeline::suggestionOf(const QList<MacWrenActionRunner::Proposal>& proposals)
{
    WrenSuggestion suggestion;
    for (const MacWrenActionRunner::Proposal& proposal : proposals)
        suggestion.changes.append(proposal.sentence);
    return suggestion;
}

QString MacWrenRequestPipeline::lastReply(const QList<ChatMessage>& conversation)
{
    // Searches from the newest message back; the result is empty when the chat holds no assistant
    // message. Errors count too, since they are appended as assistant messages.
    for (auto it = conversation.crbegin(); it != conversation.crend(); ++it) {
        if (!it->isUser)
            return it->content;
    }
    return {};
}

void MacWrenRequestPipeline::confirmSuggestion(const QUuid& messageID)
{
    // Proposals live only in m_proposals, which setMessages empties, so a card in a conversation
    // loaded that way has none and confirming it does nothing. The user check keeps one account
    // from applying changes proposed to another.
    const auto held = m_proposals.constFind(messageID);
    if (held == m_proposals.cend() || m_currentUser() != m_proposalsUser)
        return;
    // This is a copy because settleSuggestion removes the entry that held points to. Settling
    // before applying also means that a second confirm of the same message finds nothing and
    // cannot make the change twice.
    const QList<MacWrenActionRunner::Proposal> proposals = *held;
    settleSuggestion(messageID, WrenSuggestion::State::confirmed);
    const ReplyResult result = applyConfirmed(m_env, m_calendar, proposals);
    appendMessage(result.text, false, result.artifact, result.account);
    saveCurrentSessionIfNeeded();
}

void MacWrenRequestPipeline::leaveSuggestion(const QUuid& messageID)
{
    // Once the proposals are gone the card is settled, so a confirmed one cannot be turned to
    // left. Leaving changes no record and adds no message.
    if (!m_proposals.contains(messageID))
        return;
    settleSuggestion(messageID, WrenSuggestion::State::left);
}

void MacWrenRequestPipeline::settleSuggestion(const QUuid& messageID, WrenSuggestion::State state)
{
    m_proposals.remove(messageID);
    for (ChatMessage& message : m_messages) {
        if (message.id == messageID && message.suggestion)
            message.suggestion->state = state;
    }
    Q_EMIT messagesChanged();
}

void MacWrenRequestPipeline::handleReply(const WrenService::WrenResponse& response,
                                         const Request& request)
{
    const auto [text, artifact, proposals, account] = applyReply(
        m_env, m_calendar, response, request.sourceText, request.records, request.lastReply);

    setOrbMode(OrbMode::idle);
    ChatMessage answer = ChatMessage::make(text, false, m_calendar.clock(), artifact);
    answer.account = account;
    if (!proposals.isEmpty()) {
        answer.suggestion = suggestionOf(proposals);
        // Stored before the message is appended and announced, so a listener that reacts to
        // messagesChanged already finds the proposals behind the card.
        m_proposals.insert(answer.id, proposals);
        m_proposalsUser = request.initiatingUserID;
    }
    m_messages.append(std::move(answer));
    Q_EMIT messagesChanged();
    // A reply whose card is a task opens that task for editing. The artifact's id is text: if it
    // cannot be read, or no stored task has it, opened stays empty, which clears the task being
    // edited, and the signal is still emitted.
    if (artifact && artifact->kind == WrenMessageArtifact::Kind::task) {
        std::optional<FreelanceTask> opened;
        if (const std::optional<QUuid> id = Uuid::fromText(artifact->id)) {
            for (const FreelanceTask& task : m_env.taskStore.tasks()) {
                if (task.id == *id) {
                    opened = task;
                    break;
                }
            }
        }
        // Set directly because setEditingTask would clear the from-reply flag.
        m_editingTask = std::move(opened);
        m_editingTaskFromReply = m_editingTask.has_value();
        Q_EMIT editingTaskChanged();
    }
    setThinking(false);
    endRequest();
    settleOrbLater(request.initiatingUserID, request.generation);
    saveCurrentSessionIfNeeded();
    Q_EMIT requestFinished();
}

// The error joins m_messages but, unlike a reply, does not trigger a save; it goes along the next
// time the conversation is saved.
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
    QTimer::singleShot(orbSettleDelayMs, this, [this, userID, generation] {
        if (m_currentUser() == userID && m_generation == generation)
            setOrbMode(OrbMode::idle);
    });
}

void MacWrenRequestPipeline::invalidate()
{
    // The cancelled object is not deleted here: the request in fetchResponse still refers to it,
    // and that coroutine deletes it on resuming and finding the request stale.
    if (m_cancellation) {
        m_cancellation->cancel();
        m_cancellation = nullptr;
    }
    // Raised even when no request is running, which also voids a pending settleOrbLater timer.
    ++m_generation;
    setThinking(false);
    setOrbMode(OrbMode::idle);
}

void MacWrenRequestPipeline::accountChanged()
{
    // Cleared before invalidate emits its signals, so no listener can reach the former user's
    // proposals in between. The request is then given up before the messages go, so a late reply
    // cannot land in the emptied chat.
    m_proposals.clear();
    invalidate();
    setMessages({});
    setSelectedConversation(std::nullopt);
    setEditingTask(std::nullopt);
}

void MacWrenRequestPipeline::saveCurrentSessionIfNeeded()
{
    // A single message, such as an error shown before any exchange, is not saved.
    if (m_messages.size() < 2)
        return;
    // Without a selected conversation no id is passed. The conversation that comes back is then
    // selected, so the next save passes its id; if none comes back, the selection stays as it was.
    const std::optional<QUuid> id =
        m_selectedConversation ? std::optional<QUuid>(m_selectedConversation->id) : std::nullopt;
    if (std::optional<WrenConversation> saved = m_env.memoryStore.saveConversation(m_messages, id))
        setSelectedConversation(std::move(saved));
}
