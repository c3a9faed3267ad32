// Rows served per second for a 1,000-row select=* and inserts per second from 8 parallel
// clients, each against plain SQLite doing the same work in the same run.
#include "BenchSummary.h"
#include "TestServer.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUuid>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 1000;
constexpr int kClients = 8;
constexpr int kInsertsPerClient = 50;

const char* const kClientsDdl =
    "CREATE TABLE clients (id TEXT NOT NULL, user_id TEXT NOT NULL, name TEXT NOT NULL, "
    "contact_name TEXT NOT NULL, email TEXT NOT NULL, address TEXT NOT NULL, website TEXT NOT "
    "NULL, "
    "notes TEXT NOT NULL, updated_at TEXT NOT NULL, deleted_at TEXT, PRIMARY KEY (id))";

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonObject clientRow(const QString& userId, int i)
{
    return QJsonObject{{u"id"_s, newId()},
                       {u"user_id"_s, userId},
                       {u"name"_s, u"Client %1"_s.arg(i)},
                       {u"contact_name"_s, u"Contact"_s},
                       {u"email"_s, u"c@example.com"_s},
                       {u"address"_s, u"1 High Street, London"_s},
                       {u"website"_s, u"https://example.com"_s},
                       {u"notes"_s, u"Some notes about this client"_s},
                       {u"updated_at"_s, u"2025-03-01T10:15:30+00:00"_s}};
}

struct ServerFixture
{
    TestServer server;
    TestUser user;
    bool ready = false;

    static ServerFixture& get()
    {
        static ServerFixture f;
        if (!f.ready && f.server.start()) {
            auto u = f.server.signUp(u"bench@example.com"_s, u"bench-pass"_s);
            if (u) {
                f.user = *u;
                f.ready = true;
            }
        }
        return f;
    }

    QNetworkRequest request(const QString& path) const
    {
        QNetworkRequest r(QUrl(server.url() + u"/rest/v1/" + path));
        r.setRawHeader("apikey", server.anonKey().toUtf8());
        r.setRawHeader("Authorization", "Bearer " + user.accessToken.toUtf8());
        r.setRawHeader("Content-Type", "application/json");
        return r;
    }
};

