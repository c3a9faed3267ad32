/*
 * Drives the real application window through its editors and checks what becomes of typed text,
 * keyboard focus, stored records and attached files when the user leaves. A shared fixture
 * supplies the window, stores, router and dialogs; it is reset before each data row and its window
 * destroyed after. A row signs in, opens an editor by router, model or click, types, then leaves
 * by key, button or backdrop. Scripted dialogs record the questions asked and give the prepared
 * answer, while the quit test uses real ones. The interface reacts over several event loop turns,
 * so most checks poll until a state is reached.
 */
#include "ScreenAudit.h"
#include "ShellFixture.h"
#include "ShellRecords.h"
#include "TestMain.h"
#include "models/JsonCoding.h"
#include "money/MacMoneyV2.h"
#include "sections/MacClientsScreen.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacSectionsV2.h"
#include "studio/MacStudioEditWorkspace.h"
#include "tasks/MacEditTaskSheet.h"
#include "ui/AmountField.h"
#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

using namespace Qt::StringLiterals;

// Every editor that holds typed text, through the real window: each of its ways out asks
// before it drops what was typed (Keep Editing the default, the words and the keyboard staying
// where they were), stores nothing on Discard, and closes at once when nothing was typed.
class TestEditorWaysOut : public QObject
{
    Q_OBJECT

private:
    // Shared by all the tests. Dialog records and stores carry over within a row, so counts and
    // snapshots are relative to init().
    ShellFixture f;
    // Set by openSignedIn() at the start of each test and used by open() and shows(), which
    // therefore must not run before it.
    CommandCenterModel* model = nullptr;
    // Taken once before the first test and put back after each row, because the appearance object
    // is shared by the whole process.
    QString startAppearance;

    // Null while no widget has the keyboard, for instance between one sheet closing and the next
    // widget taking focus. Callers either guard against that or poll.
    static QWidget* focused() { return QApplication::focusWidget(); }

