/*
 * Moves attachment files between a picked source, the local cache folder and the storage bucket,
 * and keeps their database rows in step. An import copies the file and makes a record without a
 * remote path; a later upload stores the object and its row and reports the path. On the way back,
 * rows become records whose cache names are computed again, and the file is downloaded when it is
 * first wanted. Copies and whole reads and writes run as thread pool jobs, which hand their
 * results back through shared pointers.
 */
#include "backend/StudioAssetService.h"

#include "backend/SupabaseManager.h"
#include "models/Clock.h"
#include "models/Graphemes.h"
#include "models/OffThread.h"
#include "models/Uuid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Turns Qt's empty string for an unknown location into none, so that no caller builds a path from
// an empty folder name.
std::optional<QString> documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

// Runs one job on the thread pool. (No lambdas inside the coroutines below: GCC 12 mishandles
// a lambda that captures a coroutine's parameter, so every job is made in a plain function.)
// The service has no owner of its own: the application is the context, so nothing resumes
// once it is gone.
QCoro::Task<> runOffMainThread(std::function<void()> job)
{
    return runOffThread(QCoreApplication::instance(), std::move(job));
}

// Made by readPayload, where size and the length of bytes are equal.
struct Payload
{
    qint64 size = 0;
    QByteArray bytes;
};

