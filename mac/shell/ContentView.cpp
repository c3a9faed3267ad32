/*
 * Chooses between the session check, the sign-in gate and the command centre from the auth store's
 * state, and owns the stores and sync objects behind them. The constructor builds these and shows
 * a first screen; onScreen() then connects the signals and starts the launch tasks and the sync
 * loop. Auth changes lead to chooseScreen(), which swaps the view unless typed work holds the
 * command centre after the server ended the session. A sign-in by another account waits until
 * typed work, then unsent work, has been asked about. The command palette and the update banner
 * are further layers over the content.
 */
#include "shell/ContentView.h"

#include "ui/DialogService.h"

#include "backend/SupabaseManager.h"
#include "dashboard/MacCommandPalette.h"
#include "dashboard/PaletteResults.h"
#include "dictation/SpeechRecogniser.h"
#include "models/Preferences.h"
#include "models/TaskJoin.h"
#include "settings/MacAccountDeletion.h"
#include "settings/MacUpdateNotificationBanner.h"
#include "shell/AccountHandlers.h"
#include "shell/CommandCenterModel.h"
#include "shell/LaunchTasks.h"
#include "shell/MacAuthGateView.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacSessionResolutionView.h"
#include "shell/MacSync.h"
#include "shell/MacSyncLoop.h"
#include "shell/ShellStores.h"
#include "shell/WindowPlatform.h"
#include "ui/BriefNotice.h"
#include "ui/MacNavRouter.h"
#include "ui/SturdyButton.h"
#include "ui/UnsavedWork.h"

#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkInformation>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The window's own bank store follows the user beside whatever the hook does.
ShellServices withBankFeed(ShellServices services, BankFeedStore& feed)
{
    // The given hook is moved into the new one and runs after the window's own store has switched
    // user. The store is held by reference, so the services must not be used after the stores are
    // gone.
    services.configureBankFeed = [given = std::move(services.configureBankFeed),
                                  &feed](const std::optional<QUuid>& userId) {
        feed.configure(userId);
        // Every screen's figures count the statement income: read it from the start.
        if (userId && !feed.loaded())
            feed.loadFromCloud();
        if (given)
            given(userId);
    };
    return services;
}

} // namespace

ContentView::ContentView(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_ownDialogs(m_context.dialogs ? nullptr : std::make_unique<QtDialogService>())
    , m_stores(std::make_unique<ShellStores>(m_context.documentsFolder, m_context.preferences,
                                             m_context.clock, m_context.router,
                                             m_context.dialogs ? *m_context.dialogs : *m_ownDialogs,
                                             ShellStores::TimeEntries::readAfterFirstScreen))
    , m_sync(new MacSync(*m_stores, m_context.outbox, m_context.clock, this))
    , m_handlers(new AccountHandlers(
          *m_stores, *m_sync, m_context.outbox,
          withBankFeed(m_context.services(m_context.router, m_stores->stripeConnect,
                                          m_stores->hmrcConnection),
                       m_stores->bankFeedStore),
          this))
    , m_launch(new LaunchTasks(*m_stores, *m_sync, m_context.reporter, this))
    , m_loop(new MacSyncLoop(m_stores->authStore, *m_sync, m_stores->calendarEventStore,
                             m_context.clock, this))
    , m_stack(new LayerStack(this))
    , m_content(new QWidget(m_stack))
{
    setObjectName(u"contentView"_s);
    setMinimumSize(minimumContentWidth, minimumContentHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addLayer(m_content, 0);
    // The window is looked up when the hook runs, because this widget may not yet sit in its final
    // window during construction.
    m_handlers->setFirstMouseHook([this] { WindowPlatform::enableFirstMouse(window()); });
    // A change the server refused for good is told at once, naming the record.
    connect(m_sync, &MacSync::changeRefused, this,
            [this](const QString& message) { BriefNotice::post(this, message); });
    ShellStores& s = *m_stores;
    // A second set of services, for account deletion; the account handlers were given their own
    // above. Both are wrapped, so either one moves the bank store along with the user.
    const ShellServices services = withBankFeed(
        m_context.services(m_context.router, s.stripeConnect, s.hmrcConnection), s.bankFeedStore);
    AccountDeletionHooks hooks;
    hooks.deleteOnServer = [] {
        return SupabaseManager::deleteAuthenticatedAccount();
    };
    hooks.forgetLastFullSync = [this] {
        m_sync->setLastFullSync(std::nullopt);
    };
    hooks.configureBankFeed = services.configureBankFeed;
    hooks.disconnectStripe = services.disconnectStripe;
    hooks.disconnectHmrc = services.disconnectHmrc;
    // Each call builds a new deletion object with this view as parent. The hooks are copied into
    // the lambda because the local ones end with the constructor.
    s.makeAccountDeletion = [this, hooks] {
        ShellStores& all = *m_stores;
        return new MacAccountDeletion(
            AccountDeletionStores{all.authStore, all.taskStore(), all.clientStore, all.projectStore,
                                  all.documentStore, all.invoiceStore, all.pulseStore,
                                  all.expenseStore, all.timeStore(), all.recurringStore,
                                  all.calendarEventStore, all.wrenMemoryStore, all.settingsStore,
                                  all.preferences, m_context.outbox},
            hooks, this);
    };
    // Statement lines that could not be read are read again once the network answers: after
    // each sync pass, and when the platform says the network is back.
    connect(m_loop, &MacSyncLoop::passFinished, this,
            [this] { m_stores->bankFeedStore.retryFailedLoad(); });
    // Without a platform backend for reachability there is no instance to connect to, and only the
    // sync passes retry the load.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    // Anything but a plain disconnection counts, an unknown state included; trying
                    // too early costs only another failed read.
                    if (reachability != QNetworkInformation::Reachability::Disconnected)
                        m_stores->bankFeedStore.retryFailedLoad();
                });
    }
    // Gives the view a screen before onScreen() is called. The layout is still empty, so this call
    // builds one whatever the auth state is.
    chooseScreen();
}

