#include "backend/SyncOutbox.h"

#include "backend/SupabaseManager.h"
#include "models/JsonFields.h"
#include "models/Uuid.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;
using JsonFields::field;

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::unique_ptr<SyncOutbox>& sharedSlot()
{
    static std::unique_ptr<SyncOutbox> slot;
    return slot;
}

// The ids of the rows an insert's body holds (one object or an array of them); none when any
// row lacks one.
QStringList insertedIds(const std::optional<QByteArray>& body)
{
    if (!body)
        return {};
    const Result<QJsonDocument> doc = Json::parse(*body);
    if (!doc)
        return {};
    QJsonArray rows;
    if (doc->isObject())
        rows.append(doc->object());
    else if (doc->isArray())
        rows = doc->array();
    QStringList ids;
    for (const QJsonValue& row : std::as_const(rows)) {
        const QString id = row.toObject().value(u"id").toString();
        if (!Uuid::fromText(id))
            return {};
        ids.append(id);
    }
    return ids;
}

// An insert refused for a unique violation (409, "23505"): the primary key or another key.
bool refusedAsDuplicate(const SyncOutbox::Op& op, const SupabaseManager::HttpReply& reply)
{
    if (op.method != u"POST" || reply.status != 409)
        return false;
    const Result<QJsonDocument> doc = Json::parse(reply.body);
    return doc && doc->isObject() && doc->object().value(u"code").toString() == u"23505";
}

// Whether every row of a replayed insert refused as a duplicate is already the caller's: then
// an earlier try went through and only its reply was lost. Another account's row with the same
// id, or a row of the caller's with the same other key, is refused alike, so the ids are read
// back as the caller, who sees only their own rows.
QCoro::Task<bool> alreadyDelivered(SyncOutbox::Op op, SupabaseManager::HttpReply refusal)
{
    if (!refusedAsDuplicate(op, refusal))
        co_return false;
    const QStringList ids = insertedIds(op.body);
    if (ids.isEmpty())
        co_return false;
    const QString table = op.path.section(u'?', 0, 0);
    std::optional<QNetworkRequest> request = SupabaseManager::makeRequest(
        u"/rest/v1/"_s + table + u"?select=id&id=in.("_s + ids.join(u',') + u')');
    if (!request)
        co_return false;
    const SupabaseManager::HttpReply reply =
        co_await SupabaseManager::send(*request, "GET", std::nullopt);
    if (!reply.accepted())
        co_return false;
    const Result<QJsonDocument> doc = Json::parse(reply.body);
    if (!doc || !doc->isArray())
        co_return false;
    QSet<QUuid> stored;
    for (const QJsonValue& row : doc->array()) {
        if (const std::optional<QUuid> id = Uuid::fromText(row.toObject().value(u"id").toString()))
            stored.insert(*id);
    }
    for (const QString& id : ids) {
        if (!stored.contains(*Uuid::fromText(id)))
            co_return false;
    }
    co_return true;
}

} // namespace

constexpr JsonFields::List opFields{
    field(u"method", &SyncOutbox::Op::method),     field(u"path", &SyncOutbox::Op::path),
    field(u"body", &SyncOutbox::Op::body),         field(u"prefer", &SyncOutbox::Op::prefer),
    field(u"attempts", &SyncOutbox::Op::attempts),
};

SyncOutbox::Op SyncOutbox::Op::decode(JsonReader& in)
{
    Op op = JsonFields::decode<opFields>(in);
    if (op.attempts < 0)
        in.fail(u"attempts", u"must not be negative"_s);
    return op;
}

void SyncOutbox::Op::encode(JsonWriter& out) const
{
    JsonFields::encode<opFields>(out, *this);
}

SyncOutbox::SyncOutbox(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    load();
}

QString SyncOutbox::defaultFilePath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).filePath(u"sync_outbox.json"_s);
}

SyncOutbox& SyncOutbox::shared()
{
    std::unique_ptr<SyncOutbox>& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<SyncOutbox>(defaultFilePath());
    return *slot;
}

void SyncOutbox::resetSharedForTesting(const QString& filePath)
{
    sharedSlot() = std::make_unique<SyncOutbox>(filePath);
}

