// The offline queue's file: its form, its protection, and what happens to a file that does
// not load. Replays against the server are in tst_backend_replay.
#include "TestMain.h"
#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "models/JsonCoding.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestBackendOutboxFile final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void missingOrEmptyFile();
    void roundTripKeepsBytesAndLeavesOutAbsentKeys();
    void fileIsOwnerOnly();
    void badElementKeepsCorruptedCopy_data();
    void badElementKeepsCorruptedCopy();
    void laterFailureNeverOverwritesTheCopy();
    void clearLeavesEmptyArray();
    void changesOfOneTurnAreWrittenOnce_data();
    void changesOfOneTurnAreWrittenOnce();
    void noReplayWithoutAccessToken();
    void sharedQueueIsWrittenWhenTheProcessEnds();
    void queueEndingTheProcess();
    void failedWriteIsWrittenByTheNextFlush();
    void randomStepsKeepTheFileAsTheQueue_data();
    void randomStepsKeepTheFileAsTheQueue();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("sync_outbox.json")); }
    QString corruptedPath() const
    {
        return m_dir->filePath(QStringLiteral("sync_outbox.corrupted.json"));
    }
};

void TestBackendOutboxFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestBackendOutboxFile::missingOrEmptyFile()
{
    SyncOutbox none(path());
    QVERIFY(none.ops().isEmpty());
    QVERIFY(!QFile::exists(path()));

    writeAll(path(), "[]");
    SyncOutbox empty(path());
    QVERIFY(empty.ops().isEmpty());
    QVERIFY(empty.corruptedCopyPath().isEmpty());
}

void TestBackendOutboxFile::roundTripKeepsBytesAndLeavesOutAbsentKeys()
{
    const QByteArray body("{\"name\":\"Zo\xc3\xab\",\"raw\":\"\\u0000\"}");
    {
        SyncOutbox outbox(path());
        outbox.append({QStringLiteral("POST"), QStringLiteral("clients"), body, std::nullopt, 0});
        outbox.append({QStringLiteral("POST"), QStringLiteral("user_settings?on_conflict=user_id"),
                       QByteArray("{}"), QStringLiteral("resolution=merge-duplicates"), 3});
        outbox.append({QStringLiteral("PATCH"), QStringLiteral("tasks?id=eq.X"), std::nullopt,
                       std::nullopt, 0});
    }
    const QJsonArray array = QJsonDocument::fromJson(readAll(path())).array();
    QCOMPARE(array.size(), 3);
    QVERIFY(!array.at(0).toObject().contains(QStringLiteral("prefer")));
    QVERIFY(!array.at(2).toObject().contains(QStringLiteral("body")));
    QCOMPARE(array.at(0).toObject().value(QStringLiteral("body")).toString(),
             QString::fromLatin1(body.toBase64()));

    SyncOutbox reloaded(path());
    const QList<SyncOutbox::Op> ops = reloaded.ops();
    QCOMPARE(ops.size(), 3);
    QCOMPARE(ops.at(0).body, std::optional<QByteArray>(body));
    QCOMPARE(ops.at(1).prefer,
             std::optional<QString>(QStringLiteral("resolution=merge-duplicates")));
    QCOMPARE(ops.at(1).attempts, 3);
    QCOMPARE(ops.at(2).method, QStringLiteral("PATCH"));
    QVERIFY(!ops.at(2).body);
}

void TestBackendOutboxFile::fileIsOwnerOnly()
{
    SyncOutbox outbox(path());
    outbox.append(
        {QStringLiteral("POST"), QStringLiteral("clients"), QByteArray("{}"), std::nullopt, 0});
    outbox.flush();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFile::permissions(path()) & others, QFileDevice::Permissions());
    QVERIFY(QFile::permissions(path()) & QFileDevice::ReadOwner);
}

void TestBackendOutboxFile::badElementKeepsCorruptedCopy_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("element without attempts") << QByteArray(
        R"([{"method":"POST","path":"a","attempts":0},{"method":"POST","path":"b"}])");
    QTest::newRow("body not base64")
        << QByteArray(R"([{"method":"POST","path":"a","body":"***","attempts":0}])");
    QTest::newRow("malformed JSON") << QByteArray(R"([{"method":)");
    QTest::newRow("negative attempts")
        << QByteArray(R"([{"method":"POST","path":"a","attempts":-1}])");
}

