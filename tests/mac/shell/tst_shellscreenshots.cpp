/*
 * Runs the sign-in gate, the command centre and several layers over it in a real window, then
 * judges the pixels and geometry. Qt Test calls the slots by name: a function ending in _data
 * supplies rows, and its partner runs once per row between init() and cleanup(). Tests that need
 * the shell share one path: set the appearance, open the fixture's window, wait for the gate or
 * sign a new user in, wait for the shell, then finish onboarding. Pictures come from grab(), which
 * renders a widget to an image, or from onScreen(), which reads the shown window. Each picture can
 * be saved through keep(), while the checks work on colours, sample points and rectangles.
 */
#include "FakeRecogniser.h"
#include "ScreenAudit.h"
#include "ShellFixture.h"
#include "ShellRecords.h"
#include "TestMain.h"
#include "chat/AskWrenBox.h"
#include "chat/CommandCenterChat.h"
#include "composers/MacGoalToast.h"
#include "dictation/VoiceMicButton.h"
#include "dictation/VoiceTranscriber.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacAuthGateView.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacSectionsV2.h"
#include "shell/MacSessionResolutionView.h"
#include "shell/SignInGateController.h"
#include "ui/SturdyButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

// The gate and the command centre render real pixels in both appearances.
class TestShellScreenshots : public QObject
{
    Q_OBJECT

private:
    // Shared by the whole run: its server starts once in initTestCase(), the rest is reset before
    // every row, and the window is dropped after it.
    ShellFixture f;

