/*
 * Shows a document's attachments as a grid of tiles and opens a clicked one as a sheet over the
 * window. A tile calls back into the shelf; the shelf fetches the file in a coroutine, checks
 * where the resulting path lies, and hands it to a preview dialog that picks a viewer from the
 * record and the file itself. A new attachment list throws the tiles away and builds new ones,
 * while a resize keeps them and moves them to other cells. One fetch runs at a time, held by
 * m_opening from the click until it returns.
 */
#include "studio/MacStudioFileShelf.h"

#include "backend/StudioAssetService.h"
#include "studio/StudioText.h"
#include "studio/StudioWidgets.h"
#include "ui/DialogService.h"
#include "ui/OverlayScrollBar.h"
#include "ui/SheetLayer.h"
#include "ui/SymbolButton.h"
#include "ui/SymbolIcon.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Text previews stop here; the rest of a long file is not read.
constexpr qint64 maxTextPreview = 512 * 1024;
constexpr int previewWidth = 860;

// One file: the kind icon, the name, its size and whether it waits to sync; the remove
// button in editing mode.
class FileTile final : public StudioPanel
{
public:
    FileTile(const Attachment& a, bool editing, MacStudioFileShelf* shelf)
        : StudioPanel(StudioWorkspaceTheme::panel(), StudioWorkspaceTheme::border(), 12, shelf)
    {
        setObjectName(u"fileTile"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(11);
        StudioButtonLook look;
        look.symbol = MacStudioFileShelf::symbolFor(a.type);
        look.symbolPoints = 14;
        look.foreground = StudioWorkspaceTheme::accent();
        look.fill = StudioWorkspaceTheme::accent().at(0.1);
        look.radius = 9;
        look.size = QSize(32, 32);
        auto* open = new StudioButton(look, a.filename, this);
        open->setObjectName(u"fileOpenButton"_s);
        QObject::connect(open, &QAbstractButton::clicked, shelf, [shelf, a] { shelf->open(a); });
        row->addWidget(open);
        auto* text = new QWidget(this);
        auto* lines = new QVBoxLayout(text);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(3);
        QLabel* name = studioLabel(a.filename, 12, QFont::DemiBold, ThemeV2::text1(), text);
        name->setObjectName(u"fileNameLabel"_s);
        // A label asks for the full width of its text by default; a minimum of 1 lets the row
        // squeeze a long name instead of letting it widen the tile.
        name->setMinimumWidth(1);
        lines->addWidget(name);
        if (a.fileSize) {
            QLabel* size = studioLabel(StudioText::fileSize(*a.fileSize, QLocale()), 10,
                                       QFont::Normal, ThemeV2::text3(), text);
            size->setObjectName(u"fileSizeLabel"_s);
            lines->addWidget(size);
        }
        if (!a.remotePath) {
            QLabel* waiting = studioLabel(StudioText::waitingToSync(), 10, QFont::Medium,
                                          StudioWorkspaceTheme::accentText(), text);
            waiting->setObjectName(u"fileWaitingLabel"_s);
            lines->addWidget(waiting);
        }
        row->addWidget(text, 1);
        if (editing) {
            auto* remove = new SymbolButton(u"trash"_s, 11, ThemeV2::red(), this);
            remove->setObjectName(u"fileRemoveButton"_s);
            remove->setToolTip(StudioText::removeFile());
            remove->setAccessibleName(StudioText::removeFile());
            remove->setFixedSize(24, 24);
            // A receiver may answer by giving the shelf a new list, which drops this very tile;
            // the attachment it was handed lives in the tile's connection and stays valid because
            // rebuild() defers the deletion.
            QObject::connect(remove, &QAbstractButton::clicked, shelf,
                             [shelf, a] { emit shelf->removeRequested(a); });
            row->addWidget(remove);
        }
    }
};

} // namespace

// The order decides: PDF, then image, then text, and for the first two either the record's type or
// the file itself is enough. A file recorded as other that holds PNG data is thus an image, while
// one recorded as pdf counts as PDF whatever it holds. Text rests on the MIME type alone, which
// takes in types derived from text/plain.
StudioFilePreview::Kind StudioFilePreview::kindFor(const Attachment& attachment,
                                                   const QString& path)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
    if (attachment.type == Attachment::AttachmentType::pdf || mime.inherits(u"application/pdf"_s))
        return Kind::pdf;
    if (attachment.type == Attachment::AttachmentType::image
        || !QImageReader::imageFormat(path).isEmpty())
        return Kind::image;
    if (mime.inherits(u"text/plain"_s))
        return Kind::text;
    return Kind::none;
}

