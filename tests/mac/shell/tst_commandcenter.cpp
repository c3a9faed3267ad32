/*
 * Drives a real main window, built by a shared fixture against a test server, and checks how the
 * command centre answers menus, keys, clicks and router requests. A typical test signs a fresh
 * user in, posts a request through the router, a menu action or a key, then reads the result from
 * the command centre's model, the widgets on screen and the stores. The fixture is shared state:
 * its server starts once, it is reset before each test and its window is destroyed after each.
 * Where timing matters, a test takes over the model's scheduler or the speech recogniser before it
 * acts, so that delays and failures happen on demand. Steps that finish inside the call are
 * checked at once, while those that need the event loop are waited for.
 */
#include "FakeRecogniser.h"
#include "ShellFixture.h"
#include "TestMain.h"
#include "chat/AskWrenBox.h"
#include "chat/CommandCenterChat.h"
#include "composers/MacExpenseComposer.h"
#include "composers/MacGoalToast.h"
#include "dashboard/DashboardView.h"
#include "dashboard/DashboardWidgets.h"
#include "dictation/DictationText.h"
#include "dictation/VoiceMicButton.h"
#include "dictation/VoiceTranscriber.h"
#include "invoices/MacInvoiceDetailSheet.h"
#include "models/Uuid.h"
#include "money/MacMoneyV2.h"
#include "money/MoneyRows.h"
#include "money/MoneyTabs.h"
#include "onboarding/MacWrenOnboardingView.h"
#include "onboarding/OnboardingModel.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacSectionsV2.h"
#include "studio/MacRichTextEditor.h"
#include "tasks/MacEditTaskSheet.h"
#include "tasks/MacTimeV2.h"
#include "tasks/MacTimerWidget.h"
#include "ui/SheetLayer.h"
#include "ui/SturdyButton.h"
#include "ui/WrenOrbV2.h"
#include "wren/MacWrenScreen.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

// The command centre driven through the real window: menus, shortcuts, Escape, the composer
// card and the document quick composer.
class TestCommandCenter : public QObject
{
    Q_OBJECT

private:
    // Holds the server, window, router, preferences, stores and recorded dialogs the tests work
    // on. It lives as long as the test object, so whatever init() does not reset carries over from
    // one test to the next.
    ShellFixture f;
    // The scripted recogniser of the command centre's dictation, once one is made.
    QPointer<FakeRecogniser> m_fake;
    // Delayed work the model asked for, run by hand: (delay, work) in the order asked.
    QList<std::pair<int, std::function<void()>>> m_pending;

    // Swaps the model's timer for a queue, so a test decides when delayed work happens. Call it
    // before the action whose delay is to be held; work scheduled earlier went to the previous
    // scheduler and will not show up here.
    void holdDelayedWork(CommandCenterModel* model)
    {
        // The queue belongs to the test object and outlives a single test, so entries left by an
        // earlier one, which may refer to a model that is gone, are dropped first.
        m_pending.clear();
        model->setSchedulerForTesting([this](int delayMs, std::function<void()> work) {
            m_pending.append({delayMs, std::move(work)});
        });
    }

    // Runs the oldest delayed work, checking that it was asked for after delayMs.
    bool runDelayed(int delayMs)
    {
        // An empty queue and a first entry with another delay both give false and leave the queue
        // as it was. Wrapped in QVERIFY, this checks the order and the length of the delays as
        // well as running the work.
        if (m_pending.isEmpty() || m_pending.first().first != delayMs)
            return false;
        // The entry leaves the queue before it runs, so work that schedules more work simply
        // appends to the list and cannot disturb the entry being run.
        auto work = m_pending.takeFirst().second;
        work();
        return true;
    }

    CommandCenterModel* openSignedIn() { return f.openSignedIn(); }

    // Installs a factory, not a recogniser: the object is made when the window's code asks for
    // one. It therefore has to be called before the window opens, and m_fake stays null until
    // then.
    void useFakeRecogniser()
    {
        f.recogniser = [this] {
            auto recogniser = std::make_unique<FakeRecogniser>();
            // Ownership leaves with the returned unique_ptr, so the test keeps just an observing
            // pointer. It turns null when the recogniser is destroyed, and points at the newest
            // one if the factory runs again.
            m_fake = recogniser.get();
            return recogniser;
        };
    }

    void key(int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             QWidget* target = nullptr)
    {
        // Keys go to the widget that has the focus, as a user's would, so a test also finds out
        // when the focus is in the wrong place. Pass a target where the focus is not settled, for
        // instance just after a layer has closed. With nothing focused the window itself gets the
        // key.
        QWidget* to = target ? target : QApplication::focusWidget();
        if (!to)
            to = f.window.get();
        // QTest offers the key to the shortcut system before the widget sees it, which is why the
        // same call serves for menu shortcuts, Escape and plain keys.
        QTest::keyClick(to, Qt::Key(keyCode), modifiers);
    }

private slots:
    // Runs once, before the first test. If the server does not start, the failure here keeps QTest
    // from running the tests, which all share this one server.
    void initTestCase() { QVERIFY(f.startServer()); }
    // QTest calls this before each test function and again before each row of a data-driven one,
    // so rows do not see one another's window or preferences.
    void init() { f.reset(); }
    // Runs after a failed test too, since a failing QVERIFY just returns from the test function.
    // The window is thus gone before the next init() resets what it was built on.
    void cleanup() { f.window.reset(); }

    void menusPostToTheRouterWhileTheGateShows()
    {
        f.openWindow();
        // The first screen is settled in the event loop, so the test has to wait for the gate
        // before it can say what the menus do there.
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        MacWindowCommands& commands = f.window->commands();
        QStringList fileTitles;
        // Separators have no title worth comparing and would shift the positions, so they are left
        // out before the first six entries are compared. Later entries in the menu are not checked
        // here.
        for (QAction* action : commands.fileMenu()->actions())
            if (!action->isSeparator())
                fileTitles << action->text();
        QCOMPARE(fileTitles.mid(0, 6),
                 QStringList({u"New Task"_s, u"New Invoice"_s, u"New Expense"_s, u"New Client"_s,
                              u"New Event"_s, u"New Document"_s}));
        QCOMPARE(commands.action(u"New Task"_s)->shortcut(), QKeySequence(u"Ctrl+N"_s));
        QCOMPARE(commands.action(u"New Invoice"_s)->shortcut(), QKeySequence(u"Ctrl+Shift+N"_s));
        QCOMPARE(commands.action(u"New Expense"_s)->shortcut(), QKeySequence(u"Ctrl+Shift+E"_s));
        QCOMPARE(commands.action(u"Time"_s)->shortcut(), QKeySequence(u"Ctrl+8"_s));
        // Looking up Settings by its bare title finds no action, although sectionPages() shows
        // that the router can open a section of that name.
        QVERIFY(!commands.action(u"Settings"_s));
        // Nothing consumes it on the gate: the request waits in the router.
        commands.action(u"New Task"_s)->trigger();
        // Compare routingByMenuAndShortcut(), where the shell is on screen and the request for a
        // section is taken out of the router as soon as it is made.
        QCOMPARE(f.router->requestedComposer(), std::optional<QString>(u"Task"_s));
        // A request already waiting when the shell comes on screen is not acted on.
        const std::optional<TestUser> user = f.newUser();
        // Making a user talks to the server and can fail, giving an empty optional; it has to be
        // checked before it is dereferenced for signIn().
        QVERIFY(user);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        // The Task request was made before the shell existed. Acting on it now would greet the
        // user with a composer opened by a menu choice made before signing in.
        QCOMPARE(f.content().commandCenter()->model().composerKind(), std::nullopt);
    }

    void storedClassicPreferenceStillShowsTheCommandCentre()
    {
        // The preference has to be stored before the window is built. It reads back as true
        // afterwards, so opening the shell rewrites the old choice instead of merely ignoring it.
        f.preferences->setBoolean(u"mac_v2_shell"_s, false);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        QCOMPARE(f.preferences->boolean(u"mac_v2_shell"_s), std::optional<bool>(true));
    }

