#pragma once

#include "models/MoneyRecords.h"

#include <QByteArray>
#include <QColor>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class DialogService;
class Preferences;
class QObject;
class QPainter;
class QWidget;
class SettingsStore;

namespace MacInvoiceStyle {
// The accent from its hex text: outer blanks and one "#" dropped, then read as a hexadecimal
// number the way a C scanner reads one; unreadable text gives black. Always opaque.
QColor color(QStringView hex);
// The accent the user chose, or the default when the key is absent.
QColor accent(const Preferences& preferences);
} // namespace MacInvoiceStyle

// The A4 invoice page: one painter for the PDF and the preview. It reads the invoice and the
// settings as they are at each paint and keeps nothing.
class MacInvoicePDFView final
{
public:
    static constexpr QSizeF pageSize{595.0, 842.0};

    MacInvoicePDFView(const Invoice& invoice, const SettingsStore& settings, QColor accent);

    // Paints the page in page points from (0, 0); scale the painter to show it smaller.
    void paint(QPainter& painter) const;

private:
    const Invoice& m_invoice;
    const SettingsStore& m_settings;
    QColor m_accent;
};

// Where and how the exporter writes; every outside effect behind a seam.
struct InvoiceExportContext
{
    DialogService& dialogs;
    const Preferences& preferences;
    QWidget* parent = nullptr;
    // Answers are dropped once this is gone.
    QObject* guard = nullptr;
    // The private folder that "share" writes into; empty: the user's own default.
    QString shareFolder;
    // Shows a shared file to the user (opens its folder) and tells whether it could; empty:
    // the desktop's file manager.
    std::function<bool(const QString& path)> reveal;
};

namespace MacInvoicePDFExporter {
// The one-page PDF, or nothing when no PDF could be made.
std::optional<QByteArray> pdfData(const Invoice& invoice, const SettingsStore& settings,
                                  const Preferences& preferences);
// Asks where to save, then writes atomically; a failed write says so.
void savePDF(const Invoice& invoice, const SettingsStore& settings,
             const InvoiceExportContext& context);
// Writes into the user's private share folder under the invoice's file name, then reveals it;
// the path written, or nothing after a failure (which is shown). A folder that cannot be
// opened is said, with the file kept.
std::optional<QString> sharePDF(const Invoice& invoice, const SettingsStore& settings,
                                const InvoiceExportContext& context);
// The user's private folder for shared invoices (made 0700 on first use).
QString defaultShareFolder();
// Writes the bytes to path through a temporary file renamed into place; false on failure,
// and then the file at path is unchanged.
bool writeAtomically(const QString& path, const QByteArray& bytes);
} // namespace MacInvoicePDFExporter
