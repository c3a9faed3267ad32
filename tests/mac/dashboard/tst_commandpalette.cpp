/*
 * Checks the command palette at two levels. The Palette functions are called directly on plain
 * lists held in Records, with a fixed day, zone and locale, which pins down what matches, in what
 * order, how many rows are kept and how they read. The widget is then driven through PaletteScreen
 * over a SectionFixture's real stores, for keys, hover, scrolling and changes that arrive while it
 * is open. Choosing a row is checked by what it leaves on the router. In the widget tests the
 * fixture is declared first, so it outlives the palette that uses its stores.
 */
#include "TestMain.h"

#include "PaletteScreen.h"

#include "SectionFixture.h"
#include "dashboard/MacCommandPalette.h"
#include "dashboard/PaletteResults.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Dates are built in this zone and read back in it, so a day made by day() is the same day in a
// row's subtitle.
const QTimeZone paletteZone("Europe/London");

// Uses noon, not midnight, so that an hour's shift cannot move the date: noon on 5 June in London
// is 11:00 UTC, still 5 June.
Date day(int y, int m, int d)
{
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(12, 0), paletteZone));
}

// Holds the lists a query runs over. A test fills the ones it needs and calls in() again after
// each change; the Records object stays alive through each call.
struct Records
{
    QList<FreelanceTask> tasks;
    QList<Client> clients;
    QList<Invoice> invoices;
    QList<StudioDocument> documents;
    QList<CalendarEventItem> events;
    PaletteInputs in() const
    {
        // The values are matched by position, so their order must follow the order PaletteInputs
        // expects. The last one is today's date, whose year decides whether a row's date shows its
        // own.
        return {tasks,
                clients,
                invoices,
                documents,
                events,
                u"£"_s,
                paletteZone,
                QLocale(QLocale::English, QLocale::UnitedKingdom),
                QDate(2026, 3, 10)};
    }
};

// Each task gets its own id, which lets a test tell from the router exactly which row was run.
FreelanceTask paletteTask(const QString& title, bool done = false)
{
    FreelanceTask t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.isCompleted = done;
    return t;
}

Invoice paletteInvoice(int number, double amount, Invoice::InvoiceStatus status, Date date)
{
    Invoice i;
    i.id = QUuid::createUuid();
    i.invoiceNumber = number;
    i.clientName = u"Zed"_s;
    i.status = status;
    i.date = date;
    // The amount goes in as a single line item, so the invoice's total equals the amount passed
    // in.
    i.lineItems.append({QUuid::createUuid(), u"x"_s, amount});
    return i;
}

QStringList titles(const QList<PaletteResult>& rows)
{
    QStringList out;
    for (const PaletteResult& r : rows)
        out << r.title;
    return out;
}

} // namespace

