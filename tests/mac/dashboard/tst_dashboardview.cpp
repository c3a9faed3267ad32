/*
 * Drives the real dashboard view, its rows and the command palette against fixture stores, and
 * checks what a user would see and click. A test fills or changes stores in a SectionFixture,
 * builds a Screen over them, then looks widgets up by object name and reads their text, size and
 * visibility. Store changes travel through the model to the view, so checks that follow one wait
 * with QTRY macros, while clicks and chat switches are mostly checked at once. The fixture has to
 * be declared before the Screen, which borrows its stores, clock and router. The last test also
 * saves pictures and checks that nothing sticks out of the window.
 */
#include "TestMain.h"

#include "PaletteScreen.h"

#include "SectionFixture.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardText.h"
#include "dashboard/DashboardView.h"
#include "dashboard/DashboardWidgets.h"
#include "dashboard/MacCommandPalette.h"
#include "dashboard/PaletteResults.h"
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

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Dates built by viewDate and the model's own zone both use this zone, so a task meant for one
// calendar day cannot slip to its neighbour on a machine set elsewhere.
const QTimeZone viewZone("Europe/London");

// The hour is wall-clock time in viewZone and defaults to mid-morning, away from midnight:
// viewDate(2026, 3, 10, 17) is 17:00 in London on 10 March.
Date viewDate(int y, int m, int d, int h = 10)
{
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, 0), viewZone));
}

// A busy account: overdue and pending money, tasks due around today, documents and events.
void fillBusy(SectionFixture& f)
{
    QList<Client> clients;
    const QStringList names{u"Blue Fern Studio"_s, u"Northwind"_s, u"Harbour & Co"_s,
                            u"Quill Press"_s, u"Atlas"_s};
    // The order of the names matters: the lambdas below pick a client by its index here, so 0 is
    // Blue Fern Studio and 4 is Atlas.
    for (const QString& name : names) {
        Client c;
        c.id = QUuid::createUuid();
        c.name = name;
        QVERIFY(f.store<ClientStore>().addClient(c));
        clients.append(c);
    }
    // The client argument is an index into clients, and a bad one asserts or crashes in at(). A
    // single line item carries the whole amount.
    auto invoice = [&](int client, Invoice::InvoiceStatus status, double amount, Date date) {
        Invoice i;
        i.id = QUuid::createUuid();
        i.clientId = clients.at(client).id;
        i.clientName = clients.at(client).name;
        i.status = status;
        i.date = date;
        i.lineItems.append({QUuid::createUuid(), u"Design"_s, amount});
        QVERIFY(f.store<InvoiceStore>().addInvoice(i));
    };
    using S = Invoice::InvoiceStatus;
    // Months 1 to 3 fall in 2026 and 4 to 12 in 2025, which gives one paid invoice a month from
    // April 2025 to March 2026 without a gap. Amounts cycle between 900 and 1350: month 3 gives
    // 900 + 150 * 3 = 1350, month 4 gives 900.
    for (int m = 1; m <= 12; ++m)
        invoice(m % 5, S::paid, 900 + 150 * (m % 4), viewDate(m <= 3 ? 2026 : 2025, m, 12));
    // One invoice in each unpaid state, each for a different client.
    invoice(1, S::overdue, 640, viewDate(2026, 2, 1));
    invoice(2, S::sent, 1250, viewDate(2026, 3, 2));
    invoice(3, S::draft, 300, viewDate(2026, 3, 8));
    // A negative client index leaves the task without a client, and an empty due date leaves it
    // undated, so the list holds rows with and without a pill or a date.
    auto task = [&](const QString& title, std::optional<Date> due, int client) {
        FreelanceTask t;
        t.id = QUuid::createUuid();
        t.title = title;
        t.dueDate = due;
        if (client >= 0) {
            t.clientId = clients.at(client).id;
            t.clientName = clients.at(client).name;
        }
        f.store<TaskStore>().addTask(t);
    };
    task(u"Send revised logo files"_s, viewDate(2026, 3, 9), 0);
    task(u"Draft the spring campaign brief"_s, viewDate(2026, 3, 10, 17), 1);
    task(u"Call the printer"_s, viewDate(2026, 3, 11), -1);
    task(u"Quarterly VAT check"_s, viewDate(2026, 3, 16), 3);
    task(u"Archive old projects"_s, std::nullopt, -1);
    for (const QString& title :
         {u"Proposal: Northwind rebrand"_s, u"Meeting notes"_s, u"Brief: Atlas site"_s}) {
        StudioDocument d;
        d.id = QUuid::createUuid();
        d.title = title;
        // The age comes from the title's length, so it is the same on every run: 27, 13 and 17
        // characters give 3, 4 and 3 hours before the fixture's clock.
        d.updatedAt = f.clock().now().addingSeconds(-3600.0 * (1 + title.size() % 5));
        // Only the title starting with "Brief" gets a project, so documents with and without one
        // are both drawn.
        d.project =
            title.startsWith(u"Brief") ? std::optional<QString>(u"Website"_s) : std::nullopt;
        f.store<DocumentStore>().addDocument(d);
    }
    CalendarEventItem e;
    e.id = QUuid::createUuid();
    e.title = u"Kick-off"_s;
    // The day and the hour are separate fields: date holds midnight of 10 March, time holds 14:00
    // on that same day.
    e.date = viewDate(2026, 3, 10, 0);
    e.time = viewDate(2026, 3, 10, 14);
    e.clientId = clients.at(4).id;
    f.store<CalendarEventStore>().addEvent(e);
}

