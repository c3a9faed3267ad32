// Bank statements. Reading a 100,000-line statement, as a ratio to a floor that splits the same
// text into the same fields (BM_FieldSplit: quotes taken off, doubled quotes made one, commas
// and line breaks inside quotes kept, every line's fields kept) and to a plain split into
// lines. Importing 10,000 new lines into the local backend through the bank store (batched
// inserts, then one reload), in requests and as a ratio to one bulk insert of the same rows sent
// straight to the table. A Reconcile tie over five years of lines and invoices, against one
// frame, with the accessibility bridge off and (under scripts/bench's second pass) on.
#include "BenchAssistive.h"
#include "BenchFixtures.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "FaultProxy.h"
#include "FiveYears.h"
#include "TestServer.h"
#include "backend/AuthStore.h"
#include "backend/BankTransactionRow.h"
#include "backend/SupabaseManager.h"
#include "bank/MacReconcileInbox.h"
#include "bank/ReconcileInboxModel.h"
#include "stores/BankFeedStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/StatementCSV.h"

#include <QApplication>
#include <QCoroTask>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int readLines = 100000;
constexpr int importLines = 10000;

// What the last import through the store sent, counted at the proxy.
int measuredInserts = 0;
int measuredReloads = 0;

// A statement in the money in / money out layout, with quoted descriptions and pound signs.
QString statement(int lines, int seed)
{
    QString csv = u"Date,Counter Party,Reference,Money In,Money Out,Balance\n"_s;
    csv.reserve(lines * 72);
    const QDate start(2025, 4, 6);
    for (int i = 0; i < lines; ++i) {
        const QDate day = start.addDays(i % 365);
        const bool in = i % 7 == 0;
        const QString amount = u"£"_s + QString::number(i % 400 + 1) + u'.'
                               + QString::number(i % 100).rightJustified(2, u'0');
        const QString money = in ? QString(amount + u',') : QString(u',' + amount);
        csv += day.toString(u"dd/MM/yyyy"_s) + u",\"Shop "_s + QString::number(seed)
               + u", Ltd\",REF "_s + QString::number(i) + u',' + money + u",\"£1,000.00\"\n"_s;
    }
    return csv;
}

const QString& readText()
{
    static const QString text = statement(readLines, 0);
    return text;
}

void BM_ReadStatement(benchmark::State& state)
{
    const StatementCSV::Context context = StatementCSV::Context::forYear(2026);
    readText(); // made before the clock starts
    BenchRounds::loop(state, [&] {
        const StatementCSV::Result result = StatementCSV::parse(readText(), context);
        if (result.rows.size() != readLines)
            state.SkipWithError("wrong line count");
        benchmark::DoNotOptimize(result.rows.data());
    });
    state.SetItemsProcessed(state.iterations() * readLines);
}

void BM_LineSplit(benchmark::State& state)
{
    readText();
    BenchRounds::loop(state, [&] {
        const QList<QStringView> lines = QStringView(readText()).split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() != readLines + 1)
            state.SkipWithError("wrong line count");
        benchmark::DoNotOptimize(lines.data());
    });
    state.SetItemsProcessed(state.iterations() * readLines);
}

