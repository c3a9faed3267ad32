/*
 * Shows the classic split view in a real window, switches sections by clicks and router requests,
 * and checks which screen and sidebar row result. The split view gets its screens from
 * FixtureScreens, which builds them over the stores of one SectionFixture. Each test fills those
 * stores first, then makes the screens object and the view as locals, so both are gone before
 * cleanup() drops the fixture they refer to. One test walks through the navigation; the other
 * saves pictures at set sizes and appearances.
 */
#include "../sections/SectionsTestData.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "TestMain.h"
#include "classic/ClassicCalendarModel.h"
#include "classic/ClassicClientsModel.h"
#include "classic/ClassicDashboardModel.h"
#include "classic/ClassicDashboardView.h"
#include "classic/ClassicDashboardWidgets.h"
#include "classic/ClassicSplitView.h"
#include "classic/MacCalendarScreen.h"
#include "classic/MacClientsScreen.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyFigures.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace SectionsTestData;
using S = Invoice::InvoiceStatus;

namespace {

// The screens the shell would make, over the fixture's stores: each screen owns its model,
// and a section this test does not build shows its name.
class FixtureScreens final : public ClassicScreens
{
public:
    FixtureScreens(SectionFixture& fixture, DialogService& dialogs)
        : m_fixture(fixture)
        , m_dialogs(dialogs)
    {}

    // The model has to exist before its screen, which takes it by reference, so it starts without
    // a parent and is handed to the screen afterwards. Deleting the screen then deletes the model
    // too, after the screen's own destructor has run.
    QWidget* createScreen(const QString& section, ClassicNavigator* navigator,
                          QWidget* parent) override
    {
        SectionFixture& f = m_fixture;
        DialogService& dialogs = m_dialogs;
        auto& tasks = f.store<TaskStore>();
        auto& invoices = f.store<InvoiceStore>();
        auto& clients = f.store<ClientStore>();
        auto& documents = f.store<DocumentStore>();
        auto& settings = f.store<SettingsStore>();
        if (section == u"Dashboard"_s) {
            // The dashboard model holds this cache by reference, so the cache is made first and
            // then parented to the model. The chain view, model, cache is freed from the top.
            auto* money = new MoneyFiguresCache(invoices, f.store<ExpenseStore>());
            auto* model = new ClassicDashboardModel(tasks, invoices, clients, documents, settings,
                                                    f.router(), *money, f.clock());
            money->setParent(model);
            // Zone and locale are fixed before the view is made, so what it shows does not depend
            // on the settings of the machine running the test.
            model->setTimeZone(london());
            model->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
            auto* view = new ClassicDashboardView(*model, navigator, parent);
            model->setParent(view);
            return view;
        }
        if (section == u"Clients"_s) {
            auto* model = new ClassicClientsModel(clients, invoices, tasks, documents, settings,
                                                  f.router(), f.clock());
            model->setTimeZone(london());
            model->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
            auto* screen = new MacClientsScreen(*model, dialogs, parent);
            model->setParent(screen);
            return screen;
        }
        if (section == u"Calendar"_s) {
            auto* model = new ClassicCalendarModel(f.store<CalendarEventStore>(), tasks, invoices,
                                                   f.router(), f.clock());
            model->setTimeZone(london());
            model->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
            auto* screen = new MacCalendarScreen(*model, clients, dialogs, parent);
            model->setParent(screen);
            return screen;
        }
        // A plain label fails the casts to the three real screens and takes nothing from the
        // router. The last step of the navigation test relies on this for Tasks.
        return new QLabel(section, parent);
    }

private:
    // Both are borrowed and must outlive this object.
    SectionFixture& m_fixture;
    DialogService& m_dialogs;
};

// Gives an empty string when no row is selected, which is how the test recognises a section
// without a row.
QString sidebarHighlight(const ClassicSplitView& view)
{
    const QList<QListWidgetItem*> items = view.sidebar()->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// The screen a switch replaced goes once the event loop runs, as it does between two clicks.
void settle()
{
    // Delivers only pending deleteLater() calls, for all objects. Pointers to a replaced screen
    // dangle after this, so callers must fetch currentScreen() again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void clickRow(ClassicSplitView& view, const QString& name)
{
    QListWidget* sidebar = view.sidebar();
    const QList<QListWidgetItem*> found = sidebar->findItems(name, Qt::MatchExactly);
    // A name without a row clicks nothing and leaves the current screen in place, so the caller
    // has to check the result.
    if (found.isEmpty())
        return;
    // The rectangle is in viewport coordinates, so the click must go to the viewport and not to
    // the list widget itself.
    const QRect rect = sidebar->visualItemRect(found.first());
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, rect.center());
    settle();
}

} // namespace

// The classic split view over real stores with the dashboard, clients and calendar screens:
// switching through the sidebar, the dashboard's buttons and rows, and router requests.
class TestClassicLayout : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    ScriptedDialogService dialogs;

