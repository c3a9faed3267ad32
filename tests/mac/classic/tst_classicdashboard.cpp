/*
 * Fills real stores with tasks, invoices, clients and documents, then compares what the dashboard
 * model derives from them with texts written out by hand, and finally drives the view and its
 * alert ticker as widgets. Most data comes from short text specs that helpers turn into records
 * dated relative to the fixture's clock. Clicks are followed to their end: rows are checked on the
 * router, buttons on the navigator's signal. The model refers to both the stores and the money
 * cache, so setup builds fixture, cache and model in that order and cleanup releases them in
 * reverse.
 */
#include "../sections/SectionsTestData.h"
#include "SectionFixture.h"
#include "TestMain.h"
#include "classic/ClassicDashboardModel.h"
#include "classic/ClassicDashboardView.h"
#include "classic/ClassicDashboardWidgets.h"
#include "classic/ClassicSplitView.h"
#include "classic/ClassicWidgets.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyFigures.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
using namespace SectionsTestData;
using S = Invoice::InvoiceStatus;
using Tone = DashAlert::Tone;

namespace {

// Turns a tone into a word so that a failed comparison prints something readable. The switch has
// no default, which lets a compiler warn when a tone is added. The return after it covers values
// outside the enum.
QString toneName(Tone tone)
{
    switch (tone) {
    case Tone::red:
        return u"red"_s;
    case Tone::yellow:
        return u"yellow"_s;
    case Tone::orange:
        return u"orange"_s;
    case Tone::blue:
        return u"blue"_s;
    case Tone::green:
        return u"green"_s;
    case Tone::softGreen:
        return u"softGreen"_s;
    }
    return QString();
}

// Joins tone and text into one string for each alert, such as "red: 2 tasks are overdue", so a
// single list comparison checks wording, colour and order together.
QStringList described(const QList<DashAlert>& alerts)
{
    QStringList list;
    for (const DashAlert& alert : alerts)
        list << toneName(alert.tone) + u": "_s + alert.text;
    return list;
}

// This and details live at file scope, and some tests have locals of the same names. Those tests
// call them with a leading :: to get past the local.
QStringList titles(const QList<DashRow>& rows)
{
    QStringList list;
    for (const DashRow& row : rows)
        list << row.title;
    return list;
}

QStringList details(const QList<DashRow>& rows)
{
    QStringList list;
    for (const DashRow& row : rows)
        list << row.detail;
    return list;
}

} // namespace

