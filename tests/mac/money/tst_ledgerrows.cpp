/*
 * Checks that the Transactions rows, which the model serves from a prepared table, read the same
 * as rows built one by one from the ledger. fill() puts records into real stores, the test sets a
 * search, type or category on MoneyModel, and expected() rebuilds the answer through
 * rowsMadeAfresh under the same filters. The later tests pass the rows on to a LedgerListModel and
 * also watch its signals and persistent indexes. Both sides read the model's current state, so
 * expected() has to be called after the filter or store change it is meant to reflect.
 */
#include "TestMain.h"

#include "MoneyFixtureStores.h"
#include "MoneyTestData.h"
#include "SectionFixture.h"
#include "money/MoneyFormat.h"
#include "money/MoneyModel.h"
#include "money/MoneyRows.h"
#include "stores/ClientStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/MacNavRouter.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHash>
#include <QSignalSpy>

#include <functional>

using namespace Qt::StringLiterals;
using namespace MoneyTestData;
using S = Invoice::InvoiceStatus;
using C = Expense::ExpenseCategory;

namespace {

// The Transactions rows as they were made before the rows kept a table: every entry's row
// made afresh from the ledger, and month headings by their text in the order of their first
// entry shown.
QList<LedgerListRow> rowsMadeAfresh(const Ledger& ledger, const MoneyCalendar& calendar,
                                    const QString& symbol, QDate today,
                                    const std::function<bool(const LedgerEntry&)>& passes)
{
    // A version 5 id is computed from the namespace and the name, so a month's heading gets the
    // same id each time it is built. The namespace has to equal the one behind the real rows for
    // their heading ids to agree.
    const QUuid monthNamespace(u"6f1b8f52-3c0a-4d6e-9a55-0d7c1f3b2a10"_s);
    // groups and titles run in step: titles.at(g) is the heading of groups.at(g).
    QList<QList<LedgerListRow>> groups;
    QStringList titles;
    // i is the place in the whole ledger and is stored in row.entry, so entries the filter skips
    // leave gaps and do not renumber the rest.
    for (qsizetype i = 0; i < ledger.size(); ++i) {
        const LedgerEntry& entry = ledger.at(i);
        if (!passes(entry))
            continue;
        // The day is taken in the calendar's zone, so an entry near midnight falls in the day and
        // month the user sees.
        const QDate day = CalendarDays::dayOf(entry.date, calendar.zone);
        LedgerListRow row;
        row.id = entry.id();
        row.entry = i;
        row.title = entry.title();
        row.subtitle = entry.subtitle().value_or(QString());
        row.isIncome = entry.isIncome;
        // Category, the personal mark and the receipt are set for expenses alone; an invoice row
        // keeps the defaults.
        if (const Expense* expense = entry.expense()) {
            row.categoryLabel = entry.categoryLabel().value_or(QString());
            row.personal = !expense->isBusinessExpense;
            // A stored path is not enough: the file has to be on disk now, or the row shows no
            // receipt.
            if (expense->receiptPath && !expense->receiptPath->isEmpty()
                && QFile::exists(*expense->receiptPath))
                row.receiptPath = expense->receiptPath;
        }
        row.dateText = calendar.locale.toString(day, u"d MMM"_s);
        // The year is added only when it differs from today's: on 10 March 2026, 21 January reads
        // "21 Jan" for 2026 and "21 Jan 2025" for the year before. An instant that falls on no day
        // gets no year.
        if (day.isValid() && day.year() != today.year())
            row.dateText += u' ' + QString::number(day.year());
        // The sign is written here, with the true minus U+2212 for expenses, ahead of the amount
        // as it stands in the entry.
        row.amountText = (entry.isIncome ? u"+"_s : u"\u2212"_s)
                         + MoneyFormat::formatAmount(entry.amount, symbol);
        const QString month = calendar.locale.toString(day, u"MMMM yyyy"_s);
        // Looking the month up by its text brings together entries that lie apart in the ledger.
        // Entries on no valid day all have an empty month text and so share one group.
        qsizetype group = titles.indexOf(month);
        if (group < 0) {
            group = titles.size();
            titles.append(month);
            groups.append(QList<LedgerListRow>());
        }
        groups[group].append(row);
    }
    QList<LedgerListRow> rows;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        LedgerListRow heading;
        heading.kind = LedgerListRow::Kind::header;
        heading.title = titles.at(g);
        heading.id = QUuid::createUuidV5(monthNamespace, titles.at(g));
        rows.append(heading);
        rows.append(groups.at(g));
    }
    return rows;
}

