/*
 * Holds the documents and their business links in memory, each list with its own file, and sends
 * document changes, revisions and attachment files to the server. Edits change the list first and
 * then start or schedule coroutines, which carry copies of what they send and check that the store
 * still exists before they touch it again. Two debouncers keyed by document id delay row updates
 * and file deletions. Sync fetches documents, asset rows and links in turn, then merges and
 * reconciles attachments without a further await, and uploads what is still pending at the end.
 * After an await, the store and the signed-in user may both have changed, which is why the checks
 * are repeated.
 */
#include "stores/DocumentStore.h"

#include "backend/ServerClock.h"
#include "backend/StudioAssetService.h"
#include "stores/StoreSync.h"
#include "stores/UpdateDebouncer.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QHash<QUuid, QList<Attachment>> attachmentsById(const QList<StudioDocument>& documents)
{
    QHash<QUuid, QList<Attachment>> out;
    out.reserve(documents.size());
    for (const StudioDocument& d : documents) {
        if (!out.contains(d.id)) // a repeated id keeps its first entry
            out.insert(d.id, d.attachments);
    }
    return out;
}

// Stable, by creation time (none first), as the rows were made.
template <typename Row>
void sortByCreation(QList<Row>& rows)
{
    // Times none, 5 and 3 come out as none, 3, 5. Two rows without a time compare equal both ways
    // and keep their order; answering true for them would break the strict ordering that
    // stable_sort requires.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (!b.created_at)
            return false;
        return !a.created_at || *a.created_at < *b.created_at;
    });
}

// An attachment counts as uploaded once it has a remotePath, which markAssetsUploaded fills in.
bool hasPendingUpload(const StudioDocument& document)
{
    for (const Attachment& a : document.attachments) {
        if (!a.remotePath)
            return true;
    }
    return false;
}

} // namespace

DocumentStore::DocumentStore(const QString& documentsFolder, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_file(StoreFileOptions{
          documentsFolder, QString::fromUtf16(fileName), StoreFileVariant::robust, true, {}, {}})
    , m_linksFile(StoreFileOptions{documentsFolder,
                                   QString::fromUtf16(linksFileName),
                                   StoreFileVariant::simple,
                                   false,
                                   {},
                                   {}})
    , m_pendingRemoteUpdates(new UpdateDebouncer(UpdateDebouncer::defaultDelayMs, this))
    , m_pendingAssetDeletions(new UpdateDebouncer(assetDeletionDelayMs, this))
    , m_discards(StoreDiscards::forTable(documentsFolder, table))
{
    // Both lists are set directly, without the setters, so opening the store writes neither file.
    // A list that does not load stays empty.
    if (std::optional<QList<StudioDocument>> loaded = m_file.load())
        m_documents = std::move(*loaded);
    if (std::optional<QList<DocumentBusinessLink>> links = m_linksFile.load())
        m_businessLinks = std::move(*links);
}

DocumentStore::~DocumentStore()
{
    // Each file has its own pending writes, so both have to be flushed.
    m_file.flush();
    m_linksFile.flush();
}

void DocumentStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
}

void DocumentStore::setDocuments(QList<StudioDocument> documents)
{
    // Assigned before the signal, so slots read the new list.
    m_documents = std::move(documents);
    m_file.save(m_documents);
    Q_EMIT documentsChanged();
}

void DocumentStore::addDocument(const StudioDocument& document)
{
    QList<StudioDocument> next = m_documents;
    next.prepend(document);
    // Stored before the insert starts, so markAssetsUploaded can find the document when its upload
    // ends.
    setDocuments(std::move(next));
    remoteInsert(document);
}

void DocumentStore::updateDocument(const StudioDocument& document)
{
    for (qsizetype i = 0; i < m_documents.size(); ++i) {
        if (m_documents.at(i).id != document.id)
            continue;
        // A copy of the state before the edit, used twice: its time goes into the new stamp, and
        // the whole record becomes the revision sent ahead of the update. A reference would not
        // do, as the list is replaced in between.
        const StudioDocument previous = m_documents.at(i);
        StudioDocument copy = document;
        copy.updatedAt = ServerClock::stamp(m_clock, previous.updatedAt);
        QList<StudioDocument> next = m_documents;
        next[i] = copy;
        setDocuments(std::move(next));
        remoteUpdate(copy, previous);
        return;
    }
}

