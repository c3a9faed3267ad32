#include "ScreenAudit.h"
#include "ShellFixture.h"
#include "TestMain.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// Every landed screen, in the states it is usually seen in, as assistive tools see it: each
// operable control has a name and a keyboard path, and no platform scroll bar shows.
class TestScreenAccess : public QObject
{
    Q_OBJECT

    ShellFixture f;

    static bool verifyClean(QWidget* root, const QString& state)
    {
        const QStringList problems = accessProblems(root);
        const QStringList bars = platformScrollBars(root);
        if (problems.isEmpty() && bars.isEmpty())
            return true;
        qWarning().noquote() << state << "\n  " << problems.join(u"\n   "_s)
                             << (bars.isEmpty()
                                     ? QString()
                                     : u"\n   platform scroll bars: "_s + bars.join(u", "_s));
        return false;
    }

    CommandCenterModel& signedIn()
    {
        f.openWindow().resize(1100, 750);
        const std::optional<TestUser> user = f.newUser();
        if (user)
            f.signIn(*user);
        waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; });
        CommandCenterModel& model = f.content().commandCenter()->model();
        waitUntil([&] { return model.onboardingDecided(); });
        return model;
    }

private slots:
    void initTestCase() { QVERIFY(f.startServer()); }
    void init() { f.reset(); }
    void cleanup() { f.window.reset(); }

    void gate()
    {
        f.openWindow().resize(1100, 750);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        QVERIFY(verifyClean(f.window.get(), u"gate"_s));
    }

    void onboarding()
    {
        CommandCenterModel& model = signedIn();
        QVERIFY(model.showOnboarding());
        QVERIFY(verifyClean(f.window.get(), u"onboarding"_s));
    }

    void screens_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("composer");
        QTest::newRow("dashboard") << QString() << QString();
        for (QStringView section : {MacSection::tasks, MacSection::time, MacSection::clients,
                                    MacSection::calendar, MacSection::wren})
            QTest::newRow(section.toLatin1().constData()) << section.toString() << QString();
        for (QStringView composer :
             {MacComposer::task, MacComposer::invoice, MacComposer::expense, MacComposer::client,
              MacComposer::event, MacComposer::document})
            QTest::newRow((u"composer "_s + composer).toLatin1().constData())
                << QString() << composer.toString();
        QTest::newRow("palette") << u"palette"_s << QString();
    }

    void screens()
    {
        QFETCH(QString, section);
        QFETCH(QString, composer);
        CommandCenterModel& model = signedIn();
        model.finishOnboarding();
        if (section == u"palette"_s)
            f.content().toggleCommandPalette();
        else if (!section.isEmpty())
            f.router->openSection(section);
        if (!composer.isEmpty())
            f.router->openComposer(composer);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(verifyClean(f.window.get(), QString::fromLatin1(QTest::currentDataTag())));
    }
};

WORKLOOM_TEST_MAIN(TestScreenAccess)
#include "tst_screenaccess.moc"
