#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"
#include "stores/RecordFile.h"
#include "stores/StoreRemote.h"

#include <QObject>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <optional>

// The account's activity events, mirrored from "pulse_events" into "pulse_events.json", and
// the figures read from them. Days are counted in the user's own time zone.
class PulseStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PulseStore)

public:
    static constexpr const char16_t* fileName = u"pulse_events.json";
    static constexpr const char16_t* table = u"pulse_events";

    explicit PulseStore(const QString& documentsFolder, const Clock& clock = Clock::system(),
                        QTimeZone zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);
    ~PulseStore() override;

    const QList<PulseEvent>& events() const { return m_events; }

    std::optional<QUuid> userId() const { return m_userId; }
    void setUserId(const std::optional<QUuid>& userId);

    // Local wipe: the table is not touched.
    void deleteAll();

    // Replaces the list with the table's rows, or uploads the list when the table has none.
    QCoro::Task<> syncFromSupabase();

    // The events whose time falls on today.
    QList<PulseEvent> eventsToday() const;
    // Consecutive days back from today with a completed task; a today without one does not
    // break the run.
    int currentStreak() const;
    // The most frequent non-empty detail; among equally frequent ones, the first to reach
    // that count in list order.
    std::optional<QString> topClient() const;

    void flush();
    const RemoteWork& remoteWork() const { return m_remote; }

Q_SIGNALS:
    void eventsChanged();
    void userIdChanged();

private:
    void setEvents(QList<PulseEvent> events);
    void migrateLocalDataIfNeeded();
    std::optional<QDate> localDay(Date instant) const;
    static QByteArray uniformKeys(const QByteArray& rows);

    const Clock& m_clock;
    const QTimeZone m_zone;
    RecordFile<PulseEvent> m_file;
    RemoteWork m_remote;
    QList<PulseEvent> m_events;
    std::optional<QUuid> m_userId;
};