// The same text split into lines and each line into its fields, as any CSV reader must: the
// quotes of a quoted field taken off and a doubled quote inside made one, commas and line
// breaks inside quotes kept, a carriage return before a line break dropped. Each field is a
// view into the text, or a string made for it where quotes had to be taken out of its middle;
// the fields of every line are kept, with where each line starts.
void BM_FieldSplit(benchmark::State& state)
{
    const QStringView text = readText();
    qsizetype lineCount = 0;
    BenchRounds::loop(state, [&] {
        QList<QStringView> fields;
        QList<qsizetype> lineStarts;
        std::vector<QString> made;
        const char16_t* const data = text.utf16();
        const qsizetype n = text.size();
        qsizetype i = 0;
        lineStarts.append(0);
        while (i < n) {
            // One field.
            if (data[i] == u'"') {
                const qsizetype start = ++i;
                QString joined;
                bool doubled = false;
                while (i < n) {
                    if (data[i] != u'"') {
                        ++i;
                        continue;
                    }
                    if (i + 1 < n && data[i + 1] == u'"') {
                        joined += QStringView(data + start, data + i + 1);
                        doubled = true;
                        i += 2;
                        continue;
                    }
                    break;
                }
                if (doubled) {
                    made.push_back(std::move(joined));
                    fields.append(QStringView(made.back()));
                } else {
                    fields.append(QStringView(data + start, data + i));
                }
                ++i; // the closing quote
            } else {
                const qsizetype start = i;
                while (i < n && data[i] != u',' && data[i] != u'\n' && data[i] != u'\r')
                    ++i;
                fields.append(QStringView(data + start, data + i));
            }
            if (i < n && data[i] == u'\r')
                ++i;
            if (i < n && data[i] == u',') {
                ++i;
            } else if (i < n && data[i] == u'\n') {
                ++i;
                lineStarts.append(fields.size());
            }
        }
        lineCount = lineStarts.size() - 1;
        benchmark::DoNotOptimize(fields.data());
        benchmark::DoNotOptimize(lineStarts.data());
    });
    if (lineCount != readLines + 1)
        state.SkipWithError("wrong line count");
    state.SetItemsProcessed(state.iterations() * readLines);
}

// The local server behind the counting proxy, and a new account for each import (keys are
// unique per user, so every line is new).
struct Backend
{
    TestServer server;
    std::unique_ptr<FaultProxy> proxy;
    bool ready = false;
    int accounts = 0;

    static Backend& get()
    {
        static Backend b;
        if (!b.ready && b.server.start()) {
            b.proxy = std::make_unique<FaultProxy>(b.server.port());
            b.ready = b.proxy->listen();
            SupabaseManager::setBaseURLForTesting(b.proxy->url());
            SupabaseManager::setApiKeyForTesting(b.server.anonKey());
        }
        return b;
    }

    std::optional<QUuid> newUser()
    {
        const std::optional<TestUser> user =
            server.signUp(u"bank-bench-%1-%2@example.com"_s.arg(QCoreApplication::applicationPid())
                              .arg(++accounts),
                          u"bench-pass-123"_s);
        if (!user)
            return std::nullopt;
        SupabaseManager::setAccessToken(user->accessToken);
        proxy->clearRequests();
        return QUuid::fromString(user->userId);
    }

    int sent(const QByteArray& method, const QByteArray& pathStart) const
    {
        int n = 0;
        for (const FaultProxy::Request& r : proxy->requests())
            n += r.method == method
                         && r.target.startsWith(QByteArray(QByteArray("/rest/v1/") + pathStart))
                     ? 1
                     : 0;
        return n;
    }
};

const QString& importText()
{
    static const QString text = statement(importLines, 1);
    return text;
}

void BM_ImportThroughStore(benchmark::State& state)
{
    Backend& b = Backend::get();
    if (!b.ready) {
        state.SkipWithError("server did not start");
        return;
    }
    int inserts = 0;
    int reads = 0;
    // Each import goes to a fresh user's empty store, made untimed.
    std::unique_ptr<BankFeedStore> store;
    BenchRounds::loop(
        state,
        [&] {
            QCoro::waitFor(store->importCSV(importText()));
            if (store->lastImportSummary() != u"Imported 10000 transactions"_s)
                state.SkipWithError("import failed");
        },
        [&] {
            inserts = b.sent("POST", "bank_transactions");
            reads = b.sent("GET", "bank_transactions");
            store.reset();
        },
        [&] {
            const std::optional<QUuid> user = b.newUser();
            store = std::make_unique<BankFeedStore>();
            store->configure(user);
        });
    state.counters["insert_requests"] = inserts;
    state.counters["reload_requests"] = reads;
    measuredInserts = inserts;
    measuredReloads = reads;
    state.SetItemsProcessed(state.iterations() * importLines);
}