void TestBackendOutboxFile::badElementKeepsCorruptedCopy()
{
    QFETCH(QByteArray, content);
    writeAll(path(), content);

    SyncOutbox outbox(path());
    QVERIFY(outbox.ops().isEmpty());
    QCOMPARE(outbox.corruptedCopyPath(), corruptedPath());
    QCOMPARE(readAll(corruptedPath()), content);
    QCOMPARE(QFile::permissions(corruptedPath())
                 & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    // The file itself stays as it was until the next change is saved.
    QCOMPARE(readAll(path()), content);

    outbox.append({QStringLiteral("POST"), QStringLiteral("c"), std::nullopt, std::nullopt, 0});
    QCOMPARE(SyncOutbox(path()).ops().size(), 1);
    QCOMPARE(readAll(corruptedPath()), content);
}

void TestBackendOutboxFile::laterFailureNeverOverwritesTheCopy()
{
    writeAll(path(), "[1]");
    SyncOutbox first(path());
    writeAll(path(), "[2]");
    SyncOutbox second(path());

    QCOMPARE(readAll(corruptedPath()), QByteArray("[1]"));
    QVERIFY(second.corruptedCopyPath() != corruptedPath());
    QCOMPARE(readAll(second.corruptedCopyPath()), QByteArray("[2]"));
}

void TestBackendOutboxFile::clearLeavesEmptyArray()
{
    SyncOutbox outbox(path());
    outbox.append(
        {QStringLiteral("POST"), QStringLiteral("clients"), std::nullopt, std::nullopt, 0});
    outbox.clear();
    QVERIFY(outbox.ops().isEmpty());
    outbox.flush();
    QCOMPARE(readAll(path()), QByteArray("[]"));
}

void TestBackendOutboxFile::changesOfOneTurnAreWrittenOnce_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("turns");
    QTest::newRow("one change") << 1 << 1;
    QTest::newRow("a first sync's worth in one turn") << 3000 << 1;
    QTest::newRow("three turns of 400") << 1200 << 3;
}

// A first sync offline queues every record; the queue file is written once a turn of the event
// loop, whole and in order, not once a change.
void TestBackendOutboxFile::changesOfOneTurnAreWrittenOnce()
{
    QFETCH(int, changes);
    QFETCH(int, turns);
    QList<SyncOutbox::Op> expected;
    {
        SyncOutbox outbox(path());
        for (int turn = 0; turn < turns; ++turn) {
            for (int i = 0; i < changes / turns; ++i) {
                const int n = turn * (changes / turns) + i;
                SyncOutbox::Op op{
                    QStringLiteral("PATCH"), QStringLiteral("tasks?id=eq.%1").arg(n % 7),
                    QByteArray("{\"n\":") + QByteArray::number(n) + '}', std::nullopt, 0};
                outbox.append(op);
                expected.append(op);
            }
            // A replaced change keeps its place.
            SyncOutbox::Op newer = expected.first();
            newer.attempts += 1;
            QVERIFY(outbox.replace(expected.first(), newer));
            expected.first() = newer;
            QCoreApplication::processEvents();
        }
        outbox.flush();
        QCOMPARE(outbox.snapshotsForTesting(), turns);
        QCOMPARE(outbox.ops(), expected);
        // Read as another process would find it.
        Result<QList<SyncOutbox::Op>> onDisk = Json::decodeArray<SyncOutbox::Op>(readAll(path()));
        QVERIFY(onDisk);
        QCOMPARE(*onDisk, expected);
        // One more change after the writes is written too.
        SyncOutbox::Op last{QStringLiteral("POST"), QStringLiteral("clients"), std::nullopt,
                            std::nullopt, 0};
        outbox.append(last);
        expected.append(last);
    }
    // Closing writes what the last turn left.
    QCOMPARE(SyncOutbox(path()).ops(), expected);
}

void TestBackendOutboxFile::noReplayWithoutAccessToken()
{
    // Nothing listens on port 9; with no token, nothing may even be tried.
    SupabaseManager::setBaseURLForTesting(QStringLiteral("http://127.0.0.1:9"));
    SupabaseManager::setAccessToken(std::nullopt);
    SyncOutbox outbox(path());
    outbox.append(
        {QStringLiteral("POST"), QStringLiteral("clients"), std::nullopt, std::nullopt, 0});
    QCoro::waitFor(outbox.drain());
    QCOMPARE(outbox.ops().size(), 1);
    QCOMPARE(outbox.ops().first().attempts, 0);
    QVERIFY(!outbox.isDraining());

    SyncOutbox empty(m_dir->filePath(QStringLiteral("other.json")));
    QCoro::waitFor(empty.drain());
    QVERIFY(!empty.isDraining());
    SupabaseManager::setBaseURLForTesting(std::nullopt);
}

