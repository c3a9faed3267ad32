/*
 * Holds the state behind the assistant screen and turns calls from views into changes of the
 * pipeline, the stores, the router and the sidebar width. Chat data lives in the pipeline and the
 * records in the stores; the input text, the previewed invoice's id, the invoice being edited and
 * the sidebar are kept here. Signals from the pipeline and stores are passed on as this class's
 * own, so views need to watch only one object. Switching chats follows a fixed order: save the
 * current session, invalidate the running request, then replace the messages and the selection.
 */
#include "wren/WrenScreenModel.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenMemoryStore.h"
#include "backend/AuthStore.h"
#include "models/Uuid.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"
#include "wren/WrenText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

qreal WrenSidebarGeometry::draggedWidth(qreal startWidth, qreal translation)
{
    // From a start of 240, a translation of 200 gives 360 rather than 440, and one of -300 gives 0
    // rather than -60.
    return std::clamp(startWidth + translation, qreal(0), maxSidebarWidth);
}

qreal WrenSidebarGeometry::snappedWidth(qreal width)
{
    // With the thresholds 100 and 160, a release at 99 closes the sidebar, one at 100 or 159 opens
    // it to 160, and 200 stays 200. There is no upper bound here because draggedWidth() has
    // already capped the width at 360.
    if (width < collapseThreshold)
        return 0;
    if (width < minSidebarWidth)
        return minSidebarWidth;
    return width;
}

// The user id callback captures the address of the AuthStore itself, not of the reference inside
// the stores struct, so the struct may be a temporary. The AuthStore must outlive this model.
WrenScreenModel::WrenScreenModel(const WrenScreenStores& stores, QObject* parent)
    : QObject(parent)
    , m_env(stores.environment)
    , m_auth(stores.authStore)
    , m_router(stores.router)
    , m_clock(stores.clock)
    , m_pipeline(
          stores.environment, [auth = &stores.authStore] { return auth->currentUserId(); },
          WrenCalendar(stores.clock))
{
    // The history depends on the messages too: showsActiveSession(), activeSessionTitle() and
    // showsEmptyHistory() all read them, so both signals are needed.
    connect(&m_pipeline, &MacWrenRequestPipeline::messagesChanged, this, [this] {
        Q_EMIT messagesChanged();
        Q_EMIT historyChanged();
    });
    connect(&m_pipeline, &MacWrenRequestPipeline::isThinkingChanged, this,
            &WrenScreenModel::thinkingChanged);
    connect(&m_pipeline, &MacWrenRequestPipeline::orbModeChanged, this,
            &WrenScreenModel::orbModeChanged);
    connect(&m_pipeline, &MacWrenRequestPipeline::selectedConversationChanged, this,
            &WrenScreenModel::historyChanged);
    connect(&m_pipeline, &MacWrenRequestPipeline::editingTaskChanged, this,
            &WrenScreenModel::editingTaskChanged);
    connect(&m_env.memoryStore, &WrenMemoryStore::conversationsChanged, this,
            &WrenScreenModel::historyChanged);
    // Only the id of the previewed invoice is kept, so a change in the store can alter or remove
    // what previewInvoice() returns while the id stays the same.
    connect(&m_env.invoiceStore, &InvoiceStore::invoicesChanged, this,
            &WrenScreenModel::previewChanged);
    connect(&m_auth, &AuthStore::currentUserIdChanged, this, &WrenScreenModel::accountChanged);
}

// Leaving the section gives the running request up; its reply then finds nobody.
WrenScreenModel::~WrenScreenModel()
{
    m_pipeline.invalidate();
}

const QList<WrenConversation>& WrenScreenModel::conversations() const
{
    return m_env.memoryStore.conversations();
}

void WrenScreenModel::setMessageText(const QString& text)
{
    if (m_messageText == text)
        return;
    m_messageText = text;
    Q_EMIT messageTextChanged(text);
}

bool WrenScreenModel::canSend() const
{
    return !TextFolding::trimSpacesAndTabs(m_messageText).isEmpty() && !isThinking();
}

// The input is cleared only when the pipeline reports that a request started; with any other
// outcome the user's text stays in the field.
void WrenScreenModel::send()
{
    if (m_pipeline.send(m_messageText) == MacWrenRequestPipeline::SendOutcome::started)
        setMessageText(QString());
}