    // Returns the local copy, whose id links tasks and invoices to the client. A refusal only logs
    // a warning.
    Client added(const QString& name)
    {
        const Client made = client(name);
        if (!f->store<ClientStore>().addClient(made))
            qWarning("the fixture's client was refused");
        return made;
    }

    void fill()
    {
        const Client northwind = added(u"Northwind Studio"_s);
        // Added second, yet the Clients screen is expected to open on it: Blue Heron comes before
        // Northwind by name, so the test can tell the default selection from insertion order.
        added(u"Blue Heron Ltd"_s);
        FreelanceTask proofs = task(u"Send the proofs"_s, at(2026, 3, 10, 17), northwind.id);
        // The helper was given only the client's id, so the name is filled in by hand, as for the
        // invoice below.
        proofs.clientName = northwind.name;
        f->store<TaskStore>().addTask(proofs);
        Invoice sent = invoice(northwind.id, 950.40, S::sent);
        sent.clientName = northwind.name;
        sent.dueDate = at(2026, 3, 24);
        if (!f->store<InvoiceStore>().addInvoice(sent))
            qWarning("the fixture's invoice was refused");
        f->store<CalendarEventStore>().addEvent(
            calendarEvent(u"Design review"_s, at(2026, 3, 10, 0), at(2026, 3, 10, 10, 30)));
    }