// The dashboard's objects wired together as one unit. It borrows the fixture and the appearance,
// so both must outlive it.
struct Screen
{
    // The shared appearance is the default; a test that changes the theme passes its own so the
    // change stays out of the other tests.
    explicit Screen(SectionFixture& f, MacAppearance& appearance = MacAppearance::shared())
        : money(f.store<InvoiceStore>(), f.store<ExpenseStore>())
        , model(f.store<TaskStore>(), f.store<InvoiceStore>(), f.store<ClientStore>(),
                f.store<CalendarEventStore>(), f.store<DocumentStore>(), f.store<SettingsStore>(),
                money, f.clock(),
                [](bool) {
                    // A fixed answer whatever the flag, so streak figures do not depend on the
                    // stored data.
                    return Dashboard::StreakCounts{3, 7};
                })
        , view(model, f.router(), appearance)
    {
        // Must match the zone viewDate uses, or the day a task falls on could differ between the
        // data and the model.
        model.setTimeZone(viewZone);
    }
    // Members are built in this order and destroyed in reverse: the model is given money and the
    // view is given the model, so reordering them would hand over objects not yet built.
    MoneyFiguresCache money;
    DashboardModel model;
    DashboardView view;
};

// Renders the widget into a PNG in a screenshots folder beside the test program, creating the
// folder if needed. The picture is compared with nothing, so a changed look does not fail a test
// here.
void keepShot(QWidget* widget, const QString& name)
{
    const QImage image = widget->grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    QDir().mkpath(folder);
    image.save(folder + u"/"_s + name + u".png"_s);
}

// No descendant of root is cut off by the window's edges.
bool fitsInside(QWidget* root)
{
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Hidden widgets and those with no width draw nothing, so their position does not matter.
        if (!w->isVisibleTo(root) || w->width() == 0)
            continue;
        // A scroll area's content is clipped by its viewport on purpose.
        bool scrolled = false;
        // The walk starts at the parent and stops below root, so a scroll area itself is still
        // checked and only what lies inside it is let off.
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(p) != nullptr;
        if (scrolled)
            continue;
        // Positions are relative to the parent, so they are mapped to root first. In a root 1100
        // wide, a widget at x 1000 with width 120 ends at 1119, past the last column 1099, and
        // fails.
        const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
        if (!root->rect().contains(r)) {
            // The caller only sees false, so the log has to name the widget. The search ends at
            // the first one found.
            qWarning() << "outside:" << w->objectName() << w->metaObject()->className() << r;
            return false;
        }
    }
    return true;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists. Tests