int wait(QNetworkReply* reply)
{
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

void BM_SelectStar_Server(benchmark::State& state)
{
    ServerFixture& f = ServerFixture::get();
    if (!f.ready) {
        state.SkipWithError("server did not start");
        return;
    }
    QNetworkAccessManager manager;
    static bool seeded = false;
    if (!seeded) {
        QJsonArray rows;
        for (int i = 0; i < kRows; ++i)
            rows.append(clientRow(f.user.userId, i));
        if (wait(manager.post(f.request(u"clients"_s),
                              QJsonDocument(rows).toJson(QJsonDocument::Compact)))
            != 201) {
            state.SkipWithError("seeding failed");
            return;
        }
        seeded = true;
    }
    for (auto _ : state) {
        QNetworkReply* reply = manager.get(f.request(u"clients?select=*"_s));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        benchmark::DoNotOptimize(body.data());
        if (body.count("\"id\"") != kRows)
            state.SkipWithError("wrong row count");
        reply->deleteLater();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SelectStar_Sqlite(benchmark::State& state)
{
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() + u"/floor.db").toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kClientsDdl, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO clients VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)", -1, &ins,
                       nullptr);
    const QString user = newId();
    for (int i = 0; i < kRows; ++i) {
        const QJsonObject row = clientRow(user, i);
        const char* keys[] = {"id",      "user_id", "name",  "contact_name", "email",
                              "address", "website", "notes", "updated_at"};
        for (int k = 0; k < 9; ++k) {
            const QByteArray v = row.value(QLatin1StringView(keys[k])).toString().toUtf8();
            sqlite3_bind_text(ins, k + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM clients WHERE user_id = ?", -1, &sel, nullptr);
    const QByteArray uid = user.toUtf8();
    for (auto _ : state) {
        sqlite3_bind_text(sel, 1, uid.constData(), int(uid.size()), SQLITE_STATIC);
        std::size_t bytes = 0;
        int rows = 0;
        while (sqlite3_step(sel) == SQLITE_ROW) {
            for (int c = 0; c < 10; ++c)
                bytes += std::size_t(sqlite3_column_bytes(sel, c))
                         + (sqlite3_column_text(sel, c) ? 1 : 0);
            ++rows;
        }
        sqlite3_reset(sel);
        benchmark::DoNotOptimize(bytes);
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(sel);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ParallelInserts_Server(benchmark::State& state)
{
    ServerFixture& f = ServerFixture::get();
    if (!f.ready) {
        state.SkipWithError("server did not start");
        return;
    }
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    for (int c = 0; c < kClients; ++c)
        managers.push_back(std::make_unique<QNetworkAccessManager>());
    int counter = 0;
    for (auto _ : state) {
        int pending = kClients * kInsertsPerClient;
        int failed = 0;
        QEventLoop loop;
        // Each client sends its inserts one after another; the eight clients run side by side.
        std::function<void(int, int)> send = [&](int client, int left) {
            if (left == 0)
                return;
            QNetworkReply* reply = managers[std::size_t(client)]->post(
                f.request(u"projects"_s),
                QJsonDocument(QJsonObject{{u"id"_s, newId()},
                                          {u"user_id"_s, f.user.userId},
                                          {u"name"_s, u"P%1"_s.arg(++counter)},
                                          {u"updated_at"_s, u"2025-03-01T10:15:30Z"_s}})
                    .toJson(QJsonDocument::Compact));
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, client, left] {
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 201)
                    ++failed;
                reply->deleteLater();
                if (--pending == 0)
                    loop.quit();
                send(client, left - 1);
            });
        };
        for (int c = 0; c < kClients; ++c)
            send(c, kInsertsPerClient);
        loop.exec();
        if (failed)
            state.SkipWithError("an insert failed");
    }
    state.SetItemsProcessed(state.iterations() * kClients * kInsertsPerClient);
}

void BM_ParallelInserts_Sqlite(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + u"/floor.db").toUtf8();
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db,
                     "CREATE TABLE projects (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                     "name TEXT NOT NULL, updated_at TEXT NOT NULL, deleted_at TEXT)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::atomic<int> counter{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&] {
                sqlite3* db = nullptr;
                sqlite3_open(path.constData(), &db);
                sqlite3_busy_timeout(db, 10000);
                sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(db, "INSERT INTO projects VALUES (?, ?, ?, ?, NULL)", -1, &st,
                                   nullptr);
                for (int i = 0; i < kInsertsPerClient; ++i) {
                    const QByteArray id = newId().toUtf8();
                    const QByteArray name = "P" + QByteArray::number(++counter);
                    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                    sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                    sqlite3_bind_text(st, 2, "user", -1, SQLITE_STATIC);
                    sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                    sqlite3_bind_text(st, 4, "2025-03-01T10:15:30+00:00", -1, SQLITE_STATIC);
                    sqlite3_step(st);
                    sqlite3_reset(st);
                    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                }
                sqlite3_finalize(st);
                sqlite3_close(db);
            });
        }
        for (auto& t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * kClients * kInsertsPerClient);
}

BENCHMARK(BM_SelectStar_Server)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectStar_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelInserts_Server)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelInserts_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the rates of every run so the ratios can be printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (!run.error_occurred && it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* label, const std::string& server, const std::string& floor,
                     const char* unit, const char* goal) {
        const auto s = reporter.rates.find(server);
        const auto p = reporter.rates.find(floor);
        if (s == reporter.rates.end() || p == reporter.rates.end() || p->second <= 0) {
            std::printf("%s: not measured\n", label);
            return;
        }
        std::printf("%s: server %.0f %s, plain SQLite %.0f %s, ratio %.3f\n", label, s->second,
                    unit, p->second, unit, s->second / p->second);
        reportRatio((std::string("server ") + label + ", " + unit + " to plain SQLite").c_str(),
                    s->second / p->second, goal);
    };
    std::printf("\n");
    ratio("select=* of 1,000 rows", "BM_SelectStar_Server/real_time",
          "BM_SelectStar_Sqlite/real_time", "rows/s", ">= 0.5");
    ratio("inserts from 8 parallel clients", "BM_ParallelInserts_Server/real_time",
          "BM_ParallelInserts_Sqlite/real_time", "inserts/s", ">= 0.6");
    benchmark::Shutdown();
    return 0;
}
