/*
 * Walks the app's window from the session check through sign-in to the command centre, taking a
 * picture at each stop. The pictures are judged by rough measures, such as size, number of colours
 * and corner brightness, and not against stored images. One run goes through the stages in order,
 * because each depends on the one before, and it is repeated for the light and dark appearance.
 */
#include "TestMain.h"
#include "CommandCenterModel.h"
#include "MacCommandCenterView.h"
#include "MacSessionResolutionView.h"
#include "ShellFixture.h"

#include <QDir>
#include <QImage>

using namespace Qt::StringLiterals;

// The gate and the command centre render real pixels in both appearances.
class TestShellScreenshots : public QObject
{
    Q_OBJECT

private:
    ShellFixture f;

    // Saved for a look by eye when WORKLOOM_SCREENSHOT_DIR names a folder.
    static void keep(const QImage& image, const QString& name)
    {
        const QString folder = qEnvironmentVariable("WORKLOOM_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            // Saving an image does not create folders, so the path is made first; an existing one
            // is fine.
            QDir().mkpath(folder);
            image.save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    // Tells a drawn page from a blank one, which has a single colour. Looking at every seventh
    // pixel both ways is enough: 1280 by 820 pixels take 183 × 118 = 21,594 lookups instead of
    // over a million.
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
        // Draws the widget and its children into an image, which allows pixels to be read back.
        return widget->grab().toImage();
    }

private slots:
    void initTestCase() { QVERIFY(f.startServer()); }
    // Runs before each data row, so the dark run does not begin with the light run's signed-in
    // state.
    void init() { f.reset(); }
    void cleanup() { f.window.reset(); }

    void render_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    void render()
    {
        QFETCH(QString, appearance);
        // The appearance is shared by the whole process, so it is set before any widget of this
        // row is built.
        MacAppearance::shared().setAppearanceRaw(appearance);
        {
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
        // A grab is in device pixels: at a ratio of 2, a widget 1,280 wide gives 2,560. Dividing
        // by the ratio makes the sizes comparable.
        QCOMPARE(gate.size() / gate.devicePixelRatio(), f.content().size());
        QVERIFY(f.content().width() >= ContentView::minimumContentWidth);
        QVERIFY(f.content().height() >= ContentView::minimumContentHeight);
        QVERIFY2(distinctColours(gate) > 40, "the gate looks blank");
        // The backdrop follows the appearance: dark corners in dark, light in light.
        const QColor corner = gate.pixelColor(4, 4);
        // Lightness runs from 0 to 255, so 128 splits it in half. Comparing two booleans tests
        // both directions: dark must be dark, and light must not be.
        QCOMPARE(corner.lightness() < 128, appearance == u"dark"_s);

        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        f.signIn(*user);
        // Signing in finishes later, and the command centre is dereferenced on the next line, so
        // the shell has to be on screen first.
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        CommandCenterModel& model = f.content().commandCenter()->model();
        QVERIFY(waitUntil([&] { return model.showOnboarding(); }));
        keep(grab(&f.content()), u"onboarding-"_s + appearance);
        // Dismissed before the next grab, so that picture is of the command centre and not of the
        // onboarding.
        model.finishOnboarding();
        const QImage shell = grab(&f.content());
        keep(shell, u"commandcentre-"_s + appearance);
        QCOMPARE(shell.size() / shell.devicePixelRatio(), f.content().size());
        QVERIFY2(distinctColours(shell) > 5, "the command centre looks blank");

        f.router->openSection(u"Tasks"_s);
        keep(grab(&f.content()), u"section-"_s + appearance);
        f.router->openComposer(u"Document"_s);
        const QImage card = grab(&f.content());
        keep(card, u"composer-"_s + appearance);
        QVERIFY(distinctColours(card) > 20);
        // The composer has not been closed at this point, so the palette is opened on top of that
        // state.
        f.content().toggleCommandPalette();
        keep(grab(&f.content()), u"palette-"_s + appearance);
    }
};

WORKLOOM_TEST_MAIN(TestShellScreenshots)
#include "tst_shellscreenshots.moc"