// build their own objects, so they do not depend on the order they run in.
class TestDashboardView : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test and every data row, including one that returned early on a failed
    // check, so a scheme override set by screenshots() does not reach the next.
    void cleanup() { ThemeV2::setSchemeOverride(nullptr, std::nullopt); }

    // A sync that changes the stores reaches the open view in place.
    void storeChangeReachesView()
    {
        SectionFixture f;
        Screen s(f);
        s.view.resize(1100, 750);
        s.view.show();
        // The stores start without tasks, so the hint has to be there before the list is filled.
        auto* hint = findWidget<QLabel>(&s.view, u"emptyHint"_s);
        QVERIFY(hint);
        FreelanceTask t;
        t.id = QUuid::createUuid();
        t.title = u"Arrived by sync"_s;
        // Replaces the whole list in one go, as a sync does, rather than adding a single task.
        f.store<TaskStore>().setTasks({t});
        // The row appears once the event loop has run. It is looked up again on the next line
        // instead of keeping a pointer from an earlier pass.
        QTRY_VERIFY(findWidget<QLabel>(&s.view, u"dashRowTitle"_s) != nullptr);
        QCOMPARE(findWidget<QLabel>(&s.view, u"dashRowTitle"_s)->text(), u"Arrived by sync"_s);
        QCOMPARE(s.model.figures().activeTaskCount, 1);

        // The row opens through the router: the task first, then the section.
        QSignalSpy sections(&s.view, &DashboardView::sectionRequested);
        // An explicit point is used because the row also holds a completion circle with an action
        // of its own, tested further down.
        QTest::mouseClick(findWidget<QWidget>(&s.view, u"dashRow"_s), Qt::LeftButton, {},
                          QPoint(150, 10));
        QCOMPARE(f.router().pendingTaskId(), std::optional<QUuid>(t.id));
        QCOMPARE(f.router().requestedSection(), std::optional<QString>(u"Tasks"_s));

        // The circle ticks it off in the store.
        QTest::mouseClick(findWidget<QWidget>(&s.view, u"completionCircle"_s), Qt::LeftButton);
        QTRY_VERIFY(f.store<TaskStore>().tasks().first().isCompleted);
        // The spy was set up before both clicks, so this covers the row and the circle: neither
        // asks for a section through the view's signal, since the row goes through the router.
        QCOMPARE(sections.count(), 0);

        // Chat mode keeps the side columns' width and swaps the identity group.
        const int centre = findWidget<QWidget>(&s.view, u"dashboardCentreColumn"_s)->width();
        // The width is read just before the switch and compared straight after, with no wait in
        // between.
        s.view.setChatActive(true);
        QCOMPARE(findWidget<QWidget>(&s.view, u"dashboardCentreColumn"_s)->width(), centre);
        QVERIFY(findWidget<QWidget>(&s.view, u"backToDashboardButton"_s)->isVisible());
        QVERIFY(findWidget<QWidget>(&s.view, u"chatHint"_s)->isVisible());
        QVERIFY(!findWidget<QWidget>(&s.view, u"greetingLabel"_s)->isVisible());
        // Dictation's status replaces the ask hint; its failure shows below in amber.
        auto* askHint = findWidget<QLabel>(&s.view, u"chatHintLabel"_s);
        auto* listening = findWidget<GlowDotLine>(&s.view, u"listeningLine"_s);
        auto* dictationError = findWidget<QLabel>(&s.view, u"dictationErrorLabel"_s);
        QVERIFY(askHint->isVisible() && !listening->isVisible() && !dictationError->isVisible());
        // The running flag and the failure text are independent: both can show at once, and an
        // empty text hides the failure line.
        s.view.setDictation(true, u"Microphone unavailable"_s);
        QVERIFY(!askHint->isVisible() && listening->isVisible());
        QCOMPARE(listening->text(), u"Listening. Say what you need, then press Enter."_s);
        QVERIFY(dictationError->isVisible());
        QCOMPARE(dictationError->text(), u"Microphone unavailable"_s);
        s.view.setDictation(false, QString());
        QVERIFY(askHint->isVisible() && !listening->isVisible() && !dictationError->isVisible());
        // With animations off the columns and the orb are at their chat state at once.
        QCOMPARE(s.view.chatProgress(), 1.0);
        QVERIFY(!findWidget<QWidget>(&s.view, u"todayModule"_s)->isVisible());
        QCOMPARE(s.view.orb()->orbSize(), 40.0);
    }

    // While the statement lines could not be read the Money card says its figures lack them;
    // once read, the note goes.
    void moneyCardSaysStatementIncomeIsMissing()
    {
        SectionFixture f;
        Screen s(f);
        s.view.resize(1100, 750);
        s.view.show();
        // A cache that has not been told anything about statement lines counts as complete, so
        // there is no note yet.
        QVERIFY(!findWidget<QLabel>(&s.view, u"moneyMissingLabel"_s));
        // The second argument says whether the lines could be read. An empty list with false means
        // unknown, not zero income.
        s.money.setStatementLines({}, false);
        QLabel* note = nullptr;
        // The assignment inside the check is deliberate: each retry looks the label up afresh, and
        // the one that succeeds leaves its pointer for the next line. The extra parentheses mark
        // it as not a comparison.
        QTRY_VERIFY((note = findWidget<QLabel>(&s.view, u"moneyMissingLabel"_s)));
        QCOMPARE(note->text(), DashboardText::statementIncomeMissing());
        MoneyStatementLine line;
        line.id = QUuid::createUuid();
        // Dated by the fixture's clock so that the line falls in the month the card totals.
        line.date = f.clock().now();
        line.amount = 250;
        line.status = MoneyStatementLine::Status::reconciled;
        line.incomeKind = u"other_business_income"_s;
        s.money.setStatementLines({line}, true);
        QTRY_VERIFY(!findWidget<QLabel>(&s.view, u"moneyMissingLabel"_s));
        // No invoice was added, so the whole £250 comes from the statement line.
        QCOMPARE(s.model.figures().moneyThisMonth, u"£250"_s);
    }

    // With animations on, the chat's columns, orb and insight fade move over time and end
    // where the switched-off path jumps to.
    void motionRunsWhenAnimationsAreOn()
    {
        // Set before the screen is built. The guard puts "off" back on every way out, including a
        // failed check, so later tests still see changes land at once.
        qputenv("WORKLOOM_TEST_ANIMATIONS", "on");
        const auto restore = qScopeGuard([] { qputenv("WORKLOOM_TEST_ANIMATIONS", "off"); });
        SectionFixture f;
        Screen s(f);
        s.view.resize(1100, 750);
        s.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.view));
        auto* today = findWidget<QWidget>(&s.view, u"todayModule"_s);
        auto* back = findWidget<QWidget>(&s.view, u"backToDashboardButton"_s);

        s.view.setChatActive(true);
        // Read with no event loop pass since the switch. A value already at 1 would mean that the
        // change jumped instead of moving.
        QVERIFY(s.view.chatProgress() < 1);
        QVERIFY(today->isVisible());
        QVERIFY(!today->isEnabled()); // a fading column takes no clicks
        QTRY_COMPARE(s.view.chatProgress(), 1.0);
        QVERIFY(!today->isVisible());
        QCOMPARE(s.view.orb()->orbSize(), 40.0);
        QVERIFY(back->isVisible());

        s.view.setChatActive(false);
        // The back button goes at once on leaving chat, while the columns are still moving back.
        QVERIFY(!back->isVisible());
        QTRY_COMPARE(s.view.chatProgress(), 0.0);
        QVERIFY(today->isVisible() && today->isEnabled());
        QCOMPARE(s.view.orb()->orbSize(), 64.0);

        auto* insight = findWidget<GlowDotLine>(&s.view, u"insightLine"_s);
        // False fades the line out and true fades it in. Each fade is checked twice: not yet at
        // its end right after the call, then exactly at its end.
        s.view.setInsight(0, false);
        QVERIFY(insight->lineOpacity() > 0);
        QTRY_COMPARE(insight->lineOpacity(), 0.0);
        s.view.setInsight(1, true);
        QVERIFY(insight->lineOpacity() < 1);
        QTRY_COMPARE(insight->lineOpacity(), 1.0);

        PaletteScreen screen(f);
        screen.palette.show();
        QVERIFY(screen.palette.appearProgress() < 1);
        QTRY_COMPARE(screen.palette.appearProgress(), 1.0);
    }

    // A row short of room narrows its pill, then drops it, before the title is cut.
    void rowTitleBeforePill_data()
    {
        // The expected column names one of three outcomes: "full" is a pill at its preferred
        // width, "narrowed" a visible but different width, "dropped" a hidden pill.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("expected");
        QTest::newRow("room for both") << u"Call the printer"_s << u"Atlas"_s << u"full"_s;
        QTest::newRow("long client narrows")
            << u"Send logo files"_s << u"Northwind Traders International"_s << u"narrowed"_s;
        QTest::newRow("long title drops the pill")
            << u"Draft the spring campaign brief for Northwind"_s << u"Blue"_s << u"dropped"_s;
    }

    void rowTitleBeforePill()
    {
        QFETCH(QString, title);
        QFETCH(QString, pill);
        QFETCH(QString, expected);
        QWidget host;
        DashRowV2::Fields fields;
        fields.title = title;
        fields.circle = true;
        fields.pillText = pill;
        fields.meta = u"tomorrow"_s;
        // The host owns the row and deletes it. The width is fixed at 310 so that the title, pill
        // and caption have to compete for room.
        auto* row = new DashRowV2(fields, &host);
        row->setGeometry(0, 0, 310, row->sizeHint().height());
        host.resize(310, row->height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Delivers layout requests still waiting in the queue, so the widths read below are the
        // settled ones.
        QCoreApplication::sendPostedEvents();
        QLabel* label = row->titleLabel();
        // The width the whole title needs in the label's own font. A narrower label means that the
        // title is cut.
        const int needed = label->fontMetrics().horizontalAdvance(title);
        const bool titleWhole = label->width() >= needed;
        const PillV2* shown = row->pill();
        if (expected == u"dropped"_s) {
            // The title takes the pill's room, the caption still beside it.
            QVERIFY(!shown->isVisible());
            // Even with the pill gone this title may not fit in full, so the test asks for a
            // minimum share of the 310 pixels instead of the whole text.
            QVERIFY2(label->width() >= 170, qPrintable(QString::number(label->width())));
        } else {
            QVERIFY(shown->isVisible());
            QVERIFY2(titleWhole, qPrintable(u"title %1 of %2"_s.arg(label->width()).arg(needed)));
            // Two yes-or-no answers are compared: "full" needs the pill at its preferred width,
            // while "narrowed" needs it to differ.
            QCOMPARE(shown->width() == shown->sizeHint().width(), expected == u"full"_s);
            QVERIFY(label->geometry().right() < shown->geometry().left());
        }
    }

    // The theme button names and does what its press shows: from System, the other of what
    // the desktop shows now, so the first press always changes the look.
    void appearanceToggleNamesWhatItDoes_data()
    {
        // raw is the setting before the click and stored the one after it. The "light" and "dark"
        // rows use the opposite desktop, which shows that an explicit choice ignores it.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("desktopDark");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("stored");
        QTest::newRow("system on a light desktop")
            << u"system"_s << false << u"Switch to dark"_s << u"dark"_s;
        QTest::newRow("system on a dark desktop")
            << u"system"_s << true << u"Switch to light"_s << u"light"_s;
        QTest::newRow("light") << u"light"_s << true << u"Switch to dark"_s << u"dark"_s;
        QTest::newRow("dark") << u"dark"_s << false << u"Switch to light"_s << u"light"_s;
        QTest::newRow("unknown text shows dark")
            << u"auto"_s << false << u"Switch to light"_s << u"light"_s;
    }
    void appearanceToggleNamesWhatItDoes()
    {
        QFETCH(QString, raw);
        QFETCH(bool, desktopDark);
        QFETCH(QString, help);
        QFETCH(QString, stored);
        // The application palette is shared by the whole process, so it is put back however the
        // test ends.
        const QPalette original = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        QPalette desktop = original;
        // The window colour stands for the desktop's scheme: a near-black one reads as dark, a
        // pale one as light. It is set before the view is built so that the first tooltip already
        // reflects it.
        desktop.setColor(QPalette::Window,
                         desktopDark ? QColor(30, 30, 32) : QColor(240, 240, 240));
        QApplication::setPalette(desktop);
        SectionFixture f;
        // A separate object keeps the click below away from the shared appearance. It is declared
        // before the Screen so that it outlives the view using it.
        MacAppearance appearance;
        appearance.setAppearanceRaw(raw);
        Screen s(f, appearance);
        s.view.show();
        auto* toggle = findWidget<SquareControl>(&s.view, u"appearanceToggle"_s);
        QVERIFY(toggle);
        QCOMPARE(toggle->toolTip(), help);
        QCOMPARE(toggle->accessibleName(), help);
        // The icon shows where the press leads, not the present state: a moon while light, a sun
        // while dark.
        QCOMPARE(toggle->symbol(), help == u"Switch to dark"_s ? u"moon"_s : u"sun.max"_s);

        const ColorScheme before = appearance.effectiveScheme();
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(appearance.appearanceRaw(), stored);
        // The stored text alone would not prove a visible change: going from System to "light" on
        // a light desktop would alter the setting and nothing on screen.
        QVERIFY(appearance.effectiveScheme() != before);
        // Now it offers the way back.
        QCOMPARE(toggle->toolTip(),
                 help == u"Switch to dark"_s ? u"Switch to light"_s : u"Switch to dark"_s);
    }

    // Under System the button follows the desktop while it is shown.
    void appearanceToggleFollowsTheDesktop()
    {
        const QPalette original = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        QPalette desktop = original;
        desktop.setColor(QPalette::Window, QColor(240, 240, 240));
        QApplication::setPalette(desktop);
        SectionFixture f;
        MacAppearance appearance;
        appearance.setAppearance(AppAppearance::system);
        Screen s(f, appearance);
        auto* toggle = findWidget<SquareControl>(&s.view, u"appearanceToggle"_s);
        QVERIFY(toggle);
        QCOMPARE(toggle->toolTip(), u"Switch to dark"_s);
        // Only the desktop changes here, and the setting stays on System. The tooltip may follow
        // after an event loop pass, hence the wait.
        desktop.setColor(QPalette::Window, QColor(30, 30, 32));
        QApplication::setPalette(desktop);
        QTRY_COMPARE(toggle->toolTip(), u"Switch to light"_s);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("chat");
        // Two fillings, two schemes and two sizes give 8 rows. The two chat rows after the loops
        // make 10.
        for (bool busy : {false, true}) {
            for (bool dark : {false, true}) {
                for (QSize size : {QSize(1100, 750), QSize(1600, 1000)}) {
                    // The row name ends up in the picture's file name, so it has to be unique:
                    // busy, dark and 1600 by 1000 gives busy-dark-1600x1000.
                    const QString name =
                        (busy ? u"busy-"_s : u"empty-"_s) + (dark ? u"dark-"_s : u"light-"_s)
                        + QString::number(size.width()) + u'x' + QString::number(size.height());
                    QTest::newRow(name.toLatin1().constData()) << busy << dark << size << false;
                }
            }
        }
        for (bool dark : {false, true})
            QTest::newRow(dark ? "chat-dark-1100x750" : "chat-light-1100x750")
                << true << dark << QSize(1100, 750) << true;
    }
    void screenshots()
    {
        QFETCH(bool, busy);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(bool, chat);
        SectionFixture f;
        if (busy)
            fillBusy(f);
        Screen s(f);
        // The busy shots show the Money card while the statement could not be read.
        if (busy)
            s.money.setStatementLines({}, false);
        // Chat mode is set before the window is shown, so the picture has the finished state.
        s.view.setChatActive(chat);
        // The dark chat shot shows dictation running with a failure line, the light one the ask
        // hint.
        if (chat && dark)
            s.view.setDictation(true, u"Dictation stopped: the microphone is not available."_s);
        auto* root = new QWidget;
        root->setObjectName(u"shotRoot"_s);
        // Views first (they read the model), then the model.
        std::unique_ptr<QWidget> owner(root);
        s.view.setParent(root);
        ThemeV2::setSchemeOverride(root, dark ? ColorScheme::dark : ColorScheme::light);
        root->setAutoFillBackground(true);
        // The view is drawn over a plain host, so the host fills itself with the theme's
        // background for the same scheme. Otherwise a dark view could sit on a light window.
        QPalette pal = root->palette();
        pal.setColor(QPalette::Window,
                     ThemeV2::background().resolved(dark ? ColorScheme::dark : ColorScheme::light));
        root->setPalette(pal);
        s.view.setGeometry(0, 0, size.width(), size.height());
        root->resize(size);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        QCoreApplication::processEvents();
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        keepShot(root, u"dashboard-"_s + tag);
        // The result is kept and checked only after the view has been detached. A check that
        // returned here would leave the view as a child of root.
        const bool viewFits = fitsInside(&s.view);
        // The view is a member of the Screen, not a heap object. A parent deletes its children, so
        // it has to leave root before root is destroyed.
        s.view.setParent(nullptr);
        owner.reset();
        QVERIFY(viewFits);
        root = new QWidget;
        owner.reset(root);
        root->resize(size);
        ThemeV2::setSchemeOverride(root, dark ? ColorScheme::dark : ColorScheme::light);
        root->show();

        // Declared after owner, so it is destroyed first and the palette goes before the window it
        // sits in.
        PaletteScreen screen(f, root);
        screen.palette.setGeometry(root->rect());
        screen.palette.show();
        // Typing a letter fills the busy palette with matches; the empty account is pictured with
        // nothing typed.
        if (busy)
            screen.palette.searchField()->setText(u"a"_s);
        QCoreApplication::processEvents();
        keepShot(root, u"palette-"_s + tag);
        QVERIFY(fitsInside(&screen.palette));
    }
};

// Supplies the program's entry point for this class. The .moc include below is needed because a
// Q_OBJECT class is defined in a .cpp file.
WORKLOOM_TEST_MAIN(TestDashboardView)
#include "tst_dashboardview.moc"