QList<SyncOutbox::Op> SyncOutbox::ops() const
{
    QList<Op> out;
    out.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        out.append(entry.op);
    return out;
}

void SyncOutbox::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        keepCorruptedCopy();
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    Result<QList<Op>> decoded = Json::decodeArray<Op>(bytes);
    if (!decoded) {
        // One bad element fails the whole file: keep it before the next save replaces it.
        keepCorruptedCopy();
        return;
    }
    for (Op& op : decoded.value())
        m_entries.append(Entry{m_nextSerial++, std::move(op)});
}

void SyncOutbox::keepCorruptedCopy()
{
    const QFileInfo info(m_filePath);
    const QDir dir = info.dir();
    const QString base = info.completeBaseName();
    // An earlier copy is never overwritten: a later failure gets the next free name.
    QString target = dir.filePath(base + u".corrupted.json"_s);
    for (int n = 2; QFile::exists(target); ++n)
        target = dir.filePath(base + u".corrupted-"_s + QString::number(n) + u".json"_s);
    if (QFile::copy(m_filePath, target)) {
        QFile::setPermissions(target, ownerOnly);
        m_corruptedCopyPath = target;
    }
}

void SyncOutbox::save()
{
    Result<QByteArray> bytes = Json::encodeArrayText(ops());
    if (!bytes)
        return;
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Set on the temporary file, so the queue is never readable by others, not even briefly.
    file.setPermissions(ownerOnly);
    if (file.write(bytes.value()) != bytes->size()) {
        file.cancelWriting();
        return;
    }
    file.commit(); // a failed write leaves the queue in memory; the next save tries again
}

void SyncOutbox::append(Op op)
{
    m_entries.append(Entry{m_nextSerial++, std::move(op)});
    save();
}

void SyncOutbox::clear()
{
    m_entries.clear();
    save();
}

qsizetype SyncOutbox::indexOf(quint64 serial) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).serial == serial)
            return i;
    }
    return -1;
}

QCoro::Task<> SyncOutbox::drain()
{
    if (m_draining || m_entries.isEmpty())
        co_return;
    m_draining = true;
    QPointer<SyncOutbox> self(this);
    while (!m_entries.isEmpty()) {
        // Without a session the replay would be refused for that alone: wait for one.
        if (!SupabaseManager::hasAccessToken())
            break;
        const Entry sent = m_entries.first();
        std::optional<QNetworkRequest> request =
            SupabaseManager::makeRequest(u"/rest/v1/"_s + sent.op.path);
        SupabaseManager::HttpReply reply;
        if (request) {
            if (sent.op.prefer)
                request->setRawHeader("Prefer", sent.op.prefer->toUtf8());
            reply =
                co_await SupabaseManager::send(*request, sent.op.method.toLatin1(), sent.op.body);
            if (!self)
                co_return;
            // No network: the operation waits for the next pass. One refused before it
            // went out would be refused every time, so it counts as a refusal below.
            if (!reply.hasStatus() && !reply.refusedBeforeSending())
                break;
        }
        bool delivered = request && reply.accepted();
        if (request && !delivered) {
            delivered = co_await alreadyDelivered(sent.op, reply);
            if (!self)
                co_return;
        }
        // The queue may have changed meanwhile (cleared at sign-out): touch only the
        // operation that was sent, and only if it is still queued.
        const qsizetype index = indexOf(sent.serial);
        if (delivered) {
            if (index >= 0)
                m_entries.removeAt(index);
            save();
            continue;
        }
        // 401: refused for want of a valid session, not for the operation itself; it is not
        // counted and waits for a fresh token.
        if (request && reply.status == 401)
            break;
        if (index >= 0) {
            Entry& entry = m_entries[index];
            entry.op.attempts += 1;
            if (entry.op.attempts >= maxAttempts)
                m_entries.removeAt(index);
            save();
        }
        break;
    }
    m_draining = false;
    emit drainFinished();
}

QCoro::Task<> SyncOutbox::drainWaiting()
{
    QPointer<SyncOutbox> self(this);
    while (m_draining) {
        co_await qCoro(this, &SyncOutbox::drainFinished);
        if (!self)
            co_return;
    }
    co_await drain();
}
