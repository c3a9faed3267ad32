#include "stores/StoreDiscards.h"

#include "models/JsonCoding.h"
#include "models/Uuid.h"
#include "stores/StoreFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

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
    return std::make_shared<StoreDiscards>(folder + u'/' + table + u".discarded.json"_s);
}

StoreDiscards::~StoreDiscards()
{
    flush();
}

void StoreDiscards::letServerWin(const QSet<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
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

void StoreDiscards::load()
{
    const std::optional<QByteArray> bytes = StoreFiles::read(m_filePath);
    if (!bytes)
        return;
    const Result<QJsonDocument> doc = Json::parse(*bytes);
    bool good = doc && doc->isObject();
    const QJsonValue wins = good ? doc->object().value(u"serverWins") : QJsonValue();
    good = good && (wins.isArray() || wins.isUndefined());
    QSet<QUuid> serverWins;
    for (const QJsonValue& value : wins.toArray()) {
        const std::optional<QUuid> id = Uuid::fromText(value.toString());
        if (!id) {
            good = false;
            break;
        }
        serverWins.insert(*id);
    }
    if (!good) {
        StoreFiles::keepCorrupted(m_filePath, *bytes);
        return;
    }
    m_serverWins = std::move(serverWins);
}

void StoreDiscards::save()
{
    if (!m_writer)
        return;
    QList<QUuid> wins = m_serverWins.values();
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
