/*
 * Exercises the clients list model, the section view over it and the text helpers, against the
 * stores, router and clock of a fixture. A test seeds the stores, builds the model with make() or
 * shownView(), acts on the model or the widgets, then reads the result back from the list rows,
 * from labels found by object name, or from the id left pending on the router. Many tests also
 * change a store after the model is built, so they check that it follows along. The view redraws
 * through the event loop, so checks on widgets mostly wait, while checks on the model compare at
 * once.
 */
#include "TestMain.h"

#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "SectionsTestData.h"
#include "sections/ClientsModel.h"
#include "sections/MacClientsScreen.h"
#include "sections/MacClientsV2.h"
#include "sections/SectionsText.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/FlatRowV2.h"
#include "ui/MacNavRouter.h"
#include "ui/SearchFieldV2.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>

#include <functional>

using namespace Qt::StringLiterals;
using namespace SectionsTestData;
using S = Invoice::InvoiceStatus;

// dueDates_data() has columns of this type, and QTest::addColumn only compiles for a type known to
// the meta-type system. The macro specialises a Qt template, so it has to stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Date)

namespace {

// The texts a row's accessible children read, in order; one drawn outside the row reads as
// "<outside>" after its text.
QStringList readOut(QWidget* row)
{
    QStringList said;
    // With no accessible interface the loop never starts and the list comes back empty, so a
    // comparison with expected texts fails instead of crashing.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
    for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        // Children of another role are passed over, so the result holds only what the row exposes
        // as static text.
        if (!child || child->role() != QAccessible::StaticText)
            continue;
        said.append(child->text(QAccessible::Name));
        // Accessible rectangles are in screen coordinates, so the corner is mapped into the row
        // before the two are compared. A child with an empty rectangle counts as outside too. The
        // extra "<outside>" entry makes the list differ from the texts a caller expects, so a
        // wrong position fails the same comparison as a wrong text.
        const QRect inRow(row->mapFromGlobal(child->rect().topLeft()), child->rect().size());
        if (inRow.isEmpty() || !row->rect().contains(inRow))
            said.append(u"<outside>"_s);
    }
    return said;
}

} // namespace

