#pragma once

#include "models/JsonCoding.h"
#include "models/StoreFile.h"

#include <QList>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// A store's JSON file for records of type T: synchronous load at start-up, saves handed to
// the file's worker thread. The snapshot is a QList copy (implicitly shared, so cheap on the
// calling thread); it is encoded and written on the worker.
template <typename T>
class RecordFile
{
public:
    explicit RecordFile(StoreFileOptions options)
        : m_writer(std::move(options))
    {}

    // What the store should take at start-up without saving it, or nothing when it should
    // start empty. A file that loaded (or was restored from its backup) is not rewritten:
    // re-encoding it would drop keys this version does not know. Where the store must start
    // from "[]" (no file, or a damaged robust file) that is written here.
    std::optional<QList<T>> load()
    {
        QList<T> decoded;
        const StoreFiles::LoadOutcome outcome = StoreFiles::load(
            m_writer.options(), [&decoded](const QByteArray& bytes, Json::TextEnd end) {
                Result<QList<T>> result = decodeInParallel(bytes, end);
                if (!result)
                    return std::optional<QString>(result.errorMessage());
                decoded = std::move(result).value();
                return std::optional<QString>();
            });
        switch (outcome) {
        case StoreFiles::LoadOutcome::loaded:
        case StoreFiles::LoadOutcome::loadedFromBackup:
            return decoded;
        case StoreFiles::LoadOutcome::missing:
            if (!m_writer.options().emptyWhenMissing)
                return std::nullopt;
            save({});
            return QList<T>();
        case StoreFiles::LoadOutcome::unreadable:
            // The robust file is replaced by "[]" (its bytes are kept aside); the simple file
            // is left for the next change to replace.
            if (m_writer.options().variant != StoreFileVariant::robust)
                return std::nullopt;
            save({});
            return QList<T>();
        }
        return std::nullopt;
    }

    void save(const QList<T>& records)
    {
        m_writer.submit(
            [snapshot = records](QByteArray& bytes, std::vector<QByteArray>& more, QString* error) {
                if (std::optional<CodingError> failed = encodeInParallel(snapshot, bytes, more)) {
                    *error = failed->message;
                    return false;
                }
                return true;
            });
    }

    void flush() { m_writer.flush(); }
    QString path() const { return m_writer.mainPath(); }

    // The same result as Json::decodeArray<T>, with large arrays decoded in slices on several
    // threads: the parse is shared read-only, each slice decodes into its own part of the list.
    static Result<QList<T>> decodeInParallel(const QByteArray& bytes,
                                             Json::TextEnd end = Json::TextEnd::asAllocated)
    {
        const qsizetype size = bytes.size();
        // With one CPU the parse cannot be shared out, and what a thread's first read of a file
        // of these records costs is mostly the fresh memory a whole-text parse fills: that read
        // goes a run of elements at a time. Later reads of one as large find the memory the
        // first left, and a whole-text parse is quicker there.
        if (size >= leastRunDecodeBytes && StoreFiles::usableThreads() == 1
            && firstReadThisLarge(size)) {
            if (std::optional<QList<T>> records = decodeInRuns(bytes))
                return std::move(*records);
        }
        return Json::decodeText<QList<T>>(
            bytes,
            [size](const JsonView& root) -> Result<QList<T>> {
                if (root.type() != JsonView::Type::array)
                    return CodingError{QStringLiteral("Expected a JSON array")};
                return decodeSlices(root, size);
            },
            end);
    }

    // The text Json::appendArrayText appends, as bytes followed by each of more, and the same
    // error: large arrays are encoded in slices on several threads, each element as the
    // one-pass writer writes it. Slice 0 goes straight into bytes, each later slice into its
    // own text in more, left apart: joining them would copy the whole file once more.
    static std::optional<CodingError> encodeInParallel(const QList<T>& records, QByteArray& bytes,
                                                       std::vector<QByteArray>& more)
    {
        const qsizetype count = records.size();
        const qsizetype slices = sliceCount(count);
        if (slices <= 1) {
            more.clear();
            return Json::appendArrayText(records, bytes);
        }

        more.resize(static_cast<size_t>(slices - 1));
        return inSlices(
            count, slices,
            [&records, &bytes, &more, slices](qsizetype s, qsizetype from, qsizetype to) {
                QByteArray& target = s == 0 ? bytes : more[static_cast<size_t>(s - 1)];
                if (s > 0)
                    target.resize(0);
                JsonOutput text(target);
                if (s == 0)
                    text.append('[');
                std::optional<CodingError> error = JsonWriter::writeElementsText(
                    records, from, to, DateForm::referenceSeconds, nullptr, text);
                if (!error && s == slices - 1)
                    text.append(']');
                return error;
            });
    }

