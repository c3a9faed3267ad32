/*
 * Tests the money model first on its own and then through the screen and sheets built on it. Tests
 * put invoices and expenses into the fixture's real stores, read figures back from the model, and
 * then look for the same figures in labels, bars and rows found by object name. Actions are
 * followed the other way, from a click to the store and the audit log. Qt Test calls init() and
 * cleanup() around each test and each data row, so stores, preferences and log start afresh, and
 * the scripted dialogs are cleared. Where the interface catches up later, the checks wait with the
 * QTRY macros.
 */
#include "../money/MoneyTestData.h"
#include "DrawnContrast.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "TestMain.h"
#include "classic/ClassicFinanceModel.h"
#include "classic/MacFinanceScreen.h"
#include "classic/MacNewInvoiceSheet.h"
#include "invoices/MacStripeConnect.h"
#include "money/MacCashFlowChartCard.h"
#include "stores/ClientStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/MoneyFigures.h"
#include "stores/ProjectStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPdfDocument>
#include <QSet>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
namespace M = MoneyTestData;
using S = Invoice::InvoiceStatus;
using TopClient = ClassicFinanceModel::TopClient;

// The classic money screen's figures over real stores, on the fixture's Tuesday 10 March
// 2026, 10:00 London.
class TestClassicFinance : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // These objects work on the fixture's stores, clock and preferences, so they are built after f
    // in init() and dropped before it in cleanup().
    std::unique_ptr<MoneyAuditLog> audit;
    std::unique_ptr<MoneyFiguresCache> money;
    std::unique_ptr<ClassicFinanceModel> model;
    std::unique_ptr<StripeConnect> stripe;
    // A plain member, so it lives as long as the test object. Tests script the next answer here
    // and read afterwards which dialogs were asked for.
    ScriptedDialogService dialogs;

    // Bundles what the screen needs beyond the model. It dereferences stripe and f, so it works
    // only between init() and cleanup(), and the dialogs it hands over are the ones the test
    // scripts.
    ClassicFinanceServices services()
    {
        return {f->store<ClientStore>(), f->store<ProjectStore>(),
                f->store<RecurringInvoiceStore>(), *stripe, dialogs};
    }
    // Pictures go to a screenshots folder beside the test program. mkpath() also succeeds when the
    // folder is already there, so callers need no set-up of their own.
    static QString shotPath(const QString& name)
    {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        return QDir(folder).filePath(name + u".png"_s);
    }
    Client addClient(const QString& name)
    {
        Client c;
        c.id = QUuid::createUuid();
        c.name = name;
        // QVERIFY leaves the function it stands in with a bare return, which a function returning
        // a Client cannot have. Inside the lambda a failure is still recorded, but the helper goes
        // on and returns.
        [&] {
            QVERIFY(f->store<ClientStore>().addClient(c));
        }();
        return c;
    }
    // Names in the order the screen lists its rows, so a single comparison covers both which
    // invoices are shown and how they are sorted.
    QStringList rowClients(const MacFinanceScreen& screen)
    {
        QStringList out;
        for (const MacInvoiceRow* row : screen.rows())
            out.append(row->invoice().clientName);
        return out;
    }

    InvoiceStore& invoices() { return f->store<InvoiceStore>(); }
    ExpenseStore& expenses() { return f->store<ExpenseStore>(); }

    // Returns the store's own copy, not the argument, so later checks work on what was really
    // kept. The lambda holds QVERIFY for the same reason as in addClient().
    Invoice add(const Invoice& in)
    {
        [&] {
            QVERIFY(invoices().addInvoice(in));
        }();
        return *invoices().invoice(in.id);
    }
    // A refused expense fails the test at this point, though the lambda lets the caller run on.
    void addExpense(const Expense& e)
    {
        [&] {
            QVERIFY(expenses().addExpense(e));
        }();
    }
    // The model's counterpart of rowClients(): keeps the order of the list, so filter checks cover
    // the sorting too.
    QStringList clientNames(const QList<Invoice>& list)
    {
        QStringList out;
        for (const Invoice& in : list)
            out.append(in.clientName);
        return out;
    }

