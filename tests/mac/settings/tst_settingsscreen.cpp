/*
 * Drives MacSettingsScreen with key presses and clicks and reads the outcome from the settings
 * store, the preferences, the session, the sync queue or the drawn pixels. Each test gets a new
 * Rig, deletion and update checker, and make() then builds a shown, active screen on them; values
 * that should be there from the start are stored before that call. Tests that need the server
 * start it themselves, and the offline ones point the base URL at a closed port and put it back
 * afterwards. The drawing tests override the colour scheme, then grab the screen to measure or
 * save it.
 */
#include "TestMain.h"

#include "DrawnContrast.h"
#include "ScriptedDialogService.h"
#include "SettingsTestSupport.h"
#include "backend/SupabaseSettingsModels.h"
#include "models/Preferences.h"
#include "settings/MacSettingsScreen.h"
#include "settings/SettingsText.h"
#include "settings/SettingsWidgets.h"

#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace SettingsTest;
using Text = SettingsStore::Text;

// Lets a data column carry the enum and QFETCH read it back.
Q_DECLARE_METATYPE(SettingsStore::Text)

// The settings screen drives the settings store only through the user's own edits, pushes
// them to the account's row on the local backend, and draws every card in both appearances.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<Rig> rig;
    // Used by the checker. cleanup() leaves it alone and the next init() replaces it, when no
    // checker refers to it any more.
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<MacAccountDeletion> deletion;
    std::unique_ptr<MacUpdateChecker> checker;
    std::unique_ptr<MacSettingsScreen> screen;
    // One object for all tests; init() clears what it has recorded.
    ScriptedDialogService dialogs;
    // Addresses the screen wanted opened. make() passes a function that only notes them, so no
    // browser starts.
    QList<QUrl> opened;
    // The appearance lives in a shared object that outlasts each Rig, so the value found at the
    // start is put back after the last test.
    QString appearanceBefore;
    // The queue the account card counts; none: not shown.
    SyncOutbox* outbox = nullptr;

    // Builds a new screen on the current stores, with the scripted dialogs unless another service
    // is given. The pointer belongs to the screen member and is dead after the next make() or
    // cleanup(). A second call shows how the screen starts from values stored in the meantime.
    MacSettingsScreen* make(DialogService* shownWith = nullptr)
    {
        // Plain assignment would build the new screen while the old one still lives, leaving two
        // on the same stores for a moment.
        screen.reset();
        screen = std::make_unique<MacSettingsScreen>(SettingsScreenServices{
            rig->f.store<SettingsStore>(), rig->auth, rig->f.preferences(), *deletion, *checker,
            shownWith ? *shownWith : dialogs, QUrl(u"https://workloom.app/app/settings"_s),
            [this](const QUrl& url) { opened.append(url); }, outbox});
        screen->resize(1100, 750);
        screen->show();
        screen->activateWindow();
        // Focus and Tab need an active window. QVERIFY sits in a void lambda because make()
        // returns a pointer; if the window never gets active, the failure is recorded and the
        // screen is returned all the same.
        [&] {
            QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        }();
        QCoreApplication::processEvents();
        return screen.get();
    }
    SettingsStore& settings() { return rig->f.store<SettingsStore>(); }

