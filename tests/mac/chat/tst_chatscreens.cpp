/*
 * Drives the chat screens' widgets with real mouse, keyboard and input method events over a
 * scripted assistant, and checks what they show, emit and store. Most tests come as a pair: a
 * _data slot fills a table and the slot it is named after runs once per row. Chat tests script the
 * replies first, send text through the chat or a bound ask box, wait for requestFinished, then
 * inspect messages, model rows and live widgets. Speech comes from a fake recogniser, which the
 * test releases and feeds by hand. Some tests also keep pictures of the widgets, mostly in both
 * light and dark.
 */
#include "TestMain.h"

#include "AssistantScreensTestData.h"
#include "ChatTestEnvironment.h"
#include "FakeRecogniser.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "chat/AskWrenBox.h"
#include "chat/AssistantText.h"
#include "chat/ChatInvoiceLayers.h"
#include "chat/ChatLogView.h"
#include "chat/MacWrenInvoiceResult.h"
#include "chat/WrenSuggestionCard.h"
#include "dictation/VoiceMicButton.h"
#include "dictation/VoiceTranscriber.h"
#include "invoices/MacInvoicePreviewSheet.h"
#include "stores/ProjectStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"
#include "ui/SturdyButton.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The client "Bolt" and description "Logo design" are fixed, and differ on purpose from what
// invoiceOf() writes, so an expected text shows whether it came from the artifact or from the
// stored invoice.
WrenMessageArtifact artifactOf(WrenMessageArtifact::Kind kind, const QString& id, double amount = 0,
                               std::optional<QString> title = std::nullopt,
                               std::optional<QString> documentType = std::nullopt)
{
    return WrenMessageArtifact{kind, id, u"Bolt"_s, amount, u"Logo design"_s, title, documentType};
}

// Adds one line item per amount, so the invoice total is their sum: {99.5, 0} makes 99.50, and an
// empty list makes an invoice with no line items at all. The date is the fixture's fixed time
// rather than today, which keeps results repeatable.
Invoice invoiceOf(int number, const QList<double>& amounts,
                  Invoice::InvoiceStatus status = Invoice::InvoiceStatus::draft)
{
    Invoice invoice;
    invoice.id = QUuid::createUuid();
    invoice.invoiceNumber = number;
    invoice.clientName = u"Bolt Ltd"_s;
    invoice.status = status;
    invoice.date = SectionFixture::defaultNow();
    for (double amount : amounts)
        invoice.lineItems.append({QUuid::createUuid(), u"Line"_s, amount});
    return invoice;
}

} // namespace

// Each row gets a fresh environment, recogniser and transcriber from init(), and cleanup() drops
// them again, so rows can run in any order. Widgets made in a test are built on `voice` and the
// chat, and have to be gone before cleanup() runs; here they are locals or children of locals.
class TestChatScreens : public QObject
{
    Q_OBJECT

private:
    // Holds the stores, the scripted assistant and the chat under test. Tests that need an
    // assistant reply call script() on it before sending anything.
    std::unique_ptr<ChatTestEnvironment> env;
    // Lives as long as the test object rather than one row, so init() clears what it recorded;
    // otherwise a dialog from an earlier row would break the check that deleting asks no question.
    ScriptedDialogService dialogs;
    // The ask box's dictation, over a recogniser the test scripts.
    FakeRecogniser* fake = nullptr;
    // Owns the recogniser that `fake` points to, so `fake` is valid only between init() and
    // cleanup().
    std::unique_ptr<VoiceTranscriber> voice;

    // Gathers what an invoice preview works on. The stores come from the current row's
    // environment, so call it inside a test and don't keep the result past cleanup().
    ChatInvoiceLayerStores layerStores()
    {
        return {env->f.store<InvoiceStore>(), env->f.store<SettingsStore>(), env->f.preferences(),
                dialogs, env->f.clock()};
    }

private slots:
    void init()
    {
        env = std::make_unique<ChatTestEnvironment>();
        // A failed check returns from init() here, and Qt Test then skips the test function for
        // that row, so tests can rely on a started environment.
        QVERIFY(env->start());
        dialogs.clear();
        auto recogniser = std::make_unique<FakeRecogniser>();
        // The plain pointer has to be taken before the move below, since the local unique_ptr is
        // empty afterwards.
        fake = recogniser.get();
        voice = std::make_unique<VoiceTranscriber>(std::move(recogniser));
    }

    // Runs after every row, including one that failed halfway, so nothing a test leaves behind
    // reaches the next.
    void cleanup()
    {
        // Ends dictation first, while the environment is still alive. This also destroys the
        // recogniser, which leaves `fake` dangling until the next init().
        voice.reset();
        env.reset();
        // The access token is set through a static function, so it belongs to the whole process
        // and not to `env`; it is cleared here so that no row starts with the token of the one
        // before.
        SupabaseManager::setAccessToken(std::nullopt);
    }

