// Studio attachment storage against the local server, and the local housekeeping.
#include "BackendFixture.h"
#include "TestMain.h"
#include "backend/StorageManager.h"
#include "backend/StudioAssetService.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// Creates or overwrites the file with `size` equal bytes; size 0 leaves an empty file. Returns an
// empty string if the file can't be opened. The parent folder must exist.
QString writeFile(const QString& path, qint64 size, char fill = 'x')
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    if (size > 0)
        file.write(QByteArray(size, fill));
    return path;
}

} // namespace

// One fixture serves the whole class, so the server, the proxy's mode and request list and the
// temporary folder carry over from test to test. Tests therefore use new document ids, clear the
// request list before expecting it empty, and put the proxy back into forward mode.
class TestBackendAssets final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sanitizedNames_data();
    void sanitizedNames();
    void typesAndMimeTypes_data();
    void typesAndMimeTypes();
    void importSizeLimits_data();
    void importSizeLimits();
    void uploadHydrateAndDownloadRoundTrip();
    void cutDownloadIsNeverKept();
    void pathsFromRecordsStayInTheFolder();
    void housekeeping();
    void roomForSaves();

private:
    // Stored paths of the form "Attachments/name" are relative to the Documents folder.
    // housekeeping() deletes this folder with its contents, so the tests must run with a Documents
    // location that may be emptied.
    QString attachmentsFolder() const
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("Attachments"));
    }
    BackendFixture m_fixture;
};

void TestBackendAssets::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, which could not work without the
    // server.
    QVERIFY(m_fixture.start());
}

void TestBackendAssets::sanitizedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Accented letters and spaces stay; each bracket becomes a hyphen.
    QTest::newRow("accents and brackets")
        << QStringLiteral("Résumé (final).pdf") << QStringLiteral("Résumé -final-.pdf");
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("file");
    // The emoji takes two UTF-16 units but must give a single hyphen.
    QTest::newRow("slashes and emoji")
        << QStringLiteral("a/b\\c 🎉.txt") << QStringLiteral("a-b-c -.txt");
    // 195 letters and 5 characters of extension make 200; the expected 150 lose 50 letters and
    // keep ".docx".
    QTest::newRow("long names keep their end")
        << QString(QStringLiteral("a").repeated(195) + QStringLiteral(".docx"))
        << QString(QStringLiteral("a").repeated(145) + QStringLiteral(".docx"));
}

void TestBackendAssets::sanitizedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(StudioAssetService::sanitized(name), expected);
}

void TestBackendAssets::typesAndMimeTypes_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<Attachment::AttachmentType>("type");
    QTest::newRow("heic") << QStringLiteral("photo.heic") << QStringLiteral("image/heic")
                          << Attachment::AttachmentType::image;
    // The general MIME type says nothing about the content, so the extension has to decide, in
    // upper case too.
    QTest::newRow("PDF by name") << QStringLiteral("notes.PDF")
                                 << QStringLiteral("application/octet-stream")
                                 << Attachment::AttachmentType::pdf;
    QTest::newRow("audio") << QStringLiteral("song.m4a") << QStringLiteral("audio/mp4")
                           << Attachment::AttachmentType::audio;
    QTest::newRow("csv") << QStringLiteral("data.csv") << QStringLiteral("text/csv")
                         << Attachment::AttachmentType::other;
}

void TestBackendAssets::typesAndMimeTypes()
{
    QFETCH(QString, filename);
    QFETCH(QString, mime);
    QFETCH(Attachment::AttachmentType, type);
    QCOMPARE(StudioAssetService::attachmentType(filename, mime), type);
    // These two checks don't depend on the row: an unknown extension falls back to the general
    // type, a known one gives its own.
    QCOMPARE(StudioAssetService::mimeType(QStringLiteral("/x/file.zzqqunknown")),
             QStringLiteral("application/octet-stream"));
    QCOMPARE(StudioAssetService::mimeType(QStringLiteral("/x/report.pdf")),
             QStringLiteral("application/pdf"));
}

void TestBackendAssets::importSizeLimits_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<std::optional<StudioAssetError>>("error");
    QTest::newRow("empty") << qint64(0) << std::optional(StudioAssetError::emptyFile);
    // The limit itself is still accepted; an empty optional stands for an import that succeeds.
    QTest::newRow("exactly 50 MB")
        << StudioAssetService::maxFileSize << std::optional<StudioAssetError>();
    QTest::newRow("one byte more")
        << StudioAssetService::maxFileSize + 1 << std::optional(StudioAssetError::fileTooLarge);
}

