/*
 * Exercises MoneyAuditLog on real files in temporary folders, then reads the outcome back both
 * through the log and as raw JSON. HOME and XDG_DATA_HOME are redirected once before the first
 * test, so the static log() call writes below a temporary home. The other tests pass their own
 * folder, renewed by init() before each test function and data row, together with a FixedClock
 * whose later changes the log sees. They rely on the log loading its file at the first record,
 * which is why a second log object is made wherever the file has to be read again.
 */
#include "TestMain.h"
#include "stores/MoneyAuditLog.h"

#include "models/Uuid.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so a match with
// non-empty bytes also shows that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held, since WriteOnly truncates it. The checks return from this
// helper alone: after a failure the test is marked failed, but its next line still runs.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Text that does not parse, or whose root is an object, comes back as an empty array. A size of 1
// therefore also shows that the file is a well-formed JSON array.
QJsonArray fileArray(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path)).array();
}

// One event with the seven keys the log writes, without the brackets of a list. Callers add them
// to get a one-event history, or leave them off to get the "object, not array" case. The platform
// stands last, so a test can cut it out together with the comma before it and still have valid
// JSON.
const QByteArray validEvent =
    R"({"id":"6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10","entityType":"invoice",)"
    R"("entityId":"0E5C4F5F-2B10-4C55-9A3E-6F1C1A527D1E","action":"marked sent",)"
    R"("summary":"#7 Acme","timestamp":100.5,"platform":"macOS"})";

} // namespace

class TestMoneyAuditLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void firstEventOfFreshInstall();
    void appendsInOrderToExistingHistory();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void laterFailureNeverReplacesEarlierCopy();
    void invalidTimeIsRefused();
    void failedWriteKeepsCache();

private:
    // Lives as long as the test object because the environment variables point into it.
    // firstEventOfFreshInstall() needs its data folder still untouched, so other tests should not
    // log to the default folder before it.
    QTemporaryDir m_home;
    // Optional so that init() can replace it: emplace() destroys the previous folder, with its
    // files, before making the next.
    std::optional<QTemporaryDir> m_dir;
};

void TestMoneyAuditLog::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Has to happen before anything asks for the default folder, otherwise the tests would write
    // into the data folder of whoever runs them.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + u"/data"_s).toLocal8Bit());
}

void TestMoneyAuditLog::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestMoneyAuditLog::firstEventOfFreshInstall()
{
    const QString folder = m_home.path() + u"/data/Workloom"_s;
    QCOMPARE(MoneyAuditLog::defaultFolder(), folder);
    // The folder must be absent here, or the file found below would not show that log() creates
    // the folder by itself.
    QVERIFY(!QFileInfo::exists(folder));

    const QUuid entity = Uuid::random();
    MoneyAuditLog::log(u"expense"_s, entity, u"created"_s, u"Train \u2014 \u00a312.5 (Travel)"_s);

    const QString path = folder + u"/money_audit_log.json"_s;
    const QJsonArray array = fileArray(path);
    QCOMPARE(array.size(), 1);
    const QJsonObject event = array.first().toObject();
    // QJsonObject returns its keys sorted, hence the alphabetical list. The comparison is exact,
    // so an added key fails as well as a dropped one.
    QCOMPARE(event.keys(), (QStringList{u"action"_s, u"entityId"_s, u"entityType"_s, u"id"_s,
                                        u"platform"_s, u"summary"_s, u"timestamp"_s}));
    QCOMPARE(event.value(u"entityId").toString(), Uuid::toText(entity));
    QCOMPARE(event.value(u"entityType").toString(), u"expense"_s);
    QCOMPARE(event.value(u"action").toString(), u"created"_s);
    QCOMPARE(event.value(u"summary").toString(), u"Train \u2014 \u00a312.5 (Travel)"_s);
    // The system it was written on, as it calls itself.
    QCOMPARE(event.value(u"platform").toString(), u"Linux"_s);
    QVERIFY(Uuid::fromText(event.value(u"id").toString()));
    // log() takes no clock, so the exact time is unknown and a lower bound has to do.
    QVERIFY(event.value(u"timestamp").toDouble() > 700000000.0); // after 2023, in 2001 seconds
    // Compact, as the platform encoder writes it.
    QVERIFY(!readAll(path).contains('\n'));
    // On Unix, Qt reports the owner's bits a second time as User bits when the file belongs to the
    // running user. Equality, not a mask, also rules out group, other and execute bits.
    QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

void TestMoneyAuditLog::appendsInOrderToExistingHistory()
{
    writeAll(m_dir->filePath(u"money_audit_log.json"_s), '[' + validEvent + ']');
    FixedClock clock(Date(5000.0));
    MoneyAuditLog log(m_dir->path(), clock);
    QVERIFY(log.events().isEmpty()); // read lazily, on the first event

    const QUuid a = Uuid::random();
    const QUuid b = Uuid::random();
    log.record(u"invoice"_s, a, u"marked paid"_s, u"#12 Acme \u2014 \u00a3100.00"_s);
    // Moves the time between the two records, so they are stamped 5000.0 and 5001.25 and can be
    // told apart below.
    clock.advance(1.25);
    log.record(u"recurring"_s, b, u"deleted"_s, u"Recurring for Acme removed"_s);

    QCOMPARE(log.events().size(), 3);
    // A fresh reader of the file sees the same history, oldest first.
    MoneyAuditLog reread(m_dir->path(), clock);
    // The new log reads the file only when it records something, so this fourth event is what
    // brings the first three into memory.
    reread.record(u"expense"_s, a, u"updated"_s, u"Train edited"_s);
    const QList<MoneyAuditEvent> events = reread.events();
    QCOMPARE(events.size(), 4);
    QCOMPARE(events[0].summary, u"#7 Acme"_s);
    QCOMPARE(events[0].timestamp, Date(100.5));
    QCOMPARE(events[1].entityId, a);
    QCOMPARE(events[1].action, u"marked paid"_s);
    QCOMPARE(events[1].timestamp, Date(5000.0));
    QCOMPARE(events[2].entityId, b);
    QCOMPARE(events[2].timestamp, Date(5001.25));
    QVERIFY(events[1].id != events[2].id);
    // Compares whole events, so the ids and times must come through the file unchanged and not
    // just the fields checked above.
    QCOMPARE(events.mid(0, 3), log.events());
}

void TestMoneyAuditLog::unreadableFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Well-formed JSON that lacks one key. A single event like this makes the whole file count as
    // unreadable; it is not skipped on its own.
    QByteArray noPlatform = validEvent;
    noPlatform.replace(R"(,"platform":"macOS")", "");
    QTest::newRow("event without platform") << '[' + noPlatform + ']';
    QTest::newRow("not JSON") << QByteArray("[{\"id\":");
    QTest::newRow("object, not array") << validEvent;
    // A file of zero bytes is a load error, unlike a missing file, which is a fresh start.
    QTest::newRow("empty file") << QByteArray();
}

