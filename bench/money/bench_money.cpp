// bench_money: five busy years of money (25,000 paid invoices and 25,000 expenses), with
// each figure against a floor measured in the same run: the ledger and tax figures against a
// plain summing pass; the Transactions tab's first paint against a bare QTableView of the same
// titles; a search keystroke against a plain filter pass over the rows' titles and subtitles
// (and against a bare QTableView's filter, and one 16 ms frame); the CSV export against
// writing the same bytes atomically, as the export writes them, and to a plain file. Run with
// QT_QPA_PLATFORM=offscreen.
#include "BenchAssistive.h"
#include "BenchFixtures.h"
#include "BenchRatio.h"
#include "BenchSummary.h"
#include "invoices/MacStripeConnect.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "money/LedgerExport.h"
#include "money/MoneyModel.h"
#include "money/MoneyTabs.h"
#include "stores/ClientStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/MacNavRouter.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTableView>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using BenchFixtures::day;
using BenchFixtures::now;
constexpr int perKind = 25000;
constexpr double frameMs = 16.0;

struct World : BenchFixtures::StoreFolder
{
    std::unique_ptr<InvoiceStore> invoices;
    std::unique_ptr<ClientStore> clients;
    std::unique_ptr<ExpenseStore> expenses;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<RecurringInvoiceStore> recurring;
    std::unique_ptr<MoneyAuditLog> audit;
    FixedStatementSource bank;
    MacNavRouter router;
    QStringList titles;
    // Each ledger row's title and subtitle, as a plain list would hold them.
    QList<std::pair<QString, QString>> rowTexts;

    World()
    {
        QList<Invoice> invoiceList;
        QList<Expense> expenseList;
        for (int i = 0; i < perKind; ++i) {
            Invoice in;
            in.id = Uuid::random();
            in.invoiceNumber = i + 1;
            in.clientName = u"Client %1 Ltd"_s.arg(i % 40);
            in.status = Invoice::InvoiceStatus::paid;
            in.date = now.addingSeconds(-(i * 5 * 365.0 / perKind) * day);
            in.paidAt = in.date.addingSeconds(3 * day);
            in.lineItems = {{Uuid::random(), u"Design sprint %1"_s.arg(i), 100.0 + i % 900}};
            invoiceList.append(in);
            titles.append(in.clientName);
            Expense out;
            out.id = Uuid::random();
            out.title = u"Expense %1 for the studio"_s.arg(i);
            out.amount = 5.0 + i % 300;
            out.category = Expense::ExpenseCategory(i % 9);
            out.date = now.addingSeconds(-(i * 5 * 365.0 / perKind) * day - 3600);
            out.isBusinessExpense = i % 5 != 0;
            expenseList.append(out);
            titles.append(out.title);
        }
        QList<MoneyStatementLine> lines;
        for (int i = 0; i < 2000; ++i)
            lines.append({Uuid::random(), now.addingSeconds(-i * day), u"PAYOUT %1"_s.arg(i),
                          std::nullopt, 50.0, MoneyStatementLine::Status::reconciled,
                          u"turnover"_s});
        bank.setLines(lines);
        write(InvoiceStore::fileName, invoiceList);
        write(ExpenseStore::fileName, expenseList);
        invoices = std::make_unique<InvoiceStore>(folder.path(), clock);
        clients = std::make_unique<ClientStore>(folder.path(), clock);
        expenses = std::make_unique<ExpenseStore>(folder.path(), clock);
        settings = std::make_unique<SettingsStore>(*preferences);
        recurring = std::make_unique<RecurringInvoiceStore>(folder.path(), clock);
        audit = std::make_unique<MoneyAuditLog>(folder.path(), clock);
        MoneyModel model(stores(), &bank);
        for (const LedgerEntry& entry : model.ledgerEntries())
            rowTexts.append({entry.title(), entry.subtitle().value_or(QString())});
    }

