#include "ScreenAudit.h"
#include "ShellFixture.h"
#include "TestMain.h"
#include "assistant/CommandCenterChat.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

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

    // Saved for a look by eye when WORKLOOM_SCREENSHOT_DIR names a folder.
    static void keep(QWidget* window, const QString& name)
    {
        const QString folder = qEnvironmentVariable("WORKLOOM_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QCoreApplication::sendPostedEvents();
        window->grab().save(QDir(folder).filePath(name + u".png"_s));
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

    // Each screen in both appearances: the focus must show on light and dark alike.
    void screens_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("composer");
        QTest::addColumn<QString>("appearance");
        for (const QString& appearance : {u"light"_s, u"dark"_s}) {
            const auto row = [&](const QString& name, const QString& section,
                                 const QString& composer) {
                QTest::newRow(qPrintable(name + u' ' + appearance))
                    << section << composer << appearance;
            };
            row(u"dashboard"_s, QString(), QString());
            for (QStringView section :
                 {MacSection::tasks, MacSection::time, MacSection::clients, MacSection::calendar,
                  MacSection::wren, MacSection::money, MacSection::studio, MacSection::settings})
                row(section.toString(), section.toString(), QString());
            for (QStringView composer :
                 {MacComposer::task, MacComposer::invoice, MacComposer::expense,
                  MacComposer::client, MacComposer::event, MacComposer::document})
                row(u"composer "_s + composer, QString(), composer.toString());
            row(u"palette"_s, u"palette"_s, QString());
        }
    }

    void screens()
    {
        QFETCH(QString, section);
        QFETCH(QString, composer);
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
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
        // In a composer card, Tab reads the controls as they are drawn: row by row, and left
        // to right along a row, back round to the first.
        if (!composer.isEmpty()) {
            QWidget* card = f.content().commandCenter()->composerCard();
            QVERIFY(card);
            QWidget* first = QApplication::focusWidget();
            QVERIFY(first && card->isAncestorOf(first));
            QPoint previous = first->mapTo(card, QPoint());
            for (int i = 0; i < 16; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* now = QApplication::focusWidget();
                if (now == first)
                    break;
                const QPoint at = now->mapTo(card, QPoint());
                const bool sameRow = std::abs(at.y() - previous.y()) < 12;
                QVERIFY2(sameRow ? at.x() > previous.x() : at.y() > previous.y(),
                         qPrintable(now->objectName()));
                previous = at;
            }
            QCOMPARE(QApplication::focusWidget(), first);
        }
        const QStringList unmarked = unmarkedFocus(f.window.get());
        QVERIFY2(unmarked.isEmpty(), qPrintable(u"\n   "_s + unmarked.join(u"\n   "_s)));
    }

    // The chat in the command centre with a reply and an invoice card, then the invoice
    // preview and editor layers over it.
    void chatAndInvoiceLayers()
    {
        QFile script(f.server.dataDir() + u"/wren_script.json"_s);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(
            R"([{"contains":"invoice","content":"On it. [CREATE_INVOICE: Northwind | 1250 | Spring campaign]"},
                         {"content":"Two invoices are **overdue**."}])");
        script.close();
        CommandCenterModel& model = signedIn();
        model.finishOnboarding();
        CommandCenterChat& chat = f.content().commandCenter()->chat();
        QSignalSpy finished(&chat, &CommandCenterChat::requestFinished);
        chat.sendChat(u"What needs my attention?"_s);
        QVERIFY(finished.wait(10000));
        chat.sendChat(u"Draft an invoice for Northwind"_s);
        QVERIFY(finished.wait(10000));
        QVERIFY(model.chatActive());
        QCoreApplication::sendPostedEvents();
        QVERIFY(verifyClean(f.window.get(), u"chat"_s));

        const Invoice invoice = f.stores().invoiceStore.invoices().first();
        model.setPreviewInvoiceID(invoice.id);
        QCoreApplication::sendPostedEvents();
        QVERIFY(verifyClean(f.window.get(), u"invoice preview"_s));
        model.setEditingInvoice(invoice);
        QCoreApplication::sendPostedEvents();
        QVERIFY(verifyClean(f.window.get(), u"invoice editor"_s));
        const QStringList unmarked = unmarkedFocus(f.window.get());
        QVERIFY2(unmarked.isEmpty(), qPrintable(u"\n   "_s + unmarked.join(u"\n   "_s)));
    }

    // The Tasks section's project filter opens inside the window too; Escape closes the list
    // and leaves the section open.
    void filterMenuInTheWindow()
    {
        CommandCenterModel& model = signedIn();
        model.finishOnboarding();
        f.router->openSection(MacSection::tasks);
        QVERIFY(waitUntil([&] { return model.activeSection().has_value(); }));
        QWidget* window = f.window.get();
        QWidget* filter = nullptr;
        QVERIFY(waitUntil([&] {
            filter = window->findChild<QWidget*>(u"projectFilterButton"_s);
            return filter && filter->isVisible();
        }));
        filter->setFocus(Qt::TabFocusReason);
        QTest::keyClick(filter, Qt::Key_Return);
        auto* layer = window->findChild<QWidget*>(u"menuLayer"_s);
        QVERIFY(layer && layer->isVisible() && !layer->isWindow());
        QVERIFY(accessibleEntries(window).contains(u"All Projects"_s));
        QVERIFY(verifyClean(window, u"project filter open"_s));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !window->findChild<QWidget*>(u"menuLayer"_s); }));
        QCOMPARE(QApplication::focusWidget(), filter);
        QCOMPARE(model.activeSection(), std::optional<QString>(u"Tasks"_s));
        // Opened again, it still lists its entries: the drop-down keeps its menu.
        QTest::keyClick(filter, Qt::Key_Space);
        QVERIFY(accessibleEntries(window).contains(u"All Projects"_s));
    }

    // The task composer's project picker in the smallest window, by keys: its entries open
    // inside the main window and are in its tree; Escape closes the menu, then the composer.
    void pickerInTheWindow_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    void pickerInTheWindow()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        CommandCenterModel& model = signedIn();
        model.finishOnboarding();
        f.router->openComposer(MacComposer::task);
        QVERIFY(waitUntil([&] { return model.composerKind().has_value(); }));
        QWidget* window = f.window.get();
        QVERIFY(waitUntil([&] {
            QWidget* at = QApplication::focusWidget();
            return at && at->objectName() == u"titleLineEdit"_s;
        }));
        QWidget* picker = nullptr;
        for (int i = 0; i < 8 && !picker; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget()->objectName() == u"projectPickerMenu"_s)
                picker = QApplication::focusWidget();
        }
        QVERIFY(picker);
        QTest::keyClick(picker, Qt::Key_Return);
        auto* layer = window->findChild<QWidget*>(u"menuLayer"_s);
        QVERIFY(layer && layer->isVisible() && !layer->isWindow());
        QVERIFY(QRect(QPoint(), window->size())
                    .contains(QRect(layer->mapTo(window, QPoint()), layer->size())));
        const QStringList entries = accessibleEntries(window);
        QVERIFY2(entries.contains(u"No project"_s) && entries.contains(u"Create New Project…"_s),
                 qPrintable(entries.join(u", "_s)));
        QVERIFY(verifyClean(window, u"project picker open"_s));
        keep(window, u"minimum-picker-"_s + appearance);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !window->findChild<QWidget*>(u"menuLayer"_s); }));
        // Tab goes round the card's controls, never to the dashboard dimmed behind it.
        QWidget* card = f.content().commandCenter()->composerCard();
        QVERIFY(card);
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), i < 6 ? Qt::Key_Tab : Qt::Key_Backtab);
            QVERIFY2(card->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget()->objectName()));
        }
        QVERIFY(model.composerKind().has_value());
        QCOMPARE(QApplication::focusWidget(), picker);
        // The focused control is marked: here the create button, reached with Tab.
        while (QApplication::focusWidget()->objectName() != u"createButton"_s)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        keep(window, u"minimum-focus-"_s + appearance);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !model.composerKind().has_value(); }));
    }
};

WORKLOOM_TEST_MAIN(TestScreenAccess)
#include "tst_screenaccess.moc"