    // Saved for a look by eye when WORKLOOM_SCREENSHOT_DIR names a folder.
    static void keep(const QImage& image, const QString& name)
    {
        // With the variable unset this is an empty string and keep() does nothing, so calls to it
        // can stay in every test.
        const QString folder = qEnvironmentVariable("WORKLOOM_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            // Creates missing parent folders too and succeeds when the folder exists. Neither this
            // result nor that of save() is checked, so saving never decides whether a test passes.
            QDir().mkpath(folder);
            image.save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    // Counts the colours on a grid of every seventh pixel both ways, a cheap sign that something
    // was drawn. A 1280 by 820 image gives 183 by 118 samples; one flat colour counts as 1 and an
    // empty image as 0. Callers compare the count with a floor of their own, so thin details that
    // fall between grid points may go uncounted.
    static int distinctColours(const QImage& image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        }
        return int(colours.size());
    }

    static QImage grab(QWidget* widget)
    {
        // Pending layouts and updates first, so the picture is the settled one.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return widget->grab().toImage();
    }

    // What the window really shows: its backing store after a real paint, effects and all.
    static QImage onScreen(QWidget* window)
    {
        // repaint() paints at once instead of queuing an update, so the screen grab on the next
        // line does not depend on a later turn of the event loop.
        window->repaint();
        return window->screen()->grabWindow(window->winId()).toImage();
    }

    // How far a pixel went from what lies beside the button toward the accent: 0 when the
    // plate is not drawn, about its opacity when it is.
    static qreal plateCoverage(const QImage& image, QPoint inside, QPoint beside)
    {
        const QColor accent = ThemeV2::accent().resolved(ColorScheme::light);
        const QColor seen = image.pixelColor(inside);
        const QColor under = image.pixelColor(beside);
        const qreal d[3] = {accent.redF() - under.redF(), accent.greenF() - under.greenF(),
                            accent.blueF() - under.blueF()};
        const qreal v[3] = {seen.redF() - under.redF(), seen.greenF() - under.greenF(),
                            seen.blueF() - under.blueF()};
        // The seen colour's shift is projected on the line from the background to the accent: dot
        // product over squared length. With a white background and an accent of (0.2, 0.4, 0.8), d
        // is (-0.8, -0.6, -0.2) and norm is 1.04. A half-covered pixel (0.6, 0.7, 0.9) gives a dot
        // product of 0.52, hence 0.5.
        const qreal norm = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // norm is 0 when the background already equals the accent; the result is then 0 rather
        // than a division by zero.
        return norm > 0 ? (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / norm : 0;
    }

private slots:
    // A failed check here makes Qt Test skip all the test functions, so none of them has to check
    // the server again.
    void initTestCase() { QVERIFY(f.startServer()); }
    // Runs before every row. Qt Test forgets the warning patterns once a test function ends, which
    // is why they are registered here and not once in initTestCase().
    void init()
    {
        // A painter fight loses pixels: the screens paint without one.
        QTest::failOnWarning(QRegularExpression(u"QPainter|Painter not active"_s));
        f.reset();
    }
    // Qt Test calls this after a failed row as well, so a test that returns early from a QVERIFY
    // leaves no window to the next row.
    void cleanup() { f.window.reset(); }

    // The primary button is drawn at its opacity in every state of the form, at rest and
    // under the pointer: full when the form can be sent, half otherwise.
    void gatePrimaryButtonDrawn_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QString>("state");
        QTest::addColumn<qreal>("opacity");
        // Two appearances times five states make ten rows, named like "valid light".
        for (const QString& appearance : {u"light"_s, u"dark"_s}) {
            const auto row = [&](const QString& state, qreal opacity) {
                QTest::newRow(qPrintable(state + u" "_s + appearance))
                    << appearance << state << opacity;
            };
            row(u"empty"_s, 0.5);
            // This row and the valid one differ by a single character: five typed characters keep
            // the button at half, six bring it to full.
            row(u"short password"_s, 0.5);
            row(u"valid"_s, 1.0);
            // The fields hold the same text as in the valid row, so the half opacity comes from
            // the pending sign-in alone.
            row(u"working"_s, 0.5);
            // After a failed attempt the form can be sent again, so the button is back at full
            // opacity.
            row(u"error"_s, 1.0);
        }
    }

    // Drives the form into the row's state through its own fields and controller, confirms that
    // state, then measures the plate twice: at rest and hovered.
    void gatePrimaryButtonDrawn()
    {
        QFETCH(QString, appearance);
        QFETCH(QString, state);
        QFETCH(qreal, opacity);
        MacAppearance::shared().setAppearanceRaw(appearance);
        MacMainWindow& window = f.openWindow();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        MacAuthGateView* gate = f.content().gate();
        auto* primary = findNamed<SturdyButton>(gate, u"primaryButton"_s);
        auto* email = findNamed<QLineEdit>(gate, u"emailLineEdit"_s);
        auto* password = findNamed<QLineEdit>(gate, u"passwordLineEdit"_s);
        QVERIFY(primary && email && password);
        // Takes the place of opening a browser. Only the working row reports success, which leaves
        // the sign-in pending; in the error row the false result has to end as an error message.
        f.browser->setUrlOpener([&](const QUrl&) { return state == u"working"_s; });
        // The empty row types nothing; every other row gets the same address and differs in the
        // password or in what follows.
        if (state != u"empty"_s) {
            QTest::keyClicks(email, u"a@"_s);
            QTest::keyClicks(password, state == u"short password"_s ? u"12345"_s : u"123456"_s);
        }
        if (state == u"working"_s || state == u"error"_s)
            gate->controller().signInWithProvider(u"google"_s);
        // These three checks come before any pixel is read, so a row that never reached its state
        // fails here and not as a puzzling coverage value.
        QCOMPARE(gate->controller().isWorking(), state == u"working"_s);
        QCOMPARE(gate->controller().errorMessage().has_value(), state == u"error"_s);
        QCOMPARE(gate->controller().primaryOpacity(), opacity);

        // Both sample points lie at the button's mid-height: one 14 in from its left edge, on the
        // plate, the other 40 to the left of it, where the bare background gives the reference
        // colour.
        const QPoint inside = primary->mapTo(&window, QPoint(14, primary->height() / 2));
        const QPoint beside = primary->mapTo(&window, QPoint(-40, primary->height() / 2));
        // The resting pass must come first: the enter event of the second pass sets the hover
        // state and nothing here sends a leave event.
        for (const bool hovered : {false, true}) {
            if (hovered) {
                const QPointF p(14, primary->height() / 2.0);
                // The event is sent straight to the button, so the real pointer need not move; the
                // check after it proves that the button took it as hovering.
                QEnterEvent enter(p, p, primary->mapToGlobal(p));
                QApplication::sendEvent(primary, &enter);
                QVERIFY(primary->isHovering());
            }
            const QImage image = onScreen(&window);
            keep(image, u"gate-"_s + state.replace(u' ', u'-') + (hovered ? u"-hover-"_s : u"-"_s)
                            + appearance);
            const qreal coverage = plateCoverage(image, inside, beside);
            // The band reaches 0.15 below the expected opacity and 0.25 above it. A half plate
            // passes between 0.35 and 0.75, a full one between 0.85 and 1.25, so a missing plate
            // (about 0) fails in every state and a full plate fails where half is due.
            QVERIFY2(coverage > opacity - 0.15 && coverage < opacity + 0.25,
                     qPrintable(u"plate coverage %1, opacity %2"_s.arg(coverage).arg(opacity)));
        }
    }

    // Plates and badges show an edge on the surfaces they sit on, in both appearances.
    void edges_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<ColorScheme>("scheme");
        // Three widgets in light and two of them in dark make five rows.
        const QStringList widgets{u"secondary button"_s, u"esc badge"_s, u"provider button"_s};
        for (const QString& widget : widgets) {
            QTest::newRow(qPrintable(widget + u" light"_s)) << widget << ColorScheme::light;
            if (widget != u"provider button"_s) // white on the dark backdrop is its own edge
                QTest::newRow(qPrintable(widget + u" dark"_s)) << widget << ColorScheme::dark;
        }
    }

