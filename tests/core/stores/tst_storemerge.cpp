#include "TestMain.h"
#include "models/MoneyRecords.h"
#include "models/Uuid.h"
#include "models/WorkRecords.h"
#include "stores/StoreMerge.h"

#include <QTest>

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
