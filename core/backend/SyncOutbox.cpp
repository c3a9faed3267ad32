#include "backend/SyncOutbox.h"

#include "backend/SupabaseManager.h"
#include "models/Date.h"
#include "models/JsonFields.h"
#include "models/StoreFile.h"
#include "models/Uuid.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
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

// The queues alive in this process (the GUI thread's): one made over a file another still
// writes reads it once that one's changes are in.
// Never destroyed: the shared queue, made before it, is destroyed after it at exit.
QList<SyncOutbox*>& liveQueues()
{
    static auto* queues = new QList<SyncOutbox*>;
    return *queues;
}

StoreFileOptions writerOptions(const QString& filePath)
{
    const QFileInfo info(filePath);
    StoreFileOptions options;
    options.directory = info.absolutePath();
    options.fileName = info.fileName();
    options.variant = StoreFileVariant::simple;
    return options;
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

QString tableOf(const SyncOutbox::Op& op)
{
    return op.path.section(u'?', 0, 0);
}

// The row a single-row write names: by its "id=eq." filter, or the id of a one-row insert.
std::optional<QUuid> recordIdOf(const SyncOutbox::Op& op)
{
    const QString query = op.path.section(u'?', 1);
    for (const QString& part : query.split(u'&')) {
        if (part.startsWith(u"id=eq."))
            return Uuid::fromText(part.mid(6));
    }
    if (op.method == u"POST" && op.body) {
        const Result<QJsonDocument> doc = Json::parse(*op.body);
        if (doc && doc->isObject())
            return Uuid::fromText(doc->object().value(u"id").toString());
    }
    return std::nullopt;
}

// The changes of one row keep their order; others may pass them.
QString rowKeyOf(const SyncOutbox::Op& op)
{
    if (const std::optional<QUuid> id = recordIdOf(op))
        return SyncOutbox::rowKey(tableOf(op), *id);
    return op.path;
}

bool isTombstone(const SyncOutbox::Op& op)
{
    if (op.method != u"PATCH" || !op.body)
        return false;
    const Result<QJsonDocument> doc = Json::parse(*op.body);
    return doc && doc->isObject() && doc->object().contains(u"deleted_at");
}

// The change time a whole-row update of one row carries in its body, as sent.
std::optional<QString> changeTimeOf(const SyncOutbox::Op& op)
{
    if (op.method != u"PATCH" || !op.body || isTombstone(op) || !recordIdOf(op))
        return std::nullopt;
    const Result<QJsonDocument> doc = Json::parse(*op.body);
    if (!doc || !doc->isObject())
        return std::nullopt;
    const QJsonValue value = doc->object().value(u"updated_at");
    if (!value.isString() || !Date::fromWireText(value.toString()))
        return std::nullopt;
    return value.toString();
}

// Whether the caller holds the row a single-row write names; none when the read failed.
QCoro::Task<std::optional<bool>> rowIsStored(SyncOutbox::Op op)
{
    const std::optional<QUuid> id = recordIdOf(op);
    if (!id)
        co_return std::nullopt;
    std::optional<QNetworkRequest> request = SupabaseManager::makeRequest(
        u"/rest/v1/"_s + tableOf(op) + u"?select=id&id=eq."_s + Uuid::toText(*id));
    if (!request)
        co_return std::nullopt;
    const SupabaseManager::HttpReply reply =
        co_await SupabaseManager::send(*request, "GET", std::nullopt);
    if (!reply.accepted())
        co_return std::nullopt;
    const Result<QJsonDocument> doc = Json::parse(reply.body);
    if (!doc || !doc->isArray())
        co_return std::nullopt;
    co_return !doc->array().isEmpty();
}

QString recordNoun(const QString& table)
{
    static const QHash<QString, QString> nouns{
        {u"clients"_s, u"The client"_s},
        {u"projects"_s, u"The project"_s},
        {u"tasks"_s, u"The task"_s},
        {u"expenses"_s, u"The expense"_s},
        {u"time_entries"_s, u"The time entry"_s},
        {u"invoices"_s, u"The invoice"_s},
        {u"rpc/create_workloom_invoice"_s, u"The invoice"_s},
        {u"recurring_invoices"_s, u"The recurring invoice"_s},
        {u"calendar_events"_s, u"The event"_s},
        {u"documents"_s, u"The document"_s},
    };
    return nouns.value(table, u"A change"_s);
}

// What the row is called, from the first of its naming fields it holds.
QString recordLabel(const SyncOutbox::Op& op)
{
    if (!op.body)
        return {};
    const Result<QJsonDocument> doc = Json::parse(*op.body);
    if (!doc || !doc->isObject())
        return {};
    const QJsonObject row = doc->object();
    for (const QStringView key :
         {u"name", u"title", u"description", u"invoice_number", u"client_name", u"p_client_name"}) {
        const QString text = row.value(key).toString().simplified();
        if (!text.isEmpty())
            return text.left(60);
    }
    return {};
}

QString refusalReason(int status, const QByteArray& replyBody)
{
    if (status == 0)
        return u"the change cannot be sent"_s;
    const Result<QJsonDocument> doc = Json::parse(replyBody);
    const QJsonObject error = doc && doc->isObject() ? doc->object() : QJsonObject();
    const QString code = error.value(u"code").toString();
    if (code == u"23505")
        return u"another record already uses the same key"_s;
    if (code == u"42501" || status == 403)
        return u"the server does not allow this change"_s;
    const QString message = error.value(u"message").toString().simplified();
    if (!message.isEmpty())
        return message.left(200);
    return u"the server refused it (HTTP "_s + QString::number(status) + u')';
}

} // namespace