// An active session is one with messages but no selected conversation; once a stored conversation
// is selected, its own history row stands for it.
bool WrenScreenModel::showsActiveSession() const
{
    return !messages().isEmpty() && !selectedConversation();
}

QString WrenScreenModel::activeSessionTitle() const
{
    for (const ChatMessage& message : messages()) {
        if (message.isUser)
            return message.content;
    }
    return WrenText::newConversation();
}

bool WrenScreenModel::showsEmptyHistory() const
{
    return conversations().isEmpty() && messages().isEmpty();
}

// The save must come first, while the pipeline still holds the old messages and selection. The
// request is invalidated before the new chat moves in, so that an old reply is not meant for it.
void WrenScreenModel::selectConversation(const WrenConversation& picked)
{
    // A copy: saving first changes the store's list, which may hold the caller's reference.
    const WrenConversation conversation = picked;
    saveCurrentSessionIfNeeded();
    invalidateWrenRequest();
    m_pipeline.setSelectedConversation(conversation);
    QList<ChatMessage> loaded;
    loaded.reserve(conversation.messages.size());
    for (const WrenMemoryMessage& stored : conversation.messages)
        loaded.append(stored.toChatMessage(m_clock));
    m_pipeline.setMessages(std::move(loaded));
}

// Any conversation can be deleted, but the screen is emptied only when the open one goes. Unlike
// selectConversation() and startNewChat(), this does not ask for a save first, as the chat is
// being thrown away.
void WrenScreenModel::deleteConversation(const WrenConversation& conversation)
{
    // A copy: the caller may hand in an element of the very list the store is about to change.
    const QUuid id = conversation.id;
    m_env.memoryStore.deleteConversation(WrenConversation(conversation));
    if (selectedConversation() && selectedConversation()->id == id) {
        invalidateWrenRequest();
        m_pipeline.setSelectedConversation(std::nullopt);
        m_pipeline.setMessages({});
    }
}

void WrenScreenModel::startNewChat()
{
    saveCurrentSessionIfNeeded();
    invalidateWrenRequest();
    // Messages go before the selection: the other way round, a stored chat's messages would
    // briefly have no selection, and showsActiveSession() would count them as an active session.
    m_pipeline.setMessages({});
    m_pipeline.setSelectedConversation(std::nullopt);
    setMessageText(QString());
    Q_EMIT focusInputRequested();
}

void WrenScreenModel::saveCurrentSessionIfNeeded()
{
    m_pipeline.saveCurrentSessionIfNeeded();
}

void WrenScreenModel::invalidateWrenRequest()
{
    m_pipeline.invalidate();
}

void WrenScreenModel::accountChanged()
{
    // The new account never sees the old one's chat, reply, text or open records; the open
    // chat is not stored.
    m_pipeline.accountChanged();
    setMessageText(QString());
    setPreviewInvoiceID(std::nullopt);
    setEditingInvoice(std::nullopt);
}

// The translation is the total distance since the press, not a step, so each call starts again
// from the width stored on the first one. From 240, calls with -50 and then -30 give 190 and then
// 210, not 160.
void WrenScreenModel::dragSidebar(qreal translation)
{
    if (!m_sidebar.isDragging) {
        m_sidebar.isDragging = true;
        m_sidebar.dragStartWidth = m_sidebar.sidebarWidth;
    }
    m_sidebar.sidebarWidth =
        WrenSidebarGeometry::draggedWidth(m_sidebar.dragStartWidth, translation);
    Q_EMIT sidebarChanged();
}

void WrenScreenModel::endSidebarDrag()
{
    if (!m_sidebar.isDragging)
        return;
    // The flag is cleared before the signal, so listeners see the finished state together with the
    // snapped width. A drag left at 130 ends at 160, one left at 90 ends at 0.
    m_sidebar.isDragging = false;
    m_sidebar.sidebarWidth = WrenSidebarGeometry::snappedWidth(m_sidebar.sidebarWidth);
    Q_EMIT sidebarChanged();
}

void WrenScreenModel::collapseSidebar()
{
    m_sidebar.sidebarWidth = 0;
    Q_EMIT sidebarChanged();
}

