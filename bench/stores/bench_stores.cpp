// Store files and merges at 10,000 and 100,000 records. Each figure is printed as a ratio to
// a floor measured in the same run: reading the file and parsing it with QJsonDocument for
// loads and merges, writing the same bytes for saves (atomically, as a store file is written,
// and to a plain file). Loads are also printed against two simdjson floors with one warmed
// parser and one padded buffer: parsing into nothing, and parsing and building every record as
// a plain struct of QStrings and numbers (FloorRecords.h), the floor their goal is set against.
// Edits print their time against one 16 ms frame.
//
// Freed memory stays with the process for the whole run (keepFreedMemory), for the loads and
// their floors alike: on this kind of virtual machine a fresh page costs a fault of about ten
// microseconds, three quarters of a 100,000-record load, and how many of those the host answers
// quickly moved single figures by half. The ratios then compare the work of a load with the
// work of its floor.
#include "BenchRatio.h"
#include "BenchRecords.h"
#include "BenchSummary.h"
#include "FloorRecords.h"
#include "stores/RecordFile.h"
#include "stores/StoreMerge.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

template <typename T>
QString prepareFile(const char* kind, int count)
{
    const QString name = QString::fromLatin1(kind) + u'-' + QString::number(count) + u".json"_s;
    const QString path = scratch().filePath(name);
    if (!QFile::exists(path)) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(Json::encodeArrayText(BenchRecords::make<T>(count)).value());
    }
    return name;
}

template <typename T>
void floorRead(benchmark::State& state, const char* kind)
{
    const QString path = scratch().filePath(prepareFile<T>(kind, static_cast<int>(state.range(0))));
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        benchmark::DoNotOptimize(doc.isArray());
    }
}

// The file read into one buffer, with simdjson's padding after the end, kept from one
// iteration to the next.
class PaddedFile
{
public:
    explicit PaddedFile(QString path)
        : m_path(std::move(path))
    {}

    std::string_view read()
    {
        QFile f(m_path);
        f.open(QIODevice::ReadOnly);
        const auto size = static_cast<std::size_t>(f.size());
        if (m_buffer.size() < size + simdjson::SIMDJSON_PADDING)
            m_buffer.resize(size + simdjson::SIMDJSON_PADDING);
        const qint64 got = f.read(m_buffer.data(), static_cast<qint64>(size));
        return {m_buffer.data(), static_cast<std::size_t>(std::max<qint64>(got, 0))};
    }

private:
    QString m_path;
    std::vector<char> m_buffer;
};

// One parser for every iteration, its capacity grown to the file once and warmed by a first
// parse before the timing starts.
bool warm(simdjson::dom::parser& parser, PaddedFile& file, benchmark::State& state)
{
    const std::string_view text = file.read();
    simdjson::dom::element root;
    if (parser.allocate(text.size()) != simdjson::SUCCESS
        || parser.parse(text.data(), text.size(), false).get(root) != simdjson::SUCCESS) {
        state.SkipWithError("the file does not parse");
        return false;
    }
    return true;
}

// Parse only: the best reading of the text this machine does, into nothing.
template <typename T>
void floorSimdjson(benchmark::State& state, const char* kind)
{
    PaddedFile file(scratch().filePath(prepareFile<T>(kind, static_cast<int>(state.range(0)))));
    simdjson::dom::parser parser;
    if (!warm(parser, file, state))
        return;
    for (auto _ : state) {
        const std::string_view text = file.read();
        simdjson::dom::element root;
        const auto error = parser.parse(text.data(), text.size(), false).get(root);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(root.is_array());
    }
}

// Parse + build: as above, then every record made into a plain struct with its strings as
// QStrings, in a fresh vector each time, as a load hands over a fresh list.
template <typename T>
void floorBuild(benchmark::State& state, const char* kind)
{
    using Plain = typename FloorRecords::PlainOf<T>::type;
    PaddedFile file(scratch().filePath(prepareFile<T>(kind, static_cast<int>(state.range(0)))));
    simdjson::dom::parser parser;
    if (!warm(parser, file, state))
        return;
    for (auto _ : state) {
        const std::string_view text = file.read();
        simdjson::dom::element root;
        std::vector<Plain> records;
        if (parser.parse(text.data(), text.size(), false).get(root) != simdjson::SUCCESS
            || !FloorRecords::build(root, records)) {
            state.SkipWithError("the file does not build");
            return;
        }
        benchmark::DoNotOptimize(records.data());
    }
}