// Copies the rows into a plain list, so QCOMPARE can set them against the list from
// rowsMadeAfresh.
QList<LedgerListRow> listed(const LedgerRows& rows)
{
    QList<LedgerListRow> out;
    for (const LedgerListRow& row : rows)
        out.append(row);
    return out;
}

// Reads through rowCount() and recordAt(), so this is what the list model holds after its updates
// and not what it was handed.
QList<LedgerListRow> listed(const LedgerListModel& model)
{
    QList<LedgerListRow> out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.recordAt(row));
    return out;
}

// The "# " mark keeps a heading apart from an entry of the same title, and lets a heading with no
// text show as "# ".
QStringList titlesOf(const QList<LedgerListRow>& rows)
{
    QStringList out;
    for (const LedgerListRow& row : rows)
        out.append(row.kind == LedgerListRow::Kind::header ? u"# "_s + row.title : row.title);
    return out;
}

} // namespace

// The Transactions rows over their table: the search over the rows' folded texts finds what
// a case-insensitive search of each title and subtitle finds, key by key as a user types and
// deletes; the rows read as rows made afresh; the list model follows a filter with row-level
// changes, shows a repeated id once and keeps months the ledger holds apart in one group.
class TestLedgerRows : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Built on the fixture's clock and path, and dereferenced by stores(), so it has to exist
    // before the model.
    std::unique_ptr<MoneyAuditLog> audit;
    std::unique_ptr<MoneyModel> model;

    MoneyStores stores() { return MoneyTestData::sectionStores(*f, *audit); }
    // QVERIFY leaves only the function it stands in. If a store refuses a record the test is
    // marked failed, but its remaining lines still run.
    void add(const Invoice& in) { QVERIFY(f->store<InvoiceStore>().addInvoice(in)); }
    void add(const Expense& out) { QVERIFY(f->store<ExpenseStore>().addExpense(out)); }

    // Amount and category are fixed, so entries made here differ only in title, notes and date.
    // All are office expenses, which the category filter in the search test keeps.
    Expense noted(const QString& title, const QString& notes, Date date)
    {
        Expense out = expense(9.99, date, C::office, true, title);
        out.notes = notes;
        return out;
    }

    // Income and expenses over three months, with titles and notes in several scripts.
    void fill()
    {
        // The titles share words on purpose. The sent invoice also says Northwind, so a search
        // that looked past the ledger into the invoices would show itself, and 1200 is the amount
        // of one invoice and part of the title of another.
        add(invoice(1200, S::paid, at(2026, 1, 5), at(2026, 3, 1), u"NORTHWIND Traders"_s));
        add(invoice(300, S::paid, at(2026, 2, 2), std::nullopt, u"Invoice 1200 Ltd"_s));
        add(invoice(40, S::sent, at(2026, 2, 3), std::nullopt, u"Northwind unpaid"_s));
        add(noted(u"Café Noir"_s, u"Espresso for the 1 Mar meeting"_s, at(2026, 3, 2)));
        add(noted(u"cafe corner"_s, u"plain letters"_s, at(2026, 3, 3)));
        add(noted(u"Straße Bikes"_s, u"ΣΟΦΊΑ in capitals"_s, at(2026, 2, 10)));
        add(noted(u"Kelvin \u212A scale"_s, u"final sigma σοφίας"_s, at(2026, 1, 20)));
        add(noted(u"Party \U0001F389 supplies"_s, u"ltd"_s, at(2026, 1, 21)));
        // No notes are set, so this row covers a record without a subtitle of its own. It is also
        // the only travel expense, the one the office filter drops.
        Expense blank = expense(12.5, at(2026, 2, 11), C::travel, false, u"Train"_s);
        add(blank);
    }

    // Filters each entry on its own with passesLedgerFilters and formats it from scratch, while
    // ledgerRows() goes by the table. An error in the table therefore shows up as a difference
    // between the two.
    QList<LedgerListRow> expected() const
    {
        const MoneyModel& m = *model;
        return rowsMadeAfresh(m.ledgerEntries(), m.calendar(), m.currencySymbol(), m.today(),
                              [&m](const LedgerEntry& e) { return m.passesLedgerFilters(e); });
    }

