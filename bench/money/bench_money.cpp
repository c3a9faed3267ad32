// bench_money: five busy years of money (25,000 paid invoices and 25,000 expenses), with
// each figure against a floor measured in the same run: the ledger and tax figures against a
// plain summing pass; the Transactions tab's first paint against a bare QTableView of the same
// titles; a search keystroke against a plain filter pass over the rows' titles and subtitles
// (and against a bare QTableView's filter, and one 16 ms frame); the CSV export against
// writing the same bytes atomically, as the export writes them, and to a plain file. Run with
// QT_QPA_PLATFORM=offscreen.
#include "BenchAssistive.h"
#include "BenchFixtures.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "FiveYears.h"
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

// The money section's stores over a folder of store files, opened once the files are written.
struct MoneyFolder : BenchFixtures::StoreFolder
{
    std::unique_ptr<InvoiceStore> invoices;
    std::unique_ptr<ClientStore> clients;
    std::unique_ptr<ExpenseStore> expenses;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<RecurringInvoiceStore> recurring;
    std::unique_ptr<MoneyAuditLog> audit;
    FixedStatementSource bank;
    MacNavRouter router;

    void openStores()
    {
        invoices = std::make_unique<InvoiceStore>(folder.path(), clock);
        clients = std::make_unique<ClientStore>(folder.path(), clock);
        expenses = std::make_unique<ExpenseStore>(folder.path(), clock);
        settings = std::make_unique<SettingsStore>(*preferences);
        recurring = std::make_unique<RecurringInvoiceStore>(folder.path(), clock);
        audit = std::make_unique<MoneyAuditLog>(folder.path(), clock);
    }

    MoneyStores stores()
    {
        return {*invoices, *clients, *expenses,    *settings, *recurring,
                router,    *audit,   *preferences, clock};
    }
};

struct World : MoneyFolder
{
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
        openStores();
        MoneyModel model(stores(), &bank);
        for (const LedgerEntry& entry : model.ledgerEntries())
            rowTexts.append({entry.title(), entry.subtitle().value_or(QString())});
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
    BenchRounds::loop(state, [&] {
        double income = 0;
        double spent = 0;
        for (const Invoice& in : w.invoices->invoices())
            income += in.amount();
        for (const Expense& out : w.expenses->expenses())
            spent += out.amount;
        benchmark::DoNotOptimize(income - spent);
    });
}

// A fresh model builds the ledger once and shows the Tax tab: the year's figures, its boxes,
// the estimate and the summary's quarters.
void ledgerAndTax(benchmark::State& state)
{
    World& w = world();
    BenchRounds::loop(state, [&] {
        MoneyModel model(w.stores(), &w.bank);
        benchmark::DoNotOptimize(model.yearFigures().profit());
        benchmark::DoNotOptimize(model.expensesByBox().size());
        benchmark::DoNotOptimize(model.estimate().incomeTax);
        benchmark::DoNotOptimize(model.taxSummary().quarters.size());
    });
}

void floorFirstPaint(benchmark::State& state)
{
    BenchFixtures::bareFirstPaint<QTableView>(state, world().titles, {1000, 650});
}

void transactionsFirstPaint(benchmark::State& state)
{
    World& w = world();
    BenchRounds::loop(state, [&] {
        MoneyModel model(w.stores(), &w.bank);
        MoneyTransactionsTab tab(model);
        tab.resize(1000, 650);
        benchmark::DoNotOptimize(tab.grab().width());
    });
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
    BenchRounds::loop(state, [&] {
        const QString search = longer ? u"client 12"_s : u"client 1"_s;
        longer = !longer;
        std::vector<qsizetype> shown;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i).first.contains(search, Qt::CaseInsensitive)
                || rows.at(i).second.contains(search, Qt::CaseInsensitive))
                shown.push_back(i);
        }
        benchmark::DoNotOptimize(shown.data());
    });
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
    BenchRounds::loop(state, [&] {
        model.setLedgerSearch(longer ? u"client 12"_s : u"client 1"_s);
        longer = !longer;
        benchmark::DoNotOptimize(tab.grab().width());
    });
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