void DocumentStore::deleteDocument(const StudioDocument& document)
{
    // A copy: the caller may hand in a record from the list this replaces.
    const StudioDocument gone = document;
    QList<StudioDocument> next = m_documents;
    next.removeIf([&gone](const StudioDocument& d) { return d.id == gone.id; });
    setDocuments(std::move(next));
    remoteDelete(gone);
}

void DocumentStore::deleteAll()
{
    // Both queues are emptied first, so neither a waiting row update nor a file deletion reaches
    // the server after a local wipe.
    m_pendingRemoteUpdates->cancelAll();
    m_pendingAssetDeletions->cancelAll();
    setDocuments({});
    setBusinessLinks({});
    m_discards->clear();
}

void DocumentStore::flush()
{
    m_file.flush();
    m_linksFile.flush();
}

bool DocumentStore::hasPendingRemoteUpdate(const QUuid& id) const
{
    return m_pendingRemoteUpdates->isPending(id);
}

void DocumentStore::setUpdateSchedulerForTesting(UpdateDebouncer::Scheduler scheduler)
{
    m_pendingRemoteUpdates->setSchedulerForTesting(std::move(scheduler));
}

bool DocumentStore::hasPendingAssetDeletion(const QUuid& id) const
{
    return m_pendingAssetDeletions->isPending(id);
}

void DocumentStore::remoteInsert(const StudioDocument& document)
{
    if (!m_userId)
        return;
    // The coroutine takes the row, document and user id by value, because the caller's reference
    // may end while the request is still out.
    m_remote.start(sendInsert(DBDocument::from(document, *m_userId), document, *m_userId));
}

QCoro::Task<> DocumentStore::sendInsert(DBDocument row, StudioDocument document, QUuid userId)
{
    QPointer<DocumentStore> self(this);
    // A failed insert does not stop the attachment upload.
    // Named, not temporaries (see InvoiceStore::createRemoteInvoice).
    QCoro::Task<BackendStatus> insert = StoreRemote::insert(QString::fromUtf16(table), row);
    co_await insert;
    // The document is the one passed in at the insert, so attachments added since then are not
    // looked at here.
    if (self && hasPendingUpload(document))
        co_await uploadOne(document, userId);
}

void DocumentStore::remoteUpdate(const StudioDocument& document,
                                 const std::optional<StudioDocument>& revision)
{
    // Signed out, the change stays local, and no revision is recorded for it.
    if (!m_userId)
        return;
    const QUuid userId = *m_userId;
    // Built now, so they carry the state of this call.
    const DBDocument row = DBDocument::from(document, userId);
    // An edit passes the earlier state and gets a revision row. The merge passes none, so its
    // pushes update the document without adding to the history.
    std::optional<DBDocumentRevision> revisionRow;
    if (revision)
        revisionRow = DBDocumentRevision::beforeEditing(*revision, userId, m_clock);
    // The document is captured beside its row because the attachment upload after the update needs
    // the model, not the row.
    m_pendingRemoteUpdates->schedule(document.id, [this, row, revisionRow, document, userId] {
        m_remote.start(sendUpdate(row, revisionRow, document, userId));
    });
}

QCoro::Task<> DocumentStore::sendUpdate(DBDocument row, std::optional<DBDocumentRevision> revision,
                                        StudioDocument document, QUuid userId)
{
    QPointer<DocumentStore> self(this);
    // The revision is sent and awaited before the update, so the earlier state is on its way into
    // the history before the row is overwritten. Its status is not read, so the update follows
    // either way.
    if (revision)
        co_await StoreRemote::insert(u"document_revisions"_s, *revision);
    QCoro::Task<BackendStatus> update =
        SupabaseManager::update(QString::fromUtf16(table), row.id, row);
    co_await update;
    if (self && hasPendingUpload(document))
        co_await uploadOne(document, userId);
}

