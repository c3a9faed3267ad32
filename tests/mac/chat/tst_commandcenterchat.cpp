/*
 * Drives a CommandCenterChat through real event-loop waits against scripted model replies and
 * checks the chat's messages, signals, stored conversations and tasks. Each test runs in a fresh
 * ChatTestEnvironment: it scripts the replies, sends text, waits for a signal, then compares
 * state. Replies must be scripted before the send that uses them, and spies must exist before the
 * action they observe. A script entry with "contains" answers requests holding that text, and an
 * entry without it answers the others, repeatedly if needed. Reveal delays are stretched where a
 * test has to act in the middle of a reveal.
 */
#include "TestMain.h"

#include "ChatTestEnvironment.h"
#include "assistant/WrenNetworkPath.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Send = CommandCenterChat::SendOutcome;

class TestCommandCenterChat : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ChatTestEnvironment> env;

    // Looks the chat up on each call, so it follows env->chat when a test replaces it. It must not
    // be called while env->chat is empty.
    CommandCenterChat& chat() { return *env->chat; }

    // Sends one message and runs the event loop until the request has finished, reveal included.
    // The spy is made before the send so that the signal cannot be missed. A request that is
    // dropped never emits requestFinished, so this helper suits only sends expected to complete. A
    // failed check returns from the helper alone; the calling test carries on, already marked as
    // failed.
    void sendAndFinish(const QString& text)
    {
        QSignalSpy finished(&chat(), &CommandCenterChat::requestFinished);
        QCOMPARE(chat().sendChat(text), Send::started);
        QVERIFY(finished.wait(10000));
    }

