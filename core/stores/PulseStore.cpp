/*
 * Holds the activity events, saves them to a local file and derives today's events, the streak and
 * the most frequent detail text from them. After loading, a changed list comes in through
 * setEvents(), which stores, saves and announces it. A sync replaces the whole list with the
 * server's rows or, when the server has none, sends the local events up. The derived values are
 * worked out again on each call, with m_clock giving the present and m_zone deciding where a day
 * begins.
 */
#include "stores/PulseStore.h"

#include "backend/SupabaseModels.h"
#include "stores/StoreSync.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

PulseStore::PulseStore(const QString& documentsFolder, const Clock& clock, QTimeZone zone,
                       QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_zone(zone.isValid() ? std::move(zone) : QTimeZone::utc())
    // A file that fails to load is kept aside and left in place until the next change.
    , m_file(StoreFileOptions{
          documentsFolder, QString::fromUtf16(fileName), StoreFileVariant::simple, true, {}, {}})
{
    if (std::optional<QList<PulseEvent>> loaded = m_file.load())
        m_events = std::move(*loaded);
}

PulseStore::~PulseStore()
{
    m_file.flush();
}

void PulseStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
}

void PulseStore::setEvents(QList<PulseEvent> events)
{
    m_events = std::move(events);
    m_file.save(m_events);
    Q_EMIT eventsChanged();
}

void PulseStore::deleteAll()
{
    setEvents({});
}

void PulseStore::flush()
{
    m_file.flush();
}

QCoro::Task<> PulseStore::syncFromSupabase()
{
    // Newest first, with the id settling equal timestamps, so the same rows come in the same order
    // each time; topClient() depends on list order when counts tie.
    const std::optional<QList<DBPulseEvent>> rows = co_await StoreSync::fetchForUser<DBPulseEvent>(
        this, QString::fromUtf16(table), u"select=*&order=timestamp.desc,id.asc"_s,
        u"PulseStore"_s);
    // No result is kept apart from an empty one: it leaves the events alone, while an empty answer
    // starts the upload.
    if (!rows)
        co_return;
    if (rows->isEmpty()) {
        migrateLocalDataIfNeeded();
        co_return;
    }
    setEvents(StoreSync::records<PulseEvent>(
        *rows, [](const DBPulseEvent& row) { return row.toModel(); }));
}

void PulseStore::migrateLocalDataIfNeeded()
{
    // Each row is made for a user, and m_userId is dereferenced below, so both a user and some
    // events are needed.
    if (!m_userId || m_events.isEmpty())
        return;
    QList<DBPulseEvent> rows;
    rows.reserve(m_events.size());
    for (const PulseEvent& event : std::as_const(m_events))
        rows.append(DBPulseEvent::from(event, *m_userId));
    BackendResult<QByteArray> body = SupabaseManager::encodeRows(rows);
    if (!body)
        return;
    // The insert is started and not awaited, so the sync can finish before it does. The local list
    // is not changed here.
    m_remote.start(SupabaseManager::insertBatchRaw(QString::fromUtf16(table), uniformKeys(*body)));
}

QByteArray PulseStore::uniformKeys(const QByteArray& rows)
{
    // The REST service refuses a bulk insert whose objects have different keys; an absent
    // detail or amount goes as null here (a new row has nothing to keep).
    QJsonArray array = QJsonDocument::fromJson(rows).array();
    // The first pass gathers every key in use, the second fills the gaps: rows with {id, detail}
    // and {id, amount} both leave with id, detail and amount, the absent one being null.
    QSet<QString> keys;
    for (const QJsonValue& row : std::as_const(array)) {
        const QStringList rowKeys = row.toObject().keys();
        for (const QString& key : rowKeys)
            keys.insert(key);
    }
    for (qsizetype i = 0; i < array.size(); ++i) {
        QJsonObject row = array.at(i).toObject();
        for (const QString& key : std::as_const(keys)) {
            if (!row.contains(key))
                row.insert(key, QJsonValue::Null);
        }
        // toObject() gave a copy, so the filled row has to be put back.
        array.replace(i, row);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QDate> PulseStore::localDay(Date instant) const
{
    const QDateTime moment = instant.toDateTime();
    if (!moment.isValid())
        return std::nullopt;
    // The zone decides the day: 23:30 in UTC is already the next day at UTC+1.
    const QDate day = moment.toTimeZone(m_zone).date();
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

QList<PulseEvent> PulseStore::eventsToday() const
{
    QList<PulseEvent> today;
    const std::optional<QDate> now = localDay(m_clock.now());
    if (!now)
        return today;
    for (const PulseEvent& event : m_events) {
        // now holds a day at this point, so an event whose time gives no day cannot match it.
        if (localDay(event.timestamp) == now)
            today.append(event);
    }
    return today;
}

int PulseStore::currentStreak() const
{
    const std::optional<QDate> today = localDay(m_clock.now());
    if (!today)
        return 0;
    // One pass over the list: the days with a completed task.
    QSet<qint64> days;
    for (const PulseEvent& event : m_events) {
        if (event.type != PulseEvent::PulseEventType::taskCompleted)
            continue;
        // The set counts a day once however many tasks it has. Julian day numbers rise by one each
        // day, so the walk below crosses month and year ends by plain subtraction.
        if (const std::optional<QDate> day = localDay(event.timestamp))
            days.insert(day->toJulianDay());
    }
    qint64 day = today->toJulianDay();
    if (!days.contains(day))
        --day; // today may still come
    int count = 0;
    // With today as day 100 and tasks on 99, 98 and 96, the walk starts at 99, counts 99 and 98
    // and stops at the gap on 97: a streak of 2.
    while (days.contains(day)) {
        ++count;
        --day;
    }
    return count;
}

std::optional<QString> PulseStore::topClient() const
{
    QHash<QString, int> counts;
    QString best;
    int bestCount = 0;
    for (const PulseEvent& event : m_events) {
        if (!event.detail || event.detail->isEmpty())
            continue;
        // Events of any type count, and texts must match exactly. For A, B, B, A in list order, A
        // leads with 1, B takes over with 2, and A's second only equals that, so B is returned.
        const int count = ++counts[*event.detail];
        // Strictly greater: the first text to reach the highest count keeps it.
        if (count > bestCount) {
            bestCount = count;
            best = *event.detail;
        }
    }
    // No event had a detail text, so there is no leader to name.
    if (bestCount == 0)
        return std::nullopt;
    return best;
}