void DocumentStore::remoteDelete(const StudioDocument& document)
{
    if (!m_userId)
        return;
    // A waiting update must not follow the delete, so it is dropped first.
    m_pendingRemoteUpdates->cancel(document.id);
    m_remote.start(SupabaseManager::softDelete(QString::fromUtf16(table), document.id));
    // The files go later, so an undo within the delay still finds them; a wipe cancels.
    const QUuid id = document.id;
    // Kept by value for the delayed call, since the document has already left the list by the time
    // it runs.
    const QList<Attachment> known = document.attachments;
    m_pendingAssetDeletions->schedule(
        id, [this, id, known] { m_remote.start(StudioAssetService::deleteAssets(id, known)); });
}

void DocumentStore::markAssetsUploaded(const QHash<QUuid, QString>& uploaded,
                                       const QUuid& documentId)
{
    // Nothing was uploaded, so the list, the file and the listeners are left alone.
    if (uploaded.isEmpty())
        return;
    for (qsizetype i = 0; i < m_documents.size(); ++i) {
        if (m_documents.at(i).id != documentId)
            continue;
        QList<StudioDocument> next = m_documents;
        bool changed = false;
        for (Attachment& a : next[i].attachments) {
            // Matched by attachment id against the current document, so an attachment removed
            // during the upload is not brought back and one added meanwhile stays pending.
            const auto found = uploaded.constFind(a.id);
            if (found == uploaded.cend())
                continue;
            a.remotePath = *found;
            // Remembered for a sync whose asset rows may have been read before this upload:
            // reconcileAttachments then treats the missing row as not seen yet, not as lost.
            m_uploadedSinceAssetFetch.insert(a.id);
            changed = true;
        }
        // Saved when at least one path was filled in; otherwise the copy is thrown away.
        if (changed)
            setDocuments(std::move(next));
        return;
    }
}

