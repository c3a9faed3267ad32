#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

// Runs the slow password key derivations on a few worker threads, so a burst of sign-ins never
// holds up the requests of other users; each result comes back on the server's thread.
class PasswordWorker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordWorker)

public:
    // `maxQueued` bounds the derivations waiting for a thread; past it, submit calls fail.
    PasswordWorker(int threads, int maxQueued, QObject* parent = nullptr);
    ~PasswordWorker() override;

    // false (and `done` is never called) when too much work waits already.
    bool verify(const QString& password, const QString& stored, std::function<void(bool)> done);
    bool make(const QString& password, int iterations, std::function<void(QString)> done);

    static int defaultThreads();

private:
    template <typename Result>
    bool submit(std::function<Result()> work, std::function<void(Result)> done);

    QThreadPool m_pool;
    int m_maxQueued;
    int m_pending = 0;
};
