#include "TestMain.h"
#include "models/MoneyRecords.h"
#include "models/Uuid.h"
#include "models/WorkRecords.h"
#include "stores/StoreMerge.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

std::optional<Date> at(double seconds)
{
    if (seconds < 0)
        return std::nullopt;
    return Date(seconds);
}

Project project(const QString& name, double updated, QUuid id = Uuid::random())
{
    return Project{id, name, at(updated)};
}

QStringList names(const QList<Project>& projects)
{
    QStringList out;
    for (const Project& p : projects)
        out.append(p.name);
    return out;
}

// The merge rules written out plainly, as the model the merge is checked against.
namespace Plain {

// Above zero when the local copy is the newer, below when the row is, zero for a tie. A row's
// whole-second time stands for all of its second; a missing time is the distant past.
int newer(std::optional<double> local, std::optional<double> row)
{
    if (!local || !row)
        return local ? 1 : row ? -1 : 0;
    const double mine = *row == std::floor(*row) ? std::floor(*local) : *local;
    return mine > *row ? 1 : mine < *row ? -1 : 0;
}

std::optional<double> seconds(const std::optional<Date>& date)
{
    if (!date)
        return std::nullopt;
    return date->secondsSinceReference();
}

template <typename T>
struct Merged
{
    QList<T> records;
    QSet<QUuid> pushBack;
    QSet<QUuid> localOnly;
};

} // namespace Plain

// What the generated sets vary of each record type: its text, and a field its row lacks.
QString& textOf(TimeEntry& entry)
{
    return entry.description;
}

QString& textOf(Invoice& invoice)
{
    return invoice.clientName;
}

const QString& textOf(const TimeEntry& entry)
{
    return entry.description;
}

const QString& textOf(const Invoice& invoice)
{
    return invoice.clientName;
}

void setRowless(TimeEntry&, const QString&) {}

void setRowless(Invoice& invoice, const QString& notes)
{
    invoice.notes = notes;
}

QString rowless(const TimeEntry&)
{
    return {};
}

QString rowless(const Invoice& invoice)
{
    return invoice.notes.value_or(QString());
}

template <typename T>
QStringList described(const QList<T>& records)
{
    QStringList out;
    for (const T& record : records) {
        const std::optional<double> at = Plain::seconds(record.updatedAt);
        out.append(record.id.toString() + u' ' + textOf(record) + u' ' + rowless(record) + u' '
                   + (at ? QString::number(*at, 'f', 3) : u"-"_s));
    }
    return out;
}

template <typename T>
QSet<QUuid> idsOf(const QList<T>& records)
{
    QSet<QUuid> out;
    for (const T& record : records)
        out.insert(record.id);
    return out;
}

template <typename T>
Plain::Merged<T> plainMerge(const QList<T>& local, const QList<T>& remote,
                            const QSet<QUuid>& deleted)
{
    Plain::Merged<T> out;
    QSet<QUuid> localIds;
    for (const T& mine : local) {
        localIds.insert(mine.id);
        if (deleted.contains(mine.id))
            continue;
        const auto row = std::find_if(remote.cbegin(), remote.cend(),
                                      [&mine](const T& r) { return r.id == mine.id; });
        if (row == remote.cend()) {
            out.records.append(mine);
            out.localOnly.insert(mine.id);
            continue;
        }
        const int newer =
            Plain::newer(Plain::seconds(mine.updatedAt), Plain::seconds(row->updatedAt));
        if (newer > 0) {
            out.records.append(mine);
            out.pushBack.insert(mine.id);
        } else if (newer == 0 && textOf(*row) == textOf(mine)) {
            out.records.append(mine);
        } else {
            // The row wins, bar the fields it has no column for.
            T winner = *row;
            setRowless(winner, rowless(mine));
            out.records.append(winner);
        }
    }
    for (const T& row : remote) {
        if (!localIds.contains(row.id))
            out.records.append(row);
    }
    return out;
}