    MoneyStores stores()
    {
        return {*invoices, *clients, *expenses,    *settings, *recurring,
                router,    *audit,   *preferences, clock};
    }
};

World& world()
{
    static World w;
    return w;
}

// One pass adding every invoice's lines and every expense: the least any figure costs.
void floorSum(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        double income = 0;
        double spent = 0;
        for (const Invoice& in : w.invoices->invoices())
            income += in.amount();
        for (const Expense& out : w.expenses->expenses())
            spent += out.amount;
        benchmark::DoNotOptimize(income - spent);
    }
}

// A fresh model builds the ledger once and shows the Tax tab: the year's figures, its boxes,
// the estimate and the summary's quarters.
void ledgerAndTax(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        MoneyModel model(w.stores(), &w.bank);
        benchmark::DoNotOptimize(model.yearFigures().profit());
        benchmark::DoNotOptimize(model.expensesByBox().size());
        benchmark::DoNotOptimize(model.estimate().incomeTax);
        benchmark::DoNotOptimize(model.taxSummary().quarters.size());
    }
}

void floorFirstPaint(benchmark::State& state)
{
    BenchFixtures::bareFirstPaint<QTableView>(state, world().titles, {1000, 650});
}

void transactionsFirstPaint(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        MoneyModel model(w.stores(), &w.bank);
        MoneyTransactionsTab tab(model);
        tab.resize(1000, 650);
        benchmark::DoNotOptimize(tab.grab().width());
    }
}

void floorKeystroke(benchmark::State& state)
{
    BenchFixtures::bareKeystroke<QTableView>(state, world().titles, {1000, 650}, u"client 1"_s,
                                             u"client 12"_s);
}

// The same two searches as a plain pass over the rows' texts: each title and subtitle searched
// ignoring case, the matching rows collected. No view is painted.
void floorFilterPass(benchmark::State& state)
{
    const QList<std::pair<QString, QString>>& rows = world().rowTexts;
    bool longer = false;
    for (auto _ : state) {
        const QString search = longer ? u"client 12"_s : u"client 1"_s;
        longer = !longer;
        std::vector<qsizetype> shown;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i).first.contains(search, Qt::CaseInsensitive)
                || rows.at(i).second.contains(search, Qt::CaseInsensitive))
                shown.push_back(i);
        }
        benchmark::DoNotOptimize(shown.data());
    }
}

// A search typed one key further, then one key back, as the tab shows it: the search, the
// list's update and the painted tab.
void transactionsKeystroke(benchmark::State& state)
{
    World& w = world();
    MoneyModel model(w.stores(), &w.bank);
    MoneyTransactionsTab tab(model);
    QObject::connect(&model, &MoneyModel::changed, &tab, &MoneyTransactionsTab::refresh);
    tab.resize(1000, 650);
    bool longer = false;
    for (auto _ : state) {
        model.setLedgerSearch(longer ? u"client 12"_s : u"client 1"_s);
        longer = !longer;
        benchmark::DoNotOptimize(tab.grab().width());
    }
}

// The first key of a search in five years of transactions, and the search cleared.
void transactionsFirstKey(benchmark::State& state)
{
    World& w = world();
    MoneyModel model(w.stores(), &w.bank);
    MoneyTransactionsTab tab(model);
    QObject::connect(&model, &MoneyModel::changed, &tab, &MoneyTransactionsTab::refresh);
    tab.resize(1000, 650);
    BenchFixtures::firstKey(
        state, tab, [&](const QString& text) { model.setLedgerSearch(text); }, u"1"_s);
}

constexpr std::initializer_list<BenchAssistive::Figure> firstKeys = {
    {"transactionsFirstKey", transactionsFirstKey, "Transactions first key"}};

QByteArray exportBytes()
{
    World& w = world();
    MoneyModel model(w.stores(), &w.bank);
    return model.transactionsCsv().toUtf8();
}