// Five years as a screen reader's user had them: 600 invoices, 5,000 expenses at the shops, and
// 20,000 bank lines, every tenth money in and half of those booked as turnover of their own.
struct FiveYearsMoney : MoneyFolder
{
    FiveYearsMoney()
    {
        QList<MoneyStatementLine> lines;
        lines.reserve(FiveYears::bankLines);
        for (int i = 0; i < FiveYears::bankLines; ++i) {
            const Date date = now.addingSeconds(-FiveYears::span
                                                + (i + 1) * FiveYears::span / FiveYears::bankLines);
            if (i % 10 == 0) {
                const bool booked = i % 20 == 0;
                lines.append({Uuid::random(), date, u"PAYMENT %1"_s.arg(i),
                              FiveYears::clientName(i), 250.0 + i % 400,
                              booked ? MoneyStatementLine::Status::reconciled
                                     : MoneyStatementLine::Status::pending,
                              booked ? std::optional(u"turnover"_s) : std::nullopt});
            } else {
                lines.append({Uuid::random(), date, u"CARD %1"_s.arg(i), u"Shop %1"_s.arg(i % 300),
                              -(4.5 + i % 90), MoneyStatementLine::Status::pending, std::nullopt});
            }
        }
        bank.setLines(lines);
        bank.setLoaded(true);
        write(InvoiceStore::fileName, FiveYears::invoices());
        write(ExpenseStore::fileName, FiveYears::expenses());
        write(ClientStore::fileName, FiveYears::clients());
        openStores();
    }
};

// A search for a shop in five years of transactions, a letter at a time and taken back.
void transactionsSearchLetters(benchmark::State& state)
{
    static FiveYearsMoney w;
    MoneyModel model(w.stores(), &w.bank);
    MoneyTransactionsTab tab(model);
    QObject::connect(&model, &MoneyModel::changed, &tab, &MoneyTransactionsTab::refresh);
    tab.resize(1000, 650);
    BenchFixtures::searchLetters(
        state, tab, [&](const QString& text) { model.setLedgerSearch(text); }, u"tesco"_s,
        "five years: Transactions search letters");
}

constexpr std::initializer_list<BenchAssistive::Figure> firstKeys = {
    {"transactionsFirstKey", transactionsFirstKey, "Transactions first key"},
    // Each key of a word within 100 ms.
    {"transactionsSearchLetters", transactionsSearchLetters,
     "five years: Transactions search letters, a key", 1, "<= 6.25"}};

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
    BenchRounds::loop(state, [&] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            state.SkipWithError("write failed");
    });
}

// The same bytes the way an export writes them: a temporary file, synced to disk and renamed
// over the old one.
void floorAtomicWrite(benchmark::State& state)
{
    const QByteArray bytes = exportBytes();
    const QString path = world().folder.filePath(u"floor-atomic.csv"_s);
    BenchRounds::loop(state, [&] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("write failed");
    });
}

void exportTransactions(benchmark::State& state)
{
    World& w = world();
    MoneyModel model(w.stores(), &w.bank);
    const QString path = w.folder.filePath(u"export.csv"_s);
    BenchRounds::loop(state, [&] {
        if (!LedgerExport::writeAtomically(path, model.transactionsCsv().toUtf8()))
            state.SkipWithError("export failed");
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    world();
    if (BenchFixtures::assistiveTechnologyOn())
        return BenchAssistive::runAlone(argc, argv, firstKeys);
    BenchRounds::against("ledgerAndTax", ledgerAndTax, floorSum);
    BenchRounds::against("transactionsFirstPaint", transactionsFirstPaint, floorFirstPaint);
    BenchRounds::againstEach({"transactionsKeystroke/bare", "transactionsKeystroke/pass"},
                             transactionsKeystroke, {floorKeystroke, floorFilterPass});
    BenchRounds::measureAlone("transactionsKeystroke/frame", transactionsKeystroke);
    BenchRounds::againstEach({"exportTransactions/atomic", "exportTransactions/plain"},
                             exportTransactions, {floorAtomicWrite, floorWrite});
    BenchAssistive::registerFigures(firstKeys);
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to a floor over the same 50,000 records, alternating with it\n");
    BenchRounds::report(reporter, "ledgerAndTax", "ledger and tax view");
    BenchRounds::report(reporter, "transactionsFirstPaint", "transactions first paint", "<= 3");
    BenchRounds::report(reporter, "transactionsKeystroke/bare",
                        "transactions keystroke, to a bare QTableView's filter");
    BenchRounds::report(reporter, "transactionsKeystroke/pass",
                        "transactions keystroke, to a plain filter pass", "<= 1.5");
    BenchRounds::report(reporter, "transactionsKeystroke/frame",
                        "transactions keystroke, to one 16 ms frame", "<= 1", 1.0 / frameMs);
    BenchRounds::report(reporter, "exportTransactions/atomic",
                        "transactions CSV export, to writing the same bytes atomically", "<= 3");
    BenchRounds::report(reporter, "exportTransactions/plain",
                        "transactions CSV export, to a plain write of the same bytes");
    BenchAssistive::report(reporter, firstKeys);
    benchmark::Shutdown();
    return 0;
}
