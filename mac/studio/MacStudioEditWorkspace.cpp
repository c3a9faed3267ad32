/*
 * Edits a working copy of one Studio document inside the window: title, client, project, a column
 * of text and table blocks, and attached files. The block list is the model and the widgets are
 * rebuilt from it whenever its structure changes, while typing writes straight back into the block
 * with the same id. Toolbar actions go to the controller of the text block that last had focus.
 * Saving emits a finished copy, and leaving without saving deletes the files imported since the
 * last save. Which files may be deleted at once is decided by the set of original attachment ids,
 * so every path that adds, saves or drops a file has to respect it.
 */
#include "studio/MacStudioEditWorkspace.h"

#include "backend/StudioAssetService.h"
#include "composers/MacPickers.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "studio/MacRichTextEditor.h"
#include "studio/MacStudioFileShelf.h"
#include "studio/StudioRules.h"
#include "studio/StudioText.h"
#include "studio/StudioWidgets.h"
#include "ui/DialogService.h"
#include "ui/LineEditTheme.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Best effort: an attachment with no contained path is skipped, and a failed removal is not
// reported.
void removeLocalFile(const Attachment& attachment)
{
    // Only a file inside the attachments folder is ever removed.
    if (const std::optional<QString> path = StudioAssetService::containedLocalPath(attachment))
        QFile::remove(*path);
}

} // namespace