template <typename T>
void load(benchmark::State& state, const char* kind)
{
    const QString name = prepareFile<T>(kind, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        RecordFile<T> file(
            StoreFileOptions{scratch().path(), name, StoreFileVariant::simple, false, {}, {}});
        std::optional<QList<T>> records = file.load();
        benchmark::DoNotOptimize(records->size());
    }
}

template <typename T>
void floorWrite(benchmark::State& state, const char* kind)
{
    const QByteArray bytes =
        Json::encodeArrayText(BenchRecords::make<T>(static_cast<int>(state.range(0)))).value();
    const QString path = scratch().filePath(QString::fromLatin1(kind) + u"-floor-write.json"_s);
    for (auto _ : state) {
        QSaveFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.commit();
    }
}

// The same bytes to a plain file: no temporary, no sync to disk, no rename.
template <typename T>
void floorWritePlain(benchmark::State& state, const char* kind)
{
    const QByteArray bytes =
        Json::encodeArrayText(BenchRecords::make<T>(static_cast<int>(state.range(0)))).value();
    const QString path = scratch().filePath(QString::fromLatin1(kind) + u"-floor-plain.json"_s);
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
}

template <typename T>
void save(benchmark::State& state, const char* kind)
{
    const QList<T> records = BenchRecords::make<T>(static_cast<int>(state.range(0)));
    RecordFile<T> file(StoreFileOptions{scratch().path(),
                                        QString::fromLatin1(kind) + u"-save.json"_s,
                                        StoreFileVariant::robust,
                                        true,
                                        {},
                                        {}});
    for (auto _ : state) {
        file.save(records);
        file.flush();
    }
}

template <typename T>
void merge(benchmark::State& state, const char*)
{
    const int count = static_cast<int>(state.range(0));
    const QList<T> local = BenchRecords::make<T>(count);
    // The table as another device left it: every tenth record newer there, a few tombstones,
    // and some records that exist only remotely.
    QList<T> remote = local;
    QSet<QUuid> deleted;
    for (int i = 0; i < count; i += 10)
        BenchRecords::touch(remote[i], 1000.0);
    for (int i = 5; i < count; i += 100)
        deleted.insert(remote.at(i).id);
    remote.append(BenchRecords::make<T>(count / 20));
    for (auto _ : state) {
        StoreMerge::Outcome<T> outcome = StoreMerge::newerWins(local, remote, deleted);
        QList<T> merged = outcome.all();
        BenchRecords::sortAsStore(merged);
        benchmark::DoNotOptimize(merged.size());
    }
}

template <typename T>
void registerStore(const char* kind)
{
    const std::string k = kind;
    const auto add = [&k](const std::string& op, void (*fn)(benchmark::State&, const char*),
                          const char* kindText, int repetitions = 1) {
        benchmark::RegisterBenchmark((op + "<" + k + ">/" + k).c_str(), fn, kindText)
            ->Arg(10000)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(repetitions);
    };
    // Loads and their simdjson floors: medians of three, as a 100,000-record load runs once in
    // half a second and the machine's load moves single runs.
    add("floorRead", &floorRead<T>, kind);
    add("floorSimdjson", &floorSimdjson<T>, kind, 3);
    add("floorBuild", &floorBuild<T>, kind, 3);
    add("load", &load<T>, kind, 3);
    add("floorWrite", &floorWrite<T>, kind);
    add("floorWritePlain", &floorWritePlain<T>, kind);
    add("save", &save<T>, kind);
    add("merge", &merge<T>, kind);
}