void BM_OneBulkInsert(benchmark::State& state)
{
    Backend& b = Backend::get();
    if (!b.ready) {
        state.SkipWithError("server did not start");
        return;
    }
    const StatementCSV::Result parsed = StatementCSV::parse(importText());
    QList<NewBankTransactionRow> rows;
    BenchRounds::loop(
        state,
        [&] {
            // The same rows in one body, nothing read back.
            const BackendResult<QByteArray> body = SupabaseManager::encodeRows(rows);
            std::optional<QNetworkRequest> request = SupabaseManager::makeRequest(
                u"/rest/v1/bank_transactions?columns="_s + NewBankTransactionRow::columns()
                + u"&on_conflict=user_id,tx_key"_s);
            request->setRawHeader("Prefer", "resolution=ignore-duplicates,return=minimal");
            const SupabaseManager::HttpReply reply =
                QCoro::waitFor(SupabaseManager::send(*request, "POST", *body));
            if (!reply.accepted())
                state.SkipWithError("bulk insert failed");
        },
        {},
        [&] {
            const std::optional<QUuid> user = b.newUser();
            rows.clear();
            for (const StatementCSV::Row& line : parsed.rows)
                rows.append(NewBankTransactionRow{
                    *user, line.key, BankFeedStore::dayText(line.date, QTimeZone::systemTimeZone()),
                    line.description, line.merchant, line.amount});
        });
    state.SetItemsProcessed(state.iterations() * importLines);
}

// Five years on the local backend: 20,000 statement lines and 600 invoices, the last twenty
// unpaid, read into the inbox's stores.
struct FiveYearsInbox : BenchFixtures::StoreFolder
{
    std::unique_ptr<BankFeedStore> feed;
    std::unique_ptr<InvoiceStore> invoices;
    std::unique_ptr<ExpenseStore> expenses;
    std::unique_ptr<SettingsStore> settings;
    AuthStore auth;
    bool ready = false;

    FiveYearsInbox()
    {
        Backend& b = Backend::get();
        const std::optional<QUuid> user = b.ready ? b.newUser() : std::nullopt;
        if (!user)
            return;
        QJsonArray rows;
        for (const Invoice& invoice : FiveYears::invoices()) {
            QJsonObject row{
                {u"id"_s, Uuid::toLowerText(invoice.id)},
                {u"user_id"_s, Uuid::toLowerText(*user)},
                {u"invoice_number"_s, invoice.invoiceNumber},
                {u"client_name"_s, invoice.clientName},
                {u"line_items"_s,
                 QJsonArray{QJsonObject{{u"id"_s, Uuid::toLowerText(invoice.lineItems.first().id)},
                                        {u"description"_s, invoice.lineItems.first().description},
                                        {u"amount"_s, invoice.lineItems.first().amount}}}},
                {u"status"_s, rawValue(invoice.status)},
                {u"date"_s, invoice.date.toDateTime().toString(Qt::ISODate)},
                {u"payment_terms"_s, u"Net 30"_s},
                {u"updated_at"_s, invoice.date.toDateTime().toString(Qt::ISODate)}};
            // One bulk insert takes rows of the same keys.
            row.insert(u"paid_at"_s, invoice.paidAt ? QJsonValue(
                                         invoice.paidAt->toDateTime().toString(Qt::ISODate))
                                                    : QJsonValue());
            rows.append(row);
        }
        std::optional<QNetworkRequest> request =
            SupabaseManager::makeRequest(u"/rest/v1/invoices"_s);
        request->setRawHeader("Prefer", "return=minimal");
        const SupabaseManager::HttpReply sent =
            QCoro::waitFor(SupabaseManager::send(*request, "POST", QJsonDocument(rows).toJson()));
        if (!sent.accepted()) {
            std::fprintf(stderr, "five years: the invoices were refused (%d %s)\n", sent.status,
                         sent.body.left(300).constData());
            return;
        }
        feed = std::make_unique<BankFeedStore>(clock);
        invoices = std::make_unique<InvoiceStore>(folder.path(), clock);
        expenses = std::make_unique<ExpenseStore>(folder.path(), clock);
        settings = std::make_unique<SettingsStore>(*preferences);
        invoices->setUserId(user);
        expenses->setUserId(user);
        QCoro::waitFor(invoices->syncFromSupabase());
        feed->configure(user);
        QCoro::waitFor(feed->importCSV(FiveYears::statement()));
        ready = feed->transactions().size() == FiveYears::bankLines
                && invoices->invoices().size() == FiveYears::invoiceCount;
        if (!ready)
            std::fprintf(stderr, "five years: %d lines and %d invoices read\n",
                         int(feed->transactions().size()), int(invoices->invoices().size()));
    }
};