    // Shows one widget alone in a plain host, without the fixture's window, and compares the grey
    // of its border with the grey just inside it.
    void edges()
    {
        QFETCH(QString, widget);
        QFETCH(ColorScheme, scheme);
        // The secondary button and the badge sit on cards and section pages (surface), the
        // provider buttons on the gate's backdrop.
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, (widget == u"provider button"_s ? ThemeV2::background()
                                                                           : ThemeV2::surface())
                                               .resolved(scheme));
        host.setPalette(palette);
        // The scheme comes from the row and not from MacAppearance, so it is set on the host
        // itself, to match the palette colour resolved above.
        ThemeV2::setSchemeOverride(&host, scheme);
        QWidget* w = nullptr;
        if (widget == u"secondary button"_s)
            w = new SturdyButton(u"Cancel"_s, std::nullopt, false, &host);
        else if (widget == u"esc badge"_s)
            w = new KeyBadge(u"esc"_s, &host);
        else
            w = new ProviderButton(u":/shell/GoogleG.svg"_s, 17, u"Continue with Google"_s, &host);
        // The widget starts at (20, 20) and the host is 40 larger than it each way, which leaves a
        // margin of 20 on all sides. The sample columns below rely on that 20.
        w->setGeometry(QRect(QPoint(20, 20), w->sizeHint()));
        host.resize(w->width() + 40, w->height() + 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage image = onScreen(&host);
        // replace() changes widget itself, turning "esc badge" into "esc-badge", so every
        // comparison with the spaced names has to come before this line.
        keep(image, u"edge-"_s + widget.replace(u' ', u'-')
                        + (scheme == ColorScheme::dark ? u"-dark"_s : u"-light"_s));
        const int y = 20 + w->height() / 2;
        // Column 20 is the widget's first one and column 25 lies five further in, both at
        // mid-height, away from rounded corners.
        const int edge = qGray(image.pixel(20, y));
        const int inside = qGray(image.pixel(25, y));
        // Grey values run from 0 to 255. An edge of 200 against an inside of 215 differs by 15 and
        // passes; 200 against 208 differs by 8 and fails. Either side may be the darker one.
        QVERIFY2(std::abs(edge - inside) >= 12,
                 qPrintable(u"edge %1, inside %2"_s.arg(edge).arg(inside)));
    }