QCoro::Task<> DocumentStore::syncFromSupabase()
{
    const std::optional<StoreSync::Fetched<DBDocument>> fetched =
        co_await StoreSync::fetchLive<DBDocument>(this, QString::fromUtf16(table),
                                                  u"DocumentStore"_s);
    if (!fetched)
        co_return;
    const StoreSync::Fetched<DBDocument>& split = *fetched;
    // The fetch answered for the user who asked, so that user is still the one signed in.
    const QUuid userId = *m_userId;
    // Taken before the further awaits below, so it turns null if the store is deleted during one
    // of them.
    QPointer<DocumentStore> self(this);
    // To be asked after each await. The pointer is tested first, so m_userId is not read from a
    // deleted store. A change of user ends the sync, so one account's rows are not merged into
    // another's list.
    const auto current = [&] {
        return self && m_userId == userId;
    };

    // Cleared before the asset rows are requested, so an upload that finishes during or after that
    // read is in the set when attachments are reconciled.
    m_uploadedSinceAssetFetch.clear();
    // Read by key, so a row removed and another added between two pages skip none; then put
    // in the order they were made.
    BackendResult<QList<DBStudioAsset>> assets =
        co_await StoreRemote::fetchRowsInKeyOrder<DBStudioAsset>(u"document_assets"_s,
                                                                 u"DocumentStore"_s);
    if (!current())
        co_return;
    BackendResult<QList<DBDocumentBusinessLink>> links =
        co_await StoreRemote::fetchRowsInKeyOrder<DBDocumentBusinessLink>(u"document_links"_s,
                                                                          u"DocumentStore"_s);
    if (!current())
        co_return;
    // A failed asset read does not stop the sync: server then stays empty, and the local
    // attachments are kept as they are.
    if (assets)
        sortByCreation(*assets);
    // If the links could not be read, the local ones stay; replacing them with an empty list would
    // lose them.
    if (links) {
        sortByCreation(*links);
        replaceLinks(*links, split.deletedIds);
    }

    // Everything below runs in one turn: the snapshot is the documents as they are now, so
    // attachments added while the fetches were out are kept.
    const QHash<QUuid, QList<Attachment>> snapshot = attachmentsById(m_documents);
    // Documents whose row is newer than the copy here: changed elsewhere since, attachments
    // removed there among the changes.
    QSet<QUuid> newerElsewhere;
    {
        // Taken before the merge below, which replaces local documents with server rows and with
        // them the times needed for this comparison.
        QHash<QUuid, Date> localTimes;
        for (const StudioDocument& document : std::as_const(m_documents))
            localTimes.insert(document.id, document.updatedAt);
        for (const DBDocument& row : split.live) {
            const auto local = localTimes.constFind(row.id);
            // A document with no local copy is not counted, as it has no local attachments to
            // decide about.
            if (local != localTimes.cend()
                && StoreMerge::newerOf(*local, row.updated_at) == StoreMerge::Newer::remote)
                newerElsewhere.insert(row.id);
        }
    }
    // No value means the asset rows could not be read, while an empty hash means they were read
    // and there are none. The first keeps local attachments untouched; the second lets missing
    // rows count.
    std::optional<QHash<QUuid, QList<Attachment>>> server;
    if (assets) {
        QList<DBStudioAsset> liveAssets;
        for (const DBStudioAsset& a : std::as_const(*assets)) {
            if (!split.deletedIds.contains(a.document_id))
                liveAssets.append(a);
        }
        server = StudioAssetService::hydrate(liveAssets);
    }

    // Dropped before the merge or migration, so that a document deleted on the server is not taken
    // for a local one that needs uploading.
    if (std::optional<QList<StudioDocument>> remaining =
            StoreSync::withoutTombstoned(m_documents, split.deletedIds))
        setDocuments(std::move(*remaining));
    const QList<StudioDocument> remote = StoreSync::records<StudioDocument>(
        split.live, [](const DBDocument& row) { return row.toModel(); });
    // With no live rows there is nothing to merge, and the local documents are offered for upload
    // as a batch.
    if (!remote.isEmpty())
        mergeRemoteData(remote, split);
    else
        migrateLocalDataIfNeeded(split);
    // Has to follow the merge, since documents taken from server rows get their attachments back
    // here, from the snapshot and the asset rows.
    const QHash<QUuid, QList<Attachment>> lost =
        reconcileAttachments(snapshot, server, newerElsewhere);
    for (auto it = lost.cbegin(); it != lost.cend(); ++it)
        m_remote.start(StudioAssetService::restoreAssets(it.key(), it.value(), userId));

    // The list of known attachments is empty because a deleted document may not be held here, so
    // the id alone is passed.
    for (const QUuid& id : split.deletedIds)
        m_remote.start(StudioAssetService::deleteAssets(id, {}));

    // Passed by value, so the sweep walks a fixed list although each finished upload replaces
    // m_documents.
    co_await uploadSweep(m_documents, userId);
}

QHash<QUuid, QList<Attachment>>
DocumentStore::reconcileAttachments(const QHash<QUuid, QList<Attachment>>& snapshot,
                                    const std::optional<QHash<QUuid, QList<Attachment>>>& server,
                                    const QSet<QUuid>& newerElsewhere)
{
    // Say the asset rows hold A, and the snapshot holds A, B without a path, and C with a path. A
    // comes from the server, B is appended as pending, and C depends on the document: if its row
    // is not newer elsewhere, C is kept and returned as lost so its row is made again; if it is
    // newer, C is dropped as removed there.
    QHash<QUuid, QList<Attachment>> lost;
    QList<StudioDocument> next = m_documents;
    for (StudioDocument& document : next) {
        const auto local = snapshot.constFind(document.id);
        if (!server) {
            // Restores the attachments of a document the merge replaced by its row.
            if (local != snapshot.cend())
                document.attachments = *local;
            continue;
        }
        // A document without asset rows gets an empty list here, and its local attachments are
        // then judged one by one.
        QList<Attachment> attachments = server->value(document.id);
        QSet<QUuid> known;
        for (const Attachment& a : std::as_const(attachments))
            known.insert(a.id);
        if (local != snapshot.cend()) {
            for (const Attachment& a : *local) {
                // Not uploaded yet, or uploaded after the asset rows were read.
                const bool pending = !a.remotePath || m_uploadedSinceAssetFetch.contains(a.id);
                // For an attachment on both sides the server's version stands, so the local one is
                // not added a second time.
                if (known.contains(a.id))
                    continue;
                if (pending) {
                    attachments.append(a);
                } else if (!newerElsewhere.contains(document.id)) {
                    // Uploaded, and its row is gone with no later change of the document
                    // (a restored server): absence removes nothing, and the row is made again.
                    attachments.append(a);
                    lost[document.id].append(a);
                }
            }
        }
        document.attachments = std::move(attachments);
    }
    // Stored before returning, so the upload sweep that follows sees the pending attachments that
    // were kept.
    setDocuments(std::move(next));
    return lost;
}