private slots:
    // The stores come first, then the audit log, then the model that takes both. Currency and
    // calendar are fixed here so that amounts, months and days do not depend on the machine.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        f->store<SettingsStore>().setCurrency(u"GBP (£)"_s);
        audit = std::make_unique<MoneyAuditLog>(f->path(u"audit"_s), f->clock());
        model = std::make_unique<MoneyModel>(stores(), nullptr);
        model->setCalendar(ukCalendar());
    }
    // Taken down in the reverse order of init(), so the model goes while the stores and the log it
    // was given still exist.
    void cleanup()
    {
        model.reset();
        audit.reset();
        f.reset();
    }

    void searchFindsWhatTheTextsHold_data()
    {
        // The rows give no expected result. Each search is run both ways, and what counts is that
        // the two answers agree.
        QTest::addColumn<QString>("search");
        QTest::newRow("lower case") << u"northwind"_s;
        QTest::newRow("upper case") << u"NORTHWIND"_s;
        QTest::newRow("mixed case") << u"nOrThWiNd tRaD"_s;
        QTest::newRow("accent, other case") << u"CAFÉ"_s;
        QTest::newRow("no accent") << u"cafe"_s;
        // Full case folding turns ß into ss, while a folding of one letter to one letter does not.
        // A table that folded in one way and a filter that compared in the other would disagree on
        // this search.
        QTest::newRow("sharp s") << u"STRASSE"_s;
        QTest::newRow("capital sharp s") << u"stra\u1E9Ee"_s;
        QTest::newRow("greek capitals") << u"σοφία"_s;
        // Greek has two small sigmas, σ and the word-final ς, and both fold to σ. Lowering the
        // case alone would keep them apart and miss the notes that end in ς.
        QTest::newRow("final sigma") << u"ΣΟΦΊΑΣ"_s;
        // U+212A looks like a K but is a character of its own, which case folding maps to k.
        QTest::newRow("kelvin sign") << u"kelvin k"_s;
        QTest::newRow("an amount in a title") << u"1200"_s;
        // The Train row shows this amount, but it is in no title or note. The same goes for "2
        // Mar" and "March" below, which stand only in a date text and a heading.
        QTest::newRow("an amount shown, not in a text") << u"12.50"_s;
        QTest::newRow("a date in notes") << u"1 mar"_s;
        QTest::newRow("a date shown, not in a text") << u"2 Mar"_s;
        QTest::newRow("a month heading") << u"March"_s;
        // Could match only across the end of a title and the start of the text after it, so it
        // catches the two being searched as one joined string.
        QTest::newRow("title into notes") << u"ltd design"_s;
        QTest::newRow("notes only") << u"espresso"_s;
        QTest::newRow("one space") << u" "_s;
        QTest::newRow("an emoji") << u"\U0001F389"_s;
        // The emoji is stored as the two UTF-16 units D83C and DF89. This search is the first of
        // them alone, which is not a whole character.
        QTest::newRow("an emoji's upper half") << u"\xD83C"_s;
        QTest::newRow("nothing matches") << u"zebra"_s;
    }
    void searchFindsWhatTheTextsHold()
    {
        QFETCH(QString, search);
        fill();
        model->setLedgerSearch(search);
        QCOMPARE(titlesOf(listed(model->ledgerRows())), titlesOf(expected()));
        // The type and category filters stand on top of the search.
        model->setLedgerType(u"Expenses"_s);
        QCOMPARE(titlesOf(listed(model->ledgerRows())), titlesOf(expected()));
        // Office is set while the type is still Expenses and the search still stands, so all three
        // filters apply at once.
        model->setLedgerCategory(C::office);
        QCOMPARE(titlesOf(listed(model->ledgerRows())), titlesOf(expected()));
    }

    void typedSearchesFollowEachKey()
    {
        fill();
        QStringList searches;
        // Typed a key at a time, deleted back, then a search that holds the one before in its
        // middle, and one that does not.
        for (const QString& word : {u"northwind"_s, u"design"_s}) {
            // For "northwind" this gives n, no, nor and so on to the full word; the loop after it
            // goes back down to n. Narrowing and widening are thus both tried one key at a time.
            for (qsizetype n = 1; n <= word.size(); ++n)
                searches.append(word.left(n));
            for (qsizetype n = word.size() - 1; n >= 1; --n)
                searches.append(word.left(n));
        }
        // "north" holds "or" in its middle, "nOrThWiNd" holds "north" only when case is ignored,
        // and "ORTH" is shorter than the search before it. Rows narrowed from the earlier result
        // would be right for the first two and would miss entries for the third.
        searches << u"or"_s << u"north"_s << u"nOrThWiNd"_s << u"ORTH"_s << u"i"_s << u"in"_s
                 << u"ain"_s << u"plain"_s << QString() << u"a"_s << u"\U0001F389"_s
                 << u"\U0001F389 s"_s << u"s"_s;
        for (const QString& search : std::as_const(searches)) {
            // One model takes all the searches in turn, so anything kept from one search is there
            // when the next is answered.
            model->setLedgerSearch(search);
            QCOMPARE(titlesOf(listed(model->ledgerRows())), titlesOf(expected()));
        }
    }

    void rowsReadAsRowsMadeAfresh()
    {
        fill();
        // Opening the file for writing creates it, empty, which is enough for the row to carry its
        // receipt. The Mouse expense names a file that is never made, so its row has to come
        // without one.
        Expense receipt = expense(30, at(2026, 3, 4), C::equipment, true, u"Keyboard"_s);
        receipt.receiptPath = f->path(u"receipt.pdf"_s);
        QFile file(*receipt.receiptPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        add(receipt);
        Expense missing = expense(31, at(2026, 3, 4), C::equipment, true, u"Mouse"_s);
        missing.receiptPath = f->path(u"gone.pdf"_s);
        add(missing);
        // Whole rows are compared here, with ids, ledger positions, dates and amounts, where the
        // search tests compare titles only.
        QCOMPARE(listed(model->ledgerRows()), expected());
        model->setLedgerSearch(u"e"_s);
        QCOMPARE(listed(model->ledgerRows()), expected());
        model->setLedgerType(u"Income"_s);
        QCOMPARE(listed(model->ledgerRows()), expected());
    }

    // A ledger row and an invoice's due caption write a day of another year with its year,
    // judged against the clock's day in the user's zone.
    void daysOfAnotherYearShowTheirYear_data()
    {
        QTest::addColumn<Date>("now");
        QTest::addColumn<Date>("day");
        QTest::addColumn<QString>("text");
        QTest::newRow("this year") << at(2026, 3, 10) << at(2026, 1, 21) << u"21 Jan"_s;
        QTest::newRow("last year") << at(2026, 3, 10) << at(2025, 1, 21) << u"21 Jan 2025"_s;
        QTest::newRow("next year") << at(2026, 3, 10) << at(2027, 1, 21) << u"21 Jan 2027"_s;
        // The two instants are an hour apart across midnight, so the year has to come from the day
        // and not from the time between them. The last row is 23 hours apart on one day and shows
        // no year.
        QTest::newRow("31 Dec seen on 1 Jan")
            << at(2027, 1, 1, 0, 30) << at(2026, 12, 31, 23, 30) << u"31 Dec 2026"_s;
        QTest::newRow("1 Jan seen on 31 Dec")
            << at(2026, 12, 31, 23, 30) << at(2027, 1, 1, 0, 30) << u"1 Jan 2027"_s;
        QTest::newRow("31 Dec seen that day")
            << at(2026, 12, 31, 23, 30) << at(2026, 12, 31, 0, 30) << u"31 Dec"_s;
    }

    void daysOfAnotherYearShowTheirYear()
    {
        QFETCH(Date, now);
        QFETCH(Date, day);
        QFETCH(QString, text);
        // The model was made in init(), before the clock is set here, so the row has to be judged
        // by the clock's present day and not by the day the model was built.
        f->clock().set(now);
        add(expense(5, day, C::office, true, u"Dated"_s));
        const QList<LedgerListRow> rows = listed(model->ledgerRows());
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [](const LedgerListRow& r) { return r.title == u"Dated"_s; });
        // Stops here if the row is absent, since the iterator could not be read below.
        QVERIFY(row != rows.end());
        QCOMPARE(row->dateText, text);
        QCOMPARE(model->dayText(CalendarDays::dayOf(day, london())), text);
    }

    void listFollowsFiltersRowByRow()
    {
        fill();
        LedgerListModel list;
        // The tester checks the model's signals and indexes on each change, and in this mode
        // reports a fault as a test failure.
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setRows(model->ledgerRows());
        QCOMPARE(listed(list), expected());
        const int train = int(titlesOf(listed(list)).indexOf(u"Train"_s));
        QPersistentModelIndex kept(list.index(train));
        // The spies are attached after the first setRows(), so filling the empty list is not
        // counted.
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&list, &QAbstractItemModel::layoutChanged);
        // Each of these searches matches "Train", so the held index must stay valid and keep
        // pointing at that row while the rows around it come and go. "r" after "ai" is no
        // narrowing, so rows also come back.
        for (const QString& search : {u"a"_s, u"ai"_s, u"r"_s, u"tr"_s, u"train"_s, u""_s}) {
            model->setLedgerSearch(search);
            list.setRows(model->ledgerRows());
            QCOMPARE(listed(list), expected());
            QVERIFY(kept.isValid());
            QCOMPARE(list.recordAt(kept.row()).title, u"Train"_s);
        }
        model->setLedgerType(u"Income"_s);
        list.setRows(model->ledgerRows());
        QCOMPARE(listed(list), expected());
        // Train is an expense, so the Income filter takes its row away, and a removed row makes
        // its persistent index invalid.
        QVERIFY(!kept.isValid());
        // Filters only pick rows: none of them reads otherwise, and nothing is reset.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(reset.count(), 0);
        // The rows left and arrived in few enough runs to be announced as removals and insertions;
        // manyRunsAreOneLayoutChange covers the other way.
        QCOMPARE(layout.count(), 0);

        // A store change brings a new table: rows are matched by id, and only the one that
        // reads otherwise is announced.
        model->setLedgerType(u"All"_s);
        list.setRows(model->ledgerRows());
        Invoice northwind = f->store<InvoiceStore>().invoices().first();
        for (const Invoice& in : f->store<InvoiceStore>().invoices()) {
            if (in.clientName == u"NORTHWIND Traders"_s)
                northwind = in;
        }
        // The invoice keeps its id, so the list can tell a renamed row from one that went and one
        // that came.
        northwind.clientName = u"Northwind & Co"_s;
        QVERIFY(f->store<InvoiceStore>().updateInvoice(northwind));
        list.setRows(model->ledgerRows());
        QCOMPARE(listed(list), expected());
        QCOMPARE(changed.count(), 1);
        const int renamed = int(titlesOf(listed(list)).indexOf(u"Northwind & Co"_s));
        // First and last index of the signal name the same row, so nothing beside the renamed row
        // was announced.
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), renamed);
        QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), renamed);
        QCOMPARE(reset.count(), 0);
    }

    // A search that hides rows in many runs, as a first key does, is one layout change: each
    // run announced alone would cost assistive technology a walk of the list. Held rows follow.
    void manyRunsAreOneLayoutChange()
    {
        // Odd numbers are Paper and even ones Ink, and the day is 1 + i % 28. Numbers 28 to 39
        // reuse days 1 to 12 with the same parity, so Ink and Paper alternate by day, and hiding
        // Ink takes away 14 separate runs.
        for (int i = 0; i < 40; ++i) {
            add(expense(10 + i, at(2026, 2, 1 + i % 28), C::office, true,
                        i % 2 ? u"Paper %1"_s.arg(i) : u"Ink %1"_s.arg(i)));
        }
        LedgerListModel list;
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setRows(model->ledgerRows());
        const int paper = int(titlesOf(listed(list)).indexOf(u"Paper 7"_s));
        const int ink = int(titlesOf(listed(list)).indexOf(u"Ink 8"_s));
        QPersistentModelIndex kept(list.index(paper));
        QPersistentModelIndex hidden(list.index(ink));
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy layout(&list, &QAbstractItemModel::layoutChanged);
        for (const QString& search : {u"paper"_s, u""_s}) {
            model->setLedgerSearch(search);
            list.setRows(model->ledgerRows());
            QCOMPARE(listed(list), expected());
        }
        // One layout change for hiding the Ink rows and one for bringing them back, with no
        // removal or insertion signalled.
        QCOMPARE(layout.count(), 2);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QVERIFY(kept.isValid());
        QCOMPARE(list.recordAt(kept.row()).title, u"Paper 7"_s);
        // Ink 8 is listed again by now, but an index that was made invalid when its row was hidden
        // does not come back to life.
        QVERIFY(!hidden.isValid());
    }

    void repeatedIdShowsOnce()
    {
        fill();
        // One expense value added twice gives two records with the same id.
        const Expense twice = expense(5, at(2026, 2, 20), C::software, true, u"Twice"_s);
        add(twice);
        add(twice);
        LedgerListModel list;
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setRows(model->ledgerRows());
        // The rows keep both; the list, as every record list, shows the first.
        QCOMPARE(titlesOf(listed(model->ledgerRows())).count(u"Twice"_s), 2);
        QCOMPARE(titlesOf(listed(list)).count(u"Twice"_s), 1);
        QCOMPARE(list.rowCount(), int(model->ledgerRows().size()) - 1);
        model->setLedgerSearch(u"twice"_s);
        list.setRows(model->ledgerRows());
        QCOMPARE(titlesOf(listed(list)), (QStringList{u"# February 2026"_s, u"Twice"_s}));
    }

    void monthsApartInTheLedgerShowTogether()
    {
        // Instants past what a date and time can hold fall on no day; the newest and the
        // oldest of the ledger then share the heading of no month, apart in the ledger.
        QList<Expense> expenses{
            expense(1, Date::fromUnixSeconds(1.0e17), C::office, true, u"Far future"_s),
            expense(2, at(2026, 2, 1), C::office, true, u"February"_s),
            expense(3, at(2026, 1, 1), C::travel, true, u"January"_s),
            expense(4, Date::fromUnixSeconds(-1.0e17), C::office, true, u"Far past"_s),
        };
        // The ledger is built directly from the list, already newest first, so the positions 0 to
        // 3 used below are those of the list above.
        const Ledger ledger({}, expenses);
        const MoneyCalendar calendar = ukCalendar();
        const QDate today(2026, 3, 10);
        auto table = std::make_shared<const LedgerRowTable>(ledger, calendar, u"£"_s, today);
        const auto all = [](const LedgerEntry&) {
            return true;
        };
        // Positions in the ledger, which slotsOf() turns into the places the rows are read from.
        // The heading without text comes first with Far future and Far past under it, then
        // February, then January.
        std::vector<qint32> entries{0, 1, 2, 3};
        QCOMPARE(listed(LedgerRows(table, table->slotsOf(entries))),
                 rowsMadeAfresh(ledger, calendar, u"£"_s, today, all));
        QCOMPARE(titlesOf(listed(LedgerRows(table, table->slotsOf(entries)))).first(2),
                 (QStringList{u"# "_s, u"Far future"_s}));
        LedgerListModel list;
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setRows(LedgerRows(table, table->slotsOf(entries)));
        QCOMPARE(listed(list), rowsMadeAfresh(ledger, calendar, u"£"_s, today, all));
        const auto office = [](const LedgerEntry& e) {
            return e.expense()->category == C::office;
        };
        // January, at position 2, is the only entry that is not office, so these positions are
        // what the office filter lets through.
        entries = {0, 1, 3};
        list.setRows(LedgerRows(table, table->slotsOf(entries)));
        QCOMPARE(listed(list), rowsMadeAfresh(ledger, calendar, u"£"_s, today, office));
        // With Far future gone, January is the first entry shown and the heading without text
        // moves behind it: the order of the groups follows the entries shown, not the whole table.
        entries = {2, 3};
        list.setRows(LedgerRows(table, table->slotsOf(entries)));
        QCOMPARE(titlesOf(listed(list)),
                 (QStringList{u"# January 2026"_s, u"January"_s, u"# "_s, u"Far past"_s}));
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestLedgerRows)
#include "tst_ledgerrows.moc"