// m_kind picks the viewer, and three of the four kinds leave their view in m_content for the
// shared setup after the switch. Those views must have their object name by then, because
// applyAppearance() builds its style selector from it.
StudioFilePreview::StudioFilePreview(const Attachment& attachment, const QString& path,
                                     QWidget* parent)
    : QDialog(parent)
    , m_kind(kindFor(attachment, path))
{
    setObjectName(u"filePreviewSheet"_s);
    setWindowTitle(attachment.filename);
    setAccessibleName(attachment.filename);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(previewWidth, 640);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The file's name over the preview and the way out, as the other sheets have.
    auto* header = new QWidget(this);
    header->setObjectName(u"previewHeader"_s);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 12, 14, 12);
    headerRow->setSpacing(9);
    headerRow->addWidget(new SymbolView(MacStudioFileShelf::symbolFor(attachment.type), 12,
                                        StudioWorkspaceTheme::accent(), header));
    QLabel* title = studioLabel(attachment.filename, 13, QFont::DemiBold, ThemeV2::text1(), header);
    title->setObjectName(u"previewTitleLabel"_s);
    title->setMinimumWidth(1);
    headerRow->addWidget(title, 1);
    StudioButtonLook look;
    look.text = StudioText::closePreview();
    look.foreground = ThemeV2::text1();
    look.fill = StudioWorkspaceTheme::panel();
    look.outline = StudioWorkspaceTheme::border();
    look.height = 28;
    auto* close = new StudioButton(look, QString(), header);
    close->setObjectName(u"closePreviewButton"_s);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(new StudioRule(StudioWorkspaceTheme::border(), this));

    switch (m_kind) {
    case Kind::pdf: {
        auto* pdf = new QPdfDocument(this);
        pdf->load(path);
        auto* view = new QPdfView(this);
        view->setObjectName(u"pdfPreview"_s);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        view->setDocument(pdf);
        m_content = view;
        break;
    }
    case Kind::image: {
        QImageReader reader(path);
        // Turns the picture by the orientation stored in it, so the width measured below is the
        // one the user sees.
        reader.setAutoTransform(true);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(u"imagePreviewArea"_s);
        auto* label = new QLabel(scroll);
        label->setObjectName(u"imagePreview"_s);
        label->setAccessibleName(attachment.filename);
        label->setAlignment(Qt::AlignCenter);
        // As wide as the sheet at most; a tall image scrolls.
        QPixmap pixmap = QPixmap::fromImage(reader.read());
        // The limit is 860 - 40 = 820: an image of 1640 x 3000 becomes 820 x 1500, and one 600
        // wide keeps its size. A file that cannot be decoded gives a null pixmap of width 0, which
        // skips the scaling.
        if (pixmap.width() > previewWidth - 40)
            pixmap = pixmap.scaledToWidth(previewWidth - 40, Qt::SmoothTransformation);
        label->setPixmap(pixmap);
        scroll->setWidget(label);
        scroll->setWidgetResizable(true);
        // Must come after setWidget(), which turns the label's background filling on; the label
        // would otherwise paint its own plate over the sheet.
        label->setAutoFillBackground(false);
        m_content = scroll;
        break;
    }
    case Kind::text: {
        QFile file(path);
        QString text;
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.read(maxTextPreview));
        auto* view = new QPlainTextEdit(this);
        view->setObjectName(u"textPreview"_s);
        view->setReadOnly(true);
        view->setPlainText(text);
        view->setFont(ThemeV2::font(12));
        view->document()->setDocumentMargin(16);
        ThemeV2::bindForeground(view, ThemeV2::text1());
        m_content = view;
        break;
    }
    // m_content stays null here, so the shared setup is skipped and applyAppearance(), which uses
    // it without a check, is not called.
    case Kind::none: {
        QLabel* name =
            studioLabel(attachment.filename, 14, QFont::DemiBold, ThemeV2::text1(), this);
        name->setObjectName(u"noPreviewLabel"_s);
        name->setAlignment(Qt::AlignCenter);
        column->addWidget(name, 1);
        break;
    }
    }
    if (m_content) {
        // The file lies on the sheet's own plate, with the app's own scroll bars.
        m_content->setFrameShape(QFrame::NoFrame);
        m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_content->setAccessibleName(attachment.filename);
        m_content->viewport()->setAutoFillBackground(false);
        OverlayScrollBar::attach(m_content);
        column->addWidget(m_content, 1);
        connect(&MacAppearance::shared(), &MacAppearance::changed, this,
                &StudioFilePreview::applyAppearance);
        applyAppearance();
    }
}

// Needs m_content to be set. Colours are resolved to fixed values here, so this runs again on each
// change of appearance. The border keeps its 1.5 px width while transparent, so gaining the focus
// changes the colour without shifting the file.
void StudioFilePreview::applyAppearance()
{
    // A PDF's pages sit on the surface; the other kinds show through to the sheet.
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Dark, ThemeV2::surface().resolved(this));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_content->setPalette(palette);
    // The file's frame shows the accent while the keyboard is in it (the arrows scroll it).
    m_content->setStyleSheet(
        u"#%1 { border: 1.5px solid transparent; border-radius: 8px; margin: 6px; }"
        u" #%1:focus { border-color: %2; }"_s.arg(
            m_content->objectName(),
            ThemeV2::accent().at(0.8).resolved(this).name(QColor::HexArgb)));
}