// Builds the bars from top to bottom, then the scrolling page, and fills the block column last.
// The draft and the block list are separate copies: title, client, project and attachments change
// in m_draft, block contents in m_blocks, and the two meet again in finishedCopy().
MacStudioDocumentEditWorkspace::MacStudioDocumentEditWorkspace(const StudioDocument& document,
                                                               EditWorkspaceServices services,
                                                               QWidget* parent)
    : QWidget(parent)
    , m_draft(document)
    , m_services(services)
    , m_blocks(document.resolvedBlocks())
{
    // It fills every pixel of its own: what lies under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(u"documentEditWorkspace"_s);
    ThemeV2::followAppearance(this);
    // One controller per text block, keyed by block id and owned by this widget, so it outlives
    // the text views that each rebuild replaces. The first text block becomes the active one,
    // which gives the toolbar a target before anything has been focused. A document of tables
    // alone starts with no active block.
    for (const StudioDocumentBlock& block : std::as_const(m_blocks.blocks)) {
        if (block.kind != StudioDocumentBlock::Kind::text || m_controllers.contains(block.id))
            continue;
        m_controllers.insert(block.id, new MacEditorController(this));
        if (!m_activeBlockId)
            m_activeBlockId = block.id;
    }
    // Ids in this set mark files that the stored document still uses. An attachment whose id is
    // absent was imported here, and its local file is deleted if the edit is dropped.
    for (const Attachment& a : document.attachments)
        m_originalAttachmentIds.insert(a.id);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Makes one full-width toolbar strip and returns both the panel, which serves as parent for
    // the controls, and its row layout.
    auto bar = [this](qreal opacity, int height) {
        auto* panel = new StudioPanel(ThemeV2::surface().at(opacity),
                                      ThemeColor::fixed(Qt::transparent), 0, this);
        panel->setFixedHeight(height);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(28, 0, 28, 0);
        return std::pair{panel, row};
    };

    auto [top, topRow] = bar(0.82, 58);
    topRow->setSpacing(12);
    StudioButtonLook cancelLook;
    cancelLook.text = StudioText::cancel();
    cancelLook.foreground = ThemeV2::text1();
    cancelLook.fill = StudioWorkspaceTheme::panelStrong();
    cancelLook.radius = 9;
    cancelLook.sideInset = 14;
    auto* cancelButton = new StudioButton(cancelLook, QString(), top);
    cancelButton->setObjectName(u"editCancelButton"_s);
    connect(cancelButton, &QAbstractButton::clicked, this, &MacStudioDocumentEditWorkspace::cancel);
    topRow->addWidget(cancelButton);
    topRow->addWidget(
        studioLabel(StudioText::editDocument(), 12, QFont::DemiBold, ThemeV2::text2(), top));
    topRow->addStretch(1);
    StudioButtonLook saveLook;
    saveLook.text = StudioText::save();
    saveLook.weight = QFont::DemiBold;
    saveLook.foreground = ThemeV2::black();
    saveLook.fill = StudioWorkspaceTheme::accent();
    saveLook.radius = -1;
    saveLook.sideInset = 19;
    auto* saveButton = new StudioButton(saveLook, QString(), top);
    saveButton->setObjectName(u"editSaveButton"_s);
    connect(saveButton, &QAbstractButton::clicked, this, &MacStudioDocumentEditWorkspace::save);
    topRow->addWidget(saveButton);
    column->addWidget(top);
    column->addWidget(new StudioRule(StudioWorkspaceTheme::border(), this));

    auto [meta, metaRow] = bar(0.55, 48);
    metaRow->setSpacing(12);
    m_clientPicker =
        new MacClientPickerMenu(services.clients, services.clock, true, std::nullopt, meta);
    m_clientPicker->setObjectName(u"editClientPicker"_s);
    m_clientPicker->setFixedWidth(190);
    // The initial selection is set before the signal is connected, so it cannot write back into
    // the draft. The project picker below follows the same order.
    m_clientPicker->setSelectedClientId(document.clientId);
    connect(m_clientPicker, &MacClientPickerMenu::selectedClientIdChanged, this,
            [this](const std::optional<QUuid>& id) { m_draft.clientId = id; });
    metaRow->addWidget(m_clientPicker);
    m_projectPicker =
        new MacProjectPickerMenu(services.projects, services.clock, true, std::nullopt, meta);
    m_projectPicker->setObjectName(u"editProjectPicker"_s);
    m_projectPicker->setFixedWidth(180);
    m_projectPicker->setSelectedProject(document.project);
    connect(m_projectPicker, &MacProjectPickerMenu::selectedProjectChanged, this,
            [this](const std::optional<QString>& name) { m_draft.project = name; });
    metaRow->addWidget(m_projectPicker);
    metaRow->addStretch(1);
    m_wordCount = studioLabel(QString(), 10, QFont::Medium, ThemeV2::text3(), meta);
    m_wordCount->setObjectName(u"editWordCount"_s);
    metaRow->addWidget(m_wordCount);
    column->addWidget(meta);
    column->addWidget(new StudioRule(StudioWorkspaceTheme::border(), this));

    auto [format, formatRow] = bar(0.32, 42);
    formatRow->setSpacing(5);
    // The structured bindings are captured through named init-captures because not every compiler
    // lets a lambda capture them directly.
    auto divider = [&format = format, &formatRow = formatRow] {
        formatRow->addSpacing(4);
        formatRow->addWidget(new StudioRule(StudioWorkspaceTheme::border(), format, 1, 15));
        formatRow->addSpacing(4);
    };
    for (const QList<MarkdownTool>& group : markdownToolGroups()) {
        for (const MarkdownTool& tool : group) {
            QAbstractButton* button =
                makeFormatButton(tool.symbol, tool.help, QSize(28, 27), 7, ThemeV2::text2(),
                                 StudioWorkspaceTheme::panel(), format);
            button->setObjectName(u"format:"_s + tool.symbol);
            // The function pointer is copied into the handler, so the connection does not depend
            // on the loop's reference to the tool.
            const auto action = tool.apply;
            connect(button, &QAbstractButton::clicked, this, [this, action] {
                // The controller is looked up at click time, not when the button is made, because
                // the active block changes as focus moves. Without an active block the click does
                // nothing.
                if (MacEditorController* controller = activeController()) {
                    action(*controller);
                    // The click may have taken focus to the button, so it goes back to the text
                    // and typing can continue there.
                    if (controller->textView())
                        controller->textView()->setFocus();
                }
            });
            formatRow->addWidget(button);
        }
        divider();
    }
    StudioButtonLook blockLook;
    blockLook.symbolPoints = 10;
    blockLook.textPoints = 10;
    blockLook.weight = QFont::DemiBold;
    blockLook.foreground = ThemeV2::text2();
    blockLook.fill = StudioWorkspaceTheme::panelStrong();
    blockLook.radius = 7;
    blockLook.sideInset = 9;
    blockLook.height = 28;
    blockLook.spacing = 5;
    blockLook.symbol = u"rectangle.grid.2x2"_s;
    blockLook.text = u"Table"_s;
    auto* table = new StudioButton(blockLook, u"Add table"_s, format);
    table->setObjectName(u"addTableButton"_s);
    connect(table, &QAbstractButton::clicked, this, &MacStudioDocumentEditWorkspace::insertTable);
    formatRow->addWidget(table);
    blockLook.symbol = u"paperclip"_s;
    blockLook.text = u"File"_s;
    auto* file = new StudioButton(blockLook, u"Add file"_s, format);
    file->setObjectName(u"addFileButton"_s);
    connect(file, &QAbstractButton::clicked, this, &MacStudioDocumentEditWorkspace::importFile);
    formatRow->addWidget(file);
    formatRow->addStretch(1);
    column->addWidget(format);
    column->addWidget(new StudioRule(StudioWorkspaceTheme::border(), this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"editScrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars are hidden here and the text views hide theirs too. Each view is as tall as
    // its text calls for, so the page scrolls as one piece.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(52, 34, 52, 90);
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(1120);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(10);
    m_title = new QLineEdit(document.title, holder);
    m_title->setObjectName(u"editTitleField"_s);
    m_title->setPlaceholderText(StudioText::untitled());
    m_title->setAccessibleName(StudioText::untitled());
    m_title->setFrame(false);
    m_title->setMaximumWidth(760);
    m_title->setFont(ThemeV2::trackedFont(34, QFont::Bold, -0.8));
    ThemeV2::bindLineEdit(m_title);
    // textEdited fires for the user's typing only, not for setText(), so a title set from code
    // would not reach the draft through this connection.
    connect(m_title, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_draft.title = text; });
    holderColumn->addWidget(m_title);
    // The blocks get a host of their own between title and shelf, so rebuildBlocks() can empty its
    // layout without touching either.
    m_blockHost = new QWidget(holder);
    m_blockColumn = new QVBoxLayout(m_blockHost);
    m_blockColumn->setContentsMargins(0, 0, 0, 0);
    m_blockColumn->setSpacing(10);
    holderColumn->addWidget(m_blockHost);
    m_shelf = new MacStudioFileShelf(m_draft.attachments, true, services.dialogs, holder);
    connect(m_shelf, &MacStudioFileShelf::removeRequested, this,
            &MacStudioDocumentEditWorkspace::removeAttachment);
    holderColumn->addWidget(m_shelf);
    holderColumn->addStretch(1);
    pageRow->addWidget(holder, 1);
    scroll->setWidget(page);
    // The scroll area fills what it holds; these pages draw on the screen's own colour.
    page->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(saveKey, &QShortcut::activated, this, &MacStudioDocumentEditWorkspace::save);
    // The shortcut works only while focus is on this widget or one of its children, which keeps
    // Ctrl+S from saving this document when the user is elsewhere in the window.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    // Keep Editing comes back to the field last written in, not to the button that asked.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal covers the whole application, so widgets outside this editor are filtered out
        // first. Buttons fail both casts, so clicking Cancel leaves the earlier field remembered.
        if (now && isAncestorOf(now)
            && (qobject_cast<QLineEdit*>(now) || qobject_cast<QTextEdit*>(now)))
            m_lastField = now;
    });

    // This has to come after the layout code above, since it fills m_blockColumn and writes to
    // m_wordCount.
    rebuildBlocks();
    refreshWordCount();
    // The baseline for hasUnsavedChanges(). Blocks are kept in normalized form because the later
    // comparison normalizes the current ones too; comparing raw with normalized could report a
    // change nobody made.
    m_opened = m_draft;
    m_openedBlocks = m_blocks.normalized();
}

