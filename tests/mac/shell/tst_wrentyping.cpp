#include "OwnDisplay.h"
#include "ShellFixture.h"
#include "TestMain.h"
#include "chat/AskWrenBox.h"
#include "chat/CommandCenterChat.h"
#include "models/Uuid.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "studio/MacRichTextEditor.h"
#include "tasks/MacEditTaskSheet.h"
#include "ui/UnsavedWork.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>

using namespace Qt::StringLiterals;

// Keys typed through a real X server, in the real window. Wren never takes the keyboard: keys
// typed while a reply's task sheet opens go on into Wren's message field, and none reaches the
// task. Words typed in an editor are asked about, every time, before a session change drops them.
class TestWrenTyping : public QObject
{
    Q_OBJECT

public:
    static void initMain() { OwnDisplay::get().start(); }

private:
    ShellFixture f;

    // The X server's keyboard to a window, as a click on it would bring it.
    static bool focusWindow(QWidget* window) { return OwnDisplay::get().focus(window); }

    // The questions of that title asked so far.
    qsizetype asked(const QString& title) const
    {
        return std::count_if(f.dialogs.shown().cbegin(), f.dialogs.shown().cend(),
                             [&title](const ScriptedDialogService::Shown& shown) {
                                 return shown.kind == u"confirm" && shown.title == title;
                             });
    }

    // Another account signs in, as the browser's hand-off brings it back while the window shows.
    void otherAccountSignsIn()
    {
        const std::optional<TestUser> other = f.newUser();
        QVERIFY(other);
        QCoro::waitFor(
            f.stores().authStore.handleOAuthTokens(other->accessToken, other->refreshToken));
    }

private slots:
    void initTestCase()
    {
        if (OwnDisplay::get().server <= 0)
            QSKIP("needs Xvfb and xdotool (scripts/bootstrap installs them)");
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        QVERIFY(f.startServer());
    }

    void init()
    {
        f.reset();
        f.dialogs.clear();
    }
    void cleanup() { f.window.reset(); }
    void cleanupTestCase() { OwnDisplay::get().stop(); }

    // The keys go in as the user types them: with the window active all along, or with the
    // user away in another window as the reply lands, coming back to type.
    void keysTypedAsATaskOpensGoToWren_data()
    {
        QTest::addColumn<bool>("away");
        QTest::newRow("the window active throughout") << false;
        QTest::newRow("away in another window as the reply lands") << true;
    }

