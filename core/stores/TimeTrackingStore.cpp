/*
 * Keeps the user's time entries with at most one active timer, saves them to a file and mirrors
 * changes to the remote table. The running entry exists twice: in the list, where its duration
 * stays 0 until the stop, and as m_activeEntry, whose duration the one-second tick refreshes.
 * Elapsed time is derived from the start instant and the clock, never from counted ticks.
 * Starting, stopping and discarding change the list through setEntries(), then the remote side.
 * The day and week queries work in m_zone and leave out running entries.
 */
#include "stores/TimeTrackingStore.h"

#include "backend/ServerClock.h"
#include "models/Uuid.h"
#include "stores/CalendarDays.h"
#include "stores/StoreSync.h"
#include "stores/WorkRows.h"

#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>

using namespace Qt::StringLiterals;

TimeTrackingStore::TimeTrackingStore(const QString& documentsFolder, const Clock& clock,
                                     QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_file(StoreFileOptions{documentsFolder,
                              QString::fromUtf16(fileName),
                              StoreFileVariant::simple,
                              false,
                              u"TimeTrackingStore"_s,
                              {}})
    // Deletes go signed in or not, so an entry thrown away offline is also gone remotely once
    // the queue replays.
    , m_remote(table, clock, RemoteDeletes::always)
{
    if (std::optional<QList<TimeEntry>> loaded = m_file.load())
        m_entries = std::move(*loaded);
    m_remote.keepDiscardsIn(documentsFolder);
    // A timer that was running at the last quit keeps counting from its stored start.
    for (const TimeEntry& entry : std::as_const(m_entries)) {
        if (!entry.isRunning)
            continue;
        // The first running entry in list order becomes the active one. Its start may be empty;
        // tick() then does nothing and stopTimer() falls back to the entry's date.
        m_activeEntry = entry;
        m_timerStartDate = entry.startTime;
        startTimerUpdates();
        break;
    }
}

TimeTrackingStore::~TimeTrackingStore()
{
    m_file.flush();
}

bool TimeTrackingStore::isTimerScheduled() const
{
    return m_timer && m_timer->isActive();
}

void TimeTrackingStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
}

void TimeTrackingStore::setEntries(QList<TimeEntry> entries)
{
    m_entries = std::move(entries);
    m_file.save(m_entries);
    // A change made while an edit is being announced is no longer that one edit.
    m_edit.reset();
    Q_EMIT entriesChanged();
}

void TimeTrackingStore::startTimer(const TimerStart& start)
{
    // The old timer is finished and saved first, as m_activeEntry has room for only one.
    if (m_activeEntry)
        stopTimer();
    const Date now = m_clock.now();
    TimeEntry entry;
    entry.id = Uuid::random();
    entry.description = start.description;
    entry.duration = 0;
    entry.date = now;
    entry.startTime = now;
    entry.clientId = start.clientId;
    entry.clientName = start.clientName;
    entry.projectId = start.projectId;
    entry.projectName = start.projectName;
    entry.taskId = start.taskId;
    entry.taskTitle = start.taskTitle;
    entry.hourlyRate = start.hourlyRate;
    entry.isBillable = start.isBillable;
    entry.isRunning = true;
    entry.updatedAt = ServerClock::stamp(m_clock);

    // Set before the list is replaced, so listeners to entriesChanged already find the new timer
    // active.
    m_activeEntry = entry;
    m_timerStartDate = now;
    QList<TimeEntry> next = m_entries;
    next.prepend(entry);
    setEntries(std::move(next));
    m_remote.insert(m_userId, entry);
    startTimerUpdates();
    Q_EMIT activeEntryChanged();
}

// Turns the active entry into a finished one, writes it over its list copy and sends it. Started
// at 10:00:00 and stopped at 10:25:00, it gets a duration of 1500 seconds. Listeners to
// entriesChanged still see the entry as active here; activeEntryChanged follows from clearTimer().
void TimeTrackingStore::stopTimer()
{
    if (!m_activeEntry)
        return;
    stopTimerUpdates();
    const Date now = m_clock.now();
    // A running entry read back without its start instant still stops, counted from when
    // the stretch began, so the timer can never be stuck running.
    const Date started =
        m_timerStartDate.value_or(m_activeEntry->startTime.value_or(m_activeEntry->date));
    TimeEntry finished = *m_activeEntry;
    finished.endTime = now;
    // The clock may have been set back since the start; the duration then becomes 0 rather than
    // negative.
    finished.duration = std::max(0.0, now.secondsSince(started));
    finished.isRunning = false;
    finished.updatedAt = ServerClock::stamp(m_clock, finished.updatedAt);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id != finished.id)
            continue;
        QList<TimeEntry> next = m_entries;
        next[i] = finished;
        setEntries(std::move(next));
        m_remote.update(m_userId, finished);
        break;
    }
    // Runs even when the list held no such entry, so the timer ends in either case.
    clearTimer();
}

