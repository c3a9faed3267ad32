#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <coroutine>
#include <memory>
#include <type_traits>
#include <utility>

namespace OffThreadDetail {

// Resumes the awaiting coroutine on the owner's thread once the future finishes. The watcher
// is a child of the owner: when the owner goes first, the watcher goes with it and the
// coroutine is never resumed (its frame stays suspended rather than touch a dead owner).
template <typename R>
class OwnerAwaiter
{
public:
    OwnerAwaiter(QObject* owner, QFuture<R> future)
        : m_owner(owner)
        , m_future(std::move(future))
    {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto* watcher = new QFutureWatcher<R>(m_owner);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, awaiting] {
            watcher->deleteLater();
            awaiting.resume();
        });
        watcher->setFuture(m_future);
    }

    R await_resume()
    {
        if constexpr (!std::is_void_v<R>)
            return m_future.takeResult();
    }

private:
    QObject* m_owner;
    QFuture<R> m_future;
};

template <typename R>
QCoro::Task<R> awaitOnOwner(QObject* owner, QFuture<R> future)
{
    co_return co_await OwnerAwaiter<R>(owner, std::move(future));
}

} // namespace OffThreadDetail

// Runs `work` on the pool (the global one by default) and resumes the awaiting coroutine on
// the owner's thread with its result; never resumes once the owner is destroyed. Call it on
// the owner's thread. `work` must not touch the owner: it runs on another thread.
template <typename F, typename R = std::invoke_result_t<std::decay_t<F>&>>
QCoro::Task<R> runOffThread(QObject* owner, F&& work, QThreadPool* pool = nullptr)
{
    Q_ASSERT(owner && owner->thread() == QThread::currentThread());
    // The promise and the job are shared so the runnable stays copyable for QThreadPool.
    struct Job
    {
        std::decay_t<F> work;
        QPromise<R> promise;
    };
    auto job = std::make_shared<Job>(Job{std::forward<F>(work), QPromise<R>()});
    QFuture<R> future = job->promise.future();
    job->promise.start();
    (pool ? pool : QThreadPool::globalInstance())->start([job]() mutable {
        if constexpr (std::is_void_v<R>)
            job->work();
        else
            job->promise.addResult(job->work());
        job->promise.finish();
        // The job is released here, on the worker, together with what it captured.
        job.reset();
    });
    return OffThreadDetail::awaitOnOwner<R>(owner, std::move(future));
}