// Running this after a discard is harmless: removeDraftFiles() has already taken the imported
// files out of the draft, so a second pass finds none. After a save all attachments count as
// original and stay on disk.
MacStudioDocumentEditWorkspace::~MacStudioDocumentEditWorkspace()
{
    // However the editor goes (a sign-out, an account switch, the window closing), files it
    // brought in that no save took are left to no document.
    removeDraftFiles();
}

// Returns null when no block is active or its id has no controller, so callers must check. A
// controller that is returned may still have no text view.
MacEditorController* MacStudioDocumentEditWorkspace::activeController() const
{
    return m_activeBlockId ? m_controllers.value(*m_activeBlockId) : nullptr;
}

MacRichTextView* MacStudioDocumentEditWorkspace::textView(const QUuid& blockId) const
{
    return m_textViews.value(blockId);
}

MacDocumentGridInlineEditor* MacStudioDocumentEditWorkspace::gridEditor(const QUuid& id) const
{
    return m_gridEditors.value(id);
}

// Counts text blocks only; table cells and the title are left out. The texts are joined with a
// space so that "one" ending a block and "two" starting the next do not run together as "onetwo".
QString MacStudioDocumentEditWorkspace::wordCount() const
{
    QStringList texts;
    for (const StudioDocumentBlock& block : m_blocks.blocks)
        if (block.kind == StudioDocumentBlock::Kind::text)
            texts.append(block.text.value_or(QString()));
    return StudioRules::wordCountText(StudioRules::countWords(texts.join(u' ')));
}