    // The stored rows give the artifact an amount of 0, so a title such as £1,250 can only come
    // from the invoice's own line items.
    void invoiceCards_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("number");
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<double>("artifactAmount");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("whole amount") << true << 7 << QList<double>{1250} << 0.0
                                      << u"Invoice #007 · £1,250"_s << u"Bolt Ltd · Line"_s;
        // 99.5 + 0 is not a whole number, so two decimals are shown; the 1250 of the row above is
        // whole and shows none.
        QTest::newRow("fraction") << true << 7 << QList<double>{99.5, 0} << 0.0
                                  << u"Invoice #007 · £99.50"_s << u"Bolt Ltd · Line"_s;
        // The number is padded to at least three digits, so 7 becomes 007, while 1234 is already
        // longer and stays whole.
        QTest::newRow("four digits never cut") << true << 1234 << QList<double>{5} << 0.0
                                               << u"Invoice #1234 · £5"_s << u"Bolt Ltd · Line"_s;
        // With no line item to name the work, the description falls back to the artifact's "Logo
        // design", while the client still comes from the invoice.
        QTest::newRow("no line items") << true << 3 << QList<double>{} << 0.0
                                       << u"Invoice #003 · £0"_s << u"Bolt Ltd · Logo design"_s;
        // Without an invoice, everything comes from the artifact. 99.999 rounds to 100 but is not
        // itself whole, so it reads £100.00 and not £100.
        QTest::newRow("not stored") << false << 0 << QList<double>{} << 99.999
                                    << u"Draft invoice · £100.00"_s << u"Bolt · Logo design"_s;
    }

    // Checks the card's content first and then the widget built from the same input, so a failure
    // shows which of the two is wrong.
    void invoiceCards()
    {
        QFETCH(bool, stored);
        QFETCH(int, number);
        QFETCH(QList<double>, amounts);
        QFETCH(double, artifactAmount);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const Invoice invoice = invoiceOf(number, amounts);
        const auto artifact = artifactOf(WrenMessageArtifact::Kind::invoice,
                                         Uuid::toText(invoice.id), artifactAmount);
        // The locale is passed in so that grouping and decimals don't depend on the machine
        // running the test.
        const ResultCardContent c = MacWrenResultCards::invoiceCard(
            artifact, stored ? std::optional<Invoice>(invoice) : std::nullopt, u"£"_s,
            QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(c.title, title);
        QCOMPARE(c.subtitle, subtitle);
        QCOMPARE(c.found, stored);
        // The spoken name takes the client from the artifact in both cases: "Bolt", even where the
        // subtitle shows the stored "Bolt Ltd".
        QCOMPARE(c.accessibleName,
                 stored ? u"Open invoice for Bolt"_s : u"Invoice preview unavailable for Bolt"_s);

        // The card itself: found opens on click; unavailable is disabled and opens nothing.
        MacWrenInvoiceResultCard card(
            artifact, stored ? std::optional<Invoice>(invoice) : std::nullopt, u"£"_s);
        card.resize(430, card.sizeHint().height());
        card.show();
        QSignalSpy clicked(&card, &QAbstractButton::clicked);
        QTest::mouseClick(&card, Qt::LeftButton);
        QCOMPARE(clicked.count(), stored ? 1 : 0);
        // Return and Enter press it as Space does.
        QVERIFY(card.focusPolicy() & Qt::TabFocus);
        QTest::keyClick(&card, Qt::Key_Return);
        QTest::keyClick(&card, Qt::Key_Enter);
        // One mouse click plus Return plus Enter makes three. A disabled card takes none of them,
        // so its count stays at 0.
        QCOMPARE(clicked.count(), stored ? 3 : 0);
        QCOMPARE(card.isEnabled(), stored);
        QCOMPARE(card.accessibleName(), c.accessibleName);
    }

    // An empty part leaves out its separator: no "Juniper Health ·" for an invoice drafted
    // without a description.
    void invoiceCardParts_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("subtitle");
        // A stored invoice takes its words from the invoice and a missing one from the artifact,
        // so each case runs through both routes.
        for (const bool stored : {true, false}) {
            const QString kind = stored ? u"stored, "_s : u"not stored, "_s;
            QTest::newRow(qPrintable(kind + u"both parts"_s))
                << stored << u"Juniper Health"_s << u"Brand refresh"_s
                << u"Juniper Health · Brand refresh"_s;
            QTest::newRow(qPrintable(kind + u"no description"_s))
                << stored << u"Juniper Health"_s << QString() << u"Juniper Health"_s;
            // A space and a line break are not an empty string, so this row holds only if blank
            // text is treated as no text.
            QTest::newRow(qPrintable(kind + u"blank description"_s))
                << stored << u"Juniper Health"_s << u" \n"_s << u"Juniper Health"_s;
            QTest::newRow(qPrintable(kind + u"no client"_s))
                << stored << QString() << u"Brand refresh"_s << u"Brand refresh"_s;
        }
    }

    void invoiceCardParts()
    {
        QFETCH(bool, stored);
        QFETCH(QString, client);
        QFETCH(QString, description);
        QFETCH(QString, subtitle);
        // Starts without line items because the one that matters is set below, with the row's
        // description and the amount 40.
        Invoice invoice = invoiceOf(7, {});
        invoice.clientName = client;
        invoice.lineItems = {{QUuid::createUuid(), description, 40}};
        WrenMessageArtifact artifact =
            artifactOf(WrenMessageArtifact::Kind::invoice, Uuid::toText(invoice.id), 40);
        // Artifact and invoice carry the same words here, so both routes must give the same
        // subtitle and only the title tells them apart.
        artifact.clientName = client;
        artifact.description = description;
        const ResultCardContent c = MacWrenResultCards::invoiceCard(
            artifact, stored ? std::optional<Invoice>(invoice) : std::nullopt, u"£"_s,
            QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(c.subtitle, subtitle);
        QCOMPARE(c.title, stored ? u"Invoice #007 · £40"_s : u"Draft invoice · £40"_s);
    }

    // The title shown and the name read aloud can come from different places, so stored items are
    // called "Stored title" while the artifact has a short title of its own.
    void documentAndTaskCards_data()
    {
        using T = StudioDocument::DocumentType;
        QTest::addColumn<bool>("isTask");
        // For tasks only the sign counts: 0 means stored and -1 means missing. For documents, zero
        // and above is the document type itself.
        QTest::addColumn<int>("type"); // -1: not stored
        QTest::addColumn<QString>("artifactType");
        QTest::addColumn<QString>("artifactTitle");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("accessible");
        // The card shows the stored title, but its accessible name uses the artifact's "Q".
        QTest::newRow("quote") << false << int(T::quote) << QString() << u"Q"_s
                               << u"dollarsign.square"_s << u"Stored title"_s
                               << u"Draft document · editable"_s << u"Open Q"_s;
        QTest::newRow("brief") << false << int(T::brief) << QString() << u"B"_s << u"doc.text"_s
                               << u"Stored title"_s << u"Draft brief · editable"_s << u"Open B"_s;
        // With no artifact title the accessible name falls back to "document", although the stored
        // document has a title.
        QTest::newRow("client brief is a document")
            << false << int(T::clientBrief) << QString() << QString() << u"person.text.rectangle"_s
            << u"Stored title"_s << u"Draft document · editable"_s << u"Open document"_s;
        // With nothing stored, the type is the text the artifact carries, and "Proposal" appears
        // in lower case in the middle of the subtitle.
        QTest::newRow("missing proposal")
            << false << -1 << u"Proposal"_s << QString() << u"doc.text"_s << u"Untitled document"_s
            << u"Draft proposal · editable"_s << u"Document preview unavailable for document"_s;
        // Unlike a document, a stored task is named by its stored title: the artifact's "Call" is
        // not used.
        QTest::newRow("task") << true << 0 << QString() << u"Call"_s << u"checkmark.circle"_s
                              << u"Stored title"_s << u"Task · review details"_s
                              << u"Open task Stored title"_s;
        QTest::newRow("missing task")
            << true << -1 << QString() << QString() << u"checkmark.circle"_s << u"Untitled task"_s
            << u"Task unavailable"_s << u"Task preview unavailable"_s;
    }

    void documentAndTaskCards()
    {
        QFETCH(bool, isTask);
        QFETCH(int, type);
        QFETCH(QString, artifactType);
        QFETCH(QString, artifactTitle);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, accessible);
        // The table can't hold an absent value in a QString column, so an empty string stands for
        // "the artifact has none".
        const auto optional = [](const QString& s) {
            return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
        };
        const auto artifact = artifactOf(
            isTask ? WrenMessageArtifact::Kind::task : WrenMessageArtifact::Kind::document,
            Uuid::toText(QUuid::createUuid()), 0, optional(artifactTitle), optional(artifactType));
        ResultCardContent c;
        if (isTask) {
            FreelanceTask task;
            task.title = u"Stored title"_s;
            c = MacWrenResultCards::taskCard(
                artifact, type < 0 ? std::nullopt : std::optional<FreelanceTask>(task));
        } else {
            StudioDocument document;
            document.title = u"Stored title"_s;
            // Keeps -1 out of the enum. The document built for a missing row is never used, as
            // nullopt is passed in its place.
            document.type = StudioDocument::DocumentType(std::max(type, 0));
            c = MacWrenResultCards::documentCard(
                artifact, type < 0 ? std::nullopt : std::optional<StudioDocument>(document));
        }
        QCOMPARE(c.symbol, symbol);
        QCOMPARE(c.title, title);
        QCOMPARE(c.subtitle, subtitle);
        QCOMPARE(c.accessibleName, accessible);
        QCOMPARE(c.found, type >= 0);
    }

    // The text afterwards is still "hi" in the rows that send, because this box is not bound to a
    // chat: submitting only emits the signal, and clearing the field is up to the listener.
    void askBoxKeys_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("composing");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("textAfter");
        QTest::newRow("return") << int(Qt::NoModifier) << false << true << u"hi"_s;
        // The keypad modifier also makes the test press Key_Enter in place of Key_Return.
        QTest::newRow("keypad enter") << int(Qt::KeypadModifier) << false << true << u"hi"_s;
        QTest::newRow("shift return is a new line")
            << int(Qt::ShiftModifier) << false << false << u"hi\n"_s;
        // With Control or Alt held, Return neither sends nor adds a line break, so the text must
        // stay exactly as typed.
        QTest::newRow("control return") << int(Qt::ControlModifier) << false << false << u"hi"_s;
        QTest::newRow("alt return") << int(Qt::AltModifier) << false << false << u"hi"_s;
        // While an input method is composing, Return belongs to it, so sending here would cut off
        // a half-entered word.
        QTest::newRow("while composing") << int(Qt::NoModifier) << true << false << u"hi"_s;
    }

    void askBoxKeys()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, composing);
        QFETCH(bool, sends);
        QFETCH(QString, textAfter);
        AskWrenBox box(*voice);
        box.resize(600, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QSignalSpy submitted(&box, &AskWrenBox::submitted);
        ChatInputEdit* input = box.input();
        input->setFocus();
        QTest::keyClicks(input, u"hi"_s);
        // Preedit text marks the field as composing but is not part of its content yet, which is
        // why "ni" is absent from the expected text.
        if (composing) {
            QInputMethodEvent preedit(u"ni"_s, {});
            QApplication::sendEvent(input, &preedit);
            QVERIFY(input->isComposing());
        }
        const Qt::Key key = modifiers & Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return;
        QTest::keyClick(input, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(submitted.count(), sends ? 1 : 0);
        if (sends)
            QCOMPARE(submitted.first().first().toString(), u"hi"_s);
        // Committing an empty string ends the composition without adding anything, so the check
        // below sees only what was typed.
        if (composing) {
            QInputMethodEvent commit;
            commit.setCommitString(QString());
            QApplication::sendEvent(input, &commit);
            QVERIFY(!input->isComposing());
        }
        QCOMPARE(input->text(), textAfter);
    }

    // Walks the field up from one line to its limit and back, comparing heights as well as line
    // counts, so that a right count with a wrong size is caught too.
    void askBoxGrowsToFiveLines()
    {
        AskWrenBox box(*voice);
        box.resize(400, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        ChatInputEdit* input = box.input();
        QCOMPARE(input->visibleLines(), 1);
        const int oneLine = input->height();
        input->setPlainText(u"a\nb\nc"_s);
        QCOMPARE(input->visibleLines(), 3);
        QVERIFY(input->height() > oneLine);
        // Eight lines of text, but the field stops at five.
        input->setPlainText(u"1\n2\n3\n4\n5\n6\n7\n8"_s);
        QCOMPARE(input->visibleLines(), 5);
        const int five = input->height();
        // 200 times 5 characters is 1000 characters without one line break, so only wrapping can
        // bring this to five lines.
        input->setPlainText(QString(u"long "_s).repeated(200)); // wrapping counts too
        QCOMPARE(input->visibleLines(), 5);
        QCOMPARE(input->height(), five);
        // Clearing has to bring back the exact starting height; a field that only grows would pass
        // everything above.
        input->clear();
        QCOMPARE(input->visibleLines(), 1);
        QCOMPARE(input->height(), oneLine);

        // The send button's look follows the raw text.
        QVERIFY(!box.sendButton()->filled());
        // Two spaces are enough to fill the button, and the box submits them untrimmed. Refusing
        // blank messages happens on the chat's side, which sendWhileDictating() checks.
        QTest::keyClicks(input, u"  "_s);
        QVERIFY(box.sendButton()->filled());
        QSignalSpy submitted(&box, &AskWrenBox::submitted);
        QTest::mouseClick(box.sendButton(), Qt::LeftButton);
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(submitted.first().first().toString(), u"  "_s);
    }

    // The focus glow eases in and out over 0.2 s; with motion off it follows at once.
    void askBoxFocusGlow_data()
    {
        QTest::addColumn<bool>("motion");
        QTest::newRow("motion on") << true;
        QTest::newRow("motion off") << false;
    }

    // Moves the focus from a plain line edit to the ask box and back, and reads the glow both
    // straight after each change and once it has settled.
    void askBoxFocusGlow()
    {
        QFETCH(bool, motion);
        const QByteArray previous = qgetenv("WORKLOOM_TEST_ANIMATIONS");
        qputenv("WORKLOOM_TEST_ANIMATIONS", motion ? "on" : "off");
        // Failed checks return early from the test, so the variable is put back by a guard and not
        // by a last line that might not be reached.
        const auto restore = qScopeGuard([&] { qputenv("WORKLOOM_TEST_ANIMATIONS", previous); });
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* box = new AskWrenBox(*voice);
        // Gives the focus somewhere else to go, so the box can really lose it.
        auto* other = new QLineEdit;
        column->addWidget(box);
        column->addWidget(other);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus(Qt::MouseFocusReason);
        // The box could have had the focus when the window became active, so the test waits for
        // the glow to fade out before it starts measuring.
        QTRY_COMPARE(box->focusGlow(), 0.0);
        box->input()->setFocus(Qt::MouseFocusReason);
        QVERIFY(box->input()->hasFocus());
        // No events run between the focus change and this check, so with motion on the glow can't
        // have reached its end yet. With motion off there is no halfway state to look for.
        if (motion)
            QVERIFY(box->focusGlow() < 1);
        QTRY_COMPARE(box->focusGlow(), 1.0);
        other->setFocus(Qt::MouseFocusReason);
        if (motion)
            QVERIFY(box->focusGlow() > 0);
        QTRY_COMPARE(box->focusGlow(), 0.0);
    }

    // Dictation in the ask box: the hints and chat mode before it asks, one start however
    // often the microphone is pressed meanwhile, each transcript replacing the text.
    void askBoxDictation()
    {
        Client northwind;
        northwind.id = QUuid::createUuid();
        northwind.name = u"Northwind"_s;
        // Client and project names are handed to the recogniser as hints, so both must be stored
        // before the microphone is pressed.
        QVERIFY(env->f.store<ClientStore>().addClient(northwind));
        env->f.store<ProjectStore>().addProject({QUuid::createUuid(), u"Rebrand"_s, std::nullopt});
        CommandCenterChat& chat = *env->chat;
        AskWrenBox box(*voice);
        bindAskBox(box, chat);
        box.resize(600, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClicks(box.input(), u"typed first"_s);
        // Counts from before the first press, to show that a second press does not enter the chat
        // again.
        QSignalSpy entered(&chat, &CommandCenterChat::chatActiveChanged);

        // Keeps the permission request open until release(), which gives the test time to press
        // the microphone again while the start is still pending.
        fake->holdAuthorisation = true;
        VoiceMicButton* mic = box.micButton();
        QTest::mouseClick(mic, Qt::LeftButton);
        QVERIFY(chat.chatActive());
        // The order is clients, then projects, then the general vocabulary. These are set while
        // permission is still being asked for, before listening starts.
        QCOMPARE(voice->contextualStrings(), QStringList({u"Northwind"_s, u"Rebrand"_s})
                                                 + VoiceTranscriber::freelanceVocabulary());
        QVERIFY(voice->isStarting());
        QTest::mouseClick(mic, Qt::LeftButton); // still asking: nothing more happens
        // Two presses, but permission was asked for once and nothing else has been asked yet.
        QCOMPARE(fake->asked, QStringList{u"authorisation"_s});
        QCOMPARE(entered.count(), 1);
        fake->release();
        QTRY_VERIFY(voice->isListening());
        QCOMPARE(fake->hints.first(), u"Northwind"_s);
        QCOMPARE(mic->symbol(), u"mic.fill"_s);

        // The whole transcript so far replaces the field, with the cursor at its end.
        fake->hear(u"plan my"_s);
        // "typed first" is gone: a transcript replaces the field and is not added to it.
        QCOMPARE(box.input()->text(), u"plan my"_s);
        fake->hear(u"plan my week"_s);
        QCOMPARE(box.input()->text(), u"plan my week"_s);
        QCOMPARE(chat.askText(), u"plan my week"_s);
        // The cursor stands at 12, the length of "plan my week", so typing goes on after the last
        // word.
        QCOMPARE(box.input()->textCursor().position(), int(u"plan my week"_s.size()));
        QVERIFY(box.sendButton()->filled());
        // A long transcript grows the field to five lines, no further.
        fake->hear(QString(u"and then the next thing "_s).repeated(40));
        QCOMPARE(box.input()->visibleLines(), ChatInputEdit::maximumLines);
        QVERIFY(voice->isListening());
        QVERIFY(chat.messages().isEmpty()); // nothing is sent by itself

        // Leaving the chat ends dictation; the text stays.
        chat.exitChat();
        QVERIFY(!voice->isListening());
        QVERIFY(!fake->sessionOpen);
        QCOMPARE(mic->symbol(), u"mic"_s);
        // Leaving the chat stops the microphone but keeps the words as a draft, so the user loses
        // nothing said so far.
        QCOMPARE(chat.askText(), QString(u"and then the next thing "_s).repeated(40));
    }

    // Sending while dictating: the guards hold as they do for typing, and a message that
    // goes ends dictation before it joins the conversation.
    void sendWhileDictating_data()
    {
        // `state` names a condition set up before dictation starts; an empty one means signed in
        // with no reply pending.
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("sends");
        QTest::newRow("a message") << u"plan my week"_s << QString() << true;
        // The box itself lets blank text through, so this row and the next depend on the chat
        // refusing it.
        QTest::newRow("only spaces") << u"   "_s << QString() << false;
        QTest::newRow("only line breaks") << u"\n\n"_s << QString() << false;
        QTest::newRow("while a reply is awaited") << u"plan my week"_s << u"thinking"_s << false;
        QTest::newRow("signed out") << u"plan my week"_s << u"signed out"_s << false;
    }

    // A refused message must change nothing: the text stays in the field, dictation goes on and no
    // message is added. One that goes does the opposite on all three counts.
    void sendWhileDictating()
    {
        QFETCH(QString, heard);
        QFETCH(QString, state);
        QFETCH(bool, sends);
        CommandCenterChat& chat = *env->chat;
        AskWrenBox box(*voice);
        bindAskBox(box, chat);
        box.resize(600, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The first message has to go out before the count below is taken, or it would be mistaken
        // for the dictated one.
        if (state == u"thinking") {
            QCOMPARE(chat.sendChat(u"first"_s), CommandCenterChat::SendOutcome::started);
            QVERIFY(chat.isThinking());
        }
        if (state == u"signed out")
            env->signedIn.reset();
        const qsizetype before = chat.messages().size();

        QTest::mouseClick(box.micButton(), Qt::LeftButton);
        QTRY_VERIFY(voice->isListening());
        fake->hear(heard);
        QCOMPARE(box.input()->text(), heard);
        // Starts as true so that the check below fails if the signal never arrives, as well as
        // when it arrives while still listening.
        bool listeningWhenAdded = true;
        connect(&chat, &CommandCenterChat::messageAppended, this,
                [&] { listeningWhenAdded = voice->isListening(); });
        box.input()->setFocus();
        QTest::keyClick(box.input(), Qt::Key_Return);
        // Only the user's own message can be counted here, since no events run between the key
        // press and this line to bring a reply.
        QCOMPARE(chat.messages().size(), before + (sends ? 1 : 0));
        QCOMPARE(voice->isListening(), !sends);
        if (sends) {
            QVERIFY(!listeningWhenAdded);
            QCOMPARE(chat.messages().last().content, heard);
            QCOMPARE(box.input()->text(), QString());
        } else {
            QCOMPARE(box.input()->text(), heard);
        }
    }

    // A failed start leaves the ask box idle with the reason on the transcriber.
    void askBoxDictationFailure()
    {
        CommandCenterChat& chat = *env->chat;
        AskWrenBox box(*voice);
        bindAskBox(box, chat);
        box.show();
        // Makes the microphone unavailable, so the start is refused after the press rather than
        // before it.
        fake->microphone = false;
        QTest::mouseClick(box.micButton(), Qt::LeftButton);
        // The failure arrives later through the event loop, so the test waits for the start to end
        // before it reads the reason.
        QTRY_VERIFY(!voice->isStarting());
        QCOMPARE(
            voice->errorMessage(),
            std::optional<QString>(
                u"Microphone access needed. Enable it in your system's sound or privacy settings."_s));
        QVERIFY(!voice->isListening());
        QCOMPARE(box.micButton()->symbol(), u"mic"_s);
        QCOMPARE(box.micButton()->toolTip(), u"Speak to Wren"_s);
        QVERIFY(chat.chatActive()); // the press opened the chat before it asked
    }

    // The ask box with its microphone at rest and while listening, in both appearances: the
    // microphone keeps the capsule at its height, and fills with the accent while it listens.
    void askBoxDictationScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void askBoxDictationScreenshots()
    {
        QFETCH(bool, dark);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        // The idle box needs a transcriber of its own, or it would follow the other box into
        // listening. It is declared before the host so that it outlives the box using it.
        VoiceTranscriber idleVoice(std::make_unique<FakeRecogniser>());
        QWidget host;
        paintAsWindow(host, scheme);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(20, 10, 20, 10);
        auto* idle = new AskWrenBox(idleVoice);
        idle->setPlaceholder(u"Ask Wren anything…"_s);
        column->addWidget(idle);
        auto* listening = new AskWrenBox(*voice);
        listening->setPlaceholder(AssistantText::replyPlaceholder());
        column->addWidget(listening);
        CommandCenterChat& chat = *env->chat;
        bindAskBox(*listening, chat);
        host.resize(760, 260);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::mouseClick(listening->micButton(), Qt::LeftButton);
        QTRY_VERIFY(voice->isListening());
        fake->hear(u"Draft an invoice for Northwind"_s);
        // Lets the new text be laid out and painted before the picture is taken, since the pixel
        // checks below read that same picture.
        QCoreApplication::processEvents();
        const QImage image = host.grab().toImage();
        keepAssistantScreenshot(image,
                                dark ? u"ask-box-dictation-dark"_s : u"ask-box-dictation-light"_s);

        for (AskWrenBox* box : {idle, listening}) {
            QCOMPARE(box->capsuleRect().height(), 48.0); // 24-point items, 12 above and below
            const QRect mic = box->micButton()->geometry();
            QCOMPARE(mic.size(), QSize(28, 28)); // the circle and the room for its pulse
            // The circle is 24 across inside a 28-pixel widget, so 2 pixels come off each side
            // before asking whether it fits the capsule. The pulse may reach past it.
            QVERIFY(box->capsuleRect().contains(QRectF(mic).adjusted(2, 2, -2, -2)));
            // Between the field and the send button, 11 points from each.
            QCOMPARE(mic.left() + 2 - box->input()->geometry().right() - 1, 11);
            QCOMPARE(box->sendButton()->geometry().left() - (mic.right() - 2) - 1, 11);
        }
        // Reads the picture 8 pixels above the microphone's centre, which is inside the circle's
        // 12-pixel radius but away from its middle.
        const auto micFill = [&](AskWrenBox* box) {
            const QPoint above = box->micButton()->geometry().center() + QPoint(0, -8);
            return image.pixelColor(box->mapTo(&host, above)).rgb();
        };
        QCOMPARE(micFill(listening), ThemeV2::accent().resolved(scheme).rgb());
        // Only "not the accent" is asked of the idle microphone, so its resting colour can change
        // without touching this test.
        QVERIFY(micFill(idle) != ThemeV2::accent().resolved(scheme).rgb());
    }

    // Follows one message through the whole path: typed in the box, sent by the chat, shown by the
    // log, answered with an invoice, opened from its card and removed again.
    void chatLogFollowsTheChat()
    {
        // The bracketed part tells the app to draft an invoice, with client, amount and
        // description in that order. It is the entire reply, so the model contributes no other
        // words.
        env->script(
            {QJsonObject{{u"content"_s, u"[CREATE_INVOICE: Bolt | 1250 | Logo design]"_s}}});
        AskWrenBox box(*voice);
        CommandCenterChat& chat = *env->chat;
        bindAskBox(box, chat);
        CommandCenterChatLog log(chat);
        // Watches the model for the whole test and fails it on an inconsistent insert, remove or
        // change, even where no check below would notice.
        QAbstractItemModelTester tester(&log.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        log.resize(560, 400);
        log.show();
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));

        // Typing reaches the chat; Return sends it.
        box.input()->setFocus();
        QTest::keyClicks(box.input(), u"bill bolt"_s);
        QCOMPARE(chat.askText(), u"bill bolt"_s);
        // Has to exist before Return is pressed, so that a quick reply is not missed.
        QSignalSpy finished(&chat, &CommandCenterChat::requestFinished);
        QTest::keyClick(box.input(), Qt::Key_Return);
        QVERIFY(chat.chatActive());
        QCOMPARE(box.input()->text(), QString()); // cleared on start
        QCOMPARE(log.model().rowCount(), 2);      // the message and the thinking row
        QTRY_VERIFY(log.findChild<QWidget*>(u"thinkingRow"_s));
        QVERIFY(finished.wait(10000));
        // Still two rows, as the answer has taken the place of the thinking row.
        QCOMPARE(log.model().rowCount(), 2); // the message and the answer
        QTRY_VERIFY(!log.findChild<QWidget*>(u"thinkingRow"_s));

        // The answer carries the invoice card; opening it asks for the preview.
        const QModelIndex answer = log.model().index(1);
        QVERIFY(answer.data(ChatLogModel::CardRole).isValid());
        const auto card = answer.data(ChatLogModel::CardRole).value<ResultCardContent>();
        QVERIFY(card.found);
        QVERIFY(card.title.startsWith(u"Invoice #"_s));
        QSignalSpy preview(&chat, &CommandCenterChat::previewInvoiceRequested);
        // The row under the pointer turns live.
        const QRect answerRect = log.view()->visualRect(answer);
        // Rows are normally painted, not made of widgets. Moving the pointer over one gives it a
        // real widget, and only then is there a card to click.
        QTest::mouseMove(log.view()->viewport(), answerRect.center());
        QTRY_VERIFY(log.view()->liveRow());
        auto* live = qobject_cast<MacWrenResultCard*>(
            log.view()->liveRow()->findChild<MacWrenResultCard*>());
        QVERIFY(live);
        QTest::mouseClick(live, Qt::LeftButton);
        QCOMPARE(preview.count(), 1);

        // Deleting the invoice turns the card unavailable in place.
        env->f.store<InvoiceStore>().deleteInvoice(env->f.store<InvoiceStore>().invoices().first());
        // The model reports the loss at once, but the live card catches up through the event loop,
        // so it is waited for below. It is the same card as before, not a new one.
        QVERIFY(
            !log.model().index(1).data(ChatLogModel::CardRole).value<ResultCardContent>().found);
        QTRY_VERIFY(!live->isEnabled());

        // The bubble under the pointer is a live one whose text can be selected.
        auto* bubble = log.view()->liveRow()->findChild<ChatBubbleV2*>();
        QVERIFY(bubble);
        // The bubble leaves out the app's account, which the row shows separately.
        QCOMPARE(bubble->message().content, chat.messages().at(1).withoutAccount());
        QVERIFY(bubble->textLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

        // Esc empties the log.
        chat.exitChat();
        QCOMPARE(log.model().rowCount(), 0);
    }

    // Every reply ends with the app's account, drawn beneath its words and its card in a quiet
    // style of its own (smaller, in the second text colour), named for assistive tools, so the
    // last thing read is the app's: in the painted rows and in a live one, light and dark.
    void accountDrawnBeneathEverything_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Makes one plain answer and one answer with a card, then checks the account's place in the
    // painted geometry and again in the live widgets, since the two are laid out separately.
    void accountDrawnBeneathEverything()
    {
        QFETCH(bool, dark);
        // The first entry answers only messages containing "bill". "what's on this week?" doesn't,
        // so it gets the second entry, even though that one is listed later.
        env->script({QJsonObject{{u"contains"_s, u"bill"_s},
                                 {u"content"_s, u"Sure! [CREATE_INVOICE: Bolt | 1250 | Logo]"_s}},
                     QJsonObject{{u"content"_s, u"You have two open tasks this week."_s}}});
        CommandCenterChat& chat = *env->chat;
        QSignalSpy finished(&chat, &CommandCenterChat::requestFinished);
        chat.sendChat(u"what's on this week?"_s);
        QVERIFY(finished.wait(10000));
        chat.sendChat(u"bill bolt 1250 for the logo"_s);
        QVERIFY(finished.wait(10000));
        // Two questions and two answers, so the answers stand at 1 and 3.
        QCOMPARE(chat.messages().size(), 4);
        const ChatMessage& answer = chat.messages().at(1);
        const ChatMessage& made = chat.messages().at(3);
        QCOMPARE(answer.account, u"I haven't changed anything."_s);
        QCOMPARE(answer.withoutAccount(), u"You have two open tasks this week."_s);
        QVERIFY(made.account.startsWith(u"Draft ready"_s));
        QCOMPARE(made.withoutAccount(), QString()); // "Sure!" is the model's, beside a change

        QWidget host;
        paintAsWindow(host, dark ? ColorScheme::dark : ColorScheme::light);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(20, 20, 20, 20);
        auto* log = new CommandCenterChatLog(chat);
        log->setFixedSize(560, 400);
        column->addWidget(log);
        host.resize(600, 440);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        log->view()->scrollToEnd(false);

        // Painted rows: the account under the bubble, and under the card.
        ChatLogDelegate* delegate = log->view()->chatDelegate();
        // The row geometry is asked for at the width left between the two side insets, not at the
        // full width of the viewport.
        const int width = log->view()->viewport()->width() - 2 * ChatLogDelegate::sideInset;
        const ChatLogDelegate::RowGeometry plain =
            delegate->rowGeometry(log->model().index(1), width);
        QVERIFY(!plain.bubble.bubble.isEmpty());
        QVERIFY(plain.account.top() >= plain.bubble.bubble.bottom());
        // The account ending exactly at the row's height means that nothing can be drawn beneath
        // it.
        QCOMPARE(qRound(plain.account.bottom()), plain.height);
        const ChatLogDelegate::RowGeometry carded =
            delegate->rowGeometry(log->model().index(3), width);
        QVERIFY(!carded.card.isEmpty());
        QVERIFY(carded.account.top() >= carded.card.bottom());
        QCOMPARE(qRound(carded.account.bottom()), carded.height);
        // Assistive tools read the account last.
        QVERIFY(log->model()
                    .index(1)
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .endsWith(u"I haven't changed anything."_s));

        // The row with a card is live: its account is a label of its own, not the bubble's.
        QWidget* live = nullptr;
        // The index has no widget until its row turns live, so the assignment is repeated inside
        // the wait until it yields one. The pointer plays no part here: a row with a card goes
        // live by itself.
        QTRY_VERIFY((live = log->view()->indexWidget(log->model().index(3))));
        auto* account = live->findChild<QLabel*>(u"accountLabel"_s);
        QVERIFY(account);
        QCOMPARE(account->text(), made.account);
        QCOMPARE(account->accessibleName(), made.account);
        // The account can hold names the user typed, and as plain text these show as written and
        // are not read as markup.
        QCOMPARE(account->textFormat(), Qt::PlainText);
        QVERIFY(account->isVisible());
        auto* card = live->findChild<MacWrenResultCard*>();
        QVERIFY(card);
        QVERIFY(account->geometry().top() >= card->geometry().bottom());
        QVERIFY(account->font().pointSizeF()
                < ThemeV2::font(ChatBubblePaint::fontSize).pointSizeF());
        QCOMPARE(account->palette().color(QPalette::WindowText),
                 ThemeV2::text2().resolved(dark ? ColorScheme::dark : ColorScheme::light));

        keepAssistantScreenshot(host.grab().toImage(),
                                dark ? u"chat-account-dark"_s : u"chat-account-light"_s);
    }

    // A change the user did not ask for waits on a card under the reply, in the command centre
    // as on the Wren screen: Do it makes it and says what changed, Leave it changes nothing;
    // both are reached by Tab from the conversation and pressed with Space.
    void suggestionCardInTheChatLog_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Do it") << true;
        QTest::newRow("Leave it") << false;
    }

    // Follows one suggestion from the reply to its settled state: the task must still be there
    // while the card waits, and go only if the user confirms.
    void suggestionCardInTheChatLog()
    {
        QFETCH(bool, confirm);
        FreelanceTask task;
        task.id = Uuid::random();
        task.title = u"Write proposal"_s;
        env->f.store<TaskStore>().addTask(task);
        // The reply wants to delete a task, though the user only asks what is on today. That
        // mismatch turns the change into a suggestion.
        env->script({QJsonObject{{u"content"_s, u"Sure. [DELETE_TASK: Write proposal]"_s}}});
        CommandCenterChat& chat = *env->chat;
        QWidget host;
        // One row in each appearance, for the screenshots.
        paintAsWindow(host, confirm ? ColorScheme::light : ColorScheme::dark);
        auto* column = new QVBoxLayout(&host);
        auto* log = new CommandCenterChatLog(chat);
        log->setFixedSize(560, 400);
        column->addWidget(log);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));

        QSignalSpy finished(&chat, &CommandCenterChat::requestFinished);
        chat.sendChat(u"what's on today?"_s);
        QVERIFY(finished.wait(10000));
        // The task must still exist at this point, or the deletion was made without asking.
        QCOMPARE(env->taskTitles(), QStringList{u"Write proposal"_s});
        QCOMPARE(chat.messages().size(), 2);
        // A copy rather than a reference: confirming appends a message, and the id is needed again
        // after that.
        const ChatMessage answer = chat.messages().at(1);
        QVERIFY(answer.suggestion);
        QCOMPARE(answer.suggestion->changes,
                 QStringList{u"Wren suggests deleting the task \"Write proposal\"."_s});
        QCOMPARE(answer.account, u"I haven't changed anything."_s);

        // The card lies under the reply and above its account, the last thing read.
        WrenSuggestionCard* card = nullptr;
        // The card may not exist yet or may still be hidden, so both are waited for together.
        QTRY_VERIFY((card = log->findChild<WrenSuggestionCard*>()) && card->isVisible());
        QVERIFY(card->confirmButton()->isVisible() && card->leaveButton()->isVisible());
        const int width = log->view()->viewport()->width() - 2 * ChatLogDelegate::sideInset;
        const ChatLogDelegate::RowGeometry g =
            log->view()->chatDelegate()->rowGeometry(log->model().index(1), width);
        // The reply's words were typed out empty and the account came after: still no bubble.
        QVERIFY(g.bubble.bubble.isEmpty());
        QVERIFY(!g.suggestion.isEmpty());
        QVERIFY(g.account.top() >= g.suggestion.bottom());
        // The layout works in fractions and a widget in whole pixels, so the height is rounded
        // down before comparing.
        QVERIFY(card->height() >= qFloor(g.suggestion.height()));
        // Where the row's own layout puts it: no room is left above it for a bubble.
        const QRect item = log->view()->visualRect(log->model().index(1));
        const int cardTop = card->mapTo(log->view()->viewport(), QPoint(0, 0)).y();
        // Row top, plus the gap between rows, plus the card's place in the row should give where
        // the card really is. One pixel of difference is allowed for rounding.
        QVERIFY2(qAbs(cardTop - (item.top() + ChatLogDelegate::rowGap + qRound(g.suggestion.top())))
                     <= 1,
                 qPrintable(QString::number(cardTop - item.top())));

        keepAssistantScreenshot(host.grab().toImage(), confirm ? u"chat-suggestion-open-light"_s
                                                               : u"chat-suggestion-open-dark"_s);

        // The two buttons can have different types, so one is cast to QWidget to give the
        // conditional a common type.
        QWidget* target =
            confirm ? static_cast<QWidget*>(card->confirmButton()) : card->leaveButton();
        log->view()->setFocus(Qt::OtherFocusReason);
        // Each Tab goes to whichever widget has the focus now, as a keyboard user's would. The
        // limit of ten stops the loop if the button can't be reached, and the check below then
        // fails.
        for (int i = 0; i < 10 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Space);

        QTRY_COMPARE(env->taskTitles(), confirm ? QStringList() : QStringList{u"Write proposal"_s});
        QTRY_VERIFY(!card->confirmButton()->isVisible());
        QCOMPARE(chat.messages().at(1).suggestion->state,
                 confirm ? WrenSuggestion::State::confirmed : WrenSuggestion::State::left);
        // Confirming adds a message saying what changed, so 2 becomes 3. Leaving it adds nothing.
        QCOMPARE(chat.messages().size(), confirm ? 3 : 2);
        if (confirm) {
            QCOMPARE(chat.messages().last().content, u"Deleted the task \"Write proposal\"."_s);
            QCOMPARE(chat.messages().last().account, u"Deleted the task \"Write proposal\"."_s);
        }
        // A second press of a settled card changes nothing.
        chat.confirmSuggestion(answer.id);
        QCOMPARE(chat.messages().size(), confirm ? 3 : 2);
        QCOMPARE(env->taskTitles(), confirm ? QStringList() : QStringList{u"Write proposal"_s});
        keepAssistantScreenshot(host.grab().toImage(), confirm ? u"chat-suggestion-confirmed"_s
                                                               : u"chat-suggestion-left"_s);
    }

    // Each row names the button to press and the status the stored invoice must have afterwards.
    void invoicePreviewActions_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expectedStatus"); // -1: deleted
        QTest::newRow("draft: mark as sent")
            << int(Invoice::InvoiceStatus::draft) << u"markSentButton"_s
            << int(Invoice::InvoiceStatus::sent);
        QTest::newRow("sent: mark as paid")
            << int(Invoice::InvoiceStatus::sent) << u"markPaidButton"_s
            << int(Invoice::InvoiceStatus::paid);
        QTest::newRow("overdue: mark as paid")
            << int(Invoice::InvoiceStatus::overdue) << u"markPaidButton"_s
            << int(Invoice::InvoiceStatus::paid);
        QTest::newRow("delete at once")
            << int(Invoice::InvoiceStatus::paid) << u"deleteButton"_s << -1;
    }

    // Presses one button in the preview and reads the result back from the store, not from the
    // preview's own copy.
    void invoicePreviewActions()
    {
        QFETCH(int, status);
        QFETCH(QString, button);
        QFETCH(int, expectedStatus);
        auto& store = env->f.store<InvoiceStore>();
        const Invoice invoice = invoiceOf(7, {100}, Invoice::InvoiceStatus(status));
        QVERIFY(store.addInvoice(invoice));
        ChatInvoicePreview preview(store.invoice(invoice.id).value(), layerStores());
        preview.show();
        QSignalSpy closed(&preview, &ChatInvoicePreview::closeRequested);
        // A paid invoice has no further step, so neither marking button may be there; this covers
        // the delete row.
        if (status == int(Invoice::InvoiceStatus::paid))
            QVERIFY(!preview.findChild<QAbstractButton*>(u"markPaidButton"_s)
                    && !preview.findChild<QAbstractButton*>(u"markSentButton"_s));
        auto* press = findWidget<QAbstractButton>(&preview, button);
        QVERIFY(press);
        QTest::mouseClick(press, Qt::LeftButton);
        // Each of these actions must also ask its host to close the preview.
        QVERIFY(closed.count() >= 1);
        if (expectedStatus < 0) {
            QVERIFY(!store.invoice(invoice.id));
            QVERIFY(dialogs.shown().isEmpty()); // no question asked
        } else {
            QCOMPARE(int(store.invoice(invoice.id)->status), expectedStatus);
            // Compares with the environment's clock, which the preview was given through
            // layerStores(), so the time of payment can be checked exactly.
            if (expectedStatus == int(Invoice::InvoiceStatus::paid))
                QCOMPARE(store.invoice(invoice.id)->paidAt,
                         std::optional<Date>(env->f.clock().now()));
        }
    }

    // Also covers a preview that has gone stale: it holds its own copy of the invoice, which can
    // be deleted from the store while it is open.
    void invoicePreviewEditAndEditor()
    {
        auto& store = env->f.store<InvoiceStore>();
        const Invoice invoice = invoiceOf(7, {100});
        QVERIFY(store.addInvoice(invoice));
        ChatInvoicePreview preview(invoice, layerStores());
        preview.show();
        QSignalSpy edit(&preview, &ChatInvoicePreview::editRequested);
        QTest::mouseClick(findWidget<QAbstractButton>(&preview, u"editButton"_s), Qt::LeftButton);
        QCOMPARE(edit.count(), 1);

        // Mark as sent on an invoice removed meanwhile does nothing.
        store.deleteInvoice(invoice);
        QTest::mouseClick(findWidget<QAbstractButton>(&preview, u"markSentButton"_s),
                          Qt::LeftButton);
        // Marking it as sent must not write the copy back and so bring the deleted invoice to life
        // again.
        QVERIFY(!store.invoice(invoice.id));

        // The editor below needs the invoice in the store, and it returns with the same id.
        QVERIFY(store.addInvoice(invoice));
        ChatInvoiceEditor editor(
            invoice, {store, env->f.store<ClientStore>(), env->f.store<ProjectStore>(),
                      env->f.store<SettingsStore>(), env->f.store<RecurringInvoiceStore>(),
                      env->f.router(), env->f.clock()});
        editor.show();
        QCOMPARE(findWidget<QLabel>(&editor, u"editInvoiceTitleLabel"_s)->text(),
                 u"Edit Invoice"_s);
        QCOMPARE(findWidget<QLabel>(&editor, u"escapeHintLabel"_s)->text(), u"esc"_s);
        QSignalSpy done(&editor, &ChatInvoiceEditor::done);
        QSignalSpy cancel(&editor, &ChatInvoiceEditor::cancelRequested);
        QTest::mouseClick(findWidget<QAbstractButton>(&editor, u"cancelButton"_s), Qt::LeftButton);
        // The host closes it once the user agrees to drop what was typed.
        QCOMPARE(cancel.count(), 1);
        // Cancelling only asks to be closed. If `done` came as well, the host would close the
        // editor without the question about unsaved changes.
        QCOMPARE(done.count(), 0);
        QCOMPARE(store.invoice(invoice.id)->lineItems.first().amount, 100.0); // unchanged
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Takes three pictures per appearance: the conversation with its ask box, the invoice preview,
    // and the editor lying over it. The few checks make sure that each picture shows what it is
    // meant to.
    void screenshots()
    {
        QFETCH(bool, dark);
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        // The first entry serves only messages containing "invoice", which "What needs my
        // attention?" does not, so the opening question gets the text with bold, italics and a
        // link.
        env->script(
            {QJsonObject{{u"contains"_s, u"invoice"_s},
                         {u"content"_s, u"[CREATE_INVOICE: Northwind | 1250 | Spring campaign]"_s}},
             QJsonObject{{u"content"_s,
                          u"You have **three** tasks due this week. The *Northwind* "
                          u"brief is the most urgent; see [the plan](https://example.com)."_s}}});
        CommandCenterChat& chat = *env->chat;
        QSignalSpy finished(&chat, &CommandCenterChat::requestFinished);
        chat.sendChat(u"What needs my attention?"_s);
        QVERIFY(finished.wait(10000));
        chat.sendChat(u"Draft an invoice for Northwind, 1250 for the spring campaign"_s);
        QVERIFY(finished.wait(10000));
        // Sent only after both replies are in, and not waited for, so the thinking row is the last
        // one when the picture is taken.
        chat.sendChat(u"And anything else?"_s); // left waiting: the thinking row shows

        QWidget host;
        paintAsWindow(host, scheme);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(20, 20, 20, 0);
        auto* log = new CommandCenterChatLog(chat);
        log->setFixedSize(560, 400);
        column->addWidget(log, 0, Qt::AlignHCenter);
        auto* box = new AskWrenBox(*voice);
        box->setPlaceholder(AssistantText::replyPlaceholder());
        bindAskBox(*box, chat);
        column->addWidget(box, 0, Qt::AlignHCenter);
        host.resize(700, 560);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        box->input()->setFocus();
        log->view()->scrollToEnd(false);
        QTRY_VERIFY(log->findChild<QWidget*>(u"thinkingRow"_s));
        const QImage image = host.grab().toImage();
        // The host has margins of 20 pixels at the top and left, so this corner shows nothing but
        // the window background. A wrong scheme fails here and not only in the picture.
        QCOMPARE(image.pixelColor(2, 2).rgb(), ThemeV2::background().resolved(scheme).rgb());
        keepAssistantScreenshot(image, dark ? u"command-centre-chat-dark"_s
                                            : u"command-centre-chat-light"_s);

        // The invoice layers: the preview at order 8 under the editor at order 9, each over a dim.
        auto& store = env->f.store<InvoiceStore>();
        // No test data is added to the store here: the invoice is the one the chat drafted from
        // the second message.
        QVERIFY(!store.invoices().isEmpty());
        QWidget window;
        paintAsWindow(window, scheme);
        window.resize(1100, 750);
        // As a child made before the window is shown, the preview appears along with it and needs
        // no show() of its own.
        auto* preview = new ChatInvoicePreview(store.invoices().first(), layerStores(), &window);
        preview->adjustSize();
        preview->move((window.width() - preview->width()) / 2, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        keepAssistantScreenshot(window.grab().toImage(), dark ? u"invoice-preview-layer-dark"_s
                                                              : u"invoice-preview-layer-light"_s);
        auto* editor = new ChatInvoiceEditor(
            store.invoices().first(),
            {store, env->f.store<ClientStore>(), env->f.store<ProjectStore>(),
             env->f.store<SettingsStore>(), env->f.store<RecurringInvoiceStore>(), env->f.router(),
             env->f.clock()},
            &window);
        editor->adjustSize();
        editor->move((window.width() - editor->width()) / 2,
                     (window.height() - editor->height()) / 2);
        // The window is already visible, and a child added after that stays hidden until it is
        // shown.
        editor->show();
        // Puts the editor above the preview, which shares the same parent.
        editor->raise();
        const QImage layered = window.grab().toImage();
        // If the two didn't overlap, the picture would not show which one lies on top.
        QVERIFY(editor->geometry().intersects(preview->geometry()));
        keepAssistantScreenshot(layered, dark ? u"invoice-editor-layer-dark"_s
                                              : u"invoice-editor-layer-light"_s);
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here, after the class; without it the test would not link.
WORKLOOM_TEST_MAIN(TestChatScreens)
#include "tst_chatscreens.moc"