// "load<Client>/clients/10000" -> {"load", "clients/10000"}
std::pair<std::string, std::string> split(const std::string& name)
{
    const auto lt = name.find('<');
    const auto slash = name.find('/');
    return {name.substr(0, lt), name.substr(slash + 1)};
}

} // namespace

void printEditFigures(); // BenchEdits.cpp

namespace {

void keepFreedMemory()
{
#if defined(__GLIBC__)
    // No trimming of the heap's top, and large blocks from the heap too, not mapped afresh.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_MAX, 0);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    keepFreedMemory();
    QCoreApplication app(argc, argv);
    registerStore<Client>("clients");
    registerStore<FreelanceTask>("tasks");
    registerStore<Project>("projects");
    registerStore<CalendarEventItem>("events");
    registerStore<TimeEntry>("entries");
    registerStore<StudioDocument>("documents");
    // A filtered run (a profile of one case) leaves out the edit figures.
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::string_view(argv[i]).starts_with("--benchmark_filter");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::map<std::string, std::map<std::string, double>> byCase; // case -> op -> ms
    for (const auto& [name, time] : reporter.times()) {
        const auto [op, which] = split(name);
        byCase[which][op] = time;
    }
    std::printf("\nRatio to the floor of the same run (load and merge: read + QJsonDocument "
                "parse; save: writing the same bytes)\n");
    std::printf("%-22s %8s %8s %8s\n", "store/records", "load", "save", "merge");
    for (const auto& [which, ops] : byCase) {
        const auto get = [&ops](const char* op) {
            const auto it = ops.find(op);
            return it == ops.end() ? 0.0 : it->second;
        };
        const double read = get("floorRead");
        const double write = get("floorWrite");
        if (read <= 0 || write <= 0)
            continue;
        std::printf("%-22s %7.2fx %7.2fx %7.2fx\n", which.c_str(), get("load") / read,
                    get("save") / write, get("merge") / read);
    }
    std::printf("\nLoads against the simdjson floors of the same run: parse only, and parse +"
                " build (every string a QString, into plain structs)\n");
    std::printf("%-22s %9s %9s %9s %10s %12s\n", "store/records", "load ms", "parse ms", "build ms",
                "/parse", "/parse+build");
    for (const auto& [which, ops] : byCase) {
        const auto get = [&ops](const char* op) {
            const auto it = ops.find(op);
            return it == ops.end() ? 0.0 : it->second;
        };
        const double loaded = get("load");
        const double parse = get("floorSimdjson");
        const double build = get("floorBuild");
        if (loaded <= 0 || parse <= 0 || build <= 0)
            continue;
        std::printf("%-22s %9.2f %9.2f %9.2f %9.2fx %11.2fx\n", which.c_str(), loaded, parse, build,
                    loaded / parse, loaded / build);
        reportRatio(("store load " + which + ", to simdjson parse + build").c_str(), loaded / build,
                    "<= 1.5");
        reportRatio(("store load " + which + ", to simdjson parse only").c_str(), loaded / parse);
    }

    // Saves against both write floors: the atomic write every store file takes (temporary
    // file, sync to disk, rename) and plain writing of the same bytes.
    std::printf("\nSaves at 100000 records against writing the same bytes\n");
    std::printf("%-22s %10s %14s %12s\n", "store", "save ms", "atomic write", "plain write");
    for (const auto& [which, ops] : byCase) {
        if (!which.ends_with("/100000"))
            continue;
        const auto get = [&ops](const char* op) {
            const auto it = ops.find(op);
            return it == ops.end() ? 0.0 : it->second;
        };
        const double atomic = get("floorWrite");
        const double plain = get("floorWritePlain");
        const double saved = get("save");
        if (atomic <= 0 || plain <= 0 || saved <= 0)
            continue;
        std::printf("%-22s %10.1f %13.2fx %11.2fx\n", which.c_str(), saved, saved / atomic,
                    saved / plain);
        reportRatio(("store save " + which + ", to writing the same bytes").c_str(), saved / atomic,
                    "<= 2");
    }
    if (!filtered)
        printEditFigures();
    benchmark::Shutdown();
    return 0;
}
