#pragma once

#include "assistant/WrenCalendar.h"
#include "chat/MacWrenRequestPipeline.h"
#include "models/AssistantRecords.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <QCoroTask>

#include <optional>

// The chat built into the command centre, without widgets: chat mode, the conversation, the
// request with its word-by-word reveal, and what the result cards open. A reply is kept only
// while the same user is signed in, the request was not given up and chat mode is still on.
class CommandCenterChat final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandCenterChat)

public:
    using Environment = MacWrenRequestPipeline::Environment;
    using CurrentUser = MacWrenRequestPipeline::CurrentUser;
    using OrbMode = MacWrenRequestPipeline::OrbMode;
    using SendOutcome = MacWrenRequestPipeline::SendOutcome;

    static constexpr int revealWordMs = 22;

    CommandCenterChat(Environment environment, CurrentUser currentUser,
                      WrenCalendar calendar = WrenCalendar(), QObject* parent = nullptr);
    ~CommandCenterChat() override;

    bool chatActive() const { return m_chatActive; }
    // Enters chat mode; leaving goes through exitChat() or accountChanged().
    void enterChat();

    const QList<ChatMessage>& messages() const { return m_messages; }
    int rowOf(const QUuid& messageID) const;
    // Each invoice artifact of the conversation, under the id of the message that announced it.
    const QHash<QUuid, WrenMessageArtifact>& invoiceArtifacts() const { return m_invoiceArtifacts; }
    bool isThinking() const { return m_isThinking; }
    bool isStreamingResponse() const { return m_isStreaming; }
    int streamTick() const { return m_streamTick; }
    OrbMode orbMode() const { return m_orbMode; }
    quint64 requestGeneration() const { return m_generation; }
    const std::optional<QUuid>& conversationID() const { return m_conversationID; }

    QString askText() const { return m_askText; }
    void setAskText(const QString& text);

    // The ask box's Return and send button, with the untrimmed text.
    SendOutcome sendChat(const QString& text);
    // Esc: stores a finished conversation of two or more messages, gives the request up and
    // empties the chat.
    void exitChat();
    // Gives the running request up: its reply, error or reveal changes nothing.
    void invalidateWrenRequest();
    // Another user signed in (or out): the chat empties without storing anything.
    void accountChanged();

    // Names the recogniser should favour when dictation starts: the clients', then the
    // projects'.
    QStringList dictationHints() const;

    // The records a card shows, looked up by the artifact's id; none when it is not a UUID or
    // nothing has it.
    std::optional<Invoice> invoiceFor(const WrenMessageArtifact& artifact) const;
    std::optional<StudioDocument> documentFor(const WrenMessageArtifact& artifact) const;
    std::optional<FreelanceTask> taskFor(const WrenMessageArtifact& artifact) const;
    QString currencySymbol() const;
    // A card's open action.
    void openArtifact(const WrenMessageArtifact& artifact);
    // The changes a reply proposed on the card of the message with this id: made (confirm) or
    // left, once; the card then says which, and a confirmation adds what changed as an answer.
    void confirmSuggestion(const QUuid& messageID);
    void leaveSuggestion(const QUuid& messageID);

    // The words a reply is revealed in: split at each single space, empty pieces kept.
    static QStringList revealWords(const QString& text);
    // Tests: the pause between revealed words (0: no pause, the reveal runs at once).
    void setRevealDelayForTesting(int milliseconds) { m_revealDelayMs = milliseconds; }

Q_SIGNALS:
    void chatActiveChanged(bool active);
    void messagesReset();
    void messageAppended(int row);
    void messageChanged(int row);
    void thinkingChanged(bool thinking);
    void streamingChanged(bool streaming);
    void streamTickChanged(int tick);
    void orbModeChanged(OrbMode mode);
    void askTextChanged(const QString& text);
    // What the host opens: the invoice preview, the document editor, the task editor.
    void previewInvoiceRequested(const std::optional<QUuid>& invoiceID);
    void editDocumentRequested(const std::optional<StudioDocument>& document);
    void editTaskRequested(const std::optional<FreelanceTask>& task);
    // A reply made a task: its editor opens beside the conversation, not over it.
    void replyTaskOpened(const std::optional<FreelanceTask>& task);
    // A request ended with its reveal or its error shown.
    void requestFinished();
    // A reply, error or reveal arrived for a request that was given up, and was dropped.
    void replyDropped();
    // An invoice, document or task changed: the cards look their records up again.
    void recordsChanged();
    // Dictation into the ask box must end: a message is being sent, or the chat closes.
    void dictationStopRequested();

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

    static QCoro::Task<> runRequest(QPointer<CommandCenterChat> self,
                                    WrenService::RequestSnapshot snapshot, Request request,
                                    WrenCalendar calendar);
    // Reveals text word by word, then leaves the message as `whole` (its account with it).
    static QCoro::Task<bool> typeOut(QPointer<CommandCenterChat> self, QString text,
                                     QUuid messageID, Request request, ChatMessage whole);
    bool isCurrent(const Request& request, bool checkCancelled) const;
    void drop(const Request& request);
    void requestFailed(const QString& text, const Request& request);
    void finish(const std::optional<WrenMessageArtifact>& artifact, const Request& request);
    void appendMessage(const QString& content, bool isUser,
                       std::optional<WrenMessageArtifact> artifact = std::nullopt);
    void setChatActive(bool active);
    void setThinking(bool thinking);
    void setStreaming(bool streaming);
    void setOrbMode(OrbMode mode);
    void clearConversation();
    void endRequest();
    void settleSuggestion(const QUuid& messageID, WrenSuggestion::State state);

    Environment m_env;
    CurrentUser m_currentUser;
    WrenCalendar m_calendar;
    bool m_chatActive = false;
    QList<ChatMessage> m_messages;
    QHash<QUuid, WrenMessageArtifact> m_invoiceArtifacts;
    // The changes each open card holds, by its message's id, and the user they were proposed to.
    QHash<QUuid, QList<MacWrenActionRunner::Proposal>> m_proposals;
    QUuid m_proposalsUser;
    bool m_isThinking = false;
    bool m_isStreaming = false;
    int m_streamTick = 0;
    OrbMode m_orbMode = OrbMode::idle;
    quint64 m_generation = 0;
    std::optional<QUuid> m_conversationID;
    // Whose conversation this is: it is stored only while they are still signed in.
    std::optional<QUuid> m_conversationUser;
    QString m_askText;
    QPointer<WrenService::RequestCancellation> m_cancellation;
    int m_revealDelayMs;
};
