#pragma once

#include "models/Attachment.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DialogService;
class QAbstractScrollArea;
class QGridLayout;

// A file shown inside the app, under its name and a Close button: a PDF page view, an image,
// or the text of a text file. Files of other kinds are named, never handed to the desktop to
// run. Opened as a sheet of the window.
class StudioFilePreview final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioFilePreview)

public:
    StudioFilePreview(const Attachment& attachment, const QString& path, QWidget* parent);
    ~StudioFilePreview() override;

    enum class Kind
    {
        pdf,
        image,
        text,
        none,
    };
    Kind kind() const { return m_kind; }
    static Kind kindFor(const Attachment& attachment, const QString& path);

private:
    void applyAppearance();

    Kind m_kind;
    // The scrolling view of the file; none for a file that cannot be shown.
    QAbstractScrollArea* m_content = nullptr;
};

// The "Files" section of a document: one tile per attachment. A click makes sure the file is
// on this machine (fetching it when needed) and previews it; in editing mode each tile also
// has a remove button. Nothing shows when there are no attachments.
class MacStudioFileShelf final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacStudioFileShelf)

public:
    // The local file of an attachment; the service's fetch unless a test gives its own.
    using Fetch = std::function<QCoro::Task<std::optional<QString>>(Attachment, QString*)>;

    MacStudioFileShelf(const QList<Attachment>& attachments, bool editing, DialogService& dialogs,
                       QWidget* parent = nullptr);
    ~MacStudioFileShelf() override;

    static constexpr int minimumTileWidth = 210;

    const QList<Attachment>& attachments() const { return m_attachments; }
    void setAttachments(const QList<Attachment>& attachments);
    bool isOpening() const { return m_opening.has_value(); }
    StudioFilePreview* preview() const { return m_preview; }
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }

    void open(const Attachment& attachment);
    static QString symbolFor(Attachment::AttachmentType type);

signals:
    void removeRequested(const Attachment& attachment);
    // An open finished: previewed, or failed with the message shown.
    void opened(bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeTiles();
    QCoro::Task<> openTask(Attachment attachment);

    QList<Attachment> m_attachments;
    bool m_editing;
    DialogService& m_dialogs;
    QGridLayout* m_grid = nullptr;
    QList<QWidget*> m_tiles;
    int m_columns = 0;
    std::optional<QUuid> m_opening;
    QPointer<StudioFilePreview> m_preview;
    Fetch m_fetch;
};