StudioFilePreview::~StudioFilePreview() = default;

MacStudioFileShelf::MacStudioFileShelf(const QList<Attachment>& attachments, bool editing,
                                       DialogService& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_attachments(attachments)
    , m_editing(editing)
    , m_dialogs(dialogs)
{
    setObjectName(u"fileShelf"_s);
    // The default fetch captures nothing and takes the attachment by value, so the coroutine does
    // not depend on the shelf or on this lambda object while it waits. The error text goes into
    // the caller's string, which must outlive the task.
    m_fetch = [](Attachment a, QString* error) -> QCoro::Task<std::optional<QString>> {
        const StudioAssetResult<QString> result = co_await StudioAssetService::ensureLocalFile(a);
        if (!result) {
            *error = result.error().description();
            co_return std::nullopt;
        }
        co_return result.value();
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new QWidget(this);
    heading->setObjectName(u"filesHeading"_s);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(5);
    headingRow->addWidget(new SymbolView(u"paperclip"_s, 11, ThemeV2::text2(), heading));
    headingRow->addWidget(
        studioLabel(StudioText::files(), 11, QFont::DemiBold, ThemeV2::text2(), heading));
    headingRow->addStretch(1);
    column->addWidget(heading);
    auto* tiles = new QWidget(this);
    m_grid = new QGridLayout(tiles);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(10);
    column->addWidget(tiles);
    rebuild();
}

MacStudioFileShelf::~MacStudioFileShelf() = default;

QString MacStudioFileShelf::symbolFor(Attachment::AttachmentType type)
{
    using T = Attachment::AttachmentType;
    switch (type) {
    case T::image:
        return u"photo"_s;
    case T::pdf:
        return u"doc.richtext"_s;
    case T::audio:
    case T::voiceNote:
        return u"waveform"_s;
    case T::other:
        break;
    }
    return u"doc"_s;
}

void MacStudioFileShelf::setAttachments(const QList<Attachment>& attachments)
{
    m_attachments = attachments;
    rebuild();
}

// The old tiles are deleted later rather than at once, since a click on one of them may be what
// led here. Setting m_columns to 0, a count placeTiles() never computes, forces the new tiles into
// the grid even when the number of columns is unchanged.
void MacStudioFileShelf::rebuild()
{
    for (QWidget* tile : std::as_const(m_tiles))
        tile->deleteLater();
    m_tiles.clear();
    setVisible(!m_attachments.isEmpty());
    for (const Attachment& a : std::as_const(m_attachments))
        m_tiles.append(new FileTile(a, m_editing, this));
    m_columns = 0;
    placeTiles();
}

void MacStudioFileShelf::placeTiles()
{
    // A row of n tiles has n - 1 gaps of 10, so adding one gap to the width makes the division
    // come out right: a width of 650 gives 660 / 220 = 3 columns, 649 gives 2. The lower bound of
    // 1 covers a shelf that has no width yet and keeps the divisions by columns below valid.
    const int columns = std::max(1, (width() + 10) / (minimumTileWidth + 10));
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget* tile : std::as_const(m_tiles))
        m_grid->removeWidget(tile);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles.at(i), i / columns, i % columns);
    // The grid keeps a column's stretch after the column empties. Going from three columns to two
    // must set the third back to 0, or it would still take a share of the width.
    for (int c = 0; c < 8; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void MacStudioFileShelf::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTiles();
}

void MacStudioFileShelf::open(const Attachment& attachment)
{
    if (m_opening)
        return;
    // Set before the task starts: a fetch that finishes without suspending resets it inside
    // openTask(), and setting it afterwards would block later opens.
    m_opening = attachment.id;
    openTask(attachment);
}

QCoro::Task<> MacStudioFileShelf::openTask(Attachment attachment)
{
    // The shelf can be destroyed during the fetch, so the guard is tested before a member is
    // touched again.
    QPointer<MacStudioFileShelf> self(this);
    QString error;
    const std::optional<QString> path = co_await m_fetch(attachment, &error);
    if (!self)
        co_return;
    m_opening.reset();
    // Only a file inside the attachments folder is read, whatever the record says.
    const std::optional<QString> contained = StudioAssetService::containedLocalPath(attachment);
    // Canonical paths resolve links and dots, so two spellings of one file compare equal. They are
    // empty for a file that does not exist, and two missing files would match, hence the last
    // test.
    const bool inside =
        path && contained
        && QFileInfo(*path).canonicalFilePath() == QFileInfo(*contained).canonicalFilePath()
        && !QFileInfo(*path).canonicalFilePath().isEmpty();
    if (!inside) {
        if (error.isEmpty())
            error = StudioAssetService::describe(StudioAssetError::localStorageUnavailable);
        m_dialogs.message(window(), MessageKind::warning, StudioText::fileNotOpened(), error, this);
        emit opened(false);
        co_return;
    }
    m_preview = new StudioFilePreview(attachment, *path, window());
    SheetLayer::open(m_preview);
    emit opened(true);
}