    void keysTypedAsATaskOpensGoToWren()
    {
        QFETCH(bool, away);
        QFile script(f.server.dataDir() + u"/wren_script.json"_s);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(
            QJsonDocument(
                QJsonArray{QJsonObject{{u"contains"_s, u"invoice 3"_s},
                                       {u"content"_s, u"Which invoice do you mean?"_s}},
                           QJsonObject{{u"delay_ms"_s, 2500},
                                       {u"content"_s,
                                        u"Done. [CREATE_TASK: Call Bob and mark it done]"_s}}})
                .toJson(QJsonDocument::Compact));
        script.close();
        CommandCenterModel* model = f.openSignedIn();
        QVERIFY(model);
        MacCommandCenterView* centre = f.content().commandCenter();
        auto* box = centre->findChild<AskWrenBox*>();
        QVERIFY(box);
        ChatInputEdit* ask = box->input();

        // The X server's keyboard goes to the window, and the window's to Wren's field.
        QVERIFY(focusWindow(f.window.get()));
        QTRY_VERIFY(f.window->isActiveWindow());
        ask->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), ask);

        QVERIFY(OwnDisplay::get().run(
            {u"type"_s, u"--delay"_s, u"20"_s, u"add a task to call Bob and mark it done"_s}));
        QVERIFY(OwnDisplay::get().run({u"key"_s, u"Return"_s}));
        QWidget elsewhere;
        if (away) {
            elsewhere.setWindowTitle(u"Elsewhere"_s);
            elsewhere.resize(300, 200);
            elsewhere.show();
            QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
            QVERIFY(focusWindow(&elsewhere));
            QTRY_VERIFY(!f.window->isActiveWindow());
            // Away before the reply lands.
            QVERIFY(!f.window->findChild<MacEditTaskSheet*>());
        }
        MacEditTaskSheet* sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (sheet = f.window->findChild<MacEditTaskSheet*>()) && sheet->isVisible(), 15000);
        auto* title = findNamed<QLineEdit>(sheet, u"titleLineEdit"_s);
        QVERIFY(title);
        QCOMPARE(title->text(), u"Call Bob and mark it done"_s);
        // The keyboard stays where the user was typing.
        if (away) {
            QVERIFY(focusWindow(f.window.get()));
            QTRY_VERIFY(f.window->isActiveWindow());
        }
        QTRY_COMPARE(QApplication::focusWidget(), ask);

        // The user goes on typing for Wren while the sheet shows, and presses Return.
        QVERIFY(
            OwnDisplay::get().run({u"type"_s, u"--delay"_s, u"20"_s, u"mark invoice 3 sent"_s}));
        QVERIFY(OwnDisplay::get().run({u"key"_s, u"Return"_s}));
        CommandCenterChat& chat = centre->chat();
        const auto sentToWren = [&] {
            return std::any_of(
                chat.messages().cbegin(), chat.messages().cend(), [](const ChatMessage& message) {
                    return message.isUser && message.content == u"mark invoice 3 sent";
                });
        };
        const auto taskRetitled = [&] {
            const QList<FreelanceTask> tasks = f.stores().taskStore().tasks();
            return tasks.size() != 1 || tasks.first().title != u"Call Bob and mark it done";
        };
        // Either the words reached Wren, or they reached the task: whichever comes.
        QTRY_VERIFY_WITH_TIMEOUT(sentToWren() || taskRetitled() || title->isModified(), 15000);
        QVERIFY2(!taskRetitled(), qPrintable(f.stores().taskStore().tasks().first().title));
        QCOMPARE(title->text(), u"Call Bob and mark it done"_s);
        QVERIFY(sentToWren());
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(chat.messages().cbegin(), chat.messages().cend(),
                                             [](const ChatMessage& message) {
                                                 return message.content.startsWith(
                                                     u"Which invoice do you mean?");
                                             }),
                                 15000);
        QCOMPARE(f.stores().taskStore().tasks().size(), 1);
        QCOMPARE(f.stores().taskStore().tasks().first().title, u"Call Bob and mark it done"_s);
    }

    // With no model, each command of a typed sentence is done: the task it adds, and the other
    // task it marks done by its whole name.
    void sentenceOfTwoCommandsTyped()
    {
        // No scripted replies: the server reads the command itself.
        QFile::remove(f.server.dataDir() + u"/wren_script.json"_s);
        CommandCenterModel* model = f.openSignedIn();
        QVERIFY(model);
        FreelanceTask acme;
        acme.id = Uuid::random();
        acme.title = u"Call Acme"_s;
        f.stores().taskStore().addTask(acme);
        MacCommandCenterView* centre = f.content().commandCenter();
        auto* box = centre->findChild<AskWrenBox*>();
        QVERIFY(box);
        ChatInputEdit* ask = box->input();
        QVERIFY(focusWindow(f.window.get()));
        QTRY_VERIFY(f.window->isActiveWindow());
        ask->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), ask);

        QVERIFY(OwnDisplay::get().run(
            {u"type"_s, u"--delay"_s, u"20"_s, u"add task Call Bob and mark Call Acme as done"_s}));
        QVERIFY(OwnDisplay::get().run({u"key"_s, u"Return"_s}));
        CommandCenterChat& chat = centre->chat();
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(chat.messages().cbegin(), chat.messages().cend(),
                                             [](const ChatMessage& message) {
                                                 return !message.isUser
                                                        && message.content.contains(
                                                            u"Marked \"Call Acme\" as done."_s);
                                             }),
                                 15000);
        QStringList tasks;
        for (const FreelanceTask& task : f.stores().taskStore().tasks())
            tasks.append(task.title + (task.isCompleted ? u":done"_s : u":open"_s));
        tasks.sort();
        QCOMPARE(tasks, (QStringList{u"Call Acme:done"_s, u"Call Bob:open"_s}));
    }

    // Words typed in an editor of the command centre, then the server ends the session or
    // another account signs in: the window asks each time, and Keep Editing keeps the editor,
    // the words and the keyboard in them. Discard at another account's sign-in lets it in.
    void typedWordsAreAskedAboutAtEverySessionChange_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<bool>("serverEnds");
        for (const QString& editor : {u"task sheet"_s, u"invoice editor"_s, u"document sheet"_s}) {
            QTest::newRow(qPrintable(editor + u", the server ends the session"_s))
                << editor << true;
            QTest::newRow(qPrintable(editor + u", another account signs in"_s)) << editor << false;
        }
    }

    void typedWordsAreAskedAboutAtEverySessionChange()
    {
        QFETCH(QString, editor);
        QFETCH(bool, serverEnds);
        CommandCenterModel* model = f.openSignedIn();
        QVERIFY(model);
        const std::optional<QUuid> first = f.stores().authStore.currentUserId();
        QPointer<QLineEdit> field;
        if (editor == u"task sheet") {
            FreelanceTask task;
            task.id = Uuid::random();
            task.title = u"Call Bob"_s;
            f.stores().taskStore().addTask(task);
            model->setEditingTask(task);
            MacEditTaskSheet* sheet = nullptr;
            QTRY_VERIFY((sheet = f.window->findChild<MacEditTaskSheet*>()) && sheet->isVisible());
            field = findNamed<QLineEdit>(sheet, u"titleLineEdit"_s);
        } else if (editor == u"invoice editor") {
            Invoice invoice;
            invoice.id = Uuid::random();
            invoice.clientName = u"Acme"_s;
            invoice.lineItems = {InvoiceLineItem{Uuid::random(), u"Design"_s, 100.0}};
            invoice.date = Clock::system().now();
            QVERIFY(f.stores().invoiceStore.addInvoice(invoice));
            model->setEditingInvoice(invoice);
            QWidget* layer = nullptr;
            QTRY_VERIFY((layer = findNamed<QWidget>(f.window.get(), u"invoiceEditorLayer"_s))
                        && layer->isVisible());
            field = findNamed<QLineEdit>(layer, u"detailLineEdit"_s);
        } else {
            StudioDocument document;
            document.id = Uuid::random();
            document.title = u"Plan"_s;
            f.stores().documentStore.addDocument(document);
            model->setEditingDoc(document);
            MacRichDocumentEditor* sheet = nullptr;
            QTRY_VERIFY((sheet = f.window->findChild<MacRichDocumentEditor*>())
                        && sheet->isVisible());
            field = findNamed<QLineEdit>(sheet, u"sheetTitleField"_s);
        }
        QVERIFY(field && field->isVisible());
        QVERIFY(focusWindow(f.window.get()));
        QTRY_VERIFY(f.window->isActiveWindow());
        field->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field.data());
        QVERIFY(OwnDisplay::get().run({u"key"_s, u"End"_s}));
        QVERIFY(OwnDisplay::get().run({u"type"_s, u"--delay"_s, u"20"_s, u" and more"_s}));
        QTRY_VERIFY(field->text().endsWith(u" and more"_s));
        const QString typed = field->text();
        const QPointer<MacCommandCenterView> centre = f.content().commandCenter();

        const auto kept = [&] {
            QTRY_VERIFY(!UnsavedWorkGuard::asking(f.window.get()));
            QCoreApplication::processEvents();
            QCOMPARE(f.content().screen(), ContentView::Screen::shell);
            QVERIFY(centre && f.content().commandCenter() == centre);
            QVERIFY(field && field->isVisible());
            QCOMPARE(field->text(), typed);
            QTRY_COMPARE(QApplication::focusWidget(), field.data());
        };
        if (serverEnds) {
            const TestReply out = testRequest(
                "POST", f.server.url() + u"/auth/v1/logout?scope=global"_s, {},
                {{"apikey", f.server.anonKey().toUtf8()},
                 {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
            QCOMPARE(out.status, 204);
            QCoro::waitFor(f.stores().authStore.refreshSessionIfPossible());
            QVERIFY(!f.stores().authStore.isAuthenticated());
            QTRY_COMPARE(asked(ContentView::sessionEndedTitle()), 1);
            kept();
            if (QTest::currentTestFailed())
                return;
        }
        // Keep Editing, twice: asked each time, and nothing changes.
        for (int time = 1; time <= 2; ++time) {
            otherAccountSignsIn();
            QTRY_COMPARE(asked(UnsavedWorkGuard::title()), time);
            kept();
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!f.stores().authStore.waitingSignIn());
            QCOMPARE(f.stores().authStore.currentUserId(),
                     serverEnds ? std::optional<QUuid>() : first);
        }
        // Discard: the other account's command centre, without the editor.
        f.dialogs.setNextConfirmation(true);
        otherAccountSignsIn();
        QTRY_COMPARE(asked(UnsavedWorkGuard::title()), 3);
        QTRY_VERIFY(f.stores().authStore.currentUserId()
                    && f.stores().authStore.currentUserId() != first);
        QTRY_COMPARE(f.content().screen(), ContentView::Screen::shell);
        QTRY_VERIFY(!field);
    }
};

WORKLOOM_TEST_MAIN(TestWrenTyping)
#include "tst_wrentyping.moc"
