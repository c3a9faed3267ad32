#pragma once

#include "shell/ShellServices.h"
#include "shell/ShellWidgets.h"

#include <QPointer>

#include <functional>
#include <memory>

class DialogService;
class AccountHandlers;
class BrowserSignIn;
class ClientIssueReporter;
class Clock;
class LaunchTasks;
class MacAuthGateView;
class MacCommandCenterView;
class MacNavRouter;
class MacSessionResolutionView;
class MacSync;
class MacSyncLoop;
class Preferences;
class ShellStores;
class SpeechRecogniser;
class StripeConnect;
class HMRCConnection;
class SyncOutbox;
class QTimer;

// What one window is built from: where the files live and the process-wide services.
struct AppContext
{
    QString documentsFolder;
    Preferences& preferences;
    const Clock& clock;
    MacNavRouter& router;
    SyncOutbox& outbox;
    ClientIssueReporter& reporter;
    BrowserSignIn& browser;
    std::function<ShellServices(MacNavRouter&, StripeConnect&, HMRCConnection&)> services =
        ShellServices::standard;
    // Tests drive the launch tasks and the sync loop themselves when this is false.
    bool startTasks = true;
    // Message, confirmation and file dialogs; none: the real ones.
    DialogService* dialogs = nullptr;
    // Makes the speech recogniser of each command centre's dictation; none: pocketsphinx.
    std::function<std::unique_ptr<SpeechRecogniser>()> recogniser = nullptr;
};

// The root of the window: it creates every store and service once, and shows the account
// check while the session is resolved, the sign-in gate while nobody is signed in, or the
// command centre, rebuilt for every signed-in user. Above them lie the command palette and
// the update banner. It also runs the launch tasks, the sync loop and the account handlers.
class ContentView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)

public:
    enum class Screen
    {
        checking,
        gate,
        shell
    };

    explicit ContentView(AppContext context, QWidget* parent = nullptr);
    ~ContentView() override;

    static constexpr QStringView v2ShellKey = u"mac_v2_shell";
    static constexpr int minimumContentWidth = 1100;
    static constexpr int minimumContentHeight = 750;

    // When the root comes on screen: the preference, the hooks, the three tasks, the window
    // set-up and the one-time purge.
    void onScreen();

    ShellStores& stores() const { return *m_stores; }
    MacSync& sync() const { return *m_sync; }
    AccountHandlers& handlers() const { return *m_handlers; }
    LaunchTasks& launchTasks() const { return *m_launch; }
    MacSyncLoop& syncLoop() const { return *m_loop; }

    Screen screen() const { return m_screen; }
    MacCommandCenterView* commandCenter() const;
    MacAuthGateView* gate() const;

    bool showingCommandPalette() const { return m_showingCommandPalette; }
    void setShowingCommandPalette(bool showing);
    void toggleCommandPalette();
    QWidget* commandPaletteLayer() const { return m_paletteLayer; }
    QWidget* updateBannerLayer() const { return m_bannerLayer; }

    // The window's one Escape: the palette closes first, then the command centre decides.
    bool handleEscape();

    QString selectedSection() const { return m_selectedSection; }

    static QString sessionEndedTitle(); // "Your session has ended"
    static QString sessionEndedText();

signals:
    void screenChanged();

private:
    void chooseScreen();
    // The server ended the session while the command centre holds typed work: it stays on
    // screen until that work is saved or discarded, then the gate comes.
    bool holdShellForTypedWork(bool nextIsGate);
    // Another account's sign-in waits: it would drop what is typed in the command centre,
    // or remove the unsent changes of the account whose work this computer holds.
    bool dropsTypedWorkFor(const QUuid& user) const;
    void askBeforeAnotherAccount();
    void askBeforeRemovingUnsentWork();
    void onSectionRequested();
    void syncBanner();
    void applyAppearanceNow();

    AppContext m_context;
    std::unique_ptr<DialogService> m_ownDialogs;
    std::unique_ptr<ShellStores> m_stores;
    MacSync* m_sync;
    AccountHandlers* m_handlers;
    LaunchTasks* m_launch;
    MacSyncLoop* m_loop;
    LayerStack* m_stack;
    QWidget* m_content;
    Screen m_screen = Screen::checking;
    QPointer<MacSessionResolutionView> m_checking;
    QPointer<MacAuthGateView> m_gate;
    QPointer<MacCommandCenterView> m_shell;
    std::optional<QUuid> m_shellUser;
    bool m_sessionEndedByServer = false;
    bool m_holdingShell = false;
    QTimer* m_holdCheck = nullptr;
    QWidget* m_paletteLayer = nullptr;
    QWidget* m_bannerLayer = nullptr;
    bool m_showingCommandPalette = false;
    bool m_onScreen = false;
    QString m_selectedSection = QStringLiteral("Dashboard");
};
