/*
 * Feeds a list model one record list after another through setRecords and checks which signals
 * come out, since views and held indexes depend on those and not on the final rows alone. Records
 * are matched by id: equal ids with different content count as an edit, and a repeated id keeps
 * its first copy. A table of short letter strings covers the small updates, with each signal
 * written as a compact token and compared in order. Separate tests cover persistent indexes
 * through layout changes, lookups by id, and first fills with repeats, up to 50000 rows.
 */
#include "TestMain.h"
#include "ui/RecordListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The id says which record this is and the defaulted equality compares id and title together, so
// two rows with one id and different titles are the same record, edited.
struct Row
{
    QUuid id;
    QString title;
    friend bool operator==(const Row&, const Row&) = default;
};

class RowModel final : public RecordListModel<Row>
{
public:
    using RecordListModel::RecordListModel;

protected:
    QVariant recordData(const Row& row, int role) const override
    {
        // Roles other than display give an invalid QVariant here, so the IdRole value read in
        // lookupsFollowRows has to come from the base class.
        return role == Qt::DisplayRole ? QVariant(row.title) : QVariant();
    }
};

// Rows named by letters: "abc" is three rows a, b, c; an upper-case letter is the same row
// with changed content.
QList<Row> rows(const QString& letters)
{
    QList<Row> list;
    for (QChar letter : letters) {
        // The id is built from the lower-case code, so both cases of a letter share it: 'a' and
        // 'A' each give 0x61 and an id ending in 61. The title keeps the case, which is what makes
        // "A" an edited "a". Two hex digits are enough for the plain letters used here.
        const char lower = char(letter.toLower().unicode());
        list.append({QUuid::fromString(u"{00000000-0000-0000-0000-0000000000%1}"_s.arg(
                         int(lower), 2, 16, QLatin1Char('0'))),
                     QString(letter)});
    }
    return list;
}

// Titles made by rows() are one letter long, so a position in the returned string is also a row
// number.
QString titles(const RowModel& model)
{
    QString text;
    for (int row = 0; row < model.rowCount(); ++row)
        text += model.index(row).data().toString();
    return text;
}

} // namespace

class TestRecordListModel final : public QObject
{
    Q_OBJECT

private slots:
    void diffs_data();
    void diffs();
    void resortKeepsPersistentIndexes();
    void manyRunsKeepPersistentIndexes();
    void lookupsFollowRows();
    void firstFillKeepsFirstOfRepeatedId();
    void largeFirstFillFindsOneRepeat();
};

void TestRecordListModel::diffs_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // What the views were told, in order: i(first,last) r(first,last) m(row,destination)
    // c(first,last) L for one layout change.
    QTest::addColumn<QString>("expected");

    QTest::newRow("first fill") << ""
                                << "abc"
                                << "i0-2";
    // "A" has the id of "a", so the third record is dropped and two rows are announced.
    QTest::newRow("first fill, an id repeated") << ""
                                                << "abA"
                                                << "i0-1";
    QTest::newRow("no change") << "abc"
                               << "abc"
                               << "";
    QTest::newRow("insert middle") << "ac"
                                   << "abc"
                                   << "i1-1";
    // Insertions run front to back in final row numbers: a goes in at 0, then c at 2, then e at 4,
    // each number correct once the earlier ones are in.
    QTest::newRow("insert runs") << "bd"
                                 << "abcde"
                                 << "i0-0 i2-2 i4-4";
    QTest::newRow("delete one") << "abc"
                                << "ac"
                                << "r1-1";
    // Removing from the back keeps the numbers of the rows still to be removed valid: taking out
    // row 4 does not shift rows 2 and 0.
    QTest::newRow("delete runs last first") << "abcde"
                                            << "bd"
                                            << "r4-4 r2-2 r0-0";
    QTest::newRow("edit one") << "abc"
                              << "aBc"
                              << "c1-1";
    QTest::newRow("edit run") << "abcd"
                              << "aBCd"
                              << "c1-2";
    // The destination follows Qt's convention for moves: the row to insert before, counted before
    // the move. The end of four rows is therefore 4, although the record finishes at row 3.
    QTest::newRow("move to end") << "abcd"
                                 << "bcda"
                                 << "m0-4";
    QTest::newRow("move to front") << "abcd"
                                   << "dabc"
                                   << "m3-0";
    QTest::newRow("swap") << "abcd"
                          << "abdc"
                          << "m2-4";
    // The move comes first and the edit is reported at the record's new row, 0, not at its old
    // row, 2.
    QTest::newRow("move and edit") << "abc"
                                   << "Cab"
                                   << "m2-0 c0-0";
    QTest::newRow("replace all") << "abc"
                                 << "xyz"
                                 << "r0-2 i0-2";
    QTest::newRow("clear") << "abc"
                           << ""
                           << "r0-2";
    // Removals, moves, insertions and edits come in that order. Without d and a, "bcef" is left; f
    // moves from 3 to 0 giving "fbce"; X goes in at 2; e, now at row 4, is reported as changed.
    QTest::newRow("mixed") << "abcdef"
                           << "fbXcE"
                           << "r3-3 r0-0 m3-0 i2-2 c4-4";
    // A search keystroke: more runs than a few, each announced alone, would cost assistive
    // technology a walk each; they are one layout change.
    QTest::newRow("eight removal runs") << "abcdefghijklmnop"
                                        << "acegikmo"
                                        << "r15-15 r13-13 r11-11 r9-9 r7-7 r5-5 r3-3 r1-1";
    // One run more than the case above, 9 against 8, tips the update into a single layout change.
    // Runs count here, not rows: "replace all" removes three rows as one run.
    QTest::newRow("nine removal runs") << "abcdefghijklmnopq"
                                       << "bdfhjlnp"
                                       << "L";
    QTest::newRow("nine insertion runs") << "bdfhjlnp"
                                         << "abcdefghijklmnopq"
                                         << "L";
    // Eight removal runs, a to o by twos, are joined by one inserted run, q to z, and the move of
    // p, so the whole becomes a layout change. The edit of b is still announced on its own
    // afterwards, at its new row 1.
    QTest::newRow("runs both ways, edited and moved") << "abcdefghijklmnop"
                                                      << "pBdfhjlnqrstuvwxyz"
                                                      << "L c1-1";
}

