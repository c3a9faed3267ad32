#pragma once

#include "backend/BackendResult.h"
#include "backend/SupabaseDocumentModels.h"
#include "models/Attachment.h"
#include "models/StudioDocument.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

enum class StudioAssetError
{
    emptyFile,
    fileTooLarge,
    localStorageUnavailable,
    waitingToSync,
    downloadFailed,
};

// A failed file operation: one of ours, or the file system's own text.
struct StudioAssetFailure
{
    std::optional<StudioAssetError> asset;
    QString fileError;

    QString description() const;
    friend bool operator==(const StudioAssetFailure&, const StudioAssetFailure&) = default;
};

template <typename T>
using StudioAssetResult = Outcome<T, StudioAssetFailure>;

// The attachment files of Studio documents: the local cache folder Attachments in the
// Documents folder, the objects of the studio-files bucket and their document_assets rows.
// Static operations only. Paths that come from records are used only inside the cache folder.
class StudioAssetService final
{
public:
    StudioAssetService() = delete;

    static constexpr qint64 maxFileSize = 52'428'800; // 50 MB

    static QString bucket();
    static QString describe(StudioAssetError error);

    // A picked file becomes a new attachment whose copy lies in the cache folder.
    static QCoro::Task<StudioAssetResult<Attachment>> importLocalFile(QString sourcePath);
    // The local copy's path, downloaded first when it is missing.
    static QCoro::Task<StudioAssetResult<QString>> ensureLocalFile(Attachment attachment);
    // Uploads each attachment without a remote copy; id → object path of those that made it.
    static QCoro::Task<QHash<QUuid, QString>> uploadPendingAssets(StudioDocument document,
                                                                  QUuid userId);
    // Makes the rows of uploaded attachments the server lost (a restored server) again, and
    // their objects from the local files where this computer has them.
    static QCoro::Task<> restoreAssets(QUuid documentId, QList<Attachment> attachments,
                                       QUuid userId);
    // Attachments by document id, in row order; touches no file.
    static QHash<QUuid, QList<Attachment>> hydrate(const QList<DBStudioAsset>& rows);
    // Removes the document's objects and rows; local files stay.
    static QCoro::Task<> deleteAssets(QUuid documentId, QList<Attachment> knownAttachments);
    // Attachments taken off a saved document, one after the other: the asset row, then (only
    // when that went) the stored object, and in any case the local copy. Reports nothing.
    static QCoro::Task<> deleteRemovedAttachments(QList<Attachment> attachments);

    static Attachment::AttachmentType attachmentType(const QString& filename,
                                                     const QString& mimeType);
    static QString mimeType(const QString& filePath);
    static QString sanitized(const QString& filename);

    // The cache folder (created if missing), or none without a Documents folder.
    static std::optional<QString> cacheDirectory();
    static QString localFileName(const QUuid& id, const QString& filename);
    static QString objectPath(const QUuid& userId, const QUuid& documentId,
                              const QUuid& attachmentId, const QString& filename);
    // The attachment's local file, when its path stays inside the cache folder (also after
    // resolving links).
    static std::optional<QString> containedLocalPath(const Attachment& attachment);
};
