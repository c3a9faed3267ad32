/*
 * Carries a user's message to the assistant and its reply back into the conversation. sendChat()
 * prepares a request and queues runRequest(), a coroutine that awaits the service, hands the reply
 * to the pipeline, appends an empty answer and lets typeOut() fill it word by word before finish()
 * saves the conversation. One request runs at a time. The chat may be closed, switched to another
 * user or destroyed while the coroutine is suspended, so the user, the generation counter and the
 * cancellation token are compared after each wait, and a request that no longer matches ends in
 * drop(). Confirmed suggestions take a separate, synchronous path.
 */
#include "chat/CommandCenterChat.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenMemoryStore.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacThemeV2.h"

#include <QCoroTimer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The timer lives in the coroutine's frame, so it outlasts the suspension. Starting it before the
// co_await loses nothing: its timeout needs the event loop, which is reached only once the
// coroutine has suspended.
QCoro::Task<> pauseFor(int milliseconds)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(milliseconds);
    co_await timer;
}

} // namespace

// The motion setting is read here, at construction. With motion off the delay is 0, and typeOut()
// then shows all words without suspending.
CommandCenterChat::CommandCenterChat(Environment environment, CurrentUser currentUser,
                                     WrenCalendar calendar, QObject* parent)
    : QObject(parent)
    , m_env(environment)
    , m_currentUser(std::move(currentUser))
    , m_calendar(std::move(calendar))
    , m_revealDelayMs(ThemeV2::animationsEnabled() ? revealWordMs : 0)
{
    connect(&m_env.invoiceStore, &InvoiceStore::invoicesChanged, this,
            &CommandCenterChat::recordsChanged);
    connect(&m_env.documentStore, &DocumentStore::documentsChanged, this,
            &CommandCenterChat::recordsChanged);
    connect(&m_env.taskStore, &TaskStore::tasksChanged, this, &CommandCenterChat::recordsChanged);
}

CommandCenterChat::~CommandCenterChat()
{
    // Only cancelled, not deleted: the token was created as this object's child and goes with it.
    if (m_cancellation)
        m_cancellation->cancel();
}

void CommandCenterChat::setChatActive(bool active)
{
    if (m_chatActive == active)
        return;
    m_chatActive = active;
    Q_EMIT chatActiveChanged(active);
}

void CommandCenterChat::enterChat()
{
    setChatActive(true);
}

// A linear search by id, -1 when the message is gone. A row number kept across a suspension could
// point at another message, since the list can grow or be cleared meanwhile, so typeOut() asks
// again for each word.
int CommandCenterChat::rowOf(const QUuid& messageID) const
{
    for (int row = 0; row < m_messages.size(); ++row) {
        if (m_messages.at(row).id == messageID)
            return row;
    }
    return -1;
}

void CommandCenterChat::setAskText(const QString& text)
{
    if (m_askText == text)
        return;
    m_askText = text;
    Q_EMIT askTextChanged(text);
}

void CommandCenterChat::setThinking(bool thinking)
{
    if (m_isThinking == thinking)
        return;
    m_isThinking = thinking;
    Q_EMIT thinkingChanged(thinking);
}

void CommandCenterChat::setStreaming(bool streaming)
{
    if (m_isStreaming == streaming)
        return;
    m_isStreaming = streaming;
    Q_EMIT streamingChanged(streaming);
}

void CommandCenterChat::setOrbMode(OrbMode mode)
{
    if (m_orbMode == mode)
        return;
    m_orbMode = mode;
    Q_EMIT orbModeChanged(mode);
}

void CommandCenterChat::appendMessage(const QString& content, bool isUser,
                                      std::optional<WrenMessageArtifact> artifact)
{
    m_messages.append(ChatMessage::make(content, isUser, m_calendar.clock(), std::move(artifact)));
    Q_EMIT messageAppended(int(m_messages.size()) - 1);
}

