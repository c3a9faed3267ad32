#include "ShellFixture.h"
#include "ShellRecords.h"
#include "TestMain.h"
#include "chat/AskWrenBox.h"
#include "money/MacMoneyV2.h"
#include "sections/ClientsModel.h"
#include "sections/MacClientsScreen.h"
#include "sections/MacClientsV2.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacSectionsV2.h"
#include "tasks/MacEditTaskSheet.h"
#include "ui/MacThemeV2.h"
#include "ui/SheetLayer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace Qt::StringLiterals;

// The keyboard stays with the user's work through the real window: a composer card keeps it
// across section switches, a click beside a card that asked goes on after Discard, a new
// client is the one the Clients section shows, a task sheet a Wren reply opens takes none of
// the keys typed for Wren, and every sheet is named for assistive tools.
class TestKeysWork : public QObject
{
    Q_OBJECT

private:
    ShellFixture f;
    QString startAppearance;

    static QWidget* focused() { return QApplication::focusWidget(); }

    void key(int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* to = focused();
        QTest::keyClick(to ? to : f.window.get(), Qt::Key(keyCode), modifiers);
    }

    qsizetype discardQuestions() const
    {
        return std::count_if(f.dialogs.shown().cbegin(), f.dialogs.shown().cend(),
                             [](const ScriptedDialogService::Shown& shown) {
                                 return shown.kind == u"confirm"
                                        && shown.title == u"Discard your changes?";
                             });
    }

    bool answered() const
    {
        return !f.window->findChild<QObject*>(u"unsavedWorkQuestion"_s, Qt::FindDirectChildrenOnly);
    }