// The clients list, its search and figures, and the section's edits, over real stores.
class TestClientsModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Null until a test calls make(), which most do after seeding the stores. It is built on the
    // stores, router and clock of the fixture, so it must go before the fixture does.
    std::unique_ptr<ClientsModel> model;
    // Watches the list model for as long as a test runs and reports a broken row signal or index
    // as a failure of that test, even where the test itself looks only at names.
    std::unique_ptr<QAbstractItemModelTester> tester;

    ClientsModel& make()
    {
        // A second call in one test would replace the model, so a view built on the first must not
        // outlive that call.
        model = std::make_unique<ClientsModel>(f->store<ClientStore>(), f->store<InvoiceStore>(),
                                               f->store<TaskStore>(), f->store<DocumentStore>(),
                                               f->store<SettingsStore>(), f->router(), f->clock());
        // The zone and locale are pinned so that where a day ends, how a date is written and how
        // letters change case do not depend on the settings of the machine.
        model->setTimeZone(london());
        model->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        tester = std::make_unique<QAbstractItemModelTester>(
            model->listModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        return *model;
    }
    Client add(const QString& name, const QString& contact = {}, const QString& email = {})
    {
        // The client is returned so that a test has its id for linking invoices, tasks and
        // documents.
        const Client c = client(name, contact, email);
        // On failure QVERIFY leaves with a bare return, which does not compile in a function that
        // returns a Client; the lambda gives it a void function to leave. A failed add is still
        // recorded against the test, but only the lambda ends, and the caller carries on.
        [&] {
            QVERIFY(f->store<ClientStore>().addClient(c));
        }();
        return c;
    }
    void addInvoice(const Invoice& i)
    {
        [&] {
            QVERIFY(f->store<InvoiceStore>().addInvoice(i));
        }();
    }
    // The section over a new model, shown at a working size.
    std::unique_ptr<MacClientsV2> shownView(DialogService& dialogs)
    {
        // Builds a fresh model each time, so call it once per test and after the records are in
        // the stores. The callers declare the dialog service before the view, which means it is
        // destroyed after the view.
        make();
        auto view = std::make_unique<MacClientsV2>(*model, dialogs, f->clock());
        view->resize(1100, 750);
        view->show();
        return view;
    }
    QStringList listNames() const
    {
        // Row order as the list shows it, with ranking and search already applied.
        QStringList names;
        for (const ClientRow& row : model->listModel()->records())
            names.append(row.name);
        return names;
    }

private slots:
    // Qt Test runs this before each test function and, for a test with a _data function, before
    // each of its rows. No row sees records left by another.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        // The amounts expected by the tests are written with £, so the currency is set before a
        // model can read it.
        f->store<SettingsStore>().setCurrency(u"GBP (£)"_s);
    }
    void cleanup()
    {
        // Goes from the user to the used: the tester watches the model, and the model works on the
        // stores of the fixture. Any other order would leave one of them pointing at something
        // already destroyed.
        tester.reset();
        model.reset();
        f.reset();
    }

    void ranksByPaidTotalStably()
    {
        const Client a = add(u"Alder"_s);
        const Client b = add(u"Birch"_s);
        const Client c = add(u"Cedar"_s);
        const Client d = add(u"Damson"_s);
        make();
        // New clients go to the front of the store.
        QCOMPARE(listNames(), (QStringList{u"Damson"_s, u"Cedar"_s, u"Birch"_s, u"Alder"_s}));

        // Added after make(), so the list has to re-rank when the invoice store changes. Cedar has
        // 500 and Birch 300 + 200 = 500, while Damson and Alder have nothing paid. Equal totals
        // keep their store order, which was Damson, Cedar, Birch, Alder, so the result is Cedar,
        // Birch, Damson, Alder.
        addInvoice(invoice(c.id, 500, S::paid));
        addInvoice(invoice(b.id, 300, S::paid));
        addInvoice(invoice(b.id, 200, S::paid));  // Birch ties Cedar at 500
        addInvoice(invoice(d.id, 9000, S::sent)); // unpaid: no rank
        addInvoice(invoice(a.id, 9000, S::draft));
        // Paid but linked by name only: belongs to nobody.
        Invoice byName = invoice(std::nullopt, 7000, S::paid);
        // Were invoices matched by name, these 7000 would put Alder first and show in its paid
        // total below.
        byName.clientName = u"Alder"_s;
        addInvoice(byName);
        QCOMPARE(listNames(), (QStringList{u"Cedar"_s, u"Birch"_s, u"Damson"_s, u"Alder"_s}));
        QCOMPARE(model->paidTotal(b.id), 500.0);
        QCOMPARE(model->paidTotal(a.id), 0.0);
        const int alder = model->listModel()->rowOf(a.id);
        // A client with nothing paid has no amount text in its row at all, not "£0".
        QCOMPARE(model->listModel()->index(alder).data(ClientListModel::PaidTextRole).toString(),
                 QString());
        QCOMPARE(model->listModel()->index(0).data(ClientListModel::PaidTextRole).toString(),
                 u"£500"_s);
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QLocale>("locale");
        const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
        // Newest first: search() adds Émile Studio, North Works and Acme, then ILIK Yapı once the
        // model exists. Nobody has a paid invoice, so ranking leaves that store order as it is.
        const QStringList all{u"ILIK Yapı"_s, u"Acme"_s, u"North Works"_s, u"Émile Studio"_s};
        QTest::newRow("empty keeps all") << QString() << all << gb;
        QTest::newRow("no match") << u"zz"_s << QStringList{} << gb;
        QTest::newRow("name, other case") << u"nORTH"_s << QStringList{u"North Works"_s} << gb;
        QTest::newRow("contact name") << u"jane"_s << QStringList{u"Acme"_s} << gb;
        // This row and the next two use words that Acme holds only in its e-mail, website and
        // notes. The search looks at the name and contact name, so none of them finds it.
        QTest::newRow("e-mail only") << u"mailbox"_s << QStringList{} << gb;
        QTest::newRow("website only") << u"acme.test"_s << QStringList{} << gb;
        QTest::newRow("notes only") << u"secret"_s << QStringList{} << gb;
        // An unaccented letter does not match its accented form, but the same accent typed either
        // as one character or as a letter plus combining mark does, as the next two rows show.
        QTest::newRow("accents count") << u"emile"_s << QStringList{} << gb;
        QTest::newRow("accent typed") << u"émile"_s << QStringList{u"Émile Studio"_s} << gb;
        QTest::newRow("decomposed accent typed")
            << u"e\u0301mile"_s << QStringList{u"Émile Studio"_s} << gb;
        // Three of the names contain a space; Acme has one only in its contact, Jane Doe, and so
        // is found through that.
        QTest::newRow("a space is a search") << u" "_s << all << gb;
        // Letter case by the locale's rules: in Turkish a capital I lowers to a dotless i.
        QTest::newRow("Turkish dotless i") << u"ılık"_s << QStringList{u"ILIK Yapı"_s}
                                           << QLocale(QLocale::Turkish, QLocale::Turkey);
        QTest::newRow("dotless i outside Turkish") << u"ılık"_s << QStringList{} << gb;
    }

    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QFETCH(QLocale, locale);
        Client acme = client(u"Acme"_s, u"Jane Doe"_s, u"mailbox@acme.test"_s);
        acme.website = u"acme.test"_s;
        acme.notes = u"secret notes"_s;
        acme.address = u"1 High St"_s;
        QVERIFY(f->store<ClientStore>().addClient(client(u"Émile Studio"_s)));
        QVERIFY(f->store<ClientStore>().addClient(client(u"North Works"_s)));
        QVERIFY(f->store<ClientStore>().addClient(acme));
        make();
        // Replaces the locale set by make() before any search text is given, so the row's own
        // letter-case rules apply to the match.
        model->setLocale(locale);
        // A client added after the model is made is searched too.
        QVERIFY(f->store<ClientStore>().addClient(client(u"ILIK Yapı"_s)));
        model->setSearch(search);
        QCOMPARE(listNames(), expected);
    }

    void selectionFollowsSearchAndRouter()
    {
        const Client a = add(u"Alder"_s);
        const Client b = add(u"Birch"_s);
        addInvoice(invoice(b.id, 100, S::paid));
        make();
        // Nothing chosen: the first of the list, the best payer.
        QCOMPARE(model->selected()->id, b.id);
        // With no explicit choice the selection is simply the first row, so it moves as the search
        // changes the list: "ald" leaves only Alder.
        model->setSearch(u"ald"_s);
        QCOMPARE(model->selected()->id, a.id);
        model->setSearch(QString());
        model->select(a.id);
        model->setSearch(u"bir"_s);
        // An explicit choice is kept even when its row is filtered out. The list then has no row
        // to highlight, which is reported as -1, and the highlight returns with the row once the
        // search is cleared.
        QCOMPARE(model->selected()->id, a.id); // stays while hidden
        QCOMPARE(model->highlightedRow(), -1);
        model->setSearch(QString());
        QCOMPARE(model->highlightedRow(), model->listModel()->rowOf(a.id));

        // A router request selects even a client the search hides, and is consumed.
        model->setSearch(u"ald"_s);
        // Handled within the call, since the checks below do not wait. The request replaces the
        // earlier choice of Alder, and the search text is left as it was.
        f->router().setPendingClientId(b.id);
        QCOMPARE(model->selected()->id, b.id);
        QVERIFY(!f->router().pendingClientId());
        QCOMPARE(model->search(), u"ald"_s);
        // An unknown id is consumed too; the pane shows the first of the list.
        f->router().setPendingClientId(QUuid::createUuid());
        // Leaving an unknown id pending would keep the request open for a record that does not
        // exist. The choice of Birch is dropped as well: the pane falls back to the first row
        // under "ald", which is Alder.
        QVERIFY(!f->router().pendingClientId());
        QCOMPARE(model->selected()->id, a.id);
        model->setSearch(u"zzz"_s);
        model->select(std::nullopt);
        // No choice and no rows leave nothing to fall back on, so callers must allow for an empty
        // selection before dereferencing it.
        QVERIFY(!model->selected());
    }

    void detailFigures()
    {
        const Client c = add(u"Cedar"_s);
        const Client other = add(u"Other"_s);
        make();
        QList<Invoice> invoices;
        for (int i = 0; i < 8; ++i) {
            // Two paid (100 and 200), two sent (300 and 400), one overdue (500) and three drafts
            // (600 to 800). Paid is therefore 300 and outstanding 1200; the drafts count as
            // invoices but add to neither sum.
            const S status = i < 2 ? S::paid : i < 4 ? S::sent : i < 5 ? S::overdue : S::draft;
            // Each invoice is dated a day after the one before, so number 8 is the newest and the
            // six listed run from 8 down to 3.
            Invoice inv = invoice(c.id, 100.0 * (i + 1), status, at(2026, 1, 1 + i));
            inv.invoiceNumber = i + 1;
            addInvoice(inv);
        }
        // Belongs to another client; it would raise the outstanding figure by 999 if the figures
        // were not kept to one client.
        addInvoice(invoice(other.id, 999, S::sent));
        QList<FreelanceTask> tasks;
        // T0 has no due date, and T1 to T5 fall on 9 April back to 5 April. Earliest first
        // therefore gives T5, T4, T3, T2, T1, which fills the five places before either undated
        // task gets one.
        for (int i = 0; i < 6; ++i)
            tasks.append(task(u"T%1"_s.arg(i),
                              i == 0 ? std::nullopt : std::optional(at(2026, 4, 10 - i)), c.id));
        tasks.append(task(u"Undated 2"_s, std::nullopt, c.id));
        // A finished task with the earliest date of all. It must neither be counted nor listed,
        // which leaves T0 to T5 and the second undated one: seven open tasks.
        tasks.append(task(u"Done"_s, at(2026, 3, 1), c.id, true));
        f->store<TaskStore>().setTasks(tasks);
        // Dated 1 to 5 February, so D4 is the newest and the oldest, D0, falls outside the four
        // listed.
        for (int i = 0; i < 5; ++i)
            f->store<DocumentStore>().addDocument(
                document(i == 2 ? QString() : u"D%1"_s.arg(i), at(2026, 2, 1 + i), c.id));
        model->select(c.id);
        const ClientDetail d = *model->detail();
        // The counts cover every record of the client, while the lists next to them are cut to
        // what the pane shows: 8 invoices against 6 listed, 7 open tasks against 5.
        QCOMPARE(d.invoiceCount, 8);
        QCOMPARE(d.paid, 300.0);
        QCOMPARE(d.outstanding, 300.0 + 400.0 + 500.0);
        QCOMPARE(d.invoices.size(), 6);
        QCOMPARE(d.invoices.first().invoiceNumber, 8); // newest first
        QCOMPARE(d.invoices.last().invoiceNumber, 3);
        QCOMPARE(d.openTaskCount, 7);
        QCOMPARE(d.tasks.size(), 5);
        QCOMPARE(d.tasks.first().title, u"T5"_s); // earliest due
        QCOMPARE(d.tasks.at(4).title, u"T1"_s);
        QCOMPARE(d.documents.size(), 4);
        QCOMPARE(d.documents.first().title, u"D4"_s);
        QCOMPARE(model->formatShort(d.outstanding), u"£1.2k"_s);
    }

    void formats_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("fullText");
        // From 1000 up the short form gives thousands to one decimal, with no larger unit: 12345
        // becomes 12.3k and 2500000 becomes 2500.0k. The full form has no grouping separators.
        QTest::newRow("12345") << 12345.0 << u"£12.3k"_s << u"£12345"_s;
        QTest::newRow("1000") << 1000.0 << u"£1.0k"_s << u"£1000"_s;
        QTest::newRow("2.5 million") << 2500000.0 << u"£2500.0k"_s << u"£2500000"_s;
        // Below 1000 the short form cuts the fraction off and does not round, so 999.99 stays 999
        // and never reads as 1000. The full form writes two decimals, but only when there is a
        // fraction: 234.5 gives 234.50, 1000 gives 1000.
        QTest::newRow("999.99") << 999.99 << u"£999"_s << u"£999.99"_s;
        QTest::newRow("zero") << 0.0 << u"£0"_s << u"£0"_s;
        // The minus sign stands between the currency sign and the digits.
        QTest::newRow("minus 50") << -50.0 << u"£-50"_s << u"£-50"_s;
        QTest::newRow("234.5") << 234.5 << u"£234"_s << u"£234.50"_s;
        QTest::newRow("0.5") << 0.5 << u"£0"_s << u"£0.50"_s;
        // A value that is not a number, or is far too large to write out, reads as a dash in both
        // forms.
        QTest::newRow("not a number") << qQNaN() << u"£—"_s << u"£—"_s;
        QTest::newRow("huge negative") << -1e300 << u"£—"_s << u"£—"_s;
    }

    void formats()
    {
        QFETCH(double, amount);
        QFETCH(QString, shortText);
        QFETCH(QString, fullText);
        // These helpers take the currency sign as an argument, so no model is needed here.
        QCOMPARE(SectionsText::formatShort(u"£"_s, amount), shortText);
        QCOMPARE(SectionsText::formatAmount(u"£"_s, amount), fullText);
    }

    void dueDates_data()
    {
        QTest::addColumn<Date>("now");
        QTest::addColumn<Date>("due");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("past");
        // A day of another year is written with its year.
        const Date march10 = at(2026, 3, 10, 10, 0);
        // Past means an earlier calendar day, not an earlier moment. At 10:00 on 10 March, 23:59
        // of the day before is past, while 00:01 of the same day is not, although that moment has
        // gone by.
        QTest::newRow("yesterday, late") << march10 << at(2026, 3, 9, 23, 59) << u"9 Mar"_s << true;
        QTest::newRow("today, early") << march10 << at(2026, 3, 10, 0, 1) << u"10 Mar"_s << false;
        QTest::newRow("today, after now")
            << march10 << at(2026, 3, 10, 22, 0) << u"10 Mar"_s << false;
        QTest::newRow("last year") << march10 << at(2025, 12, 31) << u"31 Dec 2025"_s << true;
        QTest::newRow("next year") << march10 << at(2027, 1, 21) << u"21 Jan 2027"_s << false;
        // Only an hour lies between the two moments, but they fall in different days and years, so
        // the date gets its year and counts as past. The next row is the same pair seen from the
        // other side.
        QTest::newRow("31 Dec seen on 1 Jan")
            << at(2027, 1, 1, 0, 30) << at(2026, 12, 31, 23, 30) << u"31 Dec 2026"_s << true;
        QTest::newRow("1 Jan seen on 31 Dec")
            << at(2026, 12, 31, 23, 30) << at(2027, 1, 1, 0, 30) << u"1 Jan 2027"_s << false;
    }

    void dueDates()
    {
        QFETCH(Date, now);
        QFETCH(Date, due);
        QFETCH(QString, text);
        QFETCH(bool, past);
        // Set before the model is made, so it starts out with the day this row is about.
        f->clock().set(now);
        make();
        QCOMPARE(model->dueText(due), text);
        QCOMPARE(model->isPastDay(due), past);
    }

    void updatedTexts_data()
    {
        QTest::addColumn<double>("secondsFromNow");
        QTest::addColumn<QString>("text");
        // Negative offsets lie in the past. Minutes, hours and weeks are abbreviated and days are
        // written out; 15 days already read as 2 weeks.
        QTest::newRow("minutes") << -5 * 60.0 << u"5 min. ago"_s;
        QTest::newRow("hours") << -2 * 3600.0 << u"2 hr. ago"_s;
        QTest::newRow("one day") << -86400.0 << u"1 day ago"_s;
        QTest::newRow("days") << -3 * 86400.0 << u"3 days ago"_s;
        QTest::newRow("weeks") << -15 * 86400.0 << u"2 wk. ago"_s;
        QTest::newRow("ahead") << 2 * 86400.0 << u"in 2 days"_s;
    }

    void updatedTexts()
    {
        QFETCH(double, secondsFromNow);
        QFETCH(QString, text);
        make();
        // The offset is taken from the fixture's clock, which the model also uses, so the text
        // does not depend on the real time.
        QCOMPARE(model->updatedText(f->clock().now().addingSeconds(secondsFromNow)), text);
    }

    void invoiceNumbersAndCaptions()
    {
        QCOMPARE(SectionsText::invoiceNumber(7), u"#007"_s);
        QCOMPARE(SectionsText::invoiceNumber(1234), u"#1234"_s);
        QCOMPARE(SectionsText::invoiceNumber(0), u"#000"_s);
        // Padding is to three characters with the sign counted among them and kept in front of the
        // zeros, so -7 gives "-07".
        QCOMPARE(SectionsText::invoiceNumber(-7), u"#-07"_s);
        // The dot between the two parts appears only when both are there; one alone stands without
        // a separator.
        QCOMPARE(SectionsText::headerCaption(QString(), u"a@b.co"_s), u"a@b.co"_s);
        QCOMPARE(SectionsText::headerCaption(u"Jo"_s, u"a@b.co"_s), u"Jo · a@b.co"_s);
        QCOMPARE(SectionsText::headerCaption(QString(), QString()), QString());
    }

    void links_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("website");
        QTest::addColumn<QString>("mailUrl");
        QTest::addColumn<QString>("siteUrl");
        // An empty URL in the last two columns means that the link must not open at all. A website
        // typed without a scheme is opened as https.
        QTest::newRow("plain") << u"jo@example.co.uk"_s << u"example.co.uk"_s
                               << u"mailto:jo@example.co.uk"_s << u"https://example.co.uk"_s;
        // Spaces around either value are trimmed, and a scheme that was typed is kept: http is not
        // turned into https.
        QTest::newRow("spaces around") << u" jo@example.com "_s << u" http://x.example/a "_s
                                       << u"mailto:jo@example.com"_s << u"http://x.example/a"_s;
        // In a mailto link a question mark starts header fields, so this text would add a bcc
        // recipient. It is refused whole instead of being cut at the mark, and so is a website
        // with a scheme other than those of the web.
        QTest::newRow("query and javascript") << u"jo@example.com?bcc=all@example.com"_s
                                              << u"javascript:alert(1)"_s << QString() << QString();
        QTest::newRow("two recipients, file") << u"a@example.com,b@example.com"_s
                                              << u"file:///etc/passwd"_s << QString() << QString();
        // A website with a user name before the host is refused, since the part before the @ can
        // be mistaken for the site.
        QTest::newRow("not an address, user info")
            << u"hello"_s << u"https://me@bank.example"_s << QString() << QString();
        QTest::newRow("empty") << QString() << QString() << QString() << QString();
    }

    void links()
    {
        QFETCH(QString, email);
        QFETCH(QString, website);
        QFETCH(QString, mailUrl);
        QFETCH(QString, siteUrl);
        Client c = client(u"Linked"_s, QString(), email);
        c.website = website;
        QVERIFY(f->store<ClientStore>().addClient(c));
        make();
        QList<QUrl> opened;
        // Stands in for handing the URL to the desktop, so no mail program or browser starts.
        // Returning true reports the open as successful.
        model->setUrlOpener([&](const QUrl& url) {
            opened.append(url);
            return true;
        });
        // Each call returns whether something was opened. E-mail goes first because the recorded
        // URLs are compared in that order.
        QCOMPARE(model->openEmail(), !mailUrl.isEmpty());
        QCOMPARE(model->openWebsite(), !siteUrl.isEmpty());
        QStringList expected;
        for (const QString& url : {mailUrl, siteUrl})
            if (!url.isEmpty())
                expected.append(url);
        QStringList got;
        for (const QUrl& url : std::as_const(opened))
            got.append(url.toString());
        QCOMPARE(got, expected);
    }

    void linkedRowsGoThroughRouter()
    {
        make();
        QSignalSpy sections(&f->router(), &MacNavRouter::requestedSectionChanged);
        // No stored record has this id, as the stores are empty. The model passes it to the router
        // without looking it up, so finding the record is up to the section that receives it.
        const QUuid id = QUuid::createUuid();
        model->openInvoice(id);
        QCOMPARE(f->router().pendingInvoiceId(), id);
        QCOMPARE(f->router().requestedSection(), u"Money"_s);
        model->openDocument(id);
        QCOMPARE(f->router().pendingDocumentId(), id);
        QCOMPARE(f->router().requestedSection(), u"Studio"_s);
        model->openTask(id);
        QCOMPARE(f->router().requestedSection(), u"Tasks"_s);
        model->openNewClient();
        QCOMPARE(f->router().requestedComposer(), u"Client"_s);
    }

    void deleteAsksFirst()
    {
        const Client a = add(u"Alder"_s);
        const Client b = add(u"Birch"_s);
        addInvoice(invoice(a.id, 100, S::paid));
        make();
        ScriptedDialogService dialogs;
        MacClientsV2 view(*model, dialogs, f->clock());
        // Birch is chosen explicitly; otherwise the pane would show Alder, the only client with a
        // paid invoice, and the delete would ask about that one.
        model->select(b.id);

        // The answer has to be set before deleteShown(), since the scripted service replies
        // without anyone there to press a button.
        dialogs.setNextConfirmation(false);
        view.deleteShown();
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.last()->confirm.title, u"Delete Birch?"_s);
        QCOMPARE(dialogs.last()->confirm.text, QString());
        QCOMPARE(dialogs.last()->confirm.confirmLabel, u"Delete"_s);
        QCOMPARE(dialogs.last()->confirm.cancelLabel, u"Cancel"_s);
        QVERIFY(dialogs.last()->confirm.destructive);
        // Runs whatever the refusal may have queued, so that a deletion arriving late would show
        // in the count on the next line.
        QCoreApplication::processEvents();
        QCOMPARE(f->store<ClientStore>().clients().size(), 2);

        dialogs.setNextConfirmation(true);
        view.deleteShown();
        QTRY_COMPARE(f->store<ClientStore>().clients().size(), 1);
        // Deleting the chosen client clears the choice instead of leaving its id behind, and the
        // pane falls back to the first of the list.
        QVERIFY(!model->selectedId());
        QCOMPARE(model->selected()->id, a.id);
        // Linked invoices stay.
        QCOMPARE(f->store<InvoiceStore>().invoices().size(), 1);

        dialogs.setNextConfirmation(true);
        // Nothing is explicitly chosen now, so the delete has to act on the client the pane shows
        // by default.
        view.deleteShown();
        QTRY_VERIFY(f->store<ClientStore>().clients().isEmpty());
        QVERIFY(!model->selected());
        // The view is never shown in this test, so isVisible() would be false for all of it.
        // isVisibleTo() asks whether the widget would appear if the view did.
        QVERIFY(findWidget<QWidget>(&view, u"clientsEmptyState"_s)->isVisibleTo(&view));
    }

    void linkedRowFallbacksAndEmptyFigures()
    {
        const Client bare = add(u"Bare"_s);
        const Client linked = add(u"Linked"_s);
        Invoice noLines = invoice(linked.id, 0, S::sent);
        // Without line items there is no description to show, so the row falls back to the word
        // "Invoice".
        noLines.lineItems.clear();
        noLines.invoiceNumber = 7;
        addInvoice(noLines);
        f->store<DocumentStore>().addDocument(document(QString(), at(2026, 3, 9), linked.id));
        make();
        ScriptedDialogService dialogs;
        MacClientsV2 view(*model, dialogs, f->clock());
        view.resize(1100, 750);
        view.show();
        model->select(linked.id);
        // The pane is redrawn some time after select(). Waiting for the new name makes sure that
        // the rows read next belong to this client.
        QTRY_COMPARE(findWidget<QLabel>(&view, u"clientNameLabel"_s)->text(), u"Linked"_s);
        // Number, fallback description, status, amount.
        QCOMPARE(readOut(findWidget<QWidget>(&view, u"invoiceRow"_s)),
                 QStringList({u"#007"_s, u"Invoice"_s, u"Sent"_s, u"£0"_s}));
        const QStringList documentTexts = readOut(findWidget<QWidget>(&view, u"documentRow"_s));
        QCOMPARE(documentTexts.value(0), u"Untitled"_s);
        // A sent invoice of nothing leaves the outstanding figure at zero.
        QCOMPARE(findWidget<QLabel>(&view, u"outstandingFigureLabel"_s)->text(), u"£0"_s);

        model->select(bare.id);
        QTRY_COMPARE(findWidget<QLabel>(&view, u"clientNameLabel"_s)->text(), u"Bare"_s);
        QCOMPARE(findWidget<QLabel>(&view, u"paidFigureLabel"_s)->text(), u"£0"_s);
        QCOMPARE(findWidget<QLabel>(&view, u"outstandingFigureLabel"_s)->text(), u"£0"_s);
        QCOMPARE(findWidget<QLabel>(&view, u"invoicesFigureLabel"_s)->text(), u"0"_s);
        QCOMPARE(findWidget<QLabel>(&view, u"openTasksFigureLabel"_s)->text(), u"0"_s);
        QVERIFY(findWidget<QLabel>(&view, u"nothingHereLabel"_s));
        // Uses findChild directly because the row is meant to be absent, and findChild answers
        // that with null.
        QVERIFY(!view.findChild<QWidget*>(u"invoiceRow"_s));
    }

    // Each widget hidden is told to assistive technology, and a screen reader asks after every
    // one: a search key that changes the shown client lets the pane it leaves go without hiding
    // a widget of it, while the new pane shows that client. Counted from the hide events the
    // detail's widgets get, each of which Qt tells the bridge of.
    void searchKeysHideNoWidget()
    {
        const Client busy = add(u"Harbour Lane"_s);
        const Client bare = add(u"Norton"_s);
        QList<FreelanceTask> tasks;
        for (int i = 0; i < 5; ++i)
            tasks.append(task(u"Task %1"_s.arg(i), at(2026, 4, 1 + i), busy.id));
        f->store<TaskStore>().setTasks(tasks);
        // These add up to 615 paid and put Harbour Lane ahead of Norton, although Norton was added
        // later. That makes it the client shown while nothing is chosen.
        for (int i = 0; i < 6; ++i)
            addInvoice(invoice(busy.id, 100 + i, S::paid));
        for (int i = 0; i < 4; ++i)
            f->store<DocumentStore>().addDocument(
                document(u"Doc %1"_s.arg(i), at(2026, 3, 9), busy.id));
        ScriptedDialogService dialogs;
        const std::unique_ptr<MacClientsV2> shownSection = shownView(dialogs);
        MacClientsV2& view = *shownSection;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QLineEdit* field = findWidget<SearchFieldV2>(&view, u"clientSearchField"_s)->lineEdit();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Joins the names of all the panes that exist at that moment. While an old and a new pane
        // overlap, the result is two names with a bar between them, so waiting for a single name
        // also waits for the old pane to be gone.
        const auto shownName = [&] {
            QStringList names;
            for (const QLabel* label : view.findChildren<QLabel*>(u"clientNameLabel"_s))
                names.append(label->text());
            return names.join(u'|');
        };
        QTRY_COMPARE(shownName(), busy.name);
        QCOMPARE(view.findChildren<QWidget*>(u"invoiceRow"_s).size(), 6);

        struct HideCounter final : QObject
        {
            QWidget* root = nullptr;
            QStringList hidden;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                auto* widget = qobject_cast<QWidget*>(watched);
                // Installed on the application, the filter sees the events of every widget, so it
                // keeps only hide events of those inside the detail's scroll area. The scroll area
                // itself does not count.
                if (event->type() == QEvent::Hide && widget && root->isAncestorOf(widget))
                    hidden.append(QString::fromLatin1(widget->metaObject()->className()) + u' '
                                  + widget->objectName());
                // False lets the event go on to its widget; the filter only observes.
                return false;
            }
        } counter;
        counter.root = findWidget<QWidget>(&view, u"clientDetailScrollArea"_s);
        // Installed once the first pane has settled, so hides from the initial layout are not
        // counted.
        qApp->installEventFilter(&counter);
        // Busy to bare, bare to busy, and the search cleared.
        const QList<std::pair<QString, QString>> keys{
            {u"n"_s, busy.name}, {u"o"_s, bare.name}, {u"\b"_s, busy.name}, {u"\b"_s, busy.name}};
        QString typed;
        // "n" is in both Lane and Norton, so the better payer stays; "no" leaves only Norton; the
        // first backspace brings back Harbour Lane and the second changes nothing. The pane is
        // thus swapped on the second and third keys, while the first and last check that an
        // unchanged client hides nothing either.
        for (const auto& [key, shown] : keys) {
            if (key == u"\b"_s) {
                QTest::keyClick(field, Qt::Key_Backspace);
                typed.chop(1);
            } else {
                QTest::keyClicks(field, key);
                typed += key;
            }
            QCOMPARE(field->text(), typed);
            QTRY_COMPARE(shownName(), shown);
            QVERIFY2(counter.hidden.isEmpty(),
                     qPrintable(typed + u": "_s + counter.hidden.join(u", "_s)));
        }
        // The focus step below is about where the focus ends up, so hide events are no longer
        // collected from here on.
        qApp->removeEventFilter(&counter);
        QTRY_COMPARE(view.findChildren<QWidget*>(u"invoiceRow"_s).size(), 6);
        QVERIFY(view.findChild<QWidget*>(u"nothingHereLabel"_s) == nullptr);

        // A pane holding the focus still hands it on when it goes.
        auto* edit = findWidget<QWidget>(&view, u"editButton"_s);
        // The button is part of the pane that select() is about to replace. Afterwards some widget
        // must hold the focus, and it must be inside the section, or keyboard users would lose
        // their place.
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        model->select(bare.id);
        QTRY_COMPARE(shownName(), bare.name);
        QVERIFY(QApplication::focusWidget());
        QVERIFY(view.isAncestorOf(QApplication::focusWidget()));
    }

    // A bridge that reads every event, and has asked after every text of the rows, meets a pane
    // rebuilt under it key by key with a row holding the focus: what it reads of a row is that
    // row's texts, and the focus stays in the section.
    void aBridgeReadsThePaneAsItIsRebuilt()
    {
        const Client busy = add(u"Harbour Lane"_s);
        const Client bare = add(u"Norton"_s);
        QList<FreelanceTask> tasks;
        for (int i = 0; i < 3; ++i)
            tasks.append(task(u"Task %1"_s.arg(i), at(2026, 4, 1 + i), busy.id));
        f->store<TaskStore>().setTasks(tasks);
        addInvoice(invoice(busy.id, 120, S::overdue));
        // An update handler is a plain function pointer, so the lambda cannot capture anything and
        // needs a static list to write to. Being static, it outlasts a run and is cleared first.
        static QStringList misread;
        misread.clear();
        const auto read = [](QAccessibleEvent* event) {
            QAccessibleInterface* node = event->accessibleInterface();
            // Events can arrive while their widget is being torn down, when there is no usable
            // interface to ask.
            if (!node || !node->isValid())
                return;
            const QString name = node->text(QAccessible::Name);
            QStringList parts;
            // Asks each child for its rectangle as well as its text, as a bridge would, so that
            // stale geometry is touched during the rebuild too.
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* child = node->child(i); child && child->isValid()) {
                    (void)child->rect();
                    if (child->role() == QAccessible::StaticText)
                        parts.append(child->text(QAccessible::Name));
                }
            // Other widgets are read but not judged. A row's name has to be its static texts
            // joined by commas; a mismatch means that name and children come from different states
            // of the row.
            if (qobject_cast<FlatRowV2*>(node->object()) && name != parts.join(u", "_s))
                misread.append(name + u" / "_s + parts.join(u", "_s));
        };
        // The handler is global to the process. The one in place before is kept so that later
        // tests get it back.
        const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(read);
        const bool wasActive = QAccessible::isActive();
        // Qt sends no accessibility updates while accessibility is inactive, so without this the
        // handler would never be called and the test would prove nothing.
        QAccessible::setActive(true);
        // Runs on an early return from a failed check as well. It is declared before the view, so
        // the view is destroyed first, with the handler still in place.
        const auto restore = qScopeGuard([&] {
            QAccessible::installUpdateHandler(before);
            QAccessible::setActive(wasActive);
        });
        ScriptedDialogService dialogs;
        const std::unique_ptr<MacClientsV2> shownSection = shownView(dialogs);
        MacClientsV2& view = *shownSection;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QLineEdit* field = findWidget<SearchFieldV2>(&view, u"clientSearchField"_s)->lineEdit();
        // The label can be missing for a moment while the pane is rebuilt; an empty name then just
        // keeps the wait going.
        const auto shownName = [&] {
            const auto* name = view.findChild<QLabel*>(u"clientNameLabel"_s);
            return name ? name->text() : QString();
        };
        // Repeated so that interfaces asked for in one pane are followed by several later panes,
        // not only by the first replacement.
        for (int round = 0; round < 3; ++round) {
            model->select(busy.id);
            QTRY_COMPARE(view.findChildren<FlatRowV2*>(u"taskRow"_s).size(), 3);
            // Asking for every child makes the rows create their child interfaces before the pane
            // is replaced, which is the state a screen reader leaves behind.
            for (FlatRowV2* row : view.findChildren<FlatRowV2*>()) {
                QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
                for (int i = 0; i < node->childCount(); ++i)
                    QVERIFY(node->child(i));
            }
            auto* row = view.findChild<FlatRowV2*>(u"taskRow"_s);
            row->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(row->hasFocus());
            field->setFocus(Qt::TabFocusReason);
            // Narrowed to the other client, and widened again.
            QTest::keyClicks(field, u"no"_s);
            QTRY_COMPARE(shownName(), bare.name);
            // Two keys without a wait between them, so the second reaches the field while the
            // first rebuild may still be under way.
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClick(field, Qt::Key_Backspace);
            QVERIFY(QApplication::focusWidget());
            QVERIFY(view.isAncestorOf(QApplication::focusWidget()));
        }
        QVERIFY2(misread.isEmpty(), qPrintable(misread.join(u'\n')));
    }

    void linkedRowsAreOneWidgetAndReadInFull_data()
    {
        QTest::addColumn<quint32>("seed");
        // Sixteen rows, each with its own random records and a fresh fixture. The seed is in the
        // row's name, so a failing one can be run alone.
        for (quint32 seed = 1; seed <= 16; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }

    // Whatever a client's linked records hold, each linked row is one widget of the pane, and a
    // screen reader reads every text of its record from it and opens the record from it, by
    // its press action and by Space or Return with the focus on it.
    void linkedRowsAreOneWidgetAndReadInFull()
    {
        QFETCH(quint32, seed);
        // The same seed gives the same sequence of numbers, which makes a failure repeatable.
        QRandomGenerator random(seed);
        // Pieces that a drawn or spoken text could easily alter: an ampersand that may be taken
        // for a shortcut mark, markup, right-to-left and wide scripts, an emoji, a tab, and a
        // title too long to fit.
        static const QStringList odd{u"Brand"_s,
                                     u"review"_s,
                                     u"Q3 & Q4"_s,
                                     u"<i>plain</i>"_s,
                                     u"café"_s,
                                     u"שלום"_s,
                                     u"日本語"_s,
                                     u"🙂"_s,
                                     u"tab\there"_s,
                                     u"&Co"_s,
                                     u"£1,250.00"_s,
                                     u"a title long enough to run well past the width of the "
                                     u"pane it is shown in, and then some more"_s};
        // A text of odd pieces, told apart by its tag.
        int tags = 0;
        // Gives "r1", "r2" and so on, each followed by up to three odd pieces. The running number
        // keeps any two texts different, so a record can be matched to its row by text alone.
        auto text = [&] {
            QString t = u"r%1"_s.arg(++tags);
            const int words = int(random.bounded(4));
            for (int i = 0; i < words; ++i)
                t += u' ' + odd.at(int(random.bounded(odd.size())));
            return t;
        };
        const Client shown = add(u"Rowan %1"_s.arg(seed));
        const Client twin = add(u"Twin %1"_s.arg(seed));
        // bounded() excludes its upper limit, so the + 1 allows a full list. No count goes beyond
        // what the pane shows, which is why every record can be expected to have a row.
        const int taskCount = int(random.bounded(ClientsModel::shownTasks + 1));
        const int invoiceCount = int(random.bounded(ClientsModel::shownInvoices + 1));
        const int documentCount = int(random.bounded(ClientsModel::shownDocuments + 1));
        QList<FreelanceTask> tasks;
        for (int i = 0; i < taskCount; ++i) {
            std::optional<Date> due;
            // About one task in four has no due date. Days stay within 1 to 28, which exist in
            // every month.
            if (random.bounded(4) != 0)
                due = at(2026, 1 + int(random.bounded(12)), 1 + int(random.bounded(28)));
            FreelanceTask t = task(text(), due, shown.id);
            if (random.bounded(2))
                t.project = text();
            tasks.append(t);
        }
        const QList<S> statuses{S::paid, S::sent, S::overdue, S::draft};
        QList<Invoice> invoices;
        for (int i = 0; i < invoiceCount; ++i) {
            Invoice inv =
                invoice(shown.id, double(random.bounded(200000)) / 100,
                        statuses.at(int(random.bounded(statuses.size()))),
                        at(2026, 1 + int(random.bounded(12)), 1 + int(random.bounded(28))));
            inv.invoiceNumber = int(random.bounded(2000));
            // About one invoice in four has no line items and must fall back to the generic
            // description.
            if (random.bounded(4) == 0)
                inv.lineItems.clear();
            else
                inv.lineItems.first().description = text();
            invoices.append(inv);
            addInvoice(inv);
        }
        QList<StudioDocument> documents;
        for (int i = 0; i < documentCount; ++i) {
            // One at most untitled: two would read alike.
            StudioDocument doc = document(
                i == 0 && random.bounded(2) ? QString() : text(),
                at(2026, 1 + int(random.bounded(12)), 1 + int(random.bounded(28))), shown.id);
            // The type varies too, although the texts expected of a document row are only its
            // title and its age.
            doc.type = StudioDocument::DocumentType(random.bounded(5));
            documents.append(doc);
            f->store<DocumentStore>().addDocument(doc);
        }
        // The twin has one record of each kind the shown client has.
        if (taskCount > 0)
            tasks.append(task(u"Twin task"_s, std::nullopt, twin.id));
        if (invoiceCount > 0)
            addInvoice(invoice(twin.id, 10, S::draft));
        if (documentCount > 0)
            f->store<DocumentStore>().addDocument(document(u"Twin doc"_s, at(2026, 2, 2), twin.id));
        // The tasks of both clients go in together with one call, after the twin's has been added
        // to the list.
        f->store<TaskStore>().setTasks(tasks);
        ScriptedDialogService dialogs;
        const std::unique_ptr<MacClientsV2> shownSection = shownView(dialogs);
        MacClientsV2& view = *shownSection;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Selects a client and waits until its name is on show. Null on a timeout, which is why
        // both callers verify the result before using it.
        const auto pane = [&](const Client& c) -> QWidget* {
            model->select(c.id);
            if (!QTest::qWaitFor([&] {
                    const auto* name = view.findChild<QLabel*>(u"clientNameLabel"_s);
                    return name && name->text() == c.name;
                }))
                return nullptr;
            return view.findChild<QWidget*>(u"clientDetailPane"_s);
        };
        // Collected by kind, tasks then invoices then documents. The Tab check below relies on
        // that being the order on screen.
        const auto rowsOf = [](QWidget* p) {
            QList<QAbstractButton*> rows;
            for (const QString& name : {u"taskRow"_s, u"invoiceRow"_s, u"documentRow"_s})
                rows += p->findChildren<QAbstractButton*>(name);
            return rows;
        };
        QWidget* twinPane = pane(twin);
        QVERIFY(twinPane);
        // Kept as plain numbers, because the twin's pane may be gone once the other client is
        // selected.
        const qsizetype twinWidgets = twinPane->findChildren<QWidget*>().size();
        const qsizetype twinRows = rowsOf(twinPane).size();

        QWidget* shownPane = pane(shown);
        QVERIFY(shownPane);
        const QList<QAbstractButton*> rows = rowsOf(shownPane);
        // Both panes have the same kinds of record, so headings and frames cancel out and the rows
        // alone make the difference. With five tasks and three invoices there are 8 rows against
        // the twin's 2, which allows at most 6 widgets more.
        QCOMPARE(rows.size(), taskCount + invoiceCount + documentCount);
        // (a) Each row more than the twin's makes at most one widget more, and holds none.
        QVERIFY2(shownPane->findChildren<QWidget*>().size() - twinWidgets <= rows.size() - twinRows,
                 qPrintable(u"%1 widgets for %2 rows; the twin %3 for %4"_s
                                .arg(shownPane->findChildren<QWidget*>().size())
                                .arg(rows.size())
                                .arg(twinWidgets)
                                .arg(twinRows)));
        for (QAbstractButton* row : rows)
            QVERIFY2(row->findChildren<QWidget*>().isEmpty(), qPrintable(readOut(row).join(u'|')));

        // (b) Each record's texts, in order, are the texts its row's accessible children read.
        const auto statusText = [](S status) {
            // There is no default case, so a compiler that checks enum switches can point out a
            // status added later.
            switch (status) {
            case S::paid:
                return u"Paid"_s;
            case S::sent:
                return u"Sent"_s;
            case S::overdue:
                return u"Overdue"_s;
            case S::draft:
                return u"Draft"_s;
            }
            return QString();
        };
        // One linked record as the pane should present it: which kind of row, which texts in which
        // order, and a check that the router was asked to open exactly this record.
        struct Expected
        {
            QString kind;
            QStringList texts;
            std::function<bool()> opened;
        };
        QList<Expected> expected;
        for (const FreelanceTask& t : std::as_const(tasks)) {
            // The task list also holds the twin's task, while the invoice and document lists hold
            // only the shown client's records and need no such test.
            if (t.clientId != shown.id)
                continue;
            QStringList texts{t.title};
            // A project or due date that is not set adds no text, so the row must have no empty
            // child in its place.
            if (t.project)
                texts.append(*t.project);
            if (t.dueDate)
                texts.append(model->dueText(*t.dueDate));
            // The id is copied into the closure because the task is only the loop's variable,
            // while the router is reached by reference.
            expected.append({u"taskRow"_s, texts, [&, id = t.id] {
                                 return f->router().pendingTaskId() == id;
                             }});
        }
        for (const Invoice& inv : std::as_const(invoices))
            expected.append(
                {u"invoiceRow"_s,
                 {u"#"_s + QString::number(inv.invoiceNumber).rightJustified(3, u'0'),
                  inv.lineItems.isEmpty() ? u"Invoice"_s : inv.lineItems.first().description,
                  statusText(inv.status), model->formatAmount(inv.amount())},
                 [&, id = inv.id] {
                     return f->router().pendingInvoiceId() == id;
                 }});
        for (const StudioDocument& doc : std::as_const(documents))
            expected.append({u"documentRow"_s,
                             {doc.title.isEmpty() ? u"Untitled"_s : doc.title,
                              model->updatedText(doc.updatedAt)},
                             [&, id = doc.id] {
                                 return f->router().pendingDocumentId() == id;
                             }});
        // Each record is opened three times in a row. Without clearing first, the id left by one
        // way of opening would let the next pass even if it did nothing.
        const auto clearPending = [&] {
            f->router().setPendingTaskId(std::nullopt);
            f->router().setPendingInvoiceId(std::nullopt);
            f->router().setPendingDocumentId(std::nullopt);
        };
        // Tab takes the focus from each row to the next, as they are drawn.
        for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
            rows.at(i)->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(rows.at(i)->hasFocus());
            QTest::keyClick(rows.at(i), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), rows.at(i + 1));
        }
        // Rows already paired with a record, so that no row can stand for two records.
        QSet<QAbstractButton*> matched;
        for (const Expected& record : std::as_const(expected)) {
            QAbstractButton* row = nullptr;
            for (QAbstractButton* candidate : rows)
                if (!row && !matched.contains(candidate) && candidate->objectName() == record.kind
                    && readOut(candidate) == record.texts)
                    row = candidate;
            matched.insert(row);
            // Lists what every row does read, so that a failure shows the near miss and not only
            // the texts that were not found.
            QStringList seen;
            for (QAbstractButton* candidate : rows)
                seen.append(candidate->objectName() + u": "_s + readOut(candidate).join(u" | "_s));
            QVERIFY2(row, qPrintable(u"no row reads "_s + record.texts.join(u" | "_s) + u"\n"_s
                                     + seen.join(u'\n')));
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
            QVERIFY(node->role() == QAccessible::Button);
            // Named for the record it opens: its texts that say a word or number, in order.
            QStringList words;
            // A text with neither a letter nor a digit is left out of the name. The others have
            // whitespace evened out, so "r3 tab\there" is spoken as "r3 tab here", while the child
            // itself keeps the tab.
            for (const QString& t : record.texts)
                if (std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
                    words.append(t.simplified());
            QCOMPARE(node->text(QAccessible::Name), words.join(u", "_s));
            QVERIFY(node->state().focusable);
            QAccessibleActionInterface* actions = node->actionInterface();
            QVERIFY(actions);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            clearPending();
            // The press action has to reach the router within the call, as the check after it does
            // not wait; the key presses below are given time.
            actions->doAction(QAccessibleActionInterface::pressAction());
            QVERIFY2(record.opened(),
                     qPrintable(record.kind + u": "_s + record.texts.join(u" | "_s)));
            for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
                clearPending();
                row->setFocus(Qt::TabFocusReason);
                QTRY_VERIFY(row->hasFocus());
                QTest::keyClick(row, key);
                QTRY_VERIFY2(record.opened(), qPrintable(QKeySequence(key).toString()));
            }
        }
    }

    void editOpensStoredRecord()
    {
        const Client a = add(u"Alder"_s, u"Ann"_s);
        make();
        ScriptedDialogService dialogs;
        QWidget window;
        // The window is the parent and deletes the view. Being declared after the dialog service,
        // it goes first.
        auto* view = new MacClientsV2(*model, dialogs, f->clock(), &window);
        window.resize(1100, 750);
        window.show();
        // A change that reaches the store after the pane was drawn (a sync, say).
        Client synced = a;
        // The copy keeps the id of the first record, which is how the store knows what to replace.
        synced.name = u"Alder & Co"_s;
        synced.email = u"hi@alder.example"_s;
        f->store<ClientStore>().updateClient(synced);
        QTRY_COMPARE(findWidget<QLabel>(view, u"clientNameLabel"_s)->text(), u"Alder & Co"_s);

        view->editShown();
        QTRY_VERIFY(view->editSheet() && view->editSheet()->isVisible());
        MacClientFormSheet* sheet = view->editSheet();
        // The sheet has to open on what the store holds now. Filled from an older copy, it would
        // show "Alder", and saving it would undo the change that came in.
        QCOMPARE(findWidget<QLineEdit>(sheet, u"nameLineEdit"_s)->text(), u"Alder & Co"_s);
        QCOMPARE(findWidget<QLineEdit>(sheet, u"emailLineEdit"_s)->text(), u"hi@alder.example"_s);
        auto* name = findWidget<QLineEdit>(sheet, u"nameLineEdit"_s);
        // Selected so that typing replaces the old name instead of adding to it.
        name->selectAll();
        QTest::keyClicks(name, u"  Alder Ltd "_s);
        QTest::mouseClick(findWidget<QAbstractButton>(sheet, u"saveButton"_s), Qt::LeftButton);
        // The spaces typed around the name are trimmed on saving. Fields left alone in the sheet,
        // such as the contact, must come through unchanged.
        QTRY_COMPARE(f->store<ClientStore>().client(a.id)->name, u"Alder Ltd"_s);
        QCOMPARE(f->store<ClientStore>().client(a.id)->contactName, u"Ann"_s);
        QCOMPARE(model->selected()->id, a.id);
        QTRY_COMPARE(findWidget<QLabel>(view, u"clientNameLabel"_s)->text(), u"Alder Ltd"_s);
    }
};

// A class with Q_OBJECT that is defined in a source file needs its generated moc code included in
// that same file, after the class; without the include below, its meta-object would be missing at
// link time.
WORKLOOM_TEST_MAIN(TestClientsModel)
#include "tst_clientsmodel.moc"