void TimeTrackingStore::discardTimer()
{
    if (!m_activeEntry)
        return;
    stopTimerUpdates();
    // Copied before the list changes and the active entry is reset, as both the filter and the
    // remote delete need it.
    const QUuid id = m_activeEntry->id;
    QList<TimeEntry> next = m_entries;
    next.removeIf([&id](const TimeEntry& e) { return e.id == id; });
    setEntries(std::move(next));
    m_remote.remove(m_userId, id);
    clearTimer();
}

QString TimeTrackingStore::formattedCurrentDuration() const
{
    // A throwaway entry, filled only to borrow the entries' own duration format.
    TimeEntry elapsed;
    elapsed.duration = currentDuration();
    return elapsed.formattedDuration();
}

// Computed afresh on each call, so late or missed ticks lose no time. Without a start instant it
// is 0.
double TimeTrackingStore::currentDuration() const
{
    return m_timerStartDate ? m_clock.now().secondsSince(*m_timerStartDate) : 0.0;
}

void TimeTrackingStore::updateEntry(const TimeEntry& entry)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id != entry.id)
            continue;
        // Copied before the exchange below, since the caller's reference may point at the very
        // entry being replaced.
        TimeEntry copy = entry;
        copy.updatedAt = ServerClock::stamp(m_clock, m_entries.at(i).updatedAt);
        // In place: a copy of every entry for one edit cost more than the rest of the edit.
        TimeEntry before = std::exchange(m_entries[i], copy);
        m_file.save(m_entries);
        // Holds the index and the former entry only while the signal runs, so a listener can
        // handle one changed entry instead of the whole list. A listener that calls setEntries()
        // clears it early.
        m_edit = EntryEdit{i, std::move(before)};
        Q_EMIT entriesChanged();
        m_edit.reset();
        // Sends the local copy, not m_entries[i]: a listener may have replaced the list during the
        // signal.
        m_remote.update(m_userId, copy);
        return;
    }
}

void TimeTrackingStore::deleteEntry(const TimeEntry& entry)
{
    // Taken first: the caller may hand in a record from the list this replaces.
    const QUuid id = entry.id;
    // The running entry must go through discardTimer(); removing it from the list alone would
    // leave the timer ticking for an entry that is gone.
    if (m_activeEntry && m_activeEntry->id == id) {
        discardTimer();
        return;
    }
    QList<TimeEntry> next = m_entries;
    next.removeIf([&id](const TimeEntry& e) { return e.id == id; });
    setEntries(std::move(next));
    m_remote.remove(m_userId, id);
}

void TimeTrackingStore::deleteAll()
{
    // The timer goes first, so no active entry is left when the empty list is announced. No remote
    // deletes are sent for the entries.
    if (m_activeEntry) {
        stopTimerUpdates();
        clearTimer();
    }
    setEntries({});
    m_remote.discards().clear();
}

std::optional<std::pair<Date, Date>> TimeTrackingStore::todayBounds() const
{
    // Today's bounds once, then one comparison per entry: moving every entry's date into the
    // zone cost more than all the rest of the Time section's work over years of entries.
    const QDate today = CalendarDays::dayOf(m_clock.now(), m_zone);
    if (!today.isValid())
        return std::nullopt;
    const QDateTime start = today.startOfDay(m_zone);
    // Taken as the start of the next day rather than 24 hours on, because a day with a clock
    // change lasts 23 or 25 hours in many zones.
    const QDateTime end = today.addDays(1).startOfDay(m_zone);
    if (!start.isValid() || !end.isValid())
        return std::nullopt;
    return std::pair(Date::fromUnixSeconds(static_cast<double>(start.toMSecsSinceEpoch()) / 1000.0),
                     Date::fromUnixSeconds(static_cast<double>(end.toMSecsSinceEpoch()) / 1000.0));
}

std::optional<Date> TimeTrackingStore::thisWeekStart() const
{
    const QDate today = CalendarDays::dayOf(m_clock.now(), m_zone);
    if (!today.isValid())
        return std::nullopt;
    const int firstDay = static_cast<int>(QLocale::system().firstDayOfWeek());
    // Both numbers run from 1 for Monday to 7 for Sunday, and the added 7 keeps the remainder from
    // going negative. On a Wednesday (3), a week starting on Monday goes back (3 - 1 + 7) % 7 = 2
    // days, and one starting on Sunday (3 - 7 + 7) % 7 = 3 days.
    const int back = (today.dayOfWeek() - firstDay + 7) % 7;
    const QDateTime start = today.addDays(-back).startOfDay(m_zone);
    if (!start.isValid())
        return std::nullopt;
    return Date::fromUnixSeconds(static_cast<double>(start.toMSecsSinceEpoch()) / 1000.0);
}