ContentView::~ContentView()
{
    // The callback captures this view, so it is taken away before anything it reads is torn down.
    m_stores->authStore.signInWaitsFor = nullptr;
    // Views first (they hold references into the stores), then the stores.
    delete m_stack;
    // Deleted by hand, because the child objects would otherwise go in the base class destructor,
    // after the stores they refer to. The loop, the launch tasks and the handlers were given the
    // sync object, so it goes after them.
    delete m_loop;
    delete m_launch;
    delete m_handlers;
    delete m_sync;
    m_stores.reset();
}

MacCommandCenterView* ContentView::commandCenter() const
{
    return m_shell;
}

MacAuthGateView* ContentView::gate() const
{
    return m_gate;
}

void ContentView::onScreen()
{
    // A second call would connect the signals again and start the launch tasks and the sync loop
    // twice.
    if (m_onScreen)
        return;
    m_onScreen = true;
    m_context.preferences.setBoolean(v2ShellKey.toString(), true);

    ShellStores& s = *m_stores;
    connect(&MacAppearance::shared(), &MacAppearance::changed, this,
            &ContentView::applyAppearanceNow);
    MacAppearance::shared().followDesktopPortal();
    connect(&s.router, &MacNavRouter::requestedSectionChanged, this,
            &ContentView::onSectionRequested);
    connect(&s.updateChecker, &MacUpdateChecker::stateChanged, this, &ContentView::syncBanner);
    connect(&s.authStore, &AuthStore::isLoadingChanged, this, &ContentView::chooseScreen);
    connect(&s.authStore, &AuthStore::isAuthenticatedChanged, this, &ContentView::chooseScreen);
    connect(&s.authStore, &AuthStore::currentUserIdChanged, this, &ContentView::chooseScreen);
    // chooseScreen() needs this flag to tell a session the server ended from an ordinary sign-out.
    // It must be set before the change that leads to the gate, or the command centre is replaced
    // without a hold.
    connect(&s.authStore, &AuthStore::sessionEnded, this,
            [this] { m_sessionEndedByServer = true; });
    connect(&s.authStore, &AuthStore::signInWaiting, this, &ContentView::askBeforeAnotherAccount);
    // Answers whether a sign-in would drop typed work. The question to the user is put in
    // askBeforeAnotherAccount(), and the outcome goes back through answerWaitingSignIn().
    s.authStore.signInWaitsFor = [this](const QUuid& user) {
        return dropsTypedWorkFor(user);
    };
    m_handlers->attach();

    // With the start tasks off, the connections above still stand, but no check runs and the loop
    // does not sync.
    if (m_context.startTasks) {
        startDetached(m_launch->runUpdateCheck());
        startDetached(m_launch->runSessionCheck());
        m_loop->start();
    }

    // Window set-up: appearance, chrome, first click, then the one-time purge.
    applyAppearanceNow();
    QWidget* top = window();
    // When this view is itself the top level there is no surrounding window to dress, so chrome
    // and first click are left out.
    if (top && top != this) {
        WindowPlatform::applyChrome(top);
        WindowPlatform::enableFirstMouse(top);
    }
    WindowPlatform::runOneTimePurge(m_context.preferences, *m_handlers);
    // Called once directly, since a release found before the connection above would otherwise stay
    // unannounced.
    syncBanner();
}

