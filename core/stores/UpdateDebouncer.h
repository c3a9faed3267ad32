#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>

#include <functional>

// One waiting remote update per record id: a new update of the same record replaces the
// waiting one, so a burst of edits sends one request with the last state. Cancelling drops
// the waiting send; it never runs.
class UpdateDebouncer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateDebouncer)

public:
    static constexpr int defaultDelayMs = 350;

    // Runs work after a delay, on this object's thread. The default is a single-shot timer;
    // tests keep the work and run it when they choose, so debounce checks need no waiting.
    using Scheduler = std::function<void(int delayMs, std::function<void()> work)>;

    explicit UpdateDebouncer(int delayMs = defaultDelayMs, QObject* parent = nullptr);
    ~UpdateDebouncer() override;

    void schedule(const QUuid& id, std::function<void()> send);
    void cancel(const QUuid& id);
    void cancelAll();
    bool isPending(const QUuid& id) const;
    qsizetype pendingCount() const;

    void setSchedulerForTesting(Scheduler scheduler);

private:
    struct Waiting
    {
        // Which schedule() this is: work scheduled for a replaced or cancelled send does nothing.
        quint64 serial = 0;
        std::function<void()> send;
    };

    void fire(const QUuid& id, quint64 serial);

    int m_delayMs;
    quint64 m_lastSerial = 0;
    QHash<QUuid, Waiting> m_waiting;
    Scheduler m_schedule;
};
