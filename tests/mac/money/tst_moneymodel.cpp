/*
 * Puts invoices, expenses, clients and bank lines into stores and a settable statement source,
 * then reads back the figures, lists, texts and requests MoneyModel makes of them. No window is
 * opened. init builds the fixture, the audit log, the bank source and then the model, and one
 * model serves the whole test, so a change to a store or to the bank has to show in the next read
 * without the model being rebuilt. Dates are passed in explicitly, and tests whose result hangs on
 * today's date set the fixture's clock first.
 */
#include "TestMain.h"

#include "MoneyFixtureStores.h"
#include "MoneyTestData.h"
#include "SectionFixture.h"
#include "money/MoneyFormat.h"
#include "money/MoneyModel.h"
#include "stores/ClientStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/MacNavRouter.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace MoneyTestData;
using S = Invoice::InvoiceStatus;
using C = Expense::ExpenseCategory;
using St = MoneyStatementLine::Status;

// The section's state and figures over real stores: the goal editor, the invoice list, the
// top clients, the ledger filters, the tax year's figures with statement income, the invoice
// card's actions and their audit entries, and the pending-invoice request.
class TestMoneyModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    std::unique_ptr<MoneyAuditLog> audit;
    // The model gets this as a bare pointer, so it has to outlive the model; tests replace its
    // lines at will to act out what the bank feed reports.
    std::unique_ptr<FixedStatementSource> bank;
    std::unique_ptr<MoneyModel> model;

    // Made anew on each call from the same fixture and log, so a second model built from it sees
    // the same data as the first.
    MoneyStores stores() { return MoneyTestData::sectionStores(*f, *audit); }
    // Stores an invoice and gives back the stored copy. A number of 0 means "not chosen" and
    // becomes the count of invoices plus one, so the first invoice added in a test is number 1; a
    // number set by the test is kept.
    Invoice add(Invoice in)
    {
        if (in.invoiceNumber == 0)
            in.invoiceNumber = int(f->store<InvoiceStore>().invoices().size()) + 1;
        // QVERIFY leaves by a bare return when it fails, which would not compile in a function
        // that returns a value, so it sits in a lambda of its own.
        [&] {
            QVERIFY(f->store<InvoiceStore>().addInvoice(in));
        }();
        return *f->store<InvoiceStore>().invoice(in.id);
    }
    void add(const Expense& out) { QVERIFY(f->store<ExpenseStore>().addExpense(out)); }
    // Each client gets a fresh id, and tests hand that id to their invoices along with the name.
    Client addClient(const QString& name)
    {
        Client c;
        c.id = QUuid::createUuid();
        c.name = name;
        [&] {
            QVERIFY(f->store<ClientStore>().addClient(c));
        }();
        return c;
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        f->store<SettingsStore>().setCurrency(u"GBP (£)"_s);
        audit = std::make_unique<MoneyAuditLog>(f->path(u"audit"_s), f->clock());
        bank = std::make_unique<FixedStatementSource>();
        // Built last because it takes the stores and the bank source; cleanup lets go in the
        // opposite order for the same reason.
        model = std::make_unique<MoneyModel>(stores(), bank.get());
        model->setCalendar(ukCalendar());
    }
    void cleanup()
    {
        model.reset();
        bank.reset();
        audit.reset();
        f.reset();
    }

    // Every form of an amount a UK user types is stored; anything else is refused, the editor
    // stays open saying so, and the stored goal stays.
    void goalEditor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<double>>("stored");
        // An empty optional marks a row whose text must be turned down.
        const std::optional<double> refused;
        QTest::newRow("whole") << u"50000"_s << std::optional(50000.0);
        QTest::newRow("grouped") << u"60,000"_s << std::optional(60000.0);
        QTest::newRow("pound sign") << u"£60,000"_s << std::optional(60000.0);
        QTest::newRow("pence") << u"60000.00"_s << std::optional(60000.0);
        QTest::newRow("pound, space, pence") << u"£ 60,000.50"_s << std::optional(60000.5);
        QTest::newRow("millions") << u"1,250,000"_s << std::optional(1250000.0);
        QTest::newRow("spaces around") << u"  75000 "_s << std::optional(75000.0);
        QTest::newRow("one decimal") << u"1.5"_s << std::optional(1.5);
        QTest::newRow("letters") << u"abc"_s << refused;
        QTest::newRow("empty") << QString() << refused;
        QTest::newRow("zero") << u"000"_s << refused;
        QTest::newRow("point alone") << u"."_s << refused;
        // A comma only groups thousands: one digit after it, as here, or four, as in "6,0000"
        // below, is refused rather than read as a decimal or closed up into 60000.
        QTest::newRow("comma decimal") << u"1,5"_s << refused;
        QTest::newRow("misplaced grouping") << u"6,0000"_s << refused;
        QTest::newRow("suffix") << u"£2k"_s << refused;
        QTest::newRow("another currency's sign") << u"$2000"_s << refused;
        // Some countries write sixty thousand this way. It is refused, so neither 60 nor 60000 is
        // stored by a wrong guess.
        QTest::newRow("three decimals") << u"60.000"_s << refused;
        QTest::newRow("negative") << u"-5000"_s << refused;
        QTest::newRow("two amounts") << u"50000 60000"_s << refused;
        QTest::newRow("fraction sign") << u"1½"_s << refused;
        // Digits only, so the form is fine and it is the size alone that gets it refused.
        QTest::newRow("huge") << u"99999999999999999999999"_s << refused;
    }

    // Takes one typed text through the whole edit: open, type, save, and open again. The goal is
    // first moved from its default of 100000 to 42000, so a refused row can show that the value
    // from before the edit is still there.
    void goalEditor()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<double>, stored);
        SettingsStore& settings = f->store<SettingsStore>();
        QCOMPARE(model->annualGoal(), 100000.0);
        QVERIFY(settings.setAnnualGoal(42000));
        model->beginGoalEdit();
        QVERIFY(model->editingGoal());
        QCOMPARE(model->goalText(), u"42000"_s);
        model->setGoalText(typed);
        model->saveGoal();
        // A refused row expects the 42000 set above, so the same checks serve both outcomes.
        const double goal = stored.value_or(42000.0);
        QCOMPARE(model->annualGoal(), goal);
        // One goal: what the other screens read, and the profile's.
        QCOMPARE(settings.annualGoal(), goal);
        QCOMPARE(settings.incomeGoal(), goal);
        // The editor stays open exactly when there is an error to show, and closes on a save that
        // went through.
        QCOMPARE(model->editingGoal(), !stored);
        QCOMPARE(model->goalError().has_value(), !stored);
        if (!stored) {
            QCOMPARE(model->goalError(), std::optional(u"Type an amount, like 60,000"_s));
            // Typing again clears the refusal; leaving keeps the stored goal.
            model->setGoalText(typed + u"0"_s);
            QCOMPARE(model->goalError(), std::nullopt);
            model->cancelGoalEdit();
            QVERIFY(!model->editingGoal());
            QCOMPARE(model->annualGoal(), 42000.0);
        }
        // Opening again shows the stored goal, not what was typed.
        model->beginGoalEdit();
        // The field reopens with whole pounds: a stored 60000.5 shows as "60000" and 1.5 as "1",
        // while the stored goal keeps its pence.
        QCOMPARE(model->goalText(), QString::number(qint64(goal)));
        QCOMPARE(model->goalError(), std::nullopt);
    }

    // The percentage is money received over the goal, which is the default 100000 until the test
    // overwrites it.
    void goalProgress()
    {
        add(invoice(20000, S::paid, at(2024, 5, 1)));
        add(invoice(5000, S::paid, at(2026, 2, 1)));
        add(invoice(90000, S::sent, at(2026, 2, 1)));
        // Paid invoices count whatever their year, 20000 + 5000; the 90000 that is only sent does
        // not. 25000 of 100000 gives 0.25, or 25 percent.
        QCOMPARE(model->received(), 25000.0);
        QCOMPARE(model->goalRatio(), 0.25);
        QCOMPARE(model->goalPercent(), 25);
        add(invoice(125000, S::paid, at(2026, 3, 1)));
        // 25000 + 125000 is 150000, so progress goes past 100 and is not capped.
        QCOMPARE(model->goalPercent(), 150);
        // Written straight to the preferences, past the settings store's setter, to put a zero
        // goal in front of the model. The ratio must then be 0 and not the result of dividing by
        // zero.
        f->preferences().setNumber(QString::fromUtf16(SettingsStore::annualIncomeGoalKey), 0.0);
        QCOMPARE(model->goalRatio(), 0.0);
        QCOMPARE(model->goalPercent(), 0);
        // 150000 over 1e-300 is about 1.5e305, far more than any integer holds, so the conversion
        // to a percentage must not wrap round to zero or below.
        f->preferences().setNumber(QString::fromUtf16(SettingsStore::annualIncomeGoalKey), 1e-300);
        QVERIFY(model->goalPercent() > 0);
    }

    // The list runs from the newest date to the oldest. The invoices are added out of date order,
    // with two on the same day, so neither the order of adding nor the date alone gives the
    // expected result.
    void invoiceList()
    {
        QCOMPARE(model->invoicesEmptyText(), u"No invoices yet \u2014 create your first"_s);
        const Invoice a = add(invoice(1, S::paid, at(2026, 3, 1)));
        const Invoice b = add(invoice(2, S::paid, at(2026, 3, 1)));
        const Invoice later = add(invoice(3, S::paid, at(2026, 1, 1)));
        const Invoice newest = add(invoice(4, S::overdue, at(2026, 3, 9)));
        QList<QUuid> ids;
        for (const Invoice& in : model->filteredInvoices())
            ids.append(in.id);
        // Store order puts the latest added first; equal dates keep it.
        QCOMPARE(ids, (QList<QUuid>{newest.id, b.id, a.id, later.id}));
        // The list can be empty for two reasons, each with its own text: no invoices at all, or
        // none with the chosen status.
        model->setStatusFilter(S::sent);
        QVERIFY(model->filteredInvoices().isEmpty());
        QCOMPARE(model->invoicesEmptyText(), u"No results for this filter"_s);
        model->setStatusFilter(S::overdue);
        QCOMPARE(model->filteredInvoices().size(), 1);
    }

    // Clients are ranked by what they paid within the cash flow range. Seven have payments in it
    // and only five are listed, so F with 10 and G with 20 drop out.
    void topClients()
    {
        // The range is counted from today, so the clock is fixed: on 10 March 2026 the starting
        // range takes in 1 February but not 31 December 2025.
        f->clock().set(at(2026, 3, 10));
        QList<Client> clients;
        for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"G"_s})
            clients.append(addClient(name));
        const double totals[] = {100, 300, 300, 50, 700, 10, 20};
        for (int i = 0; i < 7; ++i)
            add(invoice(totals[i], S::paid, at(2026, 2, 1), std::nullopt, clients[i].name,
                        clients[i].id));
        // Before the window, only sent, or for nobody: none of these count.
        add(invoice(500, S::paid, at(2025, 12, 31), std::nullopt, u"A"_s, clients[0].id));
        // Counted by mistake, this 900 would lift F from last place to first. The next invoice is
        // paid, but its client id is not in the client store, so it has no row either.
        add(invoice(900, S::sent, at(2026, 2, 1), std::nullopt, u"F"_s, clients[5].id));
        add(invoice(900, S::paid, at(2026, 2, 1), std::nullopt, u"Nobody"_s, QUuid::createUuid()));
        QStringList names;
        QList<double> sums;
        for (const TopClient& t : model->topClients()) {
            names.append(t.client.name);
            sums.append(t.total);
        }
        // The ClientStore keeps its own order; the ranking keeps it between equal totals.
        QStringList storeOrder;
        for (const Client& c : f->store<ClientStore>().clients())
            storeOrder.append(c.name);
        // B and C both have 300, so which comes first is read from the store and not assumed.
        const bool bFirst = storeOrder.indexOf(u"B"_s) < storeOrder.indexOf(u"C"_s);
        QCOMPARE(names, (QStringList{u"E"_s, bFirst ? u"B"_s : u"C"_s, bFirst ? u"C"_s : u"B"_s,
                                     u"A"_s, u"D"_s}));
        QCOMPARE(sums, (QList<double>{700, 300, 300, 100, 50}));
        // Over all time A's December payment counts as well: 100 + 500 is 600, which moves A from
        // fourth place to second, behind E's 700.
        model->setCashFlowRange(MacMoneyRange::allTime);
        QCOMPARE(model->topClients().at(1).client.name, u"A"_s);
        QCOMPARE(model->topClients().at(1).total, 600.0);
    }

    // The ledger is a flat list in which a header row opens each month and the entries follow,
    // newest first. Filters for type, category and search all have to match, and a month left with
    // no entries loses its header too.
    void ledgerFilters()
    {
        QCOMPARE(
            model->ledgerEmptyText(),
            std::optional<QString>(u"This fills itself \u2014 paid invoices land here as money "
                                   u"in, expenses you add as money out"_s));
        // Dated 5 January but paid on 1 March: the ledger files it by the day the money came in,
        // so it appears under March.
        add(invoice(1200, S::paid, at(2026, 1, 5), at(2026, 3, 1), u"NORTHWIND"_s));
        Expense train = expense(12.5, at(2026, 3, 31), C::travel, true, u"Train"_s);
        train.notes = u"to the big meeting"_s;
        add(train);
        add(expense(8, at(2026, 4, 1), C::software, false, u"Figma"_s));
        // Not paid yet, so it must not turn up in any of the lists below.
        add(invoice(50, S::sent, at(2026, 3, 2)));

        // Flattens the rows to text, with "# " before a header, so one comparison covers the
        // order, the grouping and the entries.
        const auto shown = [&] {
            QStringList out;
            for (const LedgerListRow& row : model->ledgerRows())
                out.append(row.kind == LedgerListRow::Kind::header ? u"# "_s + row.title
                                                                   : row.title);
            return out;
        };
        QCOMPARE(shown(), (QStringList{u"# April 2026"_s, u"Figma"_s, u"# March 2026"_s, u"Train"_s,
                                       u"NORTHWIND"_s}));
        const LedgerListRow& paid = model->ledgerRows().at(4);
        // Whole pounds are written without pence, others with two decimals, and money out carries
        // the true minus sign U+2212 rather than a hyphen.
        QCOMPARE(paid.amountText, u"+£1200"_s);
        QCOMPARE(paid.dateText, u"1 Mar"_s);
        QCOMPARE(model->ledgerRows().at(3).amountText, u"\u2212£12.50"_s);
        // Row 1 is Figma, the expense added with false; the flag shows it as personal.
        QVERIFY(model->ledgerRows().at(1).personal);

        model->setLedgerType(u"Income"_s);
        QCOMPARE(shown(), (QStringList{u"# March 2026"_s, u"NORTHWIND"_s}));
        // The type is still Income here, and an invoice has no expense category, so the two
        // filters together leave nothing.
        model->setLedgerCategory(C::travel);
        QVERIFY(shown().isEmpty());
        QCOMPARE(model->ledgerEmptyText(),
                 std::optional<QString>(u"Nothing matches \u2014 clear a filter"_s));
        model->setLedgerType(u"Expenses"_s);
        QCOMPARE(shown(), (QStringList{u"# March 2026"_s, u"Train"_s}));
        // A type the ledger does not know matches nothing; it does not fall back to showing
        // everything.
        model->setLedgerType(u"Refunds"_s);
        QVERIFY(shown().isEmpty());
        model->setLedgerType(u"All"_s);
        model->setLedgerCategory(std::nullopt);
        // Case is ignored both ways: small letters find "NORTHWIND" here, and capitals find part
        // of the train's notes below.
        model->setLedgerSearch(u"northwind"_s);
        QCOMPARE(shown(), (QStringList{u"# March 2026"_s, u"NORTHWIND"_s}));
        model->setLedgerSearch(u"BIG MEET"_s);
        QCOMPARE(shown(), (QStringList{u"# March 2026"_s, u"Train"_s}));
        // One space matches the invoice's first line ("Design work") and the train's notes.
        model->setLedgerSearch(u" "_s);
        QCOMPARE(shown(), (QStringList{u"# March 2026"_s, u"Train"_s, u"NORTHWIND"_s}));
    }

    // Places entries on both sides of midnight on 6 April, where the UK tax year turns, and then
    // reads both years from the same data.
    void taxYearFigures()
    {
        f->clock().set(at(2026, 4, 6, 9));
        // On the first day of 2026/27 the shown year is still 2025, though the chips already offer
        // 2026, so the test picks the new year itself.
        QCOMPARE(model->taxYearStart(), 2025);
        QCOMPARE(model->taxYearChips(), (QList<int>{2026, 2025}));
        model->setTaxYearStart(2026);
        // One minute before the new year opens, so it belongs to 2025/26; the next expense, at
        // midnight exactly, is the first of 2026/27.
        add(expense(100, at(2026, 4, 5, 23, 59), C::office));
        add(expense(40, at(2026, 4, 6, 0, 0), C::software));
        add(expense(60, at(2026, 5, 1), C::insurance));
        // Added with false, so it is personal: it stays out of the expenses and out of the
        // equipment box, which must read 0.
        add(expense(500, at(2026, 5, 1), C::equipment, false));
        // Dated in the old year and paid at the first moment of the new one. Income goes by the
        // payment, so 2026/27 gets all 30000.
        add(invoice(30000, S::paid, at(2026, 3, 20), at(2026, 4, 6, 0, 0)));
        // Only the first line counts as income. The second is still pending, the third is
        // reconciled but has no kind of income, and the fourth has an infinite amount, which would
        // ruin every sum it entered.
        bank->setLines({
            {QUuid::createUuid(), at(2026, 6, 1), u"PAYOUT"_s, std::nullopt, 2000, St::reconciled,
             u"turnover"_s},
            {QUuid::createUuid(), at(2026, 6, 2), u"PAYOUT"_s, std::nullopt, 700, St::pending,
             u"turnover"_s},
            {QUuid::createUuid(), at(2026, 6, 3), u"LOAN"_s, std::nullopt, 900, St::reconciled,
             std::nullopt},
            {QUuid::createUuid(), at(2026, 6, 4), u"BAD"_s, std::nullopt,
             std::numeric_limits<double>::infinity(), St::reconciled, u"other_business_income"_s},
        });
        const PeriodFigures year = model->yearFigures();
        // 30000 from the invoice and 2000 from the bank; against expenses of 40 + 60 that leaves a
        // profit of 31900.
        QCOMPARE(year.income, 32000.0);
        QCOMPARE(year.expenses, 100.0);
        QCOMPARE(year.profit(), 31900.0);
        // The range is given by its last day, 5 April, not by the first day of the next year, and
        // must match the year's own figures.
        QCOMPARE(model->figures(at(2026, 4, 6, 0), at(2027, 4, 5, 0)), year);
        const QList<HMRCBoxTotal> boxes = model->expensesByBox();
        // Every box is listed, empty ones included, so a box can be looked up by its enum value.
        QCOMPARE(boxes.size(), 10);
        QCOMPARE(boxes.at(int(HMRCBox::officeCosts)).total, 40.0);
        QCOMPARE(boxes.at(int(HMRCBox::premises)).total, 60.0);
        QCOMPARE(boxes.at(int(HMRCBox::equipment)).total, 0.0);
        const UKTaxEstimator::Estimate e = model->estimate();
        QCOMPARE(e.incomeTax, UKTaxEstimator::estimate(31900).incomeTax);

        const TaxSummaryPDFView pdf = model->taxSummary();
        QCOMPARE(pdf.quarters.size(), 4);
        QCOMPARE(pdf.quarters.first().label, u"Q1"_s);
        // The invoice paid on 6 April and the bank line of 1 June both fall in the first quarter.
        QCOMPARE(pdf.quarters.first().income, 32000.0);
        // On 6 April 2026 the last quarter's days are next year's, so written with it.
        QCOMPARE(pdf.quarters.first().range, u"6 Apr \u2013 5 Jul"_s);
        QCOMPARE(pdf.quarters.last().range, u"6 Jan 2027 \u2013 5 Apr 2027"_s);
        QCOMPARE(pdf.yearProfit, 31900.0);
        QCOMPARE(pdf.taxYearLabel, u"2026/27"_s);

        model->setTaxYearStart(2025);
        // Also 100, but from a different row: the single expense of 5 April. The invoice dated 20
        // March adds no income to this year, so the result is a loss of 100 and the tax is 0.
        QCOMPARE(model->yearFigures().expenses, 100.0);
        QCOMPARE(model->yearFigures().income, 0.0);
        QCOMPARE(model->estimate().incomeTax, 0.0);
    }

    // A statement line booked as other income is money received on the Overview (its goal
    // figure and chart), a row of Transactions, and the Tax tab's and exports' income alike;
    // a line that pays an invoice is on none of them.
    void otherIncomeCountsOnEveryTab()
    {
        f->clock().set(at(2026, 12, 17, 9));
        model->setTaxYearStart(2026);
        // The same amount as the bank lines below, so each wrong count shows up as a whole 2450
        // too many or too few.
        add(invoice(2450, S::paid, at(2026, 11, 15), at(2026, 11, 29)));
        MoneyStatementLine other{QUuid::createUuid(),
                                 at(2026, 12, 9),
                                 u"FASTER PAYMENT"_s,
                                 u"HARBOUR & PINE LTD"_s,
                                 2450,
                                 St::reconciled,
                                 u"other_business_income"_s};
        // The same bank line again, but marked as paying an invoice. Its money is already in the
        // books through the invoice, so counting it as well would give 7350.
        MoneyStatementLine payment = other;
        payment.id = QUuid::createUuid();
        payment.incomeKind = u"turnover"_s;
        payment.paysInvoice = true;
        bank->setLines({other, payment});

        // 2450 from the invoice and 2450 from the other income; the line that pays an invoice adds
        // nothing.
        QCOMPARE(model->received(), 4900.0);
        QCOMPARE(CashFlowChart::totalReceived(model->cashFlowSeries()), 4900.0);
        QStringList listed;
        for (const LedgerListRow& row : model->ledgerRows()) {
            if (row.kind == LedgerListRow::Kind::entry)
                listed << row.title + u" "_s + row.amountText;
        }
        // The row is titled with the other party's name, not with the bank's description, and 9
        // December comes before the invoice paid on 29 November.
        QCOMPARE(listed, (QStringList{u"HARBOUR & PINE LTD +£2450"_s, u"Acme +£2450"_s}));
        model->setLedgerSearch(u"faster"_s);
        // The search still reaches the bank's description, which the row's title does not show.
        // Two rows are the month's header and the one entry.
        QCOMPARE(model->ledgerRows().size(), 2);
        model->setLedgerSearch(QString());
        QCOMPARE(model->yearFigures().income, 4900.0);
        QCOMPARE(model->taxSummary().yearIncome, 4900.0);
        QCOMPARE(model->transactionsCsv().count(u"\n"_s), 2);
        // Both payments fall between 6 October and 5 January, so the third quarter holds the full
        // 4900.
        QVERIFY(model->quartersCsv().contains(u"Q3,6 Oct \u2013 5 Jan,4900.00,"_s));

        // Undone, the line leaves every tab at once.
        other.status = St::pending;
        other.incomeKind.reset();
        bank->setLines({other, payment});
        QCOMPARE(model->received(), 2450.0);
        QCOMPARE(CashFlowChart::totalReceived(model->cashFlowSeries()), 2450.0);
        QCOMPARE(model->ledgerRows().size(), 2);
        QCOMPARE(model->yearFigures().income, 2450.0);
    }

    // An invoice a bank line pays asks, naming the line, before it goes; deleted, its payment
    // stays as other income, so the £2,450 is counted once before and after.
    void deletingAPaidInvoiceKeepsItsPayment()
    {
        // The first invoice in an empty store, so add numbers it 1 and the question below can name
        // it as INV #001.
        const Invoice paid = add(invoice(2450, S::paid, at(2025, 11, 20), at(2025, 12, 1)));
        const Invoice other = add(invoice(300, S::paid, at(2025, 11, 20)));
        MoneyStatementLine line{QUuid::createUuid(),
                                at(2025, 12, 15),
                                u"FASTER PAYMENT"_s,
                                u"Harbour & Pine"_s,
                                2450,
                                St::pending,
                                {},
                                false};
        bank->setLines({line});
        // The tie links the line to the invoice, so the total is 2450 + 300 and the line's own
        // 2450 is not added on top.
        bank->tie(line.id, paid.id);
        QCOMPARE(model->received(), 2750.0);
        // No bank line pays this one, so there is nothing to ask.
        QCOMPARE(model->deleteQuestion(other), std::nullopt);
        const std::optional<ConfirmRequest> asked = model->deleteQuestion(paid);
        QVERIFY(asked);
        QCOMPARE(asked->title,
                 u"A bank payment of £2,450 on 15 Dec 2025 is tied to INV #001. Delete "
                 u"the invoice and keep the payment as other income?"_s);
        QVERIFY(asked->destructive);

        // Deleting is a coroutine; waitFor runs the event loop until it has finished, so the
        // checks below see the end state.
        QCoro::waitFor(model->deleteInvoiceKeepingPayment(paid));
        QCOMPARE(f->store<InvoiceStore>().invoice(paid.id), std::nullopt);
        // The total is unchanged, but made up differently: the 2450 now comes from the bank line,
        // booked as other income, and the 300 from the invoice that is left.
        QCOMPARE(model->received(), 2750.0);
        QCOMPARE(bank->statementLines().first().incomeKind,
                 std::optional(u"other_business_income"_s));
        // The tie goes with the invoice, so no line still points at an id the store has lost.
        QCOMPARE(bank->paymentOf(paid.id), std::nullopt);
        // An invoice no line pays goes as before.
        QCoro::waitFor(model->deleteInvoiceKeepingPayment(other));
        QCOMPARE(f->store<InvoiceStore>().invoice(other.id), std::nullopt);
        // Only the 300 leaves this time, since no bank payment stands behind that invoice.
        QCOMPARE(model->received(), 2450.0);
    }

    // Until the bank lines are loaded the income figures may be too low, so the model reports it
    // and both exports carry a note. The note has to disappear again once the lines are in.
    void statementLinesAreFetchedForTheTaxTab()
    {
        bank->setLoaded(false);
        QVERIFY(model->statementIncomeMissing());
        // The exports that file figures say in them that statement income is left out.
        QVERIFY(model->quartersCsv().endsWith(u"\nnote,Bank statement income could not be "
                                              u"read \u2014 these figures leave it out"_s));
        QCOMPARE(model->taxSummary().warning,
                 std::optional(LedgerExport::statementIncomeMissingNote()));
        model->setMoneyView(u"Tax"_s);
        // Choosing the Tax tab is what asks for the lines, and it asks once.
        QCOMPARE(bank->loadRequests(), 1);
        bank->setLoaded(true);
        QVERIFY(!model->statementIncomeMissing());
        QCOMPARE(model->quartersCsv().split(u'\n').size(), 5);
        QCOMPARE(model->taxSummary().warning, std::nullopt);
        // A model may be built with no bank source at all. Nothing is missing then, so no warning
        // is due and statement income is simply 0.
        MoneyModel withoutFeed(stores(), nullptr);
        QVERIFY(!withoutFeed.statementIncomeMissing());
        QCOMPARE(withoutFeed.yearFigures().income, 0.0);
    }

    void tabsAndHeader()
    {
        QCOMPARE(model->shownTab(), u"Overview"_s);
        // A name that is no tab falls back to Overview instead of leaving the section with nothing
        // to show.
        model->setMoneyView(u"Nonsense"_s);
        QCOMPARE(model->shownTab(), u"Overview"_s);
        QCOMPARE(model->tabLabel(u"Reconcile"_s), u"Reconcile"_s);
        // The three lines left at their defaults are still to be reconciled and the fourth is
        // done, so the label counts 3. With nothing left to do the label has no number, as the
        // check above shows.
        bank->setLines({{}, {}, {}, {{}, at(2026, 1, 1), {}, {}, 1, St::reconciled, {}}});
        QCOMPARE(model->tabLabel(u"Reconcile"_s), u"Reconcile \u00B7 3"_s);
        QCOMPARE(model->tabLabel(u"Tax"_s), u"Tax"_s);
        QCOMPARE(model->repeatingLabel(), std::nullopt);
        RecurringInvoice paused;
        paused.id = QUuid::createUuid();
        paused.clientName = u"Acme"_s;
        // A paused template is counted as well: the label tells how many exist, not how many are
        // running.
        paused.isActive = false;
        paused.nextGenerateDate = at(2026, 4, 1);
        QVERIFY(f->store<RecurringInvoiceStore>().addTemplate(paused));
        QCOMPARE(model->repeatingLabel(), std::optional<QString>(u"Repeating \u00B7 1"_s));
    }

    // Each action that changes a stored invoice adds one audit entry, and an action on an invoice
    // that is gone adds none.
    void invoiceActionsAreAudited()
    {
        Invoice in = invoice(200, S::sent, at(2026, 3, 1), std::nullopt, u"Acme"_s);
        // Set by hand so that add keeps it and the summaries below read "#7".
        in.invoiceNumber = 7;
        // A second line item makes the total 200 + 50.50, so the audited amount has to be the sum
        // of the items and not just the first.
        in.lineItems.append({QUuid::createUuid(), u"More"_s, 50.5});
        in = add(in);
        model->markPaid(in);
        QCOMPARE(f->store<InvoiceStore>().invoice(in.id)->status, S::paid);
        // The copy in hand still dates from before markPaid and says sent, yet the action goes
        // through and is audited.
        model->markSent(in);
        const QList<MoneyAuditEvent> events = audit->events();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).action, u"marked paid"_s);
        QCOMPARE(events.at(0).summary, u"#7 Acme \u2014 £250.50"_s);
        QCOMPARE(events.at(1).action, u"marked sent"_s);
        // Only being marked paid puts the amount in the summary; being marked sent names just the
        // invoice and the client.
        QCOMPARE(events.at(1).summary, u"#7 Acme"_s);
        model->deleteInvoice(in);
        QCOMPARE(audit->events().last().action, u"deleted"_s);
        // Gone from the store: nothing happens, so nothing is audited.
        model->markPaid(in);
        model->deleteInvoice(in);
        QCOMPARE(audit->events().size(), 3);
    }

    // These actions move the user through the shared router, so the checks read what was requested
    // there and not any change in the model.
    void openClientAndComposers()
    {
        Invoice loose = add(invoice(10, S::sent, at(2026, 3, 1)));
        // With no client on the invoice there is nowhere to go, and the router is left alone.
        model->openClient(loose);
        QCOMPARE(f->router().requestedSection(), std::nullopt);
        const QUuid client = QUuid::createUuid();
        // Set on the local copy only, and with an id no client has: the model goes by the invoice
        // it is handed and passes the id on without looking it up.
        loose.clientId = client;
        model->openClient(loose);
        QCOMPARE(f->router().pendingClientId(), std::optional(client));
        QCOMPARE(f->router().requestedSection(), std::optional<QString>(u"Clients"_s));
        model->openComposer(MacComposer::expense);
        QCOMPARE(f->router().requestedComposer(), std::optional<QString>(u"Expense"_s));
    }

    // Another part of the app asks for an invoice by leaving its id with the router. The model
    // answers with one signal carrying the whole invoice and clears the id, so the same request is
    // not answered twice.
    void pendingInvoice()
    {
        const Invoice in = add(invoice(10, S::sent, at(2026, 3, 1)));
        // The spy has to be listening before the id is set, because the signal is sent as a direct
        // result of it.
        QSignalSpy requested(model.get(), &MoneyModel::invoiceRequested);
        model->setMoneyView(u"Tax"_s);
        f->router().setPendingInvoiceId(in.id);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).value<Invoice>().id, in.id);
        QCOMPARE(f->router().pendingInvoiceId(), std::nullopt);
        // The request leaves the chosen tab as it was.
        QCOMPARE(model->shownTab(), u"Tax"_s);
        // An id the store does not know sends no signal, but it is cleared all the same, so it
        // cannot linger as an open request.
        f->router().setPendingInvoiceId(QUuid::createUuid());
        QCOMPARE(requested.size(), 1);
        QCOMPARE(f->router().pendingInvoiceId(), std::nullopt);
    }

    // One infinite or NaN amount would turn every sum it entered into infinity or NaN, so the
    // stores turn such amounts away and the model's figures stay at zero.
    void storesRefuseAmountsThatAreNoNumber()
    {
        const double inf = std::numeric_limits<double>::infinity();
        QVERIFY(!f->store<ExpenseStore>().addExpense(expense(inf, at(2026, 3, 1))));
        QVERIFY(
            !f->store<InvoiceStore>().addInvoice(invoice(std::nan(""), S::paid, at(2026, 3, 1))));
        QCOMPARE(model->yearFigures().income, 0.0);
        QVERIFY(!model->cashFlowSeries().hasMovement());
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestMoneyModel)
#include "tst_moneymodel.moc"
