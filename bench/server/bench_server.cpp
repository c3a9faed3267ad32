// Rows served per second for a 1,000-row select=* and inserts per second from 8 parallel
// clients, each against plain SQLite doing the same work in the same run; and the offline
// reader of wren--chat on 64 KB messages against 4 KB ones. The machine's speed
// drifts over the seconds a run takes (other work, clock changes), so each side of a figure is
// measured in short alternating rounds and the figure is the median of the rounds' ratios,
// printed with the spread of the middle half of them.
#include "BenchRounds.h"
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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

// Opened as the server opens its database: each connection is one thread's, so SQLite's own
// locks are left out (with them, a quarter of the select floor went to taking mutexes).
sqlite3* openFloor(const QByteArray& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    return db;
}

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

// Rows in a select=* reply: each object opens with its "id" key. A scan for the braces keeps
// the check from costing as much as the reply it checks.
int rowCount(std::string_view body)
{
    int rows = 0;
    const char* p = body.data();
    const char* const end = p + body.size();
    while ((p = static_cast<const char*>(std::memchr(p, '{', size_t(end - p))))) {
        if (end - p >= 6 && std::memcmp(p, "{\"id\":", 6) == 0)
            ++rows;
        ++p;
    }
    return rows;
}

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

// One keep-alive connection that sends a request and reads its reply, blocking. The benchmarks
// use it in place of QNetworkAccessManager, whose per-request work on the client's side cost
// more than the server's and so was what the figures measured.
class PlainHttpClient final
{
public:
    explicit PlainHttpClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0)
            return;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~PlainHttpClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PlainHttpClient(const PlainHttpClient&) = delete;
    PlainHttpClient& operator=(const PlainHttpClient&) = delete;

    // The reply's status, or 0 when the connection failed or the reply was malformed. `body`,
    // when given, views the reply's body until the next exchange.
    int exchange(const std::string& request, std::string_view* body = nullptr)
    {
        if (m_fd < 0)
            return 0;
        // What came after the last reply moves to the front.
        std::memmove(m_in.data(), m_in.data() + m_consumed, m_used - m_consumed);
        m_used -= m_consumed;
        m_consumed = 0;
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n =
                ::send(m_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return 0;
            sent += std::size_t(n);
        }
        std::size_t headEnd;
        while ((headEnd = received().find("\r\n\r\n")) == std::string_view::npos) {
            if (!receive(0))
                return 0;
        }
        const std::string head(received().substr(0, headEnd));
        // The server sends a Content-Length for replies as small as these (larger ones are
        // chunked); without one the reply's end cannot be told, so it counts as malformed.
        const std::size_t field = head.find("\r\nContent-Length: ");
        if (field == std::string::npos)
            return 0;
        const auto length = std::size_t(std::strtoull(head.c_str() + field + 18, nullptr, 10));
        const std::size_t end = headEnd + 4 + length;
        while (m_used < end) {
            if (!receive(end - m_used))
                return 0;
        }
        if (body)
            *body = received().substr(headEnd + 4, length);
        m_consumed = end;
        return head.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(head.c_str() + 9) : 0;
    }

private:
    std::string_view received() const { return std::string_view(m_in.data(), m_used); }

    // Reads straight into the buffer after what it holds, up to 256 KiB at a time. The
    // buffer only grows, so its bytes are not cleared again for every reply.
    bool receive(std::size_t want)
    {
        const std::size_t room = std::max<std::size_t>(want, 256 * 1024);
        if (m_in.size() < m_used + room)
            m_in.resize(m_used + room);
        const ssize_t n = ::recv(m_fd, m_in.data() + m_used, room, 0);
        if (n <= 0)
            return false;
        m_used += std::size_t(n);
        return true;
    }

    int m_fd = -1;
    std::string m_in; // m_used bytes received, then spare room
    std::size_t m_used = 0;
    std::size_t m_consumed = 0; // bytes that the last reply took
};

// Each side of a round runs about this long: long enough to hold many requests, short enough
// that the machine stays the same across the two sides.
constexpr double kRoundSeconds = 0.04;

// Alternates the two sides for `rounds` rounds (BenchRounds.h); each side is one unit of work (a
// select, a batch of inserts) repeated to fill a round. The figure is a ratio of rates, the
// server's to the floor's: each round's ratio of times turned over.
bool alternate(benchmark::State& state, int rounds, const std::function<bool()>& server,
               const std::function<bool()>& floor, double itemsPerUnit)
{
    bool ok = true;
    BenchRounds::Options options;
    options.roundSeconds = kRoundSeconds;
    options.minRounds = rounds;
    options.maxRounds = rounds;
    const BenchRounds::Outcome outcome = BenchRounds::alternate(
        {{[&] { ok = server() && ok; }, {}, {}}, {[&] { ok = floor() && ok; }, {}, {}}}, options,
        [&ok] { return !ok; });
    if (!ok) {
        state.SkipWithError("a request failed");
        return false;
    }
    BenchRounds::Rounds ratios;
    for (const double timeRatio : outcome.ratios.front().values)
        ratios.values.push_back(timeRatio > 0 ? 1 / timeRatio : 0);
    state.counters["server_per_second"] = itemsPerUnit * 1e3 / outcome.measuredMs;
    state.counters["floor_per_second"] = itemsPerUnit * 1e3 / outcome.floorMs.front();
    state.counters["rounds"] = double(ratios.values.size());
    state.counters["ratio"] = ratios.quantile(0.5);
    state.counters["ratio_q1"] = ratios.quantile(0.25);
    state.counters["ratio_q3"] = ratios.quantile(0.75);
    return true;
}

