#include "OwnDisplay.h"
#include "ShellFixture.h"
#include "TestMain.h"
#include "chat/AskWrenBox.h"
#include "chat/CommandCenterChat.h"
#include "models/Uuid.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "tasks/MacEditTaskSheet.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

using namespace Qt::StringLiterals;

// Wren never takes the keyboard, in the real window: keys typed through a real X server while a
// reply's task sheet opens go on into Wren's message field, and none reaches the task.
class TestWrenTyping : public QObject
{
    Q_OBJECT

public:
    static void initMain() { OwnDisplay::get().start(); }

private:
    ShellFixture f;

    // The X server's keyboard to a window, as a click on it would bring it.
    static bool focusWindow(QWidget* window) { return OwnDisplay::get().focus(window); }

private slots:
    void initTestCase()
    {
        if (OwnDisplay::get().server <= 0)
            QSKIP("needs Xvfb and xdotool (scripts/bootstrap installs them)");
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        QVERIFY(f.startServer());
    }

    void init() { f.reset(); }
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
};

WORKLOOM_TEST_MAIN(TestWrenTyping)
#include "tst_wrentyping.moc"
