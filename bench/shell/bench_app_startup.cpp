// bench_app_startup: time from process start to the first painted command centre, with five
// years of a busy freelancer's records in the store files, over the same with empty stores.
// The parent starts this binary again as the measured child (`--child <folder>`): each round
// starts both, in turns first, and the figure is the median of the rounds' ratios, printed with
// the spread of the middle half of them, so a machine that speeds up or slows down between
// rounds moves both sides of a ratio alike.
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "BusyYears.h"
#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "models/Clock.h"
#include "models/JsonCoding.h"
#include "models/MoneyRecords.h"
#include "models/Preferences.h"
#include "models/StudioDocument.h"
#include "models/Uuid.h"
#include "models/WorkRecords.h"
#include "platform/BrowserSignIn.h"
#include "shell/ClientIssueReporter.h"
#include "shell/ContentView.h"
#include "shell/CrashDiagnostics.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacMainWindow.h"
#include "shell/ShellStores.h"
#include "ui/MacNavRouter.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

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

// The measured child: builds the window over the folder and signs in, and leaves as soon as
// the command centre has painted once.
class FirstPaint final : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Paint
            && qobject_cast<MacCommandCenterView*>(watched)) {
            painted = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};

int runChild(int argc, char** argv, const QString& folder)
{
    QApplication app(argc, argv);
    // Nothing is served here: every sync fails at once and changes nothing.
    SupabaseManager::setBaseURLForTesting(u"http://127.0.0.1:9"_s);
    SupabaseManager::setApiKeyForTesting(u"bench"_s);
    SyncOutbox::resetSharedForTesting(QDir(folder).filePath(u"sync_outbox.json"_s));
    Preferences preferences(QDir(folder).filePath(u"preferences.ini"_s));
    CrashDiagnostics crashes(QDir(folder).filePath(u"Diagnostics"_s), u"bench"_s, u"bench"_s);
    ClientIssueReporter reporter(crashes, preferences, {});
    BrowserSignIn browser;
    AppContext context{
        folder,   preferences, Clock::system(), MacNavRouter::shared(), SyncOutbox::shared(),
        reporter, browser};
    context.startTasks = false;
    FirstPaint probe;
    app.installEventFilter(&probe);
    QElapsedTimer phases;
    phases.start();
    MacMainWindow window(context);
    if (qEnvironmentVariableIsSet("BENCH_PHASES"))
        std::fprintf(stderr, "stores and window: %lld ms\n", phases.elapsed());
    window.resize(1280, 820);
    window.show();
    AuthStore& auth = window.contentView().stores().authStore;
    QTimer::singleShot(0, &window, [&auth] {
        QCoro::waitFor(auth.checkSessionForProtectedLaunch());
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(auth.handleOAuthTokens(offlineToken(), u"bench-refresh"_s));
        if (qEnvironmentVariableIsSet("BENCH_PHASES"))
            std::fprintf(stderr, "sign-in: %lld ms\n", t.elapsed());
    });
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(2); });
    const int status = app.exec();
    std::printf("painted=%d\n", probe.painted ? 1 : 0);
    return status;
}

// One start of the child over a fresh copy of a seeded folder: the copy is made before, and
// taken away after, the timed start.
struct StartUp
{
    QString self;
    QString folder;
    std::unique_ptr<QTemporaryDir> work;
    bool failed = false;

    void prepare()
    {
        // The child writes its own files: start each run from a copy of the seeded ones.
        work = std::make_unique<QTemporaryDir>();
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::copy(QDir(folder).filePath(name), work->filePath(name));
    }

    void start()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"WORKLOOM_TEST_ANIMATIONS"_s, u"off"_s);
        child.setProcessEnvironment(env);
        child.start(self, {u"--child"_s, work->path()});
        if (!child.waitForFinished(120000) || child.exitCode() != 0)
            failed = true;
    }

    BenchRounds::Side side()
    {
        return {[this] { start(); }, [this] { work.reset(); },
                [this] {
                    prepare();
                }};
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));

    if (argc == 3 && QByteArray(argv[1]) == "--seed")
        return BusyYears::seed(QString::fromLocal8Bit(argv[2])) ? 0 : 1;

    QCoreApplication app(argc, argv);
    QTemporaryDir empty;
    QTemporaryDir busy;
    if (!BusyYears::seed(busy.path())) {
        std::fprintf(stderr, "bench_app_startup: could not write the store files\n");
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    StartUp emptyStart{self, empty.path(), {}, false};
    StartUp busyStart{self, busy.path(), {}, false};
    // Each round starts both, in turns first; a start is the round. The first start of each
    // warms the disk cache and the dynamic loader and is not counted.
    BenchRounds::Options options;
    options.roundSeconds = 0;
    options.minRounds = 41;
    options.maxRounds = 41;
    const BenchRounds::Outcome outcome =
        BenchRounds::alternate({busyStart.side(), emptyStart.side()}, options,
                               [&] { return emptyStart.failed || busyStart.failed; });
    if (emptyStart.failed || busyStart.failed) {
        std::fprintf(stderr, "bench_app_startup: a start-up run failed\n");
        return 1;
    }
    const BenchRounds::Rounds& ratios = outcome.ratios.front();
    const double ratio = ratios.median();
    std::printf("start-up to first painted command centre (%d rounds)\n",
                int(ratios.values.size()));
    std::printf("  empty stores: %.1f ms (median)\n", outcome.floorMs.front());
    std::printf("  five busy years: %.1f ms (median)\n", outcome.measuredMs);
    std::printf("  ratio: %.3f (middle half of the rounds %.3f to %.3f)\n", ratio,
                ratios.quantile(0.25), ratios.quantile(0.75));
    reportRatio("start-up to the first painted command centre, five busy years", ratio, "<= 1.3");
    return 0;
}