    // Saved for a look by eye when WORKLOOM_SCREENSHOT_DIR names a folder.
    static void keep(const QImage& image, const QString& name)
    {
        const QString folder = qEnvironmentVariable("WORKLOOM_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            // QImage::save does not create folders, so the folder has to exist first.
            QDir().mkpath(folder);
            image.save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    // A control in Tab order that a screen reader names.
    static bool isNamedControl(QWidget* w)
    {
        // The policy is a set of flags: StrongFocus contains the TabFocus bit and passes, while
        // ClickFocus and NoFocus do not.
        if (!w || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus))
            return false;
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(w);
        return access && !access->text(QAccessible::Name).trimmed().isEmpty();
    }

    // The three Qt classes share no text-editing base, so each is tried in turn. A null widget
    // gives false, which lets callers pass focused() directly.
    static bool isTextField(const QWidget* w)
    {
        return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
               || qobject_cast<const QTextEdit*>(w);
    }

    // Gives an empty string for null and for a widget that isn't one of the three text classes, so
    // an empty result alone does not prove that a field is empty.
    static QString textOf(const QWidget* w)
    {
        if (const auto* line = qobject_cast<const QLineEdit*>(w))
            return line->text();
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
            return plain->toPlainText();
        const auto* rich = qobject_cast<const QTextEdit*>(w);
        return rich ? rich->toPlainText() : QString();
    }

    // Sends the key where a real keyboard would, to the focused widget. With no focus it goes to
    // the window, so shortcuts such as Ctrl+1 can still be tried.
    void key(int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* to = focused();
        QTest::keyClick(to ? to : f.window.get(), Qt::Key(keyCode), modifiers);
    }

    // Counts since init() cleared the dialogs, not since the last call: a row that leaves twice
    // with typed text sees 1 and then 2.
    qsizetype discardQuestions() const
    {
        return std::count_if(f.dialogs.shown().cbegin(), f.dialogs.shown().cend(),
                             [](const ScriptedDialogService::Shown& shown) {
                                 return shown.kind == u"confirm"
                                        && shown.title == u"Discard your changes?";
                             });
    }

    // True once the window no longer has the pending question as a direct child. The dialog is
    // recorded as shown before this, so tests wait for both before they look at focus.
    bool answered() const
    {
        return !f.window->findChild<QObject*>(u"unsavedWorkQuestion"_s, Qt::FindDirectChildrenOnly);
    }

    // What the stores hold, as their files would.
    QByteArray stored()
    {
        // Takes a snapshot to be compared byte for byte with another. The order of the five stores
        // is fixed and each ends with a newline, so a record moving from one store to another
        // changes the result.
        ShellStores& s = f.stores();
        QByteArray all;
        const auto add = [&all](const auto& records) {
            const auto coded = Json::encodeArrayText(records);
            all += coded ? coded.value() : QByteArray("?");
            all += '\n';
        };
        add(s.taskStore().tasks());
        add(s.clientStore.clients());
        add(s.invoiceStore.invoices());
        add(s.expenseStore.expenses());
        add(s.calendarEventStore.events());
        return all;
    }

    // Adds one invoice, number 7 with a single line item of 300, and returns it. When the store
    // refuses it the result is a default Invoice, which callers recognise by its null id.
    Invoice storedInvoice()
    {
        Invoice invoice;
        invoice.id = QUuid::createUuid();
        invoice.invoiceNumber = 7;
        invoice.clientName = u"Acme"_s;
        invoice.lineItems = {InvoiceLineItem{QUuid::createUuid(), u"Work"_s, 300}};
        invoice.date = f.stores().clock.now();
        if (!f.stores().invoiceStore.addInvoice(invoice))
            return {};
        return invoice;
    }

    // Opens `editor` as a user reaches it; the part of the window that holds it.
    QWidget* open(const QString& editor)
    {
        // Each branch first stores the record it needs, then opens the editor on it, and returns
        // null if a step fails or times out. The name must match one used in waysOut_data(); any
        // name not matched above falls through to the chat's invoice editor.
        MacCommandCenterView* centre = f.content().commandCenter();
        if (editor.startsWith(u"New ")) {
            // Drops the four characters of the prefix, so "New Task" asks the router for "Task".
            f.router->openComposer(editor.mid(4));
            if (!QTest::qWaitFor([&] { return centre->composerCard(); }))
                return nullptr;
            return centre->composerCard();
        }
        if (editor == u"Edit Client") {
            Client client;
            client.id = QUuid::createUuid();
            client.name = u"Marlow Bakery"_s;
            if (!f.stores().clientStore.addClient(client))
                return nullptr;
            f.router->openClient(client.id);
            // Looked up anew at each poll, because the client's page is built after openClient()
            // returns. The button must also be visible before it is clicked.
            QAbstractButton* edit = nullptr;
            if (!QTest::qWaitFor([&] {
                    edit = f.window->findChild<QAbstractButton*>(u"editButton"_s);
                    return edit && edit->isVisible();
                }))
                return nullptr;
            edit->click();
            MacClientFormSheet* sheet = nullptr;
            return QTest::qWaitFor(
                       [&] { return (sheet = f.window->findChild<MacClientFormSheet*>()); })
                       ? sheet
                       : nullptr;
        }
        if (editor == u"Edit Task") {
            FreelanceTask task;
            task.id = QUuid::createUuid();
            task.title = u"Send proofs"_s;
            f.stores().taskStore().addTask(task);
            model->setEditingTask(task);
            // The predicate assigns the pointer as it polls, so on success it already holds the
            // sheet to return.
            MacEditTaskSheet* sheet = nullptr;
            return QTest::qWaitFor(
                       [&] { return (sheet = f.window->findChild<MacEditTaskSheet*>()); })
                       ? sheet
                       : nullptr;
        }
        if (editor == u"Edit Expense") {
            Expense train;
            train.id = QUuid::createUuid();
            train.title = u"Train to Leeds"_s;
            train.amount = 86.4;
            train.date = f.stores().clock.now();
            if (!f.stores().expenseStore.addExpense(train))
                return nullptr;
            f.router->openSection(u"Money"_s);
            MacMoneyV2* money = nullptr;
            if (!QTest::qWaitFor([&] { return (money = f.window->findChild<MacMoneyV2*>()); }))
                return nullptr;
            // The editor is opened by a direct call on the section, and its card is read at once
            // without polling. The section itself must exist first, hence the wait above.
            money->editExpense(train);
            return money->expenseCard();
        }
        if (editor == u"Edit Invoice") {
            const Invoice invoice = storedInvoice();
            f.router->openSection(u"Money"_s);
            MacMoneyV2* money = nullptr;
            if (invoice.id.isNull()
                || !QTest::qWaitFor([&] { return (money = f.window->findChild<MacMoneyV2*>()); }))
                return nullptr;
            money->editInvoice(invoice);
            return money->invoiceCard();
        }
        // The chat's invoice editor.
        const Invoice invoice = storedInvoice();
        if (invoice.id.isNull())
            return nullptr;
        model->setEditingInvoice(invoice);
        // This is the whole dimmed layer, not a card inside it. leave() relies on that when it
        // clicks the backdrop of this editor.
        QWidget* layer = nullptr;
        return QTest::qWaitFor(
                   [&] { return (layer = f.window->findChild<QWidget*>(u"invoiceEditorLayer"_s)); })
                   ? layer
                   : nullptr;
    }

    // Presses the control named `name` from the keyboard: Tab until it has the focus, then
    // Space.
    void pressByKeyboard(const QString& name)
    {
        // The focus is looked at before each Tab, so a control that already has it is not stepped
        // past. The limit of 60 ends the search when Tab circles without reaching the name.
        for (int step = 0; step < 60; ++step) {
            if (focused() && focused()->objectName() == name)
                break;
            key(Qt::Key_Tab);
        }
        // A failure here returns from this helper only, so every caller must check
        // QTest::currentTestFailed() before going on. The same holds for leave().
        QVERIFY2(focused() && focused()->objectName() == name, qPrintable(name));
        key(Qt::Key_Space);
    }

    // The editor is still on screen.
    bool shows(const QPointer<QWidget>& holder, const QString& editor) const
    {
        // For the composer and the chat editor both the model's state and the widget count: the
        // editor is gone as soon as either one says so. The holder may have been destroyed, which
        // the QPointer turns into null.
        if (editor.startsWith(u"New "))
            return model->composerKind().has_value() && holder && holder->isVisible();
        if (editor == u"Chat invoice editor")
            return model->editingInvoice().has_value() && holder && holder->isVisible();
        return holder && holder->isVisible();
    }

    // Takes one way out and returns without waiting for its effect. A way other than "Escape" or
    // "backdrop" is the object name of a button inside the holder.
    void leave(QWidget* holder, const QString& way)
    {
        if (way == u"Escape") {
            key(Qt::Key_Escape);
        } else if (way == u"backdrop") {
            // The dimmed layer around the card: the composer's, or the chat editor's itself.
            QWidget* layer = f.window->findChild<QWidget*>(u"composerLayer"_s);
            // The chat editor has no visible composer layer, so its holder, which is itself the
            // layer, takes the click.
            if (!layer || !layer->isVisible())
                layer = holder;
            // Four pixels in from the top left corner, so that the click lands on the dimmed layer
            // and not on the card.
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(4, 4));
        } else {
            auto* button = holder->findChild<QAbstractButton*>(way);
            QVERIFY2(button && button->isVisible(), qPrintable(way));
            // A click takes the keyboard to the button, as on a desktop.
            button->setFocus(Qt::MouseFocusReason);
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }

private slots:
    void initTestCase()
    {
        // One server serves the whole run; init() resets the fixture's state between rows.
        QVERIFY(f.startServer());
        startAppearance = MacAppearance::shared().appearanceRaw();
    }
    void init()
    {
        // Without a reset and cleared dialogs, records and questions from an earlier row would
        // upset the counts and snapshots of the next.
        f.reset();
        f.dialogs.clear();
        model = nullptr;
    }
    void cleanup()
    {
        // The window goes before the appearance is restored, so it does not have to restyle itself
        // on the way out.
        f.window.reset();
        MacAppearance::shared().setAppearanceRaw(startAppearance);
    }

    // Crosses editors with their ways out, each once typed and once untouched. Six cards with
    // three ways give 36 rows, Edit Client with two gives 4, and the other three sheets with two
    // give 12: 52 in all. A row reads like "New Task, Escape, typed".
    void waysOut_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("typed");
        const QStringList cards{u"New Task"_s,  u"New Invoice"_s, u"New Expense"_s,
                                u"New Event"_s, u"New Client"_s,  u"Chat invoice editor"_s};
        const QStringList sheets{u"Edit Client"_s, u"Edit Task"_s, u"Edit Expense"_s,
                                 u"Edit Invoice"_s};
        const auto rows = [](const QString& editor, const QStringList& ways) {
            for (const QString& way : ways) {
                for (const bool typed : {true, false}) {
                    const QString name =
                        editor + u", "_s + way + (typed ? u", typed"_s : u", untouched"_s);
                    QTest::newRow(qPrintable(name)) << editor << way << typed;
                }
            }
        };
        for (const QString& card : cards)
            rows(card, {u"Escape"_s, u"cancelButton"_s, u"backdrop"_s});
        // This sheet is left by a button named closeButton where the others have cancelButton, so
        // it gets its own call and mid(1) skips it below.
        rows(u"Edit Client"_s, {u"Escape"_s, u"closeButton"_s});
        for (const QString& sheet : sheets.mid(1))
            rows(sheet, {u"Escape"_s, u"cancelButton"_s});
    }

