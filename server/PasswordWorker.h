#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>

// Runs the slow password key derivations on a few worker threads, so a burst of sign-ins never
// holds up the requests of other users; each result comes back on the server's thread.
// The work is shared out by client address: a free thread takes the next derivation of the
// address with the fewest running, and the longest unserved among those, so a flood from some
// addresses delays another's by about one derivation, not by the flood's length.
class PasswordWorker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordWorker)

public:
    // `maxQueued` bounds the derivations waiting for a thread. Past it, a newcomer from an
    // address holding few of them takes the place of the newest of the address holding most.
    PasswordWorker(int threads, int maxQueued, QObject* parent = nullptr);
    ~PasswordWorker() override;

    // Exactly one of `done` and `refused` is called: `refused` (perhaps at once) when there is
    // no room for the work.
    void verify(const QString& address, const QString& password, const QString& stored,
                std::function<void(bool)> done, std::function<void()> refused);
    void make(const QString& address, const QString& password, int iterations,
              std::function<void(QString)> done, std::function<void()> refused);

    static int defaultThreads();

private:
    struct Job
    {
        std::function<void()> work;    // on a worker thread
        std::function<void()> deliver; // then on this object's thread
        std::function<void()> refused;
    };
    struct Address
    {
        std::deque<Job> waiting;
        int running = 0;
        quint64 lastStart = 0; // 0: never served
    };

    void submit(const QString& address, Job job);
    // Hands waiting work to free threads.
    void dispatch();

    QThreadPool m_pool;
    int m_threads;
    int m_maxQueued;
    int m_running = 0;
    int m_waiting = 0;
    quint64 m_starts = 0;
    QHash<QString, Address> m_addresses; // those with work waiting or running
};
