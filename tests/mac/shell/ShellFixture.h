#pragma once

#include "EventLoopWait.h"
#include "ScriptedDialogService.h"
#include "TestServer.h"
#include "backend/AuthStore.h"
#include "backend/KeychainHelper.h"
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
#include "shell/LaunchTasks.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacMainWindow.h"
#include "shell/ShellStores.h"
#include "ui/MacNavRouter.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

// One window's world for a test: a local server, fresh Documents and preference files, the
// Keychain under a service of its own, and the process-wide pieces the window is given.
struct ShellFixture
{
    TestServer server;
    std::optional<QTemporaryDir> dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CrashDiagnostics> crashes;
    std::unique_ptr<ClientIssueReporter> reporter;
    std::unique_ptr<BrowserSignIn> browser;
    std::unique_ptr<MacNavRouter> router;
    std::unique_ptr<MacMainWindow> window;
    std::function<ShellServices(MacNavRouter&, StripeConnect&, HMRCConnection&)> services =
        ShellServices::standard;
    // The command centre's speech recogniser; none: the real one.
    std::function<std::unique_ptr<SpeechRecogniser>()> recogniser;
    int accounts = 0;

    bool startServer()
    {
        if (!server.start())
            return false;
        SupabaseManager::setBaseURLForTesting(server.url());
        SupabaseManager::setApiKeyForTesting(server.anonKey());
        return true;
    }

    // Everything but the server anew, as a fresh installation would have it.
    void reset()
    {
        window.reset();
        recogniser = nullptr;
        realDialogs = false;
        dir.emplace();
        QSettings().clear();
        SupabaseManager::setAccessToken(std::nullopt);
        SyncOutbox::resetSharedForTesting(path(QStringLiteral("sync_outbox.json")));
        KeychainHelper::setServiceNameForTesting(QStringLiteral("workloom-shell-test-%1-%2")
                                                     .arg(QCoreApplication::applicationPid())
                                                     .arg(QRandomGenerator::global()->generate()));
        KeychainHelper::resetForTesting();
        preferences = std::make_unique<Preferences>(path(QStringLiteral("preferences.ini")));
        crashes =
            std::make_unique<CrashDiagnostics>(path(QStringLiteral("Diagnostics")),
                                               QStringLiteral("0.1.0"), QStringLiteral("Test OS"));
        reporter = std::make_unique<ClientIssueReporter>(
            *crashes, *preferences,
            ClientIssueReporter::BuildInfo{QStringLiteral("0.1.0"), QStringLiteral("1"),
                                           QStringLiteral("Test OS")});
        browser = std::make_unique<BrowserSignIn>();
        browser->setBaseURL(server.url());
        router = std::make_unique<MacNavRouter>();
    }

    // Every dialog the shell opens is answered by the test, unless the window is to show the
    // real ones (answered by keys or clicks on them).
    ScriptedDialogService dialogs;
    bool realDialogs = false;

    QString path(const QString& name) const { return dir->filePath(name); }

    AppContext context(bool startTasks = true)
    {
        AppContext c{dir->path(),          *preferences, Clock::system(), *router,
                     SyncOutbox::shared(), *reporter,    *browser};
        c.services = services;
        c.startTasks = startTasks;
        c.dialogs = realDialogs ? nullptr : &dialogs;
        c.recogniser = recogniser;
        return c;
    }

    MacMainWindow& openWindow(bool startTasks = true)
    {
        window = std::make_unique<MacMainWindow>(context(startTasks));
        launchChecked = !startTasks;
        QObject::connect(&window->contentView().launchTasks(), &LaunchTasks::sessionCheckFinished,
                         window.get(), [this] { launchChecked = true; });
        window->show();
        return *window;
    }

    // The window's launch check of the stored sign-in has finished (or was never started).
    bool launchChecked = false;

    // A new process over the same files: the window, the secret store's cache, the session
    // token and the preferences read anew.
    MacMainWindow& relaunch(bool startTasks = true)
    {
        window.reset();
        SupabaseManager::setAccessToken(std::nullopt);
        KeychainHelper::resetForTesting();
        reporter.reset();
        preferences = std::make_unique<Preferences>(path(QStringLiteral("preferences.ini")));
        reporter = std::make_unique<ClientIssueReporter>(
            *crashes, *preferences,
            ClientIssueReporter::BuildInfo{QStringLiteral("0.1.0"), QStringLiteral("1"),
                                           QStringLiteral("Test OS")});
        return openWindow(startTasks);
    }

    ContentView& content() { return window->contentView(); }
    ShellStores& stores() { return content().stores(); }

    std::optional<TestUser> newUser()
    {
        return server.signUp(QStringLiteral("shell%1-%2@example.com")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(++accounts),
                             QStringLiteral("correct horse battery"));
    }

    // Signs the window's session store in with the user's tokens, once the launch check is
    // done: a user signs in from the gate, which comes after it.
    void signIn(const TestUser& user)
    {
        waitUntil([this] { return launchChecked; });
        QCoro::waitFor(stores().authStore.handleOAuthTokens(user.accessToken, user.refreshToken));
    }

    // The window open and active, signed in as a new user, past the first-run onboarding;
    // none when a step did not come.
    CommandCenterModel* openSignedIn()
    {
        MacMainWindow& opened = openWindow();
        opened.activateWindow();
        if (!QTest::qWaitForWindowActive(&opened))
            return nullptr;
        if (!waitUntil([&] { return content().screen() == ContentView::Screen::gate; }))
            return nullptr;
        const std::optional<TestUser> user = newUser();
        if (!user)
            return nullptr;
        signIn(*user);
        if (!waitUntil([&] { return content().screen() == ContentView::Screen::shell; }))
            return nullptr;
        CommandCenterModel& model = content().commandCenter()->model();
        // The first-run onboarding shows once the settings synced; let it through.
        if (!waitUntil([&] { return model.showOnboarding(); }))
            return nullptr;
        model.finishOnboarding();
        return &model;
    }
};

inline void waitFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename T>
T* findNamed(QWidget* root, const QString& name)
{
    return root ? root->findChild<T*>(name) : nullptr;
}