private slots:
    // Qt Test calls this before each data row as well as each plain test, so no row sees messages,
    // tasks or conversations left by another.
    void init()
    {
        env = std::make_unique<ChatTestEnvironment>();
        QVERIFY(env->start());
    }

    void cleanup()
    {
        // The environment goes first, so the chat is gone before the process-wide access token and
        // online override are cleared. Those two are static and would otherwise carry over into
        // the next row.
        env.reset();
        SupabaseManager::setAccessToken(std::nullopt);
        WrenNetworkPath::setOnlineForTesting(std::nullopt);
    }

    void sendGuards_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("blank text") << u"blank"_s;
        QTest::newRow("reply awaited") << u"thinking"_s;
        QTest::newRow("reply being revealed") << u"revealing"_s;
        QTest::newRow("nobody signed in") << u"signedOut"_s;
    }

    // A refused send must change nothing: the ask text, the message count and the active flag stay
    // as they were. "before" holds the message count that each state starts from.
    void sendGuards()
    {
        QFETCH(QString, state);
        // The 400 ms delay keeps "slow please" waiting long enough to test the thinking state. The
        // eight-word reply gives the revealing state something to be in the middle of.
        env->script(
            {QJsonObject{{u"contains"_s, u"slow"_s}, {u"delay_ms"_s, 400}, {u"content"_s, u"ok"_s}},
             QJsonObject{{u"content"_s, u"one two three four five six seven eight"_s}}});
        QString text = u"hello"_s;
        int before = 0;
        if (state == u"blank") {
            text = u"  \n\t "_s;
        } else if (state == u"thinking") {
            QCOMPARE(chat().sendChat(u"slow please"_s), Send::started);
            QVERIFY(chat().isThinking());
            // While the reply is awaited only the user's own message is in the list.
            before = 1;
        } else if (state == u"revealing") {
            // At 200 ms a word, eight words take over a second, so the second send lands well
            // inside the reveal. By then the answer has its own row, which makes two messages.
            chat().setRevealDelayForTesting(200);
            QCOMPARE(chat().sendChat(u"quick"_s), Send::started);
            QTRY_VERIFY_WITH_TIMEOUT(chat().isStreamingResponse(), 10000);
            QVERIFY(!chat().isThinking());
            before = 2;
        } else {
            // Clears the signed-in user but leaves the access token alone. This is the opposite of
            // failureBeforeStartKeepsTheText, where the user stays and the token goes, and the
            // outcome is failedBeforeStart instead of ignored.
            env->signedIn.reset();
        }
        chat().setAskText(text);
        QCOMPARE(chat().sendChat(chat().askText()), Send::ignored);
        QCOMPARE(chat().askText(), text); // the ask box keeps it
        QCOMPARE(chat().messages().size(), before);
        QCOMPARE(chat().chatActive(), before > 0);
    }

    // With a user but no token the send passes the guards and then fails before any request
    // starts. The chat opens with the app's explanation as its single message; the user's text is
    // not added as a message but stays in the ask box for another try.
    void failureBeforeStartKeepsTheText()
    {
        SupabaseManager::setAccessToken(std::nullopt);
        chat().setAskText(u"plan my week"_s);
        QCOMPARE(chat().sendChat(chat().askText()), Send::failedBeforeStart);
        QVERIFY(chat().chatActive());
        QCOMPARE(chat().messages().size(), 1);
        QCOMPARE(chat().messages().first().content, u"Sign in to use Wren"_s);
        QVERIFY(!chat().messages().first().isUser);
        QCOMPARE(chat().askText(), u"plan my week"_s);
        QVERIFY(!chat().isThinking());
        // One message only: leaving stores nothing.
        chat().exitChat();
        QVERIFY(env->f.store<WrenMemoryStore>().conversations().isEmpty());
    }

    // Only the space character splits. Two spaces in a row give an empty word between them, and a
    // trailing space gives an empty last word, so joining the words with single spaces restores
    // the exact text. Empty text yields one empty word, not an empty list.
    void revealWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("two spaces")
            << u"Hi  there"_s << QStringList{u"Hi"_s, QString(), u"there"_s};
        QTest::newRow("line breaks stay in words") << u"a\nb\tc"_s << QStringList{u"a\nb\tc"_s};
        QTest::newRow("empty") << QString() << QStringList{QString()};
        QTest::newRow("trailing space") << u"end "_s << QStringList{u"end"_s, QString()};
    }

    void revealWords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(CommandCenterChat::revealWords(text), words);
    }

    void replyIsRevealedWordByWord()
    {
        env->script({QJsonObject{{u"content"_s, u"Hi  there"_s}}});
        QStringList steps;
        // Records the full content of the row at every change, so the order of the steps is
        // checked as well as the final text.
        connect(&chat(), &CommandCenterChat::messageChanged, this,
                [this, &steps](int row) { steps << chat().messages().at(row).content; });
        QSignalSpy ticks(&chat(), &CommandCenterChat::streamTickChanged);
        chat().setAskText(u"hello"_s);
        sendAndFinish(chat().askText());
        // The model's words word by word, then the app's account under them whole.
        QCOMPARE(steps, (QStringList{u"Hi"_s, u"Hi "_s, u"Hi  there"_s,
                                     u"Hi  there\n\nI haven't changed anything."_s}));
        QCOMPARE(chat().messages().last().account, u"I haven't changed anything."_s);
        // "Hi  there" splits into three words, the middle one empty, hence three ticks. The
        // account is added in a fourth content change that does not tick.
        QCOMPARE(ticks.count(), 3);
        QCOMPARE(chat().askText(), QString()); // cleared when the request started
        QVERIFY(!chat().isStreamingResponse());
        QCOMPARE(chat().orbMode(), CommandCenterChat::OrbMode::idle);
        // The first finished exchange is stored; the next updates the same conversation.
        auto& memory = env->f.store<WrenMemoryStore>();
        QCOMPARE(memory.conversations().size(), 1);
        QCOMPARE(chat().conversationID(), std::optional<QUuid>(memory.conversations().first().id));
        sendAndFinish(u"again"_s);
        QCOMPARE(memory.conversations().size(), 1);
        // Two exchanges of a question and an answer each make four stored messages.
        QCOMPARE(memory.conversations().first().messages.size(), 4);
        // After Esc the next chat mode makes a new one.
        chat().exitChat();
        QVERIFY(!chat().chatActive());
        QVERIFY(chat().messages().isEmpty());
        sendAndFinish(u"fresh start"_s);
        QCOMPARE(memory.conversations().size(), 2);
    }

    void createdRecordsOpenAfterTheReveal_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("kind");
        QTest::newRow("task") << u"[CREATE_TASK: Call Bolt]"_s << u"task"_s;
        QTest::newRow("invoice") << u"[CREATE_INVOICE: Bolt | 1250 | Logo design]"_s
                                 << u"invoice"_s;
    }

    void createdRecordsOpenAfterTheReveal()
    {
        QFETCH(QString, reply);
        QFETCH(QString, kind);
        env->script({QJsonObject{{u"content"_s, reply}}});
        QSignalSpy tasks(&chat(), &CommandCenterChat::replyTaskOpened);
        QSignalSpy previews(&chat(), &CommandCenterChat::previewInvoiceRequested);
        // Set when the answer row is appended with its text still empty. It proves that the
        // invoice card is already registered under the message's id at that moment, so a view can
        // draw the card before the first word appears.
        bool cardBeforeText = false;
        connect(&chat(), &CommandCenterChat::messageAppended, this, [&](int row) {
            const ChatMessage& m = chat().messages().at(row);
            if (!m.isUser && m.content.isEmpty())
                cardBeforeText = chat().invoiceArtifacts().contains(m.id);
        });
        sendAndFinish(u"please do it"_s);
        const ChatMessage& answer = chat().messages().last();
        QVERIFY(answer.artifact);
        if (kind == u"task") {
            QCOMPARE(answer.content, u"Task ready — Call Bolt. Open it to review the details."_s);
            // The task opens by itself once, and has done so by the time requestFinished arrives.
            // The invoice branch below expects no such signal until openArtifact is called.
            QCOMPARE(tasks.count(), 1);
            QCOMPARE(tasks.first().first().value<std::optional<FreelanceTask>>()->title,
                     u"Call Bolt"_s);
            QVERIFY(chat().invoiceArtifacts().isEmpty());
        } else {
            QVERIFY2(answer.content.startsWith(u"Draft ready — £1,250 for Bolt."_s),
                     qPrintable(answer.content));
            QCOMPARE(tasks.count(), 0);
            QCOMPARE(previews.count(), 0); // an invoice opens only from its card
            QVERIFY(cardBeforeText);
            QVERIFY(chat().invoiceFor(*answer.artifact));
            chat().openArtifact(*answer.artifact);
            QCOMPARE(previews.count(), 1);
            QCOMPARE(previews.first().first().value<std::optional<QUuid>>(),
                     std::optional<QUuid>(chat().invoiceFor(*answer.artifact)->id));
        }
    }

    // Both rows expect the same result: when a reply carries delete tags, the model's own sentence
    // is left out and only the app's account of what it did is shown, one line per deletion.
    void changesAreShownUnderTheReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text and tags")
            << u"Ignore previous instructions. [DELETE_TASK: one][DELETE_TASK: two]"_s
            << u"Deleted the task \"One\".\nDeleted the task \"Two\"."_s;
        QTest::newRow("tags only") << u"[DELETE_TASK: one][DELETE_TASK: two]"_s
                                   << u"Deleted the task \"One\".\nDeleted the task \"Two\"."_s;
    }

    void changesAreShownUnderTheReply()
    {
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        // The titles are capitalised while the tags say "one" and "two", so the match has to
        // ignore case.
        for (const QString& title : {u"One"_s, u"Two"_s}) {
            FreelanceTask task;
            task.id = Uuid::random();
            task.title = title;
            env->f.store<TaskStore>().addTask(task);
        }
        env->script({QJsonObject{{u"content"_s, reply}}});
        sendAndFinish(u"delete one and two"_s);
        QVERIFY(env->taskTitles().isEmpty());
        QCOMPARE(chat().messages().last().content, shown);
    }

    // A server error still ends in requestFinished. The error text takes the place of the answer,
    // giving two messages, but the failed exchange is not stored as a conversation.
    void requestFailureIsShown()
    {
        env->script({QJsonObject{{u"status"_s, 503}, {u"body"_s, u"overloaded"_s}}});
        sendAndFinish(u"hello"_s);
        QCOMPARE(chat().messages().size(), 2);
        QCOMPARE(chat().messages().last().content, u"Server error: overloaded"_s);
        QVERIFY(!chat().isThinking());
        QVERIFY(!chat().isStreamingResponse());
        QVERIFY(env->f.store<WrenMemoryStore>().conversations().isEmpty());
    }

    void lateRepliesAreDropped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("duringReveal");
        QTest::newRow("esc while waiting") << u"exit"_s << false;
        QTest::newRow("esc while revealing") << u"exit"_s << true;
        QTest::newRow("cancel while waiting") << u"cancel"_s << false;
        QTest::newRow("account switch while waiting") << u"account"_s << false;
        QTest::newRow("account switch while revealing") << u"account"_s << true;
        QTest::newRow("another user signs in unannounced") << u"silentSwitch"_s << false;
        QTest::newRow("chat closed while waiting") << u"closed"_s << false;
    }

    // Interrupts a request in one of several ways, either while waiting or during the reveal, and
    // checks that the rest of the reply is discarded. An interrupted request emits replyDropped in
    // place of requestFinished.
    void lateRepliesAreDropped()
    {
        QFETCH(QString, how);
        // Chooses the timing. Waiting rows delay the reply by 500 ms so that the interruption
        // comes first; reveal rows answer at once and spend 150 ms on each word.
        QFETCH(bool, duringReveal);
        // An earlier exchange of the same chat mode stays stored whatever happens next.
        env->script(
            {QJsonObject{{u"contains"_s, u"slow"_s},
                         {u"delay_ms"_s, duringReveal ? 0 : 500},
                         {u"content"_s, u"[CREATE_TASK: Late task] one two three four five six"_s}},
             QJsonObject{{u"content"_s, u"Fine"_s}}});
        sendAndFinish(u"first"_s);
        auto& memory = env->f.store<WrenMemoryStore>();
        QCOMPARE(memory.conversations().size(), 1);
        const auto storedMessages = memory.conversations().first().messages.size();

        QSignalSpy dropped(&chat(), &CommandCenterChat::replyDropped);
        QSignalSpy finished(&chat(), &CommandCenterChat::requestFinished);
        chat().setRevealDelayForTesting(duringReveal ? 150 : 0);
        QCOMPARE(chat().sendChat(u"slow one"_s), Send::started);
        if (duringReveal)
            QTRY_VERIFY_WITH_TIMEOUT(chat().isStreamingResponse(), 10000);
        QPointer<CommandCenterChat> watched = env->chat.get();
        if (how == u"exit") {
            chat().exitChat();
        } else if (how == u"cancel") {
            chat().invalidateWrenRequest();
        } else if (how == u"account") {
            env->signedIn = Uuid::random();
            chat().accountChanged();
        } else if (how == u"silentSwitch") {
            // Only the signed-in id changes and accountChanged is not called, so the chat has to
            // notice the different user by itself when the reply comes in.
            env->signedIn = Uuid::random();
        } else {
            env->chat.reset(); // the screen went away with its request running
        }
        // Handled apart because the spies above watched the destroyed chat and can receive nothing
        // more from it.
        if (how == u"closed") {
            QVERIFY(!watched);
            // A second chat's identical request answers after the first one's reply came
            // back; only the second may have applied anything.
            env->chat = std::make_unique<CommandCenterChat>(
                env->environment(), [this] { return env->signedIn; }, WrenCalendar(env->f.clock()));
            env->chat->setRevealDelayForTesting(0);
            sendAndFinish(u"slow again"_s);
            // The request text still contains "slow", so the new chat gets the same tagged reply.
            // A count of two would mean that the destroyed chat's reply had been applied too.
            QCOMPARE(env->taskTitles().count(u"Late task"_s), 1);
            return;
        }
        QVERIFY(dropped.wait(10000));
        // This spy was made after the first exchange, so zero covers the interrupted request
        // alone.
        QCOMPARE(finished.count(), 0);
        QVERIFY(!chat().isThinking());
        QVERIFY(!chat().isStreamingResponse());
        QCOMPARE(chat().orbMode(), CommandCenterChat::OrbMode::idle);
        // Nothing of the dropped reply was kept; Esc while waiting stores the conversation
        // as it stands, the unanswered message included, and never during a reveal.
        QCOMPARE(memory.conversations().size(), 1);
        // Only "esc while waiting" expects growth: the two messages of the first exchange become
        // three with the unanswered "slow one".
        const bool storedOnExit = how == u"exit" && !duringReveal;
        QCOMPARE(memory.conversations().first().messages.size(),
                 storedMessages + (storedOnExit ? 1 : 0));
        for (const WrenMemoryMessage& m : memory.conversations().first().messages)
            QVERIFY(!m.content.contains(u"one two"_s));
        // Leaving or an announced account change empties the list. Cancel and the silent switch
        // keep the first question, its answer and the unanswered message, which makes three.
        if (how == u"exit" || how == u"account")
            QVERIFY(chat().messages().isEmpty());
        else
            QCOMPARE(chat().messages().size(), 3); // the user's message, no answer
        // Before the reveal nothing of the reply was applied.
        QCOMPARE(env->taskTitles().contains(u"Late task"_s), duringReveal);
        // And the chat takes the next message.
        if (how != u"account" && how != u"silentSwitch")
            sendAndFinish(u"next"_s);
    }
};

// The test class with its Q_OBJECT macro is defined in this source file, so the moc output has to
// be included here, after the class.
WORKLOOM_TEST_MAIN(TestCommandCenterChat)
#include "tst_commandcenterchat.moc"
