/*
 * Builds a ClassicSplitView from a ClassicScreens factory and a MacNavRouter, then checks that the
 * selected section, the screen on show and the highlighted sidebar row agree. The factory hands
 * out labels whose object name is the section, so a screen can be told by its name. Sections
 * change by click or key in the sidebar, by a request on the router, by a screen's navigator or by
 * setSelectedSection. Router and screens are declared before the view, so the view built on them
 * is destroyed first.
 */
#include "TestMain.h"
#include "classic/ClassicSplitView.h"
#include "ui/MacNavRouter.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each section's screen is a label naming it; the dashboard keeps its navigator.
class LabelScreens final : public ClassicScreens
{
public:
    // Null when the screen got no navigator and also once that navigator is destroyed, because
    // QPointer clears itself.
    QPointer<ClassicNavigator> lastNavigator;
    int made = 0;

    QWidget* createScreen(const QString& section, ClassicNavigator* navigator,
                          QWidget* parent) override
    {
        ++made;
        lastNavigator = navigator;
        auto* label = new QLabel(section, parent);
        label->setObjectName(section);
        return label;
    }
};

QString shownSection(const ClassicSplitView& view)
{
    return view.currentScreen() ? view.currentScreen()->objectName() : QString();
}

// An empty string means that no row is selected.
QString highlighted(const ClassicSplitView& view)
{
    const QList<QListWidgetItem*> items = view.sidebar()->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

} // namespace

// The classic layout's sidebar and detail area, and how section requests reach it.
class TestClassicSplitView : public QObject
{
    Q_OBJECT

private slots:
    void startsOnTheDashboard()
    {
        MacNavRouter router;
        LabelScreens screens;
        ClassicSplitView view(screens, router);
        QCOMPARE(view.selectedSection(), u"Dashboard"_s);
        QCOMPARE(shownSection(view), u"Dashboard"_s);
        QCOMPARE(highlighted(view), u"Dashboard"_s);
        QVERIFY(screens.lastNavigator);
        // The count takes in the spacer rows 0 and 8.
        QCOMPARE(view.sidebar()->count(), 10);
    }

    void sidebarClicksAndSpacers()
    {
        MacNavRouter router;
        LabelScreens screens;
        ClassicSplitView view(screens, router);
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QListWidget* sidebar = view.sidebar();
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list widget.
        const auto click = [sidebar](int row) {
            const QRect rect = sidebar->visualItemRect(sidebar->item(row));
            QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, rect.center());
        };
        click(2); // Tasks
        QCOMPARE(view.selectedSection(), u"Tasks"_s);
        QCOMPARE(shownSection(view), u"Tasks"_s);
        click(0); // the top spacer
        QCOMPARE(view.selectedSection(), u"Tasks"_s);
        click(8); // the spacer above Settings
        QCOMPARE(view.selectedSection(), u"Tasks"_s);
        click(9);
        QCOMPARE(shownSection(view), u"Settings"_s);
        // Arrow keys move through the sections.
        sidebar->setFocus();
        // From Settings in row 9 a single press passes over the spacer in row 8.
        QTest::keyClick(sidebar, Qt::Key_Up);
        QCOMPARE(view.selectedSection(), u"Wren"_s);
    }

    void routerRequests()
    {
        MacNavRouter router;
        LabelScreens screens;
        ClassicSplitView view(screens, router);
        router.setRequestedSection(u"Wren"_s);
        // The view takes the request and clears it within the setter call, so no event loop has to
        // run.
        QCOMPARE(router.requestedSection(), std::nullopt);
        QCOMPARE(shownSection(view), u"Wren"_s);
        // A section without a row shows the dashboard, whose navigate does nothing.
        router.setRequestedSection(u"Time"_s);
        QCOMPARE(view.selectedSection(), u"Time"_s);
        QCOMPARE(shownSection(view), u"Dashboard"_s);
        QCOMPARE(highlighted(view), QString());
        QVERIFY(!screens.lastNavigator);
        // Choosing Dashboard again gives it back a working navigate.
        view.setSelectedSection(u"Dashboard"_s);
        QVERIFY(screens.lastNavigator);
        screens.lastNavigator->navigate(u"Clients"_s);
        QCOMPARE(shownSection(view), u"Clients"_s);
    }

    void screensStartAfresh()
    {
        MacNavRouter router;
        LabelScreens screens;
        ClassicSplitView view(screens, router);
        QPointer<QWidget> first = view.currentScreen();
        view.setSelectedSection(u"Clients"_s);
        view.setSelectedSection(u"Dashboard"_s);
        // Runs the pending deleteLater calls, which would otherwise wait for an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        // Dashboard, Clients and Dashboard again: a return builds a new screen instead of reusing
        // the old one.
        QCOMPARE(screens.made, 3);
    }
};

WORKLOOM_TEST_MAIN(TestClassicSplitView)
#include "tst_classicsplitview.moc"
