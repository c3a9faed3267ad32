/*
 * Keeps a history of money actions as a JSON array on disk. record() loads the old file once into
 * m_events, appends one stamped event and has write() replace the file with the whole list. Two
 * pieces of state steer this: m_events, unset until the first load or clear(), and m_mayWrite,
 * which loadOnce() turns off when an unreadable file could not be kept, so that later events stay
 * in memory. A failure gives a qWarning at most, and the caller is told nothing.
 */
#include "stores/MoneyAuditLog.h"

#include "models/JsonFields.h"
#include "models/SystemName.h"
#include "models/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using JsonFields::field;

namespace {

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates folder and any missing parents; the folders it makes are the owner's only.
bool makeFolder(const QString& folder)
{
    // defaultFolder() gives an empty name when the platform has no data location; write() then
    // stops before it opens anything.
    if (folder.isEmpty())
        return false;
    // A folder that already exists keeps the permissions it has.
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, ownerOnlyFolder);
    return true;
}

} // namespace

// One table drives both decode() and encode(), so reading and writing cannot drift apart. As its
// keys are required, adding one would make files already written fail to decode, and loadOnce()
// would move them aside.
constexpr JsonFields::List moneyAuditEventFields{
    field(u"id", &MoneyAuditEvent::id),
    field(u"entityType", &MoneyAuditEvent::entityType),
    field(u"entityId", &MoneyAuditEvent::entityId),
    field(u"action", &MoneyAuditEvent::action),
    field(u"summary", &MoneyAuditEvent::summary),
    field(u"timestamp", &MoneyAuditEvent::timestamp),
    field(u"platform", &MoneyAuditEvent::platform),
};

MoneyAuditEvent MoneyAuditEvent::decode(JsonReader& in)
{
    return JsonFields::decode<moneyAuditEventFields>(in);
}

void MoneyAuditEvent::encode(JsonWriter& out) const
{
    JsonFields::encode<moneyAuditEventFields>(out, *this);
}

// The clock is held by reference and must outlive the log.
MoneyAuditLog::MoneyAuditLog(QString folder, const Clock& clock)
    : m_folder(std::move(folder))
    , m_clock(clock)
{}

void MoneyAuditLog::log(const QString& entityType, const QUuid& entityId, const QString& action,
                        const QString& summary)
{
    shared().record(entityType, entityId, action, summary);
}

MoneyAuditLog& MoneyAuditLog::shared()
{
    static MoneyAuditLog log(defaultFolder(), Clock::system());
    return log;
}

QString MoneyAuditLog::defaultFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data folder there is nowhere safe to write: never fall back to "/Workloom".
    if (base.isEmpty())
        return {};
    return base + u"/Workloom"_s;
}

QString MoneyAuditLog::filePath() const
{
    if (m_folder.isEmpty())
        return {};
    return m_folder + u'/' + fileName;
}

void MoneyAuditLog::clear()
{
    // Engaged but empty, so loadOnce() takes the history as loaded and the next record() starts
    // from nothing.
    m_events.emplace();
    m_mayWrite = true;
    const QString path = filePath();
    if (!path.isEmpty())
        QFile::remove(path);
}

void MoneyAuditLog::record(const QString& entityType, const QUuid& entityId, const QString& action,
                           const QString& summary)
{
    // Must come before the append: it engages m_events and brings in the old entries, which
    // write() would otherwise replace with the new one alone.
    loadOnce();

    const Date now = m_clock.now();
    // A time that is not a number could never be encoded, and kept in the cache it would
    // make every later write of the log fail.
    if (!now.isFinite()) {
        qWarning("Money audit log: event refused, the clock gave no valid time");
        return;
    }
    m_events->append(
        {Uuid::random(), entityType, entityId, action, summary, now, operatingSystemName()});
    write();
}

void MoneyAuditLog::loadOnce()
{
    if (m_events)
        return;
    // Engaged before any reading, so each way out below leaves a usable list and the file is tried
    // only once.
    m_events.emplace();

    const QString path = filePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return; // the normal first state

    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        file.close();
        Result<QList<MoneyAuditEvent>> decoded = Json::decodeArray<MoneyAuditEvent>(bytes);
        if (decoded) {
            *m_events = std::move(decoded).value();
            return;
        }
        qWarning("Money audit log load error: %s", qPrintable(decoded.errorMessage()));
    }
    // The history starts empty in memory, but the old file must not be lost by the next write.
    if (!moveAside(path))
        m_mayWrite = false;
}

bool MoneyAuditLog::moveAside(const QString& path)
{
    const QString stem = m_folder + u"/money_audit_log.corrupted"_s;
    // Looks for a free name: with "corrupted.json" and "corrupted-2.json" taken, n = 3 gives
    // "corrupted-3.json". After 100 taken names it gives up.
    for (int n = 1; n <= 100; ++n) {
        const QString suffix = n == 1 ? u".json"_s : u'-' + QString::number(n) + u".json"_s;
        const QString target = stem + suffix;
        if (QFileInfo::exists(target))
            continue; // an earlier failure's copy is never replaced
        // The copy is tried where the rename fails; the original then stays in place until the
        // next write replaces it. If both fail for a free name, no further name is tried.
        if (QFile::rename(path, target) || QFile::copy(path, target))
            return true;
        break;
    }
    qWarning("Money audit log: the unreadable log could not be kept aside; it is left as it is");
    return false;
}

void MoneyAuditLog::write()
{
    if (!m_mayWrite || !makeFolder(m_folder))
        return;
    Result<QByteArray> text = Json::encodeArrayText(*m_events);
    if (!text) {
        qWarning("Money audit log save error: %s", qPrintable(text.errorMessage()));
        return;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure before
    // that leaves the previous log whole.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("Money audit log save error: %s", qPrintable(file.errorString()));
        return;
    }
    file.setPermissions(ownerOnlyFile);
    // A short write skips commit(). The event is still in m_events, so the next write that
    // succeeds includes it.
    if (file.write(*text) != text->size() || !file.commit())
        qWarning("Money audit log save error: %s", qPrintable(file.errorString()));
}
