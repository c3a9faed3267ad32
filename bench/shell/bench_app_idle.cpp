// bench_app_idle: the processor time the window takes while nobody touches it, with the
// command centre open and the assistant's orb on screen (the welcome layer's: the dashboard's
// rests under it), beside the same window with that orb hidden; then, past the welcome, the
// command centre alone and with a composer card open over it (the keyboard in its first field).
// Prints each as a share of one core over the same wall time, and the orb's own cost.
// BENCH_IDLE_SECONDS changes the 30-second span.
#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "models/Clock.h"
#include "models/Preferences.h"
#include "models/Uuid.h"
#include "platform/BrowserSignIn.h"
#include "shell/ClientIssueReporter.h"
#include "shell/CommandCenterModel.h"
#include "shell/ContentView.h"
#include "shell/CrashDiagnostics.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacMainWindow.h"
#include "shell/ShellStores.h"
#include "ui/MacNavRouter.h"
#include "ui/WrenOrbV2.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A token of the shape the backend issues, for a session the bench never sends anywhere.
QString offlineToken()
{
    auto part = [](const QByteArray& json) {
        return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const QByteArray body = "{\"sub\":\"" + Uuid::toText(Uuid::random()).toUtf8() + "\"}";
    return QString::fromLatin1(part("{\"alg\":\"HS256\"}") + '.' + part(body) + ".bench");
}

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for the span and gives the processor time over it as a share of
// one core.
class IdleMeter final : public QObject
{
public:
    void measure(int milliseconds, std::function<void(double)> done)
    {
        m_done = std::move(done);
        m_cpu = processorSeconds();
        m_wall.start();
        QTimer::singleShot(milliseconds, this, [this] {
            const double wall = double(m_wall.nsecsElapsed()) / 1e9;
            m_done(wall > 0 ? (processorSeconds() - m_cpu) / wall : 0);
        });
    }

private:
    std::function<void(double)> m_done;
    double m_cpu = 0;
    QElapsedTimer m_wall;
};

} // namespace

int main(int argc, char** argv)
{
    // The orb is what is measured: its motion stays on whatever the caller's test switch says.
    qunsetenv("WORKLOOM_TEST_ANIMATIONS");
    QApplication app(argc, argv);
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("BENCH_IDLE_SECONDS", &ok);
    const int spanMs = (ok && seconds > 0 ? seconds : 30) * 1000;

    QTemporaryDir folder;
    // Nothing is served here: every sync fails at once and changes nothing.
    SupabaseManager::setBaseURLForTesting(u"http://127.0.0.1:9"_s);
    SupabaseManager::setApiKeyForTesting(u"bench"_s);
    SyncOutbox::resetSharedForTesting(folder.filePath(u"sync_outbox.json"_s));
    Preferences preferences(folder.filePath(u"preferences.ini"_s));
    CrashDiagnostics crashes(folder.filePath(u"Diagnostics"_s), u"bench"_s, u"bench"_s);
    ClientIssueReporter reporter(crashes, preferences, {});
    BrowserSignIn browser;
    AppContext context{folder.path(),        preferences, Clock::system(), MacNavRouter::shared(),
                       SyncOutbox::shared(), reporter,    browser};
    context.startTasks = false;
    MacMainWindow window(context);
    window.resize(1280, 820);
    window.show();
    window.activateWindow();
    AuthStore& auth = window.contentView().stores().authStore;
    QCoro::waitFor(auth.checkSessionForProtectedLaunch());
    QCoro::waitFor(auth.handleOAuthTokens(offlineToken(), u"bench-refresh"_s));

    IdleMeter meter;
    double withOrb = -1;
    double withoutOrb = -1;
    double centreAlone = -1;
    double withComposer = -1;
    QPointer<WrenOrbV2> orb;
    QTimer poll;
    poll.setInterval(100);
    QElapsedTimer waited;
    waited.start();
    // The settings never sync here, so the welcome layer (with its orb) shows after its wait.
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        MacCommandCenterView* shell = window.contentView().commandCenter();
        // The orb on screen is the welcome layer's; the dashboard's rests under it.
        QWidget* welcome = shell ? shell->onboardingLayer() : nullptr;
        orb = welcome && welcome->isVisible() ? welcome->findChild<WrenOrbV2*>() : nullptr;
        if (!orb || !orb->isVisible()) {
            if (waited.elapsed() > 30000) {
                std::fprintf(stderr, "bench_app_idle: no orb in the command centre\n");
                QCoreApplication::exit(1);
            }
            return;
        }
        poll.stop();
        // A moment to settle after the layer came on screen, then the two spans.
        QTimer::singleShot(1000, &app, [&] {
            meter.measure(spanMs, [&](double share) {
                withOrb = share;
                if (!orb || !orb->isAnimating()) {
                    std::fprintf(stderr, "bench_app_idle: the orb stopped moving\n");
                    QCoreApplication::exit(1);
                    return;
                }
                if (orb)
                    orb->hide();
                meter.measure(spanMs, [&](double hidden) {
                    withoutOrb = hidden;
                    MacCommandCenterView* centre = window.contentView().commandCenter();
                    if (!centre) {
                        QCoreApplication::exit(1);
                        return;
                    }
                    centre->model().finishOnboarding();
                    // A moment for the welcome to go, then the command centre as it rests.
                    QTimer::singleShot(1000, &app, [&] {
                        meter.measure(spanMs, [&](double alone) {
                            centreAlone = alone;
                            MacCommandCenterView* shown = window.contentView().commandCenter();
                            shown->model().setComposerKind(u"Task"_s);
                            // A moment for the card to open and its field to take the keyboard.
                            QTimer::singleShot(1000, &app, [&] {
                                if (!window.contentView().commandCenter()->composerCard()) {
                                    std::fprintf(stderr, "bench_app_idle: no composer card\n");
                                    QCoreApplication::exit(1);
                                    return;
                                }
                                meter.measure(spanMs, [&](double open) {
                                    withComposer = open;
                                    QCoreApplication::exit(0);
                                });
                            });
                        });
                    });
                });
            });
        });
    });
    poll.start();
    const int status = app.exec();
    if (status != 0 || withOrb < 0 || withoutOrb < 0 || centreAlone < 0 || withComposer < 0)
        return status ? status : 1;
    std::printf("idle processor time, command centre open, over %d s (share of one core)\n",
                spanMs / 1000);
    std::printf("  orb on screen: %.1f %%\n", withOrb * 100);
    std::printf("  orb hidden: %.1f %%\n", withoutOrb * 100);
    std::printf("  the orb's own: %.1f %%\n", (withOrb - withoutOrb) * 100);
    std::printf("  past the welcome, the command centre alone: %.1f %%\n", centreAlone * 100);
    std::printf("  past the welcome, a composer card open: %.1f %%\n", withComposer * 100);
    return 0;
}