    // The same records as a whole-text decode, parsed a run of elements at a time; nothing
    // when the text is not a plain array of objects or anything in it fails, which the
    // whole-text decode then reads (or words the error of) as always.
    static std::optional<QList<T>> decodeInRuns(const QByteArray& bytes,
                                                qsizetype runLength = runBytes)
    {
        std::vector<Json::ElementRun> runs;
        if (!Json::splitArrayOfObjects(bytes, runLength, runs))
            return std::nullopt;
        qsizetype total = 0;
        for (const Json::ElementRun& run : runs)
            total += run.count;
        QList<T> records;
        records.reserve(total);
        const JsonPath top;
        // One buffer for every run, so that its pages and the parser's stay in the cache.
        QByteArray text;
        for (const Json::ElementRun& run : runs) {
            const qsizetype length = run.to - run.from;
            text.reserve(length + 2 + Json::parsePadding);
            text.resize(0);
            text.append('[');
            text.append(bytes.constData() + run.from, length);
            text.append(']');
            const Json::ParsedText parsed(text);
            if (!parsed.ok() || parsed.needsQtReading())
                return std::nullopt;
            JsonArrayCursor cursor(parsed.root());
            if (cursor.size() != run.count)
                return std::nullopt;
            for (JsonView element; cursor.next(element);) {
                const JsonPath at(top, records.size());
                Result<T> record =
                    JsonReader::decodeView<T>(element, DateForm::referenceSeconds, at);
                if (!record)
                    return std::nullopt;
                records.append(std::move(record).value());
            }
        }
        return records;
    }

private:
    // True the first time this thread reads these records from a text this large or larger.
    static bool firstReadThisLarge(qsizetype bytes)
    {
        thread_local qsizetype largest = 0;
        const bool first = bytes > largest;
        largest = std::max(largest, bytes);
        return first;
    }

    // From this size a text decodes in runs on one CPU; runs of about runBytes fit the cache.
    static constexpr qsizetype leastRunDecodeBytes = qsizetype(128) << 10;
    static constexpr qsizetype runBytes = qsizetype(64) << 10;

    // Slices for an array of count elements: one per usable CPU up to eight, none below
    // 2048 elements, and none at all below 4096, where threads would not pay for themselves.
    static qsizetype sliceCount(qsizetype count)
    {
        if (count < 4096)
            return 1;
        return std::min<qsizetype>(std::min(StoreFiles::usableThreads(), 8), count / 2048);
    }

    // A decoding thread allocates each record's texts in memory of its own, which a load
    // touches fresh every time: a slice of less than a megabyte of text saves less than that
    // costs (10,000 projects are about one, 10,000 tasks four).
    static constexpr qsizetype leastDecodeSliceBytes = qsizetype(1) << 20;

    // Runs work(slice, from, to) over `slices` even parts of `count` elements, one thread each,
    // the calling thread taking the first rather than wait idle. The error is the first in
    // array order, as a one-pass run reports it.
    template <typename Work>
    static std::optional<CodingError> inSlices(qsizetype count, qsizetype slices, const Work& work)
    {
        std::vector<std::optional<CodingError>> errors(static_cast<size_t>(slices));
        const qsizetype step = (count + slices - 1) / slices;
        const auto run = [&errors, &work, step, count](qsizetype s) {
            const qsizetype from = s * step;
            errors[static_cast<size_t>(s)] = work(s, from, std::min(count, from + step));
        };
        std::vector<std::thread> workers;
        for (qsizetype s = 1; s < slices; ++s)
            workers.emplace_back(run, s);
        run(0);
        for (std::thread& worker : workers)
            worker.join();
        for (std::optional<CodingError>& error : errors) {
            if (error)
                return std::move(error);
        }
        return std::nullopt;
    }

    static Result<QList<T>> decodeSlices(const JsonView& root, qsizetype textBytes)
    {
        const JsonPath top;
        JsonArrayCursor cursor(root);
        const qsizetype slices = std::min(
            sliceCount(cursor.size()), std::max<qsizetype>(1, textBytes / leastDecodeSliceBytes));
        if (slices <= 1)
            return JsonReader::decodeElements<T>(root, DateForm::referenceSeconds, top);
        std::vector<JsonView> elements;
        elements.reserve(static_cast<size_t>(cursor.size()));
        for (JsonView element; cursor.next(element);)
            elements.push_back(element);
        const auto count = static_cast<qsizetype>(elements.size());

        // Each slice makes its records in place in the one list's storage, so its pages are
        // first touched by the threads that fill them, all at once, instead of by this one
        // making every record empty first.
        QArrayDataPointer<T> storage(QTypedArrayData<T>::allocate(count));
        T* const records = storage.data();
        // Where each slice starts and how many records it has made.
        std::vector<std::pair<qsizetype, qsizetype>> made(static_cast<size_t>(slices));
        std::optional<CodingError> failed =
            inSlices(count, slices,
                     [&elements, &top, &made, records](qsizetype s, qsizetype from,
                                                       qsizetype to) -> std::optional<CodingError> {
                         auto& [start, done] = made[static_cast<size_t>(s)];
                         start = from;
                         for (qsizetype i = from; i < to; ++i) {
                             const JsonPath at(top, i);
                             Result<T> element = JsonReader::decodeView<T>(
                                 elements[static_cast<size_t>(i)], DateForm::referenceSeconds, at);
                             if (!element)
                                 return element.error();
                             new (records + i) T(std::move(element).value());
                             ++done;
                         }
                         return std::nullopt;
                     });
        if (failed) {
            for (const auto& [start, done] : made)
                std::destroy_n(records + start, done);
            return *failed;
        }
        storage.size = count;
        return QList<T>(std::move(storage));
    }

    StoreFileWriter m_writer;
};
