/*
 * Checks the document store against the backend: documents and their revisions, attachments and
 * business links. An attachment takes the longest path: importFile() brings a file into the cache,
 * adding or syncing the document uploads it, and the store then holds the remotePath while the
 * server has an asset row and a stored object. The tests read those back through the fixture and
 * objectBytes(). Where the server should know more than the store, putAssetRow() writes the row
 * directly. As uploads run in the background, the rows are read after WAIT_REMOTE.
 */
#include "ManualScheduler.h"
#include "TestMain.h"
#include "WorkStoreFixture.h"
#include "backend/StudioAssetService.h"
#include "stores/DocumentStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Both times are one fixed moment, not the present, so a store that put its own time on a new
// document would be noticed. It is a whole second, so nothing is lost in a table without
// fractions.
StudioDocument makeDocument(const QString& title)
{
    StudioDocument d;
    d.id = Uuid::random();
    d.title = title;
    d.content = u"Body of "_s + title;
    d.createdAt = Date::fromUnixSeconds(1767225600);
    d.updatedAt = d.createdAt;
    return d;
}

} // namespace

class TestDocumentStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The attachment cache lies in the Documents folder of this home.
        QVERIFY(m_home.isValid());
        // Has to happen before anything asks for the Documents folder. With XDG_CONFIG_HOME set,
        // Qt would read the user's folder settings from there, and they could point outside this
        // home.
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(m_fixture.start());
    }
    void init() { QVERIFY(m_fixture.freshAccount()); }

    void addKeepsTheCallersTime()
    {
        DocumentStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        const StudioDocument doc = makeDocument(u"Brief"_s);
        store.addDocument(doc);
        // Adding leaves the time alone, so an older document does not pass for a fresh change when
        // a sync compares times.
        QCOMPARE(store.documents().first().updatedAt, doc.updatedAt);
        WAIT_REMOTE(store);
        QCOMPARE(m_fixture.rows<DBDocument>(u"documents"_s).size(), 1);
        // Its id is new to the store, and an update never turns into an add: the count stays at
        // one.
        store.updateDocument(makeDocument(u"Unknown"_s)); // not stored: nothing at all
        QVERIFY(!store.hasPendingRemoteUpdate(doc.id));
        QCOMPARE(store.documents().size(), 1);
    }

    void burstOfEditsSendsOnePatchAndOneRevision()
    {
        DocumentStore store(m_fixture.folder());
        ManualScheduler timers;
        // Set before the edits, so both updates wait until runAll() lets their delays pass.
        store.setUpdateSchedulerForTesting(timers.scheduler());
        store.setUserId(m_fixture.userId());
        StudioDocument doc = makeDocument(u"v0"_s);
        store.addDocument(doc);
        WAIT_REMOTE(store);
        doc.title = u"v1"_s;
        store.updateDocument(doc);
        // The second edit comes while the first one's update still waits.
        doc.title = u"v2"_s;
        store.updateDocument(doc);
        QVERIFY(store.hasPendingRemoteUpdate(doc.id));
        QCOMPARE(timers.delays(), QList<int>(2, UpdateDebouncer::defaultDelayMs));
        timers.runAll();
        QVERIFY(!store.hasPendingRemoteUpdate(doc.id));
        WAIT_REMOTE(store);
        const QList<DBDocumentRevision> revisions =
            m_fixture.rows<DBDocumentRevision>(u"document_revisions"_s);
        // Two edits leave one revision, because the revision goes with the update that is sent and
        // not with each edit.
        QCOMPARE(revisions.size(), 1);
        // The revision keeps the state just before the last edit, "v1", not the "v0" from before
        // the burst.
        QCOMPARE(revisions.first().title, u"v1"_s);
        QCOMPARE(revisions.first().change_summary, std::optional<QString>(u"Before editing"_s));
        QCOMPARE(m_fixture.rows<DBDocument>(u"documents"_s).first().title, u"v2"_s);
    }

    void wipeWithinTheDelayKeepsTheFiles()
    {
        DocumentStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        const StudioDocument doc = makeDocument(u"Gone"_s);
        store.addDocument(doc);
        WAIT_REMOTE(store);
        // Gives the document a file on the server that the store has not uploaded itself, so there
        // is something the pending deletion could remove.
        QVERIFY(putAssetRow(doc.id));
        // Two things follow at different times: the document's row is marked deleted at once,
        // while its files wait for a delay.
        store.deleteDocument(doc);
        QVERIFY(store.hasPendingAssetDeletion(doc.id));
        WAIT_REMOTE(store);
        QVERIFY(m_fixture.rows<DBDocument>(u"documents"_s).first().deleted_at); // at once
        // The wipe is local and also cancels the waiting file deletion. Without that the asset row
        // would go once the delay had passed.
        store.deleteAll();
        QVERIFY(!store.hasPendingAssetDeletion(doc.id));
        QCOMPARE(m_fixture.rows<DBStudioAsset>(u"document_assets"_s).size(), 1);
    }

    void syncTakesTheServersAttachments()
    {
        DocumentStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        StudioDocument doc = makeDocument(u"Doc"_s);
        store.addDocument(doc);
        WAIT_REMOTE(store);
        // The store has not heard of this attachment yet; the sync has to bring it in.
        const std::optional<Attachment> onServer = putAssetRow(doc.id);
        QVERIFY(onServer);
        // Uploaded once, but its row is gone from the server.
        Attachment vanished = *onServer;
        vanished.id = Uuid::random();
        vanished.remotePath = u"elsewhere"_s;
        doc.attachments = {vanished};
        // Signed out for the moment, so the edit stays local and the sync is what meets the
        // difference.
        store.setUserId(std::nullopt);
        store.updateDocument(doc);
        store.setUserId(m_fixture.userId());

        QCoro::waitFor(store.syncFromSupabase());
        // Absence removes nothing: the one whose row is gone stays, and its row is made again.
        const QList<Attachment> now = store.documents().first().attachments;
        QCOMPARE(now.size(), 2);
        // The server's attachments come first, then those known only here.
        QCOMPARE(now.first().id, onServer->id);
        QCOMPARE(now.first().remotePath, onServer->remotePath);
        QCOMPARE(now.at(1).id, vanished.id);
        QCOMPARE(now.at(1).remotePath, vanished.remotePath);
        WAIT_REMOTE(store);
        // The rows may come back in any order, so the ids are collected and the path is checked on
        // the matching row.
        QList<QUuid> rows;
        for (const DBStudioAsset& row : m_fixture.rows<DBStudioAsset>(u"document_assets"_s)) {
            rows.append(row.id);
            if (row.id == vanished.id)
                QCOMPARE(row.storage_path, u"elsewhere"_s);
        }
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.contains(vanished.id));
    }

    // A restored server lost an uploaded attachment's row and object: the computer that holds
    // it keeps it on its document and puts both back. One removed on another computer, whose
    // change of the document is newer, goes.
    void attachmentsTheServerLostAreMadeAgain()
    {
        DocumentStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        // Four bytes of content, which is the size the row made again has to show further down.
        const std::optional<Attachment> kept = importFile(u"kept.txt"_s, "kept");
        QVERIFY(kept);
        StudioDocument doc = makeDocument(u"Restored"_s);
        doc.attachments = {*kept};
        store.addDocument(doc);
        WAIT_REMOTE(store);
        // Read back from the store, as the local document was built before the upload and has no
        // path.
        const std::optional<QString> path =
            store.documents().first().attachments.first().remotePath;
        QVERIFY(path);
        // Row and object are both removed without the store's knowledge, and the document's own
        // row stays as it was.
        QVERIFY(QCoro::waitFor(SupabaseManager::deleteRow(u"document_assets"_s, kept->id)));
        QVERIFY(QCoro::waitFor(
            SupabaseManager::deleteStorageObject(StudioAssetService::bucket(), *path)));

        QCoro::waitFor(store.syncFromSupabase());
        WAIT_REMOTE(store);
        QCOMPARE(store.documents().first().attachments.size(), 1);
        // The upload goes back to the same path, so a path already held on another computer stays
        // valid.
        QCOMPARE(store.documents().first().attachments.first().remotePath, path);
        const QList<DBStudioAsset> rows = m_fixture.rows<DBStudioAsset>(u"document_assets"_s);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().id, kept->id);
        QCOMPARE(rows.first().storage_path, *path);
        QCOMPARE(rows.first().size_bytes, 4);
        QCOMPARE(objectBytes(*path), std::optional<QByteArray>("kept"));
        // A further pass must not add the attachment a second time now that its row is back.
        QCoro::waitFor(store.syncFromSupabase());
        QCOMPARE(store.documents().first().attachments.size(), 1);

        // Another computer removes it, and so changes the document later than this copy.
        QVERIFY(QCoro::waitFor(SupabaseManager::deleteRow(u"document_assets"_s, kept->id)));
        DBDocument row = DBDocument::from(store.documents().first(), m_fixture.userId());
        // The time is what tells the two cases apart. With the document unchanged, a missing row
        // counts as lost and is made again; with the server's document 60 seconds newer, it counts
        // as removed.
        row.updated_at = store.documents().first().updatedAt.addingSeconds(60);
        QVERIFY(QCoro::waitFor(SupabaseManager::update(u"documents"_s, doc.id, row)));
        QCoro::waitFor(store.syncFromSupabase());
        WAIT_REMOTE(store);
        QVERIFY(store.documents().first().attachments.isEmpty());
        // The row must stay away too, or the removed attachment would come back on the other
        // computer.
        QVERIFY(m_fixture.rows<DBStudioAsset>(u"document_assets"_s).isEmpty());
    }

    void businessLinks()
    {
        DocumentStore store(m_fixture.folder());
        const QUuid docId = Uuid::random();
        const QUuid target = Uuid::random();
        // Documents can be added while signed out, but a link is not even kept locally.
        store.connectLink(docId, DocumentBusinessTarget::task, target, u"user"_s);
        QVERIFY(store.businessLinks().isEmpty()); // signed out: nothing at all

        store.setUserId(m_fixture.userId());
        store.connectLink(docId, DocumentBusinessTarget::task, target, u"user"_s);
        // The same document, kind and target again adds nothing. The invoice link below shares the
        // target id but has another kind, so two links remain of three calls.
        store.connectLink(docId, DocumentBusinessTarget::task, target, u"user"_s);
        store.connectLink(docId, DocumentBusinessTarget::invoice, target, u"user"_s);
        WAIT_REMOTE(store);
        QCOMPARE(store.links(docId).size(), 2);
        QCOMPARE(m_fixture.rows<DBDocumentBusinessLink>(u"document_links"_s).size(), 2);

        // Links keep the order they were made in, so this is the task link and the invoice link
        // stays.
        store.disconnectLink(store.businessLinks().first());
        WAIT_REMOTE(store);
        QCOMPARE(store.businessLinks().size(), 1);
        // The sync must not bring the removed link back from the server.
        QCoro::waitFor(store.syncFromSupabase());
        QCOMPARE(store.businessLinks().size(), 1);
        QCOMPARE(store.businessLinks().first().targetType, DocumentBusinessTarget::invoice);
        // The first store is still alive, so its changes have to be written out before a second
        // one reads the folder.
        store.flush();
        DocumentStore reloaded(m_fixture.folder());
        QCOMPARE(reloaded.businessLinks(), store.businessLinks());
    }

    void addUploadsTheAttachment()
    {
        DocumentStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        // The accented letters take two bytes each in UTF-8: 20 characters, 23 bytes. The size in
        // the row is checked against the bytes.
        const QByteArray bytes = "Signed: Zoë Ångström";
        const std::optional<Attachment> attachment = importFile(u"Résumé — café 🎉.pdf"_s, bytes);
        QVERIFY(attachment);
        StudioDocument doc = makeDocument(u"With file"_s);
        doc.attachments = {*attachment};
        store.addDocument(doc);
        WAIT_REMOTE(store);

        // Built from the user, document and attachment ids and the file name, so the test can work
        // out the expected path itself.
        const QString path = StudioAssetService::objectPath(m_fixture.userId(), doc.id,
                                                            attachment->id, attachment->filename);
        // Accented letters stay in the path, while the long dash and the emoji each become a
        // hyphen. The row keeps the name as the user had it.
        QVERIFY(path.endsWith(u"_Résumé - café -.pdf"_s));
        QCOMPARE(store.documents().first().attachments.first().remotePath,
                 std::optional<QString>(path));
        const QList<DBStudioAsset> rows = m_fixture.rows<DBStudioAsset>(u"document_assets"_s);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().id, attachment->id);
        QCOMPARE(rows.first().document_id, doc.id);
        QCOMPARE(rows.first().storage_path, path);
        QCOMPARE(rows.first().original_name, attachment->filename);
        QCOMPARE(rows.first().mime_type, u"application/pdf"_s);
        QCOMPARE(rows.first().size_bytes, bytes.size());
        QCOMPARE(objectBytes(path), std::optional<QByteArray>(bytes));

        // Kept in the file too, so a restart does not upload it again.
        store.flush();
        DocumentStore reloaded(m_fixture.folder());
        QCOMPARE(reloaded.documents().first().attachments.first().remotePath,
                 std::optional<QString>(path));
    }

    void syncUploadsLocalOnlyAttachments()
    {
        DocumentStore store(m_fixture.folder());
        const std::optional<Attachment> attachment = importFile(u"naïve plan.txt"_s, "plan");
        QVERIFY(attachment);
        StudioDocument doc = makeDocument(u"Offline"_s);
        doc.attachments = {*attachment};
        store.addDocument(doc); // signed out: stays local
        // An empty remotePath marks an attachment as not uploaded, which is what the sync goes by.
        QVERIFY(!store.documents().first().attachments.first().remotePath);

        store.setUserId(m_fixture.userId());
        // The sync has to send the document as well as its file, since neither has been on the
        // server.
        QCoro::waitFor(store.syncFromSupabase());
        WAIT_REMOTE(store);
        const QString path = StudioAssetService::objectPath(m_fixture.userId(), doc.id,
                                                            attachment->id, attachment->filename);
        QCOMPARE(store.documents().first().attachments.first().remotePath,
                 std::optional<QString>(path));
        const QList<DBStudioAsset> rows = m_fixture.rows<DBStudioAsset>(u"document_assets"_s);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().storage_path, path);
        QCOMPARE(objectBytes(path), std::optional<QByteArray>("plan"));
        QCOMPARE(m_fixture.rows<DBDocument>(u"documents"_s).size(), 1);
    }

    void attachmentAddedDuringSyncIsKept()
    {
        DocumentStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        const std::optional<Attachment> first = importFile(u"first.txt"_s, "one");
        const std::optional<Attachment> second = importFile(u"zweite Fassung.txt"_s, "two");
        QVERIFY(first && second);
        StudioDocument doc = makeDocument(u"Busy"_s);
        doc.attachments = {*first};
        store.addDocument(doc);
        WAIT_REMOTE(store);
        // The first attachment must be on the server before the sync starts, so that the fetch can
        // return one of the two.
        QVERIFY(store.documents().first().attachments.first().remotePath);

        // Added while the sync's fetches are out.
        QCoro::Task<> sync = store.syncFromSupabase();
        // Taken from the store again, because the local copy was made before the upload and lacks
        // the first attachment's remotePath.
        doc = store.documents().first();
        doc.attachments.append(*second);
        doc.title = u"Busy, edited"_s;
        store.updateDocument(doc);
        // The task is moved because QCoro tasks cannot be copied. The edit above was made between
        // its start and this wait.
        QCoro::waitFor(std::move(sync));

        const QList<Attachment> afterSync = store.documents().first().attachments;
        // The server's answer knows just the first attachment. Taking it as the full list would
        // lose the second one and the new title.
        QCOMPARE(afterSync.size(), 2);
        QCOMPARE(afterSync.at(0).id, first->id);
        QVERIFY(afterSync.at(0).remotePath);
        QCOMPARE(afterSync.at(1).id, second->id);
        QCOMPARE(store.documents().first().title, u"Busy, edited"_s);

        // The edit waits for the real delay here, so the second file is looked for after that has
        // passed and the remote work is done.
        QTRY_VERIFY(!store.hasPendingRemoteUpdate(doc.id));
        WAIT_REMOTE(store);
        const QString path = StudioAssetService::objectPath(m_fixture.userId(), doc.id, second->id,
                                                            second->filename);
        QCOMPARE(store.documents().first().attachments.at(1).remotePath,
                 std::optional<QString>(path));
        QCOMPARE(m_fixture.rows<DBStudioAsset>(u"document_assets"_s).size(), 2);
        QCOMPARE(objectBytes(path), std::optional<QByteArray>("two"));

        // A later sync keeps both.
        QCoro::waitFor(store.syncFromSupabase());
        QCOMPARE(store.documents().first().attachments.size(), 2);
    }

    void unknownRemoteTextsDoNotBlockTheTables()
    {
        DocumentStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        const StudioDocument known = makeDocument(u"Known"_s);
        store.addDocument(known);
        WAIT_REMOTE(store);
        // Rows from a newer version of the app: a document kind and a link target this one
        // does not know.
        DBDocument newer = DBDocument::from(makeDocument(u"Newer kind"_s), m_fixture.userId());
        newer.type = u"Statement of Work"_s;
        // Written past the store, which could not produce such a row: its own document kinds are a
        // fixed set.
        QVERIFY(QCoro::waitFor(SupabaseManager::upsertImmediate(u"documents"_s, u"id"_s, newer)));
        const DBDocumentBusinessLink unknownLink{Uuid::random(),      m_fixture.userId(), known.id,
                                                 u"purchase_order"_s, Uuid::random(),     u"user"_s,
                                                 std::nullopt};
        QVERIFY(QCoro::waitFor(
            SupabaseManager::upsertImmediate(u"document_links"_s, u"id"_s, unknownLink)));
        // A link of a known kind beside the unknown one, to show that one unreadable row does not
        // cost the others.
        store.connectLink(known.id, DocumentBusinessTarget::expense, Uuid::random(), u"user"_s);
        WAIT_REMOTE(store);

        QCoro::waitFor(store.syncFromSupabase());
        QCOMPARE(store.documents().size(), 2);
        // The checks in the loop run just for the matching document, so without this flag a
        // missing one would go unnoticed.
        bool sawNewer = false;
        for (const StudioDocument& d : store.documents()) {
            if (d.id == newer.id) {
                sawNewer = true;
                // An unknown kind is read as a plain document, with its title intact.
                QCOMPARE(d.type, StudioDocument::DocumentType::doc);
                QCOMPARE(d.title, u"Newer kind"_s);
            }
        }
        QVERIFY(sawNewer);
        // An unknown link target has no such fallback: the link is left out of the list.
        QCOMPARE(store.businessLinks().size(), 1);
        QCOMPARE(store.businessLinks().first().targetType, DocumentBusinessTarget::expense);
    }

