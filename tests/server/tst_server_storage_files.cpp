// Black-box tests of the storage bucket's files on disk: the folders deletes leave empty, uploads
// and deletes that the server's death or a lost file cuts short between their steps, and what a
// start clears.
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ServerTest;

class TstServerStorageFiles final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptiedFoldersFreeTheirNames_data();
    void emptiedFoldersFreeTheirNames();
    void interruptedUploadsLeaveOneWholeObject_data();
    void interruptedUploadsLeaveOneWholeObject();
    void interruptedDeletesLeaveNoFileBehind_data();
    void interruptedDeletesLeaveNoFileBehind();
    void lostStagedFileLeavesNoRowThatLies_data();
    void lostStagedFileLeavesNoRowThatLies();
    void leftoverScratchFilesGoAtStart();
    void stagedFileIsNamedWhenItsFolderIsSynced();
    void deleteAnsweredWithAnErrorIsUndone_data();
    void deleteAnsweredWithAnErrorIsUndone();

private:
    static QString objectUrl(const TestServer& server, const QString& name);
    static TestReply upload(const TestServer& server, const TestUser& who, const QString& name,
                            const QByteArray& bytes, const QByteArray& type);
    static TestReply download(const TestServer& server, const TestUser& who, const QString& name);
    static TestReply removeMany(const TestServer& server, const TestUser& who,
                                const QStringList& names);
    // Every file under the data folder's storage, relative to the bucket folder.
    static QStringList storedFiles(const TestServer& server);
    // Restarts the server with it set to exit at `step` of the next upload or delete.
    static bool restartExitingAt(TestServer& server, const QByteArray& step);

    TestServer m_server;
    TestUser m_alice;
};

void TstServerStorageFiles::initTestCase()
{
    QVERIFY(m_server.start());
    auto alice = m_server.signUp(u"alice@example.com"_s, u"alice-pass"_s);
    QVERIFY(alice);
    m_alice = *alice;
}

QString TstServerStorageFiles::objectUrl(const TestServer& server, const QString& name)
{
    return server.url() + u"/storage/v1/object/studio-files/"
           + QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
}

TestReply TstServerStorageFiles::upload(const TestServer& server, const TestUser& who,
                                        const QString& name, const QByteArray& bytes,
                                        const QByteArray& type)
{
    return testRequest("POST", objectUrl(server, name), bytes,
                       {{"apikey", server.anonKey().toUtf8()},
                        {"Authorization", "Bearer " + who.accessToken.toUtf8()},
                        {"Content-Type", type},
                        {"x-upsert", "true"}});
}

TestReply TstServerStorageFiles::download(const TestServer& server, const TestUser& who,
                                          const QString& name)
{
    return testRequest("GET", objectUrl(server, name), {},
                       {{"apikey", server.anonKey().toUtf8()},
                        {"Authorization", "Bearer " + who.accessToken.toUtf8()}});
}

TestReply TstServerStorageFiles::removeMany(const TestServer& server, const TestUser& who,
                                            const QStringList& names)
{
    return testRequest("DELETE", server.url() + u"/storage/v1/object/studio-files"_s,
                       json(QJsonObject{{u"prefixes"_s, QJsonArray::fromStringList(names)}}),
                       auth(server, who.accessToken));
}

