/*
 * Holds the calendar events in memory, mirrors them to a local file and passes changes on to a
 * remote table. A local edit builds a new list, hands it to setEvents, which assigns, saves and
 * signals, and then gives the same record to m_remote, so the screen and the file do not wait for
 * the network. Sync runs the other way: rows are fetched, turned into records, merged with the
 * list held at that moment, sorted and stored through setEvents as well. Saves that are skipped
 * for want of disk space are reported back from the file's thread by a queued call.
 */
#include "stores/CalendarEventStore.h"

#include "backend/ServerClock.h"
#include "backend/StorageManager.h"
#include "stores/CalendarDays.h"
#include "stores/StoreSync.h"
#include "stores/WorkRows.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// The callbacks are moved into the options, which RecordFile keeps for later saves, so whatever
// they capture must live as long as the file object.
StoreFileOptions fileOptions(const QString& folder, CalendarEventStore::SpaceQuery space,
                             std::function<void()> skipped)
{
    // An empty std::function throws when called, so the default is put in here, before the options
    // are built.
    if (!space)
        space = [] {
            return StorageManager::availableDiskSpace();
        };
    return StoreFileOptions{folder,
                            QString::fromUtf16(CalendarEventStore::fileName),
                            StoreFileVariant::simple,
                            true,
                            {},
                            std::move(space),
                            std::move(skipped)};
}

} // namespace

CalendarEventStore::CalendarEventStore(const QString& documentsFolder, const Clock& clock,
                                       SpaceQuery availableSpace, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_file(fileOptions(documentsFolder, std::move(availableSpace),
                         [this] {
                             // From the file's thread; the store outlives its writes (flushed
                             // before it goes), and a queued call to a deleted store is dropped.
                             QMetaObject::invokeMethod(
                                 this, [this] { reportSkippedSaves(); }, Qt::QueuedConnection);
                         }))
    , m_remote(table, clock)
{
    // Assigned directly rather than through setEvents: what was just read needs no writing back,
    // and no listener can be connected yet. When nothing loads, the list stays empty.
    if (std::optional<QList<CalendarEventItem>> loaded = m_file.load())
        m_events = std::move(*loaded);
    m_remote.keepDiscardsIn(documentsFolder);
}

CalendarEventStore::~CalendarEventStore()
{
    // The file's skip callback captures this store, so writes are finished here while the members
    // still exist.
    m_file.flush();
}

void CalendarEventStore::setEvents(QList<CalendarEventItem> events)
{
    // The list is replaced before the signal goes out, so a slot that reads events() sees the new
    // one.
    m_events = std::move(events);
    m_file.save(m_events);
    Q_EMIT eventsChanged();
}

void CalendarEventStore::reportSkippedSaves()
{
    // The warning is logged at each report, while the flag below lets the signal through a single
    // time in the life of this store.
    qWarning().noquote() << u"CalendarEventStore save skipped: the disk is nearly full, so "
                            u"calendar changes are kept in memory only"_s;
    if (m_lowSpaceReported)
        return;
    m_lowSpaceReported = true;
    Q_EMIT savesSkippedForLowSpace();
}

void CalendarEventStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
}

void CalendarEventStore::addEvent(const CalendarEventItem& event)
{
    CalendarEventItem copy = event;
    // The stamped copy is what goes into both the list and the remote insert, so the two sides
    // start with the same updatedAt.
    copy.updatedAt = ServerClock::stamp(m_clock);
    QList<CalendarEventItem> next = m_events;
    next.prepend(copy);
    setEvents(std::move(next));
    m_remote.insert(m_userId, copy);
}

void CalendarEventStore::updateEvent(const CalendarEventItem& event)
{
    // An id that is not in the list falls through the loop: nothing is saved, signalled or sent.
    for (qsizetype i = 0; i < m_events.size(); ++i) {
        if (m_events.at(i).id != event.id)
            continue;
        CalendarEventItem copy = event;
        // The stamp is given the time of the stored record, not that of the caller's copy, which
        // may have been taken before an earlier edit.
        copy.updatedAt = ServerClock::stamp(m_clock, m_events.at(i).updatedAt);
        QList<CalendarEventItem> next = m_events;
        next[i] = copy;
        setEvents(std::move(next));
        m_remote.update(m_userId, copy);
        return;
    }
}

void CalendarEventStore::deleteEvent(const CalendarEventItem& event)
{
    // Taken first: the caller may hand in a record from the list this replaces.
    const QUuid id = event.id;
    QList<CalendarEventItem> next = m_events;
    // A list without this id still goes through the save, the signal and the remote removal, so a
    // delete can be repeated.
    next.removeIf([&id](const CalendarEventItem& e) { return e.id == id; });
    setEvents(std::move(next));
    m_remote.remove(m_userId, id);
}

void CalendarEventStore::deleteAll()
{
    setEvents({});
    m_remote.discards().clear();
}

QList<CalendarEventItem> CalendarEventStore::eventsForDate(Date date) const
{
    QList<CalendarEventItem> out;
    for (const CalendarEventItem& e : m_events) {
        // The day depends on m_zone: an event at 23:30 UTC on 3 May is on 4 May in a UTC+2 zone,
        // so there it is returned for 4 May and not for 3 May.
        if (CalendarDays::sameDay(e.date, date, m_zone))
            out.append(e);
    }
    return out;
}

QList<CalendarEventItem> CalendarEventStore::events(const QUuid& clientId) const
{
    QList<CalendarEventItem> out;
    for (const CalendarEventItem& e : m_events) {
        if (e.clientId == clientId)
            out.append(e);
    }
    return out;
}

void CalendarEventStore::flush()
{
    m_file.flush();
}

QCoro::Task<> CalendarEventStore::syncFromSupabase()
{
    const std::optional<StoreSync::Fetched<DBCalendarEvent>> split =
        co_await StoreSync::fetchLive<DBCalendarEvent>(this, QString::fromUtf16(table),
                                                       u"CalendarEventStore"_s);
    // Without a fetch result the sync ends here, leaving the list and the file as they were.
    if (!split)
        co_return;
    const QList<CalendarEventItem> remote =
        StoreSync::records<CalendarEventItem>(split->live, [this](const DBCalendarEvent& row) {
            return WorkRows::toRecord(row, m_clock);
        });

    // Tombstoned events are dropped inside the merge, so the list is assigned once.
    QList<CalendarEventItem> merged =
        StoreSync::mergeAndPushAll(
            m_remote, m_userId, m_events, remote, *split,
            [this](const CalendarEventItem& event) { m_remote.update(m_userId, event); })
            .all();
    // Sorted by the event's own date, not by updatedAt. addEvent puts a new event first whatever
    // its date, and this sort moves it to its place.
    StoreMerge::sortLatestFirst(
        merged, [](const CalendarEventItem& e) { return std::optional<Date>(e.date); });
    setEvents(std::move(merged));
}

void CalendarEventStore::discardUnsentChanges(const QList<SyncOutbox::Op>& discarded)
{
    setEvents(m_remote.discardUnsent(m_events, discarded));
}