void TestRecordListModel::diffs()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, expected);

    RowModel model;
    // Attached before the first fill, so both updates are checked for consistent signals and any
    // breach fails the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecords(rows(before));

    QStringList seen;
    const auto range = [](const char* kind, int first, int last) -> QString {
        return QString::fromLatin1(kind) + QString::number(first) + u'-' + QString::number(last);
    };
    // Declared after the list and the lambda that the connections capture by reference, so it is
    // destroyed first and takes the connections with it. The connections are made after the first
    // setRecords, so just the second update is recorded.
    QObject context;
    connect(&model, &QAbstractItemModel::rowsInserted, &context,
            [&](const QModelIndex&, int first, int last) { seen << range("i", first, last); });
    connect(&model, &QAbstractItemModel::rowsRemoved, &context,
            [&](const QModelIndex&, int first, int last) { seen << range("r", first, last); });
    connect(&model, &QAbstractItemModel::rowsMoved, &context,
            [&](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                seen << range("m", from, to);
            });
    connect(&model, &QAbstractItemModel::dataChanged, &context,
            [&](const QModelIndex& first, const QModelIndex& last) {
                seen << range("c", first.row(), last.row());
            });
    connect(&model, &QAbstractItemModel::layoutChanged, &context, [&] { seen << u"L"_s; });
    // No row of the table expects a reset, so a model that falls back to one fails the comparison.
    connect(&model, &QAbstractItemModel::modelReset, &context, [&] { seen << u"reset"_s; });

    model.setRecords(rows(after));
    QCOMPARE(seen.join(u' '), expected);
    // A repeated id keeps its first copy.
    QString shown;
    // Builds the expected titles from the lookup: a record counts if rowOf puts it at the next
    // free position. For "abA", a is at 0 and b at 1, but A also resolves to 0 while 2 is next, so
    // it is skipped. This also ties rowOf to the displayed order.
    for (const Row& row : rows(after)) {
        if (model.rowOf(row.id) == int(shown.size()))
            shown += row.title;
    }
    QCOMPARE(titles(model), shown);
}

void TestRecordListModel::resortKeepsPersistentIndexes()
{
    // A reversal of many rows is one layout change, and a held index follows its record.
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<Row> many;
    for (int i = 0; i < 100; ++i)
        many.append({QUuid::createUuid(), QString::number(i)});
    model.setRecords(many);
    QPersistentModelIndex held = model.index(10);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QList<Row> reversed(many.crbegin(), many.crend());
    model.setRecords(reversed);
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(moves.count(), 0);
    // Row 10 of 100 reversed is 99 - 10 = 89.
    QCOMPARE(held.row(), 89);
    QCOMPARE(held.data().toString(), u"10"_s);
    QCOMPARE(model.index(0).data().toString(), u"99"_s);
}

