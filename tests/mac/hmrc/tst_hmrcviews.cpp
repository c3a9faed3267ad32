/*
 * Drives the HMRC widgets with real clicks and key presses over the local backend and checks what
 * they show and what they send. The widgets don't talk to each other: they share one
 * HMRCConnection, and a change made through one reaches the others through it. Each test gets a
 * new backend and a host window, builds the widget it needs, and releases the window before the
 * backend. Sign-in runs through a scripted window that completes only when a test says so, which
 * makes cancelled, failed, forged and late callbacks possible. Screenshot tests also save images,
 * with checks on layout and colour.
 */
#include "TestMain.h"

#include "HMRCTestBackend.h"
#include "SectionFixture.h"
#include "hmrc/HMRCText.h"
#include "hmrc/HMRCWidgets.h"
#include "hmrc/MacHMRCCards.h"
#include "hmrc/MacHMRCConnectRow.h"
#include "hmrc/MacMTDSubmissionPreview.h"
#include "models/Clock.h"
#include "ui/CapsMeta.h"
#include "ui/SturdyButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The sign-in window seam: remembers what it was asked to open, and completes on demand.
class ScriptedSignInWindow final : public HMRCSignInWindow
{
public:
    // Only stores the completion and never calls it from here. The caller therefore sees the state
    // of an open sign-in window until complete() is called. The address is recorded even when
    // canStart makes the start fail.
    bool start(const QUrl& url, const QString& callbackScheme, Completion done) override
    {
        opened.append(url);
        scheme = callbackScheme;
        completion = std::move(done);
        return canStart;
    }
    void complete(std::optional<QUrl> url, std::optional<Failure> failure = std::nullopt)
    {
        // Calls a copy, so the stored completion could be replaced by a new start() during the
        // call without destroying the function that is running.
        Completion done = completion;
        done(std::move(url), std::move(failure));
    }
    // The state parameter of the address opened last. Needs at least one start() before it,
    // because last() may not be called on an empty list.
    QString state() const { return QUrlQuery(opened.last()).queryItemValue(u"state"_s); }

    QList<QUrl> opened;
    QString scheme;
    Completion completion;
    bool canStart = true;
};

// Sets only the three amounts the tests vary and leaves the other expenses at their defaults. The
// dates must stay equal to those in period(), which the sheet is given alongside.
MTDPeriodicUpdate quarter(double turnover, double other, double admin)
{
    MTDPeriodicUpdate u;
    u.periodDates = {u"2025-04-06"_s, u"2025-07-05"_s};
    u.periodIncome = {turnover, other};
    u.periodExpenses.adminCosts = admin;
    return u;
}

// The first quarter of 2025/26 with its due day, 7 August 2025. The sheet's title takes its Q1
// from the number 1 and its subtitle uses the three dates. The last two members stay empty.
MTDPeriod period()
{
    return {1,
            Date::fromDateTime(QDateTime(QDate(2025, 4, 6), QTime(0, 0))),
            Date::fromDateTime(QDateTime(QDate(2025, 7, 5), QTime(0, 0))),
            Date::fromDateTime(QDateTime(QDate(2025, 8, 7), QTime(0, 0))),
            {},
            {}};
}

// Returns a marker for a label that isn't found, so the comparison fails with a readable text
// rather than crashing on a null pointer.
QString labelText(QWidget* root, const QString& name)
{
    auto* label = findWidget<QLabel>(root, name);
    return label ? label->text() : u"(missing)"_s;
}

// Images go into a screenshots folder beside the test program. mkpath also succeeds when the
// folder already exists.
QString shotPath(const QString& name)
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name + u".png"_s);
}

// QVERIFY returns only from the function it stands in. A failure in here is recorded and skips the
// click, but the calling test still goes on to its next line.
void click(QWidget* widget)
{
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    // A button takes a click only inside its own rectangle: wait for the layout to give one.
    QTRY_VERIFY(!widget->rect().isEmpty());
    QTest::mouseClick(widget, Qt::LeftButton);
}

} // namespace

// The preview sheet, the connect row and the two cards, driven offscreen over the stand-in.
class TestHMRCViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<HMRCTestBackend> b;
    // Must go before the backend, because the widgets inside it refer to the backend's connection.
    std::unique_ptr<QWidget> window;
    // A day in the quarter's year, so its days are written without one.
    FixedClock quarterClock{Date::fromDateTime(QDateTime(QDate(2025, 7, 20), QTime(12, 0)))};

    // In the window's column, as a screen would place it.
    void place(QWidget& widget)
    {
        // Adding a widget to the layout makes it a child of the window. The widgets passed in are
        // locals of the tests and are destroyed before cleanup(), which takes them out of the
        // window again, so the window never deletes them. Activating the layout gives them their
        // geometry at once.
        window->layout()->addWidget(&widget);
        widget.show();
        window->layout()->activate();
    }

    // Builds the connection on first use. A test that needs certain stored tokens has to save them
    // before anything calls this, including sheet().
    HMRCConnection& connection() { return b->connection ? *b->connection : b->make(); }
    std::unique_ptr<MacMTDSubmissionPreview> sheet(const MTDPeriodicUpdate& update)
    {
        auto s = std::make_unique<MacMTDSubmissionPreview>(period(), update, u"£"_s, connection(),
                                                           quarterClock, window.get());
        s->open();
        return s;
    }