// A waiting line tied to the unpaid invoice of its amount, from the choice to the painted
// inbox: the backend's answer, the reload and the list's update. Each tie is undone, untimed.
void reconcileTie(benchmark::State& state)
{
    static FiveYearsInbox w;
    if (!w.ready) {
        state.SkipWithError("five years were not loaded");
        return;
    }
    ReconcileInboxModel model(*w.feed, *w.invoices, *w.expenses, *w.settings, w.auth, w.clock);
    MacReconcileInbox inbox(model, BenchFixtures::dialogs());
    inbox.resize(1000, 750);
    // Shown before the store is pointed at the user: showing it signs the inbox in as the
    // (signed-out) AuthStore's user, which the bench does by hand instead.
    inbox.show();
    QCoreApplication::processEvents();
    QCoro::waitFor(model.appear());
    w.feed->configure(w.invoices->userId());
    QCoro::waitFor(w.feed->loadFromCloud());
    QCoreApplication::processEvents();
    BenchFixtures::readLikeAScreenReader(inbox);
    const auto payment = [&] {
        for (const BankTransaction& line : w.feed->pending()) {
            if (line.isMoneyIn() && !model.matchingInvoices(line).isEmpty())
                return std::optional(line);
        }
        return std::optional<BankTransaction>();
    };
    // Untimed before each tie: the line and its invoice found; after it: the tie undone.
    std::optional<BankTransaction> line;
    QList<Invoice> offered;
    BenchRounds::loop(
        state,
        [&] {
            if (offered.isEmpty())
                return;
            QCoro::waitFor(model.matchInvoice(*line, offered.first().id));
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(inbox.grab().width());
        },
        [&] {
            if (!line)
                return;
            for (const BankTransaction& tied : w.feed->handled()) {
                if (tied.id == line->id)
                    QCoro::waitFor(model.undo(tied));
            }
            QCoreApplication::processEvents();
        },
        [&] {
            line = payment();
            offered = line ? model.matchingInvoices(*line) : QList<Invoice>();
            if (offered.isEmpty() && !state.error_occurred())
                state.SkipWithError("no line to tie");
        });
}

constexpr std::initializer_list<BenchAssistive::Figure> steps = {
    // A step through the backend (the tie, then its line read again): within 100 ms.
    {"reconcileTie", reconcileTie, "five years: a Reconcile tie", 1, "<= 6.25"}};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (BenchFixtures::assistiveTechnologyOn())
        return BenchAssistive::runAlone(argc, argv, steps);
    BenchRounds::againstEach({"BM_ReadStatement/fields", "BM_ReadStatement/lines"},
                             BM_ReadStatement, {BM_FieldSplit, BM_LineSplit});
    // An import of 10,000 lines over the local backend takes a good part of a second: fewer
    // rounds, each one import against one bulk insert.
    BenchRounds::Options imports;
    imports.minRounds = 9;
    imports.budgetSeconds = 0;
    BenchRounds::against("BM_ImportThroughStore", BM_ImportThroughStore, BM_OneBulkInsert, imports);
    BenchAssistive::registerFigures(steps);
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nreading a %d-line statement against splitting the same fields, and against a "
                "plain line split; importing %d new lines against one bulk insert of the same "
                "rows\n",
                readLines, importLines);
    std::printf("import requests: %d inserts (batches of at most %d lines) and %d reload, "
                "against 1 for the bulk insert\n",
                measuredInserts, BankFeedStore::insertBatchSize, measuredReloads);
    BenchRounds::report(reporter, "BM_ReadStatement/fields",
                        "reading a bank statement, to splitting the same fields", "<= 10");
    BenchRounds::report(reporter, "BM_ReadStatement/lines",
                        "reading a bank statement, to a plain line split");
    BenchRounds::report(reporter, "BM_ImportThroughStore", "bank import");
    BenchAssistive::report(reporter, steps);
    benchmark::Shutdown();
    return 0;
}