QStringList TstServerStorageFiles::storedFiles(const TestServer& server)
{
    const QDir bucket(server.dataDir() + u"/storage/studio-files"_s);
    QStringList files;
    QDirIterator it(server.dataDir() + u"/storage"_s, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << bucket.relativeFilePath(it.next());
    files.sort();
    return files;
}

bool TstServerStorageFiles::restartExitingAt(TestServer& server, const QByteArray& step)
{
    qputenv("WORKLOOM_TEST_STORAGE_EXIT_AT", step);
    const bool restarted = server.restart();
    qunsetenv("WORKLOOM_TEST_STORAGE_EXIT_AT");
    return restarted;
}

void TstServerStorageFiles::emptiedFoldersFreeTheirNames_data()
{
    QTest::addColumn<bool>("together"); // one request for both objects, else one each
    QTest::newRow("deleted one by one") << false;
    QTest::newRow("deleted together") << true;
}

// A folder the deletes empty goes with them, up to the owner's own folder, so its name can
// hold an object again.
void TstServerStorageFiles::emptiedFoldersFreeTheirNames()
{
    QFETCH(bool, together);
    const QString owner = m_alice.userId;
    const QString fold = owner + u'/' + newId().toLower() + u"/fold/"_s;
    const QStringList gone{fold + u"gone/x.txt"_s, fold + u"gone/deeper/z.txt"_s};
    for (const QString& name : gone)
        QCOMPARE(upload(m_server, m_alice, name, "going", "text/plain").status, 200);
    QCOMPARE(upload(m_server, m_alice, fold + u"kept.txt"_s, "kept", "text/plain").status, 200);

    if (together) {
        QCOMPARE(array(removeMany(m_server, m_alice, gone)).size(), 2);
    } else {
        for (const QString& name : gone)
            QCOMPARE(testRequest("DELETE", objectUrl(m_server, name), {},
                                 auth(m_server, m_alice.accessToken))
                         .status,
                     200);
    }
    const QString bucket = m_server.dataDir() + u"/storage/studio-files/"_s;
    QVERIFY(!QFileInfo::exists(bucket + fold + u"gone"_s));
    QCOMPARE(download(m_server, m_alice, fold + u"kept.txt"_s).body, QByteArray("kept"));
    const TestReply r = upload(m_server, m_alice, fold + u"gone"_s, "a file now", "text/plain");
    QVERIFY2(r.status == 200, r.body.constData());
    QCOMPARE(download(m_server, m_alice, fold + u"gone"_s).body, QByteArray("a file now"));

    // Emptied to the top: the folders go, the owner's own stays.
    QCOMPARE(array(removeMany(m_server, m_alice, {fold + u"gone"_s, fold + u"kept.txt"_s})).size(),
             2);
    QVERIFY(!QFileInfo::exists(bucket + fold.section(u'/', 0, 1)));
    QVERIFY(QFileInfo(bucket + owner).isDir());
}

void TstServerStorageFiles::interruptedUploadsLeaveOneWholeObject_data()
{
    QTest::addColumn<QByteArray>("step"); // where the server dies
    QTest::addColumn<bool>("replacing");  // an object of that name is there before
    QTest::addColumn<bool>("newKept");    // the new upload is what the restarted server holds
    QTest::newRow("bytes written, new name") << QByteArray("staged") << false << false;
    QTest::newRow("bytes written, replacing") << QByteArray("staged") << true << false;
    QTest::newRow("row committed, new name") << QByteArray("committed") << false << true;
    QTest::newRow("row committed, replacing") << QByteArray("committed") << true << true;
    QTest::newRow("file in place, new name") << QByteArray("renamed") << false << true;
    QTest::newRow("file in place, replacing") << QByteArray("renamed") << true << true;
}

// The server exits at once at a step of an upload; started again on the same data folder it
// holds either the old object or the new one whole, its row matching its bytes, and no other
// file.
void TstServerStorageFiles::interruptedUploadsLeaveOneWholeObject()
{
    QFETCH(QByteArray, step);
    QFETCH(bool, replacing);
    QFETCH(bool, newKept);
    TestServer server;
    QVERIFY(server.start());
    const auto user = server.signUp(u"crash@example.com"_s, u"crash-pass"_s);
    QVERIFY(user);
    const QString name = user->userId + u"/docs/report.pdf"_s;
    const QByteArray oldBytes = "old text, shorter";
    const QByteArray newBytes = "%PDF-1.7 the new version, longer than the old";
    if (replacing)
        QCOMPARE(upload(server, *user, name, oldBytes, "text/plain").status, 200);

    qputenv("WORKLOOM_TEST_STORAGE_EXIT_AT", step);
    const bool restarted = server.restart();
    qunsetenv("WORKLOOM_TEST_STORAGE_EXIT_AT");
    QVERIFY(restarted);
    QCOMPARE(upload(server, *user, name, newBytes, "application/pdf").status, 0);
    QTRY_VERIFY(!server.isRunning());
    QVERIFY(server.restart());

    const bool present = newKept || replacing;
    const QByteArray bytes = newKept ? newBytes : oldBytes;
    const TestReply r = download(server, *user, name);
    if (!present) {
        QCOMPARE(object(r).value(u"code"_s).toString(), u"NoSuchKey"_s);
        QCOMPARE(storedFiles(server), QStringList());
        return;
    }
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, bytes);
    const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    QCOMPARE(r.header("ETag"), '"' + md5 + '"');
    QCOMPARE(r.header("Content-Type"),
             newKept ? QByteArray("application/pdf") : QByteArray("text/plain"));
    QCOMPARE(storedFiles(server), QStringList{name});
    const QJsonObject row = array(removeMany(server, *user, {name})).at(0).toObject();
    QCOMPARE(row.value(u"metadata"_s).toObject().value(u"size"_s).toInteger(), bytes.size());
}