void ContentView::applyAppearanceNow()
{
    WindowPlatform::applyAppearance(MacAppearance::shared().appearanceRaw());
}

void ContentView::chooseScreen()
{
    const AuthStore& auth = m_stores->authStore;
    // A session ending clears the user before the signed-in flag: no user is no shell.
    const Screen next = auth.isLoading()                                   ? Screen::checking
                        : !auth.isAuthenticated() || !auth.currentUserId() ? Screen::gate
                                                                           : Screen::shell;
    // The shell is built for one user. Going from user A to user B keeps the same screen value, so
    // the user is compared as well, or B would get A's view.
    const bool userChanged = next == Screen::shell && m_shellUser != auth.currentUserId();
    // The same user is back while the command centre was held: the hold ends, and the test further
    // down keeps the view with what was typed in it.
    if (next == Screen::shell && !userChanged)
        m_holdingShell = false;
    if (holdShellForTypedWork(next == Screen::gate))
        return;
    // Nothing to swap: same screen, same user. The count lets the first call through, when the
    // layout is empty and the screen value may already match.
    if (next == m_screen && !userChanged && m_content->layout()->count() > 0)
        return;
    m_holdingShell = false;
    m_sessionEndedByServer = false;

    QLayout* layout = m_content->layout();
    // The old screen goes at once from sight, and from memory once the current signal is done.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_screen = next;
    QWidget* view = nullptr;
    switch (next) {
    case Screen::checking:
        view = m_checking = new MacSessionResolutionView(m_content);
        break;
    case Screen::gate:
        view = m_gate = new MacAuthGateView(m_stores->authStore, m_context.browser, m_content);
        break;
    case Screen::shell:
        // The shell is the command centre: the classic layout is never kept on screen.
        view = m_shell = new MacCommandCenterView(
            *m_stores, m_context.recogniser ? m_context.recogniser() : nullptr, m_content);
        // Remembered so that a later call can tell whether the view belongs to the signed-in user.
        // It is cleared below on the other screens, so the next sign-in counts as a change and
        // builds a new view.
        m_shellUser = auth.currentUserId();
        break;
    }
    if (next != Screen::shell)
        m_shellUser.reset();
    layout->addWidget(view);
    view->show();
    emit screenChanged();
}

