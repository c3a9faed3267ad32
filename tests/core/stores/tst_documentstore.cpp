#include "DocumentStore.h"
#include "StudioAssetService.h"
#include "WorkStoreFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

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
    void initTestCase() { QVERIFY(m_fixture.start()); }
    void init() { QVERIFY(m_fixture.freshAccount()); }

    void addKeepsTheCallersTime()
    {
        DocumentStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        const StudioDocument doc = makeDocument(u"Brief"_s);
        store.addDocument(doc);
        QCOMPARE(store.documents().first().updatedAt, doc.updatedAt);
        WAIT_REMOTE(store);
        QCOMPARE(m_fixture.rows<DBDocument>(u"documents"_s).size(), 1);
        store.updateDocument(makeDocument(u"Unknown"_s)); // not stored: nothing at all
        QVERIFY(!store.hasPendingRemoteUpdate(doc.id));
        QCOMPARE(store.documents().size(), 1);
    }

    void burstOfEditsSendsOnePatchAndOneRevision()
    {
        DocumentStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        StudioDocument doc = makeDocument(u"v0"_s);
        store.addDocument(doc);
        WAIT_REMOTE(store);
        doc.title = u"v1"_s;
        store.updateDocument(doc);
        QTest::qWait(100);
        doc.title = u"v2"_s;
        store.updateDocument(doc);
        QTRY_VERIFY(!store.hasPendingRemoteUpdate(doc.id));
        WAIT_REMOTE(store);
        const QList<DBDocumentRevision> revisions =
            m_fixture.rows<DBDocumentRevision>(u"document_revisions"_s);
        QCOMPARE(revisions.size(), 1);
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
        QVERIFY(putAssetRow(doc.id));
        store.deleteDocument(doc);
        QVERIFY(store.hasPendingAssetDeletion(doc.id));
        WAIT_REMOTE(store);
        QVERIFY(m_fixture.rows<DBDocument>(u"documents"_s).first().deleted_at); // at once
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
        const std::optional<Attachment> onServer = putAssetRow(doc.id);
        QVERIFY(onServer);
        // Uploaded once, but its row is gone from the server.
        Attachment vanished = *onServer;
        vanished.id = Uuid::random();
        vanished.remotePath = u"elsewhere"_s;
        doc.attachments = {vanished};
        store.setUserId(std::nullopt);
        store.updateDocument(doc);
        store.setUserId(m_fixture.userId());

        QCoro::waitFor(store.syncFromSupabase());
        const QList<Attachment> now = store.documents().first().attachments;
        QCOMPARE(now.size(), 1);
        QCOMPARE(now.first().id, onServer->id);
        QCOMPARE(now.first().remotePath, onServer->remotePath);
    }

    void businessLinks()
    {
        DocumentStore store(m_fixture.folder());
        const QUuid docId = Uuid::random();
        const QUuid target = Uuid::random();
        store.connectLink(docId, DocumentBusinessTarget::task, target, u"user"_s);
        QVERIFY(store.businessLinks().isEmpty()); // signed out: nothing at all

        store.setUserId(m_fixture.userId());
        store.connectLink(docId, DocumentBusinessTarget::task, target, u"user"_s);
        store.connectLink(docId, DocumentBusinessTarget::task, target, u"user"_s);
        store.connectLink(docId, DocumentBusinessTarget::invoice, target, u"user"_s);
        WAIT_REMOTE(store);
        QCOMPARE(store.links(docId).size(), 2);
        QCOMPARE(m_fixture.rows<DBDocumentBusinessLink>(u"document_links"_s).size(), 2);

        store.disconnectLink(store.businessLinks().first());
        WAIT_REMOTE(store);
        QCOMPARE(store.businessLinks().size(), 1);
        QCoro::waitFor(store.syncFromSupabase());
        QCOMPARE(store.businessLinks().size(), 1);
        QCOMPARE(store.businessLinks().first().targetType, DocumentBusinessTarget::invoice);
        store.flush();
        DocumentStore reloaded(m_fixture.folder());
        QCOMPARE(reloaded.businessLinks(), store.businessLinks());
    }

private:
    // An asset row on the server for the document, as an upload would leave it.
    std::optional<Attachment> putAssetRow(const QUuid& documentId)
    {
        const QUuid id = Uuid::random();
        const QString path = StudioAssetService::objectPath(m_fixture.userId(), documentId, id,
                                                            u"notes.txt"_s);
        const DBStudioAsset row{id, m_fixture.userId(), documentId, path, u"notes.txt"_s,
                                u"text/plain"_s, 5, Date::fromUnixSeconds(1767225600)};
        if (!QCoro::waitFor(SupabaseManager::upsertImmediate(u"document_assets"_s, u"id"_s, row)))
            return std::nullopt;
        return StudioAssetService::hydrate({row}).value(documentId).value(0);
    }

    WorkStoreFixture m_fixture;
};

QTEST_GUILESS_MAIN(TestDocumentStore)
#include "tst_documentstore.moc"