private slots:
    void initTestCase()
    {
        // The dates here are built from local times, so both the zone and the locale are fixed to
        // keep the expected days and texts the same everywhere.
        qputenv("TZ", "Europe/London");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void init()
    {
        b = std::make_unique<HMRCTestBackend>();
        QVERIFY(b->start());
        window = std::make_unique<QWidget>();
        window->resize(1100, 750);
        // Given the window as its parent, the layout installs itself there and belongs to it.
        // place() relies on finding it.
        new QVBoxLayout(window.get());
        window->show();
    }
    void cleanup()
    {
        window.reset();
        b.reset();
    }

    // --- preview sheet ---

    void previewOfAZeroUpdate()
    {
        auto s = sheet(quarter(0, 0, 0));
        QCOMPARE(labelText(s.get(), u"titleLabel"_s), u"Quarterly update — Q1"_s);
        QCOMPARE(labelText(s.get(), u"subtitleLabel"_s),
                 u"6 Apr – 5 Jul · year to date · due 7 Aug"_s);
        const QList<QLabel*> amounts = s->findChildren<QLabel*>(QRegularExpression(u"^amount:"_s));
        int dimmed = 0;
        // A label without the property yields an invalid QVariant, which reads as false, so only
        // amounts explicitly marked are counted.
        for (QLabel* amount : amounts)
            dimmed += amount->property("dimmed").toBool();
        QCOMPARE(dimmed, 10);
        QVERIFY(!findWidget<QLabel>(s.get(), u"amount:Turnover"_s)->property("dimmed").toBool());
        QCOMPARE(labelText(s.get(), u"amount:Total expenses"_s), u"£0"_s);
        QCOMPARE(labelText(s.get(), u"amount:Net profit (year to date)"_s), u"£0"_s);
        // An other income of zero gets no row at all, unlike the turnover, which stays visible and
        // undimmed at zero.
        QVERIFY(!s->findChild<QLabel*>(u"amount:Other income"_s));
    }

    void amountsAreWholeGroupedPounds_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Halves round to the even neighbour: 2.5 becomes 2 while 3.5 becomes 4. Ordinary rounding
        // would give 3 for the first, so this row tells the two rules apart.
        QTest::newRow("half down") << 2.5 << u"2"_s;
        QTest::newRow("half up") << 3.5 << u"4"_s;
        QTest::newRow("thousands") << 1250.0 << u"1,250"_s;
        QTest::newRow("loss") << -1250.0 << u"-1,250"_s;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << u"nan"_s;
    }
    void amountsAreWholeGroupedPounds()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(MacMTDSubmissionPreview::whole(amount), text);
    }

    // Opened in a later year, the quarter's days and its due day say which year they are in.
    void previewOfAnEarlierYearsQuarter()
    {
        quarterClock.set(Date::fromDateTime(QDateTime(QDate(2026, 1, 10), QTime(9, 0))));
        auto s = sheet(quarter(0, 0, 0));
        // The clock is shared by all tests of this object, so it is put back right away. Doing
        // this before the comparison means a failing check can't leave the wrong day behind for
        // later tests.
        quarterClock.set(Date::fromDateTime(QDateTime(QDate(2025, 7, 20), QTime(12, 0))));
        QCOMPARE(labelText(s.get(), u"subtitleLabel"_s),
                 u"6 Apr 2025 – 5 Jul 2025 · year to date · due 7 Aug 2025"_s);
    }

    void otherIncomeCountsEvenWhenHidden()
    {
        // The net profit is 1000 - 250 - 2000 = -1250, with the currency sign placed before the
        // minus. A negative other income has no row of its own but still counts in the total, so
        // the shown rows need not add up to it. The second sheet has 20, which does get a row.
        auto s = sheet(quarter(1000, -250, 2000));
        QVERIFY(!s->findChild<QLabel*>(u"amount:Other income"_s));
        QCOMPARE(labelText(s.get(), u"amount:Net profit (year to date)"_s), u"£-1,250"_s);
        auto t = sheet(quarter(1000, 20, 0));
        QCOMPARE(labelText(t.get(), u"amount:Other income"_s), u"£20"_s);
        // Text that isn't in the expected date form is returned unchanged.
        QCOMPARE(MacMTDSubmissionPreview::prettyDate(u"2025/04/06"_s, QDate(2025, 7, 20)),
                 u"2025/04/06"_s);
    }

    void previewWithoutConnection()
    {
        // Saved before sheet(), which creates the connection. An empty stored token must count as
        // not connected.
        KeychainHelper::saveProtected(QString(), u"hmrc_access_token"_s); // present but empty
        auto s = sheet(quarter(10, 0, 0));
        QCOMPARE(labelText(s.get(), u"noticeLabel"_s), HMRCText::previewNotice.toString());
        QCOMPARE(labelText(s.get(), u"messageLabel"_s), HMRCText::connectHint.toString());
        // Without a connection there is nothing to submit, so the sheet offers a single primary
        // button to close it. The submit button and the ordinary done button exist but stay
        // hidden, which is why they can be looked up and tested.
        QVERIFY(findWidget<SturdyButton>(s.get(), u"donePrimaryButton"_s)->isVisible());
        QVERIFY(!findWidget<SturdyButton>(s.get(), u"submitButton"_s)->isVisible());
        QVERIFY(!findWidget<SturdyButton>(s.get(), u"doneButton"_s)->isVisible());
        click(findWidget<SturdyButton>(s.get(), u"donePrimaryButton"_s));
        QTRY_VERIFY(!s->isVisible());
    }

    void copyAndShowTheJSON()
    {
        // Puts other text on the clipboard first, so the JSON found there later can only come from
        // the copy button.
        QGuiApplication::clipboard()->setText(u"something else"_s);
        const MTDPeriodicUpdate update = quarter(900, 0, 12);
        auto s = sheet(update);
        auto* panelText = findWidget<QLabel>(s.get(), u"jsonText"_s);
        // The label exists from the start and is merely hidden. The toggle changes its visibility,
        // and showRaw() reports the same state.
        QVERIFY(!panelText->isVisible());
        click(findWidget<HMRCTextButton>(s.get(), u"jsonToggle"_s));
        QVERIFY(s->showRaw());
        QTRY_VERIFY(panelText->isVisible());
        QCOMPARE(panelText->text(), update.prettyJSON());
        click(findWidget<HMRCTextButton>(s.get(), u"copyButton"_s));
        QCOMPARE(QGuiApplication::clipboard()->text(), update.prettyJSON());
        click(findWidget<QAbstractButton>(s.get(), u"closeButton"_s));
        QTRY_VERIFY(!s->isVisible());
    }

    // Submitting from the sheet: the label turns, a second click sends nothing, and the
    // outcome lands in the message line.
    void submitFromTheSheet()
    {
        QVERIFY(b->connectFully());
        // Disconnecting and connecting again must leave no message behind, since the sheet below
        // is expected to open with its message line hidden.
        b->connection->disconnect();
        QVERIFY(b->connectFully());
        // The delay leaves time for the second click while the first submission is still under
        // way.
        b->script(
            {scriptRule({{u"method"_s, u"PUT"_s}, {u"delay_ms"_s, 300}, {u"status"_s, 204}})});
        MTDPeriodicUpdate update = quarter(900, 0, 100);
        auto s = sheet(update);
        QCOMPARE(labelText(s.get(), u"noticeLabel"_s), HMRCText::connectedNotice.toString());
        QVERIFY(!findWidget<QLabel>(s.get(), u"messageLabel"_s)->isVisible());
        auto* submit = findWidget<SturdyButton>(s.get(), u"submitButton"_s);
        click(submit);
        // Checked without waiting: the label must turn within the click itself, so the user sees
        // at once that it was taken.
        QCOMPARE(submit->label(), u"Submitting…"_s);
        QTRY_COMPARE(b->requestPaths().filter(u"PUT "_s).size(), 1);
        click(submit);
        QTRY_VERIFY(!b->connection->working());
        QCOMPARE(labelText(s.get(), u"messageLabel"_s), u"✓ Submitted to HMRC (204)."_s);
        QCOMPARE(submit->label(), u"Submit to HMRC"_s);
        QCOMPARE(b->requestPaths().filter(u"PUT "_s).size(), 1);
        // Another action's text shows in a sheet opened later.
        auto later = sheet(update);
        // The message belongs to the connection and not to the sheet, so a sheet created after the
        // submission shows the same text as the first.
        QCOMPARE(labelText(later.get(), u"messageLabel"_s), *b->connection->actionResult());
    }

    void previewScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("connected");
        QTest::newRow("light preview") << false << false;
        QTest::newRow("dark preview") << true << false;
        QTest::newRow("light connected") << false << true;
        QTest::newRow("dark connected") << true << true;
    }
    // Saves the sheet in both appearances, with and without a connection. The JSON panel is opened
    // first so that the image holds as much content as the sheet can show.
    void previewScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(bool, connected);
        if (connected)
            QVERIFY(b->connectFully());
        paintAsWindow(*window, dark ? ColorScheme::dark : ColorScheme::light);
        MTDPeriodicUpdate update = quarter(14250, 320, 0);
        update.periodExpenses.carVanTravelExpenses = 412.6;
        update.periodExpenses.professionalFees = 1200;
        update.periodExpenses.financeCharges = 36;
        // Opened the next January: every day in the subtitle carries its year.
        quarterClock.set(Date::fromDateTime(QDateTime(QDate(2026, 1, 10), QTime(9, 0))));
        auto s = sheet(update);
        quarterClock.set(Date::fromDateTime(QDateTime(QDate(2025, 7, 20), QTime(12, 0))));
        ThemeV2::setSchemeOverride(s.get(), dark ? ColorScheme::dark : ColorScheme::light);
        click(findWidget<HMRCTextButton>(s.get(), u"jsonToggle"_s));
        QTRY_VERIFY(s->isVisible());
        QCoreApplication::processEvents();
        const QImage image = s->grab().toImage();
        // The sheet keeps its size with the JSON panel open. An image from grab() is measured in
        // device pixels, so this comparison expects a pixel ratio of 1.
        QCOMPARE(image.size(), QSize(520, 640));
        QVERIFY(image.save(shotPath(u"hmrc-preview-%1-%2"_s.arg(
            connected ? u"connected"_s : u"preview"_s, dark ? u"dark"_s : u"light"_s))));
        // The footer's buttons lie inside the sheet.
        auto* done =
            findWidget<SturdyButton>(s.get(), connected ? u"doneButton"_s : u"donePrimaryButton"_s);
        // Which of the two buttons is shown depends on the connection. Its position is mapped to
        // the sheet because a widget's own geometry is relative to its direct parent.
        QVERIFY(s->rect().contains(QRect(done->mapTo(s.get(), QPoint(0, 0)), done->size())));
        // A pixel near the corner stands for the background. Lightness runs from 0 to 255, so
        // below 60 counts as dark, and the comparison fails in either appearance if the wrong one
        // was painted.
        QCOMPARE(image.pixelColor(3, 3).lightness() < 60, dark);
    }

    // --- connect row ---

    void connectThroughTheRow()
    {
        // Walks through the whole life of the row: connect, enter the number, check the business,
        // disconnect. Each step checks the connection as well as the widgets, because the row only
        // shows what the connection holds.
        ScriptedSignInWindow signIn;
        MacHMRCConnectRow row(connection(), signIn, Clock::system(), u"app.workloom.desktop"_s,
                              window.get());
        place(row);
        QVERIFY(findWidget<SturdyButton>(&row, u"connectButton"_s)->isVisible());
        QVERIFY(!findWidget<QWidget>(&row, u"ninoField"_s)->isVisible());
        click(findWidget<SturdyButton>(&row, u"connectButton"_s));
        QCOMPARE(signIn.opened.size(), 1);
        QCOMPARE(signIn.scheme, u"app.workloom.desktop"_s);
        // The state sent to HMRC must be the one the row remembers, since the callback is accepted
        // only if it brings the same value back.
        QCOMPARE(signIn.state(), row.pendingState());
        signIn.complete(b->grant(signIn.opened.last()));
        // The callback starts an exchange of the code over the network, so being connected has to
        // be waited for. Disconnecting further down is checked without waiting because it takes
        // effect at once.
        QTRY_VERIFY(connection().isConnected());
        QTRY_VERIFY(findWidget<QLineEdit>(&row, u"ninoField"_s)->isVisible());
        QVERIFY(!findWidget<QLabel>(&row, u"errorMessage"_s)->isVisible());
        QCOMPARE(findWidget<CapsMeta>(&row, u"environmentCaption"_s)->displayText(), u"SANDBOX"_s);

        // The number, typed, reaches the connection; the business check fills the captions.
        auto* field = findWidget<QLineEdit>(&row, u"ninoField"_s);
        field->setFocus();
        QTest::keyClicks(field, u"AA123456A"_s);
        // The number reaches the connection from typing alone, without a button or a change of
        // focus.
        QCOMPARE(connection().nino(), u"AA123456A"_s);
        click(findWidget<SturdyButton>(&row, u"checkBusinessButton"_s));
        QTRY_VERIFY(findWidget<CapsMeta>(&row, u"basisCaption"_s)->isVisible());
        QCOMPARE(findWidget<CapsMeta>(&row, u"businessCaption"_s)->text(),
                 HMRCTestBackend::businessId);
        QCOMPARE(findWidget<CapsMeta>(&row, u"basisCaption"_s)->text(), u"cash basis"_s);
        QVERIFY(!findWidget<QLabel>(&row, u"basisNotice"_s)->isVisible());
        QCOMPARE(labelText(&row, u"actionResult"_s),
                 u"✓ Found self-employment business XAIS12345678901."_s);

        auto* disconnect = findWidget<HMRCTextButton>(&row, u"disconnectButton"_s);
        click(disconnect);
        QVERIFY(!connection().isConnected());
        QVERIFY(findWidget<SturdyButton>(&row, u"connectButton"_s)->isVisible());
        QVERIFY(!findWidget<QLabel>(&row, u"actionResult"_s)->isVisible());
    }

    // Every row must end without a code exchange. Cancelling is the user's own choice and leaves
    // no error, while a failure shows its text. A callback with the right state but no code and
    // one with a missing or different state each get their own message.
    void signInOutcomes_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error");
        QTest::newRow("cancelled") << QString() << true << QString() << QString();
        QTest::newRow("failed") << QString() << false << u"The browser closed."_s
                                << u"HMRC sign-in failed: The browser closed."_s;
        QTest::newRow("no code") << u"state=%1"_s << false << QString()
                                 << HMRCText::noCode.toString();
        QTest::newRow("no state") << u"code=abc"_s << false << QString()
                                  << HMRCText::stateMismatch.toString();
        QTest::newRow("other state") << u"code=abc&state=other"_s << false << QString()
                                     << HMRCText::stateMismatch.toString();
    }
    void signInOutcomes()
    {
        QFETCH(QString, query);
        QFETCH(bool, cancelled);
        QFETCH(QString, failure);
        QFETCH(QString, error);
        ScriptedSignInWindow signIn;
        MacHMRCConnectRow row(connection(), signIn, Clock::system(), u"app.workloom.desktop"_s,
                              window.get());
        place(row);
        // Seeds an error so that the check after the click can see it being removed.
        connection().setErrorMessage(u"old"_s);
        click(findWidget<SturdyButton>(&row, u"connectButton"_s));
        QVERIFY(!connection().errorMessage()); // cleared as the attempt begins
        if (cancelled || !failure.isEmpty()) {
            signIn.complete(std::nullopt, HMRCSignInWindow::Failure{cancelled, failure});
        } else {
            QUrl url(u"app.workloom.desktop://hmrc-callback"_s);
            // Only the "no code" row has a place for the state, which is known only after the
            // click. The others are used as they are, because QString::arg warns about a string
            // without a place marker.
            url.setQuery(query.contains(u"%1"_s) ? query.arg(signIn.state()) : query);
            signIn.complete(url);
        }
        QCOMPARE(connection().errorMessage().value_or(QString()), error);
        QCOMPARE(labelText(&row, u"errorMessage"_s), error);
        // A mismatched state must be noticed before the code is used, not after the backend has
        // been asked.
        QVERIFY(b->calls().isEmpty()); // no exchange was asked for
    }

    // Tells apart two early failures: a window that refuses to open and an address that can't be
    // built. In the second part the window would refuse as well, so the text about the link shows
    // that the address is checked first.
    void signInThatCannotStart()
    {
        ScriptedSignInWindow signIn;
        signIn.canStart = false;
        MacHMRCConnectRow row(connection(), signIn, Clock::system(), u"s"_s, window.get());
        place(row);
        click(findWidget<SturdyButton>(&row, u"connectButton"_s));
        QCOMPARE(connection().errorMessage(), u"Couldn't open the HMRC sign-in window."_s);

        HMRCConnection::Settings broken = b->settings();
        // Not usable as a base address because of the space. The connection gets its own settings
        // here and shares only the transport.
        broken.sandboxAuthBaseURL = u"no url"_s;
        HMRCConnection other(broken, *b->transport, {});
        MacHMRCConnectRow second(other, signIn, Clock::system(), u"s"_s, window.get());
        place(second);
        click(findWidget<SturdyButton>(&second, u"connectButton"_s));
        QCOMPARE(other.errorMessage(), u"Couldn't build the HMRC sign-in link."_s);
    }

    void completionAfterDisconnectIsIgnored()
    {
        ScriptedSignInWindow signIn;
        MacHMRCConnectRow row(connection(), signIn, Clock::system(), u"app.workloom.desktop"_s,
                              window.get());
        place(row);
        click(findWidget<SturdyButton>(&row, u"connectButton"_s));
        // Fetched before the disconnect, so the callback itself is valid. What makes it useless is
        // that the attempt it belongs to has ended: it must cause neither an error nor an
        // exchange.
        const QUrl callback = b->grant(signIn.opened.last());
        connection().disconnect();
        signIn.complete(callback);
        QVERIFY(!connection().errorMessage());
        QVERIFY(!connection().connecting());
        QCOMPARE(b->calls().size(), 0);
    }

    // The two rows vary the capitals to show that neither value is compared case-sensitively:
    // "cash" and "ACCRUALS" give their captions and "Calendar" raises its notice. Each row expects
    // exactly one of the two notices.
    void captionsAndNotices_data()
    {
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("periods");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("basisNotice");
        QTest::addColumn<bool>("periodNotice");
        QTest::newRow("cash lower, calendar")
            << u"cash"_s << u"Calendar"_s << u"cash basis"_s << false << true;
        QTest::newRow("accruals") << u"ACCRUALS"_s << u"standard"_s << u"accruals"_s << true
                                  << false;
    }
    void captionsAndNotices()
    {
        QFETCH(QString, basis);
        QFETCH(QString, periods);
        QFETCH(QString, caption);
        QFETCH(bool, basisNotice);
        QFETCH(bool, periodNotice);
        QVERIFY(b->connectFully());
        b->script(
            {scriptRule({{u"accountingType"_s, basis}, {u"quarterlyPeriodType"_s, periods}})});
        ScriptedSignInWindow signIn;
        MacHMRCConnectRow row(connection(), signIn, Clock::system(), u"s"_s, window.get());
        // The row is on screen before the business is fetched, so the captions must follow a
        // change in the connection and not just its state at construction.
        place(row);
        HMRCTestBackend::await(connection().fetchBusinesses());
        QCOMPARE(findWidget<CapsMeta>(&row, u"basisCaption"_s)->text(), caption);
        QCOMPARE(findWidget<QLabel>(&row, u"basisNotice"_s)->isVisible(), basisNotice);
        QCOMPARE(findWidget<QLabel>(&row, u"periodNotice"_s)->isVisible(), periodNotice);
        if (basisNotice)
            QVERIFY(labelText(&row, u"basisNotice"_s)
                        .startsWith(u"HMRC has this business down as accruals accounting. "_s));
        // A new number forgets the business: captions and notices go.
        auto* field = findWidget<QLineEdit>(&row, u"ninoField"_s);
        field->setFocus();
        // Removing one character is enough to make it a different number, so what was found for
        // the old one no longer applies.
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(!findWidget<CapsMeta>(&row, u"basisCaption"_s)->isVisible());
        QVERIFY(!findWidget<QLabel>(&row, u"periodNotice"_s)->isVisible());
    }

    // One action holds the row's business and header buttons, while the connection test runs
    // independently. During the delayed header check three buttons are clicked, but only the test
    // button leads to a request, so two paths are recorded in total.
    void busyRowIgnoresTheBusinessAndHeaderButtons()
    {
        QVERIFY(b->connectFully());
        b->script(
            {scriptRule({{u"path"_s, u"validate$"_s}, {u"delay_ms"_s, 400}, {u"status"_s, 200}})});
        ScriptedSignInWindow signIn;
        MacHMRCConnectRow row(connection(), signIn, Clock::system(), u"s"_s, window.get());
        place(row);
        click(findWidget<SturdyButton>(&row, u"validateButton"_s));
        QVERIFY(connection().working());
        QCOMPARE(findWidget<SturdyButton>(&row, u"checkBusinessButton"_s)->label(), u"…"_s);
        click(findWidget<SturdyButton>(&row, u"checkBusinessButton"_s));
        click(findWidget<SturdyButton>(&row, u"validateButton"_s));
        click(findWidget<SturdyButton>(&row, u"testButton"_s));
        QTRY_VERIFY(!connection().working());
        // Waits for a final result: the text must be present and no longer the interim one shown
        // while the test runs.
        QTRY_VERIFY(connection().testResult() && connection().testResult() != u"Checking…"_s);
        QCOMPARE(b->requestPaths(), QStringList({u"GET /test/fraud-prevention-headers/validate"_s,
                                                 u"GET /hello/user"_s}));
        // All three messages show together, in order.
        connection().setErrorMessage(u"E"_s);
        QVERIFY(findWidget<QLabel>(&row, u"errorMessage"_s)->isVisible());
        QVERIFY(findWidget<QLabel>(&row, u"testResult"_s)->isVisible());
        QVERIFY(findWidget<QLabel>(&row, u"actionResult"_s)->isVisible());
        QVERIFY(findWidget<QLabel>(&row, u"errorMessage"_s)->y()
                < findWidget<QLabel>(&row, u"testResult"_s)->y());
        QVERIFY(findWidget<QLabel>(&row, u"testResult"_s)->y()
                < findWidget<QLabel>(&row, u"actionResult"_s)->y());
    }

    void productionOffersOnlyDisconnect()
    {
        // The token is saved before the production connection is created, so that it starts out
        // connected. In that environment the two test buttons are hidden.
        KeychainHelper::saveProtected(u"token"_s, u"hmrc_access_token"_s);
        HMRCConnection::Settings production = b->settings();
        production.environment = u"production"_s;
        HMRCConnection live(production, *b->transport, {});
        ScriptedSignInWindow signIn;
        MacHMRCConnectRow row(live, signIn, Clock::system(), u"s"_s, window.get());
        place(row);
        QVERIFY(!findWidget<SturdyButton>(&row, u"validateButton"_s)->isVisible());
        QVERIFY(!findWidget<SturdyButton>(&row, u"testButton"_s)->isVisible());
        QVERIFY(findWidget<HMRCTextButton>(&row, u"disconnectButton"_s)->isVisible());
    }

    // --- cards ---

    void cardsTakeNoSpaceWithoutConnection()
    {
        KeychainHelper::saveProtected(QString(), u"hmrc_access_token"_s);
        auto* calc = new MacHMRCCalculationCard(2025, connection(), window.get());
        auto* final = new MacFinalDeclarationCard(2025, connection(), window.get());
        // Added directly rather than through place(), which would call show() and undo the hiding
        // that is being tested. The window owns both cards and deletes them in cleanup().
        window->layout()->addWidget(calc);
        window->layout()->addWidget(final);
        QVERIFY(calc->height() == 0 || calc->isHidden());
        // isHidden() tells whether the card itself was hidden, whereas isVisible() would also
        // depend on its parents.
        QVERIFY(calc->isHidden());
        QVERIFY(final->isHidden());
    }

    void calculationCardFetchesAndShows()
    {
        QVERIFY(b->connectFully());
        // Gives the backend figures to calculate from. The income of 30000 comes back in the card,
        // and the end of this quarter, 5 July 2025, becomes the date in the caveat.
        HMRCTestBackend::await(connection().submit(quarter(30000, 0, 2000)));
        MacHMRCCalculationCard card(2025, connection(), window.get());
        place(card);
        QVERIFY(!findWidget<CapsMeta>(&card, u"countCaption"_s)->isVisible());
        auto* button = findWidget<SturdyButton>(&card, u"calculationButton"_s);
        click(button);
        QCOMPARE(button->label(), u"Calculating…"_s);
        click(button); // ignored while it runs
        QTRY_COMPARE(button->label(), u"Get calculation from HMRC"_s);
        // Two clicks, one request: the second came while the first was still running.
        QCOMPARE(b->requestPaths().filter(u"in-year"_s).size(), 1);
        QCOMPARE(findWidget<CapsMeta>(&card, u"countCaption"_s)->text(),
                 u"1 calculation this year"_s);
        QCOMPARE(labelText(&card, u"amount:Income HMRC has received"_s), u"£30,000.00"_s);
        QVERIFY(card.findChild<QLabel*>(u"amount:Income tax and National Insurance so far"_s));
        QCOMPARE(
            labelText(&card, u"caveat"_s),
            u"This calculation is only based on information HMRC have received about your income and expenses to 5 July 2025. This may change as we receive further information about you during the tax year."_s);
    }

    // Shows the order in which the date is chosen: the up-to date, else the timestamp, else today.
    // An up-to date that can't be read is shown as it is, and a timestamp is read with or without
    // fractions of a second.
    void disclaimerDates_data()
    {
        QTest::addColumn<std::optional<QString>>("upTo");
        QTest::addColumn<std::optional<QString>>("timestamp");
        QTest::addColumn<QString>("date");
        const QString today = QLocale().toString(QDateTime::currentDateTime(), u"d MMMM yyyy"_s);
        QTest::newRow("up to") << std::optional<QString>(u"2026-07-05"_s)
                               << std::optional<QString>() << u"5 July 2026"_s;
        QTest::newRow("unreadable")
            << std::optional<QString>(u"soon"_s) << std::optional<QString>() << u"soon"_s;
        QTest::newRow("nothing") << std::optional<QString>() << std::optional<QString>() << today;
        QTest::newRow("timestamp with fraction")
            << std::optional<QString>() << std::optional<QString>(u"2026-02-03T10:00:00.123Z"_s)
            << u"3 February 2026"_s;
        QTest::newRow("timestamp without")
            << std::optional<QString>() << std::optional<QString>(u"2026-02-03T10:00:00Z"_s)
            << u"3 February 2026"_s;
    }
    void disclaimerDates()
    {
        QFETCH(std::optional<QString>, upTo);
        QFETCH(std::optional<QString>, timestamp);
        QFETCH(QString, date);
        HMRCCalculationSummary s;
        s.informationUpToDate = upTo;
        s.timestamp = timestamp;
        QVERIFY(
            MacHMRCCalculationCard::disclaimer(s).contains(u"expenses to "_s + date + u". This"_s));
    }

    // Declaring takes two steps, and the second button is enabled only once a final calculation
    // exists for the card's own year. The button also becomes the primary one at that point, so
    // its look follows the same condition.
    void finalDeclarationCardInTwoSteps()
    {
        QVERIFY(b->connectFully());
        // The year names the start of the tax year: 2026 means 2026/27, which ends in April 2027
        // and is due on the following 31 January, in 2028. This card shares the connection with
        // the one below and is looked at again at the end.
        MacFinalDeclarationCard later(2026, connection(), window.get());
        QCOMPARE(findWidget<CapsMeta>(&later, u"dueCaption"_s)->displayText(),
                 u"DUE 31 JAN 2028"_s);
        QVERIFY(labelText(&later, u"explainer"_s).contains(u"for 2026/27. This is MTD's"_s));

        MacFinalDeclarationCard card(2024, connection(), window.get());
        place(card);
        auto* submit = findWidget<SturdyButton>(&card, u"submitDeclarationButton"_s);
        QVERIFY(!submit->isEnabled());
        QVERIFY(!submit->isPrimary());
        auto* calculate = findWidget<SturdyButton>(&card, u"calculateFinalButton"_s);
        click(calculate);
        QCOMPARE(calculate->label(), u"…"_s);
        QTRY_COMPARE(calculate->label(), u"1 · Calculate final tax"_s);
        QVERIFY(submit->isEnabled());
        QVERIFY(submit->isPrimary());
        QCOMPARE(labelText(&card, u"actionResult"_s), HMRCText::calculationReady.toString());
        click(submit);
        QTRY_COMPARE(labelText(&card, u"actionResult"_s),
                     u"✓ Final declaration submitted (204) — the tax year is filed."_s);
        // Submitting doesn't use up the calculation, so the button stays available.
        QVERIFY(submit->isEnabled());
        // Another year's card waits for its own calculation.
        QVERIFY(!findWidget<SturdyButton>(&later, u"submitDeclarationButton"_s)->isEnabled());
    }

    // The connect row and both cards as the Tax tab would stack them, at the window's
    // minimum and full sizes, in both appearances.
    void componentScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light minimum") << false << QSize(1100, 750);
        QTest::newRow("dark minimum") << true << QSize(1100, 750);
        QTest::newRow("light full") << false << QSize(1600, 1000);
        QTest::newRow("dark full") << true << QSize(1600, 1000);
    }
    void componentScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QVERIFY(b->connectFully());
        // A period type other than standard brings up the row's period notice, so that it is part
        // of the image too.
        b->script({scriptRule({{u"quarterlyPeriodType"_s, u"calendar"_s}})});
        HMRCTestBackend::await(connection().submit(quarter(14250, 0, 1650)));
        HMRCTestBackend::await(connection().refreshCalculation(2025));
        HMRCTestBackend::await(connection().testConnection());
        QWidget host;
        host.resize(size);
        paintAsWindow(host, dark ? ColorScheme::dark : ColorScheme::light);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(32, 28, 32, 28);
        column->setSpacing(16);
        ScriptedSignInWindow signIn;
        // Saved only after the connected steps above are done, so that the second connection,
        // created next, starts signed out. The image can then show the row in both states.
        KeychainHelper::saveProtected(QString(), u"hmrc_access_token"_s);
        HMRCConnection signedOut(b->settings(), *b->transport, {});
        column->addWidget(new MacHMRCConnectRow(signedOut, signIn, Clock::system(), u"s"_s, &host));
        auto* row = new MacHMRCConnectRow(connection(), signIn, Clock::system(), u"s"_s, &host);
        column->addWidget(row);
        auto* calc = new MacHMRCCalculationCard(2025, connection(), &host);
        column->addWidget(calc);
        auto* final = new MacFinalDeclarationCard(2025, connection(), &host);
        column->addWidget(final);
        // Takes up the space left over, so the parts keep their natural heights at the top instead
        // of being stretched over the host.
        column->addStretch(1);
        host.show();
        QTRY_VERIFY(host.isVisible());
        QCoreApplication::processEvents();
        const QImage image = host.grab().toImage();
        QVERIFY(image.save(shotPath(u"hmrc-components-%1-%2x%3"_s.arg(dark ? u"dark"_s : u"light"_s)
                                        .arg(size.width())
                                        .arg(size.height()))));
        // Nothing clipped: every part lies inside the host, one above the other.
        QVERIFY(final->geometry().bottom() < host.height());
        QVERIFY(row->geometry().bottom() < calc->geometry().top());
        QVERIFY(calc->geometry().bottom() < final->geometry().top());
        for (QLabel* label : host.findChildren<QLabel*>()) {
            // A wrapped label can be cut off without leaving the host, which the geometry checks
            // above wouldn't notice. heightForWidth gives the height its text needs at the width
            // it was given.
            if (label->isVisible() && label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                         qPrintable(label->objectName()));
        }
    }
};

// These tests create widgets, which need a full application object, unlike the tests that run
// without a GUI.
WORKLOOM_TEST_MAIN(TestHMRCViews)
#include "tst_hmrcviews.moc"
