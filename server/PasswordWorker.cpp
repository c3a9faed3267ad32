#include "PasswordWorker.h"

#include "PasswordHash.h"

#include <QThread>

#include <algorithm>

PasswordWorker::PasswordWorker(int threads, int maxQueued, QObject* parent)
    : QObject(parent)
    , m_maxQueued(maxQueued)
{
    m_pool.setMaxThreadCount(std::max(1, threads));
}

PasswordWorker::~PasswordWorker()
{
    // Results posted after this point die with the object's queued events.
    m_pool.waitForDone();
}

int PasswordWorker::defaultThreads()
{
    // Half the cores, at most four: the request thread keeps a core of its own.
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

template <typename Result>
bool PasswordWorker::submit(std::function<Result()> work, std::function<void(Result)> done)
{
    if (m_pending >= m_maxQueued + m_pool.maxThreadCount())
        return false;
    ++m_pending;
    m_pool.start([this, work = std::move(work), done = std::move(done)] {
        Result result = work();
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), done] {
                --m_pending;
                done(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool PasswordWorker::verify(const QString& password, const QString& stored,
                            std::function<void(bool)> done)
{
    return submit<bool>([password, stored] { return PasswordHash::verify(password, stored); },
                        std::move(done));
}

bool PasswordWorker::make(const QString& password, int iterations,
                          std::function<void(QString)> done)
{
    return submit<QString>(
        [password, iterations] { return PasswordHash::make(password, iterations); },
        std::move(done));
}
