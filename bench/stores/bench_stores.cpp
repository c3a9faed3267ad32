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
#include "BenchRecords.h"
#include "BenchRounds.h"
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
    BenchRounds::loop(state, [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        benchmark::DoNotOptimize(doc.isArray());
    });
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
    BenchRounds::loop(state, [&] {
        const std::string_view text = file.read();
        simdjson::dom::element root;
        const auto error = parser.parse(text.data(), text.size(), false).get(root);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(root.is_array());
    });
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
    BenchRounds::loop(state, [&] {
        const std::string_view text = file.read();
        simdjson::dom::element root;
        std::vector<Plain> records;
        if (parser.parse(text.data(), text.size(), false).get(root) != simdjson::SUCCESS
            || !FloorRecords::build(root, records)) {
            state.SkipWithError("the file does not build");
            return;
        }
        benchmark::DoNotOptimize(records.data());
    });
}

template <typename T>
void load(benchmark::State& state, const char* kind)
{
    const QString name = prepareFile<T>(kind, static_cast<int>(state.range(0)));
    BenchRounds::loop(state, [&] {
        RecordFile<T> file(
            StoreFileOptions{scratch().path(), name, StoreFileVariant::simple, false, {}, {}});
        std::optional<QList<T>> records = file.load();
        benchmark::DoNotOptimize(records->size());
    });
}

template <typename T>
void floorWrite(benchmark::State& state, const char* kind)
{
    const QByteArray bytes =
        Json::encodeArrayText(BenchRecords::make<T>(static_cast<int>(state.range(0)))).value();
    const QString path = scratch().filePath(QString::fromLatin1(kind) + u"-floor-write.json"_s);
    BenchRounds::loop(state, [&] {
        QSaveFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.commit();
    });
}

// The same bytes to a plain file: no temporary, no sync to disk, no rename.
template <typename T>
void floorWritePlain(benchmark::State& state, const char* kind)
{
    const QByteArray bytes =
        Json::encodeArrayText(BenchRecords::make<T>(static_cast<int>(state.range(0)))).value();
    const QString path = scratch().filePath(QString::fromLatin1(kind) + u"-floor-plain.json"_s);
    BenchRounds::loop(state, [&] {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    });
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
    BenchRounds::loop(state, [&] {
        file.save(records);
        file.flush();
    });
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
    BenchRounds::loop(state, [&] {
        StoreMerge::Outcome<T> outcome = StoreMerge::newerWins(local, remote, deleted);
        QList<T> merged = outcome.all();
        BenchRecords::sortAsStore(merged);
        benchmark::DoNotOptimize(merged.size());
    });
}

// The figures of one store at each size. Each load takes turns with its three floors in the
// same rounds, each save with its two, each merge with reading the file; a 100,000-record load
// runs in about half a second, so the larger files have fewer rounds, saves excepted.
template <typename T>
void registerStore(const char* kind)
{
    const std::string k = kind;
    for (const int count : {10000, 100000}) {
        const std::string which = k + "/" + std::to_string(count);
        const auto with = [kind](void (*fn)(benchmark::State&, const char*)) {
            return [fn, kind](benchmark::State& state) {
                fn(state, kind);
            };
        };
        BenchRounds::Options options;
        if (count > 10000) {
            options.minRounds = 7;
            options.budgetSeconds = 0;
        }
        BenchRounds::againstEach(
            {"load/" + which, "loadParse/" + which, "loadRead/" + which}, with(&load<T>),
            {with(&floorBuild<T>), with(&floorSimdjson<T>), with(&floorRead<T>)}, options)
            ->Arg(count);
        // A save waits on the disk, whose pace jumps with whatever else writes: more rounds,
        // so that the median is not one burst.
        BenchRounds::Options saves = options;
        saves.minRounds = std::max(saves.minRounds, 21);
        BenchRounds::againstEach({"save/" + which, "savePlain/" + which}, with(&save<T>),
                                 {with(&floorWrite<T>), with(&floorWritePlain<T>)}, saves)
            ->Arg(count);
        BenchRounds::against("merge/" + which, with(&merge<T>), with(&floorRead<T>), options)
            ->Arg(count);
    }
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
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const char* kinds[] = {"clients", "tasks", "projects", "events", "entries", "documents"};
    std::printf(
        "\nEach against its floors in the same rounds: loads and merges against reading the "
        "file and parsing it with QJsonDocument, saves against writing the same bytes\n");
    for (const char* kind : kinds) {
        for (const char* count : {"10000", "100000"}) {
            const std::string which = std::string(kind) + "/" + count;
            const auto at = [&which](const char* op) {
                return std::string(op) + "/" + which + "/" + which.substr(which.find('/') + 1);
            };
            const auto f = [&](const char* op) {
                return reporter.figure(at(op));
            };
            std::printf("%-22s load %7.2fx  save %7.2fx  merge %7.2fx\n", which.c_str(),
                        f("loadRead").ratio, f("save").ratio, f("merge").ratio);
        }
    }
    std::printf("\nLoads against the simdjson floors: parse only, and parse + build (every string "
                "a QString, into plain structs)\n");
    for (const char* kind : kinds) {
        for (const char* count : {"10000", "100000"}) {
            const std::string which = std::string(kind) + "/" + count;
            const std::string arg = std::string("/") + count;
            BenchRounds::report(reporter, "load/" + which + arg,
                                ("store load " + which + ", to simdjson parse + build").c_str(),
                                "<= 1.5");
            BenchRounds::report(reporter, "loadParse/" + which + arg,
                                ("store load " + which + ", to simdjson parse only").c_str());
        }
    }
    // Saves against both write floors: the atomic write every store file takes (temporary
    // file, sync to disk, rename) and plain writing of the same bytes.
    std::printf("\nSaves at 100000 records against writing the same bytes\n");
    for (const char* kind : kinds) {
        const std::string which = std::string(kind) + "/100000";
        std::printf("%-22s to a plain write %.2fx\n", which.c_str(),
                    reporter.figure("savePlain/" + which + "/100000").ratio);
        BenchRounds::report(reporter, "save/" + which + "/100000",
                            ("store save " + which + ", to writing the same bytes").c_str(),
                            "<= 2");
    }
    if (!filtered)
        printEditFigures();
    benchmark::Shutdown();
    return 0;
}
