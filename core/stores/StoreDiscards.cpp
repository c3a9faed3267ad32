/*
 * Holds a set of record ids in memory and mirrors it to a small JSON file. Construction from a
 * path reads the file once; from then on memory leads, and a change hands the writer a full
 * snapshot instead of a delta. Code that needs the ids on disk calls flush() after the change, as
 * the import of the older file and the destructor do. An object made without a path has no writer,
 * so saving and flushing do nothing.
 */
#include "stores/StoreDiscards.h"

#include "models/JsonCoding.h"
#include "models/StoreFile.h"
#include "models/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

constexpr QLatin1StringView lastVersionSuffix{".acknowledged.json"};

// The ids of an id list in a store's side file; none when the value is no such list.
std::optional<QSet<QUuid>> idList(const QJsonValue& list)
{
    // A missing key passes as an empty set, since toArray() on an undefined value gives an empty
    // array; a string, number or null is refused.
    if (!list.isArray() && !list.isUndefined())
        return std::nullopt;
    QSet<QUuid> ids;
    // One bad entry rejects the whole list, so a partly read set is never taken for a complete
    // one.
    for (const QJsonValue& value : list.toArray()) {
        const std::optional<QUuid> id = Uuid::fromText(value.toString());
        if (!id)
            return std::nullopt;
        ids.insert(*id);
    }
    return ids;
}

} // namespace

StoreDiscards::StoreDiscards() = default;

StoreDiscards::StoreDiscards(const QString& filePath)
    : m_filePath(filePath)
{
    const QFileInfo info(filePath);
    m_writer = std::make_unique<StoreFileWriter>(StoreFileOptions{
        info.absolutePath(), info.fileName(), StoreFileVariant::simple, false, {}, {}});
    load();
}

std::shared_ptr<StoreDiscards> StoreDiscards::forTable(const QString& folder, QStringView table)
{
    auto discards = std::make_shared<StoreDiscards>(folder + u'/' + table + u".discarded.json"_s);
    discards->takeLastVersionFile(folder + u'/' + table + lastVersionSuffix);
    return discards;
}

void StoreDiscards::takeLastVersionFile(const QString& path)
{
    if (!QFile::exists(path))
        return;
    // It may be the only record of a discard: unread, or taken in but not written here, it
    // stays for the next start.
    const std::optional<QByteArray> bytes = StoreFiles::read(path);
    if (!bytes)
        return;
    const Result<QJsonDocument> doc = Json::parse(*bytes);
    const std::optional<QSet<QUuid>> wins =
        doc && doc->isObject() ? idList(doc->object().value(u"serverWins")) : std::nullopt;
    if (!wins) {
        StoreFiles::keepCorrupted(path, *bytes);
    } else if (!wins->isEmpty()) {
        letServerWin(*wins);
        flush();
        // The flush gives no result here, so the file is read back: the old one may go only once
        // the new one holds every id taken from it. Extra ids loaded earlier do not matter, as
        // this is a subset test.
        if (!writtenFile().contains(*wins))
            return;
    }
    QFile::remove(path);
}

void StoreDiscards::removeLastVersionFiles(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList({u"*"_s + lastVersionSuffix}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

StoreDiscards::~StoreDiscards()
{
    flush();
}

void StoreDiscards::letServerWin(const QSet<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    // Ids of an earlier discard stay: {A, B} united with {B, C} gives {A, B, C}.
    m_serverWins.unite(ids);
    save();
}

void StoreDiscards::endServerWins()
{
    if (m_serverWins.isEmpty())
        return;
    m_serverWins.clear();
    save();
}

void StoreDiscards::flush()
{
    if (m_writer)
        m_writer->flush();
}

QSet<QUuid> StoreDiscards::writtenFile() const
{
    const std::optional<QByteArray> bytes = StoreFiles::read(m_filePath);
    if (!bytes)
        return {};
    const Result<QJsonDocument> doc = Json::parse(*bytes);
    const std::optional<QSet<QUuid>> ids =
        doc && doc->isObject() ? idList(doc->object().value(u"serverWins")) : std::nullopt;
    return ids.value_or(QSet<QUuid>());
}

void StoreDiscards::load()
{
    const std::optional<QByteArray> bytes = StoreFiles::read(m_filePath);
    if (!bytes)
        return;
    const Result<QJsonDocument> doc = Json::parse(*bytes);
    std::optional<QSet<QUuid>> serverWins =
        doc && doc->isObject() ? idList(doc->object().value(u"serverWins")) : std::nullopt;
    // The set stays empty here, and the bytes go to keepCorrupted() before a later save can
    // replace them.
    if (!serverWins) {
        StoreFiles::keepCorrupted(m_filePath, *bytes);
        return;
    }
    m_serverWins = std::move(*serverWins);
}

void StoreDiscards::save()
{
    if (!m_writer)
        return;
    QList<QUuid> wins = m_serverWins.values();
    // The lambda owns its list of ids and reads no member, so later changes to m_serverWins cannot
    // alter a snapshot already submitted.
    m_writer->submit(
        [wins = std::move(wins)](QByteArray& bytes, std::vector<QByteArray>&, QString*) {
            QJsonArray array;
            for (const QUuid& id : wins)
                array.append(Uuid::toText(id));
            QJsonObject object;
            object.insert(u"serverWins"_s, array);
            bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
            return true;
        });
}
