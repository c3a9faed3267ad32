#include "ShellFixture.h"
#include "TestMain.h"
#include "chat/AskWrenBox.h"
#include "chat/ChatLogView.h"
#include "chat/CommandCenterChat.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "tasks/MacEditTaskSheet.h"
#include "ui/MacThemeV2.h"
#include "ui/SheetLayer.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A display of the test's own, on a number the X server picks free, so that the keys below go
// through a real X server as a person's do.
struct OwnDisplay
{
    pid_t server = -1;
    QString xdotool;

    static OwnDisplay& get()
    {
        static OwnDisplay display;
        return display;
    }

    void start()
    {
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
        if (xvfb.isEmpty() || xdotool.isEmpty())
            return;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        const QByteArray program = QFile::encodeName(xvfb);
        const QByteArray fd = QByteArray::number(pipeEnds[1]);
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            // The display goes with the test, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execl(program.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0",
                  "1400x900x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        QByteArray number;
        char c = 0;
        while (child > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeEnds[0]);
        bool ok = false;
        number.trimmed().toInt(&ok);
        if (!ok) {
            if (child > 0) {
                kill(child, SIGTERM);
                waitpid(child, nullptr, 0);
            }
            return;
        }
        server = child;
        qputenv("DISPLAY", ':' + number.trimmed());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    void stop()
    {
        if (server <= 0)
            return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = -1;
    }

    // Runs xdotool with the window taking its events meanwhile.
    bool run(const QStringList& arguments) const
    {
        QProcess tool;
        tool.start(xdotool, arguments);
        if (!tool.waitForStarted())
            return false;
        if (!QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 60000))
            return false;
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
};

} // namespace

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
    static bool focusWindow(QWidget* window)
    {
        return OwnDisplay::get().run(
            {u"windowfocus"_s, u"--sync"_s, QString::number(window->winId())});
    }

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
    // A reply's sheet leaves the conversation in sight: the next reply, asked for by keys typed
    // through the real X server while the sheet shows, is read without closing it, the keys and
    // the reading order stay in the conversation, and the sheet opens whole once moved into.
    void laterRepliesStayReadableBesideTheSheet_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    void laterRepliesStayReadableBesideTheSheet()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        QFile script(f.server.dataDir() + u"/wren_script.json"_s);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(
            QJsonDocument(QJsonArray{QJsonObject{{u"contains"_s, u"invoice 3"_s},
                                                 {u"content"_s, u"Which invoice do you mean?"_s}},
                                     QJsonObject{{u"content"_s, u"[CREATE_TASK: Call Bob]"_s}}})
                .toJson(QJsonDocument::Compact));
        script.close();
        CommandCenterModel* model = f.openSignedIn();
        QVERIFY(model);
        // The smallest the window goes, where room is shortest.
        f.window->resize(f.window->minimumSize());
        MacCommandCenterView* centre = f.content().commandCenter();
        auto* box = centre->findChild<AskWrenBox*>();
        auto* log = centre->findChild<CommandCenterChatLog*>();
        QVERIFY(box && log);
        ChatInputEdit* ask = box->input();
        QVERIFY(focusWindow(f.window.get()));
        QTRY_VERIFY(f.window->isActiveWindow());
        ask->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), ask);

        QVERIFY(
            OwnDisplay::get().run({u"type"_s, u"--delay"_s, u"20"_s, u"add a task Call Bob"_s}));
        QVERIFY(OwnDisplay::get().run({u"key"_s, u"Return"_s}));
        MacEditTaskSheet* sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (sheet = f.window->findChild<MacEditTaskSheet*>()) && sheet->isVisible(), 15000);
        SheetLayer* layer = SheetLayer::of(sheet);
        QVERIFY(layer);
        QTRY_COMPARE(QApplication::focusWidget(), ask);

        // The next message, typed while the sheet shows, and its reply.
        QVERIFY(
            OwnDisplay::get().run({u"type"_s, u"--delay"_s, u"20"_s, u"mark invoice 3 sent"_s}));
        QVERIFY(OwnDisplay::get().run({u"key"_s, u"Return"_s}));
        CommandCenterChat& chat = centre->chat();
        QTRY_VERIFY_WITH_TIMEOUT(
            !chat.messages().isEmpty()
                && chat.messages().last().content.startsWith(u"Which invoice do you mean?"_s)
                && !chat.isThinking(),
            15000);
        QVERIFY(sheet->isVisible());
        QCOMPARE(QApplication::focusWidget(), ask);

        // The reply lies in view, and nothing of the sheet over it.
        ChatLogView* view = log->view();
        const QModelIndex reply = view->model()->index(int(chat.messages().size()) - 1, 0);
        view->scrollToEnd(false);
        QTRY_VERIFY(view->viewport()->rect().contains(view->visualRect(reply)));
        const QRect replyRect(
            view->viewport()->mapTo(f.window.get(), view->visualRect(reply).topLeft()),
            view->visualRect(reply).size());
        const QRect sheetRect(layer->mapTo(f.window.get(), QPoint()), layer->size());
        QVERIFY2(!replyRect.intersects(sheetRect),
                 qPrintable(u"reply %1,%2 %3x%4 under the sheet %5,%6 %7x%8"_s.arg(replyRect.x())
                                .arg(replyRect.y())
                                .arg(replyRect.width())
                                .arg(replyRect.height())
                                .arg(sheetRect.x())
                                .arg(sheetRect.y())
                                .arg(sheetRect.width())
                                .arg(sheetRect.height())));
        const QRect askRect(box->mapTo(f.window.get(), QPoint()), box->size());
        QVERIFY(!askRect.intersects(sheetRect));
        // What lies at the reply's place in the window is the conversation, not a backdrop.
        QWidget* atReply = f.window->childAt(replyRect.center());
        QVERIFY(atReply && (atReply == view->viewport() || view->isAncestorOf(atReply)));

        // Reading order: the conversation comes before the sheet.
        QStringList order;
        QList<QAccessibleInterface*> walk{QAccessible::queryAccessibleInterface(f.window.get())};
        int conversationAt = -1;
        int sheetAt = -1;
        for (int seen = 0; !walk.isEmpty() && seen < 5000; ++seen) {
            QAccessibleInterface* node = walk.takeFirst();
            if (!node)
                continue;
            if (node->object() == view && conversationAt < 0)
                conversationAt = seen;
            if (node->object() == sheet && sheetAt < 0)
                sheetAt = seen;
            QList<QAccessibleInterface*> children;
            for (int i = 0; i < node->childCount(); ++i)
                children.append(node->child(i));
            walk = children + walk;
        }
        QVERIFY(conversationAt >= 0 && sheetAt >= 0);
        QVERIFY(conversationAt < sheetAt);

        const QString folder = qEnvironmentVariable("WORKLOOM_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            f.window->grab().save(
                QDir(folder).filePath(u"wren-sheet-beside-"_s + appearance + u".png"_s));
        }

        // Tab moves in: the sheet opens whole and holds the keys.
        QVERIFY(OwnDisplay::get().run({u"key"_s, u"Tab"_s}));
        QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
        QTRY_COMPARE(layer->size(), f.window->size());
        if (!folder.isEmpty())
            f.window->grab().save(
                QDir(folder).filePath(u"wren-sheet-moved-in-"_s + appearance + u".png"_s));
        QVERIFY(OwnDisplay::get().run({u"key"_s, u"Escape"_s}));
        QTRY_VERIFY(!f.window->findChild<MacEditTaskSheet*>()
                    || !f.window->findChild<MacEditTaskSheet*>()->isVisible());
        MacAppearance::shared().setAppearanceRaw(u"light"_s);
    }
};

WORKLOOM_TEST_MAIN(TestWrenTyping)
#include "tst_wrentyping.moc"