bool seedClients(ServerFixture& f)
{
    static bool seeded = false;
    if (seeded)
        return true;
    QNetworkAccessManager manager;
    QJsonArray rows;
    for (int i = 0; i < kRows; ++i)
        rows.append(clientRow(f.user.userId, i));
    seeded = wait(manager.post(f.request(u"clients"_s),
                               QJsonDocument(rows).toJson(QJsonDocument::Compact)))
             == 201;
    return seeded;
}

// The plain-SQLite floor of the select: the same rows, each value read as the server reads it.
class SelectFloor final
{
public:
    SelectFloor()
    {
        m_db = openFloor((m_dir.path() + u"/floor.db").toUtf8());
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, kClientsDdl, nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO clients VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)", -1,
                           &ins, nullptr);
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
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT * FROM clients WHERE user_id = ?", -1, &m_select, nullptr);
        m_user = user.toUtf8();
    }
    ~SelectFloor()
    {
        sqlite3_finalize(m_select);
        sqlite3_close(m_db);
    }
    SelectFloor(const SelectFloor&) = delete;
    SelectFloor& operator=(const SelectFloor&) = delete;

    bool run()
    {
        sqlite3_bind_text(m_select, 1, m_user.constData(), int(m_user.size()), SQLITE_STATIC);
        std::size_t bytes = 0;
        int rows = 0;
        while (sqlite3_step(m_select) == SQLITE_ROW) {
            for (int c = 0; c < 10; ++c) {
                sqlite3_value* value = sqlite3_column_value(m_select, c);
                bytes +=
                    std::size_t(sqlite3_value_bytes(value)) + (sqlite3_value_text(value) ? 1 : 0);
            }
            ++rows;
        }
        sqlite3_reset(m_select);
        benchmark::DoNotOptimize(bytes);
        return rows == kRows;
    }

private:
    QTemporaryDir m_dir;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    QByteArray m_user;
};

void BM_SelectStar(benchmark::State& state)
{
    ServerFixture& f = ServerFixture::get();
    if (!f.ready || !seedClients(f)) {
        state.SkipWithError("server did not start or could not be seeded");
        return;
    }
    // The reads go over one kept-alive socket, as the inserts do: the reply is ~300 KB, and
    // QNetworkAccessManager's own work to receive it cost more than the whole plain-SQLite
    // floor.
    PlainHttpClient client(f.server.port());
    const std::string request = "GET /rest/v1/clients?select=* HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "apikey: "
                                + f.server.anonKey().toStdString() + "\r\nAuthorization: Bearer "
                                + f.user.accessToken.toStdString()
                                + "\r\nContent-Type: application/json\r\n\r\n";
    SelectFloor floor;
    for (auto _ : state) {
        alternate(
            state, 61,
            [&] {
                std::string_view body;
                const int status = client.exchange(request, &body);
                benchmark::DoNotOptimize(body.data());
                return status == 200 && rowCount(body) == kRows;
            },
            [&] { return floor.run(); }, kRows);
    }
}