void floorWrite(benchmark::State& state)
{
    const QByteArray bytes = exportBytes();
    const QString path = world().folder.filePath(u"floor.csv"_s);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            state.SkipWithError("write failed");
    }
}

// The same bytes the way an export writes them: a temporary file, synced to disk and renamed
// over the old one.
void floorAtomicWrite(benchmark::State& state)
{
    const QByteArray bytes = exportBytes();
    const QString path = world().folder.filePath(u"floor-atomic.csv"_s);
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("write failed");
    }
}

void exportTransactions(benchmark::State& state)
{
    World& w = world();
    MoneyModel model(w.stores(), &w.bank);
    const QString path = w.folder.filePath(u"export.csv"_s);
    for (auto _ : state) {
        if (!LedgerExport::writeAtomically(path, model.transactionsCsv().toUtf8()))
            state.SkipWithError("export failed");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    world();
    if (BenchFixtures::assistiveTechnologyOn())
        return BenchAssistive::runAlone(argc, argv, firstKeys);
    // Three repetitions each, their medians compared: the machine's load moves single runs.
    const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Repetitions(3);
    };
    add("floorSum", floorSum);
    add("ledgerAndTax", ledgerAndTax);
    add("floorFirstPaint", floorFirstPaint);
    add("transactionsFirstPaint", transactionsFirstPaint);
    add("floorKeystroke", floorKeystroke);
    add("floorFilterPass", floorFilterPass);
    add("transactionsKeystroke", transactionsKeystroke);
    add("floorWrite", floorWrite);
    add("floorAtomicWrite", floorAtomicWrite);
    add("exportTransactions", exportTransactions);
    BenchAssistive::registerFigures(firstKeys);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to a floor over the same 50,000 records, same run (medians of three)\n");
    std::printf("ledger and tax view      %8.2fx a plain summing pass\n",
                reporter.ratio("ledgerAndTax", "floorSum"));
    std::printf("transactions first paint %8.2fx a bare QTableView\n",
                reporter.ratio("transactionsFirstPaint", "floorFirstPaint"));
    std::printf("transactions keystroke   %8.2fx a bare QTableView's filter\n",
                reporter.ratio("transactionsKeystroke", "floorKeystroke"));
    std::printf("transactions keystroke   %8.2fx a plain filter pass over the rows' texts\n",
                reporter.ratio("transactionsKeystroke", "floorFilterPass"));
    std::printf("transactions keystroke   %8.2f ms, %.2f of a 16 ms frame\n",
                reporter.time("transactionsKeystroke"),
                reporter.time("transactionsKeystroke") / frameMs);
    std::printf("transactions CSV export  %8.2fx writing the same bytes atomically\n",
                reporter.ratio("exportTransactions", "floorAtomicWrite"));
    std::printf("transactions CSV export  %8.2fx writing the same bytes to a plain file\n",
                reporter.ratio("exportTransactions", "floorWrite"));
    reportRatio("ledger and tax view", reporter.ratio("ledgerAndTax", "floorSum"));
    reportRatio("transactions first paint",
                reporter.ratio("transactionsFirstPaint", "floorFirstPaint"), "<= 3");
    reportRatio("transactions keystroke, to a bare QTableView's filter",
                reporter.ratio("transactionsKeystroke", "floorKeystroke"));
    reportRatio("transactions keystroke, to a plain filter pass",
                reporter.ratio("transactionsKeystroke", "floorFilterPass"), "<= 1.5");
    reportRatio("transactions keystroke, to one 16 ms frame",
                reporter.time("transactionsKeystroke") / frameMs, "<= 1");
    reportRatio("transactions CSV export, to writing the same bytes atomically",
                reporter.ratio("exportTransactions", "floorAtomicWrite"), "<= 3");
    reportRatio("transactions CSV export, to a plain write of the same bytes",
                reporter.ratio("exportTransactions", "floorWrite"));
    BenchAssistive::report(reporter, firstKeys);
    benchmark::Shutdown();
    return 0;
}
