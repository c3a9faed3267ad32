/*
 * Plays the first-run conversation through the real view and checks what each answer leaves
 * behind. makeView() builds the view on the fixture's settings store and preferences; answer()
 * waits for an open question and then types or clicks, and answerAll() chains answers until the
 * conversation closes. Results are read from the model's messages and answers, from widgets found
 * by object name and, for the save, from the preferences, the store and the backend's row. Replies
 * arrive through the event loop even at pace zero, so plain checks see an action's immediate
 * effect and the waiting ones see what follows.
 */
#include "TestMain.h"

#include "onboarding/MacWrenOnboardingView.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingText.h"

#include "EventLoopWait.h"
#include "ScreenAudit.h"
#include "SectionFixture.h"
#include "backend/SupabaseManager.h"
#include "models/Uuid.h"
#include "stores/SettingsStore.h"
#include "ui/AmbientBackground.h"
#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;

// The first-run conversation driven through its real widgets: typed answers, the quick
// answers, the footer's states, the save to the settings row, and completion elsewhere.
class TestOnboarding : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for every test function and data row. The views are locals of the tests, so they are
    // gone before cleanup() destroys the store and preferences they were built on.
    std::unique_ptr<SectionFixture> f;

    // Returns a shown view whose conversation has begun but has not yet reached its first
    // question; callers wait on awaiting() before they answer.
    std::unique_ptr<MacWrenOnboardingView> makeView()
    {
        auto view =
            std::make_unique<MacWrenOnboardingView>(f->store<SettingsStore>(), f->preferences());
        // The pace has to be set before show(), because showing the view starts the conversation.
        view->model().setPace({0, 0, 0});
        view->resize(1100, 750);
        view->show();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // several tests compare it.
        view->activateWindow();
        return view;
    }

    static QLineEdit* input(QWidget* view)
    {
        return findWidget<QLineEdit>(view, u"onboardingInput"_s);
    }

    static QAbstractButton* button(QWidget* view, const QString& name)
    {
        return findWidget<QAbstractButton>(view, name);
    }

    // The quick answers share one object name, so they are told apart by their visible text. A
    // text that matches none gives nullptr, which answer() reports as a failure.
    static QAbstractButton* chip(QWidget* view, const QString& text)
    {
        for (auto* candidate : view->findChildren<QAbstractButton*>(u"onboardingChip"_s)) {
            if (ThemeV2::plainButtonText(candidate) == text)
                return candidate;
        }
        return nullptr;
    }

    // answer() takes this count before and after sending: a rise of exactly one means the answer
    // was accepted once.
    static int count(const OnboardingModel& model, OnboardingModel::Role role)
    {
        int n = 0;
        for (const OnboardingModel::Msg& m : model.messages())
            n += m.role == role ? 1 : 0;
        return n;
    }

    // Key by key; a letter beyond ASCII arrives as one key event carrying its text.
    static void typeInto(QLineEdit* field, const QString& text)
    {
        for (const QChar c : text) {
            // QTest can turn a char into a key only within ASCII. The "£" of "£60" is U+00A3, or
            // 163, so it takes the other branch. The loop goes by UTF-16 unit, so a character
            // outside the BMP would arrive as two events.
            if (c.unicode() < 128)
                QTest::keyClick(field, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    // A whole conversation types word by word; a sanitizer build on a busy machine needs longer
    // than QTest's usual five seconds for it.
    static constexpr int patience = 30000;

    // Types one answer (or presses the quick answer "chip:<text>") once a question is open.
    static bool answer(MacWrenOnboardingView& view, const QString& text)
    {
        OnboardingModel& model = view.model();
        // The wait stands before the answer, not after it: the function returns as soon as the
        // answer is sent, while Wren's reply is still to come. Callers that check the reply need a
        // wait of their own.
        if (!waitUntil([&] { return model.awaiting().has_value(); }, patience))
            return false;
        const int mine = count(model, OnboardingModel::Role::me);
        if (text.startsWith(u"chip:")) {
            // Five is the length of the "chip:" prefix, so "chip:higher rates" looks for the
            // button "higher rates".
            QAbstractButton* pressed = chip(&view, text.mid(5));
            // A hidden chip still exists as a child of the view, so finding it does not show that
            // the user could press it.
            if (!pressed || !pressed->isVisible())
                return false;
            QTest::mouseClick(pressed, Qt::LeftButton);
        } else {
            QLineEdit* field = input(&view);
            // Key events can be sent to a disabled field without any error, so its state is
            // checked first and the answer fails here with a clear cause.
            if (!field || !field->isEnabled())
                return false;
            typeInto(field, text);
            QTest::keyClick(field, Qt::Key_Return);
        }
        // No event loop wait comes before this count: the user's line has to be in the model by
        // the time the click or Return has been handled. A refused answer leaves the count as it
        // was and gives false.
        return count(model, OnboardingModel::Role::me) == mine + 1;
    }

    // The list needs one entry for each time a question is put, re-asks included: a conversation
    // with one re-ask takes six answers. With too few, the closing wait runs out and the result is
    // false.
    static bool answerAll(MacWrenOnboardingView& view, const QStringList& answers)
    {
        for (const QString& text : answers) {
            if (!answer(view, text))
                return false;
        }
        return waitUntil([&] { return view.model().closing(); }, patience);
    }

    // A line that is still being typed is included as far as it has got, so callers read this once
    // a question is open or the conversation is closing.
    static QStringList wrenLines(const OnboardingModel& model)
    {
        QStringList lines;
        for (const OnboardingModel::Msg& m : model.messages()) {
            if (m.role == OnboardingModel::Role::wren)
                lines << m.text;
        }
        return lines;
    }

    // In the order of the questions: name, trade, earnings, goal, growth. The spaces around the
    // name exercise trimming, and mid(0, 4) leaves the growth question open with its quick answers
    // showing.
    static const QStringList& mariasAnswers()
    {
        static const QStringList answers{u"  maria de souza  "_s, u"illustrator"_s, u"45,000"_s,
                                         u"80k"_s, u"chip:higher rates"_s};
        return answers;
    }

    // Writes beside the test executable and replaces an earlier picture of the same name. A failed
    // QVERIFY here marks the test as failed but returns only from this helper, so the caller
    // carries on.
    static void keep(QWidget* widget, const QString& name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        QVERIFY(widget->grab().toImage().save(QDir(folder).filePath(name + u".png"_s)));
    }

private slots:
    // A fresh fixture for each data row keeps one conversation's answers and preferences out of
    // the next.
    void init() { f = std::make_unique<SectionFixture>(); }
    void cleanup() { f.reset(); }

    // The re-ask column equals the answers beyond five: the first row has five answers and no
    // re-ask, the other two have six answers and one.
    void conversation_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("earnings");
        QTest::addColumn<double>("goal");
        QTest::addColumn<QString>("growth");
        QTest::addColumn<int>("reAsks");
        QTest::newRow("first word, grouped figure, k, quick answer")
            << mariasAnswers() << u"Maria"_s << 45000.0 << 80000.0 << u"higher rates"_s << 0;
        // "nothing yet" counts as zero earnings, while "zero" is refused as a goal. A bare figure
        // with a pound sign is taken as it stands, so "£60" gives 60, whereas "about 40" in the
        // next row gives 40000.
        QTest::newRow("zero earnings; zero goal asked again; pound figure")
            << QStringList{u"élodie"_s, u"photographer"_s, u"nothing yet"_s,
                           u"zero"_s,   u"£60"_s,          u"more free time, honestly"_s}
            << u"Élodie"_s << 0.0 << 60.0 << u"more free time, honestly"_s << 1;
        QTest::newRow("unreadable earnings asked again; bare thousands; millions")
            << QStringList{u"sam"_s,      u"plumber"_s, u"lots"_s,
                           u"about 40"_s, u"£1.2m"_s,   u"chip:less admin"_s}
            << u"Sam"_s << 40000.0 << 1200000.0 << u"less admin"_s << 1;
    }

    void conversation()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, name);
        QFETCH(double, earnings);
        QFETCH(double, goal);
        QFETCH(QString, growth);
        QFETCH(int, reAsks);
        auto view = makeView();
        QVERIFY(answerAll(*view, answers));
        const OnboardingModel& model = view->model();
        QCOMPARE(model.answers().name, name);
        QCOMPARE(model.answers().earnings, earnings);
        QCOMPARE(model.answers().goal, goal);
        QCOMPARE(model.answers().growth, growth);

        // With zero pace and closing() reached, the lines are complete. The first three are the
        // opener, the name question and the trade question, which already uses the capitalised
        // first word of the name answer.
        const QStringList lines = wrenLines(model);
        QCOMPARE(lines.first(), OnboardingText::opener());
        QCOMPARE(lines.at(1), OnboardingText::question(u"name"_s, {}));
        QCOMPARE(lines.at(2), u"nice to meet you, "_s + name + u". so, what do you do?"_s);
        // One re-ask makes 1 + 5 + 1 + 1 = 8 Wren lines, none makes 7. A question put a second
        // time in full would break the total below even if this count were right.
        QCOMPARE(lines.count(OnboardingText::reAsk()), reAsks);
        // Asked again, a question is not repeated: opener, five questions, re-asks, summary.
        QCOMPARE(lines.size(), 1 + 5 + reAsks + 1);
        // Built from the data row, not from the model's answers, so the summary is checked against
        // the expected values. The trade goes in exactly as typed.
        const OnboardingParsing::Answers expected{name, answers.at(1), earnings, goal, growth};
        QCOMPARE(lines.last(), OnboardingText::closeText(expected, u"£"_s));
        // The user's lines are the trimmed answers.
        QCOMPARE(model.messages().at(2).text, answers.first().trimmed());
        // Nothing is stored before the finish button.
        QVERIFY(!f->store<SettingsStore>().onboardingCompleted());
        QVERIFY(!f->preferences().contains(u"mac_annual_income_goal"_s));
    }

    // First an answer of spaces and then a double send: neither may add a line to the chat beyond
    // the one real answer.
    void blankAndRepeatedAnswersAreShutOut()
    {
        auto view = makeView();
        OnboardingModel& model = view->model();
        QTRY_VERIFY(model.awaiting().has_value());
        QLineEdit* field = input(view.get());
        QAbstractButton* send = button(view.get(), u"onboardingSendButton"_s);
        QVERIFY(field && send);
        // Spaces are refused on both routes, by a disabled button and by a Return without effect.
        // The field keeps its text and question 0 stays open.
        QTest::keyClicks(field, u"   "_s);
        QVERIFY(!send->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(count(model, OnboardingModel::Role::me), 0);
        QCOMPARE(field->text(), u"   "_s);
        QCOMPARE(model.awaiting(), std::optional<int>(0));

        field->clear();
        QTest::keyClicks(field, u"maria"_s);
        QVERIFY(send->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        // The first Return has emptied the field and answered the question, so this second one and
        // the click have nothing to send.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(count(model, OnboardingModel::Role::me), 1);
        QCOMPARE(field->text(), QString());
        QTRY_COMPARE(model.awaiting(), std::optional<int>(1));
        // Counted again once question 1 is open, to show that the extra sends were not kept back
        // and delivered as its answer.
        QCOMPARE(count(model, OnboardingModel::Role::me), 1);
    }

    // Follows the footer through its three states: shut while Wren types, open for an answer, and
    // replaced by the finish button at the close.
    void footerFollowsTheConversation()
    {
        auto view = makeView();
        OnboardingModel& model = view->model();
        QLineEdit* field = input(view.get());
        QAbstractButton* send = button(view.get(), u"onboardingSendButton"_s);
        QWidget* bar = findWidget<QWidget>(view.get(), u"onboardingInputBar"_s);
        QWidget* chips = findWidget<QWidget>(view.get(), u"onboardingChips"_s);
        QAbstractButton* finish = button(view.get(), u"onboardingFinishButton"_s);
        QVERIFY(field && send && bar && chips && finish);
        // Read anew at each call because the opacity changes with the state. The cast relies on
        // the bar carrying a QGraphicsOpacityEffect.
        auto barOpacity = [&] {
            return static_cast<QGraphicsOpacityEffect*>(bar->graphicsEffect())->opacity();
        };

        // Wren is typing the opener.
        QVERIFY(!model.awaiting());
        // These checks have to come before the first wait: once the event loop turns, the opener
        // finishes and the field opens.
        QVERIFY(!field->isEnabled());
        QVERIFY(!send->isEnabled());
        QCOMPARE(barOpacity(), 0.55);
        QVERIFY(!chips->isVisible());
        QVERIFY(!finish->isVisible());

        QTRY_VERIFY(model.awaiting().has_value());
        QVERIFY(field->isEnabled());
        QCOMPARE(barOpacity(), 1.0);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->placeholderText(), u"type your answer…"_s);
        QVERIFY(!chips->isVisible());

        // Four answers lead up to the growth question, the one that offers quick answers.
        for (const QString& text : mariasAnswers().mid(0, 4))
            QVERIFY(answer(*view, text));
        QTRY_COMPARE(model.awaitingKey(), u"growth"_s);
        QVERIFY(chips->isVisible());
        QStringList chipTexts;
        // findChildren() lists direct children in the order they were added, so the comparison
        // covers the order of the chips as well as their texts.
        for (auto* c : chips->findChildren<QAbstractButton*>())
            chipTexts << ThemeV2::plainButtonText(c);
        QCOMPARE(chipTexts, OnboardingText::growthChips());

        QVERIFY(answer(*view, u"chip:higher rates"_s));
        // Checked without a wait: the chips go as soon as one is pressed, before Wren has replied.
        QVERIFY(!chips->isVisible());
        QTRY_VERIFY(model.closing());
        QVERIFY(!bar->isVisible());
        QVERIFY(finish->isVisible());
        QVERIFY(finish->isEnabled());
        QCOMPARE(ThemeV2::plainButtonText(finish), u"let's go"_s);
    }

    // The whole conversation by keys alone: every answer typed and sent with Return, then
    // "let's go" holds the focus and Return presses it. Every control shown on the way has a
    // name and a keyboard path.
    void drivenByKeysAlone()
    {
        auto view = makeView();
        QSignalSpy done(view.get(), &MacWrenOnboardingView::done);
        QStringList typed = mariasAnswers();
        // The last shared answer is a chip press by mouse, so the same words are typed instead.
        // The list is a copy; the shared one stays as it is.
        typed.last() = u"higher rates"_s;
        for (const QString& text : typed) {
            QVERIFY(answer(*view, text));
            // Joined into one string so that a failure prints the problems themselves. It runs
            // after each answer because the footer's controls change along the way.
            QCOMPARE(accessProblems(view.get()).join(u"; "_s), QString());
        }
        QTRY_VERIFY_WITH_TIMEOUT(view->model().closing(), patience);
        QAbstractButton* finish = button(view.get(), u"onboardingFinishButton"_s);
        QTRY_COMPARE(QApplication::focusWidget(), finish);
        QCOMPARE(accessProblems(view.get()).join(u"; "_s), QString());
        // The key goes to whatever holds the focus, as it would for a user, and the wait above has
        // shown that this is the finish button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // This test starts no backend, so the save may still be running or may already have ended
        // within the key press. Either way done has to arrive exactly once.
        QVERIFY(view->model().saving() || done.count() == 1);
        QTRY_COMPARE(done.count(), 1);
    }

    // Follows one save from the finish button to the preference, the store and the stored row, the
    // last read back over HTTP.
    void finishSavesTheAnswersToTheBackend()
    {
        QVERIFY(f->startBackend());
        SettingsStore& settings = f->store<SettingsStore>();
        // A user id that cannot be parsed becomes a null id, which the next line catches before it
        // reaches the store.
        const QUuid userId = Uuid::fromText(f->user()->userId).value_or(QUuid());
        QVERIFY(!userId.isNull());
        settings.setUserId(userId);
        // waitFor() runs an event loop until the sync has ended, so the store is hydrated before
        // the view is built on it.
        QCoro::waitFor(settings.syncFromSupabase());
        QVERIFY(settings.hasHydrated());

        auto view = makeView();
        QSignalSpy done(view.get(), &MacWrenOnboardingView::done);
        QVERIFY(answerAll(*view, mariasAnswers()));
        QAbstractButton* finish = button(view.get(), u"onboardingFinishButton"_s);
        QVERIFY(finish);
        QTest::mouseClick(finish, Qt::LeftButton);
        // At once: the button waits, and the goal preference is written before the save ends.
        QCOMPARE(ThemeV2::plainButtonText(finish), u"one sec…"_s);
        QVERIFY(!finish->isEnabled());
        QCOMPARE(f->preferences().number(u"mac_annual_income_goal"_s),
                 std::optional<double>(80000));
        // Also guards the wait below: QSignalSpy::wait() sees only signals that come while it
        // waits, so one emitted earlier would make it time out.
        QCOMPARE(done.count(), 0);
        QVERIFY(done.wait(10000));
        // Pressing again after the save must not report a second completion. The qWait(0) gives
        // the event loop a turn to deliver one if it were queued.
        QTest::mouseClick(finish, Qt::LeftButton);
        QTest::qWait(0);
        QCOMPARE(done.count(), 1);
        QCOMPARE(ThemeV2::plainButtonText(finish), u"one sec…"_s);

        QCOMPARE(settings.displayName(), u"Maria"_s);
        QCOMPARE(settings.freelanceType(), u"illustrator"_s);
        QCOMPARE(settings.annualEarnings(), 45000.0);
        QCOMPARE(settings.incomeGoal(), 80000.0);
        QCOMPARE(settings.growthFocus(), u"higher rates"_s);
        QVERIFY(settings.onboardingCompleted());
        QVERIFY(settings.hasCompletedOnboarding());

        // The row is asked for with the user's own token, so the checks below rest on what the
        // server holds and not on the store's memory.
        const QList<QPair<QByteArray, QByteArray>> headers{
            {"apikey", f->server().anonKey().toUtf8()},
            {"Authorization", "Bearer " + f->user()->accessToken.toUtf8()}};
        const TestReply reply = testRequest(
            "GET", f->server().url() + u"/rest/v1/user_settings?select=*"_s, {}, headers);
        QCOMPARE(reply.status, 200);
        const QJsonArray rows = QJsonDocument::fromJson(reply.body).array();
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QCOMPARE(row.value(u"display_name").toString(), u"Maria"_s);
        QCOMPARE(row.value(u"freelance_type").toString(), u"illustrator"_s);
        QCOMPARE(row.value(u"annual_earnings").toDouble(), 45000.0);
        QCOMPARE(row.value(u"income_goal").toDouble(), 80000.0);
        QCOMPARE(row.value(u"growth_focus").toString(), u"higher rates"_s);
        // A column missing from the row would read as false here, and as 0 or an empty string
        // above, so absence fails these comparisons too.
        QCOMPARE(row.value(u"onboarding_completed").toBool(), true);
        // The token is set through a static call and not on the fixture, so it is cleared here for
        // the tests that follow.
        SupabaseManager::setAccessToken(std::nullopt);
    }

    // An amount that rounds to nothing is no answer: Wren asks again and keeps the question open.
    void amountUnderAPoundIsAskedAgain()
    {
        auto view = makeView();
        OnboardingModel& model = view->model();
        QSignalSpy done(view.get(), &MacWrenOnboardingView::done);
        QVERIFY(answer(*view, u"sam"_s));
        QVERIFY(answer(*view, u"plumber"_s));
        QVERIFY(answer(*view, u"£0.1"_s));
        // Index 2 is the earnings question and 3 the goal, counted from 0. The index is the same
        // as before the answer, so the refused amount has not moved the conversation on.
        QVERIFY(waitUntil([&] { return model.awaiting() == std::optional<int>(2); }, patience));
        QCOMPARE(wrenLines(model).last(), OnboardingText::reAsk());
        // A plain zero is a valid answer for earnings, unlike "£0.1", which rounds to 0 without
        // saying so. The goal question then refuses the same "£0.1".
        QVERIFY(answer(*view, u"0"_s));
        QVERIFY(answer(*view, u"£0.1"_s));
        QVERIFY(waitUntil([&] { return model.awaiting() == std::optional<int>(3); }, patience));
        QCOMPARE(wrenLines(model).last(), OnboardingText::reAsk());
        QVERIFY(answerAll(*view, {u"£60k"_s, u"more clients"_s}));
        QCOMPARE(model.answers().earnings, 0.0);
        QCOMPARE(model.answers().goal, 60000.0);
        QTest::mouseClick(button(view.get(), u"onboardingFinishButton"_s), Qt::LeftButton);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(f->preferences().number(u"mac_annual_income_goal"_s),
                 std::optional<double>(60000.0));
    }

    // Until the user has answered, a completion from elsewhere ends the onboarding; after the
    // first answer the conversation is left to run on.
    void completedElsewhere_data()
    {
        QTest::addColumn<bool>("answeredFirst");
        QTest::addColumn<bool>("closes");
        QTest::newRow("before the first answer") << false << true;
        QTest::newRow("after the first answer") << true << false;
    }

    void completedElsewhere()
    {
        QFETCH(bool, answeredFirst);
        QFETCH(bool, closes);
        auto view = makeView();
        QSignalSpy done(view.get(), &MacWrenOnboardingView::done);
        if (answeredFirst)
            QVERIFY(answer(*view, u"maria"_s));
        // The settings sync brings a row completed on another device.
        f->store<SettingsStore>().setOnboardingCompleted(true);
        // No wait comes before this check, so done has to be emitted within the setter's own call.
        QCOMPARE(done.count(), closes ? 1 : 0);
        // Neither case may write the answers given so far: in the second row "maria" was typed,
        // yet the stored name is still empty.
        QCOMPARE(f->store<SettingsStore>().displayName(), QString());
        if (!closes)
            QTRY_COMPARE(view->model().awaiting(), std::optional<int>(1));
    }

    void wrenTypesWordByWord()
    {
        // The typing rhythm as users see it; the conversation starts when the view shows.
        MacWrenOnboardingView view(f->store<SettingsStore>(), f->preferences());
        // Built by hand because makeView() sets the pace to zero. The connections are made before
        // show(), which starts the conversation, so the first message is not missed.
        OnboardingModel& model = view.model();
        QStringList firstShown;
        // Copies the text at the moment a message is appended; by the time of the checks the same
        // message has grown to its full length.
        connect(&model, &OnboardingModel::messageAppended, this,
                [&] { firstShown << model.messages().last().text; });
        QSignalSpy grew(&model, &OnboardingModel::messageTextChanged);
        QVERIFY(!model.started());
        view.show();
        QVERIFY(model.started());
        QTRY_VERIFY(!model.messages().isEmpty());
        const QString opener = OnboardingText::opener();
        QVERIFY(opener.startsWith(model.messages().first().text));
        QTRY_COMPARE_WITH_TIMEOUT(model.messages().first().text, opener, patience);
        // The first word comes with the line, so no empty bubble is drawn.
        QCOMPARE(firstShown.first(), u"hey,"_s);
        QTRY_COMPARE_WITH_TIMEOUT(model.awaiting(), std::optional<int>(0), patience);
        // The first word of each of the two messages comes with its append and gives no text
        // change, hence words - 2. The name question's 7 words thus give 6 changes but 7 ticks, as
        // streamTick() counts every word.
        const int words = int(opener.split(u' ').size()
                              + OnboardingText::question(u"name"_s, {}).split(u' ').size());
        QCOMPARE(grew.count(), words - 2);
        QCOMPARE(model.streamTick(), words);
    }

    // With motion on, a new message eases the chat to its end rather than jumping there.
    void newMessagesEaseToTheEnd()
    {
        const QByteArray motion = qgetenv("WORKLOOM_TEST_ANIMATIONS");
        qputenv("WORKLOOM_TEST_ANIMATIONS", "on");
        // The guard puts the value back on every way out, including the early return of a failed
        // check, so later tests keep their own setting.
        const auto restore = qScopeGuard([&] { qputenv("WORKLOOM_TEST_ANIMATIONS", motion); });
        std::unique_ptr<MacWrenOnboardingView> view = makeView();
        view->resize(1100, 260); // short, so the chat scrolls
        QTRY_COMPARE_WITH_TIMEOUT(view->model().awaiting(), std::optional<int>(0), patience);
        auto* scroll = findWidget<QScrollArea>(view.get(), u"onboardingScroll"_s);
        QScrollBar* bar = scroll->verticalScrollBar();
        // The opening messages have to finish easing first, or the movement checked below could be
        // theirs.
        QTRY_VERIFY(!view->isScrolling());
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // Submitted straight to the model so that the next line sees the easing just begun by the
        // user's own message.
        view->model().submit(u"maria"_s);
        QVERIFY(view->isScrolling());
        QTRY_VERIFY(!view->isScrolling());
        // Waits because Wren's reply can still lengthen the chat and move its end.
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    // Scrolled half past the orb at the smallest window, the orb dissolves into the backdrop
    // at the top edge instead of being cut there.
    void orbDissolvesAtTheTopEdge_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void orbDissolvesAtTheTopEdge()
    {
        QFETCH(bool, dark);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        auto view = makeView();
        ThemeV2::setSchemeOverride(view.get(), scheme);
        // The chat has to be long enough to scroll the orb half out of view, and four answers give
        // it that length.
        for (const QString& text : mariasAnswers().mid(0, 4))
            QVERIFY(answer(*view, text));
        auto* scroll = findWidget<QScrollArea>(view.get(), u"onboardingScroll"_s);
        auto* orb = findWidget<QWidget>(view.get(), u"onboardingOrb"_s);
        QVERIFY(scroll && orb);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 100);
        auto* fade = findWidget<QWidget>(view.get(), u"onboardingTopFade"_s);
        QVERIFY(fade);
        // Measured in the scrolled content, whose pixels are also the scroll bar's units. An orb
        // at 40 that is 120 tall gives a value of 100, which puts its middle on the top edge.
        const int orbTop = orb->mapTo(scroll->widget(), QPoint(0, 0)).y();
        scroll->verticalScrollBar()->setValue(orbTop + orb->height() / 2);
        QVERIFY(fade->isVisible());
        const QImage shot = view->grab().toImage();
        keep(view.get(), u"onboarding-scrolled-"_s + (dark ? u"dark"_s : u"light"_s));

        // The backdrop is painted alone at the view's size, to show what the top row would look
        // like with no orb over it.
        QImage backdrop(view->size(), QImage::Format_ARGB32_Premultiplied);
        {
            // The block ends the painter before the image's pixels are read.
            QPainter painter(&backdrop);
            AmbientBackground::paintBackdrop(painter, QRectF(view->rect()), scheme);
        }
        // The column through the orb's centre is where an orb cut off at the edge would stand out
        // most.
        const int x = orb->mapTo(view.get(), orb->rect().center()).x();
        const QColor edge = shot.pixelColor(x, 0);
        const QColor under = backdrop.pixelColor(x, 0);
        // The differences of the three channels are added up: 4 + 4 + 4 = 12 still passes, 5 + 4 +
        // 4 = 13 does not.
        const int gap = std::abs(edge.red() - under.red()) + std::abs(edge.green() - under.green())
                        + std::abs(edge.blue() - under.blue());
        QVERIFY2(gap <= 12, qPrintable(u"edge %1, backdrop %2"_s.arg(edge.name(), under.name())));
        // Back at the top nothing covers the orb.
        scroll->verticalScrollBar()->setValue(0);
        QVERIFY(!fade->isVisible());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Saves two pictures for each scheme, at the growth question and at the close. Only the steps
    // on the way and the saving are checked, not the look.
    void screenshots()
    {
        QFETCH(bool, dark);
        auto view = makeView();
        ThemeV2::setSchemeOverride(view.get(), dark ? ColorScheme::dark : ColorScheme::light);
        const QString suffix = dark ? u"dark"_s : u"light"_s;
        for (const QString& text : mariasAnswers().mid(0, 4))
            QVERIFY(answer(*view, text));
        // Waits for the question to open so that the quick answers are in the picture.
        QTRY_COMPARE(view->model().awaitingKey(), u"growth"_s);
        keep(view.get(), u"onboarding-growth-"_s + suffix);
        QVERIFY(answer(*view, u"chip:higher rates"_s));
        QTRY_VERIFY(view->model().closing());
        keep(view.get(), u"onboarding-closing-"_s + suffix);
    }
};

// The moc include below has to follow the class, because Q_OBJECT is used in a .cpp and its
// generated code needs the full definition.
WORKLOOM_TEST_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