bool ContentView::holdShellForTypedWork(bool nextIsGate)
{
    // During a hold only the gate is kept away; other screens go ahead. Auth signals that arrive
    // meanwhile end here too, so the question is not asked a second time.
    if (m_holdingShell)
        return nextIsGate;
    // A hold begins only when the server ended the session and the command centre on screen has
    // unsaved work. An ordinary sign-out goes straight to the gate.
    if (!nextIsGate || !m_sessionEndedByServer || m_screen != Screen::shell || !m_shell
        || !UnsavedWorkGuard::holds(m_shell))
        return false;
    // Saved now, the work stays on this computer under the account that wrote it and goes
    // out when that user signs in again; another user's sign-in rebuilds the command centre
    // first, so nothing typed here is saved into that account.
    m_holdingShell = true;
    // The timer is made once and used again for later holds. It starts only after the user has
    // chosen to keep editing, and then looks every 250 ms whether the work is still unsaved.
    if (!m_holdCheck) {
        m_holdCheck = new QTimer(this);
        m_holdCheck->setInterval(250);
        connect(m_holdCheck, &QTimer::timeout, this, [this] {
            if (m_holdingShell && m_shell && UnsavedWorkGuard::holds(m_shell))
                return;
            // Reached when the work has been saved or discarded, or when the hold ended elsewhere.
            // In the first case chooseScreen() now moves to the gate; if the same user has signed
            // in again, it leaves the view as it is.
            m_holdCheck->stop();
            m_holdingShell = false;
            chooseScreen();
        });
    }
    // The command centre can go while the dialog is open, so the answer is checked against a
    // guarded pointer.
    QPointer<MacCommandCenterView> shell = m_shell;
    m_stores->dialogs.confirm(window(),
                              ConfirmRequest{sessionEndedTitle(), sessionEndedText(),
                                             UnsavedWorkGuard::discardLabel(),
                                             UnsavedWorkGuard::keepEditingLabel(), true},
                              this, [this, shell](bool discard) {
                                  if (discard && shell) {
                                      // The holders come as plain widgets and are cast across to
                                      // the interface. The result is used directly, so each holder
                                      // has to implement UnsavedWork.
                                      for (QWidget* editor : UnsavedWorkGuard::holders(shell))
                                          dynamic_cast<UnsavedWork*>(editor)->discardUnsavedWork();
                                      // Both flags are cleared before choosing again: with the
                                      // hold still set, chooseScreen() would return early and the
                                      // gate would not appear.
                                      m_holdingShell = false;
                                      m_sessionEndedByServer = false;
                                      chooseScreen();
                                      return;
                                  }
                                  m_holdCheck->start();
                              });
    return true;
}

bool ContentView::dropsTypedWorkFor(const QUuid& user) const
{
    // True only for a user other than the one the command centre was built for. With A's unsaved
    // work on screen, B's sign-in has to wait, while A's own goes through and keeps the work.
    return m_screen == Screen::shell && m_shell && m_shellUser && *m_shellUser != user
           && UnsavedWorkGuard::holds(m_shell);
}

void ContentView::askBeforeAnotherAccount()
{
    const std::optional<AuthStore::Account> waiting = m_stores->authStore.waitingSignIn();
    // No typed work is at stake, so the first question is skipped and only unsent changes are
    // considered.
    if (!waiting || !dropsTypedWorkFor(waiting->id)) {
        askBeforeRemovingUnsentWork();
        return;
    }
    // The command centre goes with the account: what is typed in it is asked about first.
    QPointer<MacCommandCenterView> shell = m_shell;
    m_stores->dialogs.confirm(window(),
                              ConfirmRequest{UnsavedWorkGuard::title(), UnsavedWorkGuard::text(),
                                             UnsavedWorkGuard::discardLabel(),
                                             UnsavedWorkGuard::keepEditingLabel(), true},
                              this, [this, shell](bool discard) {
                                  // Keeping the work refuses the waiting sign-in. So does a
                                  // command centre that went away while the question was open.
                                  if (!discard || !shell) {
                                      m_stores->authStore.answerWaitingSignIn(false);
                                      return;
                                  }
                                  for (QWidget* editor : UnsavedWorkGuard::holders(shell))
                                      dynamic_cast<UnsavedWork*>(editor)->discardUnsavedWork();
                                  // Nothing typed holds the command centre now.
                                  m_holdingShell = false;
                                  // The second question follows only after the first was answered
                                  // with discard, and the sign-in is still waiting until that one
                                  // is answered too.
                                  askBeforeRemovingUnsentWork();
                              });
}

void ContentView::askBeforeRemovingUnsentWork()
{
    AuthStore& auth = m_stores->authStore;
    const std::optional<AuthStore::Account> work = AuthStore::workAccount();
    const qsizetype count = m_context.outbox.ops().size();
    // With no earlier account on record or an empty outbox there is nothing to remove, so the
    // sign-in goes on without a question.
    if (!auth.waitingSignIn() || !work || count == 0) {
        auth.answerWaitingSignIn(true);
        return;
    }
    // Keep Them is the default: back at the gate, nothing removed.
    m_stores->dialogs.confirm(
        window(),
        ConfirmRequest{AccountHandlers::unsentWorkTitle(count, work->email),
                       AccountHandlers::unsentWorkText(), AccountHandlers::removeAndSignInLabel(),
                       AccountHandlers::keepThemLabel(), true},
        this, [this](bool remove) { m_stores->authStore.answerWaitingSignIn(remove); });
}

