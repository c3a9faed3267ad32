#include "TestMain.h"
#include "models/StoreFile.h"
#include "models/Uuid.h"
#include "models/WorkRecords.h"
#include "stores/ClientStore.h"
#include "stores/RecordFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <thread>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The lowest scheduling priority a Linux thread can take: the highest niceness.
[[maybe_unused]] constexpr int lowestPriority = 19;

#if defined(Q_OS_LINUX)
// The calling thread's own niceness (on Linux each thread has one).
int threadNiceness()
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}
#endif

Client makeClient(const QString& name)
{
    Client c;
    c.id = Uuid::random();
    c.name = name;
    c.contactName = u"Contact"_s;
    c.email = u"a@example.com"_s;
    c.address = u"1 High Street"_s;
    c.website = u"https://example.com"_s;
    c.notes = u"Notes"_s;
    c.updatedAt = Date(700000000.5);
    return c;
}

QByteArray encoded(const QList<Client>& clients)
{
    return Json::encodeArrayText(clients).value();
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray get(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

StoreFileOptions robust(const QString& dir)
{
    return StoreFileOptions{dir, u"clients.json"_s, StoreFileVariant::robust, true, {}, {}};
}

StoreFileOptions simple(const QString& dir, bool emptyWhenMissing, const QString& logName = {})
{
    return StoreFileOptions{
        dir, u"projects.json"_s, StoreFileVariant::simple, emptyWhenMissing, logName, {}};
}

} // namespace

class TestStoreFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void robustLoad_data()
    {
        QTest::addColumn<QByteArray>("main");     // "<none>" for no file
        QTest::addColumn<QByteArray>("backup");   // "<none>" for no file
        QTest::addColumn<QString>("expectNames"); // comma-separated
        QTest::addColumn<QByteArray>("expectMain");
        QTest::addColumn<bool>("expectBackupKept");
        QTest::addColumn<QByteArray>("expectCorrupted");

        const QByteArray good = encoded({makeClient(u"Main"_s)});
        const QByteArray backup = encoded({makeClient(u"Backup"_s)});
        const QByteArray none = "<none>";
        const QByteArray truncated = good.left(good.size() / 2);
        // Written by a later version: a key this one does not know, its own spacing.
        QByteArray newer = backup;
        newer.replace("[{", "[ {\"futureKey\": [1, 2], ");
        QTest::newRow("good main, stale backup deleted")
            << good << backup << u"Main"_s << good << false << none;
        QTest::newRow("missing main, backup restored and kept")
            << none << backup << u"Backup"_s << backup << true << none;
        QTest::newRow("missing main, newer backup restored byte for byte")
            << none << newer << u"Backup"_s << newer << true << none;
        QTest::newRow("truncated main, no backup: copy kept, [] written")
            << truncated << none << QString() << QByteArray("[]") << false << truncated;
        QTest::newRow("wrong type main, backup restored, damaged copy kept")
            << QByteArray(R"({"id":1})") << backup << u"Backup"_s << backup << true
            << QByteArray(R"({"id":1})");
        QTest::newRow("element missing a key")
            << QByteArray(R"([{"id":"6B9C0C5E-3B7A-4C1E-9F3A-2C1D2E3F4A5B","name":"X"}])") << none
            << QString() << QByteArray("[]") << false
            << QByteArray(R"([{"id":"6B9C0C5E-3B7A-4C1E-9F3A-2C1D2E3F4A5B","name":"X"}])");
        QTest::newRow("nothing at all: [] written")
            << none << none << QString() << QByteArray("[]") << false << none;
    }

    void robustLoad()
    {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, backup);
        QFETCH(QString, expectNames);
        QFETCH(QByteArray, expectMain);
        QFETCH(bool, expectBackupKept);
        QFETCH(QByteArray, expectCorrupted);

        const QString mainPath = m_dir->filePath(u"clients.json"_s);
        const QString backupPath = m_dir->filePath(u"clients.backup.json"_s);
        if (main != "<none>")
            put(mainPath, main);
        if (backup != "<none>")
            put(backupPath, backup);

        RecordFile<Client> file(robust(m_dir->path()));
        const std::optional<QList<Client>> loaded = file.load();
        QVERIFY(loaded);
        QStringList names;
        for (const Client& c : *loaded)
            names.append(c.name);
        QCOMPARE(names.join(u','), expectNames);
        // A file that loaded is left as it is; only "[]" is written by the load itself.
        file.flush();
        QCOMPARE(get(mainPath), expectMain);
        QCOMPARE(QFile::exists(backupPath), expectBackupKept);
        QCOMPARE(get(m_dir->filePath(u"clients.corrupted.json"_s)),
                 expectCorrupted == "<none>" ? QByteArray("<missing>") : expectCorrupted);
    }

    // A later failure never overwrites an earlier corrupted copy; the same damaged file
    // seen again is not copied twice.
    void corruptedCopiesAreNeverOverwritten()
    {
        const QString mainPath = m_dir->filePath(u"clients.json"_s);
        put(mainPath, "first damage");
        {
            RecordFile<Client> file(robust(m_dir->path()));
            file.save(file.load().value());
            file.flush();
        }
        put(mainPath, "second damage");
        for (int i = 0; i < 2; ++i) {
            RecordFile<Client> file(robust(m_dir->path()));
            QVERIFY(file.load());
        }
        QCOMPARE(get(m_dir->filePath(u"clients.corrupted.json"_s)), QByteArray("first damage"));
        QCOMPARE(get(m_dir->filePath(u"clients.corrupted-2.json"_s)), QByteArray("second damage"));
        QVERIFY(!QFile::exists(m_dir->filePath(u"clients.corrupted-3.json"_s)));
    }

    // The store takes the restored list without saving it: the file keeps the backup's
    // bytes, keys unknown here included, until a real change.
    void storeKeepsTheRestoredBytesUntilAChange()
    {
        const QString mainPath = m_dir->filePath(u"clients.json"_s);
        QByteArray backup = encoded({makeClient(u"Backup"_s)});
        backup.replace("[{", "[{\"futureKey\":true,");
        put(mainPath, "[{\"id\":");
        put(m_dir->filePath(u"clients.backup.json"_s), backup);
        {
            ClientStore store(m_dir->path());
            QCOMPARE(store.clients().size(), 1);
            store.flush();
            QCOMPARE(get(mainPath), backup);
        }
        ClientStore store(m_dir->path());
        store.flush();
        QCOMPARE(get(mainPath), backup);
        QVERIFY(store.addClient(makeClient(u"New"_s)));
        store.flush();
        QCOMPARE(Json::decodeArray<Client>(get(mainPath))->size(), 2);
    }

    void simpleLoad_data()
    {
        QTest::addColumn<bool>("emptyWhenMissing");
        QTest::newRow("silent") << true;
        QTest::newRow("printing") << false;
    }

    void simpleLoad()
    {
        QFETCH(bool, emptyWhenMissing);
        const QString mainPath = m_dir->filePath(u"projects.json"_s);
        {
            RecordFile<Project> file(simple(m_dir->path(), emptyWhenMissing));
            QCOMPARE(file.load().has_value(), emptyWhenMissing);
        }
        put(mainPath, "[{\"id\":");
        if (!emptyWhenMissing)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^ProjectStore load error: "_s));
        RecordFile<Project> file(simple(m_dir->path(), emptyWhenMissing,
                                        emptyWhenMissing ? QString() : u"ProjectStore"_s));
        QVERIFY(!file.load());
        // Left in place for the next change to replace, and kept aside first.
        QCOMPARE(get(mainPath), QByteArray("[{\"id\":"));
        QCOMPARE(get(m_dir->filePath(u"projects.corrupted.json"_s)), QByteArray("[{\"id\":"));
    }

    void writesAreOwnerOnlyAndFollowTheLatestSnapshot()
    {
        RecordFile<Client> file(robust(m_dir->path()));
        QList<Client> clients;
        for (int i = 0; i < 200; ++i) {
            clients.prepend(makeClient(QString::number(i)));
            file.save(clients);
        }
        file.flush();
        const QString mainPath = m_dir->filePath(u"clients.json"_s);
        const Result<QList<Client>> onDisk = Json::decodeArray<Client>(get(mainPath));
        QVERIFY(onDisk);
        QCOMPARE(onDisk->size(), 200);
        QCOMPARE(onDisk->first().name, u"199"_s);
        QCOMPARE(QFile::permissions(mainPath)
                     & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFileDevice::Permissions());
    }

    // The worker writes at a lower priority than the thread that saves, so that on a busy
    // processor a save of years of records does not hold back the window's next frame; as far
    // as the process can go, which is no further once the saver is already at the lowest (a
    // test run under nice 19). The save is still written whole.
    void writerStandsBackFromTheSavingThread_data()
    {
        QTest::addColumn<int>("saverAtLeast"); // the saving thread's niceness, at least
        QTest::newRow("as the tests run") << std::numeric_limits<int>::min();
        QTest::newRow("near the lowest") << 15;
        QTest::newRow("at the lowest") << lowestPriority;
    }

    void writerStandsBackFromTheSavingThread()
    {
#if defined(Q_OS_LINUX)
        QFETCH(int, saverAtLeast);
        int saverNiceness = 0;
        int writerNiceness = std::numeric_limits<int>::min();
        // A thread of its own, as lowering a thread's priority cannot be undone without
        // privileges; the writer's thread starts from the thread that first saves.
        std::thread saver([&] {
            if (threadNiceness() < saverAtLeast)
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), saverAtLeast);
            saverNiceness = threadNiceness();
            StoreFileWriter writer(robust(m_dir->path()));
            writer.submit([&writerNiceness](QByteArray& bytes, std::vector<QByteArray>&, QString*) {
                writerNiceness = threadNiceness();
                bytes = encoded({makeClient(u"Written"_s)});
                return true;
            });
            writer.flush();
        });
        saver.join();
        QVERIFY(saverNiceness >= saverAtLeast);
        const QString figures = u"writer %1, saver %2"_s.arg(writerNiceness).arg(saverNiceness);
        QVERIFY2(writerNiceness <= lowestPriority, qPrintable(figures));
        if (saverNiceness < lowestPriority)
            QVERIFY2(writerNiceness > saverNiceness, qPrintable(figures));
        else
            QVERIFY2(writerNiceness == lowestPriority, qPrintable(figures));
        const Result<QList<Client>> onDisk =
            Json::decodeArray<Client>(get(m_dir->filePath(u"clients.json"_s)));
        QVERIFY(onDisk);
        QCOMPARE(onDisk->first().name, u"Written"_s);