    // The window cannot be made smaller than its content, and everything still fits there.
    void minimumSize_data() { render_data(); }

    // Keeps one window at its smallest size through the gate, onboarding and two composers, so
    // that anything forcing it to grow or falling outside it shows up.
    void minimumSize()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        MacMainWindow& window = f.openWindow();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        // Qt holds a resize to the widget's minimum, so asking for 1 by 1 lands on the smallest
        // size allowed.
        window.resize(1, 1);
        QVERIFY(waitUntil([&] { return window.size() == window.minimumSize(); }));
        QCOMPARE(f.content().size(),
                 QSize(ContentView::minimumContentWidth, ContentView::minimumContentHeight));
        // Whatever the window needs beyond its content must lie above the content. If the content
        // began 28 down, the window's minimum height would be the content's height plus 28.
        QCOMPARE(window.minimumSize().height() - f.content().height(), f.content().y());
        keep(onScreen(&window), u"minimum-gate-"_s + appearance);

        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        CommandCenterModel& model = f.content().commandCenter()->model();
        // The command centre decides on onboarding some time after the shell appears, so the
        // picture has to wait for it.
        QVERIFY(waitUntil([&] { return model.showOnboarding(); }));
        keep(onScreen(&window), u"minimum-onboarding-"_s + appearance);
        model.finishOnboarding();
        f.router->openSection(u"Tasks"_s);
        f.router->openComposer(u"Document"_s);
        // Typing and hovering inside the shadowed card repaints its buttons in place.
        QTest::keyClicks(findNamed<QLineEdit>(&window, u"docTitleLineEdit"_s), u"Plan"_s);
        auto* create = findNamed<SturdyButton>(&window, u"createButton"_s);
        QVERIFY(create);
        const QPointF p(4, 4);
        QEnterEvent enter(p, p, create->mapToGlobal(p));
        QApplication::sendEvent(create, &enter);
        keep(onScreen(&window), u"minimum-composer-"_s + appearance);
        // Opening a composer must not have raised the window's size above its minimum.
        QCOMPARE(window.size(), window.minimumSize());