    void waysOut()
    {
        QFETCH(QString, editor);
        QFETCH(QString, way);
        QFETCH(bool, typed);
        QVERIFY((model = f.openSignedIn()));
        // A QPointer, because leaving may destroy the editor while the polls below still ask about
        // it.
        QPointer<QWidget> holder = open(editor);
        QVERIFY(holder);
        // The editor must put the keyboard in a text field by itself, since the test clicks none.
        // A null focus counts as not yet there and is polled again.
        QTRY_VERIFY(holder->isAncestorOf(focused()) && isTextField(focused()));
        QPointer<QWidget> field = focused();
        // An amount field takes only an amount.
        auto* line = qobject_cast<QLineEdit*>(field.data());
        // Letters would be refused by such a field and leave it untouched, so digits are typed
        // there instead.
        const bool amount = line && AmountField::of(line);
        if (typed)
            QTest::keyClicks(field, amount ? u"1250"_s : u"Poster design"_s);
        // Read back from the field, not taken from the keys sent, because an editor on an existing
        // record may already hold text and a field may show its input in its own form.
        const QString words = textOf(field);
        // Taken after open(), which itself adds a client, task, expense or invoice for some
        // editors. Any later difference then comes from leaving.
        const QByteArray opened = stored();

        leave(holder, way);
        QVERIFY(!QTest::currentTestFailed());
        if (!typed) {
            QTRY_VERIFY(!shows(holder, editor));
            QCOMPARE(discardQuestions(), 0);
            QCOMPARE(stored(), opened);
            return;
        }
        // No confirmation has been prepared, so this first question is answered with Keep Editing.
        // The checks that follow depend on that.
        QTRY_COMPARE(discardQuestions(), 1);
        QCOMPARE(f.dialogs.last()->confirm.cancelLabel, u"Keep Editing"_s);
        QVERIFY(f.dialogs.last()->confirm.destructive);
        QTRY_VERIFY(answered());
        QVERIFY(shows(holder, editor));
        // It must be the very field written in, not just some field of the editor.
        QTRY_COMPARE(focused(), field.data());
        QCOMPARE(textOf(field), words);
        // What is typed next goes on where the user left off.
        const QChar next = amount ? u'5' : u'!';
        QTest::keyClicks(focused(), QString(next));
        // This also checks the caret and selection: had the text come back selected, the new
        // character would replace it, and a caret at the start would put it in front. An empty
        // title given "Poster design" must now read "Poster design!".
        QCOMPARE(textOf(field), words + next);

        // Prepared before leaving, because the question may be answered as soon as it is asked.
        // The same way out is then taken again.
        f.dialogs.setNextConfirmation(true);
        leave(holder, way);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY(!shows(holder, editor));
        // Counts the kept and the discarded attempt together, one question for each.
        QCOMPARE(discardQuestions(), 2);
        QCOMPARE(stored(), opened);
    }