void TstServerStorageFiles::interruptedDeletesLeaveNoFileBehind_data()
{
    QTest::addColumn<QByteArray>("step"); // where the server dies
    QTest::addColumn<bool>("together");   // one request for both objects, else one object
    QTest::addColumn<bool>("gone");       // the restarted server holds no such object
    for (const bool together : {false, true}) {
        const char* how = together ? ", two together" : ", one";
        QTest::addRow("row removed, not committed%s", how)
            << QByteArray("removal-recorded") << together << false;
        QTest::addRow("removal committed%s", how)
            << QByteArray("removal-committed") << together << true;
        QTest::addRow("file removed%s", how) << QByteArray("removal-unlinked") << together << true;
    }
}

// The server exits at once at a step of a delete; started again on the same data folder it
// holds the objects whole, or neither their rows nor their files, and the folders they emptied
// are gone, so the name can hold an object again.
void TstServerStorageFiles::interruptedDeletesLeaveNoFileBehind()
{
    QFETCH(QByteArray, step);
    QFETCH(bool, together);
    QFETCH(bool, gone);
    TestServer server;
    QVERIFY(server.start());
    const auto user = server.signUp(u"deleting@example.com"_s, u"delete-pass"_s);
    QVERIFY(user);
    const QString fold = user->userId + u"/fold"_s;
    const QStringList names = together ? QStringList{fold + u"/a.txt"_s, fold + u"/sub/b.txt"_s}
                                       : QStringList{fold + u"/a.txt"_s};
    for (const QString& name : names)
        QCOMPARE(upload(server, *user, name, name.toUtf8(), "text/plain").status, 200);

    QVERIFY(restartExitingAt(server, step));
    const TestReply cut = together ? removeMany(server, *user, names)
                                   : testRequest("DELETE", objectUrl(server, names.first()), {},
                                                 auth(server, user->accessToken));
    QCOMPARE(cut.status, 0);
    QTRY_VERIFY(!server.isRunning());
    QVERIFY(server.restart());

    for (const QString& name : names) {
        const TestReply r = download(server, *user, name);
        if (gone) {
            QCOMPARE(object(r).value(u"code"_s).toString(), u"NoSuchKey"_s);
        } else {
            QCOMPARE(r.status, 200);
            QCOMPARE(r.body, name.toUtf8());
        }
    }
    QStringList files = gone ? QStringList() : names;
    files.sort();
    QCOMPARE(storedFiles(server), files);
    if (!gone)
        return;
    QCOMPARE(array(removeMany(server, *user, names)).size(), 0);
    const TestReply r = upload(server, *user, fold, "a file now", "text/plain");
    QVERIFY2(r.status == 200, r.body.constData());
    QCOMPARE(download(server, *user, fold).body, QByteArray("a file now"));
}

void TstServerStorageFiles::lostStagedFileLeavesNoRowThatLies_data()
{
    QTest::addColumn<bool>("replacing");      // an object of that name is there before
    QTest::addColumn<QByteArray>("inPlace");  // what the object's file holds by the restart
    QTest::addColumn<QByteArray>("expected"); // the object's bytes then; empty: no object
    QTest::addColumn<QByteArray>("type");
    const QByteArray oldBytes = "old text, shorter";
    QTest::newRow("new name") << false << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("replacing") << true << oldBytes << oldBytes << QByteArray("text/plain");
    QTest::newRow("replacing, the old file lost too")
        << true << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("replacing, other bytes in place")
        << true << QByteArray("bytes neither upload wrote")
        << QByteArray("bytes neither upload wrote") << QByteArray("application/pdf");
}

