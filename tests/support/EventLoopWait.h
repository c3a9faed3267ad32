#pragma once

#include <QEventLoop>
#include <QTimer>

// Runs a real event loop until the condition holds or the time is up. QTest::qWaitFor sleeps
// 10 ms between its rounds, which adds up where the code under test takes a round a step (a
// chat typed word by word); the secret store's jobs also need a real loop.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 15000)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return condition();
}
