#pragma once

#include "assistant/WrenCalendar.h"
#include "assistant/WrenService.h"
#include "chat/MacWrenReply.h"
#include "models/AssistantRecords.h"
#include "models/ConversationRecords.h"
#include "models/WorkRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>

class ClientStore;
class DocumentStore;
class InvoiceStore;
class ProjectStore;
class PulseStore;
class SettingsStore;
class TaskStore;
class WrenMemoryStore;

// The send pipeline of a chat, without its screen: from the user's submitted text to the
// assistant's answer (or an error text) in the conversation, the reply's actions applied to
// the stores and the conversation remembered. A reply is dropped when, before it arrives, the
// signed-in user changed or the screen gave the request up (invalidate()).
class MacWrenRequestPipeline final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWrenRequestPipeline)

public:
    enum class OrbMode
    {
        idle,
        thinking,
        burst,
    };

    struct Environment
    {
        TaskStore& taskStore;
        InvoiceStore& invoiceStore;
        ClientStore& clientStore;
        ProjectStore& projectStore;
        DocumentStore& documentStore;
        PulseStore& pulseStore;
        SettingsStore& settingsStore;
        WrenMemoryStore& memoryStore;
    };

    // The signed-in user's id as the session store has it now.
    using CurrentUser = std::function<std::optional<QUuid>()>;

    enum class SendOutcome
    {
        // Blank text, a request already running or nobody signed in: nothing changed.
        ignored,
        // An error text was added; the input keeps its text.
        failedBeforeStart,
        // The request runs; the input is to be cleared.
        started,
    };

    static constexpr int orbSettleDelayMs = 700;
    static constexpr int memoryLimit = 25;

    // A request ready to go: what both chat screens send for one message.
    struct PreparedRequest
    {
        WrenService::RequestSnapshot snapshot;
        QString sourceText;
    };
    using Preparation = Outcome<PreparedRequest, WrenService::WrenError>;

    // The token checks, the system message and the body for the conversation followed by
    // the trimmed text, for the signed-in user initiatingUser.
    static Preparation prepareRequest(const Environment& environment, const WrenCalendar& calendar,
                                      const QList<ChatMessage>& conversation, const QString& text,
                                      const QUuid& initiatingUser);

    using ReplyResult = MacWrenActionRunner::ReplyResult;
    // The records a reply may act on, read when the user presses Send.
    static MacWrenActionRunner::SendTimeRecords sendTimeRecords(const Environment& environment);
    // Runs the reply's actions as one plan against the send-time records and chooses the text,
    // which ends with the app's own account of what changed (see MacWrenReply.h).
    // A change to a record is made at once only when the user's words of the turn ask for it, or
    // the record is the one Wren's last reply (lastReply) was about; any other comes back as a
    // proposal, for the chat to show on a card.
    static ReplyResult applyReply(const Environment& environment, const WrenCalendar& calendar,
                                  const WrenService::WrenResponse& response,
                                  const QString& sourceText,
                                  const MacWrenActionRunner::SendTimeRecords& records,
                                  const QString& lastReply);
    // What the user confirmed on a card: the proposed changes, each of its own record by id, as
    // the stores hold them now.
    static ReplyResult applyConfirmed(const Environment& environment, const WrenCalendar& calendar,
                                      const QList<MacWrenActionRunner::Proposal>& proposals);
    // The card that shows proposed changes, open.
    static WrenSuggestion suggestionOf(const QList<MacWrenActionRunner::Proposal>& proposals);
    // The text of the last answer in a conversation, which the next turn may answer.
    static QString lastReply(const QList<ChatMessage>& conversation);

    MacWrenRequestPipeline(Environment environment, CurrentUser currentUser,
                           WrenCalendar calendar = WrenCalendar(), QObject* parent = nullptr);
    ~MacWrenRequestPipeline() override;

    const QList<ChatMessage>& messages() const { return m_messages; }
    // A reopened or new conversation.
    void setMessages(QList<ChatMessage> messages);

    bool isThinking() const { return m_isThinking; }
    OrbMode orbMode() const { return m_orbMode; }
    quint64 requestGeneration() const { return m_generation; }

    // The task the screen opens in its editor after a reply made one.
    const std::optional<FreelanceTask>& editingTask() const { return m_editingTask; }
    void setEditingTask(std::optional<FreelanceTask> task);
    // The editing task came from a reply, not from the user: its sheet waits beside the
    // conversation until the user moves into it.
    bool editingTaskFromReply() const { return m_editingTaskFromReply; }

    // The stored conversation this chat continues.
    const std::optional<WrenConversation>& selectedConversation() const
    {
        return m_selectedConversation;
    }
    void setSelectedConversation(std::optional<WrenConversation> conversation);

    SendOutcome send(const QString& inputText);

    // The changes a reply proposed on the card of the message with this id: made (confirm) or
    // left, once; the card then says which, and a confirmation adds what changed as an answer.
    void confirmSuggestion(const QUuid& messageID);
    void leaveSuggestion(const QUuid& messageID);

    // Gives the running request up (a new or another conversation, an account change): its
    // reply or error will change nothing.
    void invalidate();

    // Another user signed in (or out): gives the request up and forgets the conversation,
    // the stored conversation it continued and the open task, storing nothing.
    void accountChanged();

    // Remembers the conversation once it has two messages.
    void saveCurrentSessionIfNeeded();

    // The system message every request opens with, built from the stores as they are now.
    QString buildSystemMessage() const;
    static QString buildSystemMessage(const Environment& environment, const WrenCalendar& calendar);

Q_SIGNALS:
    void messagesChanged();
    void isThinkingChanged(bool thinking);
    void orbModeChanged(OrbMode mode);
    void editingTaskChanged();
    void selectedConversationChanged();
    // A request ended with its answer or its error shown.
    void requestFinished();
    // A reply or error arrived for a request that was given up, and was dropped.
    void replyDropped();

private:
    struct Request
    {
        QUuid initiatingUserID;
        quint64 generation = 0;
        QString sourceText;
        QString lastReply;
        MacWrenActionRunner::SendTimeRecords records;
        QPointer<WrenService::RequestCancellation> cancellation;
    };
    void settleSuggestion(const QUuid& messageID, WrenSuggestion::State state);

    static QCoro::Task<> fetchResponse(QPointer<MacWrenRequestPipeline> self,
                                       WrenService::RequestSnapshot snapshot, Request request,
                                       WrenCalendar calendar);
    bool isCurrent(const Request& request) const;
    void handleReply(const WrenService::WrenResponse& response, const Request& request);
    void handleError(const QString& text, const Request& request);
    void appendMessage(const QString& content, bool isUser,
                       std::optional<WrenMessageArtifact> artifact = std::nullopt,
                       const QString& account = QString());
    void setThinking(bool thinking);
    void setOrbMode(OrbMode mode);
    void settleOrbLater(QUuid userID, quint64 generation);
    void endRequest();

    Environment m_env;
    CurrentUser m_currentUser;
    WrenCalendar m_calendar;
    QList<ChatMessage> m_messages;
    bool m_isThinking = false;
    OrbMode m_orbMode = OrbMode::idle;
    quint64 m_generation = 0;
    std::optional<FreelanceTask> m_editingTask;
    bool m_editingTaskFromReply = false;
    std::optional<WrenConversation> m_selectedConversation;
    QPointer<WrenService::RequestCancellation> m_cancellation;
    // The changes each open card holds, by its message's id, and the user they were proposed to.
    QHash<QUuid, QList<MacWrenActionRunner::Proposal>> m_proposals;
    QUuid m_proposalsUser;
};
