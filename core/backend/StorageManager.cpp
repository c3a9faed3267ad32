/*
 * Measures the room left for a save and sweeps the attachment folder of files no document names.
 * The free bytes that one call finds are input for the size check, while the sweep stands apart
 * and works from the list of documents it is given. Nothing is remembered between calls.
 */
#include "backend/StorageManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>

using namespace Qt::StringLiterals;

std::optional<qint64> StorageManager::availableDiskSpace()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    // The folder may not exist yet; its nearest existing ancestor is on the same volume.
    QString probe = documents;
    // The root is its own absolutePath, which ends the walk even when nothing on the way exists.
    while (!QFileInfo::exists(probe) && QFileInfo(probe).absolutePath() != probe)
        probe = QFileInfo(probe).absolutePath();
    const QStorageInfo storage(probe);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    const qint64 available = storage.bytesAvailable();
    if (available < 0)
        return std::nullopt;
    return available;
}

bool StorageManager::fits(qint64 encodedBytes, std::optional<qint64> available)
{
    if (!available)
        return true;
    // The comparison is strict: 5,000,000 bytes with 105,000,000 available do not fit, with one
    // byte more they do.
    return encodedBytes + saveHeadroom < *available;
}

int StorageManager::cleanOrphanedAttachments(const std::optional<QList<StudioDocument>>& documents)
{
    if (!documents)
        return 0;
    const QString documentsFolder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documentsFolder.isEmpty())
        return 0;
    const QDir folder(QDir(documentsFolder).filePath(u"Attachments"_s));
    if (!folder.exists())
        return 0;
    // The folder must really lie in the Documents folder: a link elsewhere is not ours to
    // empty.
    const QString canonicalDocuments = QFileInfo(documentsFolder).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder.path()).canonicalFilePath();
    // canonicalFilePath resolves links, so an Attachments link to another place gives a different
    // path here and the sweep stops.
    if (canonicalDocuments.isEmpty() || canonicalFolder != canonicalDocuments + u"/Attachments"_s)
        return 0;

    QSet<QString> kept;
    for (const StudioDocument& document : *documents) {
        for (const Attachment& attachment : document.attachments)
            kept.insert(attachment.localPath);
    }

    int removed = 0;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (kept.contains(u"Attachments/"_s + entry.fileName()))
            continue;
        ++removed;
        // isDir is also true for a link to a folder; the second test sends such a link to
        // QFile::remove, which takes the link and leaves its target.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
    return removed;
}