// The app's own path: the one queue, made by shared(), with a change queued in the last turn
// and the process ending without another turn. The queue is written as the process ends.
void TestBackendOutboxFile::sharedQueueIsWrittenWhenTheProcessEnds()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"WORKLOOM_OUTBOX_CHILD"_s, m_dir->path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {u"tst_backend_outboxfile"_s, u"queueEndingTheProcess"_s});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QString queuePath = m_dir->filePath(u"Documents/sync_outbox.json"_s);
    const Result<QList<SyncOutbox::Op>> onDisk =
        Json::decodeArray<SyncOutbox::Op>(readAll(queuePath));
    QVERIFY(onDisk);
    QCOMPARE(onDisk->size(), qsizetype(1));
    QCOMPARE(onDisk->first().path, u"clients"_s);
}

// Run by the test above in a process of its own.
void TestBackendOutboxFile::queueEndingTheProcess()
{
    const QByteArray home = qgetenv("WORKLOOM_OUTBOX_CHILD");
    if (home.isEmpty())
        QSKIP("run by sharedQueueIsWrittenWhenTheProcessEnds");
    // The throwaway home the test runner made is gone before the process ends.
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    SyncOutbox::shared().append(
        {QStringLiteral("POST"), QStringLiteral("clients"), std::nullopt, std::nullopt, 0});
}

// A write that fails (no room, no rights) leaves the queue in memory; once the disk can be
// written again, flush() puts the queue as it is on disk.
void TestBackendOutboxFile::failedWriteIsWrittenByTheNextFlush()
{
    // A file where the queue's folder should be fails every write, even for root.
    const QString folder = m_dir->filePath(u"blocked"_s);
    writeAll(folder, "not a folder");
    const QString queuePath = QDir(folder).filePath(u"sync_outbox.json"_s);
    const SyncOutbox::Op op{QStringLiteral("POST"), QStringLiteral("clients"), std::nullopt,
                            std::nullopt, 0};
    {
        SyncOutbox outbox(queuePath);
        outbox.append(op);
        outbox.flush();
        QVERIFY(!QFile::exists(queuePath));
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        outbox.flush();
        QCOMPARE(SyncOutbox(queuePath).ops(), QList<SyncOutbox::Op>{op});
    }
    QCOMPARE(SyncOutbox(queuePath).ops(), QList<SyncOutbox::Op>{op});
}

void TestBackendOutboxFile::randomStepsKeepTheFileAsTheQueue_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 7u, 42u, 1234u, 99991u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

// Changes, clears, turns of the loop, and the queue closed and opened again over its file (or
// a second one opened beside it): the file, whenever read, is whole and holds a state the
// queue has had, and once flushed or reopened, the queue as it is now. The model is a list.
void TestBackendOutboxFile::randomStepsKeepTheFileAsTheQueue()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    QList<SyncOutbox::Op> model;
    QList<QList<SyncOutbox::Op>> states{model};
    auto outbox = std::make_unique<SyncOutbox>(path());
    int next = 0;
    for (int step = 0; step < 400; ++step) {
        switch (random.bounded(9)) {
        case 0:
        case 1:
        case 2: {
            const SyncOutbox::Op op{QStringLiteral("PATCH"),
                                    QStringLiteral("tasks?id=eq.%1").arg(next % 5),
                                    QByteArray::number(next), std::nullopt, 0};
            ++next;
            outbox->append(op);
            model.append(op);
            break;
        }
        case 3:
            if (random.bounded(4) == 0) {
                outbox->clear();
                model.clear();
            }
            break;
        case 4:
            QCoreApplication::processEvents();
            break;
        case 5: {
            outbox->flush();
            if (!QFile::exists(path())) {
                QVERIFY(model.isEmpty()); // nothing written yet
                break;
            }
            const Result<QList<SyncOutbox::Op>> onDisk =
                Json::decodeArray<SyncOutbox::Op>(readAll(path()));
            QVERIFY(onDisk);
            QCOMPARE(*onDisk, model);
            break;
        }
        case 6:
            outbox.reset();
            outbox = std::make_unique<SyncOutbox>(path());
            QCOMPARE(outbox->ops(), model);
            break;
        case 7:
            QCOMPARE(SyncOutbox(path()).ops(), model);
            break;
        default: {
            const QByteArray bytes = readAll(path());
            if (bytes.isEmpty())
                break;
            const Result<QList<SyncOutbox::Op>> onDisk = Json::decodeArray<SyncOutbox::Op>(bytes);
            QVERIFY(onDisk);
            QVERIFY(states.contains(*onDisk));
            break;
        }
        }
        if (states.last() != model)
            states.append(model);
    }
    outbox.reset();
    QCOMPARE(SyncOutbox(path()).ops(), model);
}

WORKLOOM_TEST_GUILESS_MAIN(TestBackendOutboxFile)
#include "tst_backend_outboxfile.moc"