CommandCenterChat::SendOutcome CommandCenterChat::sendChat(const QString& input)
{
    const QString text = TextFolding::trimWhitespaceAndNewlines(input);
    // A message sent while a reply is awaited or being typed out is ignored, which keeps
    // m_cancellation tied to a single request.
    if (text.isEmpty() || m_isThinking || m_isStreaming)
        return SendOutcome::ignored;
    const std::optional<QUuid> initiatingUser = m_currentUser();
    if (!initiatingUser)
        return SendOutcome::ignored;

    // Prepared before the new text joins m_messages, so the history passed here does not contain
    // it; the text goes as its own argument.
    const MacWrenRequestPipeline::Preparation prepared = MacWrenRequestPipeline::prepareRequest(
        m_env, m_calendar, m_messages, text, *initiatingUser);
    // On failure the error appears as a reply, but the user's text is neither appended nor cleared
    // from the ask box, so it can be sent again.
    if (!prepared) {
        enterChat();
        appendMessage(prepared.error().description(), false);
        return SendOutcome::failedBeforeStart;
    }

    // Dictation ends before the message joins the conversation.
    Q_EMIT dictationStopRequested();
    enterChat();
    // Remembered so that finish() and exitChat() save the conversation only for the user who held
    // it.
    m_conversationUser = initiatingUser;
    appendMessage(text, true);
    setAskText(QString());
    setOrbMode(OrbMode::thinking);
    setThinking(true);

    Request request;
    request.initiatingUserID = *initiatingUser;
    // A copy of the counter. If it is 4 here and invalidateWrenRequest() raises the member to 5,
    // isCurrent() refuses this request from then on.
    request.generation = m_generation;
    request.sourceText = text;
    // The last message is the one just appended, so it is left out: of three messages, only the
    // first two are searched.
    request.lastReply = MacWrenRequestPipeline::lastReply(m_messages.mid(0, m_messages.size() - 1));
    request.records = MacWrenRequestPipeline::sendTimeRecords(m_env);
    m_cancellation = new WrenService::RequestCancellation(this);
    request.cancellation = m_cancellation;
    // Started from the event loop, so no reply (an immediate offline error) lands inside
    // sendChat(); every resume checks that this chat and the request still stand.
    QMetaObject::invokeMethod(
        this,
        [this, snapshot = prepared->snapshot, request = std::move(request)]() mutable {
            // The lambda and its captures may be gone after the first suspension, so the coroutine
            // takes its arguments by value into its own frame.
            runRequest(QPointer<CommandCenterChat>(this), std::move(snapshot), std::move(request),
                       m_calendar);
        },
        Qt::QueuedConnection);
    return SendOutcome::started;
}

// True while the same user is signed in, no invalidation has happened and the chat is open. With
// checkCancelled the token must also exist and be uncancelled; a missing token counts as
// cancelled.
bool CommandCenterChat::isCurrent(const Request& request, bool checkCancelled) const
{
    if (m_currentUser() != request.initiatingUserID || m_generation != request.generation
        || !m_chatActive)
        return false;
    return !checkCancelled || (request.cancellation && !request.cancellation->isCancelled());
}

void CommandCenterChat::drop(const Request& request)
{
    // Dropped while nobody gave the request up (another account signed in and the host did
    // not say so): it is still this chat's request, which must not stay running.
    if (m_generation == request.generation && m_cancellation == request.cancellation)
        invalidateWrenRequest();
    // invalidateWrenRequest() lets go of the token without deleting it, so it is released here,
    // through the request's own copy of the pointer.
    if (request.cancellation)
        request.cancellation->deleteLater();
    Q_EMIT replyDropped();
}

// Works through self rather than this, because the chat can be destroyed during a wait. Self must
// be tested after every co_await before it is used.
QCoro::Task<> CommandCenterChat::runRequest(QPointer<CommandCenterChat> self,
                                            WrenService::RequestSnapshot snapshot, Request request,
                                            WrenCalendar calendar)
{
    const WrenService::SendResult result =
        co_await WrenService::sendMessage(std::move(snapshot), calendar, request.cancellation);
    if (!self)
        co_return;
    if (!result) {
        if (!self->isCurrent(request, false)) {
            self->drop(request);
            co_return;
        }
        self->requestFailed(result.error().description(), request);
        co_return;
    }
    if (!self->isCurrent(request, true)) {
        self->drop(request);
        co_return;
    }

    // Reached straight after the check above, with no suspension between, so the reply of a
    // dropped request never gets to applyReply(). The source text, records and last reply are
    // those captured at send time.
    const auto [text, artifact, proposals, account] = MacWrenRequestPipeline::applyReply(
        self->m_env, calendar, *result, request.sourceText, request.records, request.lastReply);
    self->setOrbMode(OrbMode::idle);
    self->setThinking(false);
    // The invoice card shows from the moment the empty bubble is there.
    ChatMessage answer = ChatMessage::make(QString(), false, calendar.clock(), artifact);
    // Kept apart because answer is moved into the list below, while the id still keys the maps and
    // finds the row.
    const QUuid messageID = answer.id;
    // The model's words are typed out; the app's account comes whole once they are in.
    ChatMessage whole = answer;
    whole.content = text;
    whole.account = account;
    // The card of proposed changes comes with the account, once the words are in.
    if (!proposals.isEmpty()) {
        whole.suggestion = MacWrenRequestPipeline::suggestionOf(proposals);
        // Held by message id until confirmed or left. One user is kept for all held proposals, and
        // confirmSuggestion() compares against it.
        self->m_proposals.insert(messageID, proposals);
        self->m_proposalsUser = request.initiatingUserID;
    }
    // Stored before messageAppended, so a listener that looks up the artifact on that signal finds
    // it.
    if (artifact && artifact->kind == WrenMessageArtifact::Kind::invoice)
        self->m_invoiceArtifacts.insert(messageID, *artifact);
    self->m_messages.append(std::move(answer));
    Q_EMIT self->messageAppended(int(self->m_messages.size()) - 1);
    self->setStreaming(true);

    const bool revealed = co_await typeOut(self, whole.withoutAccount(), messageID, request, whole);
    if (!self)
        co_return;
    if (!revealed || !self->isCurrent(request, true)) {
        self->drop(request);
        co_return;
    }
    self->finish(artifact, request);
}

