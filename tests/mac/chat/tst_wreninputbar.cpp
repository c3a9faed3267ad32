/*
 * Types into a real MacWrenInputBar and presses Return, then checks what the
 * MacWrenRequestPipeline behind it accepted and what stayed in the field. The environment scripts
 * the replies with a 300 ms delay, which leaves a stretch of time where a message is sent but
 * unanswered. The account and the access token are changed in the middle of a test to reach the
 * refusals. The last test draws the bar empty and filled in both colour schemes.
 */
#include "TestMain.h"

#include "AssistantScreensTestData.h"
#include "ChatTestEnvironment.h"
#include "SectionFixture.h"
#include "chat/AskWrenBox.h"
#include "chat/MacWrenInputBar.h"
#include "ui/MacThemeV2.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The full assistant screen's input bar over its send pipeline, on the local backend.
class TestWrenInputBar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ChatTestEnvironment> env;
    // Calls back into env for the signed-in account, so it must go before env does; cleanup()
    // resets the two in that order.
    std::unique_ptr<MacWrenRequestPipeline> pipeline;

private slots:
    void init()
    {
        env = std::make_unique<ChatTestEnvironment>();
        QVERIFY(env->start());
        // The callback reads signedIn anew on every call, so a test can swap or clear the account
        // after the pipeline is built.
        pipeline = std::make_unique<MacWrenRequestPipeline>(
            env->environment(), [this] { return env->signedIn; }, WrenCalendar(env->f.clock()));
    }

    void cleanup()
    {
        pipeline.reset();
        env.reset();
        // The token belongs to the class and not to env, so it would otherwise outlive the test
        // that set it.
        SupabaseManager::setAccessToken(std::nullopt);
    }

    void sendsAndKeepsRefusedText_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cleared");
        // Counts what the pipeline holds after Return. In "reply awaited" the one message is the
        // earlier "first"; in "no session" it is the sign-in notice, not the typed text.
        QTest::addColumn<int>("messages");
        QTest::newRow("sent") << u"ready"_s << u"hello"_s << true << 1;
        QTest::newRow("blank") << u"ready"_s << u"  \n "_s << false << 0;
        QTest::newRow("reply awaited") << u"thinking"_s << u"again"_s << false << 1;
        QTest::newRow("no session") << u"noToken"_s << u"hello"_s << false << 1;
        QTest::newRow("nobody signed in") << u"signedOut"_s << u"hello"_s << false << 0;
    }

    void sendsAndKeepsRefusedText()
    {
        QFETCH(QString, state);
        QFETCH(QString, text);
        QFETCH(bool, cleared);
        QFETCH(int, messages);
        // The delay keeps the reply out of the count below, so a sent "hello" gives one message
        // and not two.
        env->script({QJsonObject{{u"delay_ms"_s, 300}, {u"content"_s, u"ok"_s}}});
        MacWrenInputBar bar(*pipeline);
        bar.resize(500, bar.sizeHint().height());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // "first" goes straight to the pipeline, so the bar's field is still empty for the checks
        // of the empty look.
        if (state == u"thinking")
            QCOMPARE(pipeline->send(u"first"_s), MacWrenRequestPipeline::SendOutcome::started);
        else if (state == u"noToken")
            SupabaseManager::setAccessToken(std::nullopt);
        else if (state == u"signedOut")
            env->signedIn.reset();
        QVERIFY(!bar.sendButton()->hasText());
        QCOMPARE(bar.sendButton()->symbol(), u"arrow.up.circle"_s);
        bar.input()->setFocus();
        bar.input()->setPlainText(text);
        QVERIFY(bar.sendButton()->hasText()); // the raw text decides the look
        QCOMPARE(bar.sendButton()->symbol(), u"arrow.up.circle.fill"_s);
        QTest::keyClick(bar.input(), Qt::Key_Return);
        // Refused text stays exactly as typed: the blank row gets its spaces and line break back.
        QCOMPARE(bar.input()->text(), cleared ? QString() : text);
        QCOMPARE(int(pipeline->messages().size()), messages);
        if (state == u"noToken")
            QCOMPARE(pipeline->messages().first().content, u"Sign in to use Wren"_s);
    }

    void accountChangeForgetsTheChat()
    {
        env->script(
            {QJsonObject{{u"delay_ms"_s, 300}, {u"content"_s, u"[CREATE_TASK: Late task]"_s}}});
        QSignalSpy dropped(pipeline.get(), &MacWrenRequestPipeline::replyDropped);
        QCOMPARE(pipeline->send(u"slow"_s), MacWrenRequestPipeline::SendOutcome::started);
        env->signedIn = Uuid::random();
        pipeline->accountChanged();
        QVERIFY(pipeline->messages().isEmpty());
        QVERIFY(!pipeline->isThinking());
        QVERIFY(!pipeline->selectedConversation());
        // The checks after this need the late reply to have come and been dropped; made earlier,
        // they would pass just because it was still on its way.
        QVERIFY(dropped.wait(10000));
        QVERIFY(pipeline->messages().isEmpty());
        QVERIFY(!env->taskTitles().contains(u"Late task"_s));
        QVERIFY(env->f.store<WrenMemoryStore>().conversations().isEmpty());
    }

    void screenshots()
    {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            QWidget host;
            paintAsWindow(host, scheme);
            auto* empty = new MacWrenInputBar(*pipeline, &host);
            auto* typed = new MacWrenInputBar(*pipeline, &host);
            typed->input()->setPlainText(u"Plan my week"_s);
            empty->setGeometry(10, 10, 400, 50);
            typed->setGeometry(10, 70, 400, 50);
            host.resize(420, 130);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            const QImage image = host.grab().toImage();
            // The point (2, 2) lies in the 10 pixel margin around the bars, so it shows the host's
            // own background in the scheme asked for.
            QCOMPARE(image.pixelColor(2, 2).rgb(), ThemeV2::background().resolved(scheme).rgb());
            keepAssistantScreenshot(image, scheme == ColorScheme::dark ? u"wren-input-bar-dark"_s
                                                                       : u"wren-input-bar-light"_s);
        }
    }
};

// Q_OBJECT in a .cpp file needs its generated .moc included after the class.
WORKLOOM_TEST_MAIN(TestWrenInputBar)
#include "tst_wreninputbar.moc"
