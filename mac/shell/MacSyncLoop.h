#pragma once

#include "models/Date.h"

#include <QCoroTask>
#include <QObject>

class AuthStore;
class CalendarEventStore;
class Clock;
class MacSync;
class QTimer;

// The 30-second loop: after each wait, while someone is signed in, it renews the session
// once more than 2,700 s have passed since it started or last tried, then runs a full sync
// and the calendar sync. The wait counts from the end of one pass to the start of the next.
class MacSyncLoop final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacSyncLoop)

public:
    static constexpr int passIntervalMs = 30'000;
    static constexpr double refreshAfterSeconds = 2700;

    MacSyncLoop(AuthStore& auth, MacSync& sync, CalendarEventStore& calendar, const Clock& clock,
                QObject* parent = nullptr);
    ~MacSyncLoop() override;

    // Sets the last-refresh time to now and starts the first wait.
    void start();
    // Ends the loop. A wait in progress is cut short and its pass still runs; no wait follows.
    void cancel();
    bool isRunning() const { return m_running; }
    bool isWaiting() const;

    // Tests: a shorter wait.
    void setIntervalForTesting(int milliseconds);
    // One pass without its wait (tests drive the loop this way too).
    QCoro::Task<> runPass();

    const Date& lastRefresh() const { return m_lastRefresh; }
    int refreshAttempts() const { return m_refreshAttempts; }
    int passes() const { return m_passes; }

signals:
    void passFinished();

private:
    void scheduleWait();
    QCoro::Task<> passThenContinue();

    AuthStore& m_auth;
    MacSync& m_sync;
    CalendarEventStore& m_calendar;
    const Clock& m_clock;
    QTimer* m_timer;
    Date m_lastRefresh;
    bool m_running = false;
    bool m_cancelled = false;
    int m_refreshAttempts = 0;
    int m_passes = 0;
};
