/*
 * Types and clicks through the task composer, then checks what reached the task store, its file,
 * the backend and the router. A new SectionFixture is built around each test, so the stores start
 * afresh, and a composer made in a test is gone before cleanup() drops the fixture whose stores it
 * was given. Tests that need just the form take it from make(); the keyboard and screenshot tests
 * place it in a CardHost so there is a window around it. The expected dates rest on the fixture's
 * clock, which reads 10 March 2026 in London.
 */
#include "TestMain.h"
#include "composers/ComposerBlocks.h"
#include "composers/ComposersText.h"
#include "composers/MacGoalToast.h"
#include "composers/MacPickers.h"
#include "composers/MacTaskComposer.h"
#include "composers/PickerRules.h"

#include "ComposerTestSupport.h"
#include "ScreenAudit.h"
#include "SectionFixture.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"
#include "ui/SturdyButton.h"

#include <QApplication>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The task composer, driven as a user would, read back from the store, its file and the
// local backend.
class TestTaskComposer : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;

    // Builds the composer as its own top-level window and hands ownership to the caller. It takes
    // its stores, router and clock from the fixture, so it works only between init() and
    // cleanup().
    std::unique_ptr<MacTaskComposer> make()
    {
        auto composer = std::make_unique<MacTaskComposer>(
            f->store<TaskStore>(), f->store<ClientStore>(), f->store<ProjectStore>(), f->router(),
            f->clock(), ComposerTest::london());
        composer->resize(560, composer->sizeHint().height());
        // Shown here because a widget cannot take keyboard focus while hidden, and the tests type
        // straight after this returns.
        composer->show();
        return composer;
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so the light and
    // dark screenshot rows do not share a fixture either.
    void init() { f = std::make_unique<SectionFixture>(); }
    void cleanup() { f.reset(); }

    void createsThroughTheForm()
    {
        QVERIFY(f->startBackend());
        auto& tasks = f->store<TaskStore>();
        tasks.setUserId(QUuid::fromString(f->user()->userId));
        auto& clients = f->store<ClientStore>();
        // The client has to be in the store before the picker opens, because the test later looks
        // for its name among the menu's entries.
        const Client acme = ComposerTest::addClient(clients, u"Acme"_s);
        QVERIFY(!acme.id.isNull());
        auto composer = make();
        QSignalSpy done(composer.get(), &MacTaskComposer::done);
        // Logs the router's signals as they fire. The tick entry carries the number of stored
        // tasks at that moment, so "tick1" shows the task was already in the store when the
        // celebration began.
        QList<QString> order;
        connect(&f->router(), &MacNavRouter::celebrationKindChanged, this,
                [&] { order << u"kind"_s; });
        connect(&f->router(), &MacNavRouter::celebrationTickChanged, this,
                [&] { order << u"tick"_s + QString::number(tasks.tasks().size()); });

        auto* title = findWidget<QLineEdit>(composer.get(), u"titleLineEdit"_s);
        // Focus arrives through the event loop after the window is activated, so this waits for it
        // instead of checking once.
        QTRY_VERIFY(title->hasFocus());
        // The blanks around the words are there to be dropped: the stored title must read "Send
        // proofs" and the note "v2".
        QTest::keyClicks(title, u"  Send proofs\t"_s);
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"noteLineEdit"_s), u"  v2 \t"_s);
        QTest::mouseClick(findWidget<ComposerChip>(composer.get(), u"tomorrowChip"_s),
                          Qt::LeftButton);
        // An hour of one digit has to be understood too; another test types the same time as
        // "09:30".
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"timeLineEdit"_s), u"9:30"_s);
        auto* clientPicker = findWidget<MacClientPickerMenu>(composer.get(), u"clientPickerMenu"_s);
        QTest::mouseClick(clientPicker, Qt::LeftButton);
        QVERIFY(clientPicker->menu());
        // If no entry is called Acme nothing is triggered here, and the test fails further down
        // where the task's client id is compared.
        for (QAction* a : clientPicker->menu()->actions()) {
            if (a->text() == u"Acme"_s)
                a->trigger();
        }
        QTest::keyClick(title, Qt::Key_Return);

        QCOMPARE(done.size(), 1);
        // The kind must be set before the tick changes, so that whoever reacts to the tick can
        // already read what is being celebrated.
        QCOMPARE(order, (QList<QString>{u"kind"_s, u"tick1"_s}));
        QCOMPARE(f->router().celebrationKind(), std::optional<QString>(u"Task"_s));
        QCOMPARE(tasks.tasks().size(), 1);
        const FreelanceTask task = tasks.tasks().first();
        QCOMPARE(task.title, u"Send proofs"_s);
        QCOMPARE(task.description, std::optional<QString>(u"v2"_s));
        // The due date is midnight in London on the chosen day. Tomorrow from 10 March is 11
        // March, and the due time below sits on that same day at 9:30.
        QCOMPARE(task.dueDate->toDateTime(), ComposerTest::londonTime(QDate(2026, 3, 11), 0, 0));
        QCOMPARE(task.dueTime->toDateTime(), ComposerTest::londonTime(QDate(2026, 3, 11), 9, 30));
        QCOMPARE(task.clientId, std::optional<QUuid>(acme.id));
        QCOMPARE(task.clientName, std::optional<QString>(u"Acme"_s));
        QCOMPARE(task.project, std::nullopt);
        QVERIFY(!task.isCompleted && !task.createdByWren);

        // Pending changes must be written out first, because the second store below knows the task
        // only from what is in the folder.
        tasks.flush();
        TaskStore reread(f->folder(), f->clock());
        QCOMPARE(reread.tasks().size(), 1);
        QCOMPARE(reread.tasks().first().title, u"Send proofs"_s);

        const QJsonArray rows = ComposerTest::backendRows(*f, u"tasks"_s, 1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value(u"title"_s).toString(), u"Send proofs"_s);
    }

    // The composer by keys alone: Tab walks the fields in the order they are drawn, the
    // project picker opens inside the window with its entries in the accessibility tree, the
    // arrows and Return choose, Escape closes only the menu, and Return in the title creates.
    void drivenByKeysAlone()
    {
        f->store<ProjectStore>().addProject(
            PickerRules::newProject(u"Rebrand"_s, f->clock().now()));
        // Declared before the composer so that it is destroyed after it. A Qt child that dies
        // first takes itself off its parent, so the composer is not deleted twice.
        ComposerTest::CardHost host(false);
        auto composer = std::make_unique<MacTaskComposer>(
            f->store<TaskStore>(), f->store<ClientStore>(), f->store<ProjectStore>(), f->router(),
            f->clock(), ComposerTest::london());
        QVERIFY(host.place(composer.get()));
        QSignalSpy done(composer.get(), &MacTaskComposer::done);
        // Asks for the focused widget anew at each call, since nearly every key press in this test
        // moves the focus.
        const auto focused = [] {
            return QApplication::focusWidget();
        };
        QTRY_COMPARE(focused()->objectName(), u"titleLineEdit"_s);
        QTest::keyClicks(focused(), u"Send proofs"_s);

        QStringList order;
        // Nine presses make nine stops after the title, ending on the create button. The counts
        // used further down to walk back and forth depend on this order.
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            order << focused()->objectName();
        }
        QCOMPARE(order, (QStringList{u"noteLineEdit"_s, u"todayChip"_s, u"tomorrowChip"_s,
                                     u"nextWeekChip"_s, u"timeLineEdit"_s, u"projectPickerMenu"_s,
                                     u"clientPickerMenu"_s, u"cancelButton"_s, u"createButton"_s}));
        // Joining the problems into one string makes a failure print them, where a plain check for
        // emptiness would say only that there were some.
        QCOMPARE(accessProblems(&host).join(u"; "_s), QString());

        // Back to the tomorrow chip, which Space turns on.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(focused(), Qt::Key_Backtab);
        // Six steps back from the create button pass cancel, client, project, time and next week,
        // and land on tomorrow.
        QCOMPARE(focused()->objectName(), u"tomorrowChip"_s);
        QTest::keyClick(focused(), Qt::Key_Space);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(focused(), Qt::Key_Tab);
        auto* picker = qobject_cast<MacProjectPickerMenu*>(focused());
        QVERIFY(picker);

        // On the picker Return opens the menu and does not submit the form.
        QTest::keyClick(picker, Qt::Key_Return);
        QVERIFY(picker->menu());
        auto* layer = findWidget<QWidget>(&host, u"menuLayer"_s);
        // The menu is drawn on a layer inside the host window. A separate popup window would fail
        // the isWindow() check, and the focus must have moved into the layer for the arrow keys to
        // work.
        QVERIFY(layer && layer->isVisible() && !layer->isWindow());
        QVERIFY(layer->isAncestorOf(focused()));
        QCOMPARE(accessibleEntries(&host), (QStringList{ComposersText::noProject(), u"Rebrand"_s,
                                                        ComposersText::createNewProject()}));
        QCOMPARE(accessProblems(&host).join(u"; "_s), QString());
        auto* list = qobject_cast<QListWidget*>(focused());
        QVERIFY(list);
        // With nothing chosen yet the list starts on the entry for no project, so one press of
        // Down is enough to reach Rebrand.
        QCOMPARE(list->currentItem()->text(), ComposersText::noProject());
        QTest::keyClick(list, Qt::Key_Down); // over the separator
        QCOMPARE(list->currentItem()->text(), u"Rebrand"_s);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(picker->selectedProject(), std::optional<QString>(u"Rebrand"_s));
        // The menu may go away on a later turn of the event loop, so this waits. The focus must
        // then be back on the picker, or the next keys would go elsewhere.
        QTRY_VERIFY(!picker->menu());
        QCOMPARE(focused(), picker);

        // Escape closes the menu alone; the composer stays, its choice kept.
        QTest::keyClick(picker, Qt::Key_Space);
        QVERIFY(picker->menu());
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(!picker->menu());
        QCOMPARE(focused(), picker);
        QCOMPARE(done.count(), 0);
        QCOMPARE(picker->selectedProject(), std::optional<QString>(u"Rebrand"_s));

        for (int i = 0; i < 6; ++i)
            QTest::keyClick(focused(), Qt::Key_Backtab);
        // Six steps back from the project picker: time, next week, tomorrow, today, note, title.
        QCOMPARE(focused()->objectName(), u"titleLineEdit"_s);
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(done.count(), 1);
        // value(0) gives a default task when the list is empty, so a composer that stored nothing
        // fails on the title below and does not stop the whole run on an assertion.
        const FreelanceTask task = f->store<TaskStore>().tasks().value(0);
        QCOMPARE(task.title, u"Send proofs"_s);
        QCOMPARE(task.project, std::optional<QString>(u"Rebrand"_s));
        QCOMPARE(task.dueDate->toDateTime(), ComposerTest::londonTime(QDate(2026, 3, 11), 0, 0));
    }

    // A title of blanks alone must not create anything, by Return or by the button. The same form
    // then creates a task as soon as real text is added, with its untouched fields at their
    // defaults.
    void defaultsAndBlankTitle()
    {
        auto& tasks = f->store<TaskStore>();
        auto composer = make();
        QSignalSpy done(composer.get(), &MacTaskComposer::done);
        auto* title = findWidget<QLineEdit>(composer.get(), u"titleLineEdit"_s);
        auto* footer = findWidget<ComposerFooter>(composer.get(), u"composerFooter"_s);
        QTest::keyClicks(title, u" \t "_s);
        QVERIFY(!footer->canCreate());
        QTest::keyClick(title, Qt::Key_Return);
        QTest::mouseClick(footer->createButton(), Qt::LeftButton);
        QVERIFY(tasks.tasks().isEmpty());
        QCOMPARE(done.size(), 0);
        QCOMPARE(f->router().celebrationTick(), 0);

        QTest::keyClicks(title, u"Call"_s);
        QVERIFY(footer->canCreate());
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"noteLineEdit"_s), u" \t"_s);
        QTest::mouseClick(footer->createButton(), Qt::LeftButton);
        QCOMPARE(tasks.tasks().size(), 1);
        const FreelanceTask task = tasks.tasks().first();
        QCOMPARE(task.title, u"Call"_s);
        // A note of blanks alone is stored as no note at all, not as an empty string.
        QCOMPARE(task.description, std::nullopt);
        // The today chip starts selected, so a form nobody touched is due on the clock's own day,
        // 10 March.
        QCOMPARE(task.dueDate->toDateTime(), ComposerTest::londonTime(QDate(2026, 3, 10), 0, 0));
        QCOMPARE(task.dueTime, std::nullopt);
        QCOMPARE(task.clientId, std::nullopt);
        QCOMPARE(task.project, std::nullopt);
        QCOMPARE(done.size(), 1);
    }

    void todayOffKeepsTheTimeAndAMissingClientKeepsItsId()
    {
        auto& tasks = f->store<TaskStore>();
        auto composer = make();
        auto* today = findWidget<ComposerChip>(composer.get(), u"todayChip"_s);
        auto* nextWeek = findWidget<ComposerChip>(composer.get(), u"nextWeekChip"_s);
        QVERIFY(today->isSelected());
        // The chips exclude each other: choosing next week turns today off. Clicking the chosen
        // chip again turns it off as well and leaves no day selected.
        QTest::mouseClick(nextWeek, Qt::LeftButton);
        QVERIFY(!today->isSelected() && nextWeek->isSelected());
        QTest::mouseClick(nextWeek, Qt::LeftButton);
        QVERIFY(!today->isSelected() && !nextWeek->isSelected());
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"timeLineEdit"_s), u"09:30"_s);
        // A fresh random id stands for a client the store does not hold. The id is kept on the
        // task, while the name stays unset because there is no client to read it from.
        const QUuid gone = QUuid::createUuid();
        findWidget<MacClientPickerMenu>(composer.get(), u"clientPickerMenu"_s)
            ->setSelectedClientId(gone);
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"titleLineEdit"_s), u"Pay"_s);
        // Return in the note field creates the task just as it does in the title.
        QTest::keyClick(findWidget<QLineEdit>(composer.get(), u"noteLineEdit"_s), Qt::Key_Return);
        QCOMPARE(tasks.tasks().size(), 1);
        const FreelanceTask task = tasks.tasks().first();
        QCOMPARE(task.dueDate, std::nullopt);
        // With no day chosen the time still needs a date to sit on, and it takes the clock's day:
        // 09:30 on 10 March, while the due date itself stays unset.
        QCOMPARE(task.dueTime->toDateTime(), ComposerTest::londonTime(QDate(2026, 3, 10), 9, 30));
        QCOMPARE(task.clientId, std::optional<QUuid>(gone));
        QCOMPARE(task.clientName, std::nullopt);
    }

    void cancelStoresNothing()
    {
        auto composer = make();
        QSignalSpy done(composer.get(), &MacTaskComposer::done);
        // Cancelling asks through its own signal. Had done fired as well, a host could not tell a
        // dropped form from a saved one.
        QSignalSpy cancel(composer.get(), &MacTaskComposer::cancelRequested);
        QTest::keyClicks(findWidget<QLineEdit>(composer.get(), u"titleLineEdit"_s), u"Kept?"_s);
        QTest::mouseClick(findWidget<SturdyButton>(composer.get(), u"cancelButton"_s),
                          Qt::LeftButton);
        // The host closes it, once the user agrees to drop what was typed.
        QCOMPARE(cancel.size(), 1);
        QCOMPARE(done.size(), 0);
        QVERIFY(f->store<TaskStore>().tasks().isEmpty());
        QCOMPARE(f->router().celebrationTick(), 0);
    }

    void screenshots_data() { ComposerTest::addAppearanceRows(); }

    void screenshots()
    {
        QFETCH(bool, dark);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        const QString suffix = dark ? u"dark"_s : u"light"_s;
        ComposerTest::CardHost host(dark);
        auto* composer = new MacTaskComposer(f->store<TaskStore>(), f->store<ClientStore>(),
                                             f->store<ProjectStore>(), f->router(), f->clock(),
                                             ComposerTest::london());
        QVERIFY(host.place(composer));
        QTest::keyClicks(findWidget<QLineEdit>(composer, u"titleLineEdit"_s), u"Send proofs"_s);
        QVERIFY(ComposerTest::keepScreenshot(&host, u"task-composer-"_s + suffix));

        QWidget toastHost;
        paintAsWindow(toastHost, scheme);
        auto* toast = new MacGoalToast(u"Task"_s, 0.4567, u"£100k"_s, &toastHost);
        // Forty more pixels each way, with the toast moved to (20, 20), leaves an even margin of
        // 20 around it in the picture.
        toastHost.resize(toast->size() + QSize(40, 40));
        toast->move(20, 20);
        toastHost.show();
        toast->present();
        QVERIFY(QTest::qWaitForWindowExposed(&toastHost));
        // The toast fades in once presented, so the picture waits for full appearance and does not
        // catch it halfway.
        QTRY_COMPARE(toast->appearance(), 1.0);
        QVERIFY(ComposerTest::keepScreenshot(&toastHost, u"goal-toast-"_s + suffix));
    }
};

WORKLOOM_TEST_MAIN(TestTaskComposer)
#include "tst_taskcomposer.moc"