    // The year in review lies over the whole window while shown; its close button ends it.
    void wrappedLayer()
    {
        QVERIFY(openSignedIn());
        MacCommandCenterView* centre = f.content().commandCenter();
        QVERIFY(!centre->showWrapped());
        centre->setShowWrapped(true);
        QVERIFY(centre->wrappedLayer());
        // Equal sizes are what make the layer cover the whole command centre; a smaller one would
        // leave parts of the shell in reach of the mouse.
        QCOMPARE(centre->wrappedLayer()->size(), centre->size());
        auto* close = findNamed<QAbstractButton>(centre->wrappedLayer(), u"wrappedCloseButton"_s);
        QVERIFY(close);
        // The click is handled inside the call, so the flag is expected to be down straight
        // afterwards, with no waiting.
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!centre->showWrapped());
    }

    void updateBanner()
    {
        // The gate is enough for this test: the banner belongs to the content view, not to the
        // command centre, and so has to work before anyone signs in.
        f.openWindow();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        QVERIFY(!f.content().updateBannerLayer());
        MacUpdateChecker& checker = f.stores().updateChecker;
        // Hands the checker a release directly, so the test depends on no download and no real
        // version comparison.
        checker.publishForTesting(
            MacUpdateChecker::AvailableRelease{u"0.2.0"_s, 2, QUrl(u"https://example.com/dl"_s)});
        QVERIFY(f.content().updateBannerLayer());
        // The layer is the container laid over the content; the banner itself is a widget inside
        // it, found by its object name.
        auto* later = findNamed<QWidget>(f.content().updateBannerLayer(), u"updateBanner"_s);
        QVERIFY(later);
        checker.dismissBanner();
        QVERIFY(!f.content().updateBannerLayer());
    }

    // The calendar store says once that its saves are skipped; the window tells the user.
    void lowSpaceWarningIsShown()
    {
        MacMainWindow& window = f.openWindow();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        // The signal is emitted by hand, so the disk need not really be full. What is under test
        // is the path from the store's signal to the recorded message.
        Q_EMIT f.stores().calendarEventStore.savesSkippedForLowSpace();
        QVERIFY(waitUntil([&] { return !f.dialogs.shown().isEmpty(); }));
        // One signal has to give exactly one message; a second connection to the same signal would
        // show up here as a count of 2.
        QCOMPARE(f.dialogs.shown().size(), 1);
        QCOMPARE(f.dialogs.last()->kind, u"message"_s);
        QCOMPARE(f.dialogs.last()->title, u"Calendar changes aren't being saved"_s);
        QCOMPARE(f.dialogs.last()->text,
                 u"Your disk is nearly full, so Workloom can't save calendar "
                 u"changes. They are kept while Workloom stays open and will "
                 u"be saved with your next calendar change once there is "
                 u"space."_s);
        Q_UNUSED(window);
    }

    void routingByMenuAndShortcut()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        MacCommandCenterView* shell = f.content().commandCenter();
        f.window->commands().action(u"Money"_s)->trigger();
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Money"_s));
        // The request is consumed as it is carried out. Left in the router, it would look like a
        // fresh request to whatever reads the router next.
        QCOMPARE(f.router->requestedSection(), std::nullopt);
        QVERIFY(shell->sectionPage());
        QVERIFY(findNamed<QWidget>(shell->sectionPage(), u"moneyScreenHost"_s));
        // The dashboard is hidden, not destroyed, while a section is open: the same host has to be
        // visible again at the end of this test.
        QVERIFY(!shell->dashboardHost()->isVisible());

        key(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Tasks"_s));
        // A composer request opens the card over the section, which stays.
        key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(model->composerKind(), std::optional<QString>(u"Invoice"_s));
        QCOMPARE(shell->composerCard()->title(), u"New Invoice"_s);
        // Section and composer are independent parts of the model's state: changing the section
        // from Tasks to Clients leaves the composer kind at Invoice.
        key(Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Clients"_s));
        QCOMPARE(model->composerKind(), std::optional<QString>(u"Invoice"_s));
        // Dashboard goes home.
        key(Qt::Key_1, Qt::ControlModifier);
        // Home has no section name of its own. An empty active section is what stands for the
        // dashboard, and with it the section page is gone.
        QCOMPARE(model->activeSection(), std::nullopt);
        QVERIFY(!shell->sectionPage());
        QVERIFY(shell->dashboardHost()->isVisible());
    }

    // A task opened from the chat's card is the real editor, a sheet inside the window that
    // keeps the keyboard: the window's shortcuts stay off and Escape closes only the sheet.
    void chatTaskOpensTheRealSheetInTheWindow()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        FreelanceTask task;
        task.id = Uuid::random();
        task.title = u"Send proofs to Jo"_s;
        // The task is stored first and then handed to the model, so the sheet opens on a task the
        // store already knows by its id.
        f.stores().taskStore().addTask(task);
        model->setEditingTask(task);
        MacEditTaskSheet* sheet = nullptr;
        // The assignment sits inside the retried condition, so each attempt searches the window
        // anew until the sheet exists and is visible.
        QTRY_VERIFY((sheet = f.window->findChild<MacEditTaskSheet*>()) && sheet->isVisible());
        // The task editor also exists as a dialog under this name, which
        // firstCommandWithoutAModel() looks for. Opening a task from the chat must not take that
        // form.
        QVERIFY(!f.window->findChild<QDialog*>(u"taskEditorSheet"_s));
        QVERIFY(!sheet->isWindow());
        QCOMPARE(sheet->window(), f.window.get());
        // A widget's geometry is relative to its parent, so it is moved into the window's
        // coordinates before the comparison. With the parent at (0, 30) in the window, a sheet at
        // (100, 50) is compared as lying at (100, 80). The whole rectangle has to fit, not just
        // its corner.
        QVERIFY(f.window->rect().contains(
            sheet->geometry().translated(sheet->parentWidget()->mapTo(f.window.get(), QPoint()))));
        auto* title = findNamed<QLineEdit>(sheet, u"titleLineEdit"_s);
        QVERIFY(title);
        QCOMPARE(title->text(), task.title);
        // The keys below go to the focused widget, so the focus must have reached the sheet first;
        // otherwise the test would prove nothing about a sheet that holds the keyboard. A null
        // focus widget counts as outside and is retried.
        QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));

        // Outside a sheet, Ctrl+N opens the task composer and Ctrl+K the palette, so two effects
        // that are easy to see must both fail to appear.
        key(Qt::Key_N, Qt::ControlModifier);
        key(Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(model->composerKind(), std::nullopt);
        QVERIFY(!f.content().showingCommandPalette());
        QVERIFY(sheet->isVisible());

        key(Qt::Key_Escape);
        QTRY_VERIFY(!f.window->findChild<MacEditTaskSheet*>());
        // Closing the sheet also has to clear the model's task. If it stayed set, the model would
        // still claim an editor is open.
        QCOMPARE(model->editingTask(), std::nullopt);
        // With the sheet gone the shortcuts are back.
        key(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(model->composerKind(), std::optional<QString>(u"Task"_s));
    }

    // Saving in that sheet stores the task.
    void chatTaskSheetSaves()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        FreelanceTask task;
        task.id = Uuid::random();
        task.title = u"Send proofs"_s;
        f.stores().taskStore().addTask(task);
        model->setEditingTask(task);
        MacEditTaskSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = f.window->findChild<MacEditTaskSheet*>()) && sheet->isVisible());
        auto* title = findNamed<QLineEdit>(sheet, u"titleLineEdit"_s);
        // Selecting the old title makes the typed text replace it. Without this the result would
        // depend on where the cursor stood when the sheet opened.
        title->selectAll();
        QTest::keyClicks(title, u"Send proofs to Jo"_s);
        QTest::mouseClick(findNamed<QAbstractButton>(sheet, u"saveButton"_s), Qt::LeftButton);
        // The save is waited for, not assumed to be finished when the click returns. The store
        // holds just this one task, so the first entry is the edited one.
        QTRY_COMPARE(f.stores().taskStore().tasks().first().title, u"Send proofs to Jo"_s);
        QTRY_VERIFY(!f.window->findChild<MacEditTaskSheet*>());
        QCOMPARE(model->editingTask(), std::nullopt);
    }

    // While the onboarding runs, nothing opens hidden under it.
    void shortcutsAreOffDuringOnboarding()
    {
        // Signs in step by step rather than through openSignedIn(), to meet the onboarding while
        // it is still running.
        MacMainWindow& window = f.openWindow();
        // Qt reports a focus widget for the active window alone, so without activation the focus
        // check further down could not succeed.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        CommandCenterModel& model = f.content().commandCenter()->model();
        // Whether to show the onboarding is decided some time after the shell appears, so reaching
        // the shell screen is not enough.
        QVERIFY(waitUntil([&] { return model.showOnboarding(); }));
        QWidget* layer = f.content().commandCenter()->onboardingLayer();
        QVERIFY(layer);
        QTRY_VERIFY(layer->isAncestorOf(QApplication::focusWidget()));
        key(Qt::Key_N, Qt::ControlModifier);
        key(Qt::Key_K, Qt::ControlModifier);
        key(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(model.composerKind(), std::nullopt);
        QVERIFY(!f.content().showingCommandPalette());
        // Three shortcuts were pressed, for a composer, the palette and a section, and none may
        // leave a trace that would come to light once the onboarding ends.
        QCOMPARE(model.activeSection(), std::nullopt);
        model.finishOnboarding();
        QTRY_VERIFY(!f.content().commandCenter()->onboardingLayer());
        // The window is named as the target because the focus was inside the layer that has just
        // gone, and where it lands next is not what this test is about.
        key(Qt::Key_K, Qt::ControlModifier, f.window.get());
        QVERIFY(f.content().showingCommandPalette());
    }

    // Ctrl+T anywhere in the signed-in window opens the Time section with its timer popover,
    // and the Time section's empty text names the shortcut as this platform writes it.
    void timerShortcutOpensThePopover()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        key(Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Time"_s));
        MacTimeV2* time = nullptr;
        QTRY_VERIFY((time = f.window->findChild<MacTimeV2*>()) && time->isVisible());
        // Opening the section is not enough: the popover has to be up too, and it is waited for
        // separately as it may appear after the page does.
        QTRY_VERIFY(time->timerWidget()->popover() && time->timerWidget()->popover()->isVisible());
        // The request for the timer is used up once the popover opens, so a later visit to the
        // section does not find it still waiting.
        QVERIFY(!f.router->timerRequested());
        auto* empty = findNamed<QLabel>(time, u"emptyStateLabel"_s);
        QVERIFY(empty);
        QVERIFY2(empty->text().contains(u"press Ctrl+T anywhere"_s), qPrintable(empty->text()));
        // U+2318 is the Mac's command key sign, which would mean nothing on a keyboard where the
        // shortcut is Ctrl+T.
        QVERIFY(!empty->text().contains(QChar(0x2318)));
    }

    // Rows give a section name, whether its page has the shared back bar, and the object name of
    // the screen inside. An empty host means that the page opens with no screen in it.
    void sectionPages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("backBar");
        QTest::addColumn<QString>("host");
        QTest::newRow("Tasks") << u"Tasks"_s << true << u"tasksScreenHost"_s;
        QTest::newRow("Time") << u"Time"_s << true << u"timeScreenHost"_s;
        // Studio brings a header of its own with its screen.
        QTest::newRow("Studio") << u"Studio"_s << false << u"studioScreenHost"_s;
        QTest::newRow("Settings") << u"Settings"_s << true << u"settingsScreenHost"_s;
        QTest::newRow("Wren") << u"Wren"_s << true << u"wrenScreenHost"_s;
        // Names are matched exactly: "tasks" is not "Tasks". Such a name still opens a page with a
        // back bar, so the user is not stranded on it, but the page has no screen.
        QTest::newRow("letter case counts") << u"tasks"_s << true << QString();
        QTest::newRow("unknown") << u"Reports"_s << true << QString();
    }

    void sectionPages()
    {
        QFETCH(QString, name);
        QFETCH(bool, backBar);
        QFETCH(QString, host);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        f.router->openSection(name);
        MacSectionPage* page = f.content().commandCenter()->sectionPage();
        QVERIFY(page);
        QCOMPARE(page->hasBackBar(), backBar);
        // The missing screen is turned into an empty string first, so one comparison serves for
        // known names and for the two rows without a screen.
        QCOMPARE(page->screen() ? page->screen()->objectName() : QString(), host);
        if (backBar) {
            auto* back = findNamed<SturdyButton>(page, u"backButton"_s);
            QVERIFY(back);
            QCOMPARE(back->kbdHint(), std::optional<QString>(u"esc"_s));
            // No window buttons share the bar here: it starts where the rule starts.
            auto* rule = page->findChild<Hairline*>();
            QVERIFY(rule);
            // The button and the rule may sit in different parent widgets, so their own x values
            // cannot be compared. Both are mapped to the page before the check.
            QCOMPARE(back->mapTo(page, QPoint()).x(), rule->mapTo(page, QPoint()).x());
            QTest::mouseClick(back, Qt::LeftButton);
            QCOMPARE(model->activeSection(), std::nullopt);
        }
    }

    // A section page paints all of its own area, so the window's backdrop (its glow drawn
    // over the whole window) is not painted under it on each repaint of the page.
    // A layer that fills the whole of itself hides what lies under it, and what lies under it
    // is not painted: each layer is the size of the window, so painting it twice would cost most
    // of a frame's paint.
    void hiddenLayersAreNotPainted_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("screenIsOpaque");
        QTest::newRow("Calendar") << u"Calendar"_s << true;
        QTest::newRow("Clients") << u"Clients"_s << true;
        QTest::newRow("Tasks") << u"Tasks"_s << true;
        QTest::newRow("Time") << u"Time"_s << true;
        QTest::newRow("Studio") << u"Studio"_s << true;
        QTest::newRow("Wren") << u"Wren"_s << true;
        // Money's screen does not cover the page's surface completely, so this is the one row
        // where the page itself is expected to paint.
        QTest::newRow("Money") << u"Money"_s << false;
    }

    void hiddenLayersAreNotPainted()
    {
        QFETCH(QString, section);
        QFETCH(bool, screenIsOpaque);
        QVERIFY(openSignedIn());
        f.router->openSection(section);
        MacCommandCenterView* shell = f.content().commandCenter();
        MacSectionPage* page = shell->sectionPage();
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        QCOMPARE(page->name(), section);
        QWidget* screen = page->screen();
        QVERIFY(screen);
        // Lets paints still queued from opening the section happen now, before counting starts, so
        // that the counters see just the repaint asked for below.
        QCoreApplication::processEvents();
        // Counts the paints of a layer that reach the area a layer above it covers.
        struct PaintsUnder final : QObject
        {
            // The layer to watch, and the area covered by what lies above it, given in the layer's
            // own coordinates because a paint event's region uses those.
            QWidget* layer = nullptr;
            QRect under;
            int overlapping = 0;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                // The event type is checked before the cast, as just paint events carry a region.
                // A paint of the layer that stays clear of the covered area is legitimate and is
                // not counted.
                if (watched == layer && event->type() == QEvent::Paint
                    && static_cast<QPaintEvent*>(event)->region().intersects(under))
                    ++overlapping;
                // The filter only counts. Returning true would swallow the paint and change the
                // very thing being measured.
                return false;
            }
        };
        PaintsUnder backdrop;
        backdrop.layer = shell;
        // The page is mapped into the shell's coordinates here, and the screen into the page's
        // below, so each rectangle fits the layer whose paints it is held against.
        backdrop.under = QRect(page->mapTo(shell, QPoint()), page->size());
        PaintsUnder pageUnder;
        pageUnder.layer = page;
        pageUnder.under = QRect(screen->mapTo(page, QPoint()), screen->size());
        // An empty rectangle intersects nothing, so without these two checks the counts would be 0
        // and the test would pass having measured nothing.
        QVERIFY(!backdrop.under.isEmpty());
        QVERIFY(!pageUnder.under.isEmpty());
        shell->installEventFilter(&backdrop);
        page->installEventFilter(&pageUnder);
        // repaint() paints before it returns, unlike update(), so the filters need to be in place
        // for this single call and see one paint pass.
        page->repaint();
        // The filters are taken off before the comparisons, which can return early from the test;
        // the filter objects are locals and go away with it.
        page->removeEventFilter(&pageUnder);
        shell->removeEventFilter(&backdrop);
        QCOMPARE(backdrop.overlapping, 0);
        // A screen that leaves the page's surface showing (Money's tabs lie on it) lets the
        // page paint.
        QCOMPARE(pageUnder.overlapping, screenIsOpaque ? 0 : 1);
    }

    void escapeOrder()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        // With nothing open Escape does nothing.
        key(Qt::Key_Escape);
        QCOMPARE(model->activeSection(), std::nullopt);
        // Stacks three things up: the chat, a section over it and a composer over that. Each
        // Escape below may take away just the topmost, in the order composer, section, chat.
        model->setChatActive(true);
        f.router->openSection(u"Calendar"_s);
        f.router->openComposer(u"Task"_s);
        key(Qt::Key_Escape);
        QCOMPARE(model->composerKind(), std::nullopt);
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Calendar"_s));
        key(Qt::Key_Escape);
        QCOMPARE(model->activeSection(), std::nullopt);
        QVERIFY(model->chatActive());
        // Read immediately before the last Escape, so the difference of one belongs to leaving the
        // chat and not to closing the composer or the section.
        const quint64 generation = model->wrenRequestGeneration();
        key(Qt::Key_Escape);
        QVERIFY(!model->chatActive());
        QCOMPARE(model->wrenRequestGeneration(), generation + 1);

        // The palette is in front of all of it and closes first.
        f.router->openComposer(u"Event"_s);
        // The composer is left open underneath as a witness: if Escape went past the palette, or
        // closed both, its kind would no longer be Event.
        key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(f.content().showingCommandPalette());
        key(Qt::Key_Escape);
        QVERIFY(!f.content().showingCommandPalette());
        QCOMPARE(model->composerKind(), std::optional<QString>(u"Event"_s));
    }

    // Dictation from the ask box: the press opens the chat with the names as hints, the
    // empty chat's hint shows the listening line or the last failure, what is heard lands in
    // the ask box, and Escape ends it.
    void dictationInTheAskBox()
    {
        // Has to come before the window opens, since the shell asks for its recogniser while it is
        // being built; the check on m_fake below confirms that it did.
        useFakeRecogniser();
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        QVERIFY(m_fake);
        // A client and a project are added because their names are what dictation passes on as
        // hints, and neither is an ordinary word the recogniser could be expected to know.
        Client northwind;
        northwind.id = QUuid::createUuid();
        northwind.name = u"Northwind"_s;
        QVERIFY(f.stores().clientStore.addClient(northwind));
        f.stores().projectStore.addProject({QUuid::createUuid(), u"Rebrand"_s, std::nullopt});
        MacCommandCenterView* centre = f.content().commandCenter();
        auto* box = centre->findChild<AskWrenBox*>();
        QVERIFY(box && box->isVisible());
        auto* askHint = findNamed<QLabel>(centre, u"chatHintLabel"_s);
        auto* listening = findNamed<QWidget>(centre, u"listeningLine"_s);
        auto* error = findNamed<QLabel>(centre, u"dictationErrorLabel"_s);
        QVERIFY(askHint && listening && error);

        // Makes the fake behave as if there were no access to the microphone. The chat opens on
        // the press all the same, since that is where the failure is shown.
        m_fake->microphone = false;
        QTest::mouseClick(box->micButton(), Qt::LeftButton);
        QVERIFY(model->chatActive());
        // Asking for the microphone ends in the event loop, so the message is waited for. Once it
        // is visible, the remaining labels can be checked directly.
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), DictationText::needsMicrophone());
        // The colour is resolved for this very label, so the comparison holds whichever appearance
        // the widget is shown in.
        QCOMPARE(error->palette().color(QPalette::WindowText), ThemeV2::amber().resolved(error));
        QVERIFY(askHint->isVisible());
        QVERIFY(!listening->isVisible());

        // Another try clears the failure; the listening line takes the ask hint's place.
        m_fake->microphone = true;
        QTest::mouseClick(box->micButton(), Qt::LeftButton);
        QTRY_VERIFY(listening->isVisible());
        QVERIFY(!askHint->isVisible());
        QVERIFY(!error->isVisible());
        // The order counts in this comparison: client names first, then project names, then the
        // fixed vocabulary. They are read at the press, as both names were added after the shell
        // was built.
        QCOMPARE(m_fake->hints, QStringList({u"Northwind"_s, u"Rebrand"_s})
                                    + VoiceTranscriber::freelanceVocabulary());
        m_fake->hear(u"what needs my attention"_s);
        QCOMPARE(box->input()->text(), u"what needs my attention"_s);
        // What is heard is a draft in the input field and is not sent, so the user can still
        // correct it; the conversation stays empty.
        QVERIFY(centre->chat().messages().isEmpty());

        // A recognition fault while listening ends it with the hiccup under the hint.
        m_fake->fail(203);
        QVERIFY(!listening->isVisible());
        QVERIFY(askHint->isVisible());
        QCOMPARE(error->text(), DictationText::hiccup());

        QTest::mouseClick(box->micButton(), Qt::LeftButton);
        // Listening starts after the click returns. Pressing Escape earlier would not test that a
        // running session is ended.
        QTRY_VERIFY(model->voice().isListening());
        key(Qt::Key_Escape, Qt::NoModifier, box->input());
        // One Escape undoes both: the chat closes and the dictation stops. The open session is
        // checked on the fake itself, so a model that merely forgot about it would be caught.
        QVERIFY(!model->chatActive());
        QVERIFY(!model->voice().isListening());
        QVERIFY(!m_fake->sessionOpen);
        QCOMPARE(box->micButton()->symbol(), u"mic"_s);
    }

    // An invoice another screen asks for (as invoicing from tracked time does) opens the
    // Money section with that invoice's sheet; Ctrl+4 shows the section with the list.
    void invoiceRequestsLandOnTheMoneySheet()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        Invoice invoice;
        invoice.id = QUuid::createUuid();
        invoice.invoiceNumber = 9;
        invoice.clientName = u"Acme"_s;
        invoice.lineItems = {InvoiceLineItem{QUuid::createUuid(), u"Work"_s, 480}};
        invoice.date = f.stores().clock.now();
        QVERIFY(f.stores().invoiceStore.addInvoice(invoice));
        // The invoice id is set before the section is requested, because the section request is
        // carried out at once. In the reverse order the Money page would open without knowing
        // which invoice to show.
        f.router->setPendingInvoiceId(invoice.id);
        f.router->setRequestedSection(u"Money"_s);
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Money"_s));
        // Looks for a visible sheet, not just an existing one: after reject() a closed sheet may
        // stay among the window's children until it is deleted.
        const auto sheet = [&]() -> MacInvoiceDetailSheet* {
            const auto sheets = f.window->findChildren<MacInvoiceDetailSheet*>();
            for (MacInvoiceDetailSheet* s : sheets) {
                if (s->isVisible())
                    return s;
            }
            return nullptr;
        };
        QVERIFY(waitUntil([&] { return sheet() != nullptr; }));
        QCOMPARE(sheet()->invoice().id, invoice.id);
        // The id is used once. If it stayed in the router, opening Money again would bring up the
        // same invoice instead of the list.
        QCOMPARE(f.router->pendingInvoiceId(), std::nullopt);
        sheet()->reject();
        QVERIFY(waitUntil([&] { return sheet() == nullptr; }));

        // Going home first takes the Money page away, so the shortcut has to build it again and
        // the list is checked on a fresh page.
        key(Qt::Key_1, Qt::ControlModifier);
        key(Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Money"_s));
        MacSectionPage* page = f.content().commandCenter()->sectionPage();
        QVERIFY(page);
        auto* money = qobject_cast<MacMoneyV2*>(page->screen());
        QVERIFY(money);
        // The overview lists the one invoice this test stored, so the page has real content and is
        // not just the right type.
        QCOMPARE(money->overview()->invoiceModel()->rowCount(), 1);
    }

    // The Wren section's invoice layers take Escape before the window closes the section.
    void wrenLayersTakeEscapeFirst()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        Invoice invoice;
        invoice.id = QUuid::createUuid();
        invoice.invoiceNumber = 4;
        invoice.clientName = u"Acme"_s;
        invoice.lineItems = {InvoiceLineItem{QUuid::createUuid(), u"Work"_s, 120}};
        invoice.date = f.stores().clock.now();
        QVERIFY(f.stores().invoiceStore.addInvoice(invoice));
        f.router->openSection(u"Wren"_s);
        MacSectionPage* page = f.content().commandCenter()->sectionPage();
        QVERIFY(page);
        auto* screen = qobject_cast<MacWrenScreen*>(page->screen());
        QVERIFY(screen);
        // The preview is opened through the screen's model, with the id read back from the store,
        // so no click on a row is needed.
        screen->model().setPreviewInvoiceID(f.stores().invoiceStore.invoices().first().id);
        QVERIFY(screen->previewLayer());
        // The layer or something inside it must hold the focus before Escape is pressed. Both are
        // tested, as isAncestorOf() is false for the widget itself.
        QVERIFY(waitUntil([&] {
            return screen->previewLayer()->isAncestorOf(QApplication::focusWidget())
                   || QApplication::focusWidget() == screen->previewLayer();
        }));
        key(Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !screen->previewLayer(); }));
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Wren"_s));
        // The second Escape is sent to the screen by name, since the focus was in the layer that
        // has just closed. With no layer left, the key goes through to the window and closes the
        // section.
        key(Qt::Key_Escape, Qt::NoModifier, screen);
        QCOMPARE(model->activeSection(), std::nullopt);
    }

    // Closing a menu with Escape hands the keyboard back: the next Escape reaches the window.
    void escapeAfterAClosedMenu_data()
    {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("opened by a click") << true;
        QTest::newRow("opened by its mnemonic") << false;
    }

    void escapeAfterAClosedMenu()
    {
        QFETCH(bool, byMouse);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        // The open composer shows where each Escape goes: the first must close the menu and leave
        // the card alone, the second must close the card.
        f.router->openComposer(u"Task"_s);
        QMenuBar* bar = f.window->menuBar();
        QMenu* file = f.window->commands().fileMenu();
        if (byMouse)
            QTest::mouseClick(bar, Qt::LeftButton, {},
                              bar->actionGeometry(file->menuAction()).center());
        else
            key(Qt::Key_F, Qt::AltModifier);
        // Both ways of opening lead to this same wait, so the rest of the test does not care which
        // was used.
        QVERIFY(waitUntil([&] { return file->isVisible(); }, 3000));
        // Sent to the menu itself, because an open popup menu takes the keyboard while the
        // window's focus widget stays what it was.
        QTest::keyClick(file, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !file->isVisible(); }, 3000));
        // After a mnemonic in particular, a menu bar may keep the keyboard when its menu closes.
        // The next Escape would then be spent on the bar and the composer would stay open.
        QVERIFY(!bar->hasFocus());
        QCOMPARE(model->composerKind(), std::optional<QString>(u"Task"_s));
        key(Qt::Key_Escape);
        QCOMPARE(model->composerKind(), std::nullopt);
    }

    void paletteShortcutFromATextField()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        f.window->commands().action(u"New Document"_s)->trigger();
        auto* title = findNamed<QLineEdit>(f.content().commandCenter(), u"docTitleLineEdit"_s);
        QVERIFY(title);
        title->setFocus();
        QVERIFY(waitUntil([&] { return title->hasFocus(); }, 2000));
        QTest::keyClicks(title, u"Plan"_s);
        // With the cursor at the start, a "delete to end of line" would wipe the whole word, so
        // even a partial handling of the key by the field shows up as missing text.
        QTest::keyClick(title, Qt::Key_Home);
        QTest::keyClick(title, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(f.content().showingCommandPalette());
        // The text field did not take the keys for its own "delete to end of line".
        QCOMPARE(title->text(), u"Plan"_s);
        // The key still goes to the title field although the palette is open: the shortcut belongs
        // to the window and toggles the palette from wherever it is pressed.
        QTest::keyClick(title, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!f.content().showingCommandPalette());
        // A section request closes the palette.
        f.content().toggleCommandPalette();
        f.router->openSection(u"Wren"_s);
        QVERIFY(!f.content().showingCommandPalette());
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Wren"_s));
    }

    // The real palette: its own search field keeps Ctrl+K and Escape for the window, and a
    // chosen row opens its section through the router.
    void paletteSearchAndKeys()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        f.content().toggleCommandPalette();
        auto* search =
            findNamed<QLineEdit>(f.content().commandPaletteLayer(), u"paletteSearchField"_s);
        QVERIFY(search);
        QVERIFY(waitUntil([&] { return search->hasFocus(); }, 2000));
        QTest::keyClick(search, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!f.content().showingCommandPalette());
        f.content().toggleCommandPalette();
        // The layer is built anew at each opening, so the old field pointer must not be used
        // again. The empty text checked next shows that no earlier search is carried over.
        search = findNamed<QLineEdit>(f.content().commandPaletteLayer(), u"paletteSearchField"_s);
        QVERIFY(search);
        QCOMPARE(search->text(), QString());
        QVERIFY(waitUntil([&] { return search->hasFocus(); }, 2000));
        QTest::keyClick(search, Qt::Key_Escape);
        QVERIFY(!f.content().showingCommandPalette());
        // Escape was spent on the palette. With no section open before, none may have been opened
        // by closing it.
        QCOMPARE(model->activeSection(), std::nullopt);
        f.content().toggleCommandPalette();
        search = findNamed<QLineEdit>(f.content().commandPaletteLayer(), u"paletteSearchField"_s);
        QVERIFY(waitUntil([&] { return search->hasFocus(); }, 2000));
        // The spaces around the word and its small letters are deliberate: the search has to find
        // Money from " money " just as well.
        QTest::keyClicks(search, u" money "_s);
        QTest::keyClick(search, Qt::Key_Return);
        // The chosen row is carried out after Return has been handled, so the section is waited
        // for; the palette must be closed by then.
        QVERIFY(waitUntil(
            [&] { return model->activeSection() == std::optional<QString>(u"Money"_s); }, 2000));
        QVERIFY(!f.content().showingCommandPalette());
    }

    void documentComposer()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        // The toast must still be there when it is checked, however slow the machine is, so its
        // timer is held until the test runs it.
        holdDelayedWork(model);
        f.router->openComposer(u"Document"_s);
        MacCommandCenterView* shell = f.content().commandCenter();
        QCOMPARE(shell->composerCard()->title(), u"New Document"_s);
        QCOMPARE(shell->composerCard()->width(), 580);
        // The composer has to leave at least 20 of the card's 580 pixels free, or it would be
        // wider than the space inside the card's edges.
        QVERIFY(shell->composerCard()->composer()->maximumWidth() <= 560);
        auto* title = findNamed<QLineEdit>(shell, u"docTitleLineEdit"_s);
        QTest::keyClicks(title, u"  Kickoff notes  "_s);
        // Escape keeps the typed title for the next opening; Cancel empties it.
        key(Qt::Key_Escape, Qt::NoModifier, title);
        QCOMPARE(model->composerKind(), std::nullopt);
        f.router->openComposer(u"Document"_s);
        // Each opening builds a new card, so the field is looked up again. The draft comes back
        // because it is kept in the model, spaces included; trimming waits until the document is
        // made.
        title = findNamed<QLineEdit>(f.content().commandCenter(), u"docTitleLineEdit"_s);
        QCOMPARE(title->text(), u"  Kickoff notes  "_s);

        const qsizetype before = f.stores().documentStore.documents().size();
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(model->composerKind(), std::nullopt);
        // The new document is placed at the front of the list, which is why first() is the one
        // just made here and in the checks below.
        QCOMPARE(f.stores().documentStore.documents().size(), before + 1);
        const StudioDocument made = f.stores().documentStore.documents().first();
        QCOMPARE(made.title, u"Kickoff notes"_s);
        QCOMPARE(made.type, StudioDocument::DocumentType::doc);
        QVERIFY(!made.createdByWren);
        // The draft is emptied once it has become a document; otherwise the next composer would
        // open with the title of this one.
        QCOMPARE(model->docTitle(), QString());
        QCOMPARE(model->toastKind(), std::optional<QString>(u"Document"_s));
        QVERIFY(shell->toastLayer());
        QVERIFY(model->editingDoc());
        QCOMPARE(model->editingDoc()->id, made.id);
        QVERIFY(shell->documentSheet());
        // Runs the held timer in place of waiting for it. The toast goes, while the document sheet
        // opened by the same step stays until it is rejected.
        QVERIFY(runDelayed(CommandCenterModel::toastMs));
        QCOMPARE(model->toastKind(), std::nullopt);
        // Rejecting the sheet must also clear the model's document, so that the steps below start
        // with no editor open.
        shell->documentSheet()->reject();
        QVERIFY(!model->editingDoc());

        // An empty title is not refused; Cancel clears what was typed.
        f.router->openComposer(u"Document"_s);
        title = findNamed<QLineEdit>(shell, u"docTitleLineEdit"_s);
        QTest::keyClicks(title, u"Draft"_s);
        QTest::mouseClick(findNamed<SturdyButton>(shell, u"cancelButton"_s), Qt::LeftButton);
        QCOMPARE(model->docTitle(), QString());
        QCOMPARE(model->composerKind(), std::nullopt);
        f.router->openComposer(u"Document"_s);
        QTest::mouseClick(findNamed<SturdyButton>(shell, u"createButton"_s), Qt::LeftButton);
        QCOMPARE(f.stores().documentStore.documents().first().title, QString());
        // An open sheet would lie over the following steps, so it is closed first; the test is
        // about the stored title and does not insist that the sheet opened.
        if (shell->documentSheet())
            shell->documentSheet()->reject();

        // Tabs go as spaces do; spaces between words stay.
        model->setDocTitle(u"\tQuarter  plan \t"_s);
        model->createDoc();
        QCOMPARE(f.stores().documentStore.documents().first().title, u"Quarter  plan"_s);
        if (shell->documentSheet())
            shell->documentSheet()->reject();

        // A click on the backdrop closes the card; an unknown kind shows only the header.
        f.router->openComposer(u"Memo"_s);
        QCOMPARE(shell->composerCard()->title(), u"New Memo"_s);
        QVERIFY(!shell->composerCard()->composer());
        // A click without a position would land in the middle of the layer, which is where the
        // card is. The point (5, 5) is near the corner, on the backdrop.
        QTest::mouseClick(shell->composerLayer(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(model->composerKind(), std::nullopt);
    }

    // New Document opens the rich editor sheet inside the window; Done saves its text into
    // the store once, and a sync change met meanwhile is asked about before it is replaced.
    void documentSheetSavesIntoTheStore()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        MacCommandCenterView* shell = f.content().commandCenter();
        // Makes the document straight from the model, as documentComposer() already covers the
        // card; what matters here is the sheet that follows.
        model->setDocTitle(u"Plan"_s);
        model->createDoc();
        auto* sheet = qobject_cast<MacRichDocumentEditor*>(shell->documentSheet());
        QVERIFY(sheet);
        // A sheet inside the main window, on its dimmed layer.
        QVERIFY(!sheet->isWindow());
        QCOMPARE(sheet->window(), shell->window());
        QVERIFY(SheetLayer::of(sheet));
        // Typed into the text view as a user would, so the text passes through the editor's own
        // document before done() hands it to the store.
        QTest::keyClicks(sheet->textView(), u"hello world"_s);
        sheet->done();
        QTRY_VERIFY(!shell->documentSheet());
        QCOMPARE(f.stores().documentStore.documents().first().content, u"hello world"_s);
        QVERIFY(!model->editingDoc());

        model->setEditingDoc(f.stores().documentStore.documents().first());
        sheet = qobject_cast<MacRichDocumentEditor*>(shell->documentSheet());
        QVERIFY(sheet);
        // Plays the part of a sync: a copy with other content is written to the store while the
        // sheet is open on the earlier text.
        StudioDocument remote = f.stores().documentStore.documents().first();
        remote.content = u"from another device"_s;
        f.stores().documentStore.updateDocument(remote);
        // The local text must change as well. Only with edits on both sides is there a conflict to
        // ask about.
        QTest::keyClicks(sheet->textView(), u"!"_s);
        // Forgets earlier dialogs, so that the last one recorded can only come from the done()
        // that follows.
        f.dialogs.clear();
        sheet->done();
        QTRY_VERIFY(f.dialogs.last().has_value());
        QCOMPARE(f.dialogs.last()->confirm.title, u"This document changed elsewhere"_s);
        // Gives any work still queued the chance to write. The check after it would otherwise pass
        // just because an overwrite had not happened yet.
        QCoreApplication::processEvents();
        QCOMPARE(f.stores().documentStore.documents().first().content, u"from another device"_s);
    }

    void taskComposerCreatesAndCelebrates()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        MacCommandCenterView* shell = f.content().commandCenter();
        f.router->openComposer(u"Task"_s);
        QCOMPARE(shell->composerCard()->title(), u"New Task"_s);
        auto* title = findNamed<QLineEdit>(shell, u"titleLineEdit"_s);
        QVERIFY(title);
        // The card puts the cursor in the title by itself, after it is shown; a user can type at
        // once without clicking.
        QTRY_VERIFY(title->hasFocus());
        QTest::keyClicks(title, u" Invoice Acme "_s);
        const qsizetype before = f.stores().taskStore().tasks().size();
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(model->composerKind(), std::nullopt);
        QCOMPARE(f.stores().taskStore().tasks().size(), before + 1);
        QCOMPARE(f.stores().taskStore().tasks().first().title, u"Invoice Acme"_s);
        QCOMPARE(model->toastKind(), std::optional<QString>(u"Task"_s));
        QVERIFY(shell->toastLayer());
        auto* toast = shell->toastLayer()->findChild<MacGoalToast*>();
        QVERIFY(toast);
        QCOMPARE(toast->titleText(), u"Task created"_s);
        // One toast at a time: the next celebration replaces it.
        f.router->setCelebrationKind(u"Client"_s);
        f.router->bumpCelebrationTick();
        // The replaced toast may still be among the children until it is deleted, so visible ones
        // are counted instead of existing ones.
        const QList<MacGoalToast*> toasts = shell->findChildren<MacGoalToast*>();
        QCOMPARE(std::count_if(toasts.cbegin(), toasts.cend(),
                               [](const MacGoalToast* t) { return t->isVisibleTo(t->window()); }),
                 1);
        QCOMPARE(shell->toastLayer()->findChild<MacGoalToast*>()->titleText(), u"Client created"_s);
    }

    // With no language model behind the local backend, a new user's first command still
    // works: the task is made and shows on the dashboard's Today card.
    void firstCommandWithoutAModel()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        MacCommandCenterView* shell = f.content().commandCenter();
        auto* box = shell->findChild<AskWrenBox*>();
        QVERIFY(box);
        ChatInputEdit* ask = box->input();
        ask->setFocus();
        QTest::keyClicks(ask, u"add a task to send the proofs to Jo tomorrow"_s);
        QTest::keyClick(ask, Qt::Key_Return);
        // The title must come out as the task alone: "add a task to" and "tomorrow" are dropped
        // and the first letter is capitalised, giving "Send the proofs to Jo".
        const auto madeTask = [&] {
            for (const FreelanceTask& task : f.stores().taskStore().tasks()) {
                if (task.title == u"Send the proofs to Jo")
                    return true;
            }
            return false;
        };
        // The command travels through the chat and the local backend before the task exists, so it
        // gets ten seconds instead of the usual wait.
        QTRY_VERIFY_WITH_TIMEOUT(madeTask(), 10000);
        // Leaving the chat shows the dashboard; a review sheet, if one opened, goes first.
        if (auto* review = f.window->findChild<QDialog*>(u"taskEditorSheet"_s))
            review->reject();
        model->setChatActive(false);
        auto* home = f.window->findChild<DashboardView*>();
        QVERIFY(home);
        // Asks for a row that is not hidden anywhere up to the window. A row with the right title
        // on a card that is not shown would not count.
        const auto onToday = [&] {
            const QList<DashRowV2*> rows = home->findChildren<DashRowV2*>();
            return std::any_of(rows.cbegin(), rows.cend(), [](const DashRowV2* row) {
                return row->titleLabel()->text() == u"Send the proofs to Jo"
                       && row->isVisibleTo(row->window());
            });
        };
        QTRY_VERIFY(onToday());
    }

    // Ctrl+Shift+E opens the expense composer in the card; Return in a field saves and
    // celebrates, and Escape from a field closes it through the window's one dispatcher.
    void expenseComposerFromTheShell()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        MacCommandCenterView* shell = f.content().commandCenter();
        key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(model->composerKind(), std::optional<QString>(u"Expense"_s));
        QCOMPARE(shell->composerCard()->title(), u"New Expense"_s);
        QVERIFY(qobject_cast<MacExpenseComposer*>(shell->composerCard()->composer()));
        auto* amount = findNamed<QLineEdit>(shell->composerCard(), u"amountLineEdit"_s);
        QVERIFY(amount);
        QTRY_VERIFY(amount->hasFocus());
        QTest::keyClicks(amount, u"9.99"_s);
        // The typed amount goes only once the user agrees.
        f.dialogs.setNextConfirmation(true);
        key(Qt::Key_Escape, Qt::NoModifier, amount);
        QTRY_COMPARE(model->composerKind(), std::nullopt);
        QCOMPARE(f.dialogs.last()->title, u"Discard your changes?"_s);
        // Discarding is neither saving nor keeping: the typed 9.99 must not have become an
        // expense.
        QVERIFY(f.stores().expenseStore.expenses().isEmpty());

        f.router->openComposer(u"Expense"_s);
        // The closed card may still await deletion: look inside the new one.
        amount = findNamed<QLineEdit>(shell->composerCard(), u"amountLineEdit"_s);
        QVERIFY(amount);
        QTRY_VERIFY(amount->hasFocus());
        QTest::keyClicks(amount, u"9.99"_s);
        auto* description = findNamed<QLineEdit>(shell->composerCard(), u"descriptionLineEdit"_s);
        // Typed with spaces at both ends and stored without them. Return is then pressed in this
        // field, not on a button, so the field itself has to pass the key on as a save.
        QTest::keyClicks(description, u" Domain renewal "_s);
        QTest::keyClick(description, Qt::Key_Return);
        QCOMPARE(model->composerKind(), std::nullopt);
        QCOMPARE(f.stores().expenseStore.expenses().size(), 1);
        QCOMPARE(f.stores().expenseStore.expenses().first().title, u"Domain renewal"_s);
        // QCOMPARE compares doubles with a small tolerance, so the parsed "9.99" need not match
        // the literal to the last bit.
        QCOMPARE(f.stores().expenseStore.expenses().first().amount, 9.99);
        QCOMPARE(model->toastKind(), std::optional<QString>(u"Expense"_s));
        QVERIFY(shell->toastLayer());
        auto* toast = shell->toastLayer()->findChild<MacGoalToast*>();
        QVERIFY(toast);
        QCOMPARE(toast->titleText(), u"Expense created"_s);
    }

    // Text with line breaks pasted into a one-line field of the window comes in on one line,
    // each break a space, and is stored so; the keys alone reach the field and paste.
    void pastedLineBreaksBecomeSpaces_data()
    {
        QTest::addColumn<QString>("composer");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("expense title")
            << u"Expense"_s << u"descriptionLineEdit"_s << u"Train to London\nclient visit"_s
            << u"Train to London client visit"_s;
        // A carriage return and line feed count as one break: the pasted text has 18 characters
        // and the shown one 17, with a single space between "Bakery" and "Co.".
        QTest::newRow("client name") << u"Client"_s << u"titleLineEdit"_s
                                     << u"Marlow Bakery\r\nCo."_s << u"Marlow Bakery Co."_s;
        // A break at the end also becomes a space and stays visible in the field; nothing is
        // trimmed at the moment of pasting.
        QTest::newRow("client email") << u"Client"_s << u"emailLineEdit"_s
                                      << u"jo@marlow.example\n"_s << u"jo@marlow.example "_s;
        QTest::newRow("task title") << u"Task"_s << u"titleLineEdit"_s << u"Call Jo\rabout proofs"_s
                                    << u"Call Jo about proofs"_s;
        // U+2028 is Unicode's line separator. It is a break without being \n or \r, so a filter
        // that knew just those two would let it through.
        QTest::newRow("event title")
            << u"Event"_s << u"titleLineEdit"_s << u"Kickoff\u2028Marlow"_s << u"Kickoff Marlow"_s;
        QTest::newRow("document title") << u"Document"_s << u"docTitleLineEdit"_s
                                        << u"Brief\tfor Marlow"_s << u"Brief for Marlow"_s;
    }

    void pastedLineBreaksBecomeSpaces()
    {
        QFETCH(QString, composer);
        QFETCH(QString, field);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        f.router->openComposer(composer);
        MacCommandCenterView* shell = f.content().commandCenter();
        QVERIFY(shell->composerCard());
        auto* edit = findNamed<QLineEdit>(shell->composerCard(), field);
        QVERIFY(edit);
        QTRY_VERIFY(shell->composerCard()->isAncestorOf(QApplication::focusWidget()));
        // Walks to the field with Tab to show that the keyboard alone reaches it. The limit of 20
        // steps turns an unreachable field into a failed check instead of an endless loop.
        for (int i = 0; i < 20 && QApplication::focusWidget() != edit; ++i)
            key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), edit);
        QGuiApplication::clipboard()->setText(pasted);
        key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), shown);
        // The cursor stands behind the last pasted character, counted in the converted text, so
        // that typing goes on from there.
        QCOMPARE(edit->cursorPosition(), int(shown.size()));
        // One row goes on to save, to show that the store receives the same single line as the
        // field; the others stop at the field.
        if (composer == u"Client" && field == u"titleLineEdit") {
            key(Qt::Key_Return);
            QTRY_COMPARE(f.stores().clientStore.clientNames(), QStringList{shown});
        }
    }

    void toastTiming()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        holdDelayedWork(model);
        // Each tick schedules its own clearing, and a clearing takes the toast away just if it
        // still shows the kind it was made for. Two ticks for Task therefore leave two entries in
        // the queue.
        f.router->setCelebrationKind(u"Task"_s);
        f.router->bumpCelebrationTick();
        f.router->bumpCelebrationTick();
        QCOMPARE(model->toastKind(), std::optional<QString>(u"Task"_s));
        // Cleared by the first celebration's timer; the second one's finds nothing to clear.
        QVERIFY(runDelayed(CommandCenterModel::toastMs));
        QCOMPARE(model->toastKind(), std::nullopt);
        QVERIFY(runDelayed(CommandCenterModel::toastMs));
        QCOMPARE(model->toastKind(), std::nullopt);
        f.router->setCelebrationKind(u"Invoice"_s);
        f.router->bumpCelebrationTick();
        f.router->setCelebrationKind(u"Client"_s);
        f.router->bumpCelebrationTick();
        // The first timer found another kind and left it.
        QVERIFY(runDelayed(CommandCenterModel::toastMs));
        QCOMPARE(model->toastKind(), std::optional<QString>(u"Client"_s));
        QVERIFY(runDelayed(CommandCenterModel::toastMs));
        QCOMPARE(model->toastKind(), std::nullopt);
        // Four celebrations made four entries and all four have been run, so clearing a toast
        // schedules nothing further.
        QVERIFY(m_pending.isEmpty());
    }

    void rotationsAndReset()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        QCOMPARE(model->currentPrompt(), u"Ask Wren anything…"_s);
        model->rotatePrompt();
        QCOMPARE(model->currentPrompt(), u"Plan my week"_s);
        model->setChatActive(true);
        // The prompt stands still while the chat is open: the index is still the 1 reached by the
        // first rotation.
        model->rotatePrompt();
        QCOMPARE(model->promptIndex(), 1);
        model->exitChat();
        // From index 1, five more steps make six in all and arrive back at 0, so the prompts go
        // round and do not run off the end of their list.
        for (int i = 0; i < 5; ++i)
            model->rotatePrompt();
        QCOMPARE(model->promptIndex(), 0);
        f.router->openSection(u"Time"_s);
        // Held from here on because the insight changes in two steps with a delay between them,
        // and the test looks at the state in between.
        holdDelayedWork(model);
        model->rotateInsight();
        // The old insight is hidden first; the index moves from 0 to 1 after the fade, and only
        // then is the text visible again, so the words do not change in view.
        QVERIFY(!model->insightVisible());
        QVERIFY(runDelayed(CommandCenterModel::insightFadeMs));
        QCOMPARE(model->insightIndex(), 1);
        QVERIFY(model->insightVisible());

        // At the largest value the counter has to wrap: adding one to an unsigned 64-bit maximum
        // gives 0, which is well defined for unsigned numbers.
        model->setWrenRequestGeneration(std::numeric_limits<quint64>::max());
        model->invalidateWrenRequest();
        QCOMPARE(model->wrenRequestGeneration(), quint64(0));
    }

    // Types the five answers into the conversation's own field and presses "let's go".
    static bool answerOnboarding(QWidget* layer)
    {
        auto* view = qobject_cast<MacWrenOnboardingView*>(layer);
        if (!view)
            return false;
        // A pace of zeros keeps the test from sitting through the conversation's own pauses; it is
        // set before the first answer is typed.
        view->model().setPace({0, 0, 0});
        auto* field = findNamed<QLineEdit>(view, u"onboardingInput"_s);
        for (const QString& text :
             {u"maria"_s, u"illustrator"_s, u"45k"_s, u"80k"_s, u"less admin"_s}) {
            // Answers are accepted when the conversation is awaiting one, so typing sooner could
            // lose the text or put it under the wrong question.
            if (!field || !waitUntil([&] { return view->model().awaiting().has_value(); }))
                return false;
            QTest::keyClicks(field, text);
            QTest::keyClick(field, Qt::Key_Return);
        }
        if (!waitUntil([&] { return view->model().closing(); }))
            return false;
        auto* finish = findNamed<QAbstractButton>(view, u"onboardingFinishButton"_s);
        if (!finish)
            return false;
        QTest::mouseClick(finish, Qt::LeftButton);
        return true;
    }

    void onboardingRunsOncePerUser()
    {
        f.openWindow();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        const std::optional<TestUser> first = f.newUser();
        QVERIFY(first);
        f.signIn(*first);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        // A guarded pointer, because this shell is expected to be destroyed when another user
        // signs in, and the test waits below for exactly that.
        QPointer<MacCommandCenterView> shell = f.content().commandCenter();
        QVERIFY(waitUntil([&] { return shell->model().showOnboarding(); }));
        // The dashboard is still there beneath the layer but disabled, so neither Tab nor a click
        // can reach it until the onboarding ends.
        QVERIFY(!shell->findChild<DashboardView*>()->isEnabled());
        QVERIFY(answerOnboarding(shell->onboardingLayer()));
        QVERIFY(waitUntil([&] { return !shell->model().showOnboarding(); }));
        QVERIFY(waitUntil([&] { return !shell->onboardingLayer(); }));
        QVERIFY(shell->findChild<DashboardView*>()->isEnabled());
        // The typed "maria" is stored with a capital letter, and "80k", the fourth answer, becomes
        // the number 80000 used as the income goal.
        QCOMPARE(f.stores().settingsStore.displayName(), u"Maria"_s);
        QCOMPARE(f.preferences->number(u"mac_annual_income_goal"_s), std::optional<double>(80000));

        // The backend lost the completion (a dropped write), and another account used the
        // machine meanwhile, which reset the local settings.
        const QList<QPair<QByteArray, QByteArray>> headers{
            {"apikey", f.server.anonKey().toUtf8()},
            {"Authorization", "Bearer " + first->accessToken.toUtf8()},
            {"Content-Type", "application/json"}};
        const TestReply lost = testRequest(
            "PATCH", f.server.url() + u"/rest/v1/user_settings?user_id=eq."_s + first->userId,
            R"({"onboarding_completed":false})", headers);
        // Integer division keeps the first digit of the status, so 200 and 204 both give 2. Had
        // the change been refused, the rest of the test would prove nothing.
        QCOMPARE(lost.status / 100, 2);
        const std::optional<TestUser> second = f.newUser();
        QVERIFY(second);
        f.signIn(*second);
        // Waits for the first shell to be gone as well as for a new one. Right after signing in,
        // the old shell is still what the content view returns.
        QVERIFY(waitUntil([&] {
            MacCommandCenterView* next = f.content().commandCenter();
            return !shell && next && next->model().showOnboarding();
        }));
        // The second user has it completed elsewhere: over without a word, and remembered.
        f.content().commandCenter()->model().finishOnboarding();
        // What this machine remembers is written in the background. The writes have to be finished
        // before the restart below, or the remembered users could be lost with the old process
        // state.
        QCoro::waitFor(KeychainHelper::flush());

        // After a restart, the first user is back: the settings say not onboarded, but this
        // machine remembers that they were.
        f.relaunch();
        // The shell appears here without a sign-in, from the session kept over the restart; after
        // that the first user signs in over it.
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        f.signIn(*first);
        // The old shell may still be up for a moment, so the signed-in user is checked too. Ids
        // are compared without regard to case, as the two texts may write the same id differently.
        // The decision is waited for because "not shown" is also true before it is made.
        QVERIFY(waitUntil([&] {
            MacCommandCenterView* again = f.content().commandCenter();
            return again && f.stores().authStore.currentUserId()
                   && Uuid::toText(*f.stores().authStore.currentUserId())
                              .compare(first->userId, Qt::CaseInsensitive)
                          == 0
                   && again->model().onboardingDecided();
        }));
        // The settings still say that the onboarding is not done, which proves that it stays away
        // because of what this machine remembers and not because the server's record was repaired.
        QVERIFY(!f.stores().settingsStore.onboardingCompleted());
        QVERIFY(!f.content().commandCenter()->model().showOnboarding());
        QVERIFY(!f.content().commandCenter()->onboardingLayer());

        // And the second user, after their own restart, is not asked either.
        f.relaunch();
        f.signIn(*second);
        QVERIFY(waitUntil([&] {
            MacCommandCenterView* again = f.content().commandCenter();
            return again && again->model().onboardingDecided();
        }));
        QVERIFY(!f.content().commandCenter()->model().showOnboarding());
    }

    // With motion on, the onboarding overlay fades in, then, once done, fades out taking no
    // clicks, and only then goes.
    void onboardingFadesInAndOut()
    {
        // The variable is shared by the whole process, so it is put back by a guard, which also
        // runs when a failing check returns early; later tests would otherwise run with motion on.
        const QByteArray motion = qgetenv("WORKLOOM_TEST_ANIMATIONS");
        qputenv("WORKLOOM_TEST_ANIMATIONS", "on");
        const auto restore = qScopeGuard([&] { qputenv("WORKLOOM_TEST_ANIMATIONS", motion); });
        f.openWindow();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        MacCommandCenterView* shell = f.content().commandCenter();
        QVERIFY(waitUntil([&] { return shell->model().showOnboarding(); }));
        // Guarded, since the layer deletes itself at the end and the last check waits for this
        // pointer to become null.
        QPointer<QWidget> layer = shell->onboardingLayer();
        QVERIFY(layer);
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(layer->graphicsEffect());
        QVERIFY(fade);
        // Below full opacity means that the fade has been caught while it runs, not after it has
        // finished.
        QVERIFY(fade->opacity() < 1);
        QVERIFY(waitUntil([&] { return !layer->graphicsEffect(); })); // fully in

        shell->model().finishOnboarding();
        // The shell lets go of the layer at once, while the widget lives on to fade out. Code
        // asking the shell therefore sees the onboarding as over, and the dashboard can be used
        // during the fade.
        QCOMPARE(shell->onboardingLayer(), nullptr);
        QVERIFY(layer);
        QVERIFY(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(shell->findChild<DashboardView*>()->isEnabled());
        QVERIFY(qobject_cast<QGraphicsOpacityEffect*>(layer->graphicsEffect()));
        QVERIFY(waitUntil([&] { return layer.isNull(); }));
    }

    // Idle under the onboarding, only its orb moves: the dashboard's orb rests, and what lies
    // under the (opaque) layer is not painted again for each of the orb's frames.
    void onboardingIdlesWithOneOrb()
    {
        const QByteArray motion = qgetenv("WORKLOOM_TEST_ANIMATIONS");
        qputenv("WORKLOOM_TEST_ANIMATIONS", "on");
        const auto restore = qScopeGuard([&] { qputenv("WORKLOOM_TEST_ANIMATIONS", motion); });
        f.openWindow();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        MacCommandCenterView* shell = f.content().commandCenter();
        QVERIFY(waitUntil([&] { return shell->model().showOnboarding(); }));
        QPointer<QWidget> layer = shell->onboardingLayer();
        QVERIFY(layer);
        // The fade repaints the layer for reasons of its own, so counting starts when its effect
        // has been removed.
        QVERIFY(waitUntil([&] { return !layer->graphicsEffect(); }));
        auto* dashboard = shell->findChild<DashboardView*>();
        QVERIFY(dashboard);
        for (WrenOrbV2* orb : dashboard->findChildren<WrenOrbV2*>())
            QVERIFY(!orb->isAnimating());
        auto* welcomeOrb = layer->findChild<WrenOrbV2*>();
        QVERIFY(welcomeOrb && welcomeOrb->isAnimating());

        // Counts paints of a widget and of whatever is inside it. It is installed on the
        // application, so it sees the events of other widgets too and has to sort out its own.
        struct PaintCount final : QObject
        {
            QObject* target = nullptr;
            int paints = 0;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Paint) {
                    // Climbs from the painted widget towards the window. Meeting the target means
                    // the paint lies inside it; the climb then stops, so one event adds one at
                    // most.
                    for (QObject* o = watched; o; o = o->parent()) {
                        if (o == target) {
                            ++paints;
                            break;
                        }
                    }
                }
                return false;
            }
        };
        PaintCount dashboardPaints;
        dashboardPaints.target = dashboard;
        PaintCount orbPaints;
        orbPaints.target = welcomeOrb;
        // Both counters run over the same stretch of time, so a dashboard count of 0 can be set
        // against frames the orb really painted.
        qApp->installEventFilter(&dashboardPaints);
        qApp->installEventFilter(&orbPaints);
        // Five orb paints measure the time instead of a fixed pause: on a slow machine it simply
        // takes longer, and the dashboard has had five chances to be painted along with the orb.
        QVERIFY(waitUntil([&] { return orbPaints.paints >= 5; }));
        qApp->removeEventFilter(&orbPaints);
        qApp->removeEventFilter(&dashboardPaints);
        QCOMPARE(dashboardPaints.paints, 0);

        shell->model().finishOnboarding();
        QVERIFY(waitUntil([&] { return layer.isNull(); }));
        // Looks the orbs up at each call, so it stays right if the dashboard rebuilds its contents
        // between the checks.
        const auto moving = [dashboard] {
            const QList<WrenOrbV2*> orbs = dashboard->findChildren<WrenOrbV2*>();
            return std::any_of(orbs.cbegin(), orbs.cend(),
                               [](const WrenOrbV2* orb) { return orb->isAnimating(); });
        };
        QVERIFY(moving());

        // Under a composer card the orb is out of sight too: it rests while the card is open,
        // so nothing under the card repaints for its frames, and moves again once it closes.
        shell->model().setComposerKind(u"Task"_s);
        QVERIFY(waitUntil([&] { return shell->composerCard() != nullptr; }));
        QVERIFY(!moving());
        shell->model().setComposerKind(std::nullopt);
        QVERIFY(waitUntil([&] { return shell->composerCard() == nullptr; }));
        QVERIFY(moving());
    }

    void newUserRebuildsTheShell()
    {
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        QPointer<MacCommandCenterView> first = f.content().commandCenter();
        // Leaves an open composer behind on purpose: it belongs to the first user and must not be
        // found in the second user's shell.
        f.router->openComposer(u"Client"_s);
        const std::optional<TestUser> other = f.newUser();
        QVERIFY(other);
        f.signIn(*other);
        // The pointer turns null when the old shell is deleted, so this waits for a real rebuild
        // and not for the old view being refilled.
        QVERIFY(waitUntil([&] { return !first; }, 3000));
        MacCommandCenterView* second = f.content().commandCenter();
        QVERIFY(second);
        QCOMPARE(second->model().composerKind(), std::nullopt);
        QCOMPARE(second->model().activeSection(), std::nullopt);
    }

    // Amounts are cut, not rounded: 1500 is 1.5 thousand and gives £1k, and 999.9 stays below a
    // thousand and gives £999. With no goal stored, the text is £100k.
    void goalShort_data()
    {
        QTest::addColumn<std::optional<double>>("goal");
        QTest::addColumn<QString>("text");
        QTest::newRow("default") << std::optional<double>() << u"£100k"_s;
        QTest::newRow("1500") << std::optional<double>(1500) << u"£1k"_s;
        QTest::newRow("999.9") << std::optional<double>(999.9) << u"£999"_s;
        QTest::newRow("0") << std::optional<double>(0) << u"£0"_s;
        // A thousandth of 1e22 is 1e19, more than a signed 64-bit integer can hold (about 9.2e18),
        // so the digits must not come from a conversion to such a type.
        QTest::newRow("huge") << std::optional<double>(1e22) << u"£10000000000000000000k"_s;
    }

    void goalShort()
    {
        QFETCH(std::optional<double>, goal);
        QFETCH(QString, text);
        // The default row stores nothing and relies on init() having emptied the preferences;
        // writing 0 in its place would test another row.
        if (goal)
            f.preferences->setNumber(u"mac_annual_income_goal"_s, *goal);
        // Needs no window: the stores and the model are built directly on the fixture's
        // preferences, after the goal has been written to them.
        ShellStores stores(f.dir->path(), *f.preferences, Clock::system(), *f.router, f.dialogs);
        CommandCenterModel model(stores);
        QCOMPARE(model.goalShort(), text);
        // Progress divides by the goal in the ordinary case, so a goal of 0 has to be given a
        // plain 0.0 and not an infinity or a non-number.
        if (goal && *goal == 0)
            QCOMPARE(model.goalProgress(), 0.0);
    }
};

// Supplies the program's entry point for this class. The moc file is included after it because a
// Q_OBJECT class defined in a .cpp file needs its generated code in the same translation unit.
WORKLOOM_TEST_MAIN(TestCommandCenter)
#include "tst_commandcenter.moc"