void MacStudioDocumentEditWorkspace::refreshWordCount()
{
    m_wordCount->setText(wordCount());
}

// Recreates all block widgets from m_blocks, so the model must be up to date before the call.
// Cursor positions, selections and undo history of the old text views are lost, which is why plain
// typing does not come through here.
void MacStudioDocumentEditWorkspace::rebuildBlocks()
{
    while (QLayoutItem* item = m_blockColumn->takeAt(0)) {
        // Deletion is deferred because a rebuild is often started by a signal from one of these
        // very widgets, such as a table asking to be removed. Deleting it at once would destroy
        // the sender while its signal is still running. Spacer items have no widget and only the
        // item itself is freed.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old widgets are about to go, so both lookups are emptied before the loop fills them with
    // the new ones.
    m_textViews.clear();
    m_gridEditors.clear();
    const int count = int(m_blocks.blocks.size());
    for (int i = 0; i < count; ++i) {
        const StudioDocumentBlock& block = m_blocks.blocks.at(i);
        const QUuid id = block.id;
        if (block.kind == StudioDocumentBlock::Kind::text) {
            auto* view = new MacRichTextView(block.text.value_or(QString()), m_blockHost);
            view->setMaximumWidth(760);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setFixedHeight(StudioRules::editorHeight(view->text()));
            view->setAccessibleName(StudioText::editDocument());
            // Covers text blocks that reached the list without a controller. An existing
            // controller is kept and only pointed at the new view, so m_activeBlockId stays valid
            // across rebuilds.
            if (!m_controllers.contains(id))
                m_controllers.insert(id, new MacEditorController(this));
            m_controllers.value(id)->setTextView(view);
            // The handler captures the block's id and not its index, because an index goes stale
            // once blocks are inserted, moved or removed. Height and word count are refreshed
            // here, as no rebuild follows typing.
            connect(view, &MacRichTextView::textEdited, this, [this, id, view](const QString& t) {
                for (StudioDocumentBlock& b : m_blocks.blocks)
                    if (b.id == id)
                        b.text = t;
                view->setFixedHeight(StudioRules::editorHeight(t));
                refreshWordCount();
            });
            connect(view, &MacRichTextView::focused, this, [this, id] { m_activeBlockId = id; });
            m_textViews.insert(id, view);
            m_blockColumn->addWidget(view);
        } else {
            // The two flags say whether a block exists above and below. In a list of three, the
            // table at index 0 gets false and true, at index 1 true and true, at index 2 true and
            // false. They stay correct because every structural change rebuilds the editors. A
            // table block without a value shows the default grid.
            auto* editor = new MacDocumentGridInlineEditor(
                block.tableValue().value_or(DocumentGridData::makeDefault()), i > 0, i < count - 1,
                m_blockHost);
            connect(editor, &MacDocumentGridInlineEditor::changed, this,
                    [this, id](const DocumentGridData& grid) {
                        for (StudioDocumentBlock& b : m_blocks.blocks)
                            if (b.id == id)
                                b.table = grid;
                    });
            connect(editor, &MacDocumentGridInlineEditor::removeRequested, this, [this, id] {
                // The current index is searched for by id when the request arrives. The handler
                // returns right after removeBlock(), since the list it was walking has changed;
                // the two move handlers do the same.
                for (int k = 0; k < m_blocks.blocks.size(); ++k)
                    if (m_blocks.blocks.at(k).id == id)
                        return removeBlock(k);
            });
            connect(editor, &MacDocumentGridInlineEditor::moveUpRequested, this, [this, id] {
                for (int k = 0; k < m_blocks.blocks.size(); ++k)
                    if (m_blocks.blocks.at(k).id == id)
                        return moveBlock(k, k - 1);
            });
            connect(editor, &MacDocumentGridInlineEditor::moveDownRequested, this, [this, id] {
                for (int k = 0; k < m_blocks.blocks.size(); ++k)
                    if (m_blocks.blocks.at(k).id == id)
                        return moveBlock(k, k + 1);
            });
            m_gridEditors.insert(id, editor);
            m_blockColumn->addSpacing(14);
            m_blockColumn->addWidget(editor);
            m_blockColumn->addSpacing(14);
        }
    }
    refreshWordCount();
}

// Puts a new table after the active block and a text block after the table, so there is a place to
// go on writing. When the active block is text, it is split at the cursor and its tail moves into
// the new text block.
void MacStudioDocumentEditWorkspace::insertTable()
{
    // The last block is the fallback target when nothing is active or the active id is not in the
    // list. An empty list gives -1 and the call ends without a change.
    int target = int(m_blocks.blocks.size()) - 1;
    if (m_activeBlockId)
        for (int i = 0; i < m_blocks.blocks.size(); ++i)
            if (m_blocks.blocks.at(i).id == *m_activeBlockId)
                target = i;
    if (target < 0)
        return;
    StudioDocumentBlock tableBlock{Uuid::random(), StudioDocumentBlock::Kind::table, std::nullopt,
                                   DocumentGridData::makeDefault()};
    StudioDocumentBlock after{Uuid::random(), StudioDocumentBlock::Kind::text, QString(),
                              std::nullopt};
    // A copy and not a reference, because the inserts below may move the list's storage.
    const StudioDocumentBlock current = m_blocks.blocks.at(target);
    if (current.kind == StudioDocumentBlock::Kind::text) {
        const QString text = current.text.value_or(QString());
        qsizetype split = text.size();
        // Three cases: without a controller the split is at the end and the table follows the
        // whole text; with a controller but no view it is at 0 and the whole text moves below the
        // table; otherwise it is the end of the selection, so selected text stays above.
        if (MacEditorController* controller = activeController()) {
            split = 0;
            if (QTextEdit* view = controller->textView())
                split = view->textCursor().selectionEnd();
        }
        split = std::clamp<qsizetype>(split, 0, text.size());
        // With "Hello world" and the cursor at 5, this block keeps "Hello" and the new block after
        // the table gets " world".
        m_blocks.blocks[target].text = text.left(split);
        after.text = text.mid(split);
        m_blocks.blocks.insert(target + 1, tableBlock);
        m_blocks.blocks.insert(target + 2, after);
    } else {
        m_blocks.blocks.insert(target + 1, tableBlock);
        m_blocks.blocks.insert(target + 2, after);
    }
    // Controller and active id are set before the rebuild, which then attaches the new view to
    // this controller. Focus can only be given afterwards, once that view exists.
    m_controllers.insert(after.id, new MacEditorController(this));
    m_activeBlockId = after.id;
    rebuildBlocks();
    if (MacRichTextView* view = textView(after.id))
        view->setFocus();
}

// Keeps the block list from ever being left empty: removing the last block puts an empty text
// block in its place and makes it active. An index out of range is ignored.
void MacStudioDocumentEditWorkspace::removeBlock(int index)
{
    if (index < 0 || index >= m_blocks.blocks.size())
        return;
    m_blocks.blocks.removeAt(index);
    if (m_blocks.blocks.isEmpty()) {
        const StudioDocumentBlock empty{Uuid::random(), StudioDocumentBlock::Kind::text, QString(),
                                        std::nullopt};
        m_blocks.blocks.append(empty);
        m_controllers.insert(empty.id, new MacEditorController(this));
        m_activeBlockId = empty.id;
    }
    rebuildBlocks();
}

void MacStudioDocumentEditWorkspace::moveBlock(int from, int to)
{
    const int count = int(m_blocks.blocks.size());
    // Moving the first block up asks for -1, and moving the last of three down asks for 3; both
    // are refused here, so the handlers need no range check of their own.
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    m_blocks.blocks.move(from, to);
    rebuildBlocks();
}

void MacStudioDocumentEditWorkspace::insertDivider()
{
    if (MacEditorController* controller = activeController())
        controller->insertDivider();
}

void MacStudioDocumentEditWorkspace::importFile()
{
    m_services.dialogs.openFile(this, FileRequest{u"Add file"_s, u"All files (*)"_s, QString()},
                                this, [this](const QString& path) {
                                    if (!path.isEmpty())
                                        addImportedFile(path);
                                });
}

void MacStudioDocumentEditWorkspace::addImportedFile(const QString& path)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without an
    // owner. Its outcome is reported through fileImported.
    importTask(path);
}