// Eight clients side by side, each sending its inserts one after another.
bool serverInserts(ServerFixture& f, std::vector<std::unique_ptr<PlainHttpClient>>& clients,
                   std::atomic<int>& counter)
{
    const std::string head = "POST /rest/v1/projects HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "
                             + f.server.anonKey().toStdString() + "\r\nAuthorization: Bearer "
                             + f.user.accessToken.toStdString()
                             + "\r\nContent-Type: application/json\r\nContent-Length: ";
    const std::string userId = f.user.userId.toStdString();
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (auto& c : clients) {
        threads.emplace_back([&, client = c.get()] {
            for (int i = 0; i < kInsertsPerClient; ++i) {
                const std::string body = "{\"id\":\"" + newId().toStdString() + "\",\"user_id\":\""
                                         + userId + "\",\"name\":\"P" + std::to_string(++counter)
                                         + "\",\"updated_at\":\"2025-03-01T10:15:30Z\"}";
                if (client->exchange(head + std::to_string(body.size()) + "\r\n\r\n" + body) != 201)
                    ++failed;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    return failed == 0;
}

// The same from eight threads on plain SQLite, each on a connection of its own.
bool floorInserts(const QByteArray& path, std::atomic<int>& counter)
{
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&] {
            sqlite3* db = openFloor(path);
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
    return true;
}

void BM_ParallelInserts(benchmark::State& state)
{
    ServerFixture& f = ServerFixture::get();
    if (!f.ready) {
        state.SkipWithError("server did not start");
        return;
    }
    std::vector<std::unique_ptr<PlainHttpClient>> clients;
    for (int c = 0; c < kClients; ++c)
        clients.push_back(std::make_unique<PlainHttpClient>(f.server.port()));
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
        alternate(
            state, 61, [&] { return serverInserts(f, clients, counter); },
            [&] { return floorInserts(path, counter); }, kClients * kInsertsPerClient);
    }
}

// Messages that once made the offline reader's patterns rescan the text: it shares the
// server's one request thread, so its cost must follow the length, not its square.
QByteArray offlineChat(const QString& lead, const QString& fill, const QString& end, qsizetype size)
{
    QString text = lead;
    while (text.size() < size)
        text += fill;
    const QJsonObject turn{{u"role"_s, u"user"_s}, {u"content"_s, QString(text + end)}};
    return QJsonDocument(QJsonObject{{u"model"_s, u"gpt-4o-mini"_s},
                                     {u"messages"_s, QJsonArray{turn}},
                                     {u"max_tokens"_s, 1500},
                                     {u"temperature"_s, 0.7}})
        .toJson(QJsonDocument::Compact);
}

QList<QByteArray> offlineChats(qsizetype size)
{
    return {offlineChat({}, u"."_s, u"x"_s, size), offlineChat({}, u"!"_s, u"x"_s, size),
            offlineChat(u"please "_s, u", please"_s, u"x"_s, size),
            offlineChat(u"add a client "_s, u"a."_s, u"@x"_s, size)};
}

bool offlineRequests(const ServerFixture& f, const QList<QByteArray>& bodies)
{
    const QList<QPair<QByteArray, QByteArray>> headers{
        {"apikey", f.server.anonKey().toUtf8()},
        {"Authorization", "Bearer " + f.user.accessToken.toUtf8()},
        {"Content-Type", "application/json"}};
    for (const QByteArray& body : bodies) {
        if (testRequest("POST", f.server.url() + u"/functions/v1/wren--chat"_s, body, headers,
                        120000)
                .status
            != 200)
            return false;
    }
    return true;
}

void BM_OfflineReader(benchmark::State& state)
{
    ServerFixture& f = ServerFixture::get();
    if (!f.ready) {
        state.SkipWithError("server did not start");
        return;
    }
    const QList<QByteArray> large = offlineChats(64 * 1024);
    const QList<QByteArray> small = offlineChats(4 * 1024);
    for (auto _ : state) {
        alternate(
            state, 21, [&] { return offlineRequests(f, large); },
            [&] { return offlineRequests(f, small); }, double(large.size()));
    }
}

// One iteration holds every round: the figures come from the rounds, not from repeats.
BENCHMARK(BM_SelectStar)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelInserts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OfflineReader)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the counters of every run so the ratios can be printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            auto& kept = counters[run.run_name.str()];
            for (const auto& [name, counter] : run.counters)
                kept[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::map<std::string, double>> counters;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* label, const std::string& run, const char* unit,
                     const char* goal) {
        const auto it = reporter.counters.find(run);
        if (it == reporter.counters.end() || !it->second.contains("ratio")) {
            std::printf("%s: not measured\n", label);
            return;
        }
        auto& c = it->second;
        std::printf("%s: server %.0f %s, plain SQLite %.0f %s, ratio %.3f (middle half of %d "
                    "rounds %.3f to %.3f)\n",
                    label, c["server_per_second"], unit, c["floor_per_second"], unit, c["ratio"],
                    int(c["rounds"]), c["ratio_q1"], c["ratio_q3"]);
        reportRatio((std::string("server ") + label + ", " + unit + " to plain SQLite").c_str(),
                    c["ratio"], goal);
    };
    std::printf("\n");
    ratio("select=* of 1,000 rows", "BM_SelectStar/iterations:1/real_time", "rows/s", ">= 0.5");
    ratio("inserts from 8 parallel clients", "BM_ParallelInserts/iterations:1/real_time",
          "inserts/s", ">= 0.6");
    // Characters read a second at 64 KB to those at 4 KB: 1 for a reader in linear time, a
    // sixteenth for one in quadratic time.
    if (const auto it = reporter.counters.find("BM_OfflineReader/iterations:1/real_time");
        it != reporter.counters.end() && it->second.contains("ratio")) {
        auto& c = it->second;
        std::printf("offline reader, 64 KB messages: %.3f of the characters a second at 4 KB "
                    "(middle half of %d rounds %.3f to %.3f)\n",
                    16 * c["ratio"], int(c["rounds"]), 16 * c["ratio_q1"], 16 * c["ratio_q3"]);
        reportRatio("server offline reader, characters/s at 64 KB to at 4 KB", 16 * c["ratio"],
                    ">= 0.25");
    } else {
        std::printf("offline reader: not measured\n");
    }
    benchmark::Shutdown();
    return 0;
}