// Reads a whole file for upload, or gives none when it is missing, not a regular file, empty, too
// large or unreadable. The callers don't learn which of these it was.
std::optional<Payload> readPayload(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    const qint64 size = info.size();
    // Judged before the read, so an oversized file is never loaded into memory. A file of exactly
    // maxFileSize passes.
    if (size < 1 || size > StudioAssetService::maxFileSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Payload payload{size, file.readAll()};
    // The size was taken before the file was opened; a different count means a failed read or a
    // file that changed meanwhile, and its bytes are not used.
    if (payload.bytes.size() != size)
        return std::nullopt;
    return payload;
}

// Gives the empty string on success and an error text otherwise. QSaveFile writes to a temporary
// file and puts it in place on commit, so a reader of the path never meets a half-written file.
// That matters to ensureLocalFile, which takes a file that exists as complete.
QString writeAtomically(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return u"Could not create the folder."_s;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return file.errorString();
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

// The job captures the path by value and shares ownership of the result, so both outlive this
// plain function, which returns before the job need have run. The caller reads the result only
// after awaiting the task. The other helpers below work alike.
QCoro::Task<> readSizeOffThread(const QString& path, std::shared_ptr<qint64> out)
{
    return runOffMainThread([path, out] { *out = QFileInfo(path).size(); });
}

// The error stays empty on success. QFile::copy refuses to overwrite, so the destination must be a
// new name.
QCoro::Task<> copyOffThread(const QString& source, const QString& destination,
                            std::shared_ptr<QString> error)
{
    return runOffMainThread([source, destination, error] {
        QFile file(source);
        if (!file.copy(destination))
            *error = file.errorString();
    });
}

QCoro::Task<> writeOffThread(const QString& path, const QByteArray& bytes,
                             std::shared_ptr<QString> error)
{
    return runOffMainThread([path, bytes, error] { *error = writeAtomically(path, bytes); });
}

QCoro::Task<> readPayloadOffThread(const QString& path, std::shared_ptr<std::optional<Payload>> out)
{
    return runOffMainThread([path, out] { *out = readPayload(path); });
}

// The added slash keeps a sibling out: /d/Attachments2/x does not lie in /d/Attachments, and
// neither does the folder itself. Without the test for an empty folder the prefix would be a lone
// slash, which every absolute Unix path has.
bool isInside(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && path.startsWith(folder + u'/');
}

} // namespace

// A set asset wins; fileError is shown only when asset is none.
QString StudioAssetFailure::description() const
{
    return asset ? StudioAssetService::describe(*asset) : fileError;
}

QString StudioAssetService::bucket()
{
    return u"studio-files"_s;
}

QString StudioAssetService::describe(StudioAssetError error)
{
    switch (error) {
    case StudioAssetError::emptyFile:
        return u"This file is empty."_s;
    case StudioAssetError::fileTooLarge:
        // Goes with maxFileSize, where 50 × 1,048,576 gives 52,428,800; a new limit needs a new
        // text here.
        return u"Files can be up to 50 MB."_s;
    case StudioAssetError::localStorageUnavailable:
        return u"Workloom could not prepare local storage for this file."_s;
    case StudioAssetError::waitingToSync:
        return u"This file is still waiting to sync from the device where it was added."_s;
    case StudioAssetError::downloadFailed:
        return u"The file could not be downloaded. Check your connection and try again."_s;
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new error has no text.
    return {};
}

// Makes one path segment out of any file name: "a/b:c.pdf" becomes "a-b-c.pdf", and a name of
// spaces becomes "file". The result is part of both cache names and object paths, so a changed
// rule gives existing files other names than the ones they were stored under.
QString StudioAssetService::sanitized(const QString& filename)
{
    QString out;
    // Whole code points rather than UTF-16 units, so a letter outside the basic plane is judged
    // once and not as two surrogates.
    const QList<uint> scalars = filename.toUcs4();
    for (const uint c : scalars) {
        const bool keep = QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == '.' || c == '_'
                          || c == '-' || c == ' ';
        if (keep)
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
        else
            out.append(u'-');
    }
    out = out.trimmed();
    if (out.isEmpty())
        return u"file"_s;
    // The last 150 characters (grapheme clusters), so the extension survives.
    return Graphemes::right(out, 150);
}

// The MIME type is asked first and the name only helps for PDFs: "scan.PDF" sent as
// application/octet-stream still counts as pdf, while an image type wins over a .pdf ending.
Attachment::AttachmentType StudioAssetService::attachmentType(const QString& filename,
                                                              const QString& mimeType)
{
    if (mimeType.startsWith(u"image/"_s))
        return Attachment::AttachmentType::image;
    if (mimeType.startsWith(u"audio/"_s))
        return Attachment::AttachmentType::audio;
    if (mimeType == u"application/pdf"_s || filename.toLower().endsWith(u".pdf"_s))
        return Attachment::AttachmentType::pdf;
    return Attachment::AttachmentType::other;
}

QString StudioAssetService::mimeType(const QString& filePath)
{
    static const QMimeDatabase database;
    // MatchExtension goes by the name alone, so the contents are not read and a wrong extension
    // gives a wrong type.
    const QMimeType type = database.mimeTypeForFile(filePath, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return u"application/octet-stream"_s;
    return type.name();
}

std::optional<QString> StudioAssetService::cacheDirectory()
{
    const std::optional<QString> documents = documentsFolder();
    if (!documents)
        return std::nullopt;
    const QString folder = QDir(*documents).filePath(u"Attachments"_s);
    QDir().mkpath(folder);
    return folder;
}

// Import and hydrate both build the name here from the same id and original filename. That is how
// a record rebuilt from a row finds the copy already in the cache.
QString StudioAssetService::localFileName(const QUuid& id, const QString& filename)
{
    return Uuid::toText(id) + u'_' + sanitized(filename);
}

// Built from the ids and the name alone, so a repeated upload of the same attachment goes to the
// same object. The attachment's id keeps two files of one name apart.
QString StudioAssetService::objectPath(const QUuid& userId, const QUuid& documentId,
                                       const QUuid& attachmentId, const QString& filename)
{
    return Uuid::toLowerText(userId) + u'/' + Uuid::toLowerText(documentId) + u'/'
           + Uuid::toLowerText(attachmentId) + u'_' + sanitized(filename);
}

std::optional<QString> StudioAssetService::containedLocalPath(const Attachment& attachment)
{
    const std::optional<QString> full = attachment.fullURL();
    const std::optional<QString> cache = cacheDirectory();
    if (!full || !cache)
        return std::nullopt;
    // Empty when the folder does not exist; isInside then refuses every path.
    const QString folder = QFileInfo(*cache).canonicalFilePath();
    const QFileInfo info(*full);
    // An existing file is judged where it really is; a missing one by its folder.
    const QString resolved =
        info.exists() ? info.canonicalFilePath()
                      : QFileInfo(info.absolutePath()).canonicalFilePath() + u'/' + info.fileName();
    // A missing Attachments/../x.pdf resolves to the parent folder and is refused here, as is a
    // link in the cache that points out of it.
    if (!isInside(resolved, folder))
        return std::nullopt;
    // The path as the record gives it, not the resolved one, which served the check only.
    return *full;
}

QCoro::Task<StudioAssetResult<Attachment>> StudioAssetService::importLocalFile(QString sourcePath)
{
    auto sizeResult = std::make_shared<qint64>(0);
    co_await readSizeOffThread(sourcePath, sizeResult);
    const qint64 size = *sizeResult;
    // A missing file also reports size 0, so existence is tested first; otherwise it would be
    // called empty.
    if (!QFileInfo::exists(sourcePath))
        co_return StudioAssetFailure{std::nullopt, u"The file could not be found."_s};
    if (size <= 0)
        co_return StudioAssetFailure{StudioAssetError::emptyFile, {}};
    if (size > maxFileSize)
        co_return StudioAssetFailure{StudioAssetError::fileTooLarge, {}};
    const std::optional<QString> cache = cacheDirectory();
    if (!cache)
        co_return StudioAssetFailure{StudioAssetError::localStorageUnavailable, {}};

    // One new id serves the record, the cache name and later the object path. It also makes the
    // destination new, as the copy needs.
    const QUuid id = Uuid::random();
    const QString filename = QFileInfo(sourcePath).fileName();
    const QString name = localFileName(id, filename);
    const QString destination = QDir(*cache).filePath(name);
    auto copyError = std::make_shared<QString>();
    co_await copyOffThread(sourcePath, destination, copyError);
    if (!copyError->isEmpty())
        co_return StudioAssetFailure{std::nullopt, *copyError};

    Attachment attachment;
    attachment.id = id;
    attachment.filename = filename;
    attachment.mimeType = mimeType(sourcePath);
    attachment.type = attachmentType(filename, *attachment.mimeType);
    // Relative to the Documents folder and with this exact prefix: StorageManager's sweep compares
    // the same text and removes entries that no record names. remotePath is not filled in here,
    // which leaves the attachment to uploadPendingAssets.
    attachment.localPath = u"Attachments/"_s + name;
    attachment.createdAt = Clock::system().now();
    attachment.fileSize = size;
    co_return attachment;
}

// Tries the cache first, then the bucket. The path check comes before both, so a record that
// points outside the cache neither opens a file there nor has a download written to it.
QCoro::Task<StudioAssetResult<QString>> StudioAssetService::ensureLocalFile(Attachment attachment)
{
    const std::optional<QString> path = containedLocalPath(attachment);
    if (!path)
        co_return StudioAssetFailure{StudioAssetError::localStorageUnavailable, {}};
    if (QFileInfo::exists(*path))
        co_return *path;
    if (!attachment.remotePath)
        co_return StudioAssetFailure{StudioAssetError::waitingToSync, {}};
    const BackendResult<QByteArray> data =
        co_await SupabaseManager::downloadStorageObject(bucket(), *attachment.remotePath);
    // An empty object counts as failed, since an import never accepts an empty file; writing it
    // would leave a file that later calls take for the real one.
    if (!data || data->isEmpty())
        co_return StudioAssetFailure{StudioAssetError::downloadFailed, {}};
    auto writeError = std::make_shared<QString>();
    co_await writeOffThread(*path, *data, writeError);
    if (!writeError->isEmpty())
        co_return StudioAssetFailure{StudioAssetError::downloadFailed, {}};
    co_return *path;
}

QCoro::Task<QHash<QUuid, QString>> StudioAssetService::uploadPendingAssets(StudioDocument document,
                                                                           QUuid userId)
{
    QHash<QUuid, QString> uploaded;
    // The document was taken by value and lives in the coroutine's frame, so this reference stays
    // valid across the awaits. One attachment's failure skips only that one.
    for (const Attachment& attachment : std::as_const(document.attachments)) {
        if (attachment.remotePath)
            continue;
        const std::optional<QString> local = containedLocalPath(attachment);
        if (!local)
            continue;
        const QString localPath = *local;
        auto payloadResult = std::make_shared<std::optional<Payload>>();
        co_await readPayloadOffThread(localPath, payloadResult);
        const std::optional<Payload> payload = *payloadResult;
        if (!payload)
            continue;
        const QString path = objectPath(userId, document.id, attachment.id, attachment.filename);
        // The type in the record wins; the extension is asked only when there is none.
        const QString type = attachment.mimeType ? *attachment.mimeType : mimeType(localPath);
        const BackendStatus upload =
            co_await SupabaseManager::uploadStorageObject(bucket(), path, payload->bytes, type);
        if (!upload)
            continue;
        const DBStudioAsset row{attachment.id,       userId, document.id,   path,
                                attachment.filename, type,   payload->size, attachment.createdAt};
        const BackendStatus upsert =
            co_await SupabaseManager::upsertImmediate(u"document_assets"_s, u"id"_s, row);
        if (!upsert) {
            // No object may stay behind without its row.
            co_await SupabaseManager::deleteStorageObject(bucket(), path);
            continue;
        }
        // Reached only when both the object and its row were accepted. An attachment absent from
        // the result keeps no remote path through this call and can be tried again.
        uploaded.insert(attachment.id, path);
    }
    co_return uploaded;
}

QCoro::Task<> StudioAssetService::restoreAssets(QUuid documentId, QList<Attachment> attachments,
                                                QUuid userId)
{
    for (const Attachment& attachment : std::as_const(attachments)) {
        // Never uploaded, so there is nothing to restore; uploadPendingAssets deals with these.
        if (!attachment.remotePath)
            continue;
        const QString path = *attachment.remotePath;
        // Type and size start from the record, for a computer without the file. Where the file can
        // be read, its real size replaces the recorded one below.
        QString type = attachment.mimeType.value_or(QString());
        qint64 size = attachment.fileSize.value_or(0);
        if (const std::optional<QString> local = containedLocalPath(attachment)) {
            const QString localPath = *local;
            auto payloadResult = std::make_shared<std::optional<Payload>>();
            co_await readPayloadOffThread(localPath, payloadResult);
            if (const std::optional<Payload> payload = *payloadResult) {
                if (type.isEmpty())
                    type = mimeType(localPath);
                size = payload->size;
                // The object may be lost with its row; one still there is replaced alike.
                co_await SupabaseManager::uploadStorageObject(bucket(), path, payload->bytes, type);
            }
        }
        if (type.isEmpty())
            type = u"application/octet-stream"_s;
        const DBStudioAsset row{attachment.id,       userId, documentId, path,
                                attachment.filename, type,   size,       attachment.createdAt};
        // Runs with or without a local file, so the row returns even where this computer cannot
        // supply the object.
        co_await SupabaseManager::upsertImmediate(u"document_assets"_s, u"id"_s, row);
    }
}

QHash<QUuid, QList<Attachment>> StudioAssetService::hydrate(const QList<DBStudioAsset>& rows)
{
    QHash<QUuid, QList<Attachment>> byDocument;
    // Taken once, so that rows without a creation time all get the same one.
    const Date now = Clock::system().now();
    for (const DBStudioAsset& row : rows) {
        Attachment attachment;
        attachment.id = row.id;
        attachment.filename = row.original_name;
        attachment.type = attachmentType(row.original_name, row.mime_type);
        // The row holds no local path; the name is computed again and the file need not exist yet.
        // ensureLocalFile downloads it when it is wanted.
        attachment.localPath = u"Attachments/"_s + localFileName(row.id, row.original_name);
        attachment.createdAt = row.created_at.value_or(now);
        attachment.fileSize = row.size_bytes;
        attachment.remotePath = row.storage_path;
        attachment.mimeType = row.mime_type;
        byDocument[row.document_id].append(attachment);
    }
    return byDocument;
}

QCoro::Task<> StudioAssetService::deleteAssets(QUuid documentId, QList<Attachment> knownAttachments)
{
    const BackendResult<QList<DBStudioAsset>> fetched =
        co_await SupabaseManager::fetch<DBStudioAsset>(
            u"document_assets"_s, u"select=*&document_id=eq."_s + Uuid::toText(documentId));
    // After a failed fetch the objects of the known attachments are still deleted, but no row is.
    const QList<DBStudioAsset> rows = fetched ? *fetched : QList<DBStudioAsset>{};

    QStringList paths;
    for (const DBStudioAsset& row : rows) {
        // A path named by several rows, or by a row and a known attachment, is deleted once.
        if (!paths.contains(row.storage_path))
            paths.append(row.storage_path);
    }
    for (const Attachment& attachment : std::as_const(knownAttachments)) {
        if (attachment.remotePath && !paths.contains(*attachment.remotePath))
            paths.append(*attachment.remotePath);
    }
    // Objects go before rows: if the run ends in between, the rows still name the paths for
    // another call.
    for (const QString& path : std::as_const(paths))
        co_await SupabaseManager::deleteStorageObject(bucket(), path);
    for (const DBStudioAsset& row : rows)
        co_await SupabaseManager::deleteRow(u"document_assets"_s, row.id);
}

QCoro::Task<> StudioAssetService::deleteRemovedAttachments(QList<Attachment> attachments)
{
    for (const Attachment& attachment : std::as_const(attachments)) {
        const BackendStatus row =
            co_await SupabaseManager::deleteRow(u"document_assets"_s, attachment.id);
        // While the row stands its object stays too, so that no row is left pointing at a deleted
        // object.
        if (row && attachment.remotePath)
            co_await SupabaseManager::deleteStorageObject(bucket(), *attachment.remotePath);
        if (const std::optional<QString> path = containedLocalPath(attachment))
            QFile::remove(*path);
    }
}