// An upload's row commits, then its staged file is lost before it moves into place (a power
// cut, or a hand). The restarted server keeps no row that tells of bytes that are not there:
// the old row comes back over the old bytes, or the row goes with its bytes, or it tells the
// bytes that are there.
void TstServerStorageFiles::lostStagedFileLeavesNoRowThatLies()
{
    QFETCH(bool, replacing);
    QFETCH(QByteArray, inPlace);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, type);
    TestServer server;
    QVERIFY(server.start());
    const auto user = server.signUp(u"lost@example.com"_s, u"lost-pass"_s);
    QVERIFY(user);
    const QString name = user->userId + u"/docs/report.pdf"_s;
    if (replacing)
        QCOMPARE(upload(server, *user, name, "old text, shorter", "text/plain").status, 200);

    QVERIFY(restartExitingAt(server, "committed"));
    QCOMPARE(
        upload(server, *user, name, "%PDF-1.7 the new version, longer", "application/pdf").status,
        0);
    QTRY_VERIFY(!server.isRunning());
    const QDir staging(server.dataDir() + u"/storage/staging"_s);
    const QStringList staged = staging.entryList(QDir::Files);
    QCOMPARE(staged.size(), 1);
    QVERIFY(QFile::remove(staging.filePath(staged.first())));
    const QString held = server.dataDir() + u"/storage/studio-files/"_s + name;
    if (inPlace.isEmpty()) {
        QFile::remove(held);
    } else {
        QFile file(held);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(inPlace);
    }
    QVERIFY(server.restart());

    const TestReply r = download(server, *user, name);
    const QJsonArray rows = array(removeMany(server, *user, {name}));
    if (expected.isEmpty()) {
        QCOMPARE(object(r).value(u"code"_s).toString(), u"NoSuchKey"_s);
        QCOMPARE(rows.size(), 0);
        QCOMPARE(storedFiles(server), QStringList());
        return;
    }
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, expected);
    const QByteArray md5 = QCryptographicHash::hash(expected, QCryptographicHash::Md5).toHex();
    QCOMPARE(r.header("ETag"), '"' + md5 + '"');
    QCOMPARE(r.header("Content-Type"), type);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toObject().value(u"metadata"_s).toObject().value(u"size"_s).toInteger(),
             expected.size());
}