private slots:
    // The order matters: the fixture owns the stores, clock and preferences that the later objects
    // are built on, and the model takes the audit log and the figures cache by reference.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        // The expected texts all carry a pound sign, so the currency is fixed here instead of
        // being left to a default.
        f->store<SettingsStore>().setCurrency(u"GBP (£)"_s);
        audit = std::make_unique<MoneyAuditLog>(f->path(u"audit"_s), f->clock());
        // The cache reads the same two stores that the model is given below, so an invoice added
        // by a test shows up in both.
        money = std::make_unique<MoneyFiguresCache>(invoices(), expenses());
        model = std::make_unique<ClassicFinanceModel>(
            ClassicFinanceModel::Stores{invoices(), expenses(), f->store<SettingsStore>(),
                                        f->router(), *audit, f->preferences(), f->clock(), *money});
        // Periods such as this month and this year are cut by this calendar, so the results do not
        // hang on the calendar settings of the machine.
        model->setCalendar(M::ukCalendar());
        stripe = std::make_unique<StripeConnect>(f->preferences());
        // The one member that is not rebuilt, so dialogs left from an earlier test have to be
        // emptied out by hand.
        dialogs.clear();
    }
    // Takes things down against the direction of use: the model before the cache and log it refers
    // to, and the fixture last because the others use its stores, path or preferences. Qt Test
    // runs this after a failed test as well.
    void cleanup()
    {
        model.reset();
        money.reset();
        stripe.reset();
        audit.reset();
        f.reset();
    }

    // With nothing stored, sums are zero and lists empty, both in the starting range and over all
    // time. All time has no first entry to begin from, so the chart gets no buckets at all.
    void emptyFigures()
    {
        QCOMPARE(model->invoiceCount(), 0);
        QCOMPARE(model->formatted(model->received()), u"£0"_s);
        QCOMPARE(model->formatted(model->spent()), u"£0"_s);
        QCOMPARE(model->formatted(model->outstandingTotal()), u"£0"_s);
        QCOMPARE(model->outstandingSummary(), u"Sent + overdue \u00b7 none"_s);
        QVERIFY(model->topClients().isEmpty());
        model->setMoneyRange(MacMoneyRange::allTime);
        QVERIFY(model->cashFlowSeries().buckets.isEmpty());
        QCOMPARE(model->received(), 0.0);
        QVERIFY(model->topClients().isEmpty());
    }

    // The sum takes sent and overdue only: 150 + 49.50 = 199.50, with the draft's 80 left out. The
    // invoice count still includes the draft, hence 3, and the summary switches from "invoice" to
    // "invoices" at two.
    void outstanding()
    {
        add(M::invoice(150, S::sent, M::at(2026, 3, 1)));
        add(M::invoice(80, S::draft, M::at(2026, 3, 1)));
        QCOMPARE(model->outstandingSummary(), u"Sent + overdue \u00b7 1 invoice"_s);
        add(M::invoice(49.5, S::overdue, M::at(2026, 2, 1)));
        QCOMPARE(model->formatted(model->outstandingTotal()), u"£199.50"_s);
        QCOMPARE(model->outstandingSummary(), u"Sent + overdue \u00b7 2 invoices"_s);
        // A draft is neither outstanding nor received.
        QCOMPARE(model->received(), 0.0);
        QCOMPARE(model->invoiceCount(), 3);
    }

    // Follows which date puts an amount in a period. This year gives 100 + 40 = 140, and the 999
    // drops out because it was paid on 30 December although it is dated 2 January.
    void receivedAndSpent()
    {
        add(M::invoice(100, S::paid, M::at(2026, 2, 1)));
        add(M::invoice(40, S::paid, M::at(2025, 12, 20), M::at(2026, 1, 5)));
        add(M::invoice(999, S::paid, M::at(2026, 1, 2), M::at(2025, 12, 30)));
        addExpense(M::expense(30, M::at(2026, 3, 2), Expense::ExpenseCategory::travel, false));
        addExpense(M::expense(500, M::at(2026, 3, 11)));
        // Paid without a paid date counts on its date; a paid date in the year counts though
        // the invoice is dated before it; tomorrow's expense counts in no period.
        QCOMPARE(model->received(), 140.0);
        QCOMPARE(model->spent(), 30.0);
        // Neither payment falls in March, one being counted on 1 February and the other on 5
        // January, so received drops to 0. The expense of 2 March stays.
        model->setMoneyRange(MacMoneyRange::thisMonth);
        QCOMPARE(model->received(), 0.0);
        QCOMPARE(model->spent(), 30.0);
    }

    // Ranks clients by what they paid within the range. The two North invoices add up to 600,
    // while "north" stays a client of its own with 500 because names are matched by case. The
    // unpaid 700 and last year's 900 do not count.
    void topClients()
    {
        add(M::invoice(300, S::paid, M::at(2026, 2, 1), std::nullopt, u"North"_s));
        add(M::invoice(300, S::paid, M::at(2026, 2, 2), std::nullopt, u"North"_s));
        add(M::invoice(500, S::paid, M::at(2026, 2, 3), std::nullopt, u"north"_s));
        add(M::invoice(700, S::sent, M::at(2026, 2, 3), std::nullopt, u"Sent Ltd"_s));
        add(M::invoice(900, S::paid, M::at(2025, 6, 3), std::nullopt, u"Last Year"_s));
        // Gives four small clients with 10, 20, 30 and 40. Together with North and north that
        // makes six candidates for five places, so Small 1 falls off and Small 2 closes the list.
        for (int i = 1; i <= 4; ++i)
            add(M::invoice(10.0 * i, S::paid, M::at(2026, 3, 1), std::nullopt,
                           u"Small %1"_s.arg(i)));
        const QList<TopClient> top = model->topClients();
        QCOMPARE(top.size(), 5);
        QCOMPARE(top.at(0), (TopClient{u"North"_s, 600}));
        QCOMPARE(top.at(1), (TopClient{u"north"_s, 500}));
        QCOMPARE(top.at(2), (TopClient{u"Small 4"_s, 40}));
        QCOMPARE(top.last(), (TopClient{u"Small 2"_s, 20}));
        // Over all time the 900 from 2025 counts again and overtakes North's 600.
        model->setMoneyRange(MacMoneyRange::allTime);
        QCOMPARE(model->topClients().first(), (TopClient{u"Last Year"_s, 900}));
    }

    // The share of a bar that is filled, held between 0 and 1. Odd input has to give a width that
    // can be drawn: 20 of 10 stops at 1, and a total that is not a number gives 0.
    void barFraction_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("fraction");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("top") << 1000.0 << 1000.0 << 1.0;
        QTest::newRow("half") << 500.0 << 1000.0 << 0.5;
        QTest::newRow("tenth") << 100.0 << 1000.0 << 0.1;
        QTest::newRow("zero scale") << 5.0 << 0.0 << 0.0;
        // Plain division would give -5 / -10 = 0.5, so this row shows that a negative scale is
        // turned away before dividing.
        QTest::newRow("negative scale") << -5.0 << -10.0 << 0.0;
        QTest::newRow("negative total") << -5.0 << 10.0 << 0.0;
        QTest::newRow("above the scale") << 20.0 << 10.0 << 1.0;
        QTest::newRow("no number") << nan << 10.0 << 0.0;
        QTest::newRow("infinite scale") << 10.0 << inf << 0.0;
    }
    // Called on the class and not on the model, as the result depends on the two arguments alone.
    void barFraction()
    {
        QFETCH(double, total);
        QFETCH(double, scale);
        QFETCH(double, fraction);
        QCOMPARE(ClassicFinanceModel::barFraction(total, scale), fraction);
    }

    void invoiceFilters()
    {
        Invoice a = M::invoice(10, S::paid, M::at(2026, 3, 1), std::nullopt, u"Harbour & Fir"_s);
        Invoice b = M::invoice(20, S::overdue, M::at(2026, 3, 1), std::nullopt, u"Northwind"_s);
        b.project = u"Website Refresh"_s;
        Invoice c = M::invoice(30, S::sent, M::at(2026, 3, 1), std::nullopt, u"Acme"_s);
        c.notes = u"website"_s;
        add(a);
        add(b);
        add(c);
        // All three carry the same date, so the date cannot decide the order: the one added last
        // comes first.
        QCOMPARE(clientNames(model->filteredInvoices()),
                 (QStringList{u"Acme"_s, u"Northwind"_s, u"Harbour & Fir"_s}));
        // Client names and projects in any case; the notes are not searched.
        model->setSearchText(u"website"_s);
        QCOMPARE(clientNames(model->filteredInvoices()), QStringList{u"Northwind"_s});
        // Capitals typed against "Harbour & Fir" show that case is ignored for the client name, as
        // the search before showed it for the project.
        model->setSearchText(u"FIR"_s);
        QCOMPARE(clientNames(model->filteredInvoices()), QStringList{u"Harbour & Fir"_s});
        model->setSearchText(QString());
        model->toggleStatusFilter(S::overdue);
        QCOMPARE(clientNames(model->filteredInvoices()), QStringList{u"Northwind"_s});
        // Choosing the status that is already chosen clears the filter, so a chip works as a
        // switch and there is no separate reset.
        model->toggleStatusFilter(S::overdue);
        QCOMPARE(model->statusFilter(), std::nullopt);
        // No draft was added, so the list is empty while hasInvoices() stays true. That difference
        // lets a screen tell "no results" from "no invoices yet".
        model->toggleStatusFilter(S::draft);
        QVERIFY(model->filteredInvoices().isEmpty());
        QVERIFY(model->hasInvoices());
    }

    // The goal column is what the model reports after the attempt. In the refused rows that is
    // still 100000, the goal in force when nothing has been stored.
    void goalEditor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("goal");
        QTest::addColumn<bool>("saved");
        QTest::newRow("grouped") << u"85,000"_s << 85000.0 << true;
        QTest::newRow("pound and pence") << u"£ 85,000.50"_s << 85000.5 << true;
        // The same rule as the Money section's goal: an amount, or nothing is stored.
        QTest::newRow("suffix") << u"£85k"_s << 100000.0 << false;
        QTest::newRow("decimal") << u"12.5"_s << 12.5 << true;
        QTest::newRow("empty") << QString() << 100000.0 << false;
        QTest::newRow("zero") << u"0"_s << 100000.0 << false;
        QTest::newRow("no digits") << u"lots"_s << 100000.0 << false;
        // Four hundred nines lie far above the largest double, about 1.8e308, so the text has
        // digits alone and still gives no usable amount.
        QTest::newRow("too many digits to be finite") << QString(400, u'9') << 100000.0 << false;
    }
    void goalEditor()
    {
        QFETCH(QString, typed);
        QFETCH(double, goal);
        QFETCH(bool, saved);
        // The editor's starting text is the bare number with no sign or grouping, although both
        // are accepted when typed.
        QCOMPARE(model->goalEditText(), u"100000"_s);
        QCOMPARE(model->saveGoal(typed), saved);
        QCOMPARE(model->annualGoal(), goal);
        // Looks past the model at the stored preference. After a refused entry there may be no
        // value at all, and value_or(0) lets that pass; what must not be there is infinity or a
        // value that is not a number.
        QVERIFY(std::isfinite(f->preferences().number(ClassicFinanceModel::goalKey).value_or(0)));
    }

    // Progress is paid divided by goal, capped at 1, and the percent is cut down, not rounded:
    // 100.5 / 400 = 0.25125 shows 25, and 0.999 shows 99, so 100 appears only once the goal is
    // met. A goal of zero or less gives 0 instead of a division.
    void goalProgress_data()
    {
        QTest::addColumn<double>("goal");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("percent");
        QTest::newRow("a quarter") << 400.0 << 100.5 << 100.5 / 400.0 << 25;
        QTest::newRow("just short") << 1000.0 << 999.0 << 0.999 << 99;
        QTest::newRow("exceeded") << 100.0 << 250.0 << 1.0 << 100;
        QTest::newRow("no goal") << 0.0 << 250.0 << 0.0 << 0;
        QTest::newRow("negative goal") << -50.0 << 250.0 << 0.0 << 0;
    }
    void goalProgress()
    {
        QFETCH(double, goal);
        QFETCH(double, paid);
        QFETCH(double, progress);
        QFETCH(int, percent);
        // Written straight to the preferences because saveGoal() refuses a zero, and these rows
        // need the model to cope with such a stored value.
        f->preferences().setNumber(ClassicFinanceModel::goalKey, goal);
        add(M::invoice(paid, S::paid, M::at(2026, 1, 3)));
        // Paid on the last day of the year before, so it must not count. If it did, the first row
        // would be at 1100.5 of 400 and show 100 percent.
        add(M::invoice(1000, S::paid, M::at(2025, 12, 31)));
        QCOMPARE(model->goalProgress(), progress);
        QCOMPARE(model->goalPercent(), percent);
    }

    // Pence appear only when there are some, and then with two digits: 12.5 becomes £12.50 while
    // 200 stays £200. A value that is not a number is shown as zero so that it never reaches a
    // label.
    void formatted_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 200.0 << u"£200"_s;
        QTest::newRow("fraction") << 12.5 << u"£12.50"_s;
        QTest::newRow("grouped") << 12345.0 << u"£12,345"_s;
        QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << u"£0"_s;
    }
    void formatted()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(model->formatted(amount), text);
    }

    // Each action that changes a stored invoice leaves one entry in the audit log, oldest first.
    void actionsAreAudited()
    {
        Invoice draft = add(M::invoice(75, S::draft, M::at(2026, 3, 1), std::nullopt, u"Birch"_s));
        // The local copy keeps its draft status from here on. The model's actions go by the stored
        // invoice, which is why the same copy can be used for the delete below.
        model->markPaid(draft);
        QCOMPARE(invoices().invoice(draft.id)->status, S::paid);
        // An exact match is possible because the model takes its time from the fixture's clock and
        // not from the system.
        QCOMPARE(invoices().invoice(draft.id)->paidAt, std::optional(f->clock().now()));
        model->deleteInvoice(draft);
        QVERIFY(!invoices().invoice(draft.id));
        // Gone already: nothing happens and nothing is logged.
        model->deleteInvoice(draft);
        model->markSent(draft);
        const QList<MoneyAuditEvent> events = audit->events();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).action, u"marked paid"_s);
        QCOMPARE(events.at(1).action, u"deleted"_s);
        // The entry keeps the id and, in its summary, the client's name, so the log still says
        // what was deleted when the invoice itself can no longer be looked up.
        QCOMPARE(events.at(1).entityId, draft.id);
        QVERIFY(events.at(1).summary.contains(u"Birch"_s));
    }

    // An infinite amount would spoil each sum it enters. The model turns it away before the store,
    // so there is neither an invoice nor a log entry.
    void refusesNonFiniteAmounts()
    {
        Invoice bad =
            M::invoice(std::numeric_limits<double>::infinity(), S::draft, M::at(2026, 3, 1));
        QVERIFY(!model->addInvoice(bad));
        QCOMPARE(model->invoiceCount(), 0);
        QVERIFY(audit->events().isEmpty());
    }

    // The router holds one id that some other part of the app wants opened. The model takes it,
    // clears it, and signals only if the invoice exists.
    void pendingInvoice()
    {
        Invoice in = add(M::invoice(75, S::sent, M::at(2026, 3, 1)));
        QList<QUuid> opened;
        // Connected before any id is set: the model answers inside setPendingInvoiceId(), so a
        // later listener would miss the signal.
        connect(model.get(), &ClassicFinanceModel::invoiceRequested, this,
                [&opened](const Invoice& i) { opened.append(i.id); });
        // A fresh id that matches no invoice. The request is still used up, so it cannot come back
        // and open something later.
        f->router().setPendingInvoiceId(QUuid::createUuid());
        QVERIFY(!f->router().pendingInvoiceId());
        QVERIFY(opened.isEmpty());
        f->router().setPendingInvoiceId(in.id);
        QVERIFY(!f->router().pendingInvoiceId());
        QCOMPARE(opened, QList<QUuid>{in.id});
    }

    // The accessible names hold title, figure and period in one text, so one comparison covers the
    // whole tile as a screen reader gives it.
    void screenFigures()
    {
        add(M::invoice(150, S::sent, M::at(2026, 3, 1)));
        add(M::invoice(49.5, S::overdue, M::at(2026, 2, 1)));
        add(M::invoice(1200, S::paid, M::at(2026, 2, 10)));
        MacFinanceScreen screen(*model, services());
        screen.resize(1100, 750);
        screen.show();
        // Sizes and visibility are settled once the window is really on screen, so the checks wait
        // for that.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(findWidget<QLabel>(&screen, u"invoiceCountBadge"_s)->text(), u"3"_s);
        QCOMPARE(findWidget<QWidget>(&screen, u"kpiReceived"_s)->accessibleName(),
                 u"Received, £1,200, This Year"_s);
        QCOMPARE(findWidget<QWidget>(&screen, u"kpiSpent"_s)->accessibleName(),
                 u"Spent, £0, This Year"_s);
        QCOMPARE(findWidget<QWidget>(&screen, u"kpiOutstanding"_s)->accessibleName(),
                 u"Outstanding, £199.50, Sent + overdue \u00b7 2 invoices"_s);
        // The chart is never lower than 360 and matches a taller right column.
        QTRY_COMPARE(screen.chart()->height(),
                     std::max(360, screen.rightColumn()->sizeHint().height()));
        QCOMPARE(screen.rightColumn()->width(), 260);
        // Changed on the model, not through the screen's own control, to show that tiles and card
        // follow the model directly.
        model->setMoneyRange(MacMoneyRange::thisMonth);
        QCOMPARE(findWidget<QWidget>(&screen, u"kpiReceived"_s)->accessibleName(),
                 u"Received, £0, This Month"_s);
        QCOMPARE(findWidget<QLabel>(&screen, u"topClientsPeriod"_s)->text(), u"This Month"_s);
        // The one paid invoice is from February, so this month has no top clients and the card
        // shows its text for that, though a paid invoice exists.
        QCOMPARE(findWidget<QLabel>(&screen, u"topClientsEmpty"_s)->text(),
                 u"No paid invoices yet"_s);
    }

    // Bars are measured against the largest total, here 1000: 500 gives 0.5, each 250 gives 0.25
    // and 100 gives 0.1. C and D share a total and still get a bar each.
    void topClientsCard()
    {
        const QList<std::pair<QString, double>> paid{
            {u"A"_s, 1000}, {u"B"_s, 500}, {u"C"_s, 250}, {u"D"_s, 250}, {u"E"_s, 100}};
        for (const auto& [name, amount] : paid)
            add(M::invoice(amount, S::paid, M::at(2026, 2, 1), std::nullopt, name));
        MacFinanceScreen screen(*model, services());
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QWidget* card = findWidget<QWidget>(&screen, u"topClientsCard"_s);
        QList<double> fractions;
        // The filled share is published as a Qt property, so the bar can be checked without
        // reading pixels.
        for (QWidget* bar : card->findChildren<QWidget*>(u"topClientBar"_s))
            fractions.append(bar->property("fraction").toDouble());
        QCOMPARE(fractions, (QList<double>{1.0, 0.5, 0.25, 0.25, 0.1}));
        QCOMPARE(card->findChildren<QLabel*>(u"topClientTotal"_s).first()->text(), u"£1,000"_s);
    }

    // Takes one open screen from empty to three rows and back down to two, covering row contents,
    // menus, chips, search and deletion. The steps build on each other, so their order matters.
    void invoiceList()
    {
        MacFinanceScreen screen(*model, services());
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(findWidget<QLabel>(&screen, u"invoicesEmptyTitle"_s)->text(),
                 u"No invoices yet"_s);
        QCOMPARE(findWidget<QLabel>(&screen, u"invoicesEmptyHint"_s)->text(),
                 u"Press + to create your first invoice"_s);

        Invoice paid = M::invoice(250, S::paid, M::at(2026, 3, 1), std::nullopt, u"Paid Co"_s);
        paid.dueDate = M::at(2026, 3, 31);
        Invoice late = M::invoice(99.5, S::overdue, M::at(2026, 2, 1), std::nullopt, u"Late Co"_s);
        late.dueDate = M::at(2026, 3, 3);
        // Without a project the row must leave the project label out altogether, not show a blank
        // one.
        late.project = QString();
        Invoice empty = M::invoice(0, S::draft, M::at(2026, 2, 1), std::nullopt, u"Empty Co"_s);
        // With no line items the sum has nothing to add, and the row shows £0.
        empty.lineItems.clear();
        empty.project = u"Brand"_s;
        add(paid);
        add(late);
        add(empty);
        // The screen was open before the invoices came, so its rows are rebuilt a moment later and
        // the check has to wait.
        QTRY_COMPARE(screen.rows().size(), 3);
        // Three rows need two lines between them. Other parts of the screen use the same object
        // name, so only a lower bound can be given.
        QCOMPARE(screen.findChildren<QWidget*>(u"invoiceRule"_s).size() >= 2, true);
        const QList<MacInvoiceRow*> rows = screen.rows();
        // Last added comes first, whatever the date: Paid Co has the latest date of the three and
        // stands at the end.
        QCOMPARE(rowClients(screen), (QStringList{u"Empty Co"_s, u"Late Co"_s, u"Paid Co"_s}));
        QCOMPARE(findWidget<QLabel>(rows.at(0), u"invoiceAmount"_s)->text(), u"£0"_s);
        QVERIFY(rows.at(0)->findChild<QWidget*>(u"invoiceProject"_s));
        QCOMPARE(findWidget<QLabel>(rows.at(1), u"invoiceDue"_s)->text(), u"3 Mar"_s);
        QCOMPARE(findWidget<QLabel>(rows.at(1), u"invoiceAmount"_s)->text(), u"£99.50"_s);
        QVERIFY(!rows.at(1)->findChild<QWidget*>(u"invoiceProject"_s));
        // Paid: no due day, and Delete is the only command.
        QVERIFY(!rows.at(2)->findChild<QWidget*>(u"invoiceDue"_s));
        QMenu* menu = rows.at(2)->makeMenu(&screen);
        // Separators carry no command, so they are passed over and only the texts are compared.
        QStringList items;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                items.append(action->text());
        QCOMPARE(items, QStringList{u"Delete"_s});
        delete menu;
        // A secondary click lays the row's menu in the window, not in a popup of its own.
        const QPoint at(rows.at(1)->width() / 2, rows.at(1)->height() / 2);
        // Carries the point both within the row and on the screen, as a real secondary click
        // would, and is sent straight to the row.
        QContextMenuEvent press(QContextMenuEvent::Mouse, at, rows.at(1)->mapToGlobal(at));
        QCoreApplication::sendEvent(rows.at(1), &press);
        auto* list = screen.findChild<QListWidget*>(u"menuLayerList"_s);
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->window(), screen.window());
        // Goes through all top-level widgets, since a popup menu would be a window of its own and
        // would not turn up among the screen's children.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMenu*>(top) || !top->isVisible());
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), u"Mark as Paid"_s);
        QTest::keyClick(list, Qt::Key_Escape);
        // The layer has to be gone before the chips are clicked, as it lies in the same window.
        QTRY_VERIFY(!screen.findChild<QWidget*>(u"menuLayer"_s));

        // Chips: a second click on the chosen status shows all again.
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"chipOverdue"_s), Qt::LeftButton);
        QTRY_COMPARE(rowClients(screen), QStringList{u"Late Co"_s});
        // Rules stand between rows, so a single row has none in its own container, while the
        // screen as a whole still has some elsewhere.
        QCOMPARE(screen.findChildren<QWidget*>(u"invoiceRule"_s).size() > 0
                     && screen.rows()
                            .first()
                            ->parentWidget()
                            ->findChildren<QWidget*>(u"invoiceRule"_s)
                            .isEmpty(),
                 true);
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"chipOverdue"_s), Qt::LeftButton);
        QTRY_COMPARE(screen.rows().size(), 3);
        QTest::keyClicks(findWidget<QLineEdit>(&screen, u"invoiceSearchField"_s), u"brand"_s);
        QTRY_COMPARE(rowClients(screen), QStringList{u"Empty Co"_s});
        // Typing adds to what is in the field, so the search is now for "brandzzz" and finds
        // nothing.
        QTest::keyClicks(findWidget<QLineEdit>(&screen, u"invoiceSearchField"_s), u"zzz"_s);
        QTRY_COMPARE(findWidget<QLabel>(&screen, u"invoicesEmptyTitle"_s)->text(), u"No results"_s);
        QCOMPARE(findWidget<QLabel>(&screen, u"invoicesEmptyHint"_s)->text(),
                 u"Try a different filter"_s);
        findWidget<QLineEdit>(&screen, u"invoiceSearchField"_s)->clear();
        QTRY_COMPARE(screen.rows().size(), 3);

        // The hover button deletes at once, and the audit log has it.
        MacInvoiceRow* first = screen.rows().first();
        QTRY_VERIFY(first->isVisible());
        // The delete button appears when the pointer enters the row, so an enter event is made by
        // hand and does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), first->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(first, &enter);
        QVERIFY(first->deleteButton()->isVisible());
        QTest::mouseClick(first->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(screen.rows().size(), 2);
        QCOMPARE(audit->events().last().action, u"deleted"_s);
        QCOMPARE(audit->events().last().entityId, empty.id);
    }

    // Goes from the row to the detail sheet, on to the editor, and then back to the detail sheet
    // by way of the router.
    void detailAndEdit()
    {
        Invoice sent = add(M::invoice(150, S::sent, M::at(2026, 3, 1), std::nullopt, u"North"_s));
        MacFinanceScreen screen(*model, services());
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.rows().size(), 1);
        MacInvoiceRow* row = screen.rows().first();
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        QTRY_VERIFY(screen.detailSheet());
        QCOMPARE(screen.detailSheet()->invoice().id, sent.id);
        // Edit leads to the invoice editor for the stored invoice.
        QTest::mouseClick(findWidget<QAbstractButton>(screen.detailSheet(), u"editButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(screen.invoiceEditor());
        // Editing replaces the detail sheet. Both changes may come after the click, so both are
        // waited for.
        QTRY_VERIFY(!screen.detailSheet());
        // With the editor closed, the sheet that appears next can only come from the router's
        // request.
        screen.invoiceEditor()->close();

        // A router request while shown opens at once.
        f->router().setPendingInvoiceId(sent.id);
        QTRY_VERIFY(screen.detailSheet());
        QVERIFY(!f->router().pendingInvoiceId());
        QTest::mouseClick(findWidget<QAbstractButton>(screen.detailSheet(), u"markPaidButton"_s),
                          Qt::LeftButton);
        // Marking as paid from the sheet ends in the same place as the model's own markPaid():
        // status, paid time from the fixture's clock, and a log entry.
        QTRY_COMPARE(invoices().invoice(sent.id)->status, S::paid);
        QCOMPARE(invoices().invoice(sent.id)->paidAt, std::optional(f->clock().now()));
        QCOMPARE(audit->events().last().action, u"marked paid"_s);
    }

    // The green figures (the goal's sum received, a top client's total, a paid invoice's amount)
    // read at 4.5:1 as drawn on their cards, in both appearances.
    void greenFiguresReadAsDrawn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("name");
        // Two appearances by three labels give six rows, with names such as "dark goalReceived".
        // The second part is also the object name by which the label is found.
        for (const bool dark : {false, true}) {
            for (const char* name : {"goalReceived", "topClientTotal", "invoiceAmount"}) {
                QTest::newRow(QByteArray(QByteArray(dark ? "dark " : "light ") + name).constData())
                    << dark << QString::fromLatin1(name);
            }
        }
    }
    void greenFiguresReadAsDrawn()
    {
        QFETCH(bool, dark);
        QFETCH(QString, name);
        f->preferences().setNumber(ClassicFinanceModel::goalKey, 400);
        // One paid invoice is enough to fill all three labels: the sum towards the goal, the
        // client's total and the row's amount are each 250.
        add(M::invoice(250, S::paid, M::at(2026, 2, 1), std::nullopt, u"Paid Co"_s));
        MacFinanceScreen screen(*model, services());
        ThemeV2::setSchemeOverride(&screen, dark ? ColorScheme::dark : ColorScheme::light);
        // Nearly twice the height used elsewhere, which leaves room for both the cards and the
        // invoice row within the grabbed picture.
        screen.resize(1100, 1400);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCoreApplication::processEvents();
        auto* label = findWidget<QLabel>(&screen, name);
        QVERIFY(label->isVisible());
        const QImage image = screen.grab().toImage();
        // The label's own rectangle starts at its parent, so its corner is mapped to the screen
        // widget, which is where the picture starts.
        const DrawnContrast::Reading drawn =
            DrawnContrast::read(image, QRect(label->mapTo(&screen, QPoint(0, 0)), label->size()));
        // Equal colours for text and background mean that nothing was drawn. Checked first, so
        // that case is not reported as poor contrast.
        QVERIFY2(drawn.ink != drawn.plate, "no text drawn");
        QVERIFY2(drawn.ratio >= 4.5,
                 qPrintable(u"%1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name())
                                .arg(drawn.ratio, 0, 'f', 2)));
    }

    // The labels show what the model works out: 100.50 of 400 is 25.125 percent, cut to 25 in the
    // text, while the bar keeps the exact share.
    void goalEditorSheet()
    {
        f->preferences().setNumber(ClassicFinanceModel::goalKey, 400);
        add(M::invoice(100.5, S::paid, M::at(2026, 2, 1)));
        MacFinanceScreen screen(*model, services());
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(findWidget<QLabel>(&screen, u"goalReceived"_s)->text(), u"£100.50"_s);
        QCOMPARE(findWidget<QLabel>(&screen, u"goalTarget"_s)->text(), u"£400"_s);
        QCOMPARE(findWidget<QLabel>(&screen, u"goalPercent"_s)->text(), u"25% of goal reached"_s);
        QCOMPARE(findWidget<QWidget>(&screen, u"goalBar"_s)->property("fraction").toDouble(),
                 100.5 / 400.0);

        // Closing after typing saves nothing; the editor opens on the stored goal again.
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"editGoalButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(screen.goalEditor());
        auto* field = findWidget<QLineEdit>(screen.goalEditor(), u"goalField"_s);
        QCOMPARE(field->text(), u"400"_s);
        field->setText(u"9"_s);
        QTest::mouseClick(findWidget<QAbstractButton>(screen.goalEditor(), u"closeButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(!screen.goalEditor());
        QCOMPARE(model->annualGoal(), 400.0);
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"editGoalButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(screen.goalEditor());
        // The first editor was closed, so the field is looked up again in the new one. The old
        // pointer must not be used.
        field = findWidget<QLineEdit>(screen.goalEditor(), u"goalField"_s);
        QCOMPARE(field->text(), u"400"_s);
        // The sign and the comma are typed as a person would and are removed on saving, so 85000
        // is stored.
        field->setText(u"£85,000"_s);
        QTest::mouseClick(findWidget<QAbstractButton>(screen.goalEditor(), u"saveGoalButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(!screen.goalEditor());
        QCOMPARE(model->annualGoal(), 85000.0);
        QCOMPARE(findWidget<QLabel>(&screen, u"goalTarget"_s)->text(), u"£85,000"_s);
    }

    // A line amount that cannot be read counts as 0, where the goal editor would keep its old
    // value. Nothing is read halfway either: "12.5.0" does not become 12.5, and "-40" does not
    // become 40.
    void draftAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("amount");
        QTest::newRow("grouped") << u"1,250"_s << 1250.0;
        QTest::newRow("decimal") << u"12.5"_s << 12.5;
        QTest::newRow("two points") << u"12.5.0"_s << 0.0;
        QTest::newRow("minus") << u"-40"_s << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        // The half sign is a number character in Unicode but not a decimal digit, so the text as a
        // whole is refused and does not turn into 1.
        QTest::newRow("fraction sign") << u"1½"_s << 0.0;
        QTest::newRow("too many digits") << QString(400, u'9') << 0.0;
    }
    void draftAmounts()
    {
        QFETCH(QString, typed);
        QFETCH(double, amount);
        QCOMPARE(MacNewInvoiceSheet::amountOf(typed), amount);
    }

    void newInvoiceForm()
    {
        Client north = addClient(u"Northwind"_s);
        SettingsStore& settings = f->store<SettingsStore>();
        // Built directly on the stores, without screen or model, so what follows is the form's own
        // behaviour. Nothing is saved here; buildInvoice() only puts the invoice together.
        MacNewInvoiceSheet sheet(f->store<ClientStore>(), f->store<ProjectStore>(), settings,
                                 f->clock(), M::london());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(findWidget<QLabel>(&sheet, u"invoiceNumberLabel"_s)->text(), u"#001"_s);
        QCOMPARE(findWidget<QLabel>(&sheet, u"totalLabel"_s)->text(), u"£0"_s);
        QCOMPARE(sheet.lineItems().size(), 1);
        QVERIFY(!sheet.createButton()->isEnabled());
        QVERIFY(!sheet.createWithPdfButton()->isEnabled());
        // The last remaining line cannot be removed, so there is no button for it until a second
        // line exists.
        QVERIFY(!sheet.findChild<QWidget*>(u"removeLineButton"_s));

        sheet.selectClient(north.id);
        // A client alone is not enough while the total is zero. The buttons come on after the
        // amount is typed below.
        QVERIFY(!sheet.createButton()->isEnabled());
        auto* amount = findWidget<QLineEdit>(&sheet, u"lineAmount"_s);
        QTest::keyClicks(amount, u"250.5"_s);
        QCOMPARE(findWidget<QLabel>(&sheet, u"totalLabel"_s)->text(), u"£250.50"_s);
        QVERIFY(sheet.createButton()->isEnabled());
        QVERIFY(sheet.createWithPdfButton()->isEnabled());

        QTest::mouseClick(findWidget<QAbstractButton>(&sheet, u"addItemButton"_s), Qt::LeftButton);
        // With two lines both may go, so the first line gets its button as well.
        QTRY_COMPARE(sheet.findChildren<QWidget*>(u"removeLineButton"_s).size(), 2);
        // Spaces and tabs around the description are trimmed away. The empty amount counts as 0,
        // and the line is kept because it has a description.
        sheet.setLine(1, u" \tHosting \t"_s, QString());
        // A third line left quite blank. It is dropped when the invoice is built, which is why
        // only two items are expected.
        sheet.addLine();
        sheet.setIssueDate(M::at(2026, 3, 15, 9, 30));
        sheet.setNotes(u"  "_s);
        QTest::mouseClick(findWidget<QAbstractButton>(&sheet, u"status-Paid"_s), Qt::LeftButton);
        Invoice built = sheet.buildInvoice();
        QCOMPARE(built.invoiceNumber, 1);
        QCOMPARE(built.clientName, u"Northwind"_s);
        QCOMPARE(built.clientId, std::optional(north.id));
        QCOMPARE(built.lineItems.size(), 2);
        QCOMPARE(built.lineItems.at(0).amount, 250.5);
        QCOMPARE(built.lineItems.at(1).description, u"Hosting"_s);
        QCOMPARE(built.lineItems.at(1).amount, 0.0);
        QCOMPARE(built.status, S::paid);
        // Choosing Paid sets the status and leaves the paid date open.
        QVERIFY(!built.paidAt);
        // The terms in force at the start give 30 days: 15 March plus 30 is 14 April. British
        // clocks go forward in between, and the time stays 9:30 because whole calendar days are
        // added, not hours.
        QCOMPARE(built.dueDate, std::optional(M::at(2026, 4, 14, 9, 30)));
        // Notes are kept exactly as typed, unlike descriptions, so even two spaces survive.
        QCOMPARE(built.notes, std::optional(u"  "_s));
        // Custom terms with no day chosen leave the invoice without a due date.
        QTest::mouseClick(findWidget<QAbstractButton>(&sheet, u"terms-Custom"_s), Qt::LeftButton);
        QVERIFY(!sheet.buildInvoice().dueDate);

        // Whole totals show no decimal point; a client that leaves disables both buttons.
        QCOMPARE(MacNewInvoiceSheet::totalText(250, u"£"_s), u"£250"_s);
        // Numbers are filled up to three digits, as in #001, but longer ones are not cut.
        QCOMPARE(MacNewInvoiceSheet::numberLine(1234), u"#1234"_s);
        f->store<ClientStore>().deleteClient(north);
        QVERIFY(!sheet.createButton()->isEnabled());
    }

    void newInvoiceWithPdf()
    {
        // The slash is there on purpose: it cannot stand in a file name, so the suggested name has
        // a hyphen for it, while the text in the PDF must keep the real name.
        addClient(u"Harbour/Fir"_s);
        MacFinanceScreen screen(*model, services());
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"newInvoiceButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(screen.newInvoiceSheet());
        MacNewInvoiceSheet* sheet = screen.newInvoiceSheet();
        sheet->selectClient(f->store<ClientStore>().clients().first().id);
        sheet->setLine(0, u"Logo design"_s, u"480"_s);
        const QString target = f->path(u"invoice.pdf"_s);
        // The answer is laid ready before the click, since the save dialog is asked for as a
        // result of it.
        dialogs.setNextFile(target);
        QTest::mouseClick(sheet->createWithPdfButton(), Qt::LeftButton);
        QTRY_VERIFY(!screen.newInvoiceSheet());
        QCOMPARE(invoices().invoices().size(), 1);
        // Creating the invoice uses up number 1, so the next one offered is 2.
        QCOMPARE(f->store<SettingsStore>().nextInvoiceNumber(), 2);
        QCOMPARE(audit->events().last().action, u"created"_s);

        // The PDF comes from the stored copy and reads back with its client and amount.
        QTRY_VERIFY(QFile::exists(target));
        QCOMPARE(dialogs.shown().first().kind, u"save"_s);
        QVERIFY(
            dialogs.shown().first().file.suggestedPath.endsWith(u"Invoice-001-Harbour-Fir.pdf"_s));
        // Reading the file back with a PDF reader shows that it is a whole document with real
        // text, which its mere existence would not.
        QPdfDocument document;
        document.load(target);
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
        const QString text = document.getAllText(0).text();
        QVERIFY2(text.contains(u"Harbour/Fir"_s), qPrintable(text));
        QVERIFY2(text.contains(u"Logo design"_s), qPrintable(text));
        QVERIFY2(text.contains(u"480"_s), qPrintable(text));

        // A place that cannot be written says so.
        dialogs.clear();
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"newInvoiceButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(screen.newInvoiceSheet());
        sheet = screen.newInvoiceSheet();
        sheet->selectClient(f->store<ClientStore>().clients().first().id);
        sheet->setLine(0, QString(), u"20"_s);
        // The folder in this path does not exist, so the file cannot be created there.
        dialogs.setNextFile(f->path(u"missing/folder/x.pdf"_s));
        QTest::mouseClick(sheet->createWithPdfButton(), Qt::LeftButton);
        QTRY_COMPARE(dialogs.shown().size(), 2);
        QCOMPARE(dialogs.last()->kind, u"message"_s);
        // The invoice is stored before the PDF is written, so a failed export does not take it
        // back.
        QCOMPARE(invoices().invoices().size(), 2);
    }

    // The PDF waits for the server's number, not the one the sheet asked for.
    void pdfCarriesServerNumber()
    {
        QVERIFY(f->startBackend());
        // Signs the store in as the backend's user before the first invoice is added, so that its
        // changes go to the server.
        invoices().setUserId(QUuid::fromString(f->user()->userId));
        // Number 1 was used on the server already (its invoice since deleted).
        Invoice earlier = M::invoice(10, S::sent, M::at(2026, 3, 1));
        earlier.invoiceNumber = 1;
        QVERIFY(invoices().addInvoice(earlier));
        // Waits until the add has gone through before deleting, and then again after the delete.
        // The server must have used number 1 before the new invoice asks for one.
        QTRY_COMPARE(invoices().remoteWork().inFlight(), 0);
        invoices().deleteInvoice(earlier);
        QTRY_COMPARE(invoices().remoteWork().inFlight(), 0);

        addClient(u"Birch"_s);
        MacFinanceScreen screen(*model, services());
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.openNewInvoice();
        QTRY_VERIFY(screen.newInvoiceSheet());
        MacNewInvoiceSheet* sheet = screen.newInvoiceSheet();
        // The local setting still offers number 1, so the sheet and the server disagree, which is
        // the case under test.
        QCOMPARE(MacNewInvoiceSheet::numberLine(f->store<SettingsStore>().nextInvoiceNumber()),
                 u"#001"_s);
        sheet->selectClient(f->store<ClientStore>().clients().first().id);
        sheet->setLine(0, u"Survey"_s, u"90"_s);
        const QString target = f->path(u"numbered.pdf"_s);
        dialogs.setNextFile(target);
        QTest::mouseClick(sheet->createWithPdfButton(), Qt::LeftButton);
        // Creating the invoice needs an answer from the server before the PDF can be written, so
        // this wait is longer than the usual one.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 10000);
        // The stored invoice has taken the server's number, and the suggested file name below
        // follows it with 002.
        QCOMPARE(invoices().invoices().first().invoiceNumber, 2);
        QVERIFY(dialogs.shown().first().file.suggestedPath.endsWith(u"Invoice-002-Birch.pdf"_s));
    }

    // Two appearances by two sizes give four rows, named like "light-1100x750".
    void screenshots_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QSize>("size");
        for (const QString& appearance : {u"light"_s, u"dark"_s})
            for (const QSize& size : {QSize(1100, 750), QSize(1600, 1000)})
                QTest::addRow("%s-%dx%d", qPrintable(appearance), size.width(), size.height())
                    << appearance << size;
    }
    void screenshots()
    {
        QFETCH(QString, appearance);
        QFETCH(QSize, size);
        MacAppearance::shared().setAppearanceRaw(appearance);
        // The chart card writes amounts in the default locale.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        Invoice a = M::invoice(2400, S::paid, M::at(2026, 1, 12), std::nullopt, u"Northwind"_s);
        a.project = u"Rebrand"_s;
        add(a);
        add(M::invoice(1250, S::paid, M::at(2026, 2, 3), std::nullopt, u"Harbour & Fir"_s));
        add(M::invoice(640, S::paid, M::at(2026, 3, 2), std::nullopt, u"Birch Studio"_s));
        // Overdue since last year: its due day carries the year.
        Invoice late = M::invoice(480, S::overdue, M::at(2025, 11, 20), std::nullopt, u"Acme"_s);
        late.dueDate = M::at(2025, 12, 20);
        add(late);
        Invoice sent = M::invoice(950, S::sent, M::at(2026, 3, 5), std::nullopt, u"Northwind"_s);
        sent.dueDate = M::at(2026, 4, 4);
        sent.project = u"Website"_s;
        add(sent);
        add(M::invoice(300, S::draft, M::at(2026, 3, 9), std::nullopt, u"Quill & Co"_s));
        addExpense(M::expense(180, M::at(2026, 2, 14)));
        addExpense(M::expense(75, M::at(2026, 3, 4)));
        // The paid invoices come to 2400 + 1250 + 640 = 4290, so the goal bar is drawn partly
        // filled, at about 7 percent.
        f->preferences().setNumber(ClassicFinanceModel::goalKey, 60000);
        MacFinanceScreen screen(*model, services());
        screen.resize(size);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QImage shot = screen.grab().toImage();
        shot.save(shotPath(
            u"classic-finance-%1-%2x%3"_s.arg(appearance).arg(size.width()).arg(size.height())));
        // Samples every fifth pixel both ways and counts distinct colours. A blank or
        // single-coloured window would stay far below 20.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 5)
            for (int x = 0; x < shot.width(); x += 5)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 20);
        QCOMPARE(screen.rows().size(), 6);
        // The sheets are taken at one size only: their file names carry the appearance but not the
        // size, so a second round would overwrite the first.
        if (size.width() == 1100) {
            addClient(u"Northwind"_s);
            screen.openNewInvoice();
            QTRY_VERIFY(screen.newInvoiceSheet());
            MacNewInvoiceSheet* sheet = screen.newInvoiceSheet();
            sheet->selectClient(f->store<ClientStore>().clients().first().id);
            sheet->setLine(0, u"Logo design"_s, u"480"_s);
            sheet->addLine();
            // The sheet is a window of its own and has to be on screen itself before it is
            // grabbed.
            QVERIFY(QTest::qWaitForWindowExposed(sheet));
            sheet->grab().toImage().save(shotPath(u"classic-new-invoice-"_s + appearance));
            sheet->close();
            screen.openGoalEditor();
            QTRY_VERIFY(screen.goalEditor());
            QVERIFY(QTest::qWaitForWindowExposed(screen.goalEditor()));
            screen.goalEditor()->grab().toImage().save(
                shotPath(u"classic-goal-editor-"_s + appearance));
            screen.goalEditor()->close();
        }
        // The default locale and the shared appearance belong to the whole process and not to the
        // fixture, so cleanup() does not put them back.
        QLocale::setDefault(before);
        MacAppearance::shared().setAppearanceRaw(u"system"_s);
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output is included after it.
// Qt Test finds the private slots through that generated data.
WORKLOOM_TEST_MAIN(TestClassicFinance)
#include "tst_classicfinance.moc"
