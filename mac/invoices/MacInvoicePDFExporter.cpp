/*
 * Delivers the invoice PDF either to a path the user picks or to a private share folder. Both
 * routes render the bytes first and write them through writeAtomically, so a failed render touches
 * no file. Saving finishes in a dialog callback that may run later, while sharing does all its
 * work before it returns. Failures are shown through the dialog service, tied to the caller's
 * guard object.
 */
#include "invoices/MacInvoicePDF.h"

#include "invoices/InvoicesText.h"

#include "stores/MoneyAuditLog.h"
#include "ui/BriefNotice.h"
#include "ui/DialogService.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

void tellWriteFailed(const InvoiceExportContext& context, const QString& path)
{
    context.dialogs.message(context.parent, MessageKind::warning, InvoicesText::writeFailedTitle(),
                            InvoicesText::writeFailedText(path), context.guard);
}

// A folder only this user can enter: made 0700, and refused when it exists as anything else
// (another owner, a link, wider permissions that cannot be narrowed).
bool ensurePrivateFolder(const QString& folder)
{
    // The link test comes before exists(), which follows links and reports a dangling one as
    // missing.
    const QFileInfo info(folder);
    if (info.isSymLink())
        return false;
    if (!info.exists() && !QDir().mkpath(folder))
        return false;
    // Read afresh, because the first QFileInfo may hold what it learned before the folder was
    // made. The owner of the home folder stands for the current user.
    const QFileInfo made(folder);
    if (!made.isDir() || made.isSymLink()
        || made.ownerId() != QFileInfo(QDir::homePath()).ownerId())
        return false;
    // Qt reports the owner's rights and the current user's rights as separate flags, so the exact
    // comparison below needs both sets. A folder at 0755 differs and is narrowed to 0700.
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                     | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    if (made.permissions() != owner && !QFile::setPermissions(folder, owner))
        return false;
    return true;
}

} // namespace

namespace MacInvoicePDFExporter {

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write, as on a full disk, counts as a failure; only commit() puts the new file in
    // place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString defaultShareFolder()
{
    // Beside the receipts in the app's one data folder; the per-application location would
    // name it twice (organisation and application are both Workloom).
    const QString base = MoneyAuditLog::defaultFolder();
    // An empty base stays empty, so sharePDF refuses it instead of writing relative to the working
    // directory.
    return base.isEmpty() ? QString() : QDir(base).filePath(u"Shared invoices"_s);
}

void savePDF(const Invoice& invoice, const SettingsStore& settings,
             const InvoiceExportContext& context)
{
    const std::optional<QByteArray> bytes = pdfData(invoice, settings, context.preferences);
    if (!bytes) {
        context.dialogs.message(context.parent, MessageKind::warning,
                                InvoicesText::writeFailedTitle(), InvoicesText::noPdfText(),
                                context.guard);
        return;
    }
    FileRequest request;
    request.title = InvoicesText::savePanelTitle();
    request.filter = InvoicesText::pdfFilter();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.suggestedPath = QDir(documents).filePath(InvoicesText::pdfFileName(invoice));
    // The callback may outlive this call and its context, so it captures copies: the rendered
    // bytes, and QPointers that turn null when their object is destroyed. The dialog service is a
    // plain pointer and must still exist when the answer comes.
    DialogService* dialogs = &context.dialogs;
    QPointer<QWidget> parent(context.parent);
    QPointer<QObject> guard(context.guard);
    const QByteArray data = *bytes;
    dialogs->saveFile(
        context.parent, request, context.guard,
        [dialogs, parent, guard, data](const QString& path) {
            if (path.isEmpty())
                return;
            if (!writeAtomically(path, data)) {
                dialogs->message(parent, MessageKind::warning, InvoicesText::writeFailedTitle(),
                                 InvoicesText::writeFailedText(path), guard);
                return;
            }
            BriefNotice::post(parent, InvoicesText::savedNotice(QFileInfo(path).fileName()));
        });
}

std::optional<QString> sharePDF(const Invoice& invoice, const SettingsStore& settings,
                                const InvoiceExportContext& context)
{
    const std::optional<QByteArray> bytes = pdfData(invoice, settings, context.preferences);
    if (!bytes) {
        context.dialogs.message(context.parent, MessageKind::warning,
                                InvoicesText::writeFailedTitle(), InvoicesText::noPdfText(),
                                context.guard);
        return std::nullopt;
    }
    const QString folder =
        context.shareFolder.isEmpty() ? defaultShareFolder() : context.shareFolder;
    const QString path = QDir(folder).filePath(InvoicesText::pdfFileName(invoice));
    // The client name is part of the file name: a name that climbs out of the folder is refused.
    if (folder.isEmpty() || !ensurePrivateFolder(folder)
        || QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath()
        || !writeAtomically(path, *bytes)) {
        tellWriteFailed(context, path);
        return std::nullopt;
    }
    // A custom reveal gets the file's path, while the desktop fallback opens only the folder.
    const bool opened = context.reveal ? context.reveal(path)
                                       : QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    if (!opened)
        context.dialogs.message(
            context.parent, MessageKind::warning, InvoicesText::folderNotOpenedTitle(),
            InvoicesText::folderNotOpenedText(QFileInfo(path).fileName(), folder), context.guard);
    return path;
}

} // namespace MacInvoicePDFExporter
