/*
 * Resolves a receipt path, tells a PDF from an image by its bytes and shows it in a window-modal
 * dialog. openReceipt() is the only way in: it loads the content first, returns a message if that
 * fails, and otherwise adds the close button, sizes the dialog and opens it. Both kinds share the
 * layout code at the end, which needs only the viewer and its content widget.
 */
#include "composers/ReceiptViewer.h"

#include "composers/ComposersText.h"

#include "stores/ReceiptManager.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/SheetLayer.h"
#include "ui/SturdyButton.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPixmap>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize receiptViewerSize(640, 820);

// The file name plays no part. A file that cannot be opened or is shorter than five bytes counts
// as no PDF, so it goes to the image reader, whose failure produces the message.
bool startsAsPdf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

} // namespace

ReceiptViewer::ReceiptViewer(QWidget* parent, const QString& path, Kind kind)
    : QDialog(parent)
    , m_path(path)
    , m_kind(kind)
{
    setObjectName(u"receiptViewerDialog"_s);
    // The dialog deletes itself on closing, so the pointer returned by openReceipt() must not be
    // used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QFileInfo(path).fileName());
    ThemeV2::followAppearance(this);
}

void ReceiptViewer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::background().resolved(this));
}

ReceiptViewer::~ReceiptViewer() = default;

Expected<ReceiptViewer*, QString> ReceiptViewer::openReceipt(QWidget* parent,
                                                             const QString& receiptPath,
                                                             const QString& receiptsFolder)
{
    // Only a regular file directly in the folder, after links are followed: a path from a
    // synced record must not open anything else.
    const std::optional<QString> stored =
        ReceiptManager::storedReceiptPath(receiptPath, receiptsFolder);
    if (!stored)
        return ComposersText::receiptOutsideFolder();

    ReceiptViewer* viewer = nullptr;
    QWidget* content = nullptr;
    // From here on the resolved path is used, not receiptPath; otherwise the check above would not
    // cover the file that is opened.
    if (startsAsPdf(*stored)) {
        viewer = new ReceiptViewer(parent, *stored, Kind::pdf);
        viewer->m_document = new QPdfDocument(viewer);
        if (viewer->m_document->load(*stored) != QPdfDocument::Error::None
            || viewer->m_document->pageCount() < 1) {
            // The document is a child of the viewer and goes with it.
            delete viewer;
            return ComposersText::receiptCannotShow();
        }
        auto* view = new QPdfView(viewer);
        view->setObjectName(u"receiptPdfView"_s);
        view->setDocument(viewer->m_document);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        OverlayScrollBar::attach(view);
        content = view;
    } else {
        // The image is decoded before a viewer exists, so a failure leaves nothing to delete.
        QImageReader reader(*stored);
        reader.setDecideFormatFromContent(true);
        // Applies the orientation stored in the file, so m_imageSize is the size after turning.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull())
            return ComposersText::receiptCannotShow();
        viewer = new ReceiptViewer(parent, *stored, Kind::image);
        viewer->m_imageSize = image.size();
        auto* label = new QLabel(viewer);
        label->setObjectName(u"receiptImageLabel"_s);
        label->setAlignment(Qt::AlignCenter);
        // The room is 640 - 32 = 608 by 820 - 80 = 740. A 1216 x 740 image is halved to 608 x 370;
        // one that already fits is not enlarged.
        const QSize room = receiptViewerSize - QSize(32, 80);
        QPixmap pixmap = QPixmap::fromImage(image);
        if (pixmap.width() > room.width() || pixmap.height() > room.height())
            pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        label->setPixmap(pixmap);
        content = label;
    }

    auto* column = new QVBoxLayout(viewer);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(content, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new SturdyButton(ComposersText::closeReceipt(), std::nullopt, false, viewer);
    close->setObjectName(u"closeReceiptButton"_s);
    connect(close, &QAbstractButton::clicked, viewer, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
    // A PDF view scrolls and gets the full size. An image window follows its content but never
    // starts below 320 x 240.
    viewer->resize(viewer->m_kind == Kind::pdf ? receiptViewerSize
                                               : viewer->sizeHint().expandedTo(QSize(320, 240)));
    SheetLayer::open(viewer);
    return viewer;
}