// An older writer left scratch files ("\upload-" and six letters) beside objects when it died;
// a start clears them and the folders they alone kept, and leaves every object alone, one named
// like a scratch file too.
void TstServerStorageFiles::leftoverScratchFilesGoAtStart()
{
    TestServer server;
    QVERIFY(server.start());
    const auto user = server.signUp(u"scratch@example.com"_s, u"scratch-pass"_s);
    QVERIFY(user);
    const QString owner = user->userId;
    const QStringList objects{owner + u"/kept/a.txt"_s, owner + u"/upload-Ab12Cd"_s};
    for (const QString& name : objects)
        QCOMPARE(upload(server, *user, name, name.toUtf8(), "text/plain").status, 200);
    server.stop();

    const QString bucket = server.dataDir() + u"/storage/studio-files/"_s;
    const QStringList scratch{owner + u"/kept/\\upload-Qw3rTy"_s,
                              owner + u"/only/scratch/\\upload-x1Y2z3"_s,
                              owner + u"/\\upload-Zz9Zz9"_s};
    for (const QString& file : scratch) {
        QVERIFY(QDir().mkpath(QFileInfo(bucket + file).absolutePath()));
        QFile f(bucket + file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half an old upload");
    }
    QVERIFY(QDir().mkpath(bucket + owner + u"/emptied/deeper"_s));
    QVERIFY(server.restart());

    QStringList files = objects;
    files.sort();
    QCOMPARE(storedFiles(server), files);
    for (const QString& name : objects)
        QCOMPARE(download(server, *user, name).body, name.toUtf8());
    QVERIFY(!QFileInfo::exists(bucket + owner + u"/only"_s));
    QVERIFY(!QFileInfo::exists(bucket + owner + u"/emptied"_s));
    for (const QString& name : QStringList{owner + u"/only"_s, owner + u"/emptied"_s}) {
        const TestReply r = upload(server, *user, name, "a file now", "text/plain");
        QVERIFY2(r.status == 200, r.body.constData());
    }
}

// The server exits the moment the staging folder is synced: the staged file is in it by then,
// under a name, so that sync is the one that keeps the name the pending entry will give. The
// next start clears it, as no entry ever named it.
void TstServerStorageFiles::stagedFileIsNamedWhenItsFolderIsSynced()
{
    TestServer server;
    QVERIFY(server.start());
    const auto user = server.signUp(u"staged@example.com"_s, u"staged-pass"_s);
    QVERIFY(user);
    const QString name = user->userId + u"/docs/receipt.pdf"_s;
    const QByteArray bytes = "%PDF-1.7 a receipt";

    QVERIFY(restartExitingAt(server, "staging-synced"));
    QCOMPARE(upload(server, *user, name, bytes, "application/pdf").status, 0);
    QTRY_VERIFY(!server.isRunning());
    const QDir staging(server.dataDir() + u"/storage/staging"_s);
    const QStringList staged = staging.entryList(QDir::Files | QDir::Hidden | QDir::System);
    QCOMPARE(staged.size(), 1);
    QFile file(staging.filePath(staged.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);

    QVERIFY(server.restart());
    QCOMPARE(object(download(server, *user, name)).value(u"code"_s).toString(), u"NoSuchKey"_s);
    QCOMPARE(storedFiles(server), QStringList());
}

void TstServerStorageFiles::deleteAnsweredWithAnErrorIsUndone_data()
{
    QTest::addColumn<bool>("together"); // one request for both objects, else one object
    QTest::newRow("one") << false;
    QTest::newRow("two together") << true;
}

// The database reports a failed sync as a delete commits: the delete answers 500, and the
// objects stay, while the server runs and after it is stopped and started again (the log the
// failed commit wrote must not bring the delete back). A delete then goes through.
void TstServerStorageFiles::deleteAnsweredWithAnErrorIsUndone()
{
    QFETCH(bool, together);
    TestServer server;
    QVERIFY(server.start());
    const auto user = server.signUp(u"unsynced@example.com"_s, u"unsynced-pass"_s);
    QVERIFY(user);
    const QString fold = user->userId + u"/fold"_s;
    const QStringList names = together ? QStringList{fold + u"/a.txt"_s, fold + u"/sub/b.txt"_s}
                                       : QStringList{fold + u"/a.txt"_s};
    for (const QString& name : names)
        QCOMPARE(upload(server, *user, name, name.toUtf8(), "text/plain").status, 200);
    auto remove = [&] {
        return together ? removeMany(server, *user, names)
                        : testRequest("DELETE", objectUrl(server, names.first()), {},
                                      auth(server, user->accessToken));
    };
    auto allThere = [&] {
        for (const QString& name : names) {
            if (download(server, *user, name).body != name.toUtf8())
                return false;
        }
        return true;
    };

    qputenv("WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT", "removal-recorded");
    const bool restarted = server.restart();
    qunsetenv("WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT");
    QVERIFY(restarted);
    const TestReply refused = remove();
    QCOMPARE(refused.status, 500);
    QCOMPARE(object(refused).value(u"statusCode"_s).toString(), u"500"_s);
    QVERIFY(allThere());

    QVERIFY(server.restart());
    QVERIFY(allThere());
    QStringList files = names;
    files.sort();
    QCOMPARE(storedFiles(server), files);
    QCOMPARE(remove().status, 200);
    QVERIFY(server.restart());
    for (const QString& name : names)
        QCOMPARE(object(download(server, *user, name)).value(u"code"_s).toString(), u"NoSuchKey"_s);
    QCOMPARE(storedFiles(server), QStringList());
}

WORKLOOM_TEST_GUILESS_MAIN(TstServerStorageFiles)
#include "tst_server_storage_files.moc"
