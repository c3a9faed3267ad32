#include "ShellFixture.h"
#include "TestMain.h"
#include "invoices/MacInvoiceDetailSheet.h"
#include "money/MacMoneyV2.h"
#include "sections/MacClientsScreen.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacSectionsV2.h"
#include "studio/MacRichTextEditor.h"
#include "studio/MacStudioEditWorkspace.h"
#include "studio/MacStudioScreen.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>

using namespace Qt::StringLiterals;

// Typed work is never lost unasked, through the real window and its keys: every way out of the
// Studio's editor, a composer card or a sheet asks first and waits for the answer, with Keep
// Editing the default; the editor's focus follows the user; Ctrl+Q works from every sheet; the
// menus open from the keyboard.
class TestUnsavedWork : public QObject
{
    Q_OBJECT

private:
    ShellFixture f;

    CommandCenterModel* openSignedIn() { return f.openSignedIn(); }

    static QWidget* focused() { return QApplication::focusWidget(); }

    void key(int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* to = focused();
        QTest::keyClick(to ? to : f.window.get(), Qt::Key(keyCode), modifiers);
    }

    // The questions about dropping typed work asked so far.
    qsizetype discardQuestions() const
    {
        return std::count_if(f.dialogs.shown().cbegin(), f.dialogs.shown().cend(),
                             [](const ScriptedDialogService::Shown& shown) {
                                 return shown.kind == u"confirm"
                                        && shown.title == u"Discard your changes?";
                             });
    }

    // The question's answer has come back (the scripted one comes on the next turn).
    bool answered() const
    {
        return !f.window->findChild<QObject*>(u"unsavedWorkQuestion"_s, Qt::FindDirectChildrenOnly);
    }

    MacStudioDocumentEditWorkspace* editor() const
    {
        auto* found = f.window->findChild<MacStudioDocumentEditWorkspace*>();
        return found && found->isVisible() ? found : nullptr;
    }

    // Presses `button` from the keyboard: Tab round the window until it has the focus, then
    // Space.
    void pressByKeyboard(const QString& name)
    {
        for (int step = 0; step < 60; ++step) {
            if (focused() && focused()->objectName() == name)
                break;
            key(Qt::Key_Tab);
        }
        QVERIFY2(focused() && focused()->objectName() == name, qPrintable(name));
        key(Qt::Key_Space);
    }

    // The Studio's editor on a new document, opened from the library's "+" by the keyboard.
    void openNewDocument()
    {
        key(Qt::Key_3, Qt::ControlModifier);
        QTRY_VERIFY(f.window->findChild<MacStudioScreen*>());
        pressByKeyboard(u"studioNewButton"_s);
        QTRY_VERIFY(editor());
    }

private slots:
    void initTestCase() { QVERIFY(f.startServer()); }
    void init()
    {
        f.reset();
        f.dialogs.clear();
    }
    void cleanup() { f.window.reset(); }