// Empty parts are kept so that joining with single spaces restores the text: "a  b" gives "a", ""
// and "b". Newlines stay inside a word, and an empty text still gives one empty word.
QStringList CommandCenterChat::revealWords(const QString& text)
{
    return text.split(u' ', Qt::KeepEmptyParts);
}

// Each step shows a longer prefix of the text, then the whole message replaces it. Returns false
// as soon as the chat is gone or the request is no longer current.
QCoro::Task<bool> CommandCenterChat::typeOut(QPointer<CommandCenterChat> self, QString text,
                                             QUuid messageID, Request request, ChatMessage whole)
{
    const QStringList words = revealWords(text);
    QString shown;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!self || !self->isCurrent(request, true))
            co_return false;
        if (i > 0)
            shown += u' ';
        shown += words.at(i);
        if (const int row = self->rowOf(messageID); row >= 0) {
            self->m_messages[row].content = shown;
            Q_EMIT self->messageChanged(row);
        }
        ++self->m_streamTick;
        Q_EMIT self->streamTickChanged(self->m_streamTick);
        if (self->m_revealDelayMs > 0)
            co_await pauseFor(self->m_revealDelayMs);
    }
    if (!self || !self->isCurrent(request, false))
        co_return false;
    // Puts in the full content, account and suggestion together. When the last prefix already
    // equals the whole message, no further change is signalled.
    if (const int row = self->rowOf(messageID);
        row >= 0
        && (self->m_messages.at(row).content != whole.content
            || self->m_messages.at(row).account != whole.account
            || self->m_messages.at(row).suggestion != whole.suggestion)) {
        self->m_messages[row].content = whole.content;
        self->m_messages[row].account = whole.account;
        self->m_messages[row].suggestion = whole.suggestion;
        Q_EMIT self->messageChanged(row);
    }
    self->setOrbMode(OrbMode::idle);
    co_return true;
}

// The conversation is saved only now, when the full answer is in the list. A document or task then
// opens by itself; an invoice does not.
void CommandCenterChat::finish(const std::optional<WrenMessageArtifact>& artifact,
                               const Request& request)
{
    setStreaming(false);
    endRequest();
    if (m_conversationUser == request.initiatingUserID) {
        // The id is kept so that later saves of this conversation pass the same one. A save that
        // returns nothing leaves the current id alone.
        if (const std::optional<WrenConversation> saved =
                m_env.memoryStore.saveConversation(m_messages, m_conversationID))
            m_conversationID = saved->id;
    }
    if (artifact && artifact->kind == WrenMessageArtifact::Kind::document)
        Q_EMIT editDocumentRequested(documentFor(*artifact));
    else if (artifact && artifact->kind == WrenMessageArtifact::Kind::task)
        Q_EMIT replyTaskOpened(taskFor(*artifact));
    Q_EMIT requestFinished();
}

void CommandCenterChat::requestFailed(const QString& text, const Request&)
{
    appendMessage(text, false);
    setThinking(false);
    setStreaming(false);
    endRequest();
    setOrbMode(OrbMode::idle);
    Q_EMIT requestFinished();
}

// For a request that ran to its end: the token is released without being cancelled.
void CommandCenterChat::endRequest()
{
    if (m_cancellation)
        m_cancellation->deleteLater();
    m_cancellation = nullptr;
}

// Gives up the running request, if there is one. Raising the generation makes a suspended
// coroutine stale even where the token is not checked; it then finds out at its next check and
// goes to drop().
void CommandCenterChat::invalidateWrenRequest()
{
    if (m_cancellation) {
        m_cancellation->cancel();
        m_cancellation = nullptr;
    }
    ++m_generation;
    setThinking(false);
    setStreaming(false);
    setOrbMode(OrbMode::idle);
}

// Leaves the request alone, so both callers invalidate it first. The signal comes last, when the
// messages, maps and ids are already empty.
void CommandCenterChat::clearConversation()
{
    m_messages.clear();
    m_invoiceArtifacts.clear();
    m_proposals.clear();
    m_conversationID.reset();
    m_conversationUser.reset();
    Q_EMIT messagesReset();
}

