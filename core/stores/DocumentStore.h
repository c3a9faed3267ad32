#pragma once

#include "backend/SupabaseDocumentModels.h"
#include "models/Clock.h"
#include "models/StudioDocument.h"
#include "stores/RecordFile.h"
#include "stores/StoreRemote.h"
#include "stores/UpdateDebouncer.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <QCoroTask>

#include <optional>

// Studio documents: "documents.json" (robust), table "documents" with their attachment rows
// ("document_assets"), revisions and the business links ("document-business-links.json",
// table "document_links").
class DocumentStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DocumentStore)

public:
    static constexpr const char16_t* fileName = u"documents.json";
    static constexpr const char16_t* linksFileName = u"document-business-links.json";
    static constexpr const char16_t* table = u"documents";
    static constexpr int assetDeletionDelayMs = 5000;

    explicit DocumentStore(const QString& documentsFolder, const Clock& clock = Clock::system(),
                           QObject* parent = nullptr);
    ~DocumentStore() override;

    const QList<StudioDocument>& documents() const { return m_documents; }
    std::optional<QUuid> userId() const { return m_userId; }
    void setUserId(const std::optional<QUuid>& userId);

    // Inserted as given (its updatedAt is the caller's).
    void addDocument(const StudioDocument& document);
    // Stamped now; the stored version goes out as a revision with the debounced update.
    void updateDocument(const StudioDocument& document);
    void deleteDocument(const StudioDocument& document);
    void deleteAll();

    QCoro::Task<> syncFromSupabase();

    const QList<DocumentBusinessLink>& businessLinks() const { return m_businessLinks; }
    void setBusinessLinks(QList<DocumentBusinessLink> links);
    QList<DocumentBusinessLink> links(const QUuid& documentId) const;
    void connectLink(const QUuid& documentId, DocumentBusinessTarget targetType,
                     const QUuid& targetId, const QString& createdBy);
    void disconnectLink(const DocumentBusinessLink& link);

    void flush();
    bool hasPendingRemoteUpdate(const QUuid& id) const;
    // Tests: the debounced remote updates wait on this instead of a timer.
    void setUpdateSchedulerForTesting(UpdateDebouncer::Scheduler scheduler);
    bool hasPendingAssetDeletion(const QUuid& id) const;
    const RemoteWork& remoteWork() const { return m_remote; }
    // "Sign out and discard" of the queued changes: drops the documents whose create
    // was discarded; the next sync takes the server's copy of the
    // others they touched.
    void discardUnsentChanges(const QList<SyncOutbox::Op>& discarded);

Q_SIGNALS:
    void documentsChanged();
    void businessLinksChanged();
    void userIdChanged();

private:
    void setDocuments(QList<StudioDocument> documents);
    void remoteInsert(const StudioDocument& document);
    void remoteUpdate(const StudioDocument& document,
                      const std::optional<StudioDocument>& revision);
    void remoteDelete(const StudioDocument& document);
    void markAssetsUploaded(const QHash<QUuid, QString>& uploaded, const QUuid& documentId);
    void mergeRemoteData(const QList<StudioDocument>& remote, const StoreSync::FetchFacts& fetched);
    void migrateLocalDataIfNeeded(const StoreSync::FetchFacts& fetched);
    void replaceLinks(const QList<DBDocumentBusinessLink>& rows, const QSet<QUuid>& deletedIds);
    // Sets each document's attachments to its asset rows, keeping those not uploaded yet and
    // those uploaded whose rows the server lost; returns the latter, whose rows are to be made
    // again. An attachment whose document changed elsewhere since goes with its row.
    QHash<QUuid, QList<Attachment>>
    reconcileAttachments(const QHash<QUuid, QList<Attachment>>& snapshot,
                         const std::optional<QHash<QUuid, QList<Attachment>>>& server,
                         const QSet<QUuid>& newerElsewhere);

    QCoro::Task<> sendInsert(DBDocument row, StudioDocument document, QUuid userId);
    QCoro::Task<> sendUpdate(DBDocument row, std::optional<DBDocumentRevision> revision,
                             StudioDocument document, QUuid userId);
    QCoro::Task<> uploadSweep(QList<StudioDocument> documents, QUuid userId);
    QCoro::Task<> uploadOne(StudioDocument document, QUuid userId);
    QCoro::Task<> sendLink(DocumentBusinessLink link, QUuid userId);
    QCoro::Task<> removeLink(DocumentBusinessLink link, QList<DocumentBusinessLink> before);

    const Clock& m_clock;
    RecordFile<StudioDocument> m_file;
    RecordFile<DocumentBusinessLink> m_linksFile;
    UpdateDebouncer* m_pendingRemoteUpdates;
    UpdateDebouncer* m_pendingAssetDeletions;
    RemoteWork m_remote;
    // Shared with the writes on their way, which may end after the store.
    std::shared_ptr<StoreDiscards> m_discards;
    QList<StudioDocument> m_documents;
    QList<DocumentBusinessLink> m_businessLinks;
    std::optional<QUuid> m_userId;
    // Attachments marked uploaded since the last sync asked for the asset rows: their rows
    // may be newer than that answer.
    QSet<QUuid> m_uploadedSinceAssetFetch;
};
