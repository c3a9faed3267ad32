/*
 * Copies receipt files into one folder under fresh UUID names, resolves a recorded path back to a
 * file in that folder, and empties the folder. Both attach and storedReceiptPath first reduce the
 * folder to its canonical path, so whether a file lies directly inside is a plain comparison of
 * its parent with that string. Only attach creates a missing folder. Nothing is remembered between
 * calls.
 */
#include "stores/ReceiptManager.h"

#include "models/Uuid.h"
#include "stores/MoneyAuditLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 chunkSize = 1 << 20;

// Resolves links and ".." so that two spellings of one folder compare equal. An empty result means
// there is no such directory, and callers then give up.
QString canonicalFolder(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QFileInfo info(folder);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// A name with only a leading dot (".receipt") has no extension, as on the platform's paths.
QString extensionOf(const QFileInfo& source)
{
    if (source.completeBaseName().isEmpty())
        return {};
    return source.suffix();
}

} // namespace

namespace ReceiptManager {

QString defaultFolder()
{
    const QString base = MoneyAuditLog::defaultFolder();
    return base.isEmpty() ? QString() : base + u"/Receipts"_s;
}

std::optional<QString> attach(const QUrl& fileAt, const QString& folder)
{
    if (!fileAt.isLocalFile())
        return std::nullopt;
    const QFileInfo source(fileAt.toLocalFile());
    // Only a regular file: a folder cannot be copied and a pipe or device would block.
    if (!source.isFile())
        return std::nullopt;

    QString extension = extensionOf(source);
    if (extension.isEmpty())
        extension = u"pdf"_s;

    // Permissions are narrowed only when this call made the folder; an existing one keeps its own.
    // A failed mkpath shows up just below as an empty root.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir() && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner);
    const QString root = canonicalFolder(folder);
    if (root.isEmpty())
        return std::nullopt;

    const QString destination = root + u'/' + Uuid::toText(Uuid::random()) + u'.' + extension;
    // The extension comes from outside: the copy must still land directly in the folder.
    if (QFileInfo(destination).absolutePath() != root || QFileInfo::exists(destination))
        return std::nullopt;

    QFile in(source.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return std::nullopt;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // An empty source skips the loop and is stored as an empty file. An empty read before the end
    // counts as a failure.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(chunkSize);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            // Nothing half-copied is left behind: the destination never appears.
            out.cancelWriting();
            break;
        }
    }
    // After cancelWriting() commit returns false, so a broken copy and a failed rename both end
    // here.
    if (!out.commit())
        return std::nullopt;
    return destination;
}

std::optional<QString> storedReceiptPath(const QString& receiptPath, const QString& folder)
{
    const QString root = canonicalFolder(folder);
    if (root.isEmpty() || receiptPath.isEmpty())
        return std::nullopt;
    const QFileInfo named(receiptPath);
    // A relative path would depend on the process's working directory.
    if (!named.isAbsolute())
        return std::nullopt;
    const QString canonical = named.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    const QFileInfo target(canonical);
    // With root "/d/Receipts", "/d/Receipts/a.pdf" passes, while "/d/Receipts/old/a.pdf" has the
    // parent "/d/Receipts/old" and is refused.
    if (!target.isFile() || target.absolutePath() != root)
        return std::nullopt;
    return canonical;
}

int removeAll(const QString& folder)
{
    const QFileInfo info(folder);
    // The empty check matters because QDir of an empty string means the current directory.
    if (folder.isEmpty() || info.isSymLink() || !info.isDir())
        return 0;
    int removed = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden
                                                             | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // isDir() follows links, so a link to a folder must be sent to QFile::remove, which
        // deletes just the link. A real subfolder counts as one entry however much it holds.
        const bool gone = entry.isDir() && !entry.isSymLink()
                              ? QDir(entry.absoluteFilePath()).removeRecursively()
                              : QFile::remove(entry.absoluteFilePath());
        if (gone)
            ++removed;
    }
    return removed;
}

} // namespace ReceiptManager
