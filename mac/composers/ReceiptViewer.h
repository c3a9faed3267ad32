#pragma once

#include "models/Expected.h"

#include <QDialog>
#include <QString>

class QPdfDocument;

// A stored receipt shown inside the application: a PDF through QtPdf, an image through
// QImage. Only a file inside the receipts folder is opened, by its canonical path, and the
// kind is read from the content, so nothing unknown is handed to another program.
class ReceiptViewer final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceiptViewer)

public:
    enum class Kind
    {
        pdf,
        image
    };

    // A window-modal viewer opened with open() and deleted when closed; or the text saying
    // why the receipt is not shown.
    static Expected<ReceiptViewer*, QString>
    openReceipt(QWidget* parent, const QString& receiptPath, const QString& receiptsFolder);
    ~ReceiptViewer() override;

    Kind kind() const { return m_kind; }
    // The canonical path shown.
    QString path() const { return m_path; }
    // The loaded document of a PDF receipt; null for an image.
    QPdfDocument* document() const { return m_document; }
    QSize imageSize() const { return m_imageSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReceiptViewer(QWidget* parent, const QString& path, Kind kind);

    QString m_path;
    Kind m_kind;
    QPdfDocument* m_document = nullptr;
    QSize m_imageSize;
};