    // The name a screen reader reads for the widget.
    static QString accessibleName(QWidget* widget)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->text(QAccessible::Name) : QString();
    }

    static QAccessible::Role accessibleRole(QWidget* widget)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->role() : QAccessible::NoRole;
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

    // The window as it is now, at its size and at its minimum size, named by appearance.
    void keepLooks(const QString& name)
    {
        if (qEnvironmentVariable("WORKLOOM_SCREENSHOT_DIR").isEmpty())
            return;
        const QString look = MacAppearance::shared().appearanceRaw();
        const QSize size = f.window->size();
        for (const bool minimum : {false, true}) {
            f.window->resize(
                minimum ? f.window->minimumSizeHint().expandedTo(f.window->minimumSize()) : size);
            QCoreApplication::processEvents();
            keep(f.window.get(), name + u'-' + look + (minimum ? u"-min"_s : QString()));
        }
        f.window->resize(size);
        QCoreApplication::processEvents();
    }

    QLineEdit* openTaskComposer()
    {
        key(Qt::Key_N, Qt::ControlModifier);
        MacCommandCenterView* centre = f.content().commandCenter();
        if (!QTest::qWaitFor([&] { return centre->composerCard() != nullptr; }))
            return nullptr;
        auto* title = findNamed<QLineEdit>(centre->composerCard(), u"titleLineEdit"_s);
        if (!title || !QTest::qWaitFor([&] { return focused() == title; }))
            return nullptr;
        return title;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.startServer());
        startAppearance = MacAppearance::shared().appearanceRaw();
    }
    void init()
    {
        f.reset();
        f.dialogs.clear();
    }
    void cleanup()
    {
        f.window.reset();
        SupabaseManager::setBaseURLForTesting(f.server.url());
        MacAppearance::shared().setAppearanceRaw(startAppearance);
    }

    // Ctrl+1–8 and the Go menu switch the section behind an open card, which keeps the
    // keyboard: what is typed next lands in the card, and Keep Editing on a later question
    // brings it back there.
    void composerKeepsTheKeyboard_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("lands");
        QTest::addColumn<QString>("appearance");
        QTest::newRow("Ctrl+2") << u"Ctrl+2"_s << u"Tasks"_s << u"light"_s;
        QTest::newRow("Ctrl+5, light") << u"Ctrl+5"_s << u"Clients"_s << u"light"_s;
        QTest::newRow("Ctrl+5, dark") << u"Ctrl+5"_s << u"Clients"_s << u"dark"_s;
        QTest::newRow("Ctrl+1 back home") << u"Ctrl+4 Ctrl+1"_s << u"home"_s << u"dark"_s;
        QTest::newRow("Go menu by its keys") << u"Alt+G Down Return"_s << u"Tasks"_s << u"light"_s;
    }

    void composerKeepsTheKeyboard()
    {
        QFETCH(QString, way);
        QFETCH(QString, lands);
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        CommandCenterModel* model = f.openSignedIn();
        QVERIFY(model);
        QLineEdit* title = openTaskComposer();
        QVERIFY(title);
        QTest::keyClicks(title, u"Send proofs"_s);

        for (const QString& step : way.split(u' ')) {
            if (step == u"Ctrl+2")
                key(Qt::Key_2, Qt::ControlModifier);
            else if (step == u"Ctrl+5")
                key(Qt::Key_5, Qt::ControlModifier);
            else if (step == u"Ctrl+4")
                key(Qt::Key_4, Qt::ControlModifier);
            else if (step == u"Ctrl+1")
                key(Qt::Key_1, Qt::ControlModifier);
            else if (step == u"Alt+G") {
                key(Qt::Key_G, Qt::AltModifier);
                QTRY_VERIFY(f.window->commands().goMenu()->isVisible());
            } else if (step == u"Down") {
                QTest::keyClick(f.window->commands().goMenu(), Qt::Key_Down);
            } else if (step == u"Return") {
                QTest::keyClick(f.window->commands().goMenu(), Qt::Key_Return);
                QTRY_VERIFY(!f.window->commands().goMenu()->isVisible());
                // The test platform leaves a closed menu the active window.
                f.window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
            }
        }
        const std::optional<QString> section =
            lands == u"home" ? std::nullopt : std::optional<QString>(lands);
        QTRY_COMPARE(model->activeSection(), section);
        QCOMPARE(model->composerKind(), std::optional<QString>(u"Task"_s));
        QTRY_COMPARE(focused(), title);
        if (way == u"Ctrl+5")
            keepLooks(u"keys-card-over-clients"_s);
        QCOMPARE(focused(), title);
        QTest::keyClicks(focused(), u" to Jo"_s);
        QCOMPARE(title->text(), u"Send proofs to Jo"_s);

        // Another composer asks first; Keep Editing brings the keyboard back to the card.
        key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(discardQuestions(), 1);
        QTRY_VERIFY(answered());
        QTRY_COMPARE(focused(), title);
        QTest::keyClicks(focused(), u"!"_s);
        QCOMPARE(title->text(), u"Send proofs to Jo!"_s);
    }

    // A click beside a card is a way out to the control under it: once the card has gone
    // (at once when nothing was typed; after Discard when the card asked), that control does
    // what it does. Keep Editing leaves everything as it was.
    void clickBesideTheCardGoesOn_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("typed, asks") << true;
        QTest::newRow("untouched") << false;
    }

    void clickBesideTheCardGoesOn()
    {
        QFETCH(bool, typed);
        CommandCenterModel* model = f.openSignedIn();
        QVERIFY(model);
        MacCommandCenterView* centre = f.content().commandCenter();
        auto* gear = findNamed<QAbstractButton>(centre->dashboardHost(), u"settingsGear"_s);
        QVERIFY(gear && gear->isVisible());
        QLineEdit* title = openTaskComposer();
        QVERIFY(title);
        if (typed)
            QTest::keyClicks(title, u"Send proofs"_s);
        QWidget* layer = centre->composerLayer();
        QVERIFY(layer);
        const QPoint onGear = layer->mapFromGlobal(gear->mapToGlobal(gear->rect().center()));
        QVERIFY(layer->rect().contains(onGear));
        QVERIFY(!centre->composerCard()->geometry().contains(
            centre->composerCard()->parentWidget()->mapFrom(layer, onGear)));

        if (typed) {
            QTest::mouseClick(layer, Qt::LeftButton, {}, onGear);
            QTRY_COMPARE(discardQuestions(), 1);
            QTRY_VERIFY(answered());
            QCOMPARE(model->composerKind(), std::optional<QString>(u"Task"_s));
            QCOMPARE(model->activeSection(), std::nullopt);
            QCOMPARE(title->text(), u"Send proofs"_s);
            f.dialogs.setNextConfirmation(true);
        }
        QTest::mouseClick(layer, Qt::LeftButton, {}, onGear);
        QTRY_COMPARE(model->composerKind(), std::nullopt);
        QTRY_COMPARE(model->activeSection(), std::optional<QString>(u"Settings"_s));
        QCOMPARE(discardQuestions(), typed ? 2 : 0);
        QVERIFY(f.stores().taskStore().tasks().isEmpty());
    }

    // New Client → Create over the Clients section shows the new client, and its Edit edits
    // that client, not the one shown before, nor one another computer made meanwhile.
    void newClientIsTheOneShown_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<bool>("arrivesMeanwhile");
        QTest::newRow("light") << u"light"_s << false;
        QTest::newRow("dark") << u"dark"_s << false;
        QTest::newRow("a client synced in meanwhile") << u"light"_s << true;
    }

    void newClientIsTheOneShown()
    {
        QFETCH(QString, appearance);
        QFETCH(bool, arrivesMeanwhile);
        MacAppearance::shared().setAppearanceRaw(appearance);
        CommandCenterModel* model = f.openSignedIn();
        QVERIFY(model);
        Client harbour;
        harbour.id = QUuid::createUuid();
        harbour.name = u"Harbour & Pine"_s;
        QVERIFY(f.stores().clientStore.addClient(harbour));
        // Paid work ranks it first, so it is the client shown while none is chosen.
        Invoice paid;
        paid.id = QUuid::createUuid();
        paid.invoiceNumber = 1;
        paid.clientId = harbour.id;
        paid.clientName = harbour.name;
        paid.status = Invoice::InvoiceStatus::paid;
        paid.date = f.stores().clock.now();
        paid.paidAt = paid.date;
        paid.lineItems = {InvoiceLineItem{QUuid::createUuid(), u"Brand refresh"_s, 1200}};
        QVERIFY(f.stores().invoiceStore.addInvoice(paid));
        QWidget* page = ShellRecords::openSection(f, MacSection::clients);
        QVERIFY(page);
        MacClientsV2* clients = nullptr;
        QTRY_VERIFY((clients = page->findChild<MacClientsV2*>()));
        QTRY_COMPARE(clients->model().selected()->id, harbour.id);

        QAction* newClient = f.window->commands().action(u"New Client"_s);
        QVERIFY(newClient);
        newClient->trigger();
        MacCommandCenterView* centre = f.content().commandCenter();
        QTRY_VERIFY(centre->composerCard());
        auto* name = findNamed<QLineEdit>(centre->composerCard(), u"titleLineEdit"_s);
        QVERIFY(name);
        QTRY_COMPARE(focused(), name);
        QTest::keyClicks(name, u"Marlow Bakery Co."_s);
        if (arrivesMeanwhile) {
            // Made later on another computer, as a sync brings it while the card is open.
            Client synced;
            synced.id = QUuid::createUuid();
            synced.name = u"Quayside Studio"_s;
            synced.updatedAt = f.stores().clock.now().addingSeconds(86400);
            QVERIFY(f.stores().clientStore.addClient(synced));
        }
        key(Qt::Key_Return);
        QTRY_COMPARE(model->composerKind(), std::nullopt);
        QCOMPARE(f.stores().clientStore.clients().size(), arrivesMeanwhile ? 3 : 2);

        QTRY_COMPARE(clients->model().selected()->name, u"Marlow Bakery Co."_s);
        QCOMPARE(clients->model().detail()->client.name, u"Marlow Bakery Co."_s);
        if (!arrivesMeanwhile)
            keepLooks(u"keys-new-client-shown"_s);
        clients->editShown();
        MacClientFormSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = clients->editSheet()) && sheet->isVisible());
        auto* field = findNamed<QLineEdit>(sheet, u"nameLineEdit"_s);
        QVERIFY(field);
        QCOMPARE(field->text(), u"Marlow Bakery Co."_s);
        auto* address = findNamed<QLineEdit>(sheet, u"addressLineEdit"_s);
        QVERIFY(address);
        address->setFocus();
        QTest::keyClicks(address, u"1 Mill Lane, Marlow"_s);
        QTest::mouseClick(findNamed<QAbstractButton>(sheet, u"saveButton"_s), Qt::LeftButton);
        QTRY_VERIFY(!clients->editSheet());
        for (const Client& client : f.stores().clientStore.clients()) {
            if (client.name == u"Marlow Bakery Co.")
                QCOMPARE(client.address, u"1 Mill Lane, Marlow"_s);
            else
                QCOMPARE(client.address, QString());
        }
    }

    // Every sheet and question lies in the window as a dialog named for what it is.
    void sheetsAreNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("appearance");
        const QList<std::pair<QString, QString>> sheets{
            {u"the discard question"_s, u"discard"_s},
            {u"the sign-out question"_s, u"sign out"_s},
            {u"Edit Client"_s, u"Edit Client"_s},
            {u"the task sheet"_s, u"Edit Task"_s},
            {u"Edit Expense"_s, u"Edit Expense"_s},
            {u"Money's invoice card"_s, u"Edit Invoice"_s},
            {u"the invoice sheet"_s, u"invoice detail"_s}};
        for (const QString& appearance : {u"light"_s, u"dark"_s}) {
            for (const auto& [row, kind] : sheets) {
                // The questions and the invoice sheet are named by their own headings.
                const QString name = kind == u"discard" ? u"Discard your changes?"_s
                                     : kind == u"sign out" || kind == u"invoice detail" ? QString()
                                                                                        : kind;
                QTest::newRow(qPrintable(row + u", "_s + appearance)) << kind << name << appearance;
            }
        }
    }

    void sheetsAreNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        f.realDialogs = kind == u"discard" || kind == u"sign out";
        CommandCenterModel* model = f.openSignedIn();
        QVERIFY(model);
        QVERIFY(ShellRecords::fill(f));
        QWidget* window = f.window.get();
        if (kind == u"discard") {
            QLineEdit* title = openTaskComposer();
            QVERIFY(title);
            QTest::keyClicks(title, u"Send proofs"_s);
            key(Qt::Key_Escape);
        } else if (kind == u"sign out") {
            QWidget* page = ShellRecords::openSection(f, u"Settings");
            QVERIFY(page);
            // With the backend out of reach a change waits unsent, which signing out asks about.
            SupabaseManager::setBaseURLForTesting(u"http://127.0.0.1:1"_s);
            FreelanceTask task;
            task.id = QUuid::createUuid();
            task.title = u"Send proofs"_s;
            f.stores().taskStore().addTask(task);
            QTRY_VERIFY(!SyncOutbox::shared().ops().isEmpty());
            QAbstractButton* signOut = nullptr;
            QTRY_VERIFY((signOut = ShellRecords::shown<QAbstractButton>(page, u"signOutButton"_s)));
            signOut->click();
        } else if (kind == u"Edit Client") {
            QWidget* page = ShellRecords::openSection(f, MacSection::clients);
            QVERIFY(page);
            MacClientsV2* clients = nullptr;
            QTRY_VERIFY((clients = page->findChild<MacClientsV2*>())
                        && clients->model().selected());
            clients->editShown();
        } else if (kind == u"Edit Task") {
            FreelanceTask task;
            task.id = QUuid::createUuid();
            task.title = u"Send proofs"_s;
            f.stores().taskStore().addTask(task);
            model->setEditingTask(task);
        } else if (kind == u"Edit Expense" || kind == u"Edit Invoice") {
            QVERIFY(ShellRecords::openSection(f, MacSection::money));
            MacMoneyV2* money = nullptr;
            QTRY_VERIFY((money = window->findChild<MacMoneyV2*>()));
            if (kind == u"Edit Expense")
                money->editExpense(f.stores().expenseStore.expenses().first());
            else
                money->editInvoice(f.stores().invoiceStore.invoices().first());
        } else {
            QVERIFY(ShellRecords::openSheet(f, kind).sheet);
        }
        QDialog* sheet = nullptr;
        QTRY_VERIFY((sheet = ShellRecords::topSheet(window)));
        QVERIFY(!sheet->isWindow());
        if (name.isEmpty()) {
            // A question or sheet whose heading is its own: named by its title.
            name = sheet->windowTitle();
            QVERIFY(!name.isEmpty());
            if (auto* heading = sheet->findChild<QLabel*>(u"sheetTitleLabel"_s))
                QCOMPARE(heading->text(), name);
        }
        QCOMPARE(accessibleRole(sheet), QAccessible::Dialog);
        QCOMPARE(accessibleName(sheet), name);
        keepLooks(u"keys-sheet-"_s + QString(kind).replace(u' ', u'-'));
        SupabaseManager::setBaseURLForTesting(f.server.url());
    }

    // A task sheet a Wren reply opens by itself while the user types the next message takes
    // none of those keys: the keyboard stays in the ask field, where the typing goes on,
    // Escape closes the sheet, and Tab moves into it, where typing works as ever.
    void wrenTaskSheetTakesNoKeys_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("appearance");
        QTest::newRow("Escape closes it, light") << u"Escape"_s << u"light"_s;
        QTest::newRow("Tab moves into it, dark") << u"Tab"_s << u"dark"_s;
    }

    void wrenTaskSheetTakesNoKeys()
    {
        QFETCH(QString, then);
        QFETCH(QString, appearance);
        MacAppearance::shared().setAppearanceRaw(appearance);
        QFile script(f.server.dataDir() + u"/wren_script.json"_s);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QJsonDocument(QJsonArray{QJsonObject{
                                       {u"delay_ms"_s, 200},
                                       {u"content"_s, u"On it. [CREATE_TASK: Call Bob]"_s}}})
                         .toJson(QJsonDocument::Compact));
        script.close();
        CommandCenterModel* model = f.openSignedIn();
        QVERIFY(model);
        auto* box = f.content().commandCenter()->findChild<AskWrenBox*>();
        QVERIFY(box);
        ChatInputEdit* ask = box->input();
        ask->setFocus();
        QTest::keyClicks(ask, u"add a task to call Bob"_s);
        QTest::keyClick(ask, Qt::Key_Return);
        MacEditTaskSheet* sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (sheet = f.window->findChild<MacEditTaskSheet*>()) && sheet->isVisible(), 10000);
        auto* title = findNamed<QLineEdit>(sheet, u"titleLineEdit"_s);
        QVERIFY(title);
        QCOMPARE(title->text(), u"Call Bob"_s);
        // The keyboard stays in the ask field; the sheet is named for assistive tools.
        QCOMPARE(focused(), ask);
        QCOMPARE(accessibleName(sheet), u"Edit Task"_s);
        keepLooks(u"keys-wren-task-sheet"_s);
        QCOMPARE(focused(), ask);

        // The user goes on typing for Wren: it lands in the ask field, nothing in the sheet.
        QTest::keyClicks(focused(), u"email Ann"_s);
        key(Qt::Key_Space);
        QVERIFY(sheet->isVisible());
        QCOMPARE(focused(), ask);
        QCOMPARE(ask->toPlainText(), u"email Ann "_s);
        QCOMPARE(title->text(), u"Call Bob"_s);
        for (QLineEdit* field : sheet->findChildren<QLineEdit*>())
            QVERIFY2(!field->text().contains(u"Ann"_s), qPrintable(field->objectName()));
        QCOMPARE(f.stores().taskStore().tasks().size(), 1);
        QCOMPARE(f.stores().taskStore().tasks().first().title, u"Call Bob"_s);

        if (then == u"Escape") {
            key(Qt::Key_Escape);
            QTRY_VERIFY(!f.window->findChild<MacEditTaskSheet*>());
            QCOMPARE(discardQuestions(), 0);
            // The chat and its half-typed message are as they were.
            QCOMPARE(focused(), ask);
            QCOMPARE(ask->toPlainText(), u"email Ann "_s);
        } else {
            key(Qt::Key_Tab);
            QCOMPARE(focused(), title);
            title->selectAll();
            QTest::keyClicks(focused(), u"Call Bob back"_s);
            key(Qt::Key_Return);
            QTRY_VERIFY(!f.window->findChild<MacEditTaskSheet*>());
            QCOMPARE(f.stores().taskStore().tasks().first().title, u"Call Bob back"_s);
        }
        QCOMPARE(f.stores().taskStore().tasks().size(), 1);
    }
};

WORKLOOM_TEST_MAIN(TestKeysWork)
#include "tst_keyswork.moc"