#else
        QSKIP("Thread priorities are read here on Linux only");
#endif
    }

    void failedMainWriteGoesToTheBackup()
    {
        // A directory in the main file's place makes every write of it fail.
        QVERIFY(QDir(m_dir->path()).mkdir(u"clients.json"_s));
        RecordFile<Client> file(robust(m_dir->path()));
        file.save({makeClient(u"Kept"_s)});
        file.flush();
        const Result<QList<Client>> backup =
            Json::decodeArray<Client>(get(m_dir->filePath(u"clients.backup.json"_s)));
        QVERIFY(backup);
        QCOMPARE(backup->first().name, u"Kept"_s);
    }

    void freeSpaceGuard_data()
    {
        QTest::addColumn<qint64>("extra"); // free space beyond size + margin
        QTest::addColumn<bool>("written");
        QTest::newRow("exactly size + margin") << qint64(0) << false;
        QTest::newRow("one byte more") << qint64(1) << true;
        QTest::newRow("unknown") << qint64(-1) << true;
    }

    void freeSpaceGuard()
    {
        QFETCH(qint64, extra);
        QFETCH(bool, written);
        const QList<Client> clients{makeClient(u"A"_s)};
        const qint64 size = encoded(clients).size();
        StoreFileOptions options = robust(m_dir->path());
        options.availableSpace = [=]() -> std::optional<qint64> {
            if (extra < 0)
                return std::nullopt;
            return size + StoreFiles::freeSpaceMargin + extra;
        };
        RecordFile<Client> file(options);
        file.save(clients);
        file.flush();
        QCOMPARE(QFile::exists(m_dir->filePath(u"clients.json"_s)), written);
    }

    // Large saves are encoded in slices on several threads; the file holds the one-pass text
    // whatever the slicing, also after a larger save left its slices behind.
    void savesWriteTheOnePassText_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << 0;
        QTest::newRow("a few") << 3;
        QTest::newRow("just below slicing") << 4095;
        QTest::newRow("two slices of 2048") << 4096;
        QTest::newRow("uneven last slice") << 6145;
        QTest::newRow("many slices") << 20001;
    }

    void savesWriteTheOnePassText()
    {
        QFETCH(int, count);
        const auto clients = [](int n, const QString& stem) {
            QList<Client> out;
            for (int i = 0; i < n; ++i)
                out.append(makeClient(stem + QString::number(i)));
            return out;
        };
        const QList<Client> records = clients(count, u"Caf\u00e9 \"N\"\n\U0001F4B7 "_s);
        RecordFile<Client> file(robust(m_dir->path()));
        file.save(clients(24000, u"Earlier "_s));
        file.flush();
        file.save(records);
        file.flush();
        QCOMPARE(get(m_dir->filePath(u"clients.json"_s)), encoded(records));
    }

    // The first bad element in array order is the one named, as the serial writer names it,
    // and the file keeps what it held.
    void failedSaveNamesTheFirstBadElement_data()
    {
        QTest::addColumn<QList<int>>("bad");
        QTest::newRow("late element") << QList<int>{19990};
        QTest::newRow("in two later slices") << QList<int>{9000, 17500};
        QTest::newRow("in the first slice and a later one") << QList<int>{5, 15000};
    }

    void failedSaveNamesTheFirstBadElement()
    {
        QFETCH(QList<int>, bad);
        QList<Client> clients;
        for (int i = 0; i < 20001; ++i)
            clients.append(makeClient(QString::number(i)));
        for (const int i : bad)
            clients[i].updatedAt = Date(std::numeric_limits<double>::infinity());
        const Result<QByteArray> serial = Json::encodeArrayText(clients);
        QVERIFY(!serial);
        const QString index = u"[%1]"_s.arg(bad.first());
        QVERIFY2(serial.errorMessage().contains(index), qPrintable(serial.errorMessage()));

        StoreFileOptions options = robust(m_dir->path());
        options.logName = u"clients"_s;
        RecordFile<Client> file(options);
        file.save({makeClient(u"Kept"_s)});
        file.flush();
        const QString mainPath = m_dir->filePath(u"clients.json"_s);
        const QByteArray kept = get(mainPath);
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(u"clients save error: "_s + serial.errorMessage()));
        file.save(clients);
        file.flush();
        QCOMPARE(get(mainPath), kept);
        QVERIFY(!QFile::exists(m_dir->filePath(u"clients.backup.json"_s)));
    }

    // A writer killed at any moment leaves a file that loads: the old one or the new one. The
    // kill comes once the writer has reported a random number of saves, so it lands inside a
    // later save whatever the machine's speed.
    void killedWriterLeavesALoadableFile()
    {
        const QString helper = QCoreApplication::applicationDirPath() + u"/storefile_writer"_s;
        QVERIFY(QFile::exists(helper));
        auto* random = QRandomGenerator::global();
        for (int round = 0; round < 25; ++round) {
            QProcess writer;
            writer.start(helper, {m_dir->path()});
            QVERIFY(writer.waitForStarted());
            const int saves = static_cast<int>(random->bounded(1, 8));
            for (int reported = 0; reported < saves;) {
                if (writer.canReadLine()) {
                    QVERIFY(writer.readLine().startsWith("saved "));
                    ++reported;
                } else {
                    QVERIFY2(writer.waitForReadyRead(30000), "the writer stopped saving");
                }
            }
            writer.kill(); // SIGKILL
            QVERIFY(writer.waitForFinished());

            const QString mainPath = m_dir->filePath(u"clients.json"_s);
            QVERIFY(QFile::exists(mainPath));
            const Result<QList<Client>> onDisk = Json::decodeArray<Client>(get(mainPath));
            QVERIFY2(onDisk, qPrintable(onDisk.errorMessage()));
            RecordFile<Client> file(robust(m_dir->path()));
            QVERIFY(file.load());
            QVERIFY(!QFile::exists(m_dir->filePath(u"clients.corrupted.json"_s)));
        }
    }

private:
    std::optional<QTemporaryDir> m_dir;
};

WORKLOOM_TEST_GUILESS_MAIN(TestStoreFile)
#include "tst_storefile.moc"