constexpr JsonFields::List opFields{
    field(u"method", &SyncOutbox::Op::method),     field(u"path", &SyncOutbox::Op::path),
    field(u"body", &SyncOutbox::Op::body),         field(u"prefer", &SyncOutbox::Op::prefer),
    field(u"attempts", &SyncOutbox::Op::attempts), field(u"after", &SyncOutbox::Op::after),
};

QString SyncOutbox::rowKey(QStringView table, const QUuid& id)
{
    return table.toString() + u'/' + Uuid::toText(id);
}

QStringList SyncOutbox::rowKeysOf(const Op& op)
{
    if (op.method != u"POST")
        return {rowKeyOf(op)};
    const QStringList ids = insertedIds(op.body);
    if (ids.isEmpty())
        return {rowKeyOf(op)};
    QStringList keys;
    keys.reserve(ids.size());
    for (const QString& id : ids)
        keys.append(rowKey(tableOf(op), *Uuid::fromText(id)));
    return keys;
}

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
    , m_writer(std::make_unique<StoreFileWriter>(writerOptions(m_filePath)))
{
    for (SyncOutbox* other : std::as_const(liveQueues())) {
        if (other->m_filePath == m_filePath)
            other->flush();
    }
    liveQueues().append(this);
    load();
}

SyncOutbox::~SyncOutbox()
{
    liveQueues().removeOne(this);
    flush();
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
    for (Op& op : decoded.value()) {
        QString key = rowKeyOf(op);
        m_entries.append(Entry{m_nextSerial++, std::move(op), 0, std::move(key)});
    }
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

void SyncOutbox::save(bool keysKept)
{
    if (!keysKept)
        m_rowKeysValid = false;
    emit opsChanged();
    // A first sync offline queues thousands of changes, one reply each: written one by one,
    // the whole queue would be encoded and written thousands of times on this thread.
    if (m_saveQueued)
        return;
    m_saveQueued = true;
    QMetaObject::invokeMethod(this, &SyncOutbox::submitSave, Qt::QueuedConnection);
}

void SyncOutbox::submitSave()
{
    if (!m_saveQueued)
        return;
    m_saveQueued = false;
    // The writer writes owner-only through a temporary file, so the queue is never readable
    // by others nor ever half written; a failed write leaves the queue in memory, and the
    // next save tries again.
    ++m_snapshots;
    m_writer->submit([ops = ops(), directory = m_writer->options().directory](
                         QByteArray& bytes, std::vector<QByteArray>&, QString* error) {
        Result<QByteArray> text = Json::encodeArrayText(ops);
        if (!text) {
            if (error)
                *error = text.error().message;
            return false;
        }
        QDir().mkpath(directory);
        bytes = std::move(text).value();
        return true;
    });
}

void SyncOutbox::flush()
{
    submitSave();
    if (m_writer->flush())
        return;
    // The last write failed: the file holds an older queue until this one is written.
    m_saveQueued = true;
    submitSave();
    m_writer->flush();
}

void SyncOutbox::append(Op op)
{
    // Kept up to date here: thousands of changes are queued one by one while writes that
    // ask holdsChangesOfRow() go on.
    QString key = rowKeyOf(op);
    if (m_rowKeysValid)
        ++m_rowKeys[key];
    m_entries.append(Entry{m_nextSerial++, std::move(op), 0, std::move(key)});
    save(true);
}

bool SyncOutbox::holdsChangesOfRow(const Op& op) const
{
    if (m_entries.isEmpty())
        return false;
    if (!m_rowKeysValid) {
        m_rowKeys.clear();
        for (const Entry& entry : m_entries)
            ++m_rowKeys[entry.key];
        m_rowKeysValid = true;
    }
    return m_rowKeys.contains(rowKeyOf(op));
}

bool SyncOutbox::replace(const Op& queued, Op with)
{
    for (Entry& entry : m_entries) {
        if (entry.op == queued) {
            entry.op = std::move(with);
            entry.key = rowKeyOf(entry.op);
            save();
            return true;
        }
    }
    return false;
}

void SyncOutbox::clear()
{
    m_entries.clear();
    save();
}

SyncOutbox::QueuedChanges SyncOutbox::changesOf(const QList<Op>& ops, QStringView table)
{
    QueuedChanges changes;
    for (const Op& op : ops) {
        if (tableOf(op) != table)
            continue;
        if (op.method == u"POST") {
            for (const QString& id : insertedIds(op.body))
                changes.created.insert(*Uuid::fromText(id));
            continue;
        }
        const std::optional<QUuid> id = recordIdOf(op);
        if (!id)
            continue;
        if (isTombstone(op))
            changes.deleted.insert(*id);
        else
            changes.edited.insert(*id);
    }
    return changes;
}

QSet<QUuid> SyncOutbox::queuedDeletes(QStringView table) const
{
    QSet<QUuid> ids;
    for (const Entry& entry : m_entries) {
        if (tableOf(entry.op) != table || !isTombstone(entry.op))
            continue;
        if (const std::optional<QUuid> id = recordIdOf(entry.op))
            ids.insert(*id);
    }
    return ids;
}

SyncOutbox::Refusal SyncOutbox::refusalOf(const Op& op, int status, const QByteArray& replyBody)
{
    Refusal refusal;
    refusal.table = tableOf(op);
    refusal.recordId = recordIdOf(op);
    const QString label = recordLabel(op);
    QString what = recordNoun(refusal.table);
    if (!label.isEmpty())
        what += u" \u201C"_s + label + u"\u201D"_s;
    const QString verb = isTombstone(op) ? u"deleted"_s : u"saved"_s;
    refusal.message =
        what + u" could not be "_s + verb + u": "_s + refusalReason(status, replyBody) + u'.';
    return refusal;
}

void SyncOutbox::reportRefusal(const Op& op, int status, const QByteArray& replyBody)
{
    const Refusal refusal = refusalOf(op, status, replyBody);
    // A record the merge sends again meets the same refusal: it is told once a run.
    const QString key = rowKeyOf(op) + u'\n' + op.method + u'\n' + refusal.message;
    if (m_reported.contains(key))
        return;
    m_reported.insert(key);
    emit changeRefused(refusal);
}

QString SyncOutbox::replacedMessage(const Op& op)
{
    const QString label = recordLabel(op);
    const QString what =
        label.isEmpty() ? recordNoun(tableOf(op)).toLower() : u"\u201C"_s + label + u"\u201D"_s;
    return u"Your change to "_s + what
           + u" was replaced by a newer change from another computer."_s;
}

void SyncOutbox::reportReplaced(const Op& op)
{
    Refusal refusal;
    refusal.table = tableOf(op);
    refusal.recordId = recordIdOf(op);
    refusal.message = replacedMessage(op);
    const QString key = rowKeyOf(op) + u"\nreplaced\n"_s + *changeTimeOf(op);
    if (m_reported.contains(key))
        return;
    m_reported.insert(key);
    emit changeRefused(refusal);
}

qsizetype SyncOutbox::indexOf(quint64 serial) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).serial == serial)
            return i;
    }
    return -1;
}

