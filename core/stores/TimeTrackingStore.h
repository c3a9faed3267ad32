#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"
#include "stores/RecordFile.h"
#include "stores/StoreRemote.h"

#include <QObject>
#include <QTimeZone>

#include <QCoroTask>

#include <optional>
#include <utility>

class QTimer;

// Time entries and the one running timer: "time_entries.json" (simple, printing), table
// "time_entries". A running entry stays in the list as it started (duration 0); only the
// in-memory activeEntry follows the clock, once a second.
class TimeTrackingStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeTrackingStore)

public:
    static constexpr const char16_t* fileName = u"time_entries.json";
    static constexpr const char16_t* table = u"time_entries";

    struct DayEntries
    {
        Date date; // the start of the day
        QList<TimeEntry> entries;
    };

    struct TimerStart
    {
        QString description;
        std::optional<QUuid> clientId;
        std::optional<QString> clientName;
        std::optional<QUuid> projectId;
        std::optional<QString> projectName;
        std::optional<QUuid> taskId;
        std::optional<QString> taskTitle;
        std::optional<double> hourlyRate;
        bool isBillable = false;
    };

    // Loads the file and resumes a timer that was running when the application last quit.
    explicit TimeTrackingStore(const QString& documentsFolder, const Clock& clock = Clock::system(),
                               QObject* parent = nullptr);
    ~TimeTrackingStore() override;

    const QList<TimeEntry>& entries() const { return m_entries; }
    std::optional<TimeEntry> activeEntry() const { return m_activeEntry; }
    std::optional<Date> timerStartDate() const { return m_timerStartDate; }
    bool isTimerScheduled() const;

    std::optional<QUuid> userId() const { return m_userId; }
    void setUserId(const std::optional<QUuid>& userId);
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

    void startTimer(const TimerStart& start);
    void stopTimer();
    void discardTimer();
    // "mm:ss", or "h:mm:ss" from an hour on.
    QString formattedCurrentDuration() const;
    // Seconds the running timer has run, 0 with none running.
    double currentDuration() const;

    void updateEntry(const TimeEntry& entry);
    // While entriesChanged is being emitted for one entry edited in place by updateEntry: its
    // index in entries() and the entry as it was. Empty during any other change, so a view
    // can mend one row instead of rebuilding from all entries.
    struct EntryEdit
    {
        qsizetype index = -1;
        TimeEntry before;
    };
    const std::optional<EntryEdit>& currentEdit() const { return m_edit; }
    void deleteEntry(const TimeEntry& entry);
    // Local wipe. A running timer is dropped here only: no row is deleted on the backend.
    void deleteAll();

    // Today's span, and the start of this week, in the store's zone: what the two totals
    // count from. None when the zone cannot place them.
    std::optional<std::pair<Date, Date>> todayBounds() const;
    std::optional<Date> thisWeekStart() const;
    QList<TimeEntry> todayEntries() const;
    double todayTotalDuration() const;
    QList<TimeEntry> thisWeekEntries() const;
    double thisWeekTotalDuration() const;
    QList<DayEntries> entriesByDate() const;

    QCoro::Task<> syncFromSupabase();

    // The tick, for tests that move a fixed clock.
    void tick();
    void flush();
    const RemoteWork& remoteWork() const { return m_remote.work(); }
    // "Sign out and discard" of the queued changes: drops the time entries whose create was
    // discarded; the next sync takes the server's copy of the others
    // they touched.
    void discardUnsentChanges(const QList<SyncOutbox::Op>& discarded);

Q_SIGNALS:
    void entriesChanged();
    void activeEntryChanged();
    void userIdChanged();

private:
    void setEntries(QList<TimeEntry> entries);
    void startTimerUpdates();
    void stopTimerUpdates();
    void clearTimer();

    const Clock& m_clock;
    RecordFile<TimeEntry> m_file;
    RecordWrites<TimeEntry> m_remote;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QList<TimeEntry> m_entries;
    std::optional<QUuid> m_userId;
    std::optional<TimeEntry> m_activeEntry;
    std::optional<Date> m_timerStartDate;
    std::optional<EntryEdit> m_edit;
    QTimer* m_timer = nullptr;
};