private:
    // A file picked by the user, imported into the attachment cache.
    std::optional<Attachment> importFile(const QString& name, const QByteArray& bytes)
    {
        // The source file lies in the temporary home, so the name given is also the attachment's
        // file name, accents and all.
        const QString source = m_home.filePath(name);
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return std::nullopt;
        // Closing writes out what is still buffered; the import opens the file by its path and
        // could otherwise find it short.
        file.close();
        StudioAssetResult<Attachment> imported =
            QCoro::waitFor(StudioAssetService::importLocalFile(source));
        if (!imported)
            return std::nullopt;
        return *imported;
    }

    // A failed download gives no value instead of empty bytes, so a missing object cannot pass for
    // an empty file.
    std::optional<QByteArray> objectBytes(const QString& path)
    {
        const BackendResult<QByteArray> data = QCoro::waitFor(
            SupabaseManager::downloadStorageObject(StudioAssetService::bucket(), path));
        if (!data)
            return std::nullopt;
        return *data;
    }

    // An asset row on the server for the document, as an upload would leave it.
    std::optional<Attachment> putAssetRow(const QUuid& documentId)
    {
        // Only the row is written. There is no stored object behind the path, and the size of 5
        // describes no real file.
        const QUuid id = Uuid::random();
        const QString path =
            StudioAssetService::objectPath(m_fixture.userId(), documentId, id, u"notes.txt"_s);
        const DBStudioAsset row{id,
                                m_fixture.userId(),
                                documentId,
                                path,
                                u"notes.txt"_s,
                                u"text/plain"_s,
                                5,
                                Date::fromUnixSeconds(1767225600)};
        if (!QCoro::waitFor(SupabaseManager::upsertImmediate(u"document_assets"_s, u"id"_s, row)))
            return std::nullopt;
        // Turns the row into an attachment with the service's own conversion, so its id and path
        // can be compared with what a sync yields.
        return StudioAssetService::hydrate({row}).value(documentId).value(0);
    }

    // Declared before the fixture, so it is destroyed after it and the home folder outlasts
    // whatever the fixture still does at the end.
    QTemporaryDir m_home;
    WorkStoreFixture m_fixture;
};

WORKLOOM_TEST_GUILESS_MAIN(TestDocumentStore)
#include "tst_documentstore.moc"
