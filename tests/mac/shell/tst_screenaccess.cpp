#include "ScreenAudit.h"
#include "ShellFixture.h"
#include "ShellRecords.h"
#include "TestMain.h"
#include "chat/AssistantText.h"
#include "chat/CommandCenterChat.h"
#include "chat/MacWrenInvoiceResult.h"
#include "models/Uuid.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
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

    // Where a control lies as laid out under root, however far its scroll areas are
    // scrolled.
    static QRect laidOut(const QWidget* widget, const QWidget* root)
    {
        QPoint at;
        for (const QWidget* up = widget; up && up != root; up = up->parentWidget()) {
            const QWidget* parent = up->parentWidget();
            const auto* area =
                parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
            if (!(area && area->viewport() == parent))
                at += up->pos();
        }
        return QRect(at, widget->size());
    }

    static QString describe(const QWidget* widget)
    {
        const QString name = widget->accessibleName();
        return QString::fromLatin1(widget->metaObject()->className()) + u" \""_s
               + widget->objectName() + u"\""_s + (name.isEmpty() ? QString() : u" "_s + name);
    }

    // Tab from the start of root goes through its controls as they are drawn: along a row
    // left to right, then down; up again only into a column further right. Every shown
    // control on the way is reached. Moves the focus.
    static QStringList tabOrderProblems(QWidget* root)
    {
        root->setFocus(Qt::OtherFocusReason);
        QList<QPointer<QWidget>> stops;
        QList<QRect> places;
        for (int i = 0; i < 160; ++i) {
            QWidget* from = QApplication::focusWidget();
            QTest::keyClick(from ? from : root, Qt::Key_Tab);
            QCoreApplication::sendPostedEvents();
            QWidget* now = QApplication::focusWidget();
            if (!now || (now != root && !root->isAncestorOf(now)) || stops.contains(now))
                break;
            stops.append(now);
            places.append(laidOut(now, root));
        }
        QStringList problems;
        for (qsizetype i = 1; i < stops.size(); ++i) {
            const QRect a = places.at(i - 1);
            const QRect b = places.at(i);
            // A control holding others (a row and its buttons) comes before them.
            const bool within = a.contains(b);
            const bool sameRow =
                std::abs(a.center().y() - b.center().y()) < std::min(a.height(), b.height()) / 2;
            const bool backwards =
                !within
                && (b.contains(a)
                    || (sameRow ? b.center().x() < a.center().x()
                                : b.center().y() < a.center().y() && b.left() < a.right()));
            if (backwards && stops.at(i - 1) && stops.at(i))
                problems << describe(stops.at(i - 1)) + u" then "_s + describe(stops.at(i));
        }
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
                && !widget->focusProxy() && widget->width() > 0 && !stops.contains(widget))
                problems << describe(widget) + u": not reached by Tab"_s;
        }
        return problems;
    }

    // The focused node of the tree under root, found by walking down as a screen reader does.
    static QAccessibleInterface* focusedNodeOf(QWidget* root)
    {
        QList<QAccessibleInterface*> open{QAccessible::queryAccessibleInterface(root)};
        for (int guard = 0; guard < 100000 && !open.isEmpty(); ++guard) {
            QAccessibleInterface* at = open.takeFirst();
            if (!at || !at->isValid())
                continue;
            if (at->state().focused && at->object() == QApplication::focusWidget())
                return at;
            for (int i = 0; i < at->childCount(); ++i)
                open << at->child(i);
        }
        return nullptr;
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
        QVERIFY(ShellRecords::fill(f));
        if (section == u"palette"_s)
            f.content().toggleCommandPalette();
        else if (!section.isEmpty())
            f.router->openSection(section);
        if (!composer.isEmpty())
            f.router->openComposer(composer);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        keep(f.window.get(), u"access-"_s + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(verifyClean(f.window.get(), QString::fromLatin1(QTest::currentDataTag())));
        // In a composer card, Tab reads the controls as they are drawn: row by row, and left
        // to right along a row, back round to the first.
        if (!composer.isEmpty()) {
            QWidget* card = f.content().commandCenter()->composerCard();
            QVERIFY(card);
            // A screen reader names the card by its title, as it names a dialog.
            QCOMPARE(QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name),
                     u"New "_s + composer);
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
        // On the home view and in a section page, Tab follows the drawn order.
        if (composer.isEmpty() && section != u"palette"_s) {
            MacCommandCenterView* centre = f.content().commandCenter();
            QWidget* root = section.isEmpty() ? centre->dashboardHost() : centre->sectionPage();
            QVERIFY(root && root->isVisible());
            const QStringList order = tabOrderProblems(root);
            QVERIFY2(order.isEmpty(), qPrintable(u"\n   "_s + order.join(u"\n   "_s)));
        }
    }

    // The Wren message field's focus is marked by a ring on the island's edge, away from the
    // caret (which blinks, and alone is easily missed), in both appearances.
    void wrenFieldShowsItsRing_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    void wrenFieldShowsItsRing()
    {
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        CommandCenterModel& model = signedIn();
        model.finishOnboarding();
        f.router->openSection(MacSection::wren.toString());
        QWidget* field = nullptr;
        QTRY_VERIFY((field = f.window->findChild<QWidget*>(u"messageTextEdit"_s))
                    && field->isVisible());
        QWidget* island = f.window->findChild<QWidget*>(u"inputIsland"_s);
        QVERIFY(island && island->isAncestorOf(field));
        const QRect fieldArea(field->mapTo(island, QPoint()), field->size());
        // The edge only: what lies outside the field itself.
        const auto edge = [&] {
            QImage image = island->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QPainter blank(&image);
            blank.fillRect(fieldArea.adjusted(-2, -2, 2, 2), Qt::black);
            return image;
        };
        f.window->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendPostedEvents();
        const QImage before = edge();
        field->setFocus(Qt::TabFocusReason);
        f.window->setAttribute(Qt::WA_KeyboardFocusChange);
        QCoreApplication::sendPostedEvents();
        const QImage after = edge();
        keep(f.window.get(), u"wren-field-focused-"_s + appearance);
        QCOMPARE(before.size(), after.size());
        int changed = 0;
        for (int y = 0; y < before.height(); ++y) {
            for (int x = 0; x < before.width(); ++x) {
                const QRgb p = before.pixel(x, y);
                const QRgb q = after.pixel(x, y);
                changed += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                                       + std::abs(qBlue(p) - qBlue(q))
                                   >= 60
                               ? 1
                               : 0;
            }
        }
        // A ring round the island changes hundreds of pixels.
        QVERIFY2(changed >= 100, qPrintable(QString::number(changed)));
    }

    // Settings opened from the home view's gear by the keyboard: the page holds the focus, so
    // the first Tab reaches its first control, the Back bar, and the second Sign Out; Escape
    // goes home with the focus on the gear again.
    void settingsByKeyboard()
    {
        CommandCenterModel& model = signedIn();
        model.finishOnboarding();
        MacCommandCenterView* centre = f.content().commandCenter();
        auto* gear = ShellRecords::shown<QAbstractButton>(centre, u"settingsGear"_s);
        QVERIFY(gear);
        ShellRecords::press(gear);
        QVERIFY(
            waitUntil([&] { return centre->sectionPage() && centre->sectionPage()->isVisible(); }));
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), centre->sectionPage());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), u"backButton"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), u"signOutButton"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !model.activeSection().has_value(); }));
        QVERIFY(waitUntil([&] { return QApplication::focusWidget() == gear; }));
    }

    // Each sheet the screens open lies in the window and is read as the rest: its controls
    // named and reached by Tab without leaving it, Escape closes it, and the focus goes back
    // to the control that opened it.
    void sheets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("appearance");
        for (const QString& appearance : {u"light"_s, u"dark"_s})
            for (const QString& kind : ShellRecords::sheetKinds())
                QTest::newRow(qPrintable(kind + u' ' + appearance)) << kind << appearance;
    }

    void sheets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        CommandCenterModel& model = signedIn();
        model.finishOnboarding();
        QVERIFY(ShellRecords::fill(f));
        const ShellRecords::OpenedSheet opened = ShellRecords::openSheet(f, kind);
        QVERIFY(opened.sheet && opened.opener);
        QDialog* sheet = opened.sheet;
        QVERIFY2(!sheet->isWindow(), "a window of its own");
        QCOMPARE(sheet->window(), f.window.get());
        QVERIFY(SheetLayer::of(sheet));
        QCoreApplication::sendPostedEvents();
        QVERIFY(verifyClean(sheet, kind));
        QVERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
        QList<QWidget*> reached;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), i < 20 ? Qt::Key_Tab : Qt::Key_Backtab);
            QWidget* now = QApplication::focusWidget();
            QVERIFY2(sheet->isAncestorOf(now), qPrintable(now ? describe(now) : u"none"_s));
            if (!reached.contains(now))
                reached.append(now);
        }
        QVERIFY(!reached.isEmpty());
        const QStringList unmarked = unmarkedFocus(sheet);
        QVERIFY2(unmarked.isEmpty(), qPrintable(u"\n   "_s + unmarked.join(u"\n   "_s)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !opened.sheet || !opened.sheet->isVisible(); }));
        QVERIFY(waitUntil([&] { return !ShellRecords::topSheet(f.window.get()); }));
        QCOMPARE(QApplication::focusWidget(), opened.opener.data());
        // The section is still open behind it.
        QVERIFY(model.activeSection().has_value());
    }

    // A composer the Money header opens gives the focus back to its button when it closes,
    // by Escape or by its Cancel, so the next Tab goes on from there.
    void composerGivesFocusBack_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("byCancel");
        for (const bool byCancel : {false, true}) {
            const QByteArray how = byCancel ? " by Cancel" : " by Escape";
            QTest::newRow(QByteArray("expense" + how).constData())
                << u"newExpenseButton"_s << u"newInvoiceButton"_s << byCancel;
            QTest::newRow(QByteArray("invoice" + how).constData())
                << u"newInvoiceButton"_s << u"periodMenuButton"_s << byCancel;
        }
    }

    void composerGivesFocusBack()
    {
        QFETCH(QString, opener);
        QFETCH(QString, next);
        QFETCH(bool, byCancel);
        CommandCenterModel& model = signedIn();
        model.finishOnboarding();
        QWidget* page = ShellRecords::openSection(f, MacSection::money);
        QVERIFY(page);
        auto* button = ShellRecords::shown<QAbstractButton>(page, opener);
        QVERIFY(button);
        ShellRecords::press(button);
        MacCommandCenterView* centre = f.content().commandCenter();
        QVERIFY(waitUntil([&] {
            return centre->composerCard() && centre->composerCard()->isVisible()
                   && centre->composerCard()->isAncestorOf(QApplication::focusWidget());
        }));
        if (byCancel) {
            auto* cancel =
                ShellRecords::shown<QAbstractButton>(centre->composerCard(), u"cancelButton"_s);
            QVERIFY(cancel);
            ShellRecords::press(cancel);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QVERIFY(waitUntil([&] { return !model.composerKind().has_value(); }));
        QCOMPARE(QApplication::focusWidget(), button);
        keep(f.window.get(), u"composer-closed-"_s + opener);
        QVERIFY(model.activeSection().has_value());
        QTest::keyClick(button, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }

    // A control reached by Tab from outside a scroll area comes into view: Settings scrolled
    // to its end, Tab from the bar's "← Back" lands on Sign Out at the top of the page.
    void focusScrollsIntoView()
    {
        CommandCenterModel& model = signedIn();
        model.finishOnboarding();
        QWidget* page = ShellRecords::openSection(f, MacSection::settings);
        QVERIFY(page);
        auto* scroll = ShellRecords::shown<QScrollArea>(page, u"settingsScroll"_s);
        auto* back = ShellRecords::shown(page, u"backButton"_s);
        auto* signOut = ShellRecords::shown(page, u"signOutButton"_s);
        QVERIFY(scroll && back && signOut);
        const auto inView = [&] {
            const QRect shown(signOut->mapTo(scroll->viewport(), QPoint()), signOut->size());
            return scroll->viewport()->rect().contains(shown);
        };
        QScrollBar* bar = scroll->verticalScrollBar();
        QVERIFY(waitUntil([&] { return bar->maximum() > 0; }));
        bar->setValue(bar->maximum());
        QVERIFY(!inView());
        back->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(back, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), signOut);
        QTRY_VERIFY(inView());
        keep(f.window.get(), u"settings-sign-out-in-view"_s);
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
        auto* editor = f.window->findChild<QWidget*>(u"chatInvoiceEditor"_s);
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(editor)->text(QAccessible::Name),
                 AssistantText::editInvoiceTitle());
        const QStringList unmarked = unmarkedFocus(f.window.get());
        QVERIFY2(unmarked.isEmpty(), qPrintable(u"\n   "_s + unmarked.join(u"\n   "_s)));
    }

    // In the window, Tab after a result card goes on to the ask field below it and round
    // through named, shown controls only, each the tree's focused node, back to the card
    // after the bar's controls and the conversation; the home view laid out again after a
    // store change keeps it so.
    void chatTabOrderAroundACard()
    {
        QFile script(f.server.dataDir() + u"/wren_script.json"_s);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(
            R"([{"content":"On it. [CREATE_INVOICE: Northwind | 1250 | Spring campaign]"}])");
        script.close();
        CommandCenterModel& model = signedIn();
        model.finishOnboarding();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        CommandCenterChat& chat = f.content().commandCenter()->chat();
        QSignalSpy finished(&chat, &CommandCenterChat::requestFinished);
        chat.sendChat(u"Draft an invoice for Northwind"_s);
        QVERIFY(finished.wait(10000));
        MacWrenResultCard* card = nullptr;
        QVERIFY(waitUntil([&] {
            card = f.window->findChild<MacWrenResultCard*>();
            return card && card->isVisible();
        }));

        // The names met by Tab from the card round to it again.
        const auto round = [&](QStringList& names) {
            card->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* at = QApplication::focusWidget();
                if (!at || at == card)
                    break;
                QAccessibleInterface* node = focusedNodeOf(f.window.get());
                const QString name = node ? node->text(QAccessible::Name) : QString();
                QVERIFY2(node && node->object() == at,
                         qPrintable(describe(at) + u": not the tree's focused node"_s));
                QVERIFY2(!name.isEmpty(), qPrintable(describe(at) + u": no name"_s));
                QVERIFY2(at->isVisible() && !at->visibleRegion().isEmpty(),
                         qPrintable(describe(at) + u": out of sight"_s));
                names << name;
            }
            QCOMPARE(QApplication::focusWidget(), card);
        };
        QStringList names;
        round(names);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(names.mid(0, 4),
                 (QStringList{u"Ask Wren"_s, u"Speak to Wren"_s, u"Send"_s, u"← Dashboard"_s}));
        QCOMPARE(names.mid(names.size() - 2),
                 (QStringList{u"Settings"_s, AssistantText::conversationName()}));

        Client client;
        client.id = Uuid::random();
        client.name = u"Marlow Bakery"_s;
        QVERIFY(f.stores().clientStore.addClient(client));
        QVERIFY(waitUntil([&] {
            auto* clients = f.window->findChild<QWidget*>(u"kpi_clients"_s);
            return clients && clients->accessibleName() == u"clients: 1"_s;
        }));
        QStringList again;
        round(again);
        QVERIFY(names.contains(u"clients: 0"_s));
        names.replace(names.indexOf(u"clients: 0"_s), u"clients: 1"_s);
        QCOMPARE(again, names);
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