// The classic dashboard over real stores on the fixture's Tuesday 10 March 2026, 10:00 London:
// its figures, panel rows and alerts, and the real widgets offscreen.
class TestClassicDashboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Reads the invoice and expense stores and is itself referred to by the model, so it sits
    // between the two in declaration, setup and release.
    std::unique_ptr<MoneyFiguresCache> money;
    std::unique_ptr<ClassicDashboardModel> model;

    TaskStore& tasks() { return f->store<TaskStore>(); }
    InvoiceStore& invoices() { return f->store<InvoiceStore>(); }
    ClientStore& clients() { return f->store<ClientStore>(); }
    DocumentStore& documents() { return f->store<DocumentStore>(); }

    // Days from the fixture's day, at the given London hour.
    static Date day(int offset, int hour = 12)
    {
        // Goes through QDate so that offsets cross month ends correctly: day(-30) is 8 February
        // 2026. The default hour of 12 is later than the fixture's 10:00, so day(0) is still to
        // come, whereas day(0, 9) is already past.
        const QDate d = QDate(2026, 3, 10).addDays(offset);
        return at(d.year(), d.month(), d.day(), hour);
    }

    // Returns the value as it was made, which is enough for its id and name. A refusal shows up as
    // a warning and then in the test's own comparison.
    Client added(const QString& name)
    {
        const Client made = client(name);
        if (!clients().addClient(made))
            qWarning("the fixture's client was refused");
        return made;
    }

    // Takes a copy, so a test can go on changing its own invoice and later pass it to
    // updateInvoice under the same id.
    void addInvoice(Invoice invoice)
    {
        if (!invoices().addInvoice(invoice))
            qWarning("the fixture's invoice was refused");
    }

    // "title|due offset or -|flags": flags c (completed), p (has project).
    void addTasks(const QStringList& entries)
    {
        for (const QString& entry : entries) {
            // Missing parts read as empty strings through value(), so "Late|-2" simply has no
            // flags. The due part is still needed: an empty one would become offset 0, which is
            // today.
            const QStringList parts = entry.split(u'|');
            std::optional<Date> due;
            // Only a lone "-" means undated, so negative offsets still work. "Late|-2" is noon on
            // 8 March, and "Later today|0@20" is 20:00 on 10 March.
            if (parts.value(1) != u"-"_s) {
                const QStringList when = parts.value(1).split(u'@');
                due = day(when.at(0).toInt(), when.size() > 1 ? when.at(1).toInt() : 12);
            }
            FreelanceTask t = task(parts.at(0), due, std::nullopt, parts.value(2).contains(u'c'));
            if (parts.value(2).contains(u'p'))
                t.project = u"Rebrand"_s;
            tasks().addTask(t);
        }
    }

    // "status|amount|client".
    void addInvoices(const QStringList& entries)
    {
        for (const QString& entry : entries) {
            const QStringList parts = entry.split(u'|');
            // Words other than paid, overdue and draft fall through to sent, so a misspelt status
            // also ends up there.
            const S status = parts.at(0) == u"paid"_s      ? S::paid
                             : parts.at(0) == u"overdue"_s ? S::overdue
                             : parts.at(0) == u"draft"_s   ? S::draft
                                                           : S::sent;
            // These invoices carry a client name but no client id. The alert texts can therefore
            // name someone without a client being added, which would change the client count.
            Invoice i = invoice(std::nullopt, parts.at(1).toDouble(), status);
            i.clientName = parts.value(2, u"Someone"_s);
            addInvoice(i);
        }
    }

    static QString shotPath(const QString& name)
    {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        return QDir(folder).filePath(name + u".png"_s);
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        // The task store keeps a zone of its own, apart from the one given to the model below.
        // Both are set to London so that they agree on where a day starts and ends.
        tasks().setTimeZone(london());
        money = std::make_unique<MoneyFiguresCache>(invoices(), f->store<ExpenseStore>());
        model = std::make_unique<ClassicDashboardModel>(tasks(), invoices(), clients(), documents(),
                                                        f->store<SettingsStore>(), f->router(),
                                                        *money, f->clock());
        model->setTimeZone(london());
        model->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void cleanup()
    {
        // Strictly from user to owner: the model refers to the cache and the stores, and the cache
        // refers to the stores.
        model.reset();
        money.reset();
        f.reset();
    }

    void moneyTexts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("whole");
        QTest::newRow("zero") << 0.0 << u"£0"_s << u"£0"_s;
        // Fractions are cut off, not rounded, so 999.99 stays £999 and does not tip over into £1k.
        QTest::newRow("just under a thousand") << 999.99 << u"£999"_s << u"£999"_s;
        QTest::newRow("a thousand") << 1000.0 << u"£1k"_s << u"£1000"_s;
        QTest::newRow("below the next thousand") << 1999.99 << u"£1k"_s << u"£1999"_s;
        // Thousands are cut off as well: 2500 / 1000 = 2.5 gives £2k, where rounding up would
        // claim £3k.
        QTest::newRow("two and a half thousand") << 2500.0 << u"£2k"_s << u"£2500"_s;
        QTest::newRow("negative") << -250.0 << u"£-250"_s << u"£-250"_s;
        // The short form starts at plus 1000 and is not used below zero. Cutting goes towards
        // zero, so -5000.75 becomes -5000, and -0.4 in the next row becomes 0 without a minus
        // sign.
        QTest::newRow("large negative stays whole") << -5000.75 << u"£-5000"_s << u"£-5000"_s;
        QTest::newRow("small negative") << -0.4 << u"£0"_s << u"£0"_s;
        // There is no unit above k, so 1e12 is written as 1000000000 thousands.
        QTest::newRow("a trillion") << 1e12 << u"£1000000000k"_s << u"£1000000000000"_s;
        QTest::newRow("not a number") << std::nan("") << u"£—"_s << u"£—"_s;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << u"£—"_s << u"£—"_s;
        // 1e19 is above the largest signed 64-bit value, about 9.22e18, and converting it to such
        // an integer is undefined in C++. These amounts show a dash, as do infinity and not a
        // number.
        QTest::newRow("past 64 bits") << 1e19 << u"£—"_s << u"£—"_s;
        QTest::newRow("past 64 bits, negative") << -1e300 << u"£—"_s << u"£—"_s;
    }
    void moneyTexts()
    {
        QFETCH(double, amount);
        QFETCH(QString, compact);
        QFETCH(QString, whole);
        // Both functions are static and get the currency symbol as an argument, so this test needs
        // no records.
        QCOMPARE(ClassicDashboardModel::compactMoney(amount, u"£"_s), compact);
        QCOMPARE(ClassicDashboardModel::wholeMoney(amount, u"£"_s), whole);
    }

    void subtitle_data()
    {
        QTest::addColumn<int>("doneToday");
        QTest::addColumn<int>("doneYesterday");
        QTest::addColumn<bool>("doneWithoutTime");
        QTest::addColumn<QString>("firstClient");
        QTest::addColumn<QString>("laterClient");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("nothing") << 0 << 0 << false << QString() << QString()
                                 << u"Ready for the day."_s;
        // The client comes from the first active task in store order, not from just anywhere in
        // the list, as the next row shows.
        QTest::newRow("first active task's client")
            << 0 << 0 << false << u"Northwind"_s << QString() << u"Working with Northwind today."_s;
        QTest::newRow("a later task's client is not used")
            << 0 << 0 << false << QString() << u"Northwind"_s << u"Ready for the day."_s;
        QTest::newRow("one done today")
            << 1 << 0 << false << QString() << QString() << u"1 task crossed off today."_s;
        QTest::newRow("two done today")
            << 2 << 1 << false << QString() << QString() << u"2 tasks crossed off today."_s;
        QTest::newRow("yesterday and untimed do not count")
            << 0 << 2 << true << u"Northwind"_s << QString() << u"Working with Northwind today."_s;
        // With a client and finished work together the wording changes from "task" to "thing", and
        // both forms need a singular and a plural.
        QTest::newRow("one done with a client") << 1 << 0 << false << u"Northwind"_s << u"Other"_s
                                                << u"Busy with Northwind — 1 thing crossed off."_s;
        QTest::newRow("three done with a client")
            << 3 << 0 << false << u"Northwind"_s << QString()
            << u"Busy with Northwind — 3 things crossed off."_s;
    }
    void subtitle()
    {
        QFETCH(int, doneToday);
        QFETCH(int, doneYesterday);
        QFETCH(bool, doneWithoutTime);
        QFETCH(QString, firstClient);
        QFETCH(QString, laterClient);
        QFETCH(QString, subtitle);
        // Each finished task has a client name of its own. If completed tasks were considered when
        // choosing the client, "Finished client" would turn up in the subtitle.
        const auto done = [&](std::optional<Date> when) {
            FreelanceTask t = task(u"Done"_s, std::nullopt, std::nullopt, true);
            t.completedAt = when;
            t.clientName = u"Finished client"_s;
            tasks().addTask(t);
        };
        // 08:00 today is before the fixture's 10:00. The ones for yesterday are put at 23:00,
        // close to midnight, so a rule of "within the last 24 hours" would wrongly count them.
        for (int i = 0; i < doneToday; ++i)
            done(day(0, 8));
        for (int i = 0; i < doneYesterday; ++i)
            done(day(-1, 23));
        if (doneWithoutTime)
            done(std::nullopt);
        // The store puts a new task first, so the later one goes in before the first.
        if (!laterClient.isEmpty() || !firstClient.isEmpty()) {
            // Both tasks are added as soon as either has a client. The later one is due three days
            // ago and the first only in five days, so choosing by due date would pick the wrong
            // task.
            FreelanceTask later = task(u"Later"_s, day(-3));
            if (!laterClient.isEmpty())
                later.clientName = laterClient;
            FreelanceTask first = task(u"First"_s, day(5));
            if (!firstClient.isEmpty())
                first.clientName = firstClient;
            tasks().addTask(later);
            tasks().addTask(first);
            // Confirms the store order this test relies on before the subtitle is checked, so a
            // change in the store is reported as such.
            QCOMPARE(tasks().activeTasks().first().title, u"First"_s);
        }
        QCOMPARE(model->subtitle(), subtitle);
    }

    void figures_data()
    {
        QTest::addColumn<QStringList>("invoiceSpecs");
        QTest::addColumn<QStringList>("taskSpecs");
        QTest::addColumn<int>("clientCount");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("empty stores")
            << QStringList() << QStringList() << 0 << QStringList{u"£0"_s, u"£0"_s, u"0"_s, u"0"_s};
        // Amounts on both sides of the step: 1000 paid becomes £1k, while 999.99 pending stays
        // £999.
        QTest::newRow("a thousand paid, 999.99 pending")
            << QStringList{u"paid|1000"_s, u"sent|999.99"_s} << QStringList{u"A|-"_s} << 2
            << QStringList{u"£1k"_s, u"£999"_s, u"1"_s, u"2"_s};
        // Pending adds what is not yet paid, here the draft and the overdue invoice: 1500 + 1500 =
        // 3000, shown as £3k. Of the three tasks B is completed, which leaves 2.
        QTest::newRow("pending counts drafts and overdue")
            << QStringList{u"paid|250.5"_s, u"draft|1500"_s, u"overdue|1500"_s}
            << QStringList{u"A|-"_s, u"B|-|c"_s, u"C|3"_s} << 1
            << QStringList{u"£250"_s, u"£3k"_s, u"2"_s, u"1"_s};
    }
    void figures()
    {
        QFETCH(QStringList, invoiceSpecs);
        QFETCH(QStringList, taskSpecs);
        QFETCH(int, clientCount);
        QFETCH(QStringList, values);
        addInvoices(invoiceSpecs);
        addTasks(taskSpecs);
        for (int i = 0; i < clientCount; ++i)
            added(u"Client %1"_s.arg(i));
        QStringList shown;
        QStringList figureTitles;
        for (const DashKPIValue& figure : model->figures()) {
            shown << figure.value;
            figureTitles << figure.title;
        }
        QCOMPARE(shown, values);
        // Values are compared by position, so the titles are checked too. Otherwise two swapped
        // figures with equal values would go unnoticed.
        QCOMPARE(figureTitles, (QStringList{u"Revenue"_s, u"Pending"_s, u"Tasks"_s, u"Clients"_s}));
    }

    void taskRows_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("details");
        // Specs are added in order; the store lists the newest first.
        QTest::newRow("soonest three, undated last")
            << QStringList{u"In ten days|10"_s, u"Today|0"_s, u"Undated|-"_s, u"Tomorrow|1"_s}
            << QStringList{u"Today"_s, u"Tomorrow"_s, u"In ten days"_s}
            << QStringList{u"Due today"_s, u"Due tomorrow"_s, u"Due 20 Mar"_s};
        // Undated tasks are not reordered among themselves. "With project" was added last, so it
        // comes first in the store and in the rows. The completed task is left out although it is
        // due today.
        QTest::newRow("undated shows the project or nothing")
            << QStringList{u"Bare|-"_s, u"With project|-|p"_s, u"Done|0|c"_s}
            << QStringList{u"With project"_s, u"Bare"_s} << QStringList{u"Rebrand"_s, QString()};
        QTest::newRow("overdue comes first with its date")
            << QStringList{u"Late|-2"_s, u"Later today|0@20"_s}
            << QStringList{u"Late"_s, u"Later today"_s}
            << QStringList{u"Due 8 Mar"_s, u"Due today"_s};
        // 400 days is a year of 365 plus 35, so from 10 March 2026 this reaches 14 April 2027 one
        // way and 3 February 2025 the other.
        QTest::newRow("days of other years show their year")
            << QStringList{u"Next year|400"_s, u"Last year|-400"_s}
            << QStringList{u"Last year"_s, u"Next year"_s}
            << QStringList{u"Due 3 Feb 2025"_s, u"Due 14 Apr 2027"_s};
        QTest::newRow("no tasks") << QStringList() << QStringList() << QStringList();
    }
    void taskRows()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, details);
        addTasks(entries);
        const QList<DashRow> rows = model->taskRows();
        QCOMPARE(::titles(rows), titles);
        QCOMPARE(::details(rows), details);
        // Each build draws new ids.
        if (!rows.isEmpty())
            QVERIFY(model->taskRows().first().id != rows.first().id);
    }

    void moneyRows()
    {
        Invoice dated = invoice(std::nullopt, 950.40, S::sent);
        dated.clientName = u"Harbour & Fir"_s;
        dated.dueDate = at(2026, 3, 5);
        // Has an amount but no due date, so its detail is the amount alone and it goes after the
        // dated ones.
        Invoice undated = invoice(std::nullopt, 120.99, S::draft);
        undated.clientName = u"Undated Ltd"_s;
        Invoice empty = invoice(std::nullopt, 0, S::overdue);
        empty.clientName = u"No Lines"_s;
        // Without line items the amount is 0, yet an overdue invoice still gets a row reading £0.
        empty.lineItems.clear();
        empty.dueDate = at(2026, 4, 1);
        Invoice paid = invoice(std::nullopt, 5000, S::paid);
        paid.clientName = u"Paid Co"_s;
        // The earliest due date of them all, so this one would lead the list if paid invoices were
        // not filtered out.
        paid.dueDate = at(2026, 1, 1);
        for (const Invoice& i : {undated, paid, empty, dated})
            addInvoice(i);
        const QList<DashRow> rows = model->moneyRows();
        QCOMPARE(::titles(rows),
                 (QStringList{u"Harbour & Fir"_s, u"No Lines"_s, u"Undated Ltd"_s}));
        QCOMPARE(::details(rows),
                 (QStringList{u"£950 · Due 5 Mar"_s, u"£0 · Due 1 Apr"_s, u"£120"_s}));
        // The action leaves the invoice's id and the section name with the router, which is where
        // the section picks them up. Nothing here is opened directly.
        rows.first().action();
        QCOMPARE(f->router().pendingInvoiceId(), std::optional<QUuid>(dated.id));
        QCOMPARE(f->router().requestedSection(), std::optional<QString>(u"Money"_s));
    }

    void studioRows()
    {
        // Goes in first but was edited longest ago. With three places for four documents, it is
        // the one that drops out.
        const StudioDocument old = document(u"Old"_s, day(-30), std::nullopt);
        const StudioDocument hour =
            document(u"An hour ago"_s, f->clock().now().addingSeconds(-3600), std::nullopt);
        // Set at 10:00 to match the clock, so the gap is exactly two days and the text sits right
        // at the start of its range. The one a week old is exactly seven days back and reads as "1
        // wk.", not as days.
        const StudioDocument twoDays = document(u"Two days"_s, day(-2, 10), std::nullopt);
        const StudioDocument week = document(u"A week"_s, day(-7, 10), std::nullopt);
        for (const StudioDocument& d : {old, hour, twoDays, week})
            documents().addDocument(d);
        const QList<DashRow> rows = model->studioRows();
        QCOMPARE(::titles(rows), (QStringList{u"An hour ago"_s, u"Two days"_s, u"A week"_s}));
        QCOMPARE(::details(rows), (QStringList{u"Edited 1 hr. ago"_s, u"Edited 2 days ago"_s,
                                               u"Edited 1 wk. ago"_s}));
        // Uses the second row on purpose, to show that each row's action holds its own document
        // and not the first or last one.
        rows.at(1).action();
        QCOMPARE(f->router().pendingDocumentId(), std::optional<QUuid>(twoDays.id));
        QCOMPARE(f->router().requestedSection(), std::optional<QString>(u"Studio"_s));
    }

    void clientRows()
    {
        // The oldest of four clients, so the limit of three rows hides it at first. It comes into
        // view once two others are deleted.
        const Client quiet = added(u"Quiet"_s);
        const Client busy = added(u"Busy"_s);
        const Client billed = added(u"Billed"_s);
        added(u"Fourth"_s);
        tasks().addTask(task(u"Open"_s, std::nullopt, busy.id));
        // Completed, so it must not be counted. Quiet's detail is still blank when its row appears
        // later.
        tasks().addTask(task(u"Closed"_s, std::nullopt, quiet.id, true));
        tasks().addTask(task(u"Two"_s, std::nullopt, billed.id));
        tasks().addTask(task(u"Three"_s, std::nullopt, billed.id));
        addInvoice(invoice(busy.id, 10, S::paid));
        addInvoice(invoice(busy.id, 10, S::draft));
        // One paid, one draft and one sent invoice among two clients: the counts take invoices of
        // any of these statuses.
        addInvoice(invoice(billed.id, 10, S::sent));
        // Store order, newest first, and no more than three.
        const QList<DashRow> rows = model->clientRows();
        QCOMPARE(::titles(rows), (QStringList{u"Fourth"_s, u"Billed"_s, u"Busy"_s}));
        QCOMPARE(::details(rows),
                 (QStringList{QString(), u"2 tasks · 1 invoice"_s, u"1 task · 2 invoices"_s}));
        // deleteClient is given the stored record looked up by id. Afterwards Fourth and Quiet
        // remain, neither with open tasks or invoices, so both details are empty.
        clients().deleteClient(*clients().client(busy.id));
        clients().deleteClient(*clients().client(billed.id));
        QCOMPARE(::details(model->clientRows()), (QStringList{QString(), QString()}));
        model->clientRows().at(1).action();
        QCOMPARE(f->router().pendingClientId(), std::optional<QUuid>(quiet.id));
        QCOMPARE(f->router().requestedSection(), std::optional<QString>(u"Clients"_s));
    }

    void alerts_data()
    {
        QTest::addColumn<QStringList>("taskSpecs");
        QTest::addColumn<QStringList>("invoiceSpecs");
        QTest::addColumn<int>("clientCount");
        QTest::addColumn<QStringList>("alerts");
        // The client count closes the list even at zero, so rows that are about other alerts still
        // expect this line at the end.
        const QString none = u"softGreen: 0 active clients in your workspace"_s;
        QTest::newRow("nothing still counts clients")
            << QStringList() << QStringList() << 0 << QStringList{none};
        QTest::newRow("one overdue task, named")
            << QStringList{u"Call Jo|-1"_s} << QStringList() << 1
            << QStringList{u"red: \"Call Jo\" is overdue"_s,
                           u"softGreen: 1 active clients in your workspace"_s};
        // Overdue is judged by time, not by day: due at 09:00 with the clock at 10:00 is already
        // late.
        QTest::newRow("earlier today is overdue")
            << QStringList{u"Standup|0@9"_s} << QStringList() << 0
            << QStringList{u"red: \"Standup\" is overdue"_s, none};
        // Late tasks also fall under "due in the next 7 days", as the window has no lower end: A
        // and B give both the red and the yellow line. The completed task is in neither.
        QTest::newRow("two overdue, counted twice")
            << QStringList{u"A|-1"_s, u"B|-5"_s, u"Done|-5|c"_s} << QStringList() << 0
            << QStringList{u"red: 2 tasks are overdue"_s,
                           u"yellow: 2 tasks due in the next 7 days"_s, none};
        // The yellow alert needs at least two tasks. Only Soon qualifies here, since Undated has
        // no date and Far is due at noon on the eighth day.
        QTest::newRow("one due soon is no alert")
            << QStringList{u"Soon|3"_s, u"Undated|-"_s, u"Far|8"_s} << QStringList() << 0
            << QStringList{none};
        // Edge is due on 17 March at 09:00, one hour inside the seven days that run from 10 March
        // at 10:00, and makes up the second task.
        QTest::newRow("two due soon")
            << QStringList{u"Soon|3"_s, u"Edge|7@9"_s} << QStringList() << 0
            << QStringList{u"yellow: 2 tasks due in the next 7 days"_s, none};
        // Outstanding is only the sent 2500, cut to £2k across 1 invoice. The overdue 700 has an
        // alert of its own and is not added in.
        QTest::newRow("one overdue invoice and money outstanding")
            << QStringList() << QStringList{u"overdue|700|Harbour"_s, u"sent|2500"_s} << 0
            << QStringList{u"orange: Invoice for Harbour is overdue"_s,
                           u"blue: £2k outstanding across 1 invoice"_s, none};
        // 600 + 399.99 = 999.99, cut to £999. Drafts stay out here although the Pending figure
        // counts them, so the two numbers can differ for the same data.
        QTest::newRow("two overdue invoices, drafts not outstanding")
            << QStringList() << QStringList{u"overdue|1"_s, u"overdue|2"_s,   u"draft|5000"_s,
                                            u"sent|600"_s,  u"sent|399.99"_s, u"paid|9000"_s}
            << 3
            << QStringList{u"orange: 2 invoices are overdue"_s,
                           u"blue: £999 outstanding across 2 invoices"_s,
                           u"softGreen: 3 active clients in your workspace"_s};
    }
    void alerts()
    {
        QFETCH(QStringList, taskSpecs);
        QFETCH(QStringList, invoiceSpecs);
        QFETCH(int, clientCount);
        QFETCH(QStringList, alerts);
        addTasks(taskSpecs);
        addInvoices(invoiceSpecs);
        for (int i = 0; i < clientCount; ++i)
            added(u"Client %1"_s.arg(i));
        QCOMPARE(described(model->alerts()), alerts);
    }

    void alertsWithoutStores()
    {
        // The green line appears only when no other alert does. The client count is there even at
        // zero, so it takes a null client store to get this far.
        const QStringList caughtUp{u"green: All caught up — nothing urgent today"_s};
        QCOMPARE(described(ClassicDashboardModel::alerts(nullptr, nullptr, nullptr, u"£"_s,
                                                         f->clock().now(), london())),
                 caughtUp);
        // A null store is passed over, the others are still read. One task due soon is below the
        // limit of two, so the result does not change.
        addTasks({u"Soon|2"_s});
        QCOMPARE(described(ClassicDashboardModel::alerts(&tasks(), &invoices(), nullptr, u"£"_s,
                                                         f->clock().now(), london())),
                 caughtUp);
    }

    // The ticker steps through its alerts on its own timer, one step per tick; a single
    // alert never moves.
    void tickerCycles()
    {
        addTasks({u"Late|-1"_s});
        addInvoices({u"sent|100"_s});
        // One late task, one sent invoice and the client count make three alerts. The step numbers
        // checked below depend on it.
        QCOMPARE(model->alerts().size(), 3);
        // The ticker is given a function that fetches the alerts, so it holds no copy the test
        // would have to keep up to date.
        DashboardAlertTicker ticker([this] { return model->alerts(); });
        // Far shorter than the default, so that four steps pass quickly.
        ticker.setPeriod(std::chrono::milliseconds(30));
        QSignalSpy steps(&ticker, &DashboardAlertTicker::advanced);
        ticker.resize(600, 36);
        ticker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ticker));
        QVERIFY(ticker.isCycling());
        QTRY_VERIFY(steps.size() >= 4);
        // Hidden before the spy is read, which stops the timer. The steps run 1, 2, 0, 1: after
        // the last of three alerts the position wraps to the start.
        ticker.hide();
        QCOMPARE(steps.at(0).at(0).toInt(), 1);
        QCOMPARE(steps.at(1).at(0).toInt(), 2);
        QCOMPARE(steps.at(2).at(0).toInt(), 0);
        QCOMPARE(steps.at(3).at(0).toInt(), 1);
        QVERIFY(!ticker.isCycling());
        QCOMPARE(ticker.textOpacity(), 1.0);

        // Coming and going again leaves one running timer, not one per appearance.
        for (int i = 0; i < 3; ++i) {
            ticker.show();
            ticker.hide();
        }
        ticker.show();
        int running = 0;
        // Single-shot timers are skipped because they do not repeat, so only timers that keep
        // stepping the ticker are counted. Two of those would make it move at double pace.
        for (QTimer* timer : ticker.findChildren<QTimer*>())
            running += timer->isActive() && !timer->isSingleShot() ? 1 : 0;
        QCOMPARE(running, 1);
        QCOMPARE(ticker.period(), std::chrono::milliseconds(30));
    }

    void tickerWithOneAlertStays()
    {
        DashboardAlertTicker ticker([this] { return model->alerts(); });
        QSignalSpy steps(&ticker, &DashboardAlertTicker::advanced);
        QCOMPARE(ticker.period(), std::chrono::milliseconds(4000));
        // Called directly, so the single alert is shown to hold against a forced step too, not
        // just because no timer is running.
        ticker.advance();
        ticker.advance();
        QCOMPARE(ticker.current(), 0);
        QCOMPARE(ticker.textOpacity(), 1.0);
        QCOMPARE(steps.size(), 0);
        QCOMPARE(ticker.accessibleName(), u"0 active clients in your workspace"_s);
    }

    // A list that shrinks under the shown position never leaves it pointing past the end.
    void tickerKeepsItsPlaceInAShrunkenList()
    {
        addTasks({u"Late|-1"_s});
        Invoice sent = invoice(std::nullopt, 100, S::sent);
        addInvoice(sent);
        DashboardAlertTicker ticker([this] { return model->alerts(); });
        ticker.resize(600, 36);
        ticker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ticker));
        // A step may finish only after its fade, so each position is waited for before the next
        // step is asked for.
        ticker.advance();
        QTRY_COMPARE(ticker.current(), 1);
        ticker.advance();
        QTRY_COMPARE(ticker.current(), 2);
        QCOMPARE(ticker.accessibleName(), u"0 active clients in your workspace"_s);
        // The invoice is paid and the task done: only the client alert is left.
        sent.status = S::paid;
        QVERIFY(invoices().updateInvoice(sent));
        FreelanceTask late = tasks().tasks().first();
        late.isCompleted = true;
        tasks().updateTask(late);
        ticker.refresh();
        // The ticker was at position 2 of three. With one alert left that index is past the end,
        // so it has to come back to 0 before anything is drawn or read aloud.
        QCOMPARE(ticker.alerts().size(), 1);
        QCOMPARE(ticker.current(), 0);
        ticker.advance();
        QCOMPARE(ticker.current(), 0);
        // Drawing is the step that would read past the list if the position were stale.
        QVERIFY(!ticker.grab().isNull());
    }

    // With motion on, a step fades the text out, swaps while it is hidden and fades back in;
    // hidden half-way, the ticker lands on the next alert fully drawn.
    void tickerFadesBetweenAlerts()
    {
        // Without motion there is no half-faded state to observe, and the waits below would run
        // into their time limit.
        if (!ThemeV2::animationsEnabled())
            QSKIP("motion is off");
        addTasks({u"Late|-1"_s});
        DashboardAlertTicker ticker([this] { return model->alerts(); });
        ticker.resize(600, 36);
        ticker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ticker));
        ticker.advance();
        // Below half opacity while the position is still 0 shows that the text fades first and is
        // exchanged afterwards.
        QTRY_VERIFY(ticker.textOpacity() < 0.5);
        QCOMPARE(ticker.current(), 0);
        QTRY_COMPARE(ticker.current(), 1);
        QTRY_COMPARE(ticker.textOpacity(), 1.0);
        ticker.advance();
        QTRY_VERIFY(ticker.textOpacity() < 1.0);
        ticker.hide();
        // Two alerts here, so the step from position 1 wraps to 0. Hiding completes it at once and
        // does not leave a half-transparent text for the next time the ticker is shown.
        QCOMPARE(ticker.current(), 0);
        QCOMPARE(ticker.textOpacity(), 1.0);
    }

    // Rows and "+" buttons through the real widgets: rows post to the router, the buttons and
    // the bar to the navigator, and without one they do nothing.
    void panelsAndBar()
    {
        const FreelanceTask due = task(u"Send proofs"_s, day(0, 17));
        tasks().addTask(due);
        const Client northwind = added(u"Northwind"_s);
        ClassicNavigator navigator;
        // Watches the navigator so that the test can also tell when something did not go through
        // it.
        QSignalSpy navigated(&navigator, &ClassicNavigator::navigated);
        ClassicDashboardView view(*model, &navigator);
        view.resize(1100, 750);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<DashboardPanel*> panels = view.panels();
        QCOMPARE(panels.size(), 4);
        // The panels come in the order Tasks, Studio, Money, Clients. There are no documents, so
        // the second has no rows but still exists.
        QCOMPARE(panels.at(0)->rowButtons().size(), 1);
        QCOMPARE(panels.at(1)->rowButtons().size(), 0);
        QTest::mouseClick(panels.at(0)->rowButtons().first(), Qt::LeftButton);
        QCOMPARE(f->router().pendingTaskId(), std::optional<QUuid>(due.id));
        QCOMPARE(f->router().requestedSection(), std::optional<QString>(u"Tasks"_s));
        QTest::mouseClick(panels.at(3)->rowButtons().first(), Qt::LeftButton);
        QCOMPARE(f->router().pendingClientId(), std::optional<QUuid>(northwind.id));
        // Both row clicks reached the router without a single navigator signal, which keeps the
        // two routes apart.
        QCOMPARE(navigated.size(), 0);

        QTest::mouseClick(panels.at(2)->addButton(), Qt::LeftButton);
        QTest::mouseClick(view.wrenBar(), Qt::LeftButton);
        // The bar must also answer to the keyboard. With the Money button and the click on the
        // bar, Return makes the third signal.
        view.wrenBar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.wrenBar(), Qt::Key_Return);
        QCOMPARE(navigated.size(), 3);
        QCOMPARE(navigated.at(0).at(0).toString(), u"Money"_s);
        QCOMPARE(navigated.at(1).at(0).toString(), u"Wren"_s);
        QCOMPARE(panels.at(2)->addButton()->accessibleName(), u"Open Money"_s);
        QCOMPARE(view.wrenBar()->accessibleName(), u"Ask Wren anything..."_s);

        // A store change redraws the panels and figures.
        tasks().addTask(task(u"Another"_s, std::nullopt));
        // No refresh and no waiting in between: the view follows the store's change within the
        // same call. The pointers in panels stay valid because only the rows are replaced.
        QCOMPARE(panels.at(0)->rowButtons().size(), 2);
        QCOMPARE(view.figures().at(2)->value(), u"2"_s);

        ClassicDashboardView bare(*model, nullptr);
        bare.resize(1100, 750);
        bare.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bare));
        QTest::mouseClick(bare.panels().at(0)->addButton(), Qt::LeftButton);
        QTest::mouseClick(bare.wrenBar(), Qt::LeftButton);
        // Still three, as neither the button nor the bar of the second view has a navigator to
        // tell.
        QCOMPARE(navigated.size(), 3);
        // An earlier click already left "Clients" here. Clearing it makes the next check prove
        // that this click posted it anew.
        f->router().setRequestedSection(std::nullopt);
        QTest::mouseClick(bare.panels().at(3)->rowButtons().first(), Qt::LeftButton);
        QCOMPARE(f->router().requestedSection(), std::optional<QString>(u"Clients"_s));
        QCOMPARE(findWidget<QLabel>(&bare, u"subtitleLabel"_s)->text(), u"Ready for the day."_s);
    }

    // Only the row under the pointer lights up, and leaving it puts it back.
    void hoverLightsOneRow()
    {
        tasks().addTask(task(u"First"_s, day(1)));
        tasks().addTask(task(u"Second"_s, day(2)));
        ClassicDashboardView view(*model, nullptr);
        view.resize(1100, 750);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DashboardPanel* panel = view.panels().first();
        const QList<QAbstractButton*> rows = panel->rowButtons();
        QCOMPARE(rows.size(), 2);
        // Pictures taken before any hover serve as the reference, since the highlight shows only
        // in what is painted.
        const QImage before = rows.at(0)->grab().toImage();
        const QImage otherBefore = rows.at(1)->grab().toImage();
        const QPointF inside(10, 10);
        // Sent as an event instead of moving the pointer, so the outcome does not depend on where
        // the real pointer is.
        QEnterEvent enter(inside, rows.at(0)->mapToGlobal(inside), rows.at(0)->mapToGlobal(inside));
        QApplication::sendEvent(rows.at(0), &enter);
        QCOMPARE(panel->hoveredRow(), std::optional<QUuid>(panel->rows().at(0).id));
        QVERIFY(rows.at(0)->grab().toImage() != before);
        // The neighbour must not change by a single pixel, and the hovered row must return to
        // exactly its first picture after the leave event.
        QCOMPARE(rows.at(1)->grab().toImage(), otherBefore);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(rows.at(0), &leave);
        QCOMPARE(panel->hoveredRow(), std::nullopt);
        QCOMPARE(rows.at(0)->grab().toImage(), before);
        // A rebuild draws new ids, so an old hover matches no row.
        QApplication::sendEvent(rows.at(1), &enter);
        view.refresh();
        // The rebuild keeps the hovered id instead of clearing it. It is harmless because the new
        // rows have other ids, which the loop confirms one by one.
        QVERIFY(panel->hoveredRow());
        for (const DashRow& row : panel->rows())
            QVERIFY(row.id != *panel->hoveredRow());
    }

    // Tab walks the panels in reading order, each "+" before its rows, and ends on the bar.
    void tabFollowsTheLayout()
    {
        // Added in reverse of their due dates, so that the tab order has to follow the sorted rows
        // and not the order of creation.
        tasks().addTask(task(u"Second"_s, day(2)));
        tasks().addTask(task(u"First"_s, day(1)));
        added(u"Northwind"_s);
        ClassicDashboardView view(*model, nullptr);
        view.resize(1100, 750);
        view.show();
        view.activateWindow();
        // Keyboard focus needs an active window. Being exposed is not enough for focusWidget() to
        // return something.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Rebuilds the rows once more before tabbing. New widgets join the end of Qt's tab chain
        // by default, so the view has to put them back in place after a rebuild.
        view.refresh();
        view.panels().first()->addButton()->setFocus(Qt::TabFocusReason);
        QStringList order{QApplication::focusWidget()->accessibleName()};
        // Seven tabs after the first stop make eight stops: four "+" buttons, two tasks, one
        // client and the bar. Studio and Money have no rows, so their buttons follow each other.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->accessibleName();
        }
        QCOMPARE(order, (QStringList{u"Open Tasks"_s, u"First"_s, u"Second"_s, u"Open Studio"_s,
                                     u"Open Money"_s, u"Open Clients"_s, u"Northwind"_s,
                                     u"Ask Wren anything..."_s}));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light, minimum") << u"light"_s << QSize(1100, 750);
        QTest::newRow("dark, minimum") << u"dark"_s << QSize(1100, 750);
        QTest::newRow("light, large") << u"light"_s << QSize(1600, 1000);
        QTest::newRow("dark, large") << u"dark"_s << QSize(1600, 1000);
    }
    void screenshots()
    {
        QFETCH(QString, appearance);
        QFETCH(QSize, size);
        // Shared by the whole process, so it is set before the view is created and returned to
        // system at the end.
        MacAppearance::shared().setAppearanceRaw(appearance);
        const Client northwind = added(u"Northwind Studio"_s);
        const Client heron = added(u"Blue Heron Ltd"_s);
        added(u"Quiet Fox"_s);
        FreelanceTask proofs = task(u"Send the brand guidelines with the final logo files"_s,
                                    day(0, 17), northwind.id);
        // The name is set as well as the id, because the texts use the name stored on the task.
        proofs.clientName = northwind.name;
        tasks().addTask(task(u"Quarterly VAT figures"_s, day(3)));
        tasks().addTask(task(u"Book the kick-off call"_s, day(1), heron.id));
        // Added after the other open tasks so that it stands first in the store and supplies the
        // client for the subtitle.
        tasks().addTask(proofs);
        FreelanceTask done = task(u"Invoice Blue Heron"_s, std::nullopt, heron.id, true);
        // 09:00 is today and before the clock's 10:00, so it counts as crossed off today.
        done.completedAt = day(0, 9);
        tasks().addTask(done);
        Invoice paid = invoice(northwind.id, 4200, S::paid, at(2026, 3, 2));
        paid.clientName = northwind.name;
        addInvoice(paid);
        Invoice sent = invoice(heron.id, 950.40, S::sent);
        sent.clientName = heron.name;
        sent.dueDate = at(2026, 3, 24);
        addInvoice(sent);
        Invoice late = invoice(northwind.id, 1200, S::overdue);
        late.clientName = northwind.name;
        late.dueDate = at(2026, 3, 1);
        addInvoice(late);
        documents().addDocument(document(u"Website proposal"_s, day(-1, 15), northwind.id));
        documents().addDocument(
            document(u"Brand workshop notes"_s, f->clock().now().addingSeconds(-7200), heron.id));
        ClassicNavigator navigator;
        ClassicDashboardView view(*model, &navigator);
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Lets pending layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        const QImage shot = view.grab().toImage();
        shot.save(shotPath(
            u"classic-dashboard-%1-%2x%3"_s.arg(appearance).arg(size.width()).arg(size.height())));
        // A coarse check that something was drawn: every fifth pixel in each direction is sampled,
        // and an empty or flat picture would not reach 20 different colours.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 5)
            for (int x = 0; x < shot.width(); x += 5)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 20);
        // Everything fits without scrolling, and the bar stays at its width at most.
        QWidget* content = view.scrollArea()->widget();
        // The content must be no taller than the visible area even at the smaller size, with the
        // panels filled and the bar at the bottom.
        QVERIFY(content->height() <= view.scrollArea()->viewport()->height());
        QVERIFY(view.wrenBar()->width() <= 600);
        QVERIFY(view.wrenBar()->geometry().bottom() < content->height());
        // Each row of data needs its own button. A panel that dropped one to save space would pass
        // the height check but not this one.
        for (DashboardPanel* panel : view.panels())
            QCOMPARE(panel->rowButtons().size(), panel->rows().size());
        // Depends on the fixture's clock of 10:00 London time, not on the hour at which the tests
        // run.
        QCOMPARE(findWidget<QLabel>(&view, u"greetingLabel"_s)->text(), u"Good morning"_s);
        MacAppearance::shared().setAppearanceRaw(u"system"_s);
    }
};

// The moc output follows because the Q_OBJECT class is defined in this .cpp and not in a header.
WORKLOOM_TEST_MAIN(TestClassicDashboard)
#include "tst_classicdashboard.moc"