private slots:
    void initTestCase()
    {
        // Numbers are shown with the locale's separator: 1250 must read 1,250 on whichever machine
        // the tests run.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        appearanceBefore = MacAppearance::shared().appearanceRaw();
    }
    void cleanupTestCase() { MacAppearance::shared().setAppearanceRaw(appearanceBefore); }

    void init()
    {
        freshKeychain();
        QCoro::waitFor(KeychainHelper::preload());
        rig = std::make_unique<Rig>();
        network = std::make_unique<QNetworkAccessManager>();
        // No hooks are needed, as no test here starts a deletion; the screen just has to be given
        // the object.
        deletion = std::make_unique<MacAccountDeletion>(rig->stores(), AccountDeletionHooks{});
        // The version and build that versionCard() expects to read as "Version 1.4 (7)".
        checker = std::make_unique<MacUpdateChecker>(
            bundle({{u"CFBundleShortVersionString"_s, u"1.4"_s}, {u"CFBundleVersion"_s, u"7"_s}}),
            *network);
        opened.clear();
        dialogs.clear();
    }
    void cleanup()
    {
        // Users go before what they use: the screen was given the deletion and the checker, and
        // the deletion was given the rig's stores.
        screen.reset();
        checker.reset();
        deletion.reset();
        rig.reset();
        // Keychain writes still on their way must land before the next test's service.
        QCoro::waitFor(KeychainHelper::flush());
    }

    void cardsInOrder()
    {
        MacSettingsScreen* s = make();
        QStringList titles;
        for (SettingsCard* card : s->cards())
            titles.append(card->title());
        QCOMPARE(titles, (QStringList{u"Account"_s, u"Data & Recovery"_s, u"Profile"_s,
                                      u"Preferences"_s, u"Appearance"_s, u"Invoicing"_s,
                                      u"Payment Details"_s, u"Social"_s, u"Workloom for Linux"_s}));
        // Field labels show upper-cased; card titles as written.
        QVERIFY(!s->findChildren<QLabel*>().isEmpty());
        // A set, because order and repeats don't matter here, only whether a text is on the
        // screen.
        QSet<QString> labels;
        for (QLabel* label : s->findChildren<QLabel*>())
            labels.insert(label->text());
        QVERIFY(labels.contains(u"YOUR NAME"_s));
        QVERIFY(labels.contains(u"BIC / SWIFT (OPTIONAL)"_s));
        QVERIFY(labels.contains(u"Data & Recovery"_s));
        // The words are this desktop's: no other system's names.
        QVERIFY(labels.contains(
            u"Dark is the default. Light gives you a clean white workspace; System follows your desktop's appearance."_s));
        // A substring search through every label, so a foreign name inside a longer sentence is
        // caught too; the failing label is printed.
        for (const QString& text : std::as_const(labels)) {
            for (const QString& foreign : {u"Mac"_s, u"\u2318"_s, u"System Settings"_s})
                QVERIFY2(!text.contains(foreign), qPrintable(text));
        }
        // The bank caption says where the details really are: this device and the account.
        auto* caption = findWidget<QLabel>(s, u"bankCaption"_s);
        QVERIFY(caption);
        QVERIFY(!caption->text().contains(u"never synced"_s));
        QVERIFY(caption->text().contains(u"synced with your Workloom account"_s));
    }

    // The typed text is also the expected one, so a field that trims, checks or reformats would
    // fail: 112233 must not turn into 11-22-33, nor may the outer spaces of the name go.
    void fieldsWriteTheStore_data()
    {
        QTest::addColumn<Text>("setting");
        QTest::addColumn<QString>("typed");
        QTest::newRow("name keeps its spaces") << Text::displayName << u"  Ada Lovelace "_s;
        QTest::newRow("business") << Text::businessName << u"Analytical Engines Ltd"_s;
        QTest::newRow("website is not checked") << Text::website << u"not a url"_s;
        QTest::newRow("footer") << Text::invoiceFooter << u"Thank you"_s;
        QTest::newRow("sort code as typed") << Text::sortCode << u"112233"_s;
        QTest::newRow("account number") << Text::accountNumber << u"12345678"_s;
        QTest::newRow("iban") << Text::ibanNumber << u"GB29 NWBK 6016 1331 9268 19"_s;
        QTest::newRow("handle keeps no @") << Text::instagram << u"ada"_s;
        QTest::newRow("linkedin") << Text::linkedin << u"linkedin.com/in/ada"_s;
    }
    void fieldsWriteTheStore()
    {
        QFETCH(Text, setting);
        QFETCH(QString, typed);
        MacSettingsScreen* s = make();
        SettingsLineEdit* edit = s->field(setting);
        QVERIFY(edit);
        edit->setFocus();
        // One key event for each character, and no Return or focus change after it: the store has
        // to follow the typing itself.
        QTest::keyClicks(edit, typed);
        QCOMPARE(settings().text(setting), typed);
        // Clearing stores the empty text; the placeholder shows again.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(settings().text(setting), QString());
        QVERIFY(!edit->placeholderText().isEmpty());
    }

    // The two-column rows are read as drawn: Tab goes left to right along a row, then to the
    // next row.
    void pairedFieldsTabLeftToRight()
    {
        MacSettingsScreen* s = make();
        const QList<Text> order{Text::bankName,      Text::accountName, Text::sortCode,
                                Text::accountNumber, Text::ibanNumber,  Text::bicSwift,
                                Text::instagram,     Text::twitter,     Text::linkedin};
        // Only the first field is focused directly. The other eight must each be reached by one
        // Tab from the field before.
        s->field(order.first())->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 1; i < order.size(); ++i) {
            QWidget* from = QApplication::focusWidget();
            QTest::keyClick(from, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), s->field(order.at(i)));
            // Both positions are taken after the focus has moved and in the screen's coordinates,
            // so a scroll set off by the Tab shifts them alike.
            const QPoint was = from->mapTo(s, QPoint());
            const QPoint now = QApplication::focusWidget()->mapTo(s, QPoint());
            // Either a lower row, or the same row further right. This holds the list above against
            // the real layout, so a list in the wrong order can't pass.
            QVERIFY(now.y() > was.y() || (now.y() == was.y() && now.x() > was.x()));
        }
    }

    void editsPushAndSyncsDoNot()
    {
        QVERIFY(rig->f.startBackend());
        const QUuid user(rig->f.user()->userId);
        SettingsStore& store = settings();
        store.setUserId(user);
        // The first sync is over before anyone types, so it can't overwrite the edits.
        QCoro::waitFor(store.syncFromSupabase());
        MacSettingsScreen* s = make();

        // A burst of keystrokes ends in one push of the last value.
        SettingsLineEdit* business = s->field(Text::businessName);
        business->setFocus();
        QTest::keyClicks(business, u"Engines"_s);
        QTest::keyClicks(s->field(Text::accountNumber), u"87654321"_s);
        // Still held back right after the last key, which is what lets seven letters share one
        // push.
        QVERIFY(store.hasPendingPush(u"business_name"_s));
        QTRY_VERIFY(!store.hasPendingPush(u"business_name"_s)
                    && !store.hasPendingPush(u"account_number"_s));
        // No longer pending does not mean arrived: the request may still be under way, and the row
        // read below would then be the old one.
        QTRY_COMPARE(store.remoteWork().inFlight(), 0);
        // One push for each field: seven letters and eight digits make 2 pushes, not 15.
        QCOMPARE(store.remoteWork().started(), 2);
        // Read back from the server, so the check doesn't rest on what the store believes it sent.
        auto rows = QCoro::waitFor(
            SupabaseManager::fetch<DBUserSettings>(u"user_settings"_s, u"select=*"_s));
        QVERIFY(rows && rows->size() == 1);
        QCOMPARE(rows->first().business_name, u"Engines"_s);
        // The column may be null, which reads as an empty text here and fails the comparison
        // instead of dereferencing nothing.
        QCOMPARE(rows->first().account_number.value_or(QString()), u"87654321"_s);

        // A sync's change reaches the field and is not sent back.
        QVERIFY(QCoro::waitFor(SupabaseManager::updateFields(
            u"user_settings"_s, user, QJsonObject{{u"business_name"_s, u"From the web"_s}})));
        QCoro::waitFor(store.syncFromSupabase());
        QCOMPARE(business->text(), u"From the web"_s);
        // Text that the program puts into the field must not count as typing, or each sync would
        // send its own values back.
        QVERIFY(!store.hasPendingPush(u"business_name"_s));
    }

    // Unlike the text fields, this one writes the store on Return or when the focus leaves, not
    // with each key. What can't be read as a number changes nothing.
    void nextInvoiceNumber()
    {
        settings().setNextInvoiceNumber(1250);
        MacSettingsScreen* s = make();
        SettingsLineEdit* number = s->nextInvoiceNumberField();
        QCOMPARE(number->text(), u"1,250"_s);
        QCOMPARE(number->placeholderText(), u"1"_s);
        // Typed with a separator and committed with Return.
        number->setFocus();
        number->selectAll();
        QTest::keyClicks(number, u"2,000"_s);
        // Not committed yet: the new number is only text in the field, and the store keeps the old
        // one.
        QCOMPARE(settings().nextInvoiceNumber(), 1250);
        QTest::keyClick(number, Qt::Key_Return);
        QCOMPARE(settings().nextInvoiceNumber(), 2000);
        QCOMPARE(number->text(), u"2,000"_s);
        // Letters are dropped when the focus leaves, and the number shows again.
        number->selectAll();
        QTest::keyClicks(number, u"abc"_s);
        s->field(Text::website)->setFocus();
        QTRY_VERIFY(!number->hasFocus());
        QCOMPARE(settings().nextInvoiceNumber(), 2000);
        QCOMPARE(number->text(), u"2,000"_s);
        // No range check.
        number->setFocus();
        number->selectAll();
        QTest::keyClicks(number, u"-3"_s);
        QTest::keyClick(number, Qt::Key_Return);
        QCOMPARE(settings().nextInvoiceNumber(), -3);
    }

    void accentSwatches()
    {
        MacSettingsScreen* s = make();
        // Reads the screen member at each call instead of capturing s, so it stays valid after the
        // second make() below has destroyed the first screen. It returns a list, so two checked
        // swatches would show as well as none.
        auto checked = [this] {
            QStringList names;
            for (const auto& swatch : MacSettingsScreen::swatches()) {
                auto* b = findWidget<QAbstractButton>(
                    screen.get(), u"swatch_"_s + QString::fromUtf16(swatch.name));
                if (b->isChecked())
                    names.append(b->toolTip());
            }
            return names;
        };
        // With no accent stored, blue is the one selected.
        QCOMPARE(checked(), QStringList{u"Blue"_s});
        auto* black = findWidget<QAbstractButton>(s, u"swatch_Black"_s);
        // Brought into view first, as a user would have to do before clicking.
        s->scrollArea()->ensureWidgetVisible(black);
        QTest::mouseClick(black, Qt::LeftButton);
        QCOMPARE(rig->f.preferences().string(u"mac_invoice_accent"_s), u"#111111"_s);
        QCOMPARE(checked(), QStringList{u"Black"_s});
        // A stored colour that matches no swatch exactly selects none.
        rig->f.preferences().setString(u"mac_invoice_accent"_s, u"#2f6bff"_s);
        // Built anew, so that the selection comes from the stored colour and not from the click
        // before.
        s = make();
        QCOMPARE(checked(), QStringList());
    }

    void appearanceChips()
    {
        MacSettingsScreen* s = make();
        // The selected chip is told by its semi-bold look. A list again, so that two selected
        // chips would be noticed.
        auto selected = [s] {
            QStringList on;
            for (const QString& raw : {u"system"_s, u"light"_s, u"dark"_s}) {
                auto* chip = findWidget<PlateButton>(s, u"appearanceChip_"_s + raw);
                if (chip->look().weight == QFont::DemiBold)
                    on.append(raw);
            }
            return on;
        };
        // The capital letter matches none of the three raw values, so no chip may be selected. It
        // also makes the click on the light chip a real change, whatever the appearance was
        // before.
        MacAppearance::shared().setAppearanceRaw(u"Dark"_s);
        QCOMPARE(selected(), QStringList());
        // The chips' new looks are laid out before anyone can click them.
        QCoreApplication::processEvents();
        auto* light = findWidget<PlateButton>(s, u"appearanceChip_light"_s);
        s->scrollArea()->ensureWidgetVisible(light);
        QTest::mouseClick(light, Qt::LeftButton);
        QCOMPARE(MacAppearance::shared().appearanceRaw(), u"light"_s);
        QCOMPARE(selected(), QStringList{u"light"_s});
        // A change made elsewhere (the command centre's toggle) moves the selection.
        MacAppearance::shared().setAppearanceRaw(u"dark"_s);
        QCOMPARE(selected(), QStringList{u"dark"_s});
    }

    void accountCard()
    {
        MacSettingsScreen* s = make();
        // Without an account the label falls back to this text; it must return to it after signing
        // out.
        QCOMPARE(findWidget<QLabel>(s, u"accountEmail"_s)->text(), u"Signed in"_s);
        QVERIFY(rig->f.startBackend());
        // The screen is already open, so its e-mail label has to follow the session without being
        // rebuilt.
        QCoro::waitFor(rig->auth.signIn(rig->f.user()->email, rig->f.user()->password));
        QVERIFY(rig->auth.isAuthenticated());
        QCOMPARE(findWidget<QLabel>(s, u"accountEmail"_s)->text(), rig->f.user()->email);
        QTest::mouseClick(findWidget<QAbstractButton>(s, u"backupLink"_s), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(u"https://workloom.app/app/settings"_s)});
        QTest::mouseClick(findWidget<QAbstractButton>(s, u"signOutButton"_s), Qt::LeftButton);
        // Checked with no waiting, so this sign-out has to be complete when the click returns.
        QVERIFY(!rig->auth.isAuthenticated());
        QCOMPARE(findWidget<QLabel>(s, u"accountEmail"_s)->text(), u"Signed in"_s);
    }

    // Signing out sends what the offline queue holds first; what could not go is told and
    // asked about, with Cancel keeping the session and the queue.
    void signOutSendsQueuedChangesFirst_data()
    {
        // The discard column counts only in the offline rows; online no question may come up.
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("queued");
        QTest::addColumn<bool>("discard");
        QTest::newRow("online: sent, then signed out") << false << 2 << false;
        QTest::newRow("offline, one change, cancel keeps it") << true << 1 << false;
        QTest::newRow("offline, three changes, discard") << true << 3 << true;
    }

    // Fills the shared queue after signing in, cuts the server off if the row says so, and clicks
    // Sign Out. From there the online row checks the server's rows, and the offline rows check the
    // question and what its answer leaves behind.
    void signOutSendsQueuedChangesFirst()
    {
        QFETCH(bool, offline);
        QFETCH(int, queued);
        QFETCH(bool, discard);
        MacSettingsScreen* s = make();
        QVERIFY(rig->f.startBackend());
        QCoro::waitFor(rig->auth.signIn(rig->f.user()->email, rig->f.user()->password));
        QVERIFY(rig->auth.isAuthenticated());
        // The shared queue is reached from everywhere, so it gets a file under this rig's own path
        // and doesn't start with another test's changes.
        SyncOutbox::resetSharedForTesting(rig->f.path(u"shared_outbox.json"_s));
        for (int i = 0; i < queued; ++i) {
            // A client the server can accept: an id of its own, the signed-in user as owner, and a
            // name the count below can find. The first arg() call fills %1 and %2 together, so i
            // goes into %3.
            const QByteArray body = u"{\"id\":\"%1\",\"user_id\":\"%2\",\"name\":\"Queued %3\"}"_s
                                        .arg(Uuid::toText(Uuid::random()), rig->f.user()->userId)
                                        .arg(i)
                                        .toUtf8();
            SyncOutbox::shared().append({u"POST"_s, u"clients"_s, body, std::nullopt, 0});
        }
        // A closed port: the queue cannot be sent.
        if (offline) {
            // Set only now, because the sign-in above needs the real address.
            SupabaseManager::setBaseURLForTesting(u"http://127.0.0.1:9"_s);
            dialogs.setNextConfirmation(discard);
        }
        QTest::mouseClick(findWidget<QAbstractButton>(s, u"signOutButton"_s), Qt::LeftButton);
        // Waits for whichever comes first: the session ends because all was sent, or a question
        // appears because it wasn't.
        QTRY_VERIFY(!rig->auth.isAuthenticated() || !dialogs.shown().isEmpty());
        // Put back before the checks below, each of which leaves the function when it fails.
        SupabaseManager::setBaseURLForTesting(rig->f.server().url());
        if (!offline) {
            QVERIFY(dialogs.shown().isEmpty());
            QVERIFY(!rig->auth.isAuthenticated());
            // Asked directly with the test user's own token, as the app's session is over by now.
            const TestReply rows =
                testRequest("GET", rig->f.server().url() + u"/rest/v1/clients?select=name"_s, {},
                            {{"apikey", rig->f.server().anonKey().toUtf8()},
                             {"Authorization", "Bearer " + rig->f.user()->accessToken.toUtf8()}});
            // Counts the name in the raw reply: two queued clients come back as "Queued 0" and
            // "Queued 1", which makes 2.
            QCOMPARE(rows.body.count("Queued"), queued);
            return;
        }
        QCOMPARE(dialogs.shown().size(), 1);
        const ConfirmRequest asked = dialogs.shown().first().confirm;
        QCOMPARE(asked.title, SettingsText::unsentChangesQuestion(queued));
        QCOMPARE(asked.confirmLabel, u"Sign Out"_s);
        QVERIFY(asked.destructive); // Cancel is the default
        // Cancel with one change queued must leave the user signed in with 1 entry; discarding
        // three must end the session with 0. Both are waited for, since the answer is handled
        // after the dialog was recorded.
        QTRY_COMPARE(rig->auth.isAuthenticated(), !discard);
        QTRY_COMPARE(SyncOutbox::shared().ops().size(), discard ? 0 : queued);
    }

    // The real question, as drawn in both appearances and answered by keyboard: it opens on
    // Cancel, and Return or Escape keep the session and the queue.
    void unsentChangesQuestionByKeyboard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void unsentChangesQuestionByKeyboard()
    {
        QFETCH(bool, dark);
        QtDialogService real;
        // The scripted service gives its answers without a sheet to look at or type into, so this
        // screen gets the real one.
        MacSettingsScreen* s = make(&real);
        ThemeV2::setSchemeOverride(s, dark ? ColorScheme::dark : ColorScheme::light);
        QVERIFY(rig->f.startBackend());
        QCoro::waitFor(rig->auth.signIn(rig->f.user()->email, rig->f.user()->password));
        SyncOutbox::resetSharedForTesting(rig->f.path(u"shared_outbox.json"_s));
        // Empty bodies will do: nothing gets past the closed port set below, and only the number
        // of entries is asked about.
        for (int i = 0; i < 3; ++i)
            SyncOutbox::shared().append(
                {u"POST"_s, u"clients"_s, QByteArray("{}"), std::nullopt, 0});
        SupabaseManager::setBaseURLForTesting(u"http://127.0.0.1:9"_s);
        // Looks the sheet up anew each time, because each round opens another. A closed sheet may
        // linger as a hidden child for a while, so an invisible one counts as no question.
        const auto question = [s] {
            QDialog* sheet = s->window()->findChild<QDialog*>(u"messageSheet"_s);
            return sheet && sheet->isVisible() ? sheet : nullptr;
        };
        auto* signOut = findWidget<QAbstractButton>(s, u"signOutButton"_s);
        // Both keys must cancel, so the second round starts from the same session and the same
        // three entries as the first.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            signOut->setFocus();
            // Space presses the focused button, so the whole round is done without the mouse.
            QTest::keyClick(signOut, Qt::Key_Space);
            QTRY_VERIFY(question());
            auto* cancel = question()->findChild<QAbstractButton*>(u"cancelButton"_s);
            auto* confirm = question()->findChild<QAbstractButton*>(u"confirmButton"_s);
            QVERIFY(cancel && confirm);
            // The accessible name is what counts where one is set; the button's text is the
            // fallback.
            QCOMPARE(confirm->accessibleName().isEmpty() ? confirm->text()
                                                         : confirm->accessibleName(),
                     u"Sign Out"_s);
            QCOMPARE(question()->findChild<QLabel*>(u"sheetTitleLabel"_s)->text(),
                     SettingsText::unsentChangesQuestion(3));
            // The key below goes to whichever widget has the focus, so Return cancels only once
            // the focus has settled on Cancel.
            QTRY_COMPARE(QApplication::focusWidget(), cancel);
            // One picture for each scheme, taken in the first round while the sheet is still open.
            if (key == Qt::Key_Return)
                shoot(s->window(), u"settings-unsent-"_s + (dark ? u"dark"_s : u"light"_s));
            QTest::keyClick(QApplication::focusWidget(), key);
            QTRY_VERIFY(!question());
            QVERIFY(rig->auth.isAuthenticated());
            QCOMPARE(SyncOutbox::shared().ops().size(), 3);
        }
        SupabaseManager::setBaseURLForTesting(rig->f.server().url());
    }

    // Changes the queue keeps back (no network, a server failing for hours) show under the
    // e-mail as waiting, not as synced, and the caption follows the queue as it drains.
    void accountCardShowsWaitingChanges()
    {
        // A queue apart from the shared one; make() hands it to the screen through the outbox
        // member.
        SyncOutbox queue(rig->f.path(u"caption_outbox.json"_s));
        outbox = &queue;
        // Other tests use the same member, so it is cleared even when a check leaves the function
        // early; it must not go on pointing at a local queue.
        const auto cleared = qScopeGuard([this] { outbox = nullptr; });
        MacSettingsScreen* s = make();
        auto* caption = findWidget<QLabel>(s, u"syncCaptionLabel"_s);
        QVERIFY(caption);
        QCOMPARE(caption->text(), u"Synced with your Workloom account"_s);
        const SyncOutbox::Op op{u"PATCH"_s, u"tasks?id=eq.X"_s, QByteArray("{}"), std::nullopt, 0};
        queue.append(op);
        // No events are processed in between, so the caption has to change within append() itself.
        QCOMPARE(caption->text(), u"1 change waiting to be sent"_s);
        queue.append(op);
        queue.append(op);
        // The same change added three times counts as three: the caption goes by entries in the
        // queue, not by distinct rows.
        QCOMPARE(caption->text(), u"3 changes waiting to be sent"_s);
        queue.clear();
        QCOMPARE(caption->text(), u"Synced with your Workloom account"_s);
        // The screen was given the local queue, which dies when this function returns, so the
        // screen has to go first.
        screen.reset();
    }

    // Not only the noun depends on the count: "haven't" and "them" become "hasn't" and "it" for a
    // single change.
    void unsentChangesQuestion()
    {
        QCOMPARE(SettingsText::unsentChangesQuestion(3),
                 u"3 changes haven't reached the server yet. Sign out and discard them?"_s);
        QCOMPARE(SettingsText::unsentChangesQuestion(1),
                 u"1 change hasn't reached the server yet. Sign out and discard it?"_s);
    }

    void versionCard()
    {
        MacSettingsScreen* s = make();
        QCOMPARE(findWidget<QLabel>(s, u"appVersionLabel"_s)->text(), u"Version 1.4 (7)"_s);
        // No switch and no address: the channel the app came from provides updates.
        QCOMPARE(s->statusText(),
                 u"Updates are provided through the channel where you downloaded the app."_s);
        // Each missing part is replaced by a dash of its own, and the brackets stay.
        QCOMPARE(SettingsText::appVersionLabel(std::nullopt, std::nullopt), u"Version — (—)"_s);
    }

    // The accent link and the red delete button read at 4.5:1 as drawn on their card, in both
    // appearances.
    void linksReadAsDrawn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("name");
        // Two schemes by two widgets give four rows, with tags such as "dark backupLink".
        for (const bool dark : {false, true}) {
            for (const char* name : {"backupLink", "deleteAccountButton"}) {
                QTest::newRow(QByteArray(QByteArray(dark ? "dark " : "light ") + name).constData())
                    << dark << QString::fromLatin1(name);
            }
        }
    }
    void linksReadAsDrawn()
    {
        QFETCH(bool, dark);
        QFETCH(QString, name);
        MacSettingsScreen* s = make();
        ThemeV2::setSchemeOverride(s, dark ? ColorScheme::dark : ColorScheme::light);
        auto* widget = findWidget<QWidget>(s, name);
        s->scrollArea()->ensureWidgetVisible(widget);
        // Lets the new scheme and the scrolling take effect before the picture is taken.
        QCoreApplication::processEvents();
        const QImage image = s->grab().toImage();
        // The image covers the whole screen, so the widget's rectangle is moved into the screen's
        // coordinates. Measuring pixels takes in how the text is blended with its card, which the
        // theme's colours alone would not tell.
        const DrawnContrast::Reading drawn =
            DrawnContrast::read(image, QRect(widget->mapTo(s, QPoint(0, 0)), widget->size()));
        // One single colour means there was nothing to measure, so this fails with its own message
        // and not as poor contrast.
        QVERIFY2(drawn.ink != drawn.plate, "no text drawn");
        QVERIFY2(drawn.ratio >= 4.5,
                 qPrintable(u"%1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name())
                                .arg(drawn.ratio, 0, 'f', 2)));
    }

    // The ring the keys show around the account buttons reads at 3:1 against the plate it is
    // drawn on, in both appearances.
    void focusRingReadsAsDrawn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("name");
        // Four rows again; the tag also becomes part of the picture's file name.
        for (const bool dark : {false, true}) {
            for (const char* name : {"signOutButton", "deleteAccountButton"}) {
                QTest::newRow(QByteArray(QByteArray(dark ? "dark " : "light ") + name).constData())
                    << dark << QString::fromLatin1(name);
            }
        }
    }
    void focusRingReadsAsDrawn()
    {
        QFETCH(bool, dark);
        QFETCH(QString, name);
        MacSettingsScreen* s = make();
        ThemeV2::setSchemeOverride(s, dark ? ColorScheme::dark : ColorScheme::light);
        auto* button = findWidget<QAbstractButton>(s, name);
        // Reached by the keyboard: on and off again with Tab and Shift+Tab.
        button->setFocus(Qt::TabFocusReason);
        // Tab leaves the button and Shift+Tab comes back, so the focus that is measured was given
        // by a key press and not by setFocus(). The second key goes to the widget that has the
        // focus by then.
        QTest::keyClick(button, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY(ThemeV2::showsFocusRing(button));
        s->scrollArea()->ensureWidgetVisible(button);
        // The tag's space becomes a hyphen, as in "settings-focus-dark-signOutButton".
        const QImage image =
            shoot(s, u"settings-focus-"_s
                         + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        // The ring's left side and the button's plate inside it, half-way down.
        const QRect box(button->mapTo(s, QPoint(0, 0)), button->size());
        // Nine pixels in from the left edge and five high. For a button 30 high with its top at
        // 100, center().y() is 114, so rows 112 to 116 are read.
        const DrawnContrast::Reading drawn =
            DrawnContrast::read(image, QRect(box.left(), box.center().y() - 2, 9, 5));
        QVERIFY2(drawn.ratio >= 3.0,
                 qPrintable(u"%1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name())
                                .arg(drawn.ratio, 0, 'f', 2)));
    }

    void screenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        // The tags name the saved pictures, so they must differ from each other.
        QTest::newRow("1600x1000-light") << QSize(1600, 1000) << false;
        QTest::newRow("1600x1000-dark") << QSize(1600, 1000) << true;
        QTest::newRow("1100x750-light") << QSize(1100, 750) << false;
        QTest::newRow("1100x750-dark") << QSize(1100, 750) << true;
    }
    void screenshots()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        SettingsStore& store = settings();
        // Stored before make(), so the pictures show filled fields beside empty ones.
        store.setDisplayName(u"Ada Lovelace"_s);
        store.setBusinessName(u"Analytical Engines Ltd"_s);
        store.setBankName(u"Monzo"_s);
        store.setSortCode(u"04-00-04"_s);
        MacSettingsScreen* s = make();
        ThemeV2::setSchemeOverride(s, dark ? ColorScheme::dark : ColorScheme::light);
        s->resize(size);
        s->field(Text::businessName)->setFocus();
        QCoreApplication::processEvents();
        QScrollBar* bar = s->scrollArea()->verticalScrollBar();
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // A scroll range of 1700 with a page step of 750 gives 1700 / 750 + 1 = 3. The loop runs
        // up to and including 3 and stops at 0, 750, 1500 and 1700: the last step is cut to the
        // maximum, so the bottom is always in a picture. qMax keeps a page step of zero from
        // dividing by zero.
        const int pages = bar->maximum() / qMax(1, bar->pageStep()) + 1;
        // Both window sizes must be too short for all the cards, or the pictures would show no
        // scrolling at all.
        QVERIFY(bar->maximum() > 0);
        for (int page = 0; page <= pages; ++page) {
            bar->setValue(qMin(bar->maximum(), page * bar->pageStep()));
            const QImage shot = shoot(s, u"settings-"_s + tag + u"-"_s + QString::number(page));
            // A different size would mean that the window did not take the one asked for.
            QCOMPARE(shot.size(), size);
        }
        // The column never grows past 620 points and stays centred.
        QWidget* column = findWidget<QWidget>(s, u"settingsColumn"_s);
        QVERIFY(column->width() <= MacSettingsScreen::columnWidth);
        // For a column 620 wide in a window of 1100, the left edge belongs at 240, which puts the
        // middle at 240 + 310 = 550. The two pixels allowed below leave room for rounding.
        const int centre = column->mapTo(s, QPoint(column->width() / 2, 0)).x();
        QVERIFY(qAbs(centre - s->width() / 2) <= 2);
    }
};

WORKLOOM_TEST_MAIN(TestSettingsScreen)
#include "tst_settingsscreen.moc"
