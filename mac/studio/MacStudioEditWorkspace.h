#pragma once

#include "backend/StudioAssetService.h"
#include "models/StudioDocument.h"
#include "studio/MacDocumentGridInlineEditor.h"
#include "ui/UnsavedWork.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class ClientStore;
class Clock;
class DialogService;
class MacClientPickerMenu;
class MacEditorController;
class MacProjectPickerMenu;
class MacRichTextView;
class MacStudioFileShelf;
class ProjectStore;
class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

struct EditWorkspaceServices
{
    ClientStore& clients;
    ProjectStore& projects;
    const Clock& clock;
    DialogService& dialogs;
    // Deletes what Save took off the document; runs on after the editor has closed.
    std::function<QCoro::Task<>(QList<Attachment>)> deleteRemoved =
        &StudioAssetService::deleteRemovedAttachments;
};

// The block editor of one document: Cancel and Save, the client and project pickers with the
// word count, the formatting bar, then the title, the blocks (text in rich-text views, tables
// in grid editors) and the files. It edits a copy and writes no store: saved hands out the
// finished document, cancelled drops the copy. Escape is Cancel.
class MacStudioDocumentEditWorkspace final : public QWidget, public UnsavedWork
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacStudioDocumentEditWorkspace)

public:
    MacStudioDocumentEditWorkspace(const StudioDocument& document, EditWorkspaceServices services,
                                   QWidget* parent = nullptr);
    ~MacStudioDocumentEditWorkspace() override;

    const StudioDocument& draft() const { return m_draft; }
    const StudioDocumentBlocks& blocks() const { return m_blocks; }
    std::optional<QUuid> activeBlockId() const { return m_activeBlockId; }
    MacEditorController* activeController() const;
    MacRichTextView* textView(const QUuid& blockId) const;
    MacDocumentGridInlineEditor* gridEditor(const QUuid& blockId) const;
    MacStudioFileShelf* shelf() const { return m_shelf; }
    QLineEdit* titleField() const { return m_title; }
    QLabel* wordCountLabel() const { return m_wordCount; }
    const QList<Attachment>& removedAttachments() const { return m_removed; }
    QString wordCount() const;

    void insertTable();
    void removeBlock(int index);
    void moveBlock(int from, int to);
    void insertDivider();
    void importFile();
    void addImportedFile(const QString& path);
    void removeAttachment(const Attachment& attachment);
    void save();
    // Closes without saving; with unsaved changes it asks first, and Escape keeps editing.
    void cancel();
    // Whether the copy differs from the document as it was opened.
    bool hasUnsavedChanges() const;
    // Where writing starts: the title of an untitled document, else its first text.
    void focusFirstField();

    bool hasUnsavedWork() const override { return hasUnsavedChanges(); }
    QString unsavedWorkText() const override;
    // The field last written in.
    QWidget* resumeField() const override { return m_lastField; }
    // Removes the files this copy brought in; then discarded().
    void discardUnsavedWork() override;

    // The finished copy that Save hands on.
    StudioDocument finishedCopy() const;

signals:
    void saved(const StudioDocument& document);
    void cancelled();
    // The user discarded the edits, by Cancel or by a way out that asked first.
    void discarded();
    // An import ended: added, or failed with the alert shown.
    void fileImported(bool ok);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The files this copy brought in that no save took; the draft forgets them.
    void removeDraftFiles();
    void discardAndClose();
    void rebuildBlocks();
    void refreshWordCount();
    QCoro::Task<> importTask(QString path);

    StudioDocument m_draft;
    EditWorkspaceServices m_services;
    StudioDocumentBlocks m_blocks;
    QHash<QUuid, MacEditorController*> m_controllers;
    std::optional<QUuid> m_activeBlockId;
    QList<Attachment> m_removed;
    QSet<QUuid> m_originalAttachmentIds;
    // The copy as opened, to tell an edit from a look.
    StudioDocument m_opened;
    StudioDocumentBlocks m_openedBlocks;
    QPointer<QWidget> m_lastField;
    QLineEdit* m_title = nullptr;
    MacClientPickerMenu* m_clientPicker = nullptr;
    MacProjectPickerMenu* m_projectPicker = nullptr;
    QLabel* m_wordCount = nullptr;
    QWidget* m_blockHost = nullptr;
    QVBoxLayout* m_blockColumn = nullptr;
    QHash<QUuid, QPointer<MacRichTextView>> m_textViews;
    QHash<QUuid, QPointer<MacDocumentGridInlineEditor>> m_gridEditors;
    MacStudioFileShelf* m_shelf = nullptr;
};