QList<TimeEntry> TimeTrackingStore::todayEntries() const
{
    const std::optional<std::pair<Date, Date>> bounds = todayBounds();
    if (!bounds)
        return {};
    const auto [from, to] = *bounds;
    QList<TimeEntry> out;
    for (const TimeEntry& e : m_entries) {
        // The end is exclusive: an entry dated exactly at the next midnight counts for tomorrow
        // alone.
        if (!e.isRunning && e.date >= from && e.date < to)
            out.append(e);
    }
    return out;
}

// Sums finished entries only; the time of a running timer is not in it until it stops.
double TimeTrackingStore::todayTotalDuration() const
{
    double total = 0;
    for (const TimeEntry& e : todayEntries())
        total += e.duration;
    return total;
}

QList<TimeEntry> TimeTrackingStore::thisWeekEntries() const
{
    const std::optional<Date> weekStart = thisWeekStart();
    if (!weekStart)
        return {};
    QList<TimeEntry> out;
    for (const TimeEntry& e : m_entries) {
        // Only a lower bound is tested, so the week has no end here.
        if (!e.isRunning && e.date >= *weekStart)
            out.append(e);
    }
    return out;
}

double TimeTrackingStore::thisWeekTotalDuration() const
{
    double total = 0;
    for (const TimeEntry& e : thisWeekEntries())
        total += e.duration;
    return total;
}

// Groups the finished entries by the start of their day in m_zone. The map sorts its keys upwards
// and is read backwards, so the latest day comes first; within a day the entries keep their list
// order. An entry whose day cannot be determined is left out.
QList<TimeTrackingStore::DayEntries> TimeTrackingStore::entriesByDate() const
{
    std::map<double, QList<TimeEntry>> groups;
    for (const TimeEntry& e : m_entries) {
        if (e.isRunning)
            continue;
        const std::optional<Date> day = CalendarDays::startOfDay(e.date, m_zone);
        if (!day)
            continue;
        groups[day->secondsSinceReference()].append(e);
    }
    QList<DayEntries> out;
    out.reserve(static_cast<qsizetype>(groups.size()));
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        out.append(DayEntries{Date(it->first), it->second});
    return out;
}

void TimeTrackingStore::tick()
{
    // Without a start instant there is nothing to count from, so the stored duration stays as it
    // is.
    if (!m_activeEntry || !m_timerStartDate)
        return;
    // Changes the active copy only: nothing is saved or sent each second.
    m_activeEntry->duration = m_clock.now().secondsSince(*m_timerStartDate);
    Q_EMIT activeEntryChanged();
}

void TimeTrackingStore::flush()
{
    m_file.flush();
}

void TimeTrackingStore::startTimerUpdates()
{
    // Ends an earlier QTimer first, so two never tick at once.
    stopTimerUpdates();
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TimeTrackingStore::tick);
    m_timer->start();
}

void TimeTrackingStore::stopTimerUpdates()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // Deleted later, not at once: a listener to activeEntryChanged may stop the timer from within
    // its own timeout. The pointer is cleared right away, so isTimerScheduled() is correct before
    // the object is gone.
    m_timer->deleteLater();
    m_timer = nullptr;
}

void TimeTrackingStore::clearTimer()
{
    m_activeEntry.reset();
    m_timerStartDate.reset();
    Q_EMIT activeEntryChanged();
}

QCoro::Task<> TimeTrackingStore::syncFromSupabase()
{
    const std::optional<StoreSync::Fetched<DBTimeEntry>> split =
        co_await StoreSync::fetchLive<DBTimeEntry>(
            this, QString::fromUtf16(table), u"TimeTrackingStore"_s, StoreSync::Failure::logged);
    // No result can also mean that the store was destroyed during the wait, so no member may be
    // touched here.
    if (!split)
        co_return;
    const QList<TimeEntry> remote = StoreSync::records<TimeEntry>(
        split->live, [](const DBTimeEntry& row) { return WorkRows::toRecord(row); });
    // Called only while the merge below runs. Nothing is awaited after the fetch, so m_userId is
    // still the user the rows were fetched for.
    const auto update = [this](const TimeEntry& entry) {
        m_remote.update(m_userId, entry);
    };
    // The tombstoned ids go into the merge itself, and an empty table takes the same path: local
    // entries it lacks are sent as missing ones.
    QList<TimeEntry> merged =
        StoreSync::mergeAndPushAll(m_remote, m_userId, m_entries, remote, *split, update).all();
    // The merged list is put in date order as a whole, unlike a local start, which just prepends.
    StoreMerge::sortLatestFirst(merged,
                                [](const TimeEntry& e) { return std::optional<Date>(e.date); });
    setEntries(std::move(merged));
}

void TimeTrackingStore::discardUnsentChanges(const QList<SyncOutbox::Op>& discarded)
{
    // Goes through setEntries(), so the remaining list is saved and announced even when no entry
    // was dropped.
    setEntries(m_remote.discardUnsent(m_entries, discarded));
}