        // The tallest composer card still fits the smallest window, footer and all.
        f.router->openComposer(u"Expense"_s);
        MacComposerCard* card = f.content().commandCenter()->composerCard();
        QVERIFY(card);
        auto* save = findNamed<SturdyButton>(card, u"createButton"_s);
        QVERIFY(save);
        QVERIFY(waitUntil([&] { return save->isVisible(); }));
        // The button's rectangle is moved into window coordinates; contains() then needs all of it
        // inside, not just a corner.
        const QRect saveInWindow(save->mapTo(&window, QPoint()), save->size());
        QVERIFY(window.rect().contains(saveInWindow));
        // The big field sits on the card itself, not on the window palette's base.
        auto* amount = findNamed<QLineEdit>(card, u"amountLineEdit"_s);
        QVERIFY(amount);
        QCOMPARE(amount->palette().color(QPalette::Base).alpha(), 0);
        keep(onScreen(&window), u"minimum-expense-composer-"_s + appearance);
    }

    // Also supplies the rows of minimumSize() and toastClearOfAskBox(), so a change to the column
    // or the rows reaches those tests too.
    void render_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    // Walks one session from the checking view to the command palette and takes a picture at each
    // stop. Each step starts from the state the one before it left, so their order matters.
    void render()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        {
            // This view stands alone and needs no sign-in. The block destroys it before the main
            // window opens.
            MacSessionResolutionView checking;
            checking.resize(1100, 750);
            checking.show();
            const QImage image = grab(&checking);
            keep(image, u"checking-"_s + appearance);
            QVERIFY(distinctColours(image) > 10);
        }
        MacMainWindow& window = f.openWindow();
        window.resize(1280, 820);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));

        const QImage gate = grab(&f.content());
        keep(gate, u"gate-"_s + appearance);
        // grab() returns device pixels, so the size is divided by the ratio before it is compared:
        // at a ratio of 2, a width of 1280 comes back as 2560 pixels.
        QCOMPARE(gate.size() / gate.devicePixelRatio(), f.content().size());
        QVERIFY(f.content().width() >= ContentView::minimumContentWidth);
        QVERIFY(f.content().height() >= ContentView::minimumContentHeight);
        QVERIFY2(distinctColours(gate) > 40, "the gate looks blank");
        // The backdrop follows the appearance: dark corners in dark, light in light.
        const QColor corner = gate.pixelColor(4, 4);
        // Comparing two booleans makes each row assert its own side: lightness below 128 in dark,
        // 128 or more in light.
        QCOMPARE(corner.lightness() < 128, appearance == u"dark"_s);

        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        CommandCenterModel& model = f.content().commandCenter()->model();
        QVERIFY(waitUntil([&] { return model.showOnboarding(); }));
        keep(grab(&f.content()), u"onboarding-"_s + appearance);
        model.finishOnboarding();
        const QImage shell = grab(&f.content());
        keep(shell, u"commandcentre-"_s + appearance);
        QCOMPARE(shell.size() / shell.devicePixelRatio(), f.content().size());
        QVERIFY2(distinctColours(shell) > 5, "the command centre looks blank");

        // The Money section, and the reconcile inbox on its Reconcile tab.
        f.router->openSection(u"Money"_s);
        // The button is looked up afresh on every try, since it need not exist yet when
        // openSection() returns. The click below relies on this wait having found it.
        QVERIFY(waitUntil(
            [&] { return f.content().findChild<QAbstractButton*>(u"reconcileTabButton"_s); }));
        keep(grab(&f.content()), u"money-overview-"_s + appearance);
        f.content().findChild<QAbstractButton*>(u"reconcileTabButton"_s)->click();
        // The account is new and has been given no records, so the inbox is expected to show its
        // empty state.
        QVERIFY(waitUntil([&] {
            auto* inbox = f.content().findChild<QWidget*>(u"reconcileInbox"_s);
            auto* empty = f.content().findChild<QWidget*>(u"inboxEmptyState"_s);
            return inbox && inbox->isVisible() && empty && empty->isVisible();
        }));
        keep(grab(&f.content()), u"money-"_s + appearance);
        f.router->openSection(u"Tasks"_s);
        keep(grab(&f.content()), u"section-"_s + appearance);
        f.router->openComposer(u"Document"_s);
        const QImage card = grab(&f.content());
        keep(card, u"composer-"_s + appearance);
        QVERIFY(distinctColours(card) > 20);
        // Nothing has closed the composer, so the palette is toggled with the Document card still
        // open.
        f.content().toggleCommandPalette();
        keep(grab(&f.content()), u"palette-"_s + appearance);
    }

    // The sheets Money and Studio open, over their screens with a year's records, at
    // 1100 by 750 and at the window's minimum size: inside the window, whole, over the dim.
    void sheets_data()
    {
        QTest::addColumn<QString>("appearance");
        // True shrinks the window to its smallest size, false gives it 1100 by 750; with two
        // appearances that makes four rows.
        QTest::addColumn<bool>("minimum");
        for (const QString& appearance : {u"light"_s, u"dark"_s}) {
            QTest::newRow(qPrintable(u"1100x750 "_s + appearance)) << appearance << false;
            QTest::newRow(qPrintable(u"minimum "_s + appearance)) << appearance << true;
        }
    }

    // Fills the account once, then opens each kind of sheet in turn over the same records, checks
    // it, closes it and returns to the home view.
    void sheets()
    {
        QFETCH(QString, appearance);
        QFETCH(bool, minimum);
        MacAppearance::shared().setAppearanceRaw(appearance);
        MacMainWindow& window = f.openWindow();
        if (minimum) {
            window.resize(1, 1);
            QVERIFY(waitUntil([&] { return window.size() == window.minimumSize(); }));
        } else {
            window.resize(1100, 750);
        }
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        CommandCenterModel& model = f.content().commandCenter()->model();
        // Waits for the decision itself, whichever way it falls, before finishing onboarding, so
        // nothing is still undecided when the sheets open.
        QVERIFY(waitUntil([&] { return model.onboardingDecided(); }));
        model.finishOnboarding();
        QVERIFY(ShellRecords::fill(f));
        const QString size = minimum ? u"minimum"_s : u"1100x750"_s;
        for (const QString& kind : ShellRecords::sheetKinds()) {
            const ShellRecords::OpenedSheet opened = ShellRecords::openSheet(f, kind);
            // The kind is the failure message, since one row goes through all the sheets and the
            // row's name would not tell which one failed.
            QVERIFY2(opened.sheet, qPrintable(kind));
            QDialog* sheet = opened.sheet;
            const QImage shown = onScreen(&window);
            // kind is a const reference and replace() works in place, so the name is built from a
            // copy.
            keep(shown,
                 u"sheet-"_s + QString(kind).replace(u' ', u'-') + u'-' + size + u'-' + appearance);
            // Taken while the sheet is open: the sample point for the dim is worked out from this
            // rectangle after the sheet has closed.
            const QRect placed(sheet->mapTo(&window, QPoint()), sheet->size());
            QVERIFY2(window.rect().contains(placed), qPrintable(kind));
            const QStringList bars = platformScrollBars(sheet);
            QVERIFY2(bars.isEmpty(), qPrintable(bars.join(u", "_s)));
            QVERIFY(distinctColours(shown) > 12);
            // The key goes to whichever widget has the focus, as a real key press would, and not
            // to the sheet by name.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(waitUntil([&] { return !ShellRecords::topSheet(&window); }));
            // Beside the sheet the screen was dimmed: darker there than with the sheet gone.
            const QPoint beside(placed.left() / 2, window.height() - 12);
            const QImage after = onScreen(&window);
            // The light rows need a drop of more than 40: a background of 240 must have been below
            // 200 under the dim. The dark rows skip this, as a colour with a lightness under 40
            // has no such drop to give.
            if (appearance == u"light"_s)
                QVERIFY2(shown.pixelColor(beside).lightness()
                             < after.pixelColor(beside).lightness() - 40,
                         qPrintable(kind));
            // Leaves the section and waits until that has taken effect, so the next kind does not
            // open on top of the last one's screen.
            model.setActiveSection(std::nullopt);
            QVERIFY(waitUntil([&] { return !model.activeSection(); }));
        }
    }

    // The chat in the command centre at the window's minimum size, then the invoice layers
    // over it: the preview, then the editor, which lies above the preview when both show.
    void chatAndInvoiceLayers_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    // Holds two scripted exchanges, opens the invoice preview and then the editor over the chat,
    // and unwinds the three layers with Escape.
    void chatAndInvoiceLayers()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        QFile script(f.server.dataDir() + u"/wren_script.json"_s);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Of the two messages sent below only the second contains "invoice", so it is the one
        // meant for the tagged reply; the entry without a "contains" serves the first.
        script.write(
            R"([{"contains":"invoice","content":"On it. [CREATE_INVOICE: Northwind | 1250 | Spring campaign]"},
                         {"content":"Two invoices are **overdue**; the *Harbour* one is the oldest."}])");
        // Closing flushes the text to disk, so the whole script is there before any message is
        // sent.
        script.close();
        MacMainWindow& window = f.openWindow();
        window.resize(1100, 750);
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        MacCommandCenterView* centre = f.content().commandCenter();
        CommandCenterModel& model = centre->model();
        QVERIFY(waitUntil([&] { return model.onboardingDecided(); }));
        model.finishOnboarding();

        CommandCenterChat& chat = centre->chat();
        // Connected before the first message goes out, so a quick reply cannot be missed.
        QSignalSpy finished(&chat, &CommandCenterChat::requestFinished);
        chat.sendChat(u"What needs my attention?"_s);
        // Each wait allows ten seconds for one more signal. The second message is sent only after
        // the first reply has finished, so the two never overlap.
        QVERIFY(finished.wait(10000));
        chat.sendChat(u"Draft an invoice for Northwind"_s);
        QVERIFY(finished.wait(10000));
        QVERIFY(model.chatActive());
        auto* log = findNamed<QWidget>(centre, u"commandCenterChatLog"_s);
        QVERIFY(log && log->isVisible());
        const QImage chatShot = grab(&f.content());
        keep(chatShot, u"chat-"_s + appearance);
        QVERIFY(distinctColours(chatShot) > 20);

        // first() needs a list that is not empty: the invoice from the scripted reply must be in
        // the store by the time requestFinished is emitted.
        const Invoice invoice = f.stores().invoiceStore.invoices().first();
        model.setPreviewInvoiceID(invoice.id);
        auto* preview = findNamed<QWidget>(centre, u"invoicePreviewLayer"_s);
        QVERIFY(preview && preview->isVisible());
        keep(grab(&f.content()), u"chat-invoice-preview-"_s + appearance);

        // The preview's id is still set, so both layers are open from here on and their stacking
        // can be tested.
        model.setEditingInvoice(invoice);
        auto* editor = findNamed<QWidget>(centre, u"invoiceEditorLayer"_s);
        QVERIFY(editor && editor->isVisible());
        const QPoint middle = editor->rect().center();
        // childAt() returns the topmost visible child at that point. With the preview on top it
        // would be one of the preview's widgets, which is neither the editor nor inside it.
        QWidget* top = centre->childAt(editor->mapTo(centre, middle));
        QVERIFY(top && (top == editor || editor->isAncestorOf(top)));
        keep(grab(&f.content()), u"chat-invoice-editor-"_s + appearance);

        // Escape closes the editor first, then the preview, then leaves the chat.
        QVERIFY(model.handleEscape());
        QVERIFY(!model.editingInvoice());
        QVERIFY(model.handleEscape());
        QVERIFY(!model.previewInvoice());
        QVERIFY(model.handleEscape());
        QVERIFY(!model.chatActive());
        // Leaving the chat empties it as well, so the three presses end with no conversation left.
        QVERIFY(chat.messages().isEmpty());
    }

    // Dictation in the command centre at the window's minimum size: the empty chat listening,
    // with the transcript in the ask box, then a failure under the hint.
    void dictation_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    // Puts a fake recogniser behind the real microphone button, then plays a transcript and a
    // failure through it while checking what the command centre shows.
    void dictation()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        // A guarded pointer, because the fake belongs to whoever receives the unique_ptr below;
        // this one turns null if the fake is destroyed.
        QPointer<FakeRecogniser> fake;
        // Has to be set before the window opens, so that the command centre gets the fake. The
        // later check on the pointer proves that the factory was called.
        f.recogniser = [&fake] {
            auto recogniser = std::make_unique<FakeRecogniser>();
            fake = recogniser.get();
            return recogniser;
        };
        MacMainWindow& window = f.openWindow();
        window.resize(1100, 750);
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        MacCommandCenterView* centre = f.content().commandCenter();
        CommandCenterModel& model = centre->model();
        QVERIFY(waitUntil([&] { return model.onboardingDecided(); }));
        model.finishOnboarding();
        QVERIFY(fake);
        auto* box = centre->findChild<AskWrenBox*>();
        QVERIFY(box);
        QTest::mouseClick(box->micButton(), Qt::LeftButton);
        // The transcript may be fed only once the model is listening, so the click is followed by
        // a wait.
        QVERIFY(waitUntil([&] { return model.voice().isListening(); }));
        fake->hear(u"Draft an invoice for Northwind"_s);
        auto* listening = findNamed<QWidget>(centre, u"listeningLine"_s);
        QVERIFY(listening && listening->isVisible());
        const QImage shot = grab(&f.content());
        keep(shot, u"chat-listening-"_s + appearance);
        QVERIFY(distinctColours(shot) > 20);
        const QRect line(listening->mapTo(&f.content(), QPoint()), listening->size());
        QVERIFY(f.content().rect().contains(line));

        // Fails the same session that was listening, so the error label is tested coming after a
        // transcript and not on a fresh chat.
        fake->fail(203);
        auto* error = findNamed<QLabel>(centre, u"dictationErrorLabel"_s);
        QVERIFY(error && error->isVisible());
        keep(grab(&f.content()), u"chat-dictation-failed-"_s + appearance);
        const QRect below(error->mapTo(&f.content(), QPoint()), error->size());
        QVERIFY(f.content().rect().contains(below));
        QVERIFY(error->width() >= error->sizeHint().width()); // the whole text shows
    }

    // The creation toast on the home view at the window's minimum size stands clear of the
    // ask box it follows; over a section it keeps to the bottom edge.
    void toastClearOfAskBox_data() { render_data(); }

    // Shows a toast twice, first on the home view, where its card must end above the ask box, then
    // over a section, where its distance from the bottom is fixed.
    void toastClearOfAskBox()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        MacMainWindow& window = f.openWindow();
        window.resize(1100, 750);
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        MacCommandCenterView* centre = f.content().commandCenter();
        QVERIFY(waitUntil([&] { return centre->model().onboardingDecided(); }));
        centre->model().finishOnboarding();
        auto* box = centre->findChild<AskWrenBox*>();
        QVERIFY(box && box->isVisible());

        // The kind is set before the tick is bumped, so whatever answers the tick finds the new
        // kind in place. The wait allows for a toast layer that does not exist yet.
        const auto celebrate = [&](const QString& kind) {
            f.router->setCelebrationKind(kind);
            f.router->bumpCelebrationTick();
            QVERIFY(waitUntil([&] {
                return centre->toastLayer() && centre->toastLayer()->findChild<MacGoalToast*>();
            }));
        };
        celebrate(u"Document"_s);
        auto* toast = centre->toastLayer()->findChild<MacGoalToast*>();
        keep(grab(&f.content()), u"minimum-toast-"_s + appearance);
        // The capsule's rectangle is in the ask box's own coordinates. It and the toast are both
        // mapped to the command centre so that they can be compared.
        const QRectF capsule = box->capsuleRect();
        const QRect ask(box->mapTo(centre, capsule.topLeft().toPoint()), capsule.size().toSize());
        // The toast widget includes room for its shadow, which is trimmed to leave the visible
        // card. With a margin of 20, a 300 by 80 widget has a 260 by 40 card.
        const QRect card = QRect(toast->mapTo(centre, QPoint()), toast->size())
                               .adjusted(MacGoalToast::shadowMargin, MacGoalToast::shadowMargin,
                                         -MacGoalToast::shadowMargin, -MacGoalToast::shadowMargin);
        // QRect::bottom() is the last row inside the rectangle, so a card at 500 with a height of
        // 40 ends at 539. An ask box starting at 540 passes; one sharing a row with the card
        // fails.
        QVERIFY2(card.bottom() < ask.top(),
                 qPrintable(u"toast %1, ask box top %2"_s.arg(card.bottom()).arg(ask.top())));

        f.router->openSection(u"Tasks"_s);
        // The second toast is raised only after the ask box has gone, since it is to be placed
        // without one to stand clear of.
        QVERIFY(waitUntil([&] { return !box->isVisible(); }));
        celebrate(u"Task"_s); // a new kind: the toast shows anew
        // Looked up again, as the earlier pointer belongs to the first toast.
        toast = centre->toastLayer()->findChild<MacGoalToast*>();
        // Measures from the visible card's lower edge, without the shadow, to the bottom of the
        // command centre. With a height of 750, a toast at y 640 that is 100 high and a margin of
        // 20, the card ends at 720 and 30 remain.
        const int below =
            centre->height()
            - (toast->mapTo(centre, QPoint()).y() + toast->height() - MacGoalToast::shadowMargin);
        QCOMPARE(below, 30);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file,
// so its meta-object code has to be compiled in here.
WORKLOOM_TEST_MAIN(TestShellScreenshots)
#include "tst_shellscreenshots.moc"
