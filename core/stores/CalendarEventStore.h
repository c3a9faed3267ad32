#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"
#include "stores/RecordFile.h"
#include "stores/StoreRemote.h"

#include <QObject>
#include <QTimeZone>

#include <QCoroTask>

#include <functional>
#include <optional>

// The user's calendar events: "calendarEvents.json" (simple, silent but for saves skipped
// when the disk is nearly full), table "calendar_events". Local-only events are posted one
// by one on sync.
class CalendarEventStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarEventStore)

public:
    static constexpr const char16_t* fileName = u"calendarEvents.json";
    static constexpr const char16_t* table = u"calendar_events";

    using SpaceQuery = std::function<std::optional<qint64>()>;

    // `availableSpace` reports the free bytes of the Documents volume (the storage service's
    // answer when not given); it is asked on the file's worker thread.
    explicit CalendarEventStore(const QString& documentsFolder,
                                const Clock& clock = Clock::system(),
                                SpaceQuery availableSpace = {}, QObject* parent = nullptr);
    ~CalendarEventStore() override;

    const QList<CalendarEventItem>& events() const { return m_events; }
    void setEvents(QList<CalendarEventItem> events);

    std::optional<QUuid> userId() const { return m_userId; }
    void setUserId(const std::optional<QUuid>& userId);
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

    void addEvent(const CalendarEventItem& event);
    // Replaces the event with the same id (stamped now) and sends it.
    void updateEvent(const CalendarEventItem& event);
    void deleteEvent(const CalendarEventItem& event);
    void deleteAll();
    // Events whose date is on the day of `date`; recurrence is not expanded.
    QList<CalendarEventItem> eventsForDate(Date date) const;
    QList<CalendarEventItem> events(const QUuid& clientId) const;

    QCoro::Task<> syncFromSupabase();

    void flush();
    const RemoteWork& remoteWork() const { return m_remote.work(); }
    // "Sign out and discard" of the queued changes: drops the events whose create was
    // discarded; the next sync takes the server's copy of the others
    // they touched.
    void discardUnsentChanges(const QList<SyncOutbox::Op>& discarded);

Q_SIGNALS:
    void eventsChanged();
    void userIdChanged();
    // Emitted once, the first time a save is skipped because the disk is nearly full: the
    // changes stay in memory only, and the user should be told.
    void savesSkippedForLowSpace();

private:
    // On the GUI thread, each time saves start being skipped for want of space.
    void reportSkippedSaves();

    const Clock& m_clock;
    RecordFile<CalendarEventItem> m_file;
    RecordWrites<CalendarEventItem> m_remote;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QList<CalendarEventItem> m_events;
    std::optional<QUuid> m_userId;
    bool m_lowSpaceReported = false;
};
