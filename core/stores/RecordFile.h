#pragma once

#include "JsonCoding.h"
#include "StoreFile.h"

#include <QList>

#include <algorithm>
#include <optional>
#include <thread>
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
        const StoreFiles::LoadOutcome outcome =
            StoreFiles::load(m_writer.options(), [&decoded](const QByteArray& bytes) {
                Result<QList<T>> result = decodeInParallel(bytes);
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
        m_writer.submit([snapshot = records](QByteArray& bytes, QString* error) {
            if (std::optional<CodingError> failed = Json::appendArrayText(snapshot, bytes)) {
                *error = failed->message;
                return false;
            }
            return true;
        });
    }

    void flush() { m_writer.flush(); }
    QString path() const { return m_writer.mainPath(); }

    // The same result as Json::decodeArray<T>, with large arrays decoded in slices on several
    // threads: the parse is shared read-only, each slice decodes into its own list.
    static Result<QList<T>> decodeInParallel(const QByteArray& bytes)
    {
        Result<QJsonDocument> document = Json::parse(bytes);
        if (!document)
            return document.error();
        if (!document->isArray())
            return CodingError{QStringLiteral("Expected a JSON array")};
        const QJsonArray array = document->array();
        const qsizetype count = array.size();
        const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
        const qsizetype slices =
            count < 4096 ? 1 : std::min<qsizetype>(std::min(hardware, 8u), count / 2048);
        if (slices <= 1)
            return Json::decodeArray<T>(array);

        std::vector<Result<QList<T>>> parts(static_cast<size_t>(slices), QList<T>());
        std::vector<std::thread> workers;
        const qsizetype step = (count + slices - 1) / slices;
        for (qsizetype s = 0; s < slices; ++s) {
            workers.emplace_back([&array, &parts, s, step, count] {
                const qsizetype from = s * step;
                const qsizetype to = std::min(count, from + step);
                QList<T> out;
                out.reserve(to - from);
                for (qsizetype i = from; i < to; ++i) {
                    Result<T> element = JsonReader::decodeValue<T>(
                        array.at(i), DateForm::referenceSeconds, u'[' + QString::number(i) + u']');
                    if (!element) {
                        parts[static_cast<size_t>(s)] = element.error();
                        return;
                    }
                    out.append(std::move(element).value());
                }
                parts[static_cast<size_t>(s)] = std::move(out);
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        QList<T> all;
        all.reserve(count);
        for (Result<QList<T>>& part : parts) {
            if (!part)
                return part.error(); // the first bad element, as the serial decode reports
            all.append(std::move(part).value());
        }
        return all;
    }

private:
    StoreFileWriter m_writer;
};