QString SyncOutbox::conditionedPath(const Op& op)
{
    const std::optional<QString> changedAt = changeTimeOf(op);
    if (!changedAt || op.path.contains(u"updated_at="))
        return op.path;
    return op.path + u"&updated_at=lte."_s
           + QString::fromLatin1(QUrl::toPercentEncoding(*changedAt));
}

QCoro::Task<> SyncOutbox::drain()
{
    co_await replay(true);
}

QCoro::Task<> SyncOutbox::replay(bool honourFaultWait)
{
    if (m_draining || m_entries.isEmpty())
        co_return;
    // The server answered some request well since the fault: it has healed.
    if (SupabaseManager::acceptedReplies() != m_acceptedAtFault)
        m_faultWait = 0;
    if (honourFaultWait && m_faultWait > 0) {
        --m_faultWait;
        co_return;
    }
    m_faultWait = 0;
    m_draining = true;
    m_waitsForSession = false;
    QPointer<SyncOutbox> self(this);
    // Rows whose change waits for a later pass: their later changes wait with it.
    QSet<QString> held;
    quint64 after = 0;
    bool faulted = false;
    bool answered = false;
    while (true) {
        // Without a session the replay would be refused for that alone: wait for one.
        if (!SupabaseManager::hasAccessToken())
            break;
        qsizetype next = -1;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries.at(i);
            const bool waits = held.contains(rowKeyOf(entry.op))
                               || (entry.op.after && held.contains(*entry.op.after));
            if (entry.serial > after && !waits) {
                next = i;
                break;
            }
        }
        if (next < 0)
            break;
        const Entry sent = m_entries.at(next);
        after = sent.serial;
        // An update replayed from an older copy of this computer's files never replaces a
        // newer row.
        const QString path = conditionedPath(sent.op);
        const bool conditioned = path != sent.op.path;
        std::optional<QNetworkRequest> request =
            SupabaseManager::makeRequest(u"/rest/v1/"_s + path);
        SupabaseManager::HttpReply reply;
        SupabaseManager::WriteOutcome outcome = SupabaseManager::WriteOutcome::refusedForGood;
        if (request) {
            const bool rowsAsked = SupabaseManager::asksForRows(sent.op.method, sent.op.prefer);
            if (sent.op.prefer)
                request->setRawHeader("Prefer", sent.op.prefer->toUtf8());
            else if (rowsAsked)
                request->setRawHeader("Prefer", "return=representation");
            reply =
                co_await SupabaseManager::send(*request, sent.op.method.toLatin1(), sent.op.body);
            if (!self)
                co_return;
            outcome = SupabaseManager::writeOutcome(sent.op.method, reply, rowsAsked);
            // No network: the operation waits for the next pass. One refused before it
            // went out would be refused every time, so it counts as refused for good.
            if (outcome == SupabaseManager::WriteOutcome::noNetwork)
                break;
            if (outcome == SupabaseManager::WriteOutcome::reachedNoRow && conditioned) {
                // The row is there, so it changed later than this update, by times stamped
                // alike on every computer: the newer change stands, and the user is told.
                if (co_await rowIsStored(sent.op) == std::optional<bool>(true)) {
                    outcome = SupabaseManager::WriteOutcome::delivered;
                    if (self)
                        reportReplaced(sent.op);
                }
                if (!self)
                    co_return;
            }
            if (outcome != SupabaseManager::WriteOutcome::delivered) {
                if (co_await alreadyDelivered(sent.op, reply))
                    outcome = SupabaseManager::WriteOutcome::delivered;
                if (!self)
                    co_return;
            }
        }
        // 401: refused for want of a valid session, not for the operation itself; it is not
        // counted and waits for a fresh token.
        if (outcome == SupabaseManager::WriteOutcome::needsSession) {
            m_waitsForSession = true;
            break;
        }
        // The queue may have changed meanwhile (cleared at sign-out): touch only the
        // operation that was sent, and only if it is still queued.
        const qsizetype index = indexOf(sent.serial);
        switch (outcome) {
        case SupabaseManager::WriteOutcome::delivered:
            answered = true;
            if (index >= 0)
                m_entries.removeAt(index);
            save();
            continue;
        case SupabaseManager::WriteOutcome::refusedForGood:
            answered = true;
            if (index >= 0) {
                m_entries.removeAt(index);
                // The row an insert could not make is not there for the changes behind it.
                if (sent.op.method == u"POST" && recordIdOf(sent.op)) {
                    const QString key = rowKeyOf(sent.op);
                    m_entries.removeIf(
                        [&key](const Entry& entry) { return rowKeyOf(entry.op) == key; });
                }
                save();
                reportRefusal(sent.op, reply.status, reply.body);
            }
            continue;
        case SupabaseManager::WriteOutcome::reachedNoRow:
            answered = true;
            if (index >= 0) {
                Entry& entry = m_entries[index];
                entry.faults = 0;
                // A delete is never given up: another computer may send the row again, and
                // the delete must then reach it. An update given up is not lost: the merge
                // sends the local record again where the table lacks it.
                entry.op.attempts += 1;
                if (entry.op.attempts >= maxAttempts && !isTombstone(entry.op))
                    m_entries.removeAt(index);
                save();
            }
            // A row not there yet holds back only its own changes.
            held.insert(rowKeyOf(sent.op));
            continue;
        case SupabaseManager::WriteOutcome::retryLater:
            // A server fault says nothing of the change, which stays as it is. At first it
            // holds every change back (the server may be down) and the next passes wait; a
            // change that keeps failing holds back only its own row.
            faulted = true;
            if (index >= 0 && ++m_entries[index].faults >= faultsBeforeHolding) {
                held.insert(rowKeyOf(sent.op));
                continue;
            }
            break;
        case SupabaseManager::WriteOutcome::noNetwork:
        case SupabaseManager::WriteOutcome::needsSession:
            break;
        }
        break;
    }
    if (faulted) {
        m_faults = std::min(m_faults + 1, 30);
        m_faultWait = std::min(1 << (m_faults - 1), maxFaultWait);
        m_acceptedAtFault = SupabaseManager::acceptedReplies();
    } else if (answered) {
        m_faults = 0;
    }
    const int heldNow = heldForFaults();
    if (heldNow > m_heldTold)
        emit changesHeldForFaults(heldNow);
    m_heldTold = heldNow;
    m_draining = false;
    emit drainFinished();
}

int SyncOutbox::heldForFaults() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [](const Entry& entry) {
        return entry.faults >= faultsBeforeHolding;
    }));
}

QString SyncOutbox::heldForFaultsMessage(int count)
{
    return (count == 1 ? u"1 change"_s : QString::number(count) + u" changes"_s)
           + u" can't be sent yet: the server answers an error"_s;
}

QCoro::Task<> SyncOutbox::drainWaiting()
{
    QPointer<SyncOutbox> self(this);
    while (m_draining) {
        co_await qCoro(this, &SyncOutbox::drainFinished);
        if (!self)
            co_return;
    }
    co_await replay(false);
}
