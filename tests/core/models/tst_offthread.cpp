/*
 * Checks that work given to runOffThread runs on a pool thread, that the awaiting coroutine
 * resumes on the owner's thread, and that it never resumes once the owner is gone. The tests start
 * small detached coroutines and hand each one a Probe, which the work and the resumed coroutine
 * fill in. They spin the event loop until a probe reports a resume and only then read its other
 * fields.
 */
#include "TestMain.h"
#include "models/OffThread.h"
#include "models/TaskJoin.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// What an awaiting coroutine saw when (if ever) it resumed.
struct Probe
{
    // Atomic because the work writes it from a pool thread; the other fields are set by the
    // coroutine after it resumes.
    std::atomic<QThread*> workThread = nullptr;
    QThread* resumedOn = nullptr;
    std::optional<int> result;
    bool resumed = false;
};

// The work is made by the caller: no lambda inside a coroutine (GCC 12 mishandles them).
template <typename F>
QCoro::Task<> awaitInto(QObject* owner, F work, QThreadPool* pool, Probe* probe)
{
    probe->result = co_await runOffThread(owner, std::move(work), pool);
    probe->resumedOn = QThread::currentThread();
    // Set last, since the tests wait for this flag before they read the rest.
    probe->resumed = true;
}

template <typename F>
QCoro::Task<> awaitVoidInto(QObject* owner, F work, QThreadPool* pool, Probe* probe)
{
    co_await runOffThread(owner, std::move(work), pool);
    probe->resumedOn = QThread::currentThread();
    probe->resumed = true;
}

} // namespace

class TestOffThread : public QObject
{
    Q_OBJECT

private slots:
    void resumesOnTheOwnersThreadWithTheResult()
    {
        QObject owner;
        QThreadPool pool;
        Probe probe;
        Probe* const p = &probe;
        startDetached(awaitInto(
            &owner,
            [p] {
                p->workThread = QThread::currentThread();
                return 42;
            },
            &pool, p));
        QTRY_VERIFY(probe.resumed);
        QCOMPARE(probe.result, std::optional<int>(42));
        QCOMPARE(probe.resumedOn, QCoreApplication::instance()->thread());
        QVERIFY(probe.workThread.load() != nullptr);
        QVERIFY(probe.workThread.load() != QCoreApplication::instance()->thread());
    }

    void voidWorkResumesToo()
    {
        QObject owner;
        Probe probe;
        Probe* const p = &probe;
        // The pool is null here, and the work must still leave the main thread.
        startDetached(awaitVoidInto(
            &owner, [p] { p->workThread = QThread::currentThread(); }, nullptr, p));
        QTRY_VERIFY(probe.resumed);
        QCOMPARE(probe.resumedOn, QCoreApplication::instance()->thread());
        QVERIFY(probe.workThread.load() != QCoreApplication::instance()->thread());
    }

    void neverResumesIntoADestroyedOwner()
    {
        QThreadPool pool;
        QSemaphore gate;
        auto owner = std::make_unique<QObject>();
        Probe gone;
        startDetached(awaitInto(
            owner.get(),
            [&gate] {
                // Holds the work in the pool until the owner has been destroyed, so its result can
                // only arrive too late.
                gate.acquire();
                return 1;
            },
            &pool, &gone));
        owner.reset();
        gate.release();
        QVERIFY(pool.waitForDone(5000));
        // A live owner's task started after it resumes, so every event the first could
        // have caused has been delivered by then.
        QObject live;
        Probe control;
        startDetached(awaitInto(
            &live, [] { return 2; }, &pool, &control));
        QTRY_VERIFY(control.resumed);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!gone.resumed);
        QCOMPARE(control.result, std::optional<int>(2));
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestOffThread)
#include "tst_offthread.moc"
