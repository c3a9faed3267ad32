#include "../money/MoneyTestData.h"
#include "SectionFixture.h"
#include "TestMain.h"
#include "classic/ClassicFinanceModel.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/SettingsStore.h"
#include "ui/MacNavRouter.h"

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
    std::unique_ptr<MoneyAuditLog> audit;
    std::unique_ptr<ClassicFinanceModel> model;

    InvoiceStore& invoices() { return f->store<InvoiceStore>(); }
    ExpenseStore& expenses() { return f->store<ExpenseStore>(); }

    Invoice add(const Invoice& in)
    {
        [&] {
            QVERIFY(invoices().addInvoice(in));
        }();
        return *invoices().invoice(in.id);
    }
    void addExpense(const Expense& e)
    {
        [&] {
            QVERIFY(expenses().addExpense(e));
        }();
    }
    QStringList clientNames(const QList<Invoice>& list)
    {
        QStringList out;
        for (const Invoice& in : list)
            out.append(in.clientName);
        return out;
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        f->store<SettingsStore>().setCurrency(u"GBP (£)"_s);
        audit = std::make_unique<MoneyAuditLog>(f->path(u"audit"_s), f->clock());
        model = std::make_unique<ClassicFinanceModel>(
            ClassicFinanceModel::Stores{invoices(), expenses(), f->store<SettingsStore>(),
                                        f->router(), *audit, f->preferences(), f->clock()});
        model->setCalendar(M::ukCalendar());
    }
    void cleanup()
    {
        model.reset();
        audit.reset();
        f.reset();
    }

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
        model->setMoneyRange(MacMoneyRange::thisMonth);
        QCOMPARE(model->received(), 0.0);
        QCOMPARE(model->spent(), 30.0);
    }

    void topClients()
    {
        add(M::invoice(300, S::paid, M::at(2026, 2, 1), std::nullopt, u"North"_s));
        add(M::invoice(300, S::paid, M::at(2026, 2, 2), std::nullopt, u"North"_s));
        add(M::invoice(500, S::paid, M::at(2026, 2, 3), std::nullopt, u"north"_s));
        add(M::invoice(700, S::sent, M::at(2026, 2, 3), std::nullopt, u"Sent Ltd"_s));
        add(M::invoice(900, S::paid, M::at(2025, 6, 3), std::nullopt, u"Last Year"_s));
        for (int i = 1; i <= 4; ++i)
            add(M::invoice(10.0 * i, S::paid, M::at(2026, 3, 1), std::nullopt,
                           u"Small %1"_s.arg(i)));
        const QList<TopClient> top = model->topClients();
        QCOMPARE(top.size(), 5);
        QCOMPARE(top.at(0), (TopClient{u"North"_s, 600}));
        QCOMPARE(top.at(1), (TopClient{u"north"_s, 500}));
        QCOMPARE(top.at(2), (TopClient{u"Small 4"_s, 40}));
        QCOMPARE(top.last(), (TopClient{u"Small 2"_s, 20}));
        model->setMoneyRange(MacMoneyRange::allTime);
        QCOMPARE(model->topClients().first(), (TopClient{u"Last Year"_s, 900}));
    }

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
        QTest::newRow("negative scale") << -5.0 << -10.0 << 0.0;
        QTest::newRow("negative total") << -5.0 << 10.0 << 0.0;
        QTest::newRow("above the scale") << 20.0 << 10.0 << 1.0;
        QTest::newRow("no number") << nan << 10.0 << 0.0;
        QTest::newRow("infinite scale") << 10.0 << inf << 0.0;
    }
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
        QCOMPARE(clientNames(model->filteredInvoices()),
                 (QStringList{u"Acme"_s, u"Northwind"_s, u"Harbour & Fir"_s}));
        // Client names and projects in any case; the notes are not searched.
        model->setSearchText(u"website"_s);
        QCOMPARE(clientNames(model->filteredInvoices()), QStringList{u"Northwind"_s});
        model->setSearchText(u"FIR"_s);
        QCOMPARE(clientNames(model->filteredInvoices()), QStringList{u"Harbour & Fir"_s});
        model->setSearchText(QString());
        model->toggleStatusFilter(S::overdue);
        QCOMPARE(clientNames(model->filteredInvoices()), QStringList{u"Northwind"_s});
        model->toggleStatusFilter(S::overdue);
        QCOMPARE(model->statusFilter(), std::nullopt);
        model->toggleStatusFilter(S::draft);
        QVERIFY(model->filteredInvoices().isEmpty());
        QVERIFY(model->hasInvoices());
    }

    void goalEditor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("goal");
        QTest::addColumn<bool>("saved");
        QTest::newRow("grouped") << u"85,000"_s << 85000.0 << true;
        QTest::newRow("currency and suffix") << u"£85k"_s << 85.0 << true;
        // The same rule as the Money section's goal: the decimal point stays one.
        QTest::newRow("decimal") << u"12.5"_s << 12.5 << true;
        QTest::newRow("empty") << QString() << 100000.0 << false;
        QTest::newRow("zero") << u"0"_s << 100000.0 << false;
        QTest::newRow("no digits") << u"lots"_s << 100000.0 << false;
        QTest::newRow("too many digits to be finite") << QString(400, u'9') << 100000.0 << false;
    }
    void goalEditor()
    {
        QFETCH(QString, typed);
        QFETCH(double, goal);
        QFETCH(bool, saved);
        QCOMPARE(model->goalEditText(), u"100000"_s);
        QCOMPARE(model->saveGoal(typed), saved);
        QCOMPARE(model->annualGoal(), goal);
        QVERIFY(std::isfinite(f->preferences().number(ClassicFinanceModel::goalKey).value_or(0)));
    }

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
        f->preferences().setNumber(ClassicFinanceModel::goalKey, goal);
        add(M::invoice(paid, S::paid, M::at(2026, 1, 3)));
        add(M::invoice(1000, S::paid, M::at(2025, 12, 31)));
        QCOMPARE(model->goalProgress(), progress);
        QCOMPARE(model->goalPercent(), percent);
    }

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

    void actionsAreAudited()
    {
        Invoice draft = add(M::invoice(75, S::draft, M::at(2026, 3, 1), std::nullopt, u"Birch"_s));
        model->markPaid(draft);
        QCOMPARE(invoices().invoice(draft.id)->status, S::paid);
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
        QCOMPARE(events.at(1).entityId, draft.id);
        QVERIFY(events.at(1).summary.contains(u"Birch"_s));
    }

    void refusesNonFiniteAmounts()
    {
        Invoice bad =
            M::invoice(std::numeric_limits<double>::infinity(), S::draft, M::at(2026, 3, 1));
        QVERIFY(!model->addInvoice(bad));
        QCOMPARE(model->invoiceCount(), 0);
        QVERIFY(audit->events().isEmpty());
    }

    void pendingInvoice()
    {
        Invoice in = add(M::invoice(75, S::sent, M::at(2026, 3, 1)));
        QList<QUuid> opened;
        connect(model.get(), &ClassicFinanceModel::invoiceRequested, this,
                [&opened](const Invoice& i) { opened.append(i.id); });
        f->router().setPendingInvoiceId(QUuid::createUuid());
        QVERIFY(!f->router().pendingInvoiceId());
        QVERIFY(opened.isEmpty());
        f->router().setPendingInvoiceId(in.id);
        QVERIFY(!f->router().pendingInvoiceId());
        QCOMPARE(opened, QList<QUuid>{in.id});
    }
};

WORKLOOM_TEST_MAIN(TestClassicFinance)
#include "tst_classicfinance.moc"
