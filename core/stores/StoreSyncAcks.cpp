/*
 * Remembers which record ids the server has confirmed and for which ids its copy wins the next
 * merge, and keeps both sets in a small JSON file. Confirmations take their numbers from one
 * counter for the whole process, so an id's number set against the one noted before a fetch tells
 * which came first. A caller reads currentMark() before the fetch goes out and hands that value to
 * settle() with the ids that came back. Changes to the stored ids go through save(), which gives
 * the writer a snapshot; the numbers themselves are not written.
 */
#include "stores/StoreSyncAcks.h"

#include "models/JsonCoding.h"
#include "models/Uuid.h"
#include "stores/StoreFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// GUI thread only, as the stores.
quint64 s_mark = 0;

} // namespace

StoreSyncAcks::StoreSyncAcks() = default;

StoreSyncAcks::StoreSyncAcks(const QString& filePath)
    : m_filePath(filePath)
{
    const QFileInfo info(filePath);
    m_writer = std::make_unique<StoreFileWriter>(StoreFileOptions{
        info.absolutePath(), info.fileName(), StoreFileVariant::simple, false, {}, {}});
    load();
}

std::shared_ptr<StoreSyncAcks> StoreSyncAcks::forTable(const QString& folder, QStringView table)
{
    return std::make_shared<StoreSyncAcks>(folder + u'/' + table + u".acknowledged.json"_s);
}

StoreSyncAcks::~StoreSyncAcks()
{
    flush();
}

quint64 StoreSyncAcks::currentMark()
{
    return s_mark;
}

// An id read from the file carries 0 and so passes for every mark; an unknown id passes for none.
// With an id numbered 5, mark 4 gives false and mark 5 gives true.
bool StoreSyncAcks::acknowledgedBy(const QUuid& id, quint64 mark) const
{
    const auto found = m_acked.constFind(id);
    return found != m_acked.cend() && *found <= mark;
}

void StoreSyncAcks::acknowledge(const QList<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    // One number serves the whole list, as its ids were confirmed together.
    const quint64 mark = ++s_mark;
    bool added = false;
    for (const QUuid& id : ids) {
        // Must be asked before the insert below, after which every id would look known.
        added = added || !m_acked.contains(id);
        m_acked.insert(id, mark);
    }
    // The file keeps the ids alone: a new mark for a known one leaves it as it is.
    if (added)
        save();
}

void StoreSyncAcks::forget(const QUuid& id)
{
    if (m_acked.remove(id))
        save();
}

void StoreSyncAcks::clear()
{
    if (m_acked.isEmpty() && m_serverWins.isEmpty())
        return;
    m_acked.clear();
    m_serverWins.clear();
    save();
}

// Builds the new table beside the old one, so the old numbers can still be compared. With sentAt
// 5, A numbered 3, B numbered 7 and only C held, a complete fetch leaves C with a new number and B
// with 7, and drops A; an incomplete one keeps A too.
void StoreSyncAcks::settle(const QSet<QUuid>& held, quint64 sentAt, bool complete)
{
    QHash<QUuid, quint64> next;
    next.reserve(held.size());
    const quint64 mark = ++s_mark;
    for (const QUuid& id : held)
        next.insert(id, mark);
    for (auto it = m_acked.cbegin(); it != m_acked.cend(); ++it) {
        if (!next.contains(it.key()) && (!complete || it.value() > sentAt))
            next.insert(it.key(), it.value());
    }
    // Only the ids decide whether to write. Equal sizes are not enough, since one id may have
    // replaced another, so the keys are compared as well.
    bool changed = next.size() != m_acked.size();
    for (auto it = next.cbegin(); !changed && it != next.cend(); ++it)
        changed = !m_acked.contains(it.key());
    m_acked = std::move(next);
    if (changed)
        save();
}

void StoreSyncAcks::letServerWin(const QSet<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    m_serverWins.unite(ids);
    save();
}

void StoreSyncAcks::endServerWins()
{
    if (m_serverWins.isEmpty())
        return;
    m_serverWins.clear();
    save();
}

void StoreSyncAcks::flush()
{
    if (m_writer)
        m_writer->flush();
}

void StoreSyncAcks::load()
{
    const std::optional<QByteArray> bytes = StoreFiles::read(m_filePath);
    if (!bytes)
        return;
    const Result<QJsonDocument> doc = Json::parse(*bytes);
    QHash<QUuid, quint64> acked;
    bool good = doc && doc->isObject();
    const QJsonObject object = good ? doc->object() : QJsonObject();
    const QJsonValue ids = object.value(u"acknowledged");
    const QJsonValue wins = object.value(u"serverWins");
    // Either list may be absent: save() leaves out an empty "serverWins".
    good = good && (ids.isArray() || ids.isUndefined()) && (wins.isArray() || wins.isUndefined());
    QSet<QUuid> serverWins;
    // One id that does not parse rejects the whole file. The ids go into locals first, so a
    // half-read list never reaches the members.
    const auto readIds = [&good](const QJsonValue& list, const auto& keep) {
        for (const QJsonValue& value : list.toArray()) {
            const std::optional<QUuid> id = Uuid::fromText(value.toString());
            if (!id) {
                good = false;
                return;
            }
            keep(*id);
        }
    };
    if (good)
        readIds(ids, [&acked](const QUuid& id) { acked.insert(id, 0); });
    if (good)
        readIds(wins, [&serverWins](const QUuid& id) { serverWins.insert(id); });
    if (!good) {
        // Nothing counts as acknowledged: a record the table lacks is sent again, never
        // deleted for a file that could not be read.
        StoreFiles::keepCorrupted(m_filePath, *bytes);
        return;
    }
    m_acked = std::move(acked);
    m_serverWins = std::move(serverWins);
}

void StoreSyncAcks::save()
{
    if (!m_writer)
        return;
    QList<QUuid> ids = m_acked.keys();
    QList<QUuid> wins = m_serverWins.values();
    // The lists are moved into the job, so later changes to the sets cannot alter what it writes.
    m_writer->submit([ids = std::move(ids), wins = std::move(wins)](
                         QByteArray& bytes, std::vector<QByteArray>&, QString*) {
        const auto texts = [](const QList<QUuid>& list) {
            QJsonArray array;
            for (const QUuid& id : list)
                array.append(Uuid::toText(id));
            return array;
        };
        QJsonObject object;
        object.insert(u"acknowledged"_s, texts(ids));
        if (!wins.isEmpty())
            object.insert(u"serverWins"_s, texts(wins));
        bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
        return true;
    });
}