// A seeded local list, table and tombstones: ids on one side or both, edited on either side
// (here also while the fetch was out: later than the row it read), tied, tombstoned, with and
// without times, in orders of their own.
template <typename T>
struct Sides
{
    QList<T> local;
    QList<T> remote;
    QSet<QUuid> deleted;
};

template <typename T>
Sides<T> generated(quint32 seed)
{
    QRandomGenerator random(seed);
    const auto pick = [&random](int n) {
        return static_cast<int>(random.bounded(n));
    };
    // Whole seconds, a fraction within the second, later seconds, none.
    const QList<double> localOffsets{0, 0.4, 1.3, 3, -1};
    const QList<double> rowOffsets{0, 0.6, 2, 3, -1};
    const auto at = [](double base, double offset) {
        return offset < 0 ? std::nullopt : std::optional<Date>(Date(base + offset));
    };
    Sides<T> out;
    const int count = 20 + pick(40);
    for (int i = 0; i < count; ++i) {
        T base;
        base.id = Uuid::random();
        const double time = 1000.0 + 10.0 * i;
        const QString index = QString::number(i);
        T mine = base;
        textOf(mine) = u"here "_s + index;
        setRowless(mine, u"note "_s + index);
        mine.updatedAt = at(time, localOffsets.at(pick(localOffsets.size())));
        T row = base;
        textOf(row) = pick(2) == 0 ? textOf(mine) : u"there "_s + index;
        row.updatedAt = at(time, rowOffsets.at(pick(rowOffsets.size())));
        switch (pick(6)) {
        case 0: // only here
            out.local.append(mine);
            break;
        case 1: // only on the server
            out.remote.append(row);
            break;
        case 2: // tombstoned, with a copy here or not
            if (pick(2) == 0)
                out.local.append(mine);
            out.deleted.insert(base.id);
            break;
        default: // on both sides
            out.local.append(mine);
            out.remote.append(row);
            break;
        }
    }
    for (qsizetype i = out.local.size() - 1; i > 0; --i)
        out.local.swapItemsAt(i, random.bounded(i + 1));
    for (qsizetype i = out.remote.size() - 1; i > 0; --i)
        out.remote.swapItemsAt(i, random.bounded(i + 1));
    return out;
}

template <typename T>
void checkAgainstPlainRules(quint32 seed)
{
    const Sides<T> sides = generated<T>(seed);
    const Plain::Merged<T> expected = plainMerge(sides.local, sides.remote, sides.deleted);
    const StoreMerge::Outcome<T> outcome =
        StoreMerge::newerWins(sides.local, sides.remote, sides.deleted);
    QCOMPARE(described(outcome.all()), described(expected.records));
    QCOMPARE(idsOf(outcome.pushBack), expected.pushBack);
    QCOMPARE(idsOf(outcome.localOnly), expected.localOnly);
    QCOMPARE(outcome.changed, described(expected.records) != described(sides.local));
}

} // namespace

class TestStoreMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newerWins_data()
    {
        QTest::addColumn<double>("local"); // -1: no updatedAt
        QTest::addColumn<double>("remote");
        QTest::addColumn<bool>("sameContent");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<bool>("pushed");

        QTest::newRow("remote later replaces") << 100.0 << 101.0 << false << u"remote"_s << false;
        QTest::newRow("local later is pushed back")
            << 101.0 << 100.0 << false << u"local"_s << true;
        QTest::newRow("remote with a date beats local without")
            << -1.0 << 5.0 << false << u"remote"_s << false;
        // A tie goes the same way on every computer: to the server's copy.
        QTest::newRow("exact tie goes to the server's copy")
            << 100.0 << 100.0 << false << u"remote"_s << false;
        QTest::newRow("both missing is a tie") << -1.0 << -1.0 << false << u"remote"_s << false;
        // The wire carries whole seconds: a local fraction within the row's second is a tie.
        QTest::newRow("local fraction within the row's second is a tie")
            << 100.75 << 100.0 << false << u"remote"_s << false;
        QTest::newRow("local fraction past the row's second is newer")
            << 101.25 << 100.0 << false << u"local"_s << true;
        // A row time that carries its fraction is compared exactly.
        QTest::newRow("row fraction later than the local time")
            << 100.0 << 100.9 << false << u"remote"_s << false;
        QTest::newRow("row fraction earlier than the local time")
            << 100.95 << 100.9 << false << u"local"_s << true;
        // An unchanged record is neither taken again nor sent again.
        QTest::newRow("tie with the same content changes nothing")
            << 100.75 << 100.0 << true << u"local"_s << false;
    }

    void newerWins()
    {
        QFETCH(double, local);
        QFETCH(double, remote);
        QFETCH(bool, sameContent);
        QFETCH(QString, winner);
        QFETCH(bool, pushed);

        const QUuid id = Uuid::random();
        const Project mine = project(u"local"_s, local, id);
        const Project row = project(sameContent ? u"local"_s : u"remote"_s, remote, id);
        const auto outcome = StoreMerge::newerWins<Project>({mine}, {row}, {});
        QCOMPARE(names(outcome.all()), QStringList{sameContent ? u"local"_s : winner});
        QCOMPARE(outcome.all().first().updatedAt,
                 winner == u"remote"_s ? row.updatedAt : mine.updatedAt);
        QCOMPARE(outcome.pushBack.size(), pushed ? 1 : 0);
        QVERIFY(outcome.localOnly.isEmpty());
        QCOMPARE(outcome.changed, winner == u"remote"_s);
    }

    void tombstonesLocalOnlyAndRemoteOnly()
    {
        const Project gone = project(u"gone"_s, 1);
        const Project mine = project(u"mine"_s, 1);
        const Project shared = project(u"shared"_s, 1);
        const Project theirsB = project(u"theirs-b"_s, 3);
        const Project theirsA = project(u"theirs-a"_s, 2);
        const auto outcome = StoreMerge::newerWins<Project>(
            {gone, mine, shared}, {shared, theirsB, theirsA}, QSet<QUuid>{gone.id});
        QCOMPARE(names(outcome.kept), (QStringList{u"mine"_s, u"shared"_s}));
        QCOMPARE(names(outcome.remoteOnly), (QStringList{u"theirs-b"_s, u"theirs-a"_s}));
        // A tombstoned record is neither kept nor sent again.
        QCOMPARE(names(outcome.localOnly), QStringList{u"mine"_s});
        QVERIFY(outcome.changed);
    }

    void unchangedTableCountsAsUnchanged()
    {
        const Project a = project(u"a"_s, 10.5);
        const Project b = project(u"b"_s, 11);
        const auto outcome = StoreMerge::newerWins<Project>({a, b}, {b, a}, {});
        QVERIFY(!outcome.changed);
        QVERIFY(outcome.pushBack.isEmpty());
        QVERIFY(outcome.localOnly.isEmpty());
    }

    void duplicateIdsCollapseToTheNewerCopy()
    {
        const QUuid id = Uuid::random();
        const auto outcome = StoreMerge::newerWins<Project>(
            {project(u"old"_s, 1, id), project(u"other"_s, 1), project(u"new"_s, 9, id)}, {}, {});
        QCOMPARE(names(outcome.kept), (QStringList{u"new"_s, u"other"_s}));
        QVERIFY(outcome.changed);
    }

    // Fields that the table has no column for are kept from the local copy when the
    // remote one wins; everything else is the remote copy's.
    void newerRemoteKeepsLocalOnlyFields()
    {
        Invoice mine;
        mine.id = Uuid::random();
        mine.clientName = u"Acme"_s;
        mine.notes = u"Ask for the PO number"_s;
        mine.updatedAt = Date(100);
        Invoice row = mine;
        row.clientName = u"Acme Ltd"_s;
        row.notes.reset();
        row.updatedAt = Date(200);
        const auto invoices = StoreMerge::newerWins<Invoice>({mine}, {row}, {});
        QCOMPARE(invoices.kept.first().clientName, u"Acme Ltd"_s);
        QCOMPARE(invoices.kept.first().notes, mine.notes);

        CalendarEventItem event;
        event.id = Uuid::random();
        event.title = u"Review"_s;
        event.createdAt = Date(50);
        event.updatedAt = Date(100);
        CalendarEventItem eventRow = event;
        eventRow.title = u"Review call"_s;
        eventRow.createdAt = Date(900); // a row converts with the time of conversion
        eventRow.updatedAt = Date(200);
        const auto events = StoreMerge::newerWins<CalendarEventItem>({event}, {eventRow}, {});
        QCOMPARE(events.kept.first().title, u"Review call"_s);
        QCOMPARE(events.kept.first().createdAt, Date(50));
    }

    void nameOrderIsByScalarValue()
    {
        QList<Project> projects{project(u"beta"_s, 1), project(u"alpha"_s, 1),
                                project(u"Alpha"_s, 1), project(u"\U0001F600"_s, 1),
                                project(u"\uFFFD"_s, 1)};
        StoreMerge::sortByName(projects, [](const Project& p) -> const QString& { return p.name; });
        // U+1F600 sorts after U+FFFD by scalar value, though its UTF-16 form sorts before.
        QCOMPARE(names(projects),
                 (QStringList{u"Alpha"_s, u"alpha"_s, u"beta"_s, u"\uFFFD"_s, u"\U0001F600"_s}));
        QVERIFY(!StoreMerge::scalarLess(u"e\u0301"_s, u"\u00E9"_s));
        QVERIFY(!StoreMerge::scalarLess(u"\u00E9"_s, u"e\u0301"_s));
    }

    void mergeFollowsThePlainRules_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 40; ++seed)
            QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed;
    }

    void mergeFollowsThePlainRules()
    {
        QFETCH(quint32, seed);
        checkAgainstPlainRules<TimeEntry>(seed);
        if (QTest::currentTestFailed())
            return;
        checkAgainstPlainRules<Invoice>(seed);
    }

    // Years of records where little changed: the merge's lists share the local one instead of
    // copying every record of it.
    void unchangedRecordsAreShared()
    {
        QList<TimeEntry> local;
        for (int i = 0; i < 50; ++i) {
            TimeEntry entry;
            entry.id = Uuid::random();
            entry.description = u"entry %1"_s.arg(i);
            entry.updatedAt = Date(1000.0 + i);
            local.append(entry);
        }
        const QList<TimeEntry> remote = local;
        const auto same = StoreMerge::newerWins<TimeEntry>(local, remote, {});
        QVERIFY(!same.changed);
        QCOMPARE(same.all(), local);
        QVERIFY(same.all().constData() == local.constData());

        // All of them new to the table: kept and sent without a copy.
        const auto unsent = StoreMerge::newerWins<TimeEntry>(local, {}, {});
        QCOMPARE(unsent.localOnly, local);
        QVERIFY(unsent.localOnly.constData() == local.constData());
        QVERIFY(unsent.all().constData() == local.constData());

        // One newer row: the list parts from the local one once, and holds that row.
        QList<TimeEntry> edited = remote;
        edited[7].description = u"edited there"_s;
        edited[7].updatedAt = Date(5000);
        const auto changed = StoreMerge::newerWins<TimeEntry>(local, edited, {});
        QVERIFY(changed.changed);
        QCOMPARE(changed.all(), edited);
        QCOMPARE(local.at(7).description, u"entry 7"_s);
    }

    void latestFirstIsStable()
    {
        QList<Project> projects{project(u"a"_s, 1), project(u"b"_s, 5), project(u"c"_s, -1),
                                project(u"d"_s, 5)};
        StoreMerge::sortLatestFirst(projects, [](const Project& p) { return p.updatedAt; });
        QCOMPARE(names(projects), (QStringList{u"b"_s, u"d"_s, u"a"_s, u"c"_s}));
    }
};

WORKLOOM_TEST_APPLESS_MAIN(TestStoreMerge)
#include "tst_storemerge.moc"