QString ContentView::sessionEndedTitle()
{
    return u"Your session has ended"_s;
}

QString ContentView::sessionEndedText()
{
    return u"Sign in again to go on. What you’re editing hasn’t been saved: save it to keep "
           "it on this computer, and it goes to your account when you sign in again."_s;
}

void ContentView::onSectionRequested()
{
    const std::optional<QString> requested = m_stores->router.requestedSection();
    if (!requested)
        return;
    const bool v2 = m_context.preferences.boolean(v2ShellKey.toString()).value_or(true);
    // Any section request closes the palette, since the page asked for would otherwise open behind
    // it. With the command centre in use the request itself is left for CommandCenterModel to
    // consume.
    setShowingCommandPalette(false);
    if (!v2) {
        m_selectedSection = *requested;
        m_stores->router.setRequestedSection(std::nullopt);
    }
}

void ContentView::setShowingCommandPalette(bool showing)
{
    // Keeps an open palette, with its query, when it is asked to show again.
    if (m_showingCommandPalette == showing)
        return;
    m_showingCommandPalette = showing;
    // Closing can be asked for by the palette's own signal, so the layer must outlive the current
    // call.
    discardLater(m_paletteLayer);
    m_paletteLayer = nullptr;
    if (!showing)
        return;
    // Made anew on every opening: an empty query, the first row selected.
    ShellStores& s = *m_stores;
    auto* results = new PaletteModel(s.taskStore(), s.clientStore, s.invoiceStore, s.documentStore,
                                     s.calendarEventStore, s.settingsStore, s.router, s.clock);
    auto* layer = new MacCommandPalette(*results, m_stack);
    // The palette refers to this model, so the model becomes its child: it lasts as long as the
    // palette and goes with it.
    results->setParent(layer);
    layer->setObjectName(u"commandPaletteLayer"_s);
    connect(layer, &MacCommandPalette::closeRequested, this,
            [this] { setShowingCommandPalette(false); });
    m_paletteLayer = layer;
    m_stack->addLayer(layer, 10);
    layer->show();
}

void ContentView::toggleCommandPalette()
{
    setShowingCommandPalette(!m_showingCommandPalette);
}

bool ContentView::handleEscape()
{
    // The palette lies over the screen and takes the key first. After it the command centre
    // applies its own order; on the gate and the session check the key is reported as unused.
    if (m_showingCommandPalette) {
        setShowingCommandPalette(false);
        return true;
    }
    if (m_screen == Screen::shell && m_shell)
        return m_shell->model().handleEscape();
    return false;
}

void ContentView::syncBanner()
{
    const MacUpdateChecker& checker = m_stores->updateChecker;
    // Both a new release and a dismissal arrive as state changes, so this one test decides whether
    // the banner appears or goes.
    const bool show = checker.availableRelease().has_value() && !checker.isBannerDismissed();
    if (!show) {
        discardLater(m_bannerLayer);
        m_bannerLayer = nullptr;
        return;
    }
    // A release is published once: the banner already up stays as it is.
    if (m_bannerLayer)
        return;
    auto* layer = new QWidget(m_stack);
    layer->setObjectName(u"updateBannerLayer"_s);
    // The margins come to 10 above (18 less 8) and 8 at the right (22 less 14), so the visible
    // plate sits 18 and 22 from the edges once its shadow room is counted.
    auto* column = new QVBoxLayout(layer);
    // The banner keeps room for its shadow around the plate.
    column->setContentsMargins(0, 18 - 8, 22 - 14, 0);
    column->addWidget(new MacUpdateNotificationBanner(m_stores->updateChecker, layer), 0,
                      Qt::AlignRight | Qt::AlignTop);
    // The stretch takes the height left over, which keeps the banner at the top.
    column->addStretch(1);
    // The layer itself takes no clicks: only the banner does.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_bannerLayer = layer;
    m_stack->addLayer(layer, 30);
    layer->show();
}