void WrenScreenModel::reopenSidebar()
{
    // The sidebar reopens at the default 240, whatever width it had before it was collapsed.
    m_sidebar.sidebarWidth = WrenSidebarGeometry::defaultWidth;
    Q_EMIT sidebarChanged();
}

void WrenScreenModel::setPreviewInvoiceID(const std::optional<QUuid>& id)
{
    if (m_previewInvoiceID == id)
        return;
    m_previewInvoiceID = id;
    Q_EMIT previewChanged();
}

std::optional<Invoice> WrenScreenModel::previewInvoice() const
{
    if (!m_previewInvoiceID)
        return std::nullopt;
    for (const Invoice& invoice : m_env.invoiceStore.invoices()) {
        if (invoice.id == *m_previewInvoiceID)
            return invoice;
    }
    // The id can be set while no invoice matches it, for instance after a deletion, so callers
    // must handle an empty result.
    return std::nullopt;
}

void WrenScreenModel::setEditingInvoice(const std::optional<Invoice>& invoice)
{
    // Only clearing what is already clear is skipped. Two invoices are not compared, so setting
    // the same one again still signals.
    if (!invoice && !m_editingInvoice)
        return;
    m_editingInvoice = invoice;
    Q_EMIT editingInvoiceChanged();
}

void WrenScreenModel::editPreviewInvoice(const Invoice& invoice)
{
    // The editor's invoice is set before the preview is cleared, so there is no moment between the
    // two signals with neither layer wanted.
    setEditingInvoice(invoice);
    setPreviewInvoiceID(std::nullopt);
}

void WrenScreenModel::setEditingTask(const std::optional<FreelanceTask>& task)
{
    if (!task && !editingTask())
        return;
    // No signal is emitted here; it arrives through the pipeline's editingTaskChanged, connected
    // in the constructor.
    m_pipeline.setEditingTask(task);
}

void WrenScreenModel::saveEditedTask(const FreelanceTask& task)
{
    // The store is called first because the caller may pass a reference to the task in
    // editingTask(), which the next line clears.
    m_env.taskStore.updateTask(task);
    setEditingTask(std::nullopt);
}

void WrenScreenModel::deleteEditedTask(const FreelanceTask& task)
{
    m_env.taskStore.deleteTask(task);
    setEditingTask(std::nullopt);
}

namespace {

// Returns a copy of the first record with that id. Text that is not a valid id and an id that no
// record has both give an empty result.
template <typename T>
std::optional<T> recordNamed(const QList<T>& records, const QString& idText)
{
    const std::optional<QUuid> id = Uuid::fromText(idText);
    if (!id)
        return std::nullopt;
    for (const T& record : records) {
        if (record.id == *id)
            return record;
    }
    return std::nullopt;
}

} // namespace

std::optional<Invoice> WrenScreenModel::invoiceFor(const WrenMessageArtifact& artifact) const
{
    return recordNamed(m_env.invoiceStore.invoices(), artifact.id);
}

std::optional<StudioDocument>
WrenScreenModel::documentFor(const WrenMessageArtifact& artifact) const
{
    return recordNamed(m_env.documentStore.documents(), artifact.id);
}

std::optional<FreelanceTask> WrenScreenModel::taskFor(const WrenMessageArtifact& artifact) const
{
    return recordNamed(m_env.taskStore.tasks(), artifact.id);
}

void WrenScreenModel::openArtifact(const WrenMessageArtifact& artifact)
{
    switch (artifact.kind) {
    case WrenMessageArtifact::Kind::invoice:
        // A card whose invoice no longer exists does nothing and leaves a preview that is already
        // open alone.
        if (invoiceFor(artifact))
            setPreviewInvoiceID(Uuid::fromText(artifact.id));
        return;
    case WrenMessageArtifact::Kind::document:
        if (const std::optional<QUuid> id = Uuid::fromText(artifact.id)) {
            // The document id is handed over before the section is requested, so it is already in
            // place when the router's listeners react. The document is not looked up here; only
            // the id's form is checked.
            m_router.setPendingDocumentId(*id);
            m_router.setRequestedSection(MacSection::studio.toString());
        }
        return;
    case WrenMessageArtifact::Kind::task:
        // If the task is gone, taskFor() is empty, and this then closes a task editor that was
        // open.
        setEditingTask(taskFor(artifact));
        return;
    }
}