void TestBackendAssets::importSizeLimits()
{
    QFETCH(qint64, size);
    QFETCH(std::optional<StudioAssetError>, error);
    // Each row overwrites the same source file, so the size on disk is that of the current row.
    const QString source = writeFile(m_fixture.dir.filePath(QStringLiteral("big.bin")), size);
    const auto imported = QCoro::waitFor(StudioAssetService::importLocalFile(source));
    if (error) {
        QVERIFY(!imported);
        QCOMPARE(imported.error().asset, error);
        // A refused import holds no value, so the checks below must not run.
        return;
    }
    QVERIFY(imported);
    QCOMPARE(imported->fileSize, std::optional<qint64>(size));
    // Measures the stored copy itself, not just the size noted in the attachment.
    QCOMPARE(QFileInfo(*imported->fullURL()).size(), size);
}

// Follows one file through import, upload, a second upload that sends nothing, hydration from the
// server's rows, download and deletion. Each step uses the result of the one before, so their
// order matters.
void TestBackendAssets::uploadHydrateAndDownloadRoundTrip()
{
    const std::optional<TestUser> user = m_fixture.signInNewUser();
    QVERIFY(user);
    const QUuid owner = BackendFixture::idOf(*user);
    const QByteArray content("%PDF-1.4 résumé");
    const QString source = m_fixture.dir.filePath(QStringLiteral("Résumé (final).pdf"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffered bytes before the import reads the file.
    file.close();

    const auto imported = QCoro::waitFor(StudioAssetService::importLocalFile(source));
    QVERIFY(imported);
    // The attachment keeps the user's file name, while the local path has the id in front and the
    // sanitized name at its end.
    QCOMPARE(imported->filename, QStringLiteral("Résumé (final).pdf"));
    QCOMPARE(imported->type, Attachment::AttachmentType::pdf);
    QVERIFY(imported->localPath.startsWith(QStringLiteral("Attachments/")
                                           + Uuid::toText(imported->id)));
    QVERIFY(imported->localPath.endsWith(QStringLiteral("_Résumé -final-.pdf")));

    StudioDocument document;
    document.id = QUuid::createUuid();
    document.attachments = {*imported};
    const auto uploaded = QCoro::waitFor(StudioAssetService::uploadPendingAssets(document, owner));
    QCOMPARE(uploaded.size(), 1);
    const QString path = uploaded.value(imported->id);
    // The remote path is owner/document/attachment, each id in the toLowerText form; the local
    // path above uses toText.
    QVERIFY(path.startsWith(Uuid::toLowerText(owner) + u'/' + Uuid::toLowerText(document.id) + u'/'
                            + Uuid::toLowerText(imported->id)));

    // Attachments that already have a remote copy are not sent again.
    document.attachments.first().remotePath = path;
    // Sign-in and the first upload are over, so an empty list afterwards shows that the second
    // call sent no request.
    m_fixture.proxy->clearRequests();
    QVERIFY(QCoro::waitFor(StudioAssetService::uploadPendingAssets(document, owner)).isEmpty());
    QVERIFY(m_fixture.proxy->requests().isEmpty());

    // Another device: rows become attachments, the file comes on demand.
    const auto rows = QCoro::waitFor(SupabaseManager::fetch<DBStudioAsset>(
        QStringLiteral("document_assets"), QStringLiteral("select=*&order=created_at.asc")));
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    const auto hydrated = StudioAssetService::hydrate(*rows);
    // A missing document or an empty list gives a default Attachment here, so the comparisons fail
    // instead of reading out of range.
    const Attachment remote = hydrated.value(document.id).value(0);
    QCOMPARE(remote.localPath, imported->localPath);
    QCOMPARE(remote.remotePath, std::optional<QString>(path));
    // With the local copy gone, the file has to come from the server.
    QVERIFY(QFile::remove(*remote.fullURL()));
    const auto local = QCoro::waitFor(StudioAssetService::ensureLocalFile(remote));
    QVERIFY(local);
    QFile downloaded(*local);
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QCOMPARE(downloaded.readAll(), content);

    // Neither a local file nor a remote path: there is nothing to download yet, which is reported
    // as waiting and not as a failed download.
    Attachment notUploaded = remote;
    notUploaded.localPath = QStringLiteral("Attachments/missing.bin");
    notUploaded.remotePath.reset();
    QCOMPARE(QCoro::waitFor(StudioAssetService::ensureLocalFile(notUploaded)).error().asset,
             std::optional(StudioAssetError::waitingToSync));

    QCoro::waitFor(StudioAssetService::deleteAssets(document.id, {remote}));
    const auto after = QCoro::waitFor(SupabaseManager::fetch<DBStudioAsset>(
        QStringLiteral("document_assets"), QStringLiteral("select=*")));
    // A failed fetch must not pass for an empty table, so success is checked first.
    QVERIFY(after);
    QVERIFY(after->isEmpty());
    // Succeeds because deleteAssets leaves the local copy in place. Removing it forces a download,
    // which must fail now that the remote copy is gone.
    QVERIFY(QFile::remove(*local));
    QCOMPARE(QCoro::waitFor(StudioAssetService::ensureLocalFile(remote)).error().asset,
             std::optional(StudioAssetError::downloadFailed));
}

// A download the network cuts partway keeps its 200: it is a failure, no file is written, and
// the next try fetches the file whole.
void TestBackendAssets::cutDownloadIsNeverKept()
{
    const std::optional<TestUser> user = m_fixture.signInNewUser();
    QVERIFY(user);
    // 4096 bytes, so that the cut after 1000 falls well inside the body.
    QByteArray content;
    for (int i = 0; i < 4096; ++i)
        content.append(char('a' + i % 26));
    const QString source = m_fixture.dir.filePath(QStringLiteral("cut.txt"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const auto imported = QCoro::waitFor(StudioAssetService::importLocalFile(source));
    QVERIFY(imported);
    StudioDocument document;
    document.id = QUuid::createUuid();
    document.attachments = {*imported};
    const auto uploaded = QCoro::waitFor(
        StudioAssetService::uploadPendingAssets(document, BackendFixture::idOf(*user)));
    QCOMPARE(uploaded.size(), 1);
    Attachment remote = *imported;
    remote.remotePath = uploaded.value(imported->id);
    // The path is kept, since it is needed again to check that the cut download left no file
    // there.
    const QString local = *remote.fullURL();
    QVERIFY(QFile::remove(local));

    // Set before the download starts: the proxy copies the number to the connection when the
    // client's request arrives.
    m_fixture.proxy->setCutAfter(1000);
    m_fixture.proxy->setMode(FaultProxy::Mode::cutReply);
    const auto cut = QCoro::waitFor(StudioAssetService::ensureLocalFile(remote));
    // Restored before the checks, because a failing QVERIFY leaves the function at once and later
    // tests would then get cut replies.
    m_fixture.proxy->setMode(FaultProxy::Mode::forward);
    QVERIFY(!cut);
    QCOMPARE(cut.error().asset, std::optional(StudioAssetError::downloadFailed));
    QVERIFY(!QFile::exists(local));

    // The cut closed the earlier connection, so the retry goes over a new one that carries no cut
    // mark.
    const auto whole = QCoro::waitFor(StudioAssetService::ensureLocalFile(remote));
    QVERIFY(whole);
    QFile downloaded(*whole);
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QCOMPARE(downloaded.readAll(), content);
}

void TestBackendAssets::pathsFromRecordsStayInTheFolder()
{
    QDir().mkpath(attachmentsFolder());
    const QString outside = m_fixture.dir.filePath(QStringLiteral("secret.txt"));
    writeFile(outside, 10);
    // The link lies inside the folder but leads to a file outside it.
    QVERIFY(QFile::link(outside, QDir(attachmentsFolder()).filePath(QStringLiteral("link.txt"))));

    Attachment viaLink;
    viaLink.id = QUuid::createUuid();
    viaLink.filename = QStringLiteral("link.txt");
    viaLink.localPath = QStringLiteral("Attachments/link.txt");
    // The path's text stays within the folder, so comparing text alone would accept it; the link's
    // target has to count.
    QVERIFY(!StudioAssetService::containedLocalPath(viaLink));
    Attachment climbing = viaLink;
    // From Documents, the first ".." leads back out of Attachments and the second above Documents
    // itself.
    climbing.localPath = QStringLiteral("Attachments/../../secret.txt");
    QCOMPARE(QCoro::waitFor(StudioAssetService::ensureLocalFile(climbing)).error().asset,
             std::optional(StudioAssetError::localStorageUnavailable));

    StudioDocument document;
    document.id = QUuid::createUuid();
    document.attachments = {viaLink};
    m_fixture.proxy->clearRequests();
    // No account is needed: an attachment that leads outside must be left out before a request is
    // made.
    QVERIFY(QCoro::waitFor(StudioAssetService::uploadPendingAssets(document, QUuid::createUuid()))
                .isEmpty());
    QVERIFY(m_fixture.proxy->requests().isEmpty());
    // Removes the link, not the file it points to. QFile::link does not overwrite, so a leftover
    // link would make the next run fail.
    QFile::remove(QDir(attachmentsFolder()).filePath(QStringLiteral("link.txt")));
}

void TestBackendAssets::housekeeping()
{
    // Earlier tests leave imported files here, and the counts below are exact. With no folder the
    // cleanup must return 0 and not create one.
    QDir(attachmentsFolder()).removeRecursively();
    QCOMPARE(StorageManager::cleanOrphanedAttachments(QList<StudioDocument>{}), 0);
    QVERIFY(!QFileInfo::exists(attachmentsFolder()));

    // Creates the attachments folder as well as the subfolder.
    QDir().mkpath(attachmentsFolder() + QStringLiteral("/folder"));
    const QDir folder(attachmentsFolder());
    writeFile(folder.filePath(QStringLiteral("KEEP_a.txt")), 1);
    writeFile(folder.filePath(QStringLiteral("orphan.txt")), 1);
    writeFile(folder.filePath(QStringLiteral(".hidden")), 1);
    writeFile(folder.filePath(QStringLiteral("folder/inner.txt")), 1);
    // A link to a folder outside: the link goes, never what it points to.
    const QString outside = m_fixture.dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    writeFile(outside + QStringLiteral("/precious.txt"), 1);
    QVERIFY(QFile::link(outside, folder.filePath(QStringLiteral("linked"))));

    StudioDocument document;
    Attachment kept;
    kept.localPath = QStringLiteral("Attachments/KEEP_a.txt");
    Attachment wrongCase;
    // Differs from the real prefix in its first letter's case, so it must not protect orphan.txt.
    wrongCase.localPath = QStringLiteral("attachments/orphan.txt");
    document.attachments = {kept, wrongCase};

    // A list that did not load protects everything.
    QCOMPARE(StorageManager::cleanOrphanedAttachments(std::nullopt), 0);
    // The five are KEEP_a.txt, orphan.txt, .hidden, folder and linked. inner.txt lies one level
    // down, and without the Hidden flag .hidden would be missed.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 5);

    // Four go: orphan.txt, .hidden, folder and linked. The folder counts once, together with the
    // file inside it.
    QCOMPARE(StorageManager::cleanOrphanedAttachments(QList<StudioDocument>{document}), 4);
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("KEEP_a.txt")});
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));

    // A list that loaded but is empty protects nothing, unlike nullopt, so KEEP_a.txt goes now;
    // the second run finds nothing left and returns 0.
    QCOMPARE(StorageManager::cleanOrphanedAttachments(QList<StudioDocument>{}), 1);
    QCOMPARE(StorageManager::cleanOrphanedAttachments(QList<StudioDocument>{}), 0);
}

void TestBackendAssets::roomForSaves()
{
    // An unknown amount of space becomes 0 and fails the check.
    QVERIFY(StorageManager::availableDiskSpace().value_or(0) > 0);
    // The free space must exceed size plus headroom: equal is refused, one byte more is enough.
    // Unknown space counts as fitting, so saving is not blocked when the system gives no figure.
    QVERIFY(!StorageManager::fits(10, 10 + StorageManager::saveHeadroom));
    QVERIFY(StorageManager::fits(10, 10 + StorageManager::saveHeadroom + 1));
    QVERIFY(StorageManager::fits(10, std::nullopt));
}

WORKLOOM_TEST_GUILESS_MAIN(TestBackendAssets)
#include "tst_backend_assets.moc"
