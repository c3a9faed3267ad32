#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>

#include <functional>

class QTimer;

// One waiting remote update per record id: a new update of the same record replaces the
// waiting one, so a burst of edits sends one request with the last state. Cancelling stops
// the timer; the send never runs.
class UpdateDebouncer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateDebouncer)

public:
    static constexpr int defaultDelayMs = 350;

    explicit UpdateDebouncer(int delayMs = defaultDelayMs, QObject* parent = nullptr);
    ~UpdateDebouncer() override;

    void schedule(const QUuid& id, std::function<void()> send);
    void cancel(const QUuid& id);
    void cancelAll();
    bool isPending(const QUuid& id) const;
    qsizetype pendingCount() const;

private:
    struct Waiting
    {
        QTimer* timer = nullptr;
        std::function<void()> send;
    };

    void fire(const QUuid& id);

    int m_delayMs;
    QHash<QUuid, Waiting> m_waiting;
};