// The path is taken by value because the coroutine outlives the caller's string once it suspends.
QCoro::Task<> MacStudioDocumentEditWorkspace::importTask(QString path)
{
    // The editor can be destroyed while the import is awaited. No member may be touched after the
    // co_await until this pointer has been checked.
    QPointer<MacStudioDocumentEditWorkspace> self(this);
    const StudioAssetResult<Attachment> imported =
        co_await StudioAssetService::importLocalFile(path);
    if (!self) {
        // Closed meanwhile: the copy belongs to no document.
        if (imported)
            removeLocalFile(*imported);
        co_return;
    }
    if (!imported) {
        m_services.dialogs.message(window(), MessageKind::warning, StudioText::fileNotAdded(),
                                   imported.error().description(), this);
        emit fileImported(false);
        co_return;
    }
    // The new id is deliberately not added to m_originalAttachmentIds. That absence marks the file
    // as belonging to the draft until save() takes it over.
    m_draft.attachments.append(*imported);
    m_shelf->setAttachments(m_draft.attachments);
    emit fileImported(true);
}

// An attachment the document already had is only queued in m_removed, so cancelling leaves its
// file intact. One imported during this edit has no other user and its local file goes at once.
// For example, with A opened and B imported, removing B deletes its file now, while removing A
// waits for Save.
void MacStudioDocumentEditWorkspace::removeAttachment(const Attachment& attachment)
{
    QList<Attachment> kept;
    for (const Attachment& a : std::as_const(m_draft.attachments))
        if (a.id != attachment.id)
            kept.append(a);
    m_draft.attachments = kept;
    if (m_originalAttachmentIds.contains(attachment.id))
        m_removed.append(attachment);
    else
        removeLocalFile(attachment);
    m_shelf->setAttachments(m_draft.attachments);
}