    // Each way out of the editor with a typed title asks first. Keep Editing (no answer)
    // leaves everything as it was, the keyboard back in the title; Discard takes the way out
    // and nothing typed reaches the store.
    void studioEditorWaysOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("lands");
        QTest::newRow("Ctrl+1 home") << u"Ctrl+1"_s << u"home"_s;
        QTest::newRow("Ctrl+2 to a section") << u"Ctrl+2"_s << u"Tasks"_s;
        QTest::newRow("Go menu by its keys") << u"Alt+G Return"_s << u"home"_s;
        QTest::newRow("Go menu by a click") << u"click Go, Tasks"_s << u"Tasks"_s;
        QTest::newRow("Ctrl+Q") << u"Ctrl+Q"_s << u"closed"_s;
        QTest::newRow("the window's close button") << u"close"_s << u"closed"_s;
    }

    void studioEditorWaysOut()
    {
        QFETCH(QString, way);
        QFETCH(QString, lands);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        openNewDocument();
        QVERIFY(!QTest::currentTestFailed());
        MacStudioDocumentEditWorkspace* open = editor();
        const QUuid id = open->draft().id;
        QTRY_COMPARE(focused(), open->titleField());
        QTest::keyClicks(focused(), u"Launch plan"_s);

        const auto leave = [&] {
            MacWindowCommands& commands = f.window->commands();
            if (way == u"Ctrl+1") {
                key(Qt::Key_1, Qt::ControlModifier);
            } else if (way == u"Ctrl+2") {
                key(Qt::Key_2, Qt::ControlModifier);
            } else if (way == u"Alt+G Return") {
                key(Qt::Key_G, Qt::AltModifier);
                QTRY_VERIFY(commands.goMenu()->isVisible());
                QTest::keyClick(commands.goMenu(), Qt::Key_Return);
            } else if (way == u"click Go, Tasks") {
                QMenuBar* bar = f.window->menuBar();
                QTest::mouseClick(bar, Qt::LeftButton, {},
                                  bar->actionGeometry(commands.goMenu()->menuAction()).center());
                QTRY_VERIFY(commands.goMenu()->isVisible());
                QTest::mouseClick(
                    commands.goMenu(), Qt::LeftButton, {},
                    commands.goMenu()->actionGeometry(commands.action(u"Tasks"_s)).center());
            } else if (way == u"Ctrl+Q") {
                key(Qt::Key_Q, Qt::ControlModifier);
            } else {
                f.window->close();
            }
        };

        leave();
        QTRY_COMPARE(discardQuestions(), 1);
        const ScriptedDialogService::Shown asked = *f.dialogs.last();
        QCOMPARE(asked.text, u"Your edits to this document haven\u2019t been saved."_s);
        QCOMPARE(asked.confirm.confirmLabel, u"Discard"_s);
        QCOMPARE(asked.confirm.cancelLabel, u"Keep Editing"_s);
        QVERIFY(asked.confirm.destructive); // the safe answer is the default
        QTRY_VERIFY(answered());
        // The test platform leaves a closed menu the active window; a desktop gives it back.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTRY_COMPARE(focused(), open->titleField());
        QVERIFY(f.window->isVisible());
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Studio"_s));
        QCOMPARE(editor(), open);
        QCOMPARE(open->titleField()->text(), u"Launch plan"_s);

        f.dialogs.setNextConfirmation(true);
        leave();
        if (lands == u"closed") {
            QTRY_VERIFY(!f.window->isVisible());
        } else {
            const std::optional<QString> section =
                lands == u"home" ? std::nullopt : std::optional<QString>(lands);
            QTRY_COMPARE(model->activeSection(), section);
            QVERIFY(!editor());
        }
        QCOMPARE(discardQuestions(), 2);
        // The new document was never saved: discarded, it leaves no empty document behind.
        const QList<StudioDocument>& stored = f.stores().documentStore.documents();
        QVERIFY(std::none_of(stored.cbegin(), stored.cend(),
                             [&](const StudioDocument& d) { return d.id == id; }));
    }

    // New document, then Cancel and Discard: the blank document goes and the library shows
    // again, with the keyboard on the control that makes one. A document that was saved once
    // stays when a later edit is discarded.
    void discardedNewDocumentLeavesNothing_data()
    {
        QTest::addColumn<bool>("savedFirst");
        QTest::newRow("new, discarded") << false;
        QTest::newRow("saved, then an edit discarded") << true;
    }

    void discardedNewDocumentLeavesNothing()
    {
        QFETCH(bool, savedFirst);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        openNewDocument();
        QVERIFY(!QTest::currentTestFailed());
        MacStudioDocumentEditWorkspace* open = editor();
        const QUuid id = open->draft().id;
        QTRY_COMPARE(focused(), open->titleField());
        auto* studio = f.window->findChild<MacStudioScreen*>();
        if (savedFirst) {
            QTest::keyClicks(focused(), u"Kept"_s);
            auto* save = findNamed<QAbstractButton>(open, u"editSaveButton"_s);
            QVERIFY(save);
            QTest::mouseClick(save, Qt::LeftButton);
            QTRY_VERIFY(!editor());
            QTRY_VERIFY(studio->readView() && studio->readView()->isVisible());
            pressByKeyboard(u"readEditButton"_s);
            QVERIFY(!QTest::currentTestFailed());
            QTRY_VERIFY(editor());
            open = editor();
        }
        QTRY_VERIFY(open->isAncestorOf(focused()));
        QTest::keyClicks(focused(), u" plan"_s);
        f.dialogs.setNextConfirmation(true);
        key(Qt::Key_Escape);
        QTRY_COMPARE(discardQuestions(), 1);
        QTRY_VERIFY(!editor());
        const QList<StudioDocument>& stored = f.stores().documentStore.documents();
        const auto document = std::find_if(stored.cbegin(), stored.cend(),
                                           [&](const StudioDocument& d) { return d.id == id; });
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Studio"_s));
        if (!savedFirst) {
            QVERIFY(document == stored.cend());
            QVERIFY(!studio->readView() || !studio->readView()->isVisible());
            QTRY_COMPARE(focused() ? focused()->objectName() : QString(), u"studioNewButton"_s);
            return;
        }
        QVERIFY(document != stored.cend());
        QCOMPARE(document->title, u"Kept"_s);
        QTRY_VERIFY(studio->readView() && studio->readView()->isVisible());
    }

    // Ctrl+Q while a section switch asks about typed work waits for that answer, then goes
    // on: Discard switches and quits; Keep Editing keeps the work, and the quit asks its own
    // question.
    void quitWhileASwitchAsks_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::newRow("Discard") << true;
        QTest::newRow("Keep Editing") << false;
    }

    void quitWhileASwitchAsks()
    {
        QFETCH(bool, discard);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        openNewDocument();
        QVERIFY(!QTest::currentTestFailed());
        QTRY_COMPARE(focused(), editor()->titleField());
        QTest::keyClicks(focused(), u"Launch plan"_s);
        f.dialogs.setNextConfirmation(discard);
        // Both keys come before the question's answer, as a user's would with the question
        // still on screen.
        key(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(discardQuestions(), 1);
        QVERIFY(!answered());
        key(Qt::Key_Q, Qt::ControlModifier);
        if (discard) {
            QTRY_VERIFY(!f.window->isVisible());
            QCOMPARE(discardQuestions(), 1);
            return;
        }
        QTRY_COMPARE(discardQuestions(), 2);
        QTRY_VERIFY(answered());
        QVERIFY(f.window->isVisible());
        QCOMPARE(model->activeSection(), std::optional<QString>(u"Studio"_s));
        QVERIFY(editor());
        QCOMPARE(editor()->titleField()->text(), u"Launch plan"_s);
    }

    // The editor opens with the keyboard in the title of a new document, in the text of one
    // that has a title; Escape is Cancel and asks when something was typed; Keep Editing
    // brings the keyboard back to the field written in, whether Escape or the Cancel button
    // asked; closing hands it to the control that opens the editor again (for a new document,
    // which goes with the editor, the one that makes another).
    void studioEditorFocus_data()
    {
        QTest::addColumn<bool>("newDocument");
        QTest::addColumn<bool>("typed");
        QTest::newRow("new document, typed") << true << true;
        QTest::newRow("new document, untouched") << true << false;
        QTest::newRow("existing document, typed") << false << true;
        QTest::newRow("existing document, untouched") << false << false;
    }

    void studioEditorFocus()
    {
        QFETCH(bool, newDocument);
        QFETCH(bool, typed);
        QVERIFY(openSignedIn());
        MacStudioDocumentEditWorkspace* open = nullptr;
        QWidget* first = nullptr;
        if (newDocument) {
            openNewDocument();
            QVERIFY(!QTest::currentTestFailed());
            open = editor();
            first = open->titleField();
        } else {
            StudioDocument brief;
            brief.id = QUuid::createUuid();
            brief.title = u"Brief"_s;
            brief.content = u"Call Ana"_s;
            f.stores().documentStore.addDocument(brief);
            key(Qt::Key_3, Qt::ControlModifier);
            MacStudioScreen* studio = nullptr;
            QTRY_VERIFY((studio = f.window->findChild<MacStudioScreen*>()));
            pressByKeyboard(u"studioListView"_s);
            QVERIFY(!QTest::currentTestFailed());
            if (!studio->listView()->currentIndex().isValid())
                key(Qt::Key_Down);
            key(Qt::Key_Return);
            QTRY_VERIFY(studio->readView() && studio->readView()->isVisible());
            pressByKeyboard(u"readEditButton"_s);
            QVERIFY(!QTest::currentTestFailed());
            QTRY_VERIFY((open = editor()));
            first = open->textView(open->blocks().blocks.first().id);
        }
        QVERIFY(first);
        QTRY_COMPARE(focused(), first);

        if (typed) {
            QTest::keyClicks(first, u" soon"_s);
            key(Qt::Key_Escape);
            QTRY_COMPARE(discardQuestions(), 1);
            QTRY_VERIFY(answered());
            QTRY_COMPARE(focused(), first);
            QCOMPARE(editor(), open);
            // The button takes the keyboard as it is clicked; the question gives it back.
            auto* cancel = findNamed<QAbstractButton>(open, u"editCancelButton"_s);
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
            QTRY_COMPARE(discardQuestions(), 2);
            QTRY_VERIFY(answered());
            QTRY_COMPARE(focused(), first);
            QCOMPARE(editor(), open);
            f.dialogs.setNextConfirmation(true);
        }
        key(Qt::Key_Escape);
        QTRY_VERIFY(!editor());
        QCOMPARE(discardQuestions(), typed ? 3 : 0);
        QTRY_VERIFY(focused());
        QVERIFY(focused()->isVisible());
        // A new document leaves with the editor, back to the control that makes one.
        if (newDocument) {
            QCOMPARE(focused()->objectName(), u"studioNewButton"_s);
            return;
        }
        QCOMPARE(focused()->objectName(), u"readEditButton"_s);
        QCOMPARE(focused()->accessibleName(), u"Edit"_s);
    }

    // Ctrl+Q from inside every sheet and composer: at once when nothing was typed; else after
    // the question, Keep Editing leaving the sheet as it was with the keyboard in it.
    void quitFromASheet_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("field");
        QTest::newRow("invoice sheet") << u"invoice"_s << QString();
        QTest::newRow("invoice editor, untouched") << u"invoice editor"_s << QString();
        QTest::newRow("invoice editor, amount typed") << u"invoice editor"_s << u"amountLineEdit"_s;
        QTest::newRow("New Task card, untouched") << u"task"_s << QString();
        QTest::newRow("New Task card, title typed") << u"task"_s << u"titleLineEdit"_s;
        QTest::newRow("New Event card, title typed") << u"event"_s << u"titleLineEdit"_s;
        QTest::newRow("client form, name typed") << u"client"_s << u"nameLineEdit"_s;
        QTest::newRow("document sheet, text typed") << u"document"_s << u"richTextView"_s;
    }

    void quitFromASheet()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, field);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        QWidget* holder = nullptr;
        if (sheet.startsWith(u"invoice")) {
            Invoice invoice;
            invoice.id = QUuid::createUuid();
            invoice.invoiceNumber = 7;
            invoice.clientName = u"Acme"_s;
            invoice.lineItems = {InvoiceLineItem{QUuid::createUuid(), u"Work"_s, 300}};
            invoice.date = f.stores().clock.now();
            QVERIFY(f.stores().invoiceStore.addInvoice(invoice));
            f.router->setPendingInvoiceId(invoice.id);
            f.router->openSection(u"Money"_s);
            MacMoneyV2* money = nullptr;
            QTRY_VERIFY((money = f.window->findChild<MacMoneyV2*>()) && money->invoiceSheet()
                        && money->invoiceSheet()->isVisible());
            holder = money->invoiceSheet();
            if (sheet == u"invoice editor") {
                QTRY_VERIFY(holder->isAncestorOf(focused()));
                pressByKeyboard(u"editButton"_s);
                QVERIFY(!QTest::currentTestFailed());
                QTRY_VERIFY(money->invoiceCard() && money->invoiceCard()->isVisible());
                holder = money->invoiceCard();
            }
        } else if (sheet == u"task" || sheet == u"event") {
            f.router->openComposer(sheet == u"task" ? u"Task"_s : u"Event"_s);
            QTRY_VERIFY(f.content().commandCenter()->composerCard());
            holder = f.content().commandCenter()->composerCard();
        } else if (sheet == u"client") {
            Client client;
            client.id = QUuid::createUuid();
            client.name = u"Marlow Bakery"_s;
            QVERIFY(f.stores().clientStore.addClient(client));
            f.router->openClient(client.id);
            QTRY_VERIFY(f.window->findChild<QAbstractButton*>(u"editButton"_s));
            pressByKeyboard(u"editButton"_s);
            QVERIFY(!QTest::currentTestFailed());
            QTRY_VERIFY((holder = f.window->findChild<MacClientFormSheet*>())
                        && holder->isVisible());
        } else {
            model->setDocTitle(u"Plan"_s);
            model->createDoc();
            QTRY_VERIFY(f.content().commandCenter()->documentSheet());
            holder = f.content().commandCenter()->documentSheet();
        }
        QTRY_VERIFY(holder->isAncestorOf(focused()));
        QWidget* typedIn = nullptr;
        const auto text = [&typedIn] {
            if (auto* line = qobject_cast<QLineEdit*>(typedIn))
                return line->text();
            auto* editor = qobject_cast<QTextEdit*>(typedIn);
            return editor ? editor->toPlainText() : QString();
        };
        if (!field.isEmpty()) {
            for (int step = 0; step < 30 && focused() && focused()->objectName() != field; ++step)
                key(Qt::Key_Tab);
            typedIn = focused();
            QVERIFY2(typedIn && typedIn->objectName() == field, qPrintable(field));
            QTest::keyClicks(typedIn, u"42"_s);
        }
        const QString typed = text();

        key(Qt::Key_Q, Qt::ControlModifier);
        if (!typedIn) {
            QTRY_VERIFY(!f.window->isVisible());
            QCOMPARE(discardQuestions(), 0);
            return;
        }
        QTRY_COMPARE(discardQuestions(), 1);
        QTRY_VERIFY(answered());
        QTRY_COMPARE(focused(), typedIn);
        QVERIFY(f.window->isVisible());
        QVERIFY(holder->isVisible());
        QCOMPARE(text(), typed);
        f.dialogs.setNextConfirmation(true);
        key(Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!f.window->isVisible());
        QCOMPARE(discardQuestions(), 2);
    }

    // A composer card with a typed title: another composer and signing out would drop it, and
    // ask first; a section switch leaves the card open over the new section, so it asks
    // nothing.
    void composerWaysOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("asks");
        QTest::newRow("another composer") << u"Ctrl+Shift+N"_s << true;
        QTest::newRow("signing out") << u"sign out"_s << true;
        QTest::newRow("a section switch") << u"Ctrl+2"_s << false;
    }

    void composerWaysOut()
    {
        QFETCH(QString, way);
        QFETCH(bool, asks);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        if (way == u"sign out") {
            f.router->openSection(u"Settings"_s);
            QTRY_VERIFY(f.window->findChild<QAbstractButton*>(u"signOutButton"_s));
        }
        key(Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(f.content().commandCenter()->composerCard());
        auto* title =
            findNamed<QLineEdit>(f.content().commandCenter()->composerCard(), u"titleLineEdit"_s);
        QVERIFY(title);
        QTRY_COMPARE(focused(), title);
        QTest::keyClicks(title, u"Send proofs"_s);

        const auto leave = [&] {
            if (way == u"sign out")
                f.window->findChild<QAbstractButton*>(u"signOutButton"_s)->click();
            else if (way == u"Ctrl+2")
                key(Qt::Key_2, Qt::ControlModifier);
            else
                key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        };
        leave();
        if (!asks) {
            QTRY_COMPARE(model->activeSection(), std::optional<QString>(u"Tasks"_s));
            QCOMPARE(model->composerKind(), std::optional<QString>(u"Task"_s));
            QCOMPARE(title->text(), u"Send proofs"_s);
            QCOMPARE(discardQuestions(), 0);
            return;
        }
        QTRY_COMPARE(discardQuestions(), 1);
        QCOMPARE(f.dialogs.last()->text, u"Your changes haven\u2019t been saved."_s);
        QTRY_VERIFY(answered());
        QTRY_COMPARE(focused(), title);
        QCOMPARE(model->composerKind(), std::optional<QString>(u"Task"_s));
        QCOMPARE(f.content().screen(), ContentView::Screen::shell);
        QCOMPARE(title->text(), u"Send proofs"_s);

        f.dialogs.setNextConfirmation(true);
        leave();
        if (way == u"sign out")
            QTRY_COMPARE(f.content().screen(), ContentView::Screen::gate);
        else
            QTRY_COMPARE(model->composerKind(), std::optional<QString>(u"Invoice"_s));
        QVERIFY(f.stores().taskStore().tasks().isEmpty());
    }

    // The server ends the session while a New Task card holds a typed title: the window
    // keeps the card and asks. Keep Editing keeps the text; once the task is saved the gate
    // comes, and the task waits in the queue under the old account: the next account's
    // sign-in asks before it removes it, and never sees it. Discard drops it and the gate
    // comes at once.
    void aSessionTheServerEndsKeepsWhatIsTyped_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::newRow("Keep Editing, then saved") << false;
        QTest::newRow("Discard") << true;
    }

    void aSessionTheServerEndsKeepsWhatIsTyped()
    {
        QFETCH(bool, discard);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        key(Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(f.content().commandCenter()->composerCard());
        auto* title =
            findNamed<QLineEdit>(f.content().commandCenter()->composerCard(), u"titleLineEdit"_s);
        QVERIFY(title);
        QTRY_COMPARE(focused(), title);
        QTest::keyClicks(title, u"Send proofs"_s);

        // Signed out everywhere from another computer; the next renewal is refused.
        f.dialogs.setNextConfirmation(discard);
        const TestReply out =
            testRequest("POST", f.server.url() + u"/auth/v1/logout?scope=global"_s, {},
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
        QCOMPARE(out.status, 204);
        QCoro::waitFor(f.stores().authStore.refreshSessionIfPossible());
        QVERIFY(!f.stores().authStore.isAuthenticated());
        const auto sessionQuestions = [this] {
            return std::count_if(f.dialogs.shown().cbegin(), f.dialogs.shown().cend(),
                                 [](const ScriptedDialogService::Shown& shown) {
                                     return shown.kind == u"confirm"
                                            && shown.title == ContentView::sessionEndedTitle();
                                 });
        };
        QTRY_COMPARE(sessionQuestions(), 1);
        QVERIFY(f.dialogs.last()->confirm.destructive);
        if (discard) {
            QTRY_COMPARE(f.content().screen(), ContentView::Screen::gate);
            QVERIFY(f.stores().taskStore().tasks().isEmpty());
            return;
        }
        QTRY_VERIFY(answered());
        QCOMPARE(f.content().screen(), ContentView::Screen::shell);
        QVERIFY(f.content().commandCenter()->composerCard());
        QCOMPARE(title->text(), u"Send proofs"_s);
        title->setFocus();
        QTest::keyClick(title, Qt::Key_Return);
        QTRY_COMPARE(f.content().screen(), ContentView::Screen::gate);
        QCOMPARE(f.stores().taskStore().tasks().size(), 1);
        QCOMPARE(f.stores().taskStore().tasks().first().title, u"Send proofs"_s);
        QTRY_COMPARE(SyncOutbox::shared().ops().size(), qsizetype(1));

        const std::optional<TestUser> other = f.newUser();
        QVERIFY(other);
        const std::optional<AuthStore::Account> work = AuthStore::workAccount();
        QVERIFY(work && work->email);
        f.dialogs.setNextConfirmation(true);
        f.signIn(*other);
        QTRY_COMPARE(f.dialogs.last()->title,
                     u"1 change of "_s + *work->email + u" hasn't reached the server."_s);
        QTRY_COMPARE(f.content().screen(), ContentView::Screen::shell);
        QTRY_VERIFY(f.stores().taskStore().tasks().isEmpty());
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
    }

    // Alt with a menu's underlined letter opens that menu and F10 the first, with its first
    // command chosen, wherever the keyboard is; the arrows and Return choose, Escape gives the
    // keyboard back.
    void menusFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("menu");
        const int alt = int(Qt::AltModifier);
        for (const QString& where : {u"home"_s, u"Studio editor"_s, u"New Task card"_s}) {
            const QByteArray at = where.toUtf8();
            QTest::newRow(QByteArray(at + ", Alt+F").constData())
                << where << int(Qt::Key_F) << alt << u"File"_s;
            QTest::newRow(QByteArray(at + ", Alt+G").constData())
                << where << int(Qt::Key_G) << alt << u"Go"_s;
            QTest::newRow(QByteArray(at + ", F10").constData())
                << where << int(Qt::Key_F10) << 0 << u"File"_s;
        }
    }

    void menusFromTheKeyboard()
    {
        QFETCH(QString, where);
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(QString, menu);
        CommandCenterModel* model = openSignedIn();
        QVERIFY(model);
        if (where == u"Studio editor") {
            openNewDocument();
            QVERIFY(!QTest::currentTestFailed());
            QTRY_COMPARE(focused(), editor()->titleField());
        } else if (where == u"New Task card") {
            key(Qt::Key_N, Qt::ControlModifier);
            QTRY_VERIFY(f.content().commandCenter()->composerCard());
            QTRY_VERIFY(f.content().commandCenter()->composerCard()->isAncestorOf(focused()));
        }
        QWidget* before = focused();
        MacWindowCommands& commands = f.window->commands();
        QMenu* opened = menu == u"File" ? commands.fileMenu() : commands.goMenu();
        key(keyCode, Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(opened->isVisible());
        QCOMPARE(opened->activeAction(), opened->actions().constFirst());
        QTest::keyClick(opened, Qt::Key_Escape);
        QTRY_VERIFY(!opened->isVisible());
        QTRY_COMPARE(focused(), before);

        // The Go menu by its keys: down to Tasks and Return.
        key(Qt::Key_G, Qt::AltModifier);
        QTRY_VERIFY(commands.goMenu()->isVisible());
        QTest::keyClick(commands.goMenu(), Qt::Key_Down);
        QTest::keyClick(commands.goMenu(), Qt::Key_Return);
        QTRY_COMPARE(model->activeSection(), std::optional<QString>(u"Tasks"_s));
    }
};

WORKLOOM_TEST_MAIN(TestUnsavedWork)
#include "tst_unsavedwork.moc"