    // The real question over a composer open over a section, answered by the keyboard: Return
    // (Keep Editing is the default) and Escape both leave the keyboard in the field written in,
    // so what is typed next lands there. The question is seen in both appearances.
    void focusAfterTheQuitQuestion_data()
    {
        QTest::addColumn<QString>("ask");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("appearance");
        QTest::newRow("Ctrl+Q, Return, light") << u"Ctrl+Q"_s << u"Return"_s << u"light"_s;
        QTest::newRow("Ctrl+Q, Escape, dark") << u"Ctrl+Q"_s << u"Escape"_s << u"dark"_s;
        // Asked while the window was not the active one (its menu was): no field had the
        // keyboard as the question came, and Keep Editing still finds the one written in.
        QTest::newRow("File menu, Keep Editing clicked")
            << u"File menu"_s << u"click"_s << u"light"_s;
    }

    void focusAfterTheQuitQuestion()
    {
        QFETCH(QString, ask);
        QFETCH(QString, answer);
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        // The question is then a real dialog to be found in the window and answered with keys or
        // clicks, so f.dialogs plays no part in this test.
        f.realDialogs = true;
        QVERIFY((model = f.openSignedIn()));
        f.router->openSection(u"Tasks"_s);
        QTRY_COMPARE(model->activeSection(), std::optional<QString>(u"Tasks"_s));
        f.router->openComposer(u"Task"_s);
        QTRY_VERIFY(f.content().commandCenter()->composerCard());
        auto* title =
            findNamed<QLineEdit>(f.content().commandCenter()->composerCard(), u"titleLineEdit"_s);
        QVERIFY(title);
        QTRY_COMPARE(focused(), title);
        QTest::keyClicks(title, u"Send proofs"_s);

        if (ask == u"Ctrl+Q") {
            key(Qt::Key_Q, Qt::ControlModifier);
        } else {
            // Quit is the menu's last command: up from the first.
            QMenu* file = f.window->commands().fileMenu();
            key(Qt::Key_F, Qt::AltModifier);
            QTRY_VERIFY(file->isVisible());
            QTest::keyClick(file, Qt::Key_Up);
            // Checked before Return is pressed, so that a change in the menu's order fails here
            // and does not run some other command.
            QCOMPARE(file->activeAction()->text(), u"Quit Workloom"_s);
            QTest::keyClick(file, Qt::Key_Return);
            QTRY_VERIFY(!file->isVisible());
        }
        QDialog* question = nullptr;
        // The question appears after the key press has returned, so it is looked for again until
        // there is a sheet on top.
        QTRY_VERIFY((question = ShellRecords::topSheet(f.window.get())));
        auto* keepEditing = findNamed<QAbstractButton>(question, u"cancelButton"_s);
        auto* discard = findNamed<QAbstractButton>(question, u"confirmButton"_s);
        QVERIFY(keepEditing && discard);
        QCOMPARE(keepEditing->text(), u"Keep Editing"_s);
        QCOMPARE(discard->text(), u"Discard"_s);
        // The problems are joined into one string and compared with an empty one, so a failure
        // prints them all and not just a count.
        QCOMPARE(accessProblems(question).join(u"; "_s), QString());
        if (answer == u"click") {
            QTest::mouseClick(keepEditing, Qt::LeftButton);
            QTRY_VERIFY(!question->isVisible());
            // The test platform leaves a closed menu the active window; a desktop gives it back.
            f.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        } else {
            // The safe answer has the keyboard; Tab goes between the two answers only.
            QTRY_COMPARE(focused(), keepEditing);
            key(Qt::Key_Tab);
            QCOMPARE(focused(), discard);
            key(Qt::Key_Tab);
            QCOMPARE(focused(), keepEditing);
            // Grabbed before the answer, while the question is still over the window. The
            // appearance in the name keeps the light and dark pictures apart.
            keep(f.window->grab().toImage(), u"discard-question-"_s + appearance);
            key(answer == u"Return" ? Qt::Key_Return : Qt::Key_Escape);
            QTRY_VERIFY(!question->isVisible());
        }
        // Both keyboard answers and the click mean Keep Editing, so the quit must not have gone
        // through.
        QVERIFY(f.window->isVisible());
        QTRY_COMPARE(focused(), title);
        QTest::keyClicks(focused(), u"XY"_s);
        // The letters land after the old text, which shows that the caret stayed at the end and
        // nothing was selected.
        QCOMPARE(title->text(), u"Send proofsXY"_s);
    }