void TestRecordListModel::manyRunsKeepPersistentIndexes()
{
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<Row> many;
    for (int i = 0; i < 300; ++i)
        many.append({QUuid::createUuid(), QString::number(i)});
    model.setRecords(many);
    const QPersistentModelIndex kept = model.index(30);
    const QPersistentModelIndex dropped = model.index(31);
    QList<Row> everyThird;
    for (int i = 0; i < many.size(); i += 3)
        everyThird.append(many.at(i));
    // The new first row shifts the survivors by one and makes the update mix an insertion with 100
    // removal runs of two rows each.
    everyThird.prepend({QUuid::createUuid(), u"new"_s});
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.setRecords(everyThird);
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(model.rowCount(), 101);
    // Record 30 is number 10 among every third record, plus one for the new row, which gives 11.
    // Record 31 is not a multiple of 3, so its index must turn invalid and not slide onto a
    // neighbour.
    QCOMPARE(kept.row(), 11);
    QCOMPARE(kept.data().toString(), u"30"_s);
    QVERIFY(!dropped.isValid());
    QCOMPARE(model.index(0).data().toString(), u"new"_s);
    // Record 297 is the last survivor: 297 / 3 + 1 = 100.
    QCOMPARE(model.rowOf(many.at(297).id), 100);
    QCOMPARE(model.rowOf(many.at(31).id), -1);
}

void TestRecordListModel::lookupsFollowRows()
{
    RowModel model;
    model.setRecords(rows(u"abc"_s));
    QCOMPARE(model.rowOf(rows(u"c"_s).at(0).id), 2);
    const QList<Row> moved = rows(u"cab"_s);
    model.setRecords(moved);
    // The lookup must follow the move: c was at row 2 and is now at 0, while b has gone from 1 to
    // 2. A row number cached from the first fill would fail here.
    QCOMPARE(model.rowOf(moved.at(0).id), 0);
    QCOMPARE(model.rowOf(moved.at(2).id), 2);
    QCOMPARE(model.rowOf(QUuid::createUuid()), -1);
    QCOMPARE(model.record(moved.at(1).id)->title, u"a"_s);
    QCOMPARE(model.index(1).data(RecordListModelBase::IdRole).toUuid(), moved.at(1).id);
    // An unknown id gives a false result from record() and -1 from rowOf(), so callers must test
    // before they dereference.
    QVERIFY(!model.record(QUuid::createUuid()));
}

void TestRecordListModel::firstFillKeepsFirstOfRepeatedId()
{
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const QList<Row> list = rows(u"abAc"_s);
    model.setRecords(list);
    QCOMPARE(titles(model), u"abc"_s);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(model.rowOf(list.at(0).id), 0);
    // c is fourth in the input but third in the model, because the skipped "A" takes no row. A
    // lookup filled with input positions would return 3.
    QCOMPARE(model.rowOf(list.at(3).id), 2);
    // The next update diffs against what the fill kept.
    model.setRecords(rows(u"cB"_s));
    QCOMPARE(titles(model), u"cB"_s);
    QCOMPARE(model.rowOf(list.at(1).id), 1);
}

// Among years of distinct rows one id again, the last row, far from its first: only the first
// copy shows. Without it every row shows.
void TestRecordListModel::largeFirstFillFindsOneRepeat()
{
    QList<Row> list;
    for (int i = 0; i < 50000; ++i)
        list.append({QUuid::createUuid(), QString::number(i)});
    RowModel distinct;
    distinct.setRecords(list);
    // The control case: with 50000 distinct ids nothing may be dropped as a false repeat, and the
    // last lookup must still be exact.
    QCOMPARE(distinct.rowCount(), 50000);
    QCOMPARE(distinct.rowOf(list.at(49999).id), 49999);
    // Reuses the id of row 7 with a different title, so the checks below can tell which copy was
    // kept: 50001 records go in, row 7 still reads "7", and the last row is 49999, not "again".
    list.append({list.at(7).id, u"again"_s});
    RowModel repeated;
    repeated.setRecords(list);
    QCOMPARE(repeated.rowCount(), 50000);
    QCOMPARE(repeated.index(7).data().toString(), u"7"_s);
    QCOMPARE(repeated.index(49999).data().toString(), u"49999"_s);
}

WORKLOOM_TEST_MAIN(TestRecordListModel)
#include "tst_recordlistmodel.moc"