    static QString shotPath(const QString& name)
    {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        // Does nothing harmful when the folder is already there, so repeated runs write to the
        // same place.
        QDir().mkpath(folder);
        return QDir(folder).filePath(name + u".png"_s);
    }

private slots:
    // Qt Test runs this before each test function and each data row, so fill() meets new stores
    // every time. The dialog service is a member that lives on between tests and must be cleared
    // instead.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        f->store<TaskStore>().setTimeZone(london());
        dialogs.clear();
    }
    void cleanup() { f.reset(); }

    void switchesThroughSidebarButtonsAndRouter()
    {
        fill();
        FixtureScreens screens(*f, dialogs);
        ClassicSplitView view(screens, f->router());
        view.resize(1100, 750);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(qobject_cast<ClassicDashboardView*>(view.currentScreen()));
        QCOMPARE(sidebarHighlight(view), u"Dashboard"_s);

        clickRow(view, u"Calendar"_s);
        QVERIFY(qobject_cast<MacCalendarScreen*>(view.currentScreen()));
        clickRow(view, u"Clients"_s);
        auto* clientsScreen = qobject_cast<MacClientsScreen*>(view.currentScreen());
        QVERIFY(clientsScreen);
        // Runs the event loop until a client is selected, since the selection may arrive after the
        // screen does. The next line dereferences it.
        QTRY_VERIFY(clientsScreen->model().selectedClient());
        QCOMPARE(clientsScreen->model().selectedClient()->name, u"Blue Heron Ltd"_s);
        clickRow(view, u"Dashboard"_s);

        // The Clients panel's "+" switches through the navigator.
        auto* dashboard = qobject_cast<ClassicDashboardView*>(view.currentScreen());
        QVERIFY(dashboard);
        QTest::mouseClick(dashboard->panels().at(3)->addButton(), Qt::LeftButton);
        // This click does not go through clickRow(), so the replaced dashboard has to be removed
        // here.
        settle();
        QVERIFY(qobject_cast<MacClientsScreen*>(view.currentScreen()));
        QCOMPARE(sidebarHighlight(view), u"Clients"_s);

        // A client row goes through the router and opens that client, not the first.
        clickRow(view, u"Dashboard"_s);
        dashboard = qobject_cast<ClassicDashboardView*>(view.currentScreen());
        QAbstractButton* northwindRow = nullptr;
        for (QAbstractButton* row : dashboard->panels().at(3)->rowButtons()) {
            if (row->accessibleName() == u"Northwind Studio"_s)
                northwindRow = row;
        }
        QVERIFY(northwindRow);
        QTest::mouseClick(northwindRow, Qt::LeftButton);
        settle();
        // The split view has used up the section request, and further down the pending client id
        // is empty too, because the Clients screen has taken it.
        QCOMPARE(f->router().requestedSection(), std::nullopt);
        clientsScreen = qobject_cast<MacClientsScreen*>(view.currentScreen());
        QVERIFY(clientsScreen);
        QTRY_VERIFY(clientsScreen->model().selectedClient());
        QCOMPARE(clientsScreen->model().selectedClient()->name, u"Northwind Studio"_s);
        QCOMPARE(f->router().pendingClientId(), std::nullopt);

        // No event loop runs before the checks, so the switch must happen inside this call.
        f->router().setRequestedSection(u"Calendar"_s);
        QVERIFY(qobject_cast<MacCalendarScreen*>(view.currentScreen()));
        QCOMPARE(sidebarHighlight(view), u"Calendar"_s);

        // A section without a row: the dashboard without a navigator. Its "+" and bar do
        // nothing, its rows still switch through the router.
        f->router().setRequestedSection(u"Time"_s);
        dashboard = qobject_cast<ClassicDashboardView*>(view.currentScreen());
        QVERIFY(dashboard);
        QCOMPARE(sidebarHighlight(view), QString());
        QTest::mouseClick(dashboard->panels().at(3)->addButton(), Qt::LeftButton);
        QTest::mouseClick(dashboard->wrenBar(), Qt::LeftButton);
        QCOMPARE(view.selectedSection(), u"Time"_s);
        // Comparing pointers shows that the same dashboard is still there, not a new one built in
        // its place.
        QVERIFY(view.currentScreen() == dashboard);
        // Needs the task from fill(), because first() on an empty list is not allowed.
        QTest::mouseClick(dashboard->panels().at(0)->rowButtons().first(), Qt::LeftButton);
        QCOMPARE(view.selectedSection(), u"Tasks"_s);
        // The id is still pending, unlike the client id earlier, because the label standing in for
        // Tasks never collects it.
        QCOMPARE(f->router().pendingTaskId().has_value(), true);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light, minimum") << u"light"_s << QSize(1100, 750);
        QTest::newRow("dark, minimum") << u"dark"_s << QSize(1100, 750);
        QTest::newRow("light, large") << u"light"_s << QSize(1600, 1000);
        QTest::newRow("dark, large") << u"dark"_s << QSize(1600, 1000);
    }
    void screenshots()
    {
        QFETCH(QString, appearance);
        QFETCH(QSize, size);
        // Set before any widget is made, so the view is built in the appearance under test.
        MacAppearance::shared().setAppearanceRaw(appearance);
        fill();
        FixtureScreens screens(*f, dialogs);
        ClassicSplitView view(screens, f->router());
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (const QString& section : {u"Dashboard"_s, u"Clients"_s, u"Calendar"_s}) {
            view.setSelectedSection(section);
            // Lets posted layout and update events run before the picture is taken.
            QCoreApplication::processEvents();
            const QImage shot = view.grab().toImage();
            // The strings fill %1 and %2, then the numbers fill %3 and %4, giving for example
            // classic-layout-dashboard-light-1100x750.png.
            shot.save(shotPath(u"classic-layout-%1-%2-%3x%4"_s.arg(section.toLower(), appearance)
                                   .arg(size.width())
                                   .arg(size.height())));
            // Samples every fifth pixel both ways; a 1100 by 750 image gives 220 × 150 = 33,000
            // samples. A blank screen would yield a single colour, so needing at least 21 shows
            // that something was drawn without comparing exact pixels.
            QSet<QRgb> colours;
            for (int y = 0; y < shot.height(); y += 5)
                for (int x = 0; x < shot.width(); x += 5)
                    colours.insert(shot.pixel(x, y));
            QVERIFY(colours.size() > 20);
            QCOMPARE(sidebarHighlight(view), section);
        }
        MacAppearance::shared().setAppearanceRaw(u"system"_s);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp and not in a
// header.
WORKLOOM_TEST_MAIN(TestClassicLayout)
#include "tst_classiclayout.moc"