// The draft holds a client by id and a project by name, so the missing half of each pair is looked
// up here: the client's name and the project's id. Either stays empty when nothing is selected or
// the store has no match. The draft itself is not changed.
StudioDocument MacStudioDocumentEditWorkspace::finishedCopy() const
{
    std::optional<QString> clientName;
    if (m_draft.clientId)
        for (const Client& c : m_services.clients.clients())
            if (c.id == *m_draft.clientId) {
                clientName = c.name;
                break;
            }
    std::optional<QUuid> projectId;
    if (m_draft.project)
        if (const auto project = m_services.projects.project(*m_draft.project))
            projectId = project->id;
    return StudioRules::blocksSaved(m_draft, m_blocks, clientName, projectId,
                                    m_services.clock.now());
}

// The order matters. Attachments become original before the signal, so that if the receiver closes
// the editor, the destructor does not delete files the saved copy refers to. Removed files are
// handed over for deletion only after the copy without them has been emitted. Members are used
// after the signal, so a receiver must not delete this widget directly from its slot.
void MacStudioDocumentEditWorkspace::save()
{
    // The saved copy owns its files from now on.
    for (const Attachment& a : std::as_const(m_draft.attachments))
        m_originalAttachmentIds.insert(a.id);
    emit saved(finishedCopy());
    if (!m_removed.isEmpty()) {
        m_services.deleteRemoved(m_removed);
        m_removed.clear();
    }
}