// What the palette lists for a query, what choosing a row asks of the router, and its keys.
class TestCommandPalette : public QObject
{
    Q_OBJECT

private slots:
    void sectionRows_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The sections in the order the palette shows them. A blank query lists them all, whether
        // it is empty or made of spaces and tabs.
        const QStringList all{u"Dashboard"_s, u"Tasks"_s,    u"Studio"_s, u"Money"_s,
                              u"Clients"_s,   u"Calendar"_s, u"Wren"_s,   u"Settings"_s};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("spaces and tabs") << u" \t "_s << all;
        QTest::newRow("trimmed money") << u"  money  "_s << QStringList{u"Money"_s};
        QTest::newRow("dash") << u"dash"_s << QStringList{u"Dashboard"_s};
        QTest::newRow("subtitle never matches") << u"jump"_s << QStringList{};
        QTest::newRow("nothing") << u"qqq"_s << QStringList{};
    }
    void sectionRows()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // With no records at all, the rows can come only from the sections.
        Records r;
        QCOMPARE(titles(Palette::results(query, r.in())), expected);
    }

    // Takes one kind of record at a time and clears the list before the next, so the rows and
    // their limits belong to that kind alone. The queries are chosen so that no section name
    // contains them.
    void recordGroups()
    {
        Records r;
        for (int i = 0; i < 3; ++i)
            r.tasks.append(paletteTask(u"draft open %1"_s.arg(i)));
        // Inserting at the front puts the completed tasks ahead of the open ones, in the order 3,
        // 2, 1, 0, so list order alone would give the wrong answer.
        for (int i = 0; i < 4; ++i)
            r.tasks.insert(0, paletteTask(u"draft done %1"_s.arg(i), true));
        QList<PaletteResult> rows = Palette::results(u"draft"_s, r.in());
        // Open tasks come first, then completed ones fill up to five rows, each group in list
        // order. Of the seven matches, done 1 and done 0 are left out.
        QCOMPARE(titles(rows), (QStringList{u"draft open 0"_s, u"draft open 1"_s, u"draft open 2"_s,
                                            u"draft done 3"_s, u"draft done 2"_s}));
        QCOMPARE(rows.first().icon, u"circle"_s);
        QCOMPARE(rows.last().icon, u"checkmark.circle.fill"_s);
        QCOMPARE(rows.last().subtitle, u"Completed"_s);

        r.tasks.clear();
        // The query 7 is found inside 7, 17 and 70 but not 8. The matches are sorted by date,
        // newest first: 1 March, 1 February, 1 January.
        r.invoices = {paletteInvoice(7, 120.99, Invoice::InvoiceStatus::paid, day(2026, 1, 1)),
                      paletteInvoice(17, -50.5, Invoice::InvoiceStatus::draft, day(2026, 3, 1)),
                      paletteInvoice(70, 5, Invoice::InvoiceStatus::sent, day(2026, 2, 1)),
                      paletteInvoice(8, 5, Invoice::InvoiceStatus::sent, day(2026, 2, 1))};
        rows = Palette::results(u"7"_s, r.in());
        QCOMPARE(titles(rows), (QStringList{u"Invoice #017 — Zed"_s, u"Invoice #070 — Zed"_s,
                                            u"Invoice #007 — Zed"_s}));
        // Amounts lose their pence by cutting, not rounding: -50.5 shows as -50 and 120.99 as 120,
        // where rounding would give 121.
        QCOMPARE(rows.at(0).subtitle, u"£-50 · Draft"_s);
        QCOMPARE(rows.at(2).subtitle, u"£120 · Paid"_s);
        // The zeros in "#007" are added for display. The search looks at the bare number, so
        // typing them finds nothing.
        QVERIFY(Palette::results(u"007"_s, r.in()).isEmpty());

        r.invoices.clear();
        Client c;
        c.id = QUuid::createUuid();
        c.name = u"Northwind"_s;
        c.contactName = u"Ada Byron"_s;
        r.clients = {c};
        // The client is found by its contact's name, in any case, though the row's title is the
        // client's own name.
        rows = Palette::results(u"ada"_s, r.in());
        QCOMPARE(titles(rows), QStringList{u"Northwind"_s});
        QCOMPARE(rows.first().subtitle, u"Ada Byron"_s);

        StudioDocument byText;
        byText.id = QUuid::createUuid();
        byText.title = u"Notes"_s;
        byText.content = u"the quarterly plan"_s;
        // The copy keeps the text "the quarterly plan", so both documents match by content and
        // this one by title as well. It stands second in the list yet must come first in the rows.
        StudioDocument emptyClient = byText;
        emptyClient.id = QUuid::createUuid();
        emptyClient.title = u"Plan B"_s;
        emptyClient.clientName = QString();
        emptyClient.project = u"P"_s;
        emptyClient.updatedAt = Date(10);
        r.clients.clear();
        r.documents = {byText, emptyClient};
        rows = Palette::results(u"plan"_s, r.in());
        QCOMPARE(titles(rows), (QStringList{u"Plan B"_s, u"Notes"_s}));
        QCOMPARE(rows.at(0).subtitle, QString());
        // A document with neither client nor project set falls back to the plain word.
        QCOMPARE(rows.at(1).subtitle, u"Document"_s);

        r.documents.clear();
        for (int i = 0; i < 6; ++i) {
            CalendarEventItem e;
            e.id = QUuid::createUuid();
            e.title = u"Review %1"_s.arg(i);
            // One event a month from 5 January to 5 June, so each has a distinct date to sort by.
            e.date = day(2026, 1 + i, 5);
            if (i == 5)
                e.clientName = u"Zed"_s;
            r.events.append(e);
        }
        rows = Palette::results(u"review"_s, r.in());
        // Events are listed latest first and stop at four, so those of January and February drop
        // out.
        QCOMPARE(titles(rows),
                 (QStringList{u"Review 5"_s, u"Review 4"_s, u"Review 3"_s, u"Review 2"_s}));
        // June 2026 is in the same year as the fixed today, so the date is written without a year.
        QCOMPARE(rows.first().subtitle, u"5 Jun · Zed"_s);
        QCOMPARE(rows.first().section, u"Calendar"_s);
    }

    void taskSubtitles()
    {
        const QLocale en(QLocale::English, QLocale::UnitedKingdom);
        FreelanceTask t = paletteTask(u"t"_s);
        QCOMPARE(Palette::taskSubtitle(t, paletteZone, QDate(2026, 3, 10), en), QString());
        t.dueDate = day(2026, 3, 5);
        t.clientName = u"Acme"_s;
        QCOMPARE(Palette::taskSubtitle(t, paletteZone, QDate(2026, 3, 10), en),
                 u"Due 5 Mar · Acme"_s);
        // Completion replaces the due part and leaves the client: the due date is still set on the
        // task but no longer shown.
        t.isCompleted = true;
        QCOMPARE(Palette::taskSubtitle(t, paletteZone, QDate(2026, 3, 10), en),
                 u"Completed · Acme"_s);
    }

    void actions()
    {
        MacNavRouter router;
        Records r;
        FreelanceTask t = paletteTask(u"Fix"_s);
        r.tasks = {t};
        const PaletteResult row = Palette::results(u"fix"_s, r.in()).first();
        QStringList order;
        connect(&router, &MacNavRouter::pendingTaskIdChanged, this, [&] { order << u"task"_s; });
        connect(&router, &MacNavRouter::requestedSectionChanged, this,
                [&] { order << u"section"_s; });
        Palette::activate(row, router);
        QCOMPARE(router.pendingTaskId(), std::optional<QUuid>(t.id));
        QCOMPARE(router.requestedSection(), std::optional<QString>(u"Tasks"_s));
        // The task id must be in place before the section changes, so that a view opened by the
        // section change can already find which task to show.
        QCOMPARE(order, (QStringList{u"task"_s, u"section"_s}));
        // Counting from zero, entry 6 is Wren. A plain section row sets the requested section.
        Palette::activate(Palette::navigationResults().at(6), router);
        QCOMPARE(router.requestedSection(), std::optional<QString>(u"Wren"_s));
    }

    // Keys on the real widget: no wrap, Return runs the selection, typing resets it, hover
    // selects, and the list follows a store change while open.
    void keyboard()
    {
        SectionFixture f;
        PaletteScreen screen(f);
        PaletteModel& model = screen.model;
        MacCommandPalette& palette = screen.palette;
        palette.show();
        QVERIFY(QTest::qWaitForWindowExposed(&palette));
        QLineEdit* field = palette.searchField();
        QTRY_VERIFY(field->hasFocus());
        // The field is empty, so these are the eight section rows, with the first selected.
        QCOMPARE(palette.rowWidgets().size(), 8);
        QVERIFY(palette.rowWidgets().first()->isSelected());

        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(model.selectedIndex(), 0);
        for (int i = 0; i < 9; ++i)
            QTest::keyClick(field, Qt::Key_Down);
        // Seven of the nine presses reach the last of the eight rows; the other two must stay
        // there and not wrap to the top.
        QCOMPARE(model.selectedIndex(), 7);
        QCOMPARE(field->cursorPosition(), 0);

        QTest::mouseMove(palette.rowWidgets().at(2));
        // Hover reaches the row through the event loop, so this waits for the selection to follow.
        // Typing then has to bring it back from 2 to 0.
        QTRY_COMPARE(model.selectedIndex(), 2);
        QTest::keyClicks(field, u"s"_s);
        QCOMPARE(model.selectedIndex(), 0);

        QSignalSpy closed(&palette, &MacCommandPalette::closeRequested);
        field->setText(u"zzz-nothing"_s);
        QVERIFY(findWidget<QWidget>(&palette, u"paletteEmptyState"_s)->isVisible());
        QTest::keyClick(field, Qt::Key_Return);
        // With no rows there is nothing to run, so Return must leave the palette open.
        QCOMPARE(closed.count(), 0);

        // A task arrives while the palette is open.
        FreelanceTask t = paletteTask(u"zzz-nothing here"_s);
        // The title contains the text already in the field, so the open list has to go from no
        // rows to one without any typing.
        f.store<TaskStore>().addTask(t);
        QTRY_COMPARE(palette.rowWidgets().size(), 1);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(f.router().pendingTaskId(), std::optional<QUuid>(t.id));

        // A click on the dimmed area closes without running anything.
        QTest::mouseClick(&palette, Qt::LeftButton, {}, QPoint(20, 700));
        // The spy counts over the whole test: one close from Return, a second from this click.
        QCOMPARE(closed.count(), 2);
    }

    // Typing on after the list empties: the text always quotes the field as typed.
    void emptyTextFollowsTheField()
    {
        SectionFixture f;
        PaletteScreen screen(f);
        MacCommandPalette& palette = screen.palette;
        palette.show();
        QVERIFY(QTest::qWaitForWindowExposed(&palette));
        QLineEdit* field = palette.searchField();
        QTRY_VERIFY(field->hasFocus());
        auto* text = findWidget<QLabel>(&palette, u"paletteEmptyText"_s);
        QVERIFY(text);
        // The leading blank is ignored when matching but kept in the quoted text.
        QTest::keyClicks(field, u" z"_s);
        QVERIFY(text->isVisible());
        QCOMPARE(text->text(), u"No results for \" z\""_s);
        // The list is empty before and after these keys, so the text has to follow the field
        // itself and not a change in the rows.
        QTest::keyClicks(field, u"zz"_s);
        QCOMPARE(text->text(), u"No results for \" zzz\""_s);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(text->text(), u"No results for \" zz\""_s);
    }

    void scrollsToSelection()
    {
        SectionFixture f;
        // Five each of tasks, clients and documents, all matching "row", make fifteen rows, which
        // is more than the list can show at once.
        for (int i = 0; i < 5; ++i) {
            f.store<TaskStore>().addTask(paletteTask(u"row %1"_s.arg(i)));
            Client c;
            c.id = QUuid::createUuid();
            c.name = u"row client %1"_s.arg(i);
            QVERIFY(f.store<ClientStore>().addClient(c));
            StudioDocument d;
            d.id = QUuid::createUuid();
            d.title = u"row doc %1"_s.arg(i);
            f.store<DocumentStore>().addDocument(d);
        }
        PaletteScreen screen(f);
        MacCommandPalette& palette = screen.palette;
        palette.show();
        QVERIFY(QTest::qWaitForWindowExposed(&palette));
        palette.searchField()->setText(u"row"_s);
        QCoreApplication::processEvents();
        QCOMPARE(palette.rowWidgets().size(), 15);
        // The list stands at its greatest height, so the remaining rows can be reached only by
        // scrolling.
        QCOMPARE(palette.list()->height(), MacCommandPalette::listMaxHeight);
        for (int i = 0; i < 14; ++i)
            QTest::keyClick(palette.searchField(), Qt::Key_Down);
        QScrollBar* bar = palette.list()->verticalScrollBar();
        // Fourteen presses select the last row, and the list must have scrolled to follow it. The
        // message gives the scroll range, which tells a list that did not follow from one with
        // nothing to scroll.
        QVERIFY2(bar->value() > 0, qPrintable(u"range %1"_s.arg(bar->maximum())));
    }

    // Task and event rows of other years, typed for, at the window's minimum size in both
    // appearances: the dates carry their years.
    void yearsInRows_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void yearsInRows()
    {
        QFETCH(bool, dark);
        SectionFixture f;
        // Adds the task through the real store, so the rows pass through the model as they would
        // in use.
        const auto dueTask = [&](const QString& title, Date due, const QString& client) {
            FreelanceTask t = paletteTask(title);
            t.dueDate = due;
            t.clientName = client;
            f.store<TaskStore>().addTask(t);
        };
        dueTask(u"Review the annual accounts"_s, day(2027, 1, 14), u"Northwind Studio"_s);
        dueTask(u"Review last year's VAT"_s, day(2025, 11, 3), u"Harbour & Fir"_s);
        // The one date in the clock's own year, 2026, so its row must show no year while the other
        // three do.
        dueTask(u"Review the spring brief"_s, day(2026, 3, 20), u"Birch"_s);
        CalendarEventItem call;
        call.id = QUuid::createUuid();
        call.title = u"Review call"_s;
        call.date = day(2025, 12, 18);
        call.clientName = u"Harbour & Fir"_s;
        f.store<CalendarEventStore>().addEvent(call);

        QWidget host;
        paintAsWindow(host, dark ? ColorScheme::dark : ColorScheme::light);
        host.resize(1100, 750);
        // Built after the host and before it is shown: the palette then appears along with its
        // parent and is destroyed before it.
        PaletteScreen screen(f, &host);
        screen.model.setTimeZone(paletteZone);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        screen.palette.searchField()->setText(u"review"_s);
        // The palette animates in, and the picture taken below needs it fully drawn.
        QTRY_COMPARE(screen.palette.appearProgress(), 1.0);
        QStringList subtitles;
        for (const PaletteResult& row : screen.model.rows())
            subtitles << row.subtitle;
        // Sorting makes the check independent of row order. It compares text, not dates, so "Due
        // 20 Mar" comes before "Due 3 Nov".
        subtitles.sort();
        QCOMPARE(
            subtitles,
            (QStringList{u"18 Dec 2025 · Harbour & Fir"_s, u"Due 14 Jan 2027 · Northwind Studio"_s,
                         u"Due 20 Mar · Birch"_s, u"Due 3 Nov 2025 · Harbour & Fir"_s}));
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        // A folder that could not be made shows up here, since saving the picture then fails.
        QVERIFY(host.grab().toImage().save(
            folder + (dark ? u"/palette-years-dark.png"_s : u"/palette-years-light.png"_s)));
    }
};

WORKLOOM_TEST_MAIN(TestCommandPalette)
#include "tst_commandpalette.moc"