void CommandCenterChat::exitChat()
{
    Q_EMIT dictationStopRequested();
    // Stored only for the user who had it, and only when no reveal is half done.
    if (m_messages.size() > 1 && !m_isStreaming && m_conversationUser
        && m_currentUser() == m_conversationUser)
        m_env.memoryStore.saveConversation(m_messages, m_conversationID);
    // Must follow the save above: this resets m_isStreaming, which the save's condition reads, and
    // clearConversation() then removes the messages and id it needs.
    invalidateWrenRequest();
    setChatActive(false);
    setOrbMode(OrbMode::idle);
    clearConversation();
    setThinking(false);
}

// Unlike exitChat(), saves nothing and also empties the ask box, so no text carries over to the
// next account.
void CommandCenterChat::accountChanged()
{
    Q_EMIT dictationStopRequested();
    invalidateWrenRequest();
    setChatActive(false);
    clearConversation();
    setAskText(QString());
}

QStringList CommandCenterChat::dictationHints() const
{
    return m_env.clientStore.clientNames() + m_env.projectStore.projectNames();
}

std::optional<Invoice> CommandCenterChat::invoiceFor(const WrenMessageArtifact& artifact) const
{
    const std::optional<QUuid> id = Uuid::fromText(artifact.id);
    return id ? m_env.invoiceStore.invoice(*id) : std::nullopt;
}

// Empty when the id cannot be read or no document has it. Callers pass that on, so receivers of
// editDocumentRequested must accept an empty value.
std::optional<StudioDocument>
CommandCenterChat::documentFor(const WrenMessageArtifact& artifact) const
{
    if (const std::optional<QUuid> id = Uuid::fromText(artifact.id)) {
        for (const StudioDocument& document : m_env.documentStore.documents()) {
            if (document.id == *id)
                return document;
        }
    }
    return std::nullopt;
}

std::optional<FreelanceTask> CommandCenterChat::taskFor(const WrenMessageArtifact& artifact) const
{
    if (const std::optional<QUuid> id = Uuid::fromText(artifact.id)) {
        for (const FreelanceTask& task : m_env.taskStore.tasks()) {
            if (task.id == *id)
                return task;
        }
    }
    return std::nullopt;
}

QString CommandCenterChat::currencySymbol() const
{
    return m_env.settingsStore.currencySymbol();
}

void CommandCenterChat::openArtifact(const WrenMessageArtifact& artifact)
{
    switch (artifact.kind) {
    case WrenMessageArtifact::Kind::invoice:
        // Sends the id alone, without looking the invoice up; the other two kinds send the record
        // itself, or an empty value.
        Q_EMIT previewInvoiceRequested(Uuid::fromText(artifact.id));
        break;
    case WrenMessageArtifact::Kind::document:
        Q_EMIT editDocumentRequested(documentFor(artifact));
        break;
    case WrenMessageArtifact::Kind::task:
        Q_EMIT editTaskRequested(taskFor(artifact));
        break;
    }
}

void CommandCenterChat::confirmSuggestion(const QUuid& messageID)
{
    const auto held = m_proposals.constFind(messageID);
    if (held == m_proposals.cend() || m_currentUser() != m_proposalsUser)
        return;
    // A copy, because settleSuggestion() removes the entry that held points to.
    const QList<MacWrenActionRunner::Proposal> proposals = *held;
    // Settled before the changes are applied, so a second confirmation of the same message finds
    // no proposals and does nothing.
    settleSuggestion(messageID, WrenSuggestion::State::confirmed);
    const MacWrenRequestPipeline::ReplyResult result =
        MacWrenRequestPipeline::applyConfirmed(m_env, m_calendar, proposals);
    ChatMessage answer = ChatMessage::make(result.text, false, m_calendar.clock(), result.artifact);
    answer.account = result.account;
    m_messages.append(std::move(answer));
    Q_EMIT messageAppended(int(m_messages.size()) - 1);
}

void CommandCenterChat::leaveSuggestion(const QUuid& messageID)
{
    // Proposals already confirmed or left are no longer held, so their card keeps its state.
    if (m_proposals.contains(messageID))
        settleSuggestion(messageID, WrenSuggestion::State::left);
}

void CommandCenterChat::settleSuggestion(const QUuid& messageID, WrenSuggestion::State state)
{
    // Removed even if the message's row is gone, so a set of proposals can be settled only once.
    m_proposals.remove(messageID);
    const int row = rowOf(messageID);
    if (row < 0 || !m_messages.at(row).suggestion)
        return;
    m_messages[row].suggestion->state = state;
    Q_EMIT messageChanged(row);
}