QCoro::Task<> DocumentStore::uploadSweep(QList<StudioDocument> documents, QUuid userId)
{
    QPointer<DocumentStore> self(this);
    // One awaited call per step, no locals across the await inside the loop body.
    for (qsizetype i = 0; i < documents.size(); ++i) {
        // Tested at each step, because the store may go or the user may change during any upload.
        // The rest of the sweep is then given up.
        if (!self || m_userId != userId)
            co_return;
        if (hasPendingUpload(documents.at(i)))
            co_await uploadOne(documents.at(i), userId);
    }
}

QCoro::Task<> DocumentStore::uploadOne(StudioDocument document, QUuid userId)
{
    QPointer<DocumentStore> self(this);
    const QHash<QUuid, QString> uploaded =
        co_await StudioAssetService::uploadPendingAssets(document, userId);
    // After a change of user the result is not recorded, as the list may by now belong to someone
    // else.
    if (self && m_userId == userId)
        markAssetsUploaded(uploaded, document.id);
}

void DocumentStore::mergeRemoteData(const QList<StudioDocument>& remote,
                                    const StoreSync::FetchFacts& fetched)
{
    QList<StudioDocument> merged =
        StoreSync::mergeAndSend(
            *m_discards, m_documents, remote, fetched,
            [this](const StudioDocument& document) { remoteUpdate(document, std::nullopt); },
            [this](const QList<StudioDocument>& missing) {
                // Sent one by one, so each insert is followed by the upload of that document's own
                // attachments.
                for (const StudioDocument& document : missing)
                    remoteInsert(document);
            })
            .all();
    // Latest change first. Local edits keep a document's position, so the order by updatedAt is
    // restored here at each merge.
    StoreMerge::sortLatestFirst(
        merged, [](const StudioDocument& d) { return std::optional<Date>(d.updatedAt); });
    setDocuments(std::move(merged));
}

void DocumentStore::migrateLocalDataIfNeeded(const StoreSync::FetchFacts& fetched)
{
    QList<StudioDocument> kept = StoreSync::migrateLocal(
        *m_discards, m_documents, fetched, [this](const QList<StudioDocument>& upload) {
            // One request for the whole list. It does not upload attachments; the sweep at the end
            // of the sync does that.
            std::optional<QCoro::Task<BackendStatus>> batch =
                StoreSync::batchInsert(QString::fromUtf16(table), m_userId, upload,
                                       [](const StudioDocument& document, const QUuid& userId) {
                                           return DBDocument::from(document, userId);
                                       });
            // No task may come back, and then nothing is started.
            if (batch)
                m_remote.start(std::move(*batch));
        });
    // Compared by count, so a migration that drops no document causes neither a save nor a signal.
    if (kept.size() != m_documents.size())
        setDocuments(std::move(kept));
}

void DocumentStore::discardUnsentChanges(const QList<SyncOutbox::Op>& discarded)
{
    QList<StudioDocument> kept =
        StoreSync::discardUnsent(*m_discards, table, m_documents, discarded);
    // If 3 documents went in and 3 came back, nothing is written; if a discarded create took one
    // out, the remaining 2 are stored and announced.
    if (kept.size() != m_documents.size())
        setDocuments(std::move(kept));
}
