#pragma once

#include "chat/MacWrenRequestPipeline.h"
#include "models/ConversationRecords.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class AuthStore;
class Clock;
class MacNavRouter;

// The width rules of the resizable history sidebar. Only a drag leaves widths between 0 and
// the open minimum; its release snaps them.
struct WrenSidebarGeometry
{
    static constexpr qreal defaultWidth = 240;
    static constexpr qreal minSidebarWidth = 160;
    static constexpr qreal maxSidebarWidth = 360;
    static constexpr qreal collapseThreshold = 100;
    // Below this the sidebar counts as collapsed.
    static constexpr qreal collapsedBelow = 10;

    qreal sidebarWidth = defaultWidth;
    qreal dragStartWidth = defaultWidth;
    bool isDragging = false;

    bool isCollapsed() const { return sidebarWidth < collapsedBelow; }
    // The width during a drag `translation` points from where it started.
    static qreal draggedWidth(qreal startWidth, qreal translation);
    // Where a drag released at `width` comes to rest.
    static qreal snappedWidth(qreal width);
};

struct WrenScreenStores
{
    MacWrenRequestPipeline::Environment environment;
    AuthStore& authStore;
    MacNavRouter& router;
    const Clock& clock;
};

// Everything the full-page assistant screen holds and does, without widgets: the open chat
// (through the send pipeline), the history selection, the input text, the invoice layers,
// the task editor and the sidebar's width. Views draw it and call in; it never reads a widget.
class WrenScreenModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenScreenModel)

public:
    explicit WrenScreenModel(const WrenScreenStores& stores, QObject* parent = nullptr);
    ~WrenScreenModel() override;

    MacWrenRequestPipeline& pipeline() { return m_pipeline; }
    const MacWrenRequestPipeline& pipeline() const { return m_pipeline; }
    const MacWrenRequestPipeline::Environment& environment() const { return m_env; }
    MacNavRouter& router() { return m_router; }
    const Clock& clock() const { return m_clock; }

    const QList<ChatMessage>& messages() const { return m_pipeline.messages(); }
    bool isThinking() const { return m_pipeline.isThinking(); }
    const QList<WrenConversation>& conversations() const;
    const std::optional<WrenConversation>& selectedConversation() const
    {
        return m_pipeline.selectedConversation();
    }

    // The input field's text.
    const QString& messageText() const { return m_messageText; }
    void setMessageText(const QString& text);
    // The send button's icon: any character at all.
    bool hasText() const { return !m_messageText.isEmpty(); }
    // The send button: text beyond spaces and tabs, and no request running.
    bool canSend() const;
    // Return and the send button.
    void send();

    // History.
    bool showsActiveSession() const;
    QString activeSessionTitle() const;
    bool showsEmptyHistory() const;
    void selectConversation(const WrenConversation& conversation);
    void deleteConversation(const WrenConversation& conversation);
    void startNewChat();
    void saveCurrentSessionIfNeeded();
    void invalidateWrenRequest();

    // Sidebar.
    const WrenSidebarGeometry& sidebar() const { return m_sidebar; }
    void dragSidebar(qreal translation);
    void endSidebarDrag();
    void collapseSidebar();
    void reopenSidebar();

    // Layers and the task editor.
    const std::optional<QUuid>& previewInvoiceID() const { return m_previewInvoiceID; }
    void setPreviewInvoiceID(const std::optional<QUuid>& id);
    std::optional<Invoice> previewInvoice() const;
    const std::optional<Invoice>& editingInvoice() const { return m_editingInvoice; }
    void setEditingInvoice(const std::optional<Invoice>& invoice);
    void editPreviewInvoice(const Invoice& invoice);
    const std::optional<FreelanceTask>& editingTask() const { return m_pipeline.editingTask(); }
    // A reply opened it (rather than the user, by its card).
    bool editingTaskFromReply() const { return m_pipeline.editingTaskFromReply(); }
    void setEditingTask(const std::optional<FreelanceTask>& task);
    void saveEditedTask(const FreelanceTask& task);
    void deleteEditedTask(const FreelanceTask& task);

    // Result cards: the record an artifact names, looked up afresh.
    std::optional<Invoice> invoiceFor(const WrenMessageArtifact& artifact) const;
    std::optional<StudioDocument> documentFor(const WrenMessageArtifact& artifact) const;
    std::optional<FreelanceTask> taskFor(const WrenMessageArtifact& artifact) const;
    void openArtifact(const WrenMessageArtifact& artifact);

Q_SIGNALS:
    void messagesChanged();
    void thinkingChanged(bool thinking);
    void orbModeChanged(MacWrenRequestPipeline::OrbMode mode);
    void messageTextChanged(const QString& text);
    void historyChanged();
    void sidebarChanged();
    void previewChanged();
    void editingInvoiceChanged();
    void editingTaskChanged();
    // The input field is to take keyboard focus.
    void focusInputRequested();

private:
    void accountChanged();

    MacWrenRequestPipeline::Environment m_env;
    AuthStore& m_auth;
    MacNavRouter& m_router;
    const Clock& m_clock;
    MacWrenRequestPipeline m_pipeline;
    QString m_messageText;
    WrenSidebarGeometry m_sidebar;
    std::optional<QUuid> m_previewInvoiceID;
    std::optional<Invoice> m_editingInvoice;
};