bool MacStudioDocumentEditWorkspace::hasUnsavedChanges() const
{
    // Attachments are compared by id and in order. Importing a file and removing it again
    // therefore counts as no change.
    const auto ids = [](const QList<Attachment>& attachments) {
        QList<QUuid> out;
        for (const Attachment& a : attachments)
            out.append(a.id);
        return out;
    };
    return m_draft.title != m_opened.title || m_draft.clientId != m_opened.clientId
           || m_draft.project != m_opened.project
           || ids(m_draft.attachments) != ids(m_opened.attachments)
           || m_blocks.normalized() != m_openedBlocks;
}

// Nothing is discarded here directly; discardAndClose() runs only when the guard calls back.
void MacStudioDocumentEditWorkspace::cancel()
{
    // The safe answer is the default, so Escape and Return keep the edits.
    UnsavedWorkGuard::confirmLeave(this, m_services.dialogs, this, [this] { discardAndClose(); });
}

QString MacStudioDocumentEditWorkspace::unsavedWorkText() const
{
    return StudioText::discardText();
}

// An untitled document starts in the title, a titled one in its first text block. The title is
// also the fallback when there are only tables.
void MacStudioDocumentEditWorkspace::focusFirstField()
{
    QWidget* first = m_title;
    if (!m_draft.title.isEmpty()) {
        for (const StudioDocumentBlock& block : std::as_const(m_blocks.blocks)) {
            if (block.kind == StudioDocumentBlock::Kind::text && textView(block.id)) {
                first = textView(block.id);
                break;
            }
        }
    }
    first->setFocus(Qt::OtherFocusReason);
}

// Drops the imported files and announces it, but does not ask to be closed; discardAndClose() adds
// that with its own signal.
void MacStudioDocumentEditWorkspace::discardUnsavedWork()
{
    removeDraftFiles();
    emit discarded();
}

// Deletes the local files of attachments imported since the last save and takes them out of the
// draft, which makes repeated calls harmless. Files queued in m_removed are not touched, so a
// cancelled edit leaves them to the stored document.
void MacStudioDocumentEditWorkspace::removeDraftFiles()
{
    QList<Attachment> kept;
    for (const Attachment& a : std::as_const(m_draft.attachments)) {
        if (m_originalAttachmentIds.contains(a.id))
            kept.append(a);
        else
            removeLocalFile(a);
    }
    m_draft.attachments = kept;
}

void MacStudioDocumentEditWorkspace::discardAndClose()
{
    discardUnsavedWork();
    emit cancelled();
}

bool MacStudioDocumentEditWorkspace::event(QEvent* event)
{
    // Escape is the editor's Cancel before the window's own Escape (which closes the section).
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead
        // of firing a shortcut. The press then reaches keyPressEvent() below, unless the focused
        // child consumes it first. Escape with a modifier is left alone in both places.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void MacStudioDocumentEditWorkspace::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MacStudioDocumentEditWorkspace::paintEvent(QPaintEvent*)
{
    // Fills the whole rectangle, as the opaque paint attribute set in the constructor requires;
    // pixels left out would show stale content.
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::background().resolved(this));
}