void TestMoneyAuditLog::unreadableFileIsKeptAside()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->filePath(u"money_audit_log.json"_s);
    writeAll(path, bytes);
    // Registered before the record that triggers the load. QTest also fails the test if the
    // announced warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Money audit log load error: "_s));
    const FixedClock clock(Date(10.0));
    MoneyAuditLog log(m_dir->path(), clock);
    // Loads, sets the bad file aside, then starts a new history. The count of 1 below shows that
    // nothing from the old bytes is carried over.
    log.record(u"expense"_s, Uuid::random(), u"deleted"_s, u"Lunch \u2014 \u00a38.0"_s);

    QCOMPARE(log.events().size(), 1);
    QCOMPARE(fileArray(path).size(), 1);
    QCOMPARE(readAll(m_dir->filePath(u"money_audit_log.corrupted.json"_s)), bytes);
}

void TestMoneyAuditLog::laterFailureNeverReplacesEarlierCopy()
{
    const QString path = m_dir->filePath(u"money_audit_log.json"_s);
    const QString firstCopy = m_dir->filePath(u"money_audit_log.corrupted.json"_s);
    const FixedClock clock(Date(10.0));
    // One registration covers one message, and two loads fail below, so it is needed twice.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"load error"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"load error"_s));
    writeAll(path, "first bad");
    // A temporary log for each round, because a log that has already loaded would go on with its
    // cached events and not read the replaced file.
    MoneyAuditLog(m_dir->path(), clock).record(u"expense"_s, Uuid::random(), u"created"_s, u"a"_s);
    writeAll(path, "second bad");
    MoneyAuditLog(m_dir->path(), clock).record(u"expense"_s, Uuid::random(), u"created"_s, u"b"_s);

    QCOMPARE(readAll(firstCopy), QByteArray("first bad"));
    // The first copy keeps the plain name and the next one gets the number 2, so both sets of bad
    // bytes survive.
    QCOMPARE(readAll(m_dir->filePath(u"money_audit_log.corrupted-2.json"_s)),
             QByteArray("second bad"));
    QCOMPARE(fileArray(path).size(), 1);
}

void TestMoneyAuditLog::invalidTimeIsRefused()
{
    // A NaN time has no valid place in the history. The clock is not const, as the test corrects
    // it halfway through.
    FixedClock clock(Date(std::numeric_limits<double>::quiet_NaN()));
    MoneyAuditLog log(m_dir->path(), clock);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"event refused"_s));
    log.record(u"expense"_s, Uuid::random(), u"created"_s, u"bad clock"_s);
    QVERIFY(log.events().isEmpty());
    // The refusal comes before any write: not even an empty log file is left behind.
    QVERIFY(!QFileInfo::exists(log.filePath()));

    // The refused event does not poison the cache: the next one is written.
    clock.set(Date(20.0));
    log.record(u"expense"_s, Uuid::random(), u"created"_s, u"good clock"_s);
    QCOMPARE(fileArray(log.filePath()).size(), 1);
}

void TestMoneyAuditLog::failedWriteKeepsCache()
{
    // The log's folder cannot be made: a file stands in its place.
    const QString blocked = m_dir->filePath(u"Workloom"_s);
    writeAll(blocked, "not a folder");
    const FixedClock clock(Date(30.0));
    MoneyAuditLog log(blocked, clock);
    log.record(u"invoice"_s, Uuid::random(), u"deleted"_s, u"#1 A"_s);
    log.record(u"invoice"_s, Uuid::random(), u"deleted"_s, u"#2 B"_s);
    // Neither event could be written, yet both stay in memory: the second record adds to the first
    // and does not start over from the disk.
    QCOMPARE(log.events().size(), 2);
    QCOMPARE(readAll(blocked), QByteArray("not a folder"));
}

WORKLOOM_TEST_APPLESS_MAIN(TestMoneyAuditLog)
#include "tst_moneyauditlog.moc"
