// Workloom's desktop application: one window over the local stores and the backend.
#include "backend/Config.h"
#include "backend/KeychainHelper.h"
#include "backend/SyncOutbox.h"
#include "models/Clock.h"
#include "models/Preferences.h"
#include "platform/BrowserSignIn.h"
#include "platform/SignInHandoff.h"
#include "shell/ClientIssueReporter.h"
#include "shell/CrashDiagnostics.h"
#include "shell/MacMainWindow.h"
#include "shell/ShellStores.h"
#include "ui/DialogService.h"
#include "ui/MacNavRouter.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QSysInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

// Settles first whether this process should open a window at all, then builds what the window
// needs, from the preferences up to the context, and runs until it is closed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Set before any preferences or folders are opened, since Qt derives its default settings and
    // data locations from these names.
    QCoreApplication::setOrganizationName(u"Workloom"_s);
    QCoreApplication::setApplicationName(u"Workloom"_s);
    QCoreApplication::setApplicationVersion(u"0.1.0"_s);
    QGuiApplication::setApplicationDisplayName(u"Workloom"_s);
    QGuiApplication::setDesktopFileName(u"workloom"_s);

    // A browser sign-in comes back as a second process carrying the callback URL: hand it to
    // the running window and leave.
    const std::optional<QUrl> callback = SignInHandoff::callbackUrlFromArguments(app.arguments());
    SignInHandoff handoff;
    // Failing to listen is taken to mean that another window is running. With a callback that is
    // handed over, this process ends with 0; with no callback it ends with 1; if the handover
    // fails, start-up carries on.
    if (!handoff.listen()) {
        if (callback
            && SignInHandoff::forwardToRunningInstance(SignInHandoff::defaultServerName(),
                                                       {*callback}))
            return 0;
        if (!callback) {
            std::fprintf(stderr, "workloom: another Workloom window is already open\n");
            return 1;
        }
    }

    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));

    Preferences preferences;
    CrashDiagnostics crashes(CrashDiagnostics::defaultFolder(),
                             QCoreApplication::applicationVersion(), QSysInfo::prettyProductName());
    // Installed ahead of the reporter, the context and the window, so that it is in place while
    // they are being set up.
    crashes.install();
    ClientIssueReporter reporter(
        crashes, preferences,
        {QCoreApplication::applicationVersion(), u"1"_s, QSysInfo::prettyProductName()});

    BrowserSignIn browser;
    QObject::connect(&handoff, &SignInHandoff::callbackReceived, &browser,
                     &BrowserSignIn::handleCallback);

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Does nothing when the folder is already there.
    QDir().mkpath(documents);

    AppContext context{
        documents, preferences, Clock::system(), MacNavRouter::shared(), SyncOutbox::shared(),
        reporter,  browser};
    // Declared after all that its context names, so it is destroyed before them.
    MacMainWindow window(context);

    // The window is the connection's context, so the lambda is not called once the window is gone.
    QObject::connect(&KeychainHelper::instance(), &KeychainHelper::persistenceUnavailable, &window,
                     [&window] {
                         window.contentView().stores().dialogs.message(
                             &window, MessageKind::information, u"Sign-in won't be remembered"_s,
                             u"Workloom can't reach the system keyring, so you will need to "
                             "sign in again the next time you open it."_s);
                     });
    window.show();
    // The window object still exists when this returns; it is destroyed only as main ends, after
    // the flush.
    const int status = app.exec();
    // The queue's last changes are on disk before the statics go.
    SyncOutbox::shared().flush();
    return status;
}