    // After the editor or a sheet goes, the keyboard is on a named control of the screen left
    // behind: the one that opened it, or the screen's first.
    void focusAfterASheetCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Studio editor, Ctrl+1 then Discard") << u"Ctrl+1"_s;
        QTest::newRow("invoice sheet, Mark as Sent") << u"markSentButton"_s;
    }

    void focusAfterASheetCloses()
    {
        QFETCH(QString, how);
        QVERIFY((model = f.openSignedIn()));
        // The part of the window left on screen, inside which the keyboard must end up: the
        // dashboard in one row, the Money section in the other.
        QWidget* behind = nullptr;
        if (how == u"Ctrl+1") {
            key(Qt::Key_3, Qt::ControlModifier);
            QTRY_VERIFY(f.window->findChild<QWidget*>(u"studioNewButton"_s));
            pressByKeyboard(u"studioNewButton"_s);
            QVERIFY(!QTest::currentTestFailed());
            // Pressing the button opens the Studio editor, which has to take the keyboard itself
            // before anything can be typed.
            QTRY_VERIFY(isTextField(focused()));
            QTest::keyClicks(focused(), u"Launch plan"_s);
            f.dialogs.setNextConfirmation(true);
            key(Qt::Key_1, Qt::ControlModifier);
            // An empty optional means that no section is open and the dashboard shows.
            QTRY_COMPARE(model->activeSection(), std::optional<QString>());
            QCOMPARE(discardQuestions(), 1);
            behind = f.content().commandCenter()->dashboardHost();
        } else {
            Invoice invoice = storedInvoice();
            QVERIFY(!invoice.id.isNull());
            // Set before the section opens, so that Money finds the waiting id and brings up that
            // invoice's sheet without a click.
            f.router->setPendingInvoiceId(invoice.id);
            f.router->openSection(u"Money"_s);
            MacMoneyV2* money = nullptr;
            // The order of the conditions matters: the section must be found before it is asked
            // for its sheet, and the sheet must exist before its visibility is read.
            QTRY_VERIFY((money = f.window->findChild<MacMoneyV2*>()) && money->invoiceSheet()
                        && money->invoiceSheet()->isVisible());
            // Tabbing starts from wherever the focus is, so it has to be inside the sheet before
            // the search for the button begins.
            QTRY_VERIFY(money->invoiceSheet()->isAncestorOf(focused()));
            pressByKeyboard(how);
            QVERIFY(!QTest::currentTestFailed());
            QTRY_VERIFY(!money->invoiceSheet());
            behind = money;
        }
        QTRY_VERIFY(focused() && behind->isAncestorOf(focused()));
        QVERIFY2(isNamedControl(focused()), qPrintable(focused()->objectName()));
    }

    // Deleting the account ends the session with the window: typed work is asked about
    // first, as quitting and signing out do; with none, the deletion's own question comes.
    void accountDeletionAsksFirst_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("New Task card, typed") << true;
        QTest::newRow("New Task card, untouched") << false;
    }

    void accountDeletionAsksFirst()
    {
        QFETCH(bool, typed);
        QVERIFY((model = f.openSignedIn()));
        f.router->openSection(u"Settings"_s);
        QAbstractButton* remove = nullptr;
        // Found while Settings is being shown, before the composer opens over it.
        QTRY_VERIFY((remove = f.window->findChild<QAbstractButton*>(u"deleteAccountButton"_s)));
        f.router->openComposer(u"Task"_s);
        QTRY_VERIFY(f.content().commandCenter()->composerCard());
        auto* title =
            findNamed<QLineEdit>(f.content().commandCenter()->composerCard(), u"titleLineEdit"_s);
        QVERIFY(title);
        QTRY_COMPARE(focused(), title);
        if (typed)
            QTest::keyClicks(title, u"Send proofs"_s);

        // click() triggers the button without a mouse position or a change of focus, so the card
        // in front does not get in its way and the title still has the keyboard when the question
        // comes.
        remove->click();
        QTRY_COMPARE(f.dialogs.shown().size(), 1);
        // With typed text the first question is about the changes, not the account. Both are
        // refused here, as no confirmation was prepared.
        QCOMPARE(f.dialogs.last()->title, typed ? u"Discard your changes?"_s : u"Delete Account"_s);
        QTRY_VERIFY(answered());
        // Keep Editing (or keeping the account): everything stays.
        QTRY_COMPARE(focused(), title);
        QCOMPARE(title->text(), typed ? u"Send proofs"_s : QString());
        QCOMPARE(f.content().screen(), ContentView::Screen::shell);
        // Still one: refusing to discard must end the matter, without the account question
        // following it.
        QCOMPARE(f.dialogs.shown().size(), 1);
    }

    // However the session ends, files brought into a Studio draft and never saved go with it.
    void draftFilesGoWithTheSession_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("the session ends unasked") << u"expired"_s;
        QTest::newRow("Ctrl+Q, Discard") << u"Ctrl+Q"_s;
    }

    void draftFilesGoWithTheSession()
    {
        QFETCH(QString, end);
        QVERIFY((model = f.openSignedIn()));
        key(Qt::Key_3, Qt::ControlModifier);
        QTRY_VERIFY(f.window->findChild<QWidget*>(u"studioNewButton"_s));
        pressByKeyboard(u"studioNewButton"_s);
        QVERIFY(!QTest::currentTestFailed());
        MacStudioDocumentEditWorkspace* editor = nullptr;
        QTRY_VERIFY((editor = f.window->findChild<MacStudioDocumentEditWorkspace*>()));
        const QString source = f.path(u"brief.txt"_s);
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Brief");
        // Closed before it is attached, so that its contents are on disk when the editor takes the
        // file in.
        file.close();
        // Gives the file dialog its answer in advance, since the click below asks for a file.
        f.dialogs.setNextFile(source);
        auto* addFile = findNamed<QAbstractButton>(editor, u"addFileButton"_s);
        QVERIFY(addFile);
        QTest::mouseClick(addFile, Qt::LeftButton);
        QTRY_COMPARE(editor->draft().attachments.size(), 1);
        // The draft's attachment resolves to a file of its own, separate from the source. It is
        // this copy that has to disappear.
        const std::optional<QString> copy =
            StudioAssetService::containedLocalPath(editor->draft().attachments.first());
        QVERIFY(copy);
        QVERIFY(QFile::exists(*copy));

        if (end == u"expired") {
            // Signs out at the store, past the interface that would ask about unsaved work, and
            // the window falls back to the gate screen.
            f.stores().authStore.signOut();
            QTRY_COMPARE(f.content().screen(), ContentView::Screen::gate);
        } else {
            f.dialogs.setNextConfirmation(true);
            key(Qt::Key_Q, Qt::ControlModifier);
            QTRY_VERIFY(!f.window->isVisible());
        }
        // Polled, because the clean-up may run after the screen has changed or the window has
        // hidden.
        QTRY_VERIFY(!QFile::exists(*copy));
        // The user's own file must survive; only the copy belongs to the draft.
        QVERIFY(QFile::exists(source));
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
WORKLOOM_TEST_MAIN(TestEditorWaysOut)
#include "tst_editorwaysout.moc"
