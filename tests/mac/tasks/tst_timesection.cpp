/*
 * Drives the time section of the app end to end: from a seeded file of time entries through the
 * store and the list model to the rows, totals, invoices and widgets a user sees. A typical test
 * writes its entries with seed(), builds a TimeModel or a whole MacTimeV2 screen on top, then
 * compares texts, row order and stored records. The order matters, since the time store reads its
 * file when first used, so seed() has to run before time(), makeModel() or makeScreen(). The
 * fixture holds the stores, the router and a settable clock, which stands at 10:00 on Tuesday 10
 * March 2026 in London unless a test moves it. Expected amounts are written out by hand or worked
 * out digit by digit, so they do not lean on the code under test.
 */
#include "TestMain.h"

#include "ScreenAudit.h"
#include "ScriptedDialogService.h"
#include "TasksTestSupport.h"
#include "invoices/MacInvoicePDF.h"
#include "models/JsonCoding.h"
#include "stores/ClientStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/SettingsStore.h"
#include "stores/TimeTrackingStore.h"
#include "tasks/MacTimeV2.h"
#include "tasks/MacTimerWidget.h"
#include "tasks/TimeBilling.h"
#include "tasks/TimeList.h"
#include "tasks/TimeModel.h"
#include "tasks/TimeText.h"
#include "tasks/TimerModel.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;
using namespace TasksTest;

namespace {

// Builds a finished entry whose date and start are the same instant and whose end lies its
// duration later, so the three times and the duration agree. With the defaults it has neither rate
// nor client, which keeps it out of "Ready to bill" even though it is marked billable. Tests that
// need a running entry pass 0 seconds and set isRunning themselves.
TimeEntry logged(const QString& description, Date date, double seconds,
                 std::optional<double> rate = std::nullopt, bool billable = true,
                 std::optional<QUuid> clientId = std::nullopt,
                 std::optional<QString> clientName = std::nullopt)
{
    TimeEntry e;
    // A fresh id for each entry lets tests look a row up with rowOf() and delete or update exactly
    // that entry.
    e.id = QUuid::createUuid();
    e.description = description;
    e.date = date;
    e.startTime = date;
    e.endTime = date.addingSeconds(seconds);
    e.duration = seconds;
    e.hourlyRate = rate;
    e.isBillable = billable;
    e.clientId = clientId;
    e.clientName = clientName;
    return e;
}

// Turns a wall clock reading in London into an instant, so a test can name a local day and time
// without working out whether summer time applies.
Date londonAt(QDate day, QTime time)
{
    return Date::fromDateTime(QDateTime(day, time, london()));
}

// "a.bcd" × "e.fg" digit by digit, rounded half up to two places, written with two: the
// pence an invoice line of those hours and that rate must come to.
QString penceOf(const QString& hours, const QString& rate)
{
    // Strips the point and returns the bare digits, reporting through places how many stood after
    // it. "62.125" gives 6 2 1 2 5 and 3 places; "60" has no point and gives 0 places.
    const auto digits = [](const QString& number, int& places) {
        const qsizetype dot = number.indexOf(u'.');
        places = dot < 0 ? 0 : int(number.size() - dot - 1);
        std::vector<int> out;
        for (QChar c : number) {
            if (c != u'.')
                out.push_back(c.unicode() - u'0');
        }
        return out;
    };
    int hourPlaces = 0;
    int ratePlaces = 0;
    const std::vector<int> a = digits(hours, hourPlaces);
    const std::vector<int> b = digits(rate, ratePlaces);
    // A product of m digits and n digits never has more than m + n digits, so the array has room
    // for the last carry at index 0.
    std::vector<int> product(a.size() + b.size(), 0);
    // Long multiplication with the carries left for later: digit i times digit j lands in column i
    // + j + 1, counted from the left.
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;)
            product[i + j + 1] += a[i] * b[j];
    }
    // Carries run from the last column to the first, leaving a single digit in each. For 1.4167
    // times 60 the columns become 0 8 5 0 0 2 0, with 4 places after the point.
    for (size_t k = product.size(); k-- > 1;) {
        product[k - 1] += product[k] / 10;
        product[k] %= 10;
    }
    // Cut to two places, then add a penny when the first digit cut is 5 or more.
    int places = hourPlaces + ratePlaces;
    // Fewer than two places are filled up with zeros, so 1.0 times 150 goes from one place to two
    // and nothing is cut below.
    for (; places < 2; ++places)
        product.push_back(0);
    // Drops the digits beyond the second place. From 0 8 5 0 0 2 0 with 4 places, the last two go
    // and 0 8 5 0 0 stays; the first digit cut is 2, so no penny is added and the text ends as
    // 85.00.
    std::vector<int> kept(product.begin(), product.end() - (places - 2));
    if (places > 2 && product[product.size() - size_t(places - 2)] >= 5) {
        size_t k = kept.size();
        // Adds the penny and carries it left through nines, stopping at the first digit that does
        // not reach ten. For 0.0003 times 150 the digits are 0 0 0 0 0 4 5 0; the cut starts at
        // the 5, so the 4 becomes 5 and the result is 0.05.
        while (k-- > 0 && ++kept[k] == 10)
            kept[k] = 0;
    }
    QString text;
    for (int d : kept)
        text += QChar(u'0' + d);
    text.insert(text.size() - 2, u'.');
    // Leading zeros go until four characters are left, which keeps the single zero before the
    // point in amounts below one, as in 0.05.
    while (text.size() > 4 && text.startsWith(u'0'))
        text.remove(0, 1);
    return text;
}

} // namespace

// Qt Test runs init() before and cleanup() after every test function, and again for every row of
// its _data table, so each row begins with new stores and an empty audit log. The scripted dialogs
// and the two client ids live as long as the test object and are shared by all of them.
class TestTimeSection : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Built on the fixture's folder and clock, so it must be destroyed before the fixture.
    std::unique_ptr<MoneyAuditLog> audit;
    ScriptedDialogService dialogs;
    const QUuid acme = QUuid::createUuid();
    const QUuid birch = QUuid::createUuid();

    // The time file as the store reads it at start: entries are written before first use.
    void seed(const QList<TimeEntry>& entries)
    {
        // Uses the app's own JSON coding, so the file has the shape the store expects when it
        // loads. A QVERIFY that fails here returns from this helper and not from its caller,
        // though the test is still marked as failed.
        const Result<QByteArray> text = Json::encodeArrayText(entries);
        QVERIFY(text.hasValue());
        QFile file(f->path(u"time_entries.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(*text), text->size());
    }

    // Every access to the time store goes through here, so its days are counted in London whatever
    // zone the machine is set to. The first call opens the store and reads the seeded file;
    // entries seeded later would not be seen.
    TimeTrackingStore& time()
    {
        TimeTrackingStore& store = f->store<TimeTrackingStore>();
        store.setTimeZone(london());
        return store;
    }

    // A model without any widgets, for tests that only read rows, totals or invoices. Zone and
    // locale are fixed after construction, because headings such as "Tue 3 Mar" would otherwise
    // depend on the machine.
    std::unique_ptr<TimeModel> makeModel()
    {
        auto model =
            std::make_unique<TimeModel>(time(), f->store<ClientStore>(), f->store<InvoiceStore>(),
                                        f->store<SettingsStore>(), f->router(), *audit, f->clock());
        model->setZone(london());
        model->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        return model;
    }

    // The whole section in a shown window, since several tests ask whether a widget is visible and
    // that is only true once its window has been shown. It gets the same zone and locale as
    // makeModel(). The size of 1100 by 750 is the one screenshots() checks and the layout tests
    // start from.
    std::unique_ptr<MacTimeV2> makeScreen()
    {
        auto screen = std::make_unique<MacTimeV2>(
            TimeSectionStores{time(), f->store<ClientStore>(), f->store<InvoiceStore>(),
                              f->store<SettingsStore>(), f->router(), *audit, f->preferences(),
                              f->clock()},
            dialogs);
        screen->model().setZone(london());
        screen->model().setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        screen->resize(1100, 750);
        screen->show();
        return screen;
    }

    // Flattens the rows into one list of texts, with "# " before each day heading, so that a
    // single comparison checks grouping, order and titles together. The mark also keeps a heading
    // apart from an entry of the same title.
    static QStringList rowTitles(const TimeModel& model)
    {
        QStringList out;
        for (const TimeListRow& row : model.rows())
            out << (row.kind == TimeListRow::Kind::day ? u"# "_s + row.title() : row.title());
        return out;
    }

    // A client with three hours at 50 and one with 1.5 hours at 60, both ready to bill.
    QList<TimeEntry> billableWeek()
    {
        // Birch is worth 1.5 hours at 60, which is 90, and Acme 2 hours and 1 hour at 50, which is
        // 150, so the total is 240. Birch stands first in the store but second by amount. Acme's
        // two entries carry different client names under one id and must still make one client.
        // Tests rely on index 1 being "Wireframes", worth 100.
        return {logged(u"Logo"_s, at(-5, QTime(9, 0)), 5400, 60.0, true, birch, u"Birch"_s),
                logged(u"Wireframes"_s, at(-1, QTime(14, 0)), 7200, 50.0, true, acme, u"Acme"_s),
                logged(QString(), at(-7, QTime(11, 0)), 3600, 50.0, true, acme, u"Acme Ltd"_s)};
    }

private slots:
    // The audit log needs the fixture's folder and clock, so the fixture comes first. Pounds are
    // set here because nearly all expected amounts are written with that sign.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        audit = std::make_unique<MoneyAuditLog>(f->folder(), f->clock());
        f->store<SettingsStore>().setCurrency(u"GBP (\u00A3)"_s);
    }
    // The reverse order of init(): the log lets go of the fixture's clock before the fixture is
    // gone.
    void cleanup()
    {
        audit.reset();
        f.reset();
    }

    // Durations are cut down to whole minutes, not rounded: 3599 seconds read 59m, and 7500.9
    // seconds are 2 hours, 5 minutes and a fraction that is dropped. Hours do not turn into days,
    // so 90060 seconds read 25h 1m. Values that are not finite read 0m.
    void hoursLabel_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 seconds") << 59.0 << u"0m"_s;
        QTest::newRow("just under an hour") << 3599.0 << u"59m"_s;
        QTest::newRow("an hour") << 3600.0 << u"1h 0m"_s;
        QTest::newRow("fraction dropped") << 7500.9 << u"2h 5m"_s;
        QTest::newRow("25 hours 1 minute") << 90060.0 << u"25h 1m"_s;
        QTest::newRow("not a number") << std::nan("") << u"0m"_s;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << u"0m"_s;
    }
    void hoursLabel()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(TimeModel::hoursLabel(seconds), text);
    }

    // Finished entries by calendar day in London, newest day first, store order within a day;
    // a running entry is listed nowhere and counts in no total.
    void groupsByCalendarDay()
    {
        // Started half an hour before the clock's 10:00, so the today total would be too high if
        // running time were counted.
        TimeEntry running = logged(u"Running"_s, at(0, QTime(9, 30)), 0);
        running.isRunning = true;
        // The store order is mixed on purpose for the check: "Late call" and "Early" sit at the
        // two ends of yesterday, 23:30 and 00:05, and "Standup" is ten minutes into today. Within
        // a day the rows keep this order and are not sorted by time.
        seed({running, logged(u"Review"_s, at(0, QTime(8, 0)), 1800),
              logged(u"Old"_s, at(-7, QTime(23, 59)), 60),
              logged(u"Late call"_s, at(-1, QTime(23, 30)), 600),
              logged(u"Standup"_s, at(0, QTime(0, 10)), 900),
              logged(u"Early"_s, at(-1, QTime(0, 5)), 1200)});
        auto model = makeModel();
        QCOMPARE(rowTitles(*model),
                 (QStringList{u"# Today"_s, u"Review"_s, u"Standup"_s, u"# Yesterday"_s,
                              u"Late call"_s, u"Early"_s, u"# Tue 3 Mar"_s, u"Old"_s}));
        // 1800 and 900 seconds make 45 minutes. With yesterday's 600 and 1200 seconds the week
        // comes to 1h 15m.
        QCOMPARE(model->todayText(), u"45m"_s);
        // The week starts on Monday 9 March in en_GB; the system locale decides it in the store.
        QVERIFY(model->weekText() == u"1h 15m"_s || model->weekText() == u"1h 5m"_s);
    }

    // The pointer over a day heading draws no hover band: only entries are rows to point at.
    // A day's heading and an invoice line made from time write a day of another year with
    // its year, judged against the clock's day in London.
    void daysOfAnotherYearShowTheirYear_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("line");
        const QDate march10(2026, 3, 10);
        QTest::newRow("this year")
            << march10 << QDate(2026, 1, 21) << u"Wed 21 Jan"_s << u"21 Jan"_s;
        QTest::newRow("last year")
            << march10 << QDate(2025, 1, 21) << u"Tue 21 Jan 2025"_s << u"21 Jan 2025"_s;
        QTest::newRow("next year")
            << march10 << QDate(2027, 1, 21) << u"Thu 21 Jan 2027"_s << u"21 Jan 2027"_s;
        // The heading prefers "Yesterday" to a date, while the invoice line has no such word and
        // writes the year, because an invoice is read on other days too.
        QTest::newRow("31 Dec seen on 1 Jan")
            << QDate(2027, 1, 1) << QDate(2026, 12, 31) << u"Yesterday"_s << u"31 Dec 2026"_s;
        QTest::newRow("1 Jan seen on 31 Dec")
            << QDate(2026, 12, 31) << QDate(2027, 1, 1) << u"Fri 1 Jan 2027"_s << u"1 Jan 2027"_s;
        QTest::newRow("29 Dec seen on 31 Dec")
            << QDate(2026, 12, 31) << QDate(2026, 12, 29) << u"Tue 29 Dec"_s << u"29 Dec"_s;
    }
    void daysOfAnotherYearShowTheirYear()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, day);
        QFETCH(QString, heading);
        QFETCH(QString, line);
        // The clock stands at 00:30 and the entry at 23:00, so 31 December seen on 1 January is
        // only an hour and a half back and still belongs to another day and another year.
        f->clock().set(londonAt(today, QTime(0, 30)));
        seed({logged(u"Work"_s, londonAt(day, QTime(23, 0)), 3600, 60.0, true, acme, u"Acme"_s)});
        auto model = makeModel();
        QCOMPARE(rowTitles(*model), (QStringList{u"# "_s + heading, u"Work"_s}));
        // Billing the single entry gives the line text to compare with; the same day has to follow
        // the year rule both in the heading and on the invoice.
        const std::optional<QUuid> id = model->invoice(acme);
        QVERIFY(id);
        QCOMPARE(f->store<InvoiceStore>().invoice(*id)->lineItems.first().description,
                 u"Work \u00B7 "_s + line + u" \u00B7 1.0h @ \u00A360"_s);
    }

    void dayHeadingHasNoHoverBand()
    {
        seed({logged(u"Review"_s, at(0, QTime(8, 0)), 1800)});
        auto screen = makeScreen();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QListView* list = screen->listView();
        QCOMPARE(screen->listModel().rowCount(), 2);
        // Paints one row through the list's own delegate into an image, with the hover flag set by
        // hand, so the result does not depend on where the real pointer is.
        const auto paintRow = [&](int row, bool hovered) {
            const QModelIndex index = screen->listModel().index(row, 0);
            QStyleOptionViewItem option;
            option.initFrom(list->viewport());
            option.widget = list;
            // Moved to the origin because the image is only as large as the row; the rectangle's
            // place in the list would fall outside it.
            option.rect = QRect(QPoint(), list->visualRect(index).size());
            // Replaces whatever state initFrom() took from the viewport, so the two paintings of a
            // row differ in the hover flag alone.
            option.state = QStyle::State_Enabled;
            if (hovered)
                option.state |= QStyle::State_MouseOver;
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels. Without the fill, the parts the delegate leaves
            // unpainted could differ between two equal paintings.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            list->itemDelegate()->paint(&painter, option, index);
            return image;
        };
        // Row 0 is the heading and must look the same with and without hover. Row 1 is the entry
        // and must differ, which also proves that the flag reaches the delegate.
        QCOMPARE(paintRow(0, true), paintRow(0, false));
        QVERIFY(paintRow(1, true) != paintRow(1, false));
    }

    // Left open over midnight, "Today" becomes "Yesterday" by itself.
    void dayHeadingsRollOverAtMidnight()
    {
        f->clock().set(londonAt(QDate(2026, 3, 10), QTime(23, 59, 59)));
        seed({logged(u"Review"_s, londonAt(QDate(2026, 3, 10), QTime(8, 0)), 1800)});
        auto model = makeModel();
        QCOMPARE(rowTitles(*model), (QStringList{u"# Today"_s, u"Review"_s}));
        f->clock().set(londonAt(QDate(2026, 3, 11), QTime(0, 0, 1)));
        // Nothing but the clock changes and nobody calls the model, so the test runs the event
        // loop and waits for the model to notice the new day.
        QTRY_COMPARE(rowTitles(*model), (QStringList{u"# Yesterday"_s, u"Review"_s}));
    }

    // The day of the clocks going forward has 23 hours: both ends stay one day, and the next
    // morning is its own.
    void groupsAcrossSummerTime()
    {
        // On this Sunday London's clocks go from 01:00 to 02:00. Midnight plus 24 hours is
        // therefore 01:00 on Monday, and a day measured that way would swallow "Next morning" at
        // 00:20.
        const QDate shortDay(2026, 3, 29);
        // Three days later, so both days are headed by their date and neither reads "Today" or
        // "Yesterday".
        f->clock().set(londonAt(QDate(2026, 4, 1), QTime(10, 0)));
        seed({logged(u"Next morning"_s, londonAt(shortDay.addDays(1), QTime(0, 20)), 60),
              logged(u"Night"_s, londonAt(shortDay, QTime(23, 40)), 60),
              logged(u"Dawn"_s, londonAt(shortDay, QTime(0, 30)), 60)});
        auto model = makeModel();
        QCOMPARE(rowTitles(*model), (QStringList{u"# Mon 30 Mar"_s, u"Next morning"_s,
                                                 u"# Sun 29 Mar"_s, u"Night"_s, u"Dawn"_s}));
    }

    // A year of days walked back one at a time, in zones whose offset changes at night, at
    // midnight itself (the day starts at one) or never: every entry lands in its own day.
    void groupsEveryDayOfAYear_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("year");
        // Sao Paulo's change days have no midnight: their first entry comes after one.
        QTest::addColumn<QTime>("early");
        QTest::newRow("London") << QByteArray("Europe/London") << 2026 << QTime(0, 5);
        QTest::newRow("Sao Paulo, midnight changes")
            << QByteArray("America/Sao_Paulo") << 2018 << QTime(1, 5);
        QTest::newRow("UTC") << QByteArray("UTC") << 2026 << QTime(0, 5);
    }
    void groupsEveryDayOfAYear()
    {
        // Two entries for each day, one near either edge, make a wrong day boundary show as a row
        // under the wrong heading.
        QFETCH(QByteArray, zone);
        QFETCH(int, year);
        QFETCH(QTime, early);
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        const auto local = [&tz](QDate day, QTime time) {
            return Date::fromDateTime(QDateTime(day, time, tz));
        };
        const QDate last(year, 12, 31);
        // Ten days into the next year, which leaves every tested day in the past and away from
        // "Today" and "Yesterday".
        f->clock().set(local(last.addDays(10), QTime(12, 0)));
        QList<TimeEntry> entries;
        // Steps by calendar date rather than by 24 hours, so changes of offset cannot skip or
        // repeat a day. The late entry is added before the early one, and that store order is what
        // the rows must show.
        for (QDate day = last; day.year() == year; day = day.addDays(-1)) {
            entries.append(
                logged(u"late "_s + day.toString(Qt::ISODate), local(day, QTime(23, 55)), 60));
            entries.append(logged(u"early "_s + day.toString(Qt::ISODate), local(day, early), 60));
        }
        seed(entries);
        auto model = makeModel();
        // makeModel() sets London; changing the zone afterwards must regroup the rows that are
        // already built.
        model->setZone(tz);
        QStringList expected;
        // The heading text comes from the model's own dayLabel(), so this test checks only which
        // day each entry falls in and in what order; the wording of headings is covered by the
        // tests above.
        for (QDate day = last; day.year() == year; day = day.addDays(-1))
            expected << u"# "_s + model->dayLabel(day) << u"late "_s + day.toString(Qt::ISODate)
                     << u"early "_s + day.toString(Qt::ISODate);
        QCOMPARE(rowTitles(*model), expected);
    }

    // An entry is ready to bill when it is finished, billable, has a rate above zero and has a
    // client. Each entry named after what it lacks breaks one of these conditions, and so does the
    // running one. The rest are grouped by client id and listed from the largest amount down.
    void readyToBill()
    {
        Client stored;
        stored.id = QUuid::createUuid();
        stored.name = u"Stored name"_s;
        QVERIFY(f->store<ClientStore>().addClient(stored));
        const QUuid gone = QUuid::createUuid();
        TimeEntry running = logged(u"Running"_s, at(0), 0, 80.0, true, acme, u"Acme"_s);
        running.isRunning = true;
        seed({running, logged(u"A"_s, at(-1), 3600, 100.0, true, acme, u"Acme"_s),
              logged(u"B"_s, at(-2), 3600, 250.0, true, birch, u"Birch"_s),
              logged(u"not billable"_s, at(-1), 3600, 90.0, false, acme, u"Acme"_s),
              logged(u"no rate"_s, at(-1), 3600, std::nullopt, true, acme, u"Acme"_s),
              logged(u"zero rate"_s, at(-1), 3600, 0.0, true, acme, u"Acme"_s),
              logged(u"negative rate"_s, at(-1), 3600, -40.0, true, acme, u"Acme"_s),
              logged(u"no client"_s, at(-1), 3600, 70.0, true),
              logged(u"A again"_s, at(-3), 1800, 100.0, true, acme, u"Acme renamed"_s),
              logged(u"C"_s, at(-3), 360, 10.0, true, stored.id),
              logged(u"D"_s, at(-3), 360, 5.0, true, gone)});
        auto model = makeModel();
        const QList<UnbilledClient> clients = model->unbilledByClient();
        QCOMPARE(clients.size(), 4);
        QCOMPARE(clients.at(0).name, u"Birch"_s);
        QCOMPARE(clients.at(1).name, u"Acme"_s);
        // One hour and half an hour at 100 make 150. Both entries share the id, so they are one
        // client despite the second name, and the name shown is that of the newer entry, which is
        // also the first in the store.
        QCOMPARE(clients.at(1).entries.size(), 2);
        QCOMPARE(clients.at(1).amount(), 150.0);
        QCOMPARE(TimeModel::hoursUnbilledText(clients.at(1)), u"1.5 hours unbilled"_s);
        QCOMPARE(clients.at(2).name, u"Stored name"_s);
        QCOMPARE(clients.at(3).name, u"Client"_s);
        // 250, 150, 1 and 0.50 make 401.50, shown in whole pounds as 402. Changing the currency
        // afterwards changes the sign alone, with no conversion and no new model.
        QCOMPARE(model->unbilledText(), u"\u00A3402"_s);
        f->store<SettingsStore>().setCurrency(u"EUR (\u20AC)"_s);
        QCOMPARE(model->unbilledText(), u"\u20AC402"_s);
    }

    // Rows out of sight come a turn of the event loop after the rest: all of them, in order,
    // shown and in Tab order, and none from a list that was replaced in the meantime.
    void readyToBillRowsOutOfSight()
    {
        QList<TimeEntry> entries;
        QStringList names;
        // Each client is worth a pound less than the one before, from 100 down to 81, so the order
        // by amount is the order of names.
        for (int i = 0; i < 20; ++i) {
            names << u"Client %1"_s.arg(i);
            entries << logged(u"Work"_s, at(-1), 3600, 100.0 - i, true, QUuid::createUuid(),
                              names.last());
        }
        seed(entries);
        auto screen = makeScreen();
        // Reads the names of the rows that exist at this moment. Visibility is asked relative to
        // the host, so a row scrolled out of view still counts while one explicitly hidden does
        // not.
        const auto rowNames = [&] {
            QStringList out;
            auto* rows = screen->findChild<QWidget*>(u"readyToBillRows"_s);
            for (QWidget* row :
                 rows->findChildren<QWidget*>(u"unbilledRow"_s, Qt::FindDirectChildrenOnly)) {
                if (row->isVisibleTo(rows))
                    out << row->findChild<QLabel*>(u"unbilledNameLabel"_s)->text();
            }
            return out;
        };
        // Right after the screen is built some rows must still be missing; otherwise the rest of
        // the test would not exercise late rows at all.
        QVERIFY(rowNames().size() < names.size());
        // A change before the late rows came: only the new list's rows come after.
        time().deleteEntry(time().entries().last());
        // The last entry belongs to the least valuable client, so the expected list simply loses
        // its last name.
        names.removeLast();
        QVERIFY(rowNames().size() < names.size());
        QTRY_COMPARE(rowNames(), names);
        // One more turn of the event loop gives rows left over from the replaced list a chance to
        // appear, which would break the second comparison.
        QTest::qWait(0);
        QCOMPARE(rowNames(), names);

        // Tab walks the buttons row after row, then the list below.
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        // Keyboard focus needs an active window, so the host and its buttons are looked up only
        // once the window has it.
        auto* rows = screen->findChild<QWidget*>(u"readyToBillRows"_s);
        const QList<QAbstractButton*> buttons =
            rows->findChildren<QAbstractButton*>(u"createInvoiceButton"_s);
        QCOMPARE(buttons.size(), names.size());
        QAbstractButton* first = nullptr;
        // Picks the starting button by the client name beside it, so the walk begins at the top
        // row whatever order findChildren() returns.
        for (QAbstractButton* b : buttons) {
            if (b->parentWidget()->findChild<QLabel*>(u"unbilledNameLabel"_s)->text()
                == names.first())
                first = b;
        }
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        // Checks the focused button before each Tab. The key press for the last name therefore
        // leaves the rows, and the focus must then be in the list.
        for (const QString& name : names) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            QCOMPARE(focused->objectName(), u"createInvoiceButton"_s);
            QCOMPARE(focused->parentWidget()->findChild<QLabel*>(u"unbilledNameLabel"_s)->text(),
                     name);
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // The logged list below comes after the last row, late rows and all.
        QCOMPARE(QApplication::focusWidget(), screen->listView());
    }

    // "Ready to bill" is as tall as its rows while the section has room for them beside a
    // few rows of logged time; past that it shows whole rows only and scrolls to the rest,
    // the last of them whole at the end.
    void readyToBillShowsWholeRows_data()
    {
        // The same number of clients can fit or not depending on the window: four do at a height
        // of 750 but not at 540. The table thus covers running out of room both by adding rows and
        // by shrinking the section.
        QTest::addColumn<int>("clients");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("allInSight");
        QTest::newRow("four") << 4 << QSize(1100, 750) << true;
        QTest::newRow("five") << 5 << QSize(1100, 750) << true;
        QTest::newRow("four, short section") << 4 << QSize(1100, 540) << false;
        QTest::newRow("twelve") << 12 << QSize(1100, 750) << false;
        QTest::newRow("two, very short") << 2 << QSize(900, 420) << false;
    }
    void readyToBillShowsWholeRows()
    {
        QFETCH(int, clients);
        QFETCH(QSize, size);
        QFETCH(bool, allInSight);
        QList<TimeEntry> entries;
        for (int i = 0; i < clients; ++i)
            entries << logged(u"Work"_s, at(-1), 3600, 100.0 - i, true, QUuid::createUuid(),
                              u"Client %1"_s.arg(i));
        seed(entries);
        auto screen = makeScreen();
        screen->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        auto* scroll = findWidget<QScrollArea>(screen.get(), u"readyToBillScrollArea"_s);
        auto* rowsHost = findWidget<QWidget>(screen.get(), u"readyToBillRows"_s);
        QList<QWidget*> rows;
        // Queries the rows again on each try, because those out of sight are added later from the
        // event loop. The list kept in rows is the one from the successful try.
        QTRY_COMPARE(
            (rows = rowsHost->findChildren<QWidget*>(u"unbilledRow"_s, Qt::FindDirectChildrenOnly))
                .size(),
            clients);
        QCoreApplication::processEvents();
        QWidget* viewport = scroll->viewport();
        // The row's rectangle in viewport coordinates, so it can be compared with the visible area
        // at any scroll position.
        const auto inView = [&](QWidget* row) {
            return QRect(row->mapTo(viewport, QPoint()), row->size());
        };
        QScrollBar* bar = scroll->verticalScrollBar();
        // Looks at both ends of the scroll range. When everything fits, the two values are equal
        // and the same view is checked twice.
        for (const int value : {bar->minimum(), bar->maximum()}) {
            bar->setValue(value);
            int whole = 0;
            for (QWidget* row : std::as_const(rows)) {
                const QRect at = inView(row);
                // A row must lie wholly inside the viewport or wholly outside it; one that only
                // overlaps is cut. The message gives its top and bottom edge and the viewport's
                // height.
                QVERIFY2(viewport->rect().contains(at) || !viewport->rect().intersects(at),
                         qPrintable(u"a row cut at %1..%2 in %3"_s.arg(at.top())
                                        .arg(at.bottom())
                                        .arg(viewport->height())));
                whole += viewport->rect().contains(at) ? 1 : 0;
            }
            QVERIFY(whole >= 1);
            // All rows are whole at once exactly when the table says they fit, so a block that
            // scrolls without need fails just as one that hides a row does.
            QCOMPARE(whole == clients, allInSight);
        }
        QCOMPARE(bar->maximum() == 0, allInSight);
        // The bar was left at its maximum by the loop, so this is the view at the end of the
        // scroll.
        QVERIFY(viewport->rect().contains(inView(rows.last())));
        // The logged time keeps room below it.
        QVERIFY(screen->listView()->height() >= 3 * TimeRowDelegate::rowHeight);
    }

    void emptyStates_data()
    {
        QTest::addColumn<bool>("withRunning");
        QTest::newRow("no entries") << false;
        QTest::newRow("only a running entry") << true;
    }
    // A store with nothing but a running entry must look like an empty one: no rows, zero totals,
    // no block of clients and the hint on how to start.
    void emptyStates()
    {
        QFETCH(bool, withRunning);
        if (withRunning) {
            TimeEntry running =
                logged(u"Running"_s, at(0, QTime(9, 0)), 0, 50.0, true, acme, u"Acme"_s);
            running.isRunning = true;
            seed({running});
        }
        auto screen = makeScreen();
        QCOMPARE(findWidget<QLabel>(screen.get(), u"todayValueLabel"_s)->text(), u"0m"_s);
        QCOMPARE(findWidget<QLabel>(screen.get(), u"weekValueLabel"_s)->text(), u"0m"_s);
        QCOMPARE(findWidget<QLabel>(screen.get(), u"unbilledValueLabel"_s)->text(), u"\u00A30"_s);
        QVERIFY(!findWidget<QWidget>(screen.get(), u"readyToBillBlock"_s)->isVisible());
        auto* empty = findWidget<QLabel>(screen.get(), u"emptyStateLabel"_s);
        QVERIFY(empty->isVisible());
        // The shortcut is put in with the platform's native spelling, so the expected text follows
        // the system instead of naming a fixed key.
        QCOMPARE(
            empty->text(),
            u"Nothing logged yet. Start the timer from the stopwatch up top, or press %1 anywhere."_s
                .arg(QKeySequence(Qt::CTRL | Qt::Key_T).toString(QKeySequence::NativeText)));
        QCOMPARE(screen->listModel().rowCount(), 0);
    }

    // Row 0 is the "Today" heading, so the three entries are rows 1 to 3. Only an empty
    // description is replaced by "Time"; one made of spaces is kept as it is. Below an hour a
    // duration reads minutes and seconds, so 65 seconds are 01:05, and from an hour on it also
    // shows hours.
    void entryRows()
    {
        seed({logged(u"   "_s, at(0, QTime(9, 0)), 5400, 40.0, true, acme, u"Acme"_s),
              logged(QString(), at(0, QTime(8, 0)), 65, 40.0, false, acme, QString()),
              logged(u"Unrated"_s, at(0, QTime(7, 0)), 3725, std::nullopt, false)});
        auto model = makeModel();
        QAbstractItemModelTester tester(new TimeListModel(model.get()),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<TimeListRow>& rows = model->rows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(1).title(), u"   "_s);
        QCOMPARE(rows.at(1).durationText(), u"1:30:00"_s);
        QCOMPARE(rows.at(1).clientName(), u"Acme"_s);
        // 5400 seconds at 40 an hour are worth 60. Of the two entries that are not billable, the
        // one with a rate says so and the one without a rate shows nothing at the end of its row.
        QCOMPARE(rows.at(1).trailing(), TimeListRow::Trailing::amount);
        QCOMPARE(rows.at(1).amountText(), u"\u00A360"_s);
        QCOMPARE(rows.at(2).title(), u"Time"_s);
        QCOMPARE(rows.at(2).durationText(), u"01:05"_s);
        QCOMPARE(rows.at(2).clientName(), QString());
        QCOMPARE(rows.at(2).trailing(), TimeListRow::Trailing::notBillable);
        QCOMPARE(rows.at(3).trailing(), TimeListRow::Trailing::none);
    }

    // The rows read their entries from the store's list; after a change every kept row lets
    // go of the list before it, so years of entries are not held twice over.
    void keptRowsLetGoOfTheOldList()
    {
        seed({logged(u"Review"_s, at(0, QTime(9, 0)), 1800, 50.0, true, acme, u"Acme"_s),
              logged(u"Notes"_s, at(0, QTime(8, 0)), 600),
              logged(u"Old"_s, at(-3, QTime(10, 0)), 3600, 40.0, false)});
        auto screen = makeScreen();
        const TimeListModel& list = screen->listModel();
        // Removes "Notes", leaving two headings and two entries. "Review" and "Old" are unchanged
        // and could be kept as they are, which is the case in which a row might hold on to the
        // previous list.
        time().deleteEntry(time().entries().at(1));
        QCOMPARE(list.rowCount(), 4);
        for (const TimeListRow& row : list.records()) {
            if (row.kind == TimeListRow::Kind::entry)
                QVERIFY(row.source->entries.isSharedWith(time().entries()));
        }
        QCOMPARE(list.recordAt(1).title(), u"Review"_s);
        QCOMPARE(list.recordAt(3).title(), u"Old"_s);
    }

    // One entry edited in the store changes its row and the totals it counts in, not the
    // list: no reset, no layout change, no row coming or going while it stays in its day.
    void oneEditedEntryUpdatesItsRow()
    {
        seed({logged(u"Review"_s, at(0, QTime(9, 0)), 1800, 50.0, true, acme, u"Acme"_s),
              logged(u"Notes"_s, at(0, QTime(8, 0)), 600),
              logged(u"Old"_s, at(-3, QTime(10, 0)), 3600, 40.0, false)});
        auto screen = makeScreen();
        TimeListModel& list = screen->listModel();
        // Checks the model's signals and indexes against Qt's rules during the edits below and
        // fails the test when they disagree.
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list.rowCount(), 5);
        const auto label = [&](const QString& name) {
            return findWidget<QLabel>(screen.get(), name)->text();
        };
        // 1800 and 600 seconds today are 40 minutes. Only "Review" has a client and a rate, and
        // half an hour at 50 is 25.
        QCOMPARE(label(u"todayValueLabel"_s), u"40m"_s);
        QCOMPARE(label(u"unbilledValueLabel"_s), u"\u00A325"_s);

        // The spies start after the screen is built, so they count only what the edits cause.
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&list, &QAbstractItemModel::layoutChanged);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        // Separate from the list's own signals: TimeModel::changed must stay silent while a single
        // entry is edited within its day.
        QSignalSpy recomputed(&screen->model(), &TimeModel::changed);
        const auto structural = [&] {
            return resets.size() + layouts.size() + inserted.size() + removed.size() + moved.size();
        };
        // The one row announced, or -1 when the announcement spans more.
        const auto changedRow = [&] {
            // Takes the signal out of the spy, so the next edit can again expect a count of
            // exactly 1.
            const QList<QVariant> args = changed.takeFirst();
            const QModelIndex first = args.at(0).value<QModelIndex>();
            return args.at(1).value<QModelIndex>() == first ? first.row() : -1;
        };

        // A copy of the stored entry. The list sees the change only when updateEntry() hands it
        // back to the store.
        TimeEntry notes = time().entries().at(1);
        const int notesRow = list.rowOf(notes.id);
        notes.description = u"Notes, edited"_s;
        time().updateEntry(notes);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changedRow(), notesRow);
        QCOMPARE(list.recordAt(notesRow).title(), u"Notes, edited"_s);
        QCOMPARE(structural(), 0);
        QCOMPARE(recomputed.size(), 0);

        // Longer: its row, today's total and the client's unbilled amount follow.
        TimeEntry review = time().entries().at(0);
        const int reviewRow = list.rowOf(review.id);
        // The total for today becomes 3600 and 600 seconds, which is 1h 10m, and an hour at 50
        // makes the client's amount 50.
        review.duration = 3600;
        time().updateEntry(review);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changedRow(), reviewRow);
        QCOMPARE(list.recordAt(reviewRow).durationText(), u"1:00:00"_s);
        QCOMPARE(label(u"todayValueLabel"_s), u"1h 10m"_s);
        QCOMPARE(label(u"unbilledValueLabel"_s), u"\u00A350"_s);
        QCOMPARE(findWidget<QLabel>(screen.get(), u"unbilledAmountLabel"_s)->text(), u"\u00A350"_s);
        QCOMPARE(structural(), 0);
        QCOMPARE(recomputed.size(), 0);

        // Moved to today: its day's heading goes and the row moves, row by row.
        TimeEntry old = time().entries().at(2);
        // Only the date is moved; the start and end stay three days back. The row and the total
        // for today must therefore go by the date. The hour of "Old" brings the total to 2h 10m.
        old.date = at(0, QTime(7, 0));
        time().updateEntry(old);
        QStringList titles;
        for (const TimeListRow& row : list.records())
            titles << row.title();
        QCOMPARE(titles, (QStringList{u"Today"_s, u"Review"_s, u"Notes, edited"_s, u"Old"_s}));
        // Rows may now be inserted, removed or moved, but a reset or a layout change would still
        // mean that the whole list was rebuilt.
        QCOMPARE(resets.size() + layouts.size(), 0);
        QCOMPARE(label(u"todayValueLabel"_s), u"2h 10m"_s);
    }

    // With number 12 already held, a next number of 7 is free and is used as it stands, though it
    // lies below 12. Zero and the taken 12 both lead to 13.
    void invoiceFromTime_data()
    {
        QTest::addColumn<int>("nextNumber");
        QTest::addColumn<int>("invoiceNumber");
        QTest::newRow("the next number") << 7 << 7;
        QTest::newRow("zero: after the largest held") << 0 << 13;
        // Signed out, as the server does it: a taken number moves past the highest.
        QTest::newRow("taken: after the largest held") << 12 << 13;
    }
    void invoiceFromTime()
    {
        QFETCH(int, nextNumber);
        QFETCH(int, invoiceNumber);
        Invoice held;
        held.id = QUuid::createUuid();
        held.invoiceNumber = 12;
        held.clientName = u"Earlier"_s;
        held.date = at(-40);
        QVERIFY(f->store<InvoiceStore>().addInvoice(held));
        f->store<SettingsStore>().setNextInvoiceNumber(nextNumber);
        // The newer day is seeded first, while the invoice lists its lines from the oldest day on
        // and keeps the store order within 3 March.
        const Date fifth = londonAt(QDate(2026, 3, 5), QTime(15, 0));
        const Date third = londonAt(QDate(2026, 3, 3), QTime(9, 0));
        seed({logged(u"Logo"_s, fifth, 5400, 60.0, true, acme, u"Acme"_s),
              logged(QString(), third, 3600, 62.4, true, acme, u"Acme"_s),
              logged(u"Same day"_s, third, 1800, 60.0, true, acme, u"Acme"_s),
              logged(u"Other"_s, fifth, 1800, 60.0, true, birch, u"Birch"_s)});
        auto model = makeModel();
        const qint64 tick = f->router().celebrationTick();
        const std::optional<QUuid> id = model->invoice(acme);
        QVERIFY(id);

        const Invoice invoice = f->store<InvoiceStore>().invoices().first();
        QCOMPARE(invoice.id, *id);
        QCOMPARE(invoice.invoiceNumber, invoiceNumber);
        // The setting moves to one past the number actually used, not one past its old value: a
        // setting of 0 ends at 14.
        QCOMPARE(f->store<SettingsStore>().nextInvoiceNumber(), invoiceNumber + 1);
        QCOMPARE(invoice.clientId, std::optional(acme));
        QCOMPARE(invoice.clientName, u"Acme"_s);
        QCOMPARE(invoice.status, Invoice::InvoiceStatus::draft);
        QCOMPARE(invoice.paymentTerms, Invoice::PaymentTerms::net30);
        QCOMPARE(invoice.date, f->clock().now());
        // Thirty calendar days on, same time of day, across the change to summer time.
        QVERIFY(invoice.dueDate);
        const QDateTime due = invoice.dueDate->toDateTime().toTimeZone(london());
        // 10 March at 10:00 plus thirty calendar days is 9 April at 10:00. Adding 30 times 24
        // hours would give 11:00, since the clocks go forward on 29 March.
        QCOMPARE(due.date(), QDate(2026, 4, 9));
        QCOMPARE(due.time(), QTime(10, 0));
        QStringList lines;
        QList<double> amounts;
        for (const InvoiceLineItem& line : invoice.lineItems) {
            lines << line.description;
            amounts << line.amount;
        }
        QCOMPARE(lines, (QStringList{u"Time \u00B7 3 Mar \u00B7 1.0h @ \u00A362.40"_s,
                                     u"Same day \u00B7 3 Mar \u00B7 0.5h @ \u00A360"_s,
                                     u"Logo \u00B7 5 Mar \u00B7 1.5h @ \u00A360"_s}));
        QCOMPARE(amounts, (QList<double>{62.4, 30.0, 90.0}));

        // The entries are billed: they keep their rate and read "billed" with the invoice;
        // the client leaves
        // "Ready to bill" and the total.
        for (const TimeEntry& e : time().entries()) {
            // Acme's entries are no longer billable and Birch's still is. The rate stays on all of
            // them, because a billed entry without it could not be told from one that never had a
            // price.
            QCOMPARE(e.isBillable, e.clientId != acme);
            QVERIFY(e.hourlyRate);
        }
        QCOMPARE(model->unbilled().size(), 1);
        QCOMPARE(model->unbilled().first().name, u"Birch"_s);
        QCOMPARE(model->unbilledText(), u"\u00A330"_s);

        // One invoice makes one audit event, and its summary adds up the hours of the three lines:
        // 1.0, 0.5 and 1.5.
        QCOMPARE(audit->events().size(), 1);
        const MoneyAuditEvent event = audit->events().first();
        QCOMPARE(event.entityType, u"invoice"_s);
        QCOMPARE(event.entityId, *id);
        QCOMPARE(event.action, u"created"_s);
        QCOMPARE(event.summary, u"Draft from 3.0h tracked for Acme"_s);

        // A successful invoice is celebrated once, and the router is asked to open the Money
        // section at the new invoice.
        QCOMPARE(f->router().celebrationKind(), u"Invoice"_s);
        QCOMPARE(f->router().celebrationTick(), tick + 1);
        QCOMPARE(f->router().pendingInvoiceId(), id);
        QCOMPARE(f->router().requestedSection(), u"Money"_s);

        // Nothing left to bill: a second call makes nothing.
        QVERIFY(!model->invoice(acme));
        QCOMPARE(f->store<InvoiceStore>().invoices().size(), 2);
        QCOMPARE(audit->events().size(), 1);
    }

    // An invoice line from time: hours to at most four places, and its amount those hours
    // times the rate shown, rounded half up to the penny, as the store keeps it.
    void invoiceLineMultiplies_data()
    {
        // The hours are rounded first and then multiplied, so the amount matches what the line
        // shows. 3603 seconds are 1.00083 hours, shown as 1.0008, and times 150 that is 150.12,
        // while the exact time would give 150.125. One second becomes 0.0003 hours and 0.045,
        // which goes up to 0.05.
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amount");
        QTest::newRow("an hour and a half") << 5400.0 << 60.0 << u"1.5h @ \u00A360"_s << u"90.00"_s;
        QTest::newRow("1 h 25 min") << 5100.0 << 60.0 << u"1.4167h @ \u00A360"_s << u"85.00"_s;
        QTest::newRow("7 min") << 420.0 << 60.0 << u"0.1167h @ \u00A360"_s << u"7.00"_s;
        QTest::newRow("three seconds over the hour")
            << 3603.0 << 150.0 << u"1.0008h @ \u00A3150"_s << u"150.12"_s;
        QTest::newRow("one second: half a penny goes up")
            << 1.0 << 150.0 << u"0.0003h @ \u00A3150"_s << u"0.05"_s;
        QTest::newRow("a rate with pence")
            << 3600.0 << 62.4 << u"1.0h @ \u00A362.40"_s << u"62.40"_s;
        QTest::newRow("a rate with a fraction of a penny")
            << 1800.0 << 62.125 << u"0.5h @ \u00A362.125"_s << u"31.06"_s;
        QTest::newRow("past ten million an hour")
            << 3601.0 << 12345678.9 << u"1.0003h @ \u00A312345678.90"_s << u"12349382.60"_s;
    }
    void invoiceLineMultiplies()
    {
        QFETCH(double, seconds);
        QFETCH(double, rate);
        QFETCH(QString, text);
        QFETCH(QString, amount);
        // The day is in the same year as the clock, so the line names it without a year.
        seed({logged(u"Work"_s, londonAt(QDate(2026, 12, 16), QTime(10, 0)), seconds, rate, true,
                     acme, u"Acme"_s)});
        auto model = makeModel();
        const std::optional<QUuid> id = model->invoice(acme);
        QVERIFY(id);
        const Invoice invoice = *f->store<InvoiceStore>().invoice(*id);
        QCOMPARE(invoice.lineItems.size(), 1);
        QCOMPARE(invoice.lineItems.first().description, u"Work \u00B7 16 Dec \u00B7 "_s + text);
        QCOMPARE(QString::asprintf("%.2f", invoice.lineItems.first().amount), amount);
        // Whole pence, in the file as on the line.
        f->store<InvoiceStore>().flush();
        // A second store on the same folder reads the amount back from the file, so the check does
        // not just see the first store's memory. The flush before it makes sure the file has been
        // written.
        InvoiceStore reread(f->folder(), f->clock());
        QCOMPARE(reread.invoice(*id)->lineItems.first().amount, amount.toDouble());
    }

    // Every whole-second duration up to ten hours at each rate: the line's hours have at most
    // four places and are the time to the nearest ten-thousandth of an hour, and its amount is
    // the shown hours times the shown rate worked out digit by digit, half a penny up.
    void everyLineMultiplies_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("rateText");
        QTest::newRow("150") << 150.0 << u"150"_s;
        QTest::newRow("60") << 60.0 << u"60"_s;
        QTest::newRow("47.50") << 47.5 << u"47.50"_s;
        QTest::newRow("62.125") << 62.125 << u"62.125"_s;
        QTest::newRow("a penny") << 0.01 << u"0.01"_s;
        QTest::newRow("0.1") << 0.1 << u"0.10"_s;
        QTest::newRow("12,345,678.90") << 12345678.9 << u"12345678.90"_s;
        QTest::newRow("the largest rate kept") << 1.0e9 << u"1000000000"_s;
    }
    void everyLineMultiplies()
    {
        QFETCH(double, rate);
        QFETCH(QString, rateText);
        const QString symbol = u"\u00A3"_s;
        // One second to ten hours, for each rate in the table. The test calls the calculation and
        // its text directly, with no store or model, which keeps this many cases affordable.
        for (int seconds = 1; seconds <= 36000; ++seconds) {
            const TimeLineFigures line = TimeBilling::figures(seconds, rate);
            const QString text = TimeText::hoursAtRate(line, symbol);
            const qsizetype at = text.indexOf(u"h @ "_s + symbol);
            QVERIFY2(at > 0, qPrintable(text));
            const QString hours = text.left(at);
            QCOMPARE(text.mid(at + 4 + symbol.size()), rateText);
            const qsizetype dot = hours.indexOf(u'.');
            QVERIFY2(dot > 0 && hours.size() - dot - 1 >= 1 && hours.size() - dot - 1 <= 4,
                     qPrintable(text));
            // Within half a ten-thousandth of the time: |hours × 90000 − seconds × 25| ≤ 4.5.
            const QString padded = hours + QString(4 - (hours.size() - dot - 1), u'0');
            const qint64 units = QString(padded).remove(u'.').toLongLong();
            // Both sides are doubled so that the bound of 4.5 stays in whole numbers. One second
            // shows 0.0003 hours, which is 3 units: 27 minus 25 is 2, doubled 4, and that is
            // within 9.
            QVERIFY2(std::llabs(units * 9 - qint64(seconds) * 25) * 2 <= 9, qPrintable(text));
            // The expected pence come from the two texts as shown, not from the doubles behind
            // them, so any mismatch between a line's text and its amount is caught.
            QCOMPARE(QString::asprintf("%.2f", line.amount), penceOf(hours, rateText));
        }
    }

    // The invoice made from time, read back from its PDF: each line's hours and rate multiply
    // to its amount, and the total is what "Ready to bill" showed.
    void invoicePdfLinesMultiply()
    {
        const Date day = londonAt(QDate(2026, 12, 16), QTime(10, 0));
        // The lines come to 85.00, 7.00, 150.12 and 0.05, together 242.17. The different start
        // times keep the entries in a fixed order on one day.
        seed({logged(u"Draft clinic homepage"_s, day, 5100, 60.0, true, acme, u"Oakwood"_s),
              logged(u"Call"_s, day.addingSeconds(7200), 420, 60.0, true, acme, u"Oakwood"_s),
              logged(u"Check"_s, day.addingSeconds(9000), 3603, 150.0, true, acme, u"Oakwood"_s),
              logged(u"Ping"_s, day.addingSeconds(14400), 1, 150.0, true, acme, u"Oakwood"_s)});
        auto model = makeModel();
        QCOMPARE(model->unbilled().size(), 1);
        const double value = model->unbilled().first().amount();
        QCOMPARE(QString::asprintf("%.2f", value), u"242.17"_s);
        const std::optional<QUuid> id = model->invoice(acme);
        QVERIFY(id);
        const Invoice invoice = *f->store<InvoiceStore>().invoice(*id);
        QCOMPARE(QString::asprintf("%.2f", invoice.amount()), u"242.17"_s);
        const std::optional<QByteArray> bytes =
            MacInvoicePDFExporter::pdfData(invoice, f->store<SettingsStore>(), f->preferences());
        QVERIFY(bytes);
        // Declared before the document, which reads from it, so it is destroyed after the
        // document.
        QBuffer buffer;
        buffer.setData(*bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QPdfDocument pdf;
        pdf.load(&buffer);
        QCOMPARE(pdf.status(), QPdfDocument::Status::Ready);
        // Lines of the page come apart by a line separator: read as one run of words.
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        // Saving an image does not create missing folders, so the folder has to exist first.
        QDir().mkpath(folder);
        const QSizeF page = pdf.pagePointSize(0);
        QVERIFY(pdf.render(0, (page * 1.5).toSize()).save(folder + u"/time-invoice-pdf.png"_s));
        const QString text = pdf.getAllText(0).text().simplified();
        for (const QString& shown :
             {u"Draft clinic homepage \u00B7 16 Dec \u00B7 1.4167h @ \u00A360 \u00A385 "_s,
              u"Call \u00B7 16 Dec \u00B7 0.1167h @ \u00A360 \u00A37 "_s,
              u"Check \u00B7 16 Dec \u00B7 1.0008h @ \u00A3150 \u00A3150.12 "_s,
              u"Ping \u00B7 16 Dec \u00B7 0.0003h @ \u00A3150 \u00A30.05 "_s,
              u"TOTAL DUE \u00A3242.17"_s})
            QVERIFY2(text.contains(shown), qPrintable(shown + u" in: "_s + text));
    }

    // What an entry that is not billable reads: its invoice when one holds its time, by the
    // line made from it or, for a line made before lines named entries, by client, worth
    // and description; else "non-billable".
    void entryLabels_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("label");
        QTest::newRow("billable") << u"billable"_s << u"\u00A390"_s;
        QTest::newRow("invoiced from time") << u"invoiced"_s << u"billed \u00B7 INV #007"_s;
        QTest::newRow("never billable") << u"never"_s << u"non-billable"_s;
        QTest::newRow("an older invoice's line") << u"older"_s << u"billed \u00B7 INV #004"_s;
        QTest::newRow("an older invoice's line for other work") << u"other"_s << u"non-billable"_s;
        QTest::newRow("its invoice deleted") << u"deleted"_s << u"non-billable"_s;
    }
    void entryLabels()
    {
        QFETCH(QString, setup);
        QFETCH(QString, label);
        const Date day = londonAt(QDate(2026, 3, 5), QTime(15, 0));
        // The two setups that make an invoice need a billable entry to begin with. The two older
        // invoices meet an entry that is already marked not billable.
        const bool billable = setup == u"billable" || setup == u"invoiced" || setup == u"deleted";
        seed({logged(u"Logo"_s, day, 5400, 60.0, billable, acme, u"Acme"_s)});
        f->store<SettingsStore>().setNextInvoiceNumber(7);
        InvoiceStore& invoices = f->store<InvoiceStore>();
        auto screen = makeScreen();
        if (setup == u"invoiced" || setup == u"deleted")
            QVERIFY(screen->model().invoice(acme));
        // Deleting the invoice does not make its time billable again, so the entry ends as
        // "non-billable" and not with its amount.
        if (setup == u"deleted")
            invoices.deleteInvoice(invoices.invoices().first());
        if (setup == u"older" || setup == u"other") {
            Invoice older;
            older.id = QUuid::createUuid();
            older.invoiceNumber = 4;
            older.clientId = acme;
            older.clientName = u"Acme"_s;
            older.date = day;
            // The line has an id of its own, unrelated to the entry, so only client, amount and
            // description can link the two. Both variants are worth 90 for Acme; "Logo" matches
            // the entry's description and "Banner" does not.
            older.lineItems.append({QUuid::createUuid(),
                                    (setup == u"older" ? u"Logo"_s : u"Banner"_s)
                                        + u" \u00B7 5 Mar \u00B7 1.5h @ \u00A360"_s,
                                    90.0});
            QVERIFY(invoices.addInvoice(older));
        }
        QAbstractItemModelTester tester(&screen->listModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(screen->listModel().rowCount(), 2);
        // Row 0 is the day heading, so row 1 is the only entry.
        QCOMPARE(screen->listModel().index(1).data(TimeListModel::TrailingRole).toString(), label);
    }

    // An invoice the store refuses bills nothing: the time stays ready and nothing is told.
    void refusedInvoiceBillsNothing()
    {
        // Two finite rates far too large for an invoice. The client is still listed as ready to
        // bill, so the refusal comes when the invoice is added and not earlier.
        seed({logged(u"Huge"_s, at(-1), 3600, 1e300, true, acme, u"Acme"_s),
              logged(u"Huge too"_s, at(-1), 3600, 1e300, true, acme, u"Acme"_s)});
        auto model = makeModel();
        const qint64 tick = f->router().celebrationTick();
        QVERIFY(!model->invoice(acme));
        QVERIFY(f->store<InvoiceStore>().invoices().isEmpty());
        // The next number, the audit log and the celebration must all be as they were before the
        // attempt, so a refused invoice leaves no gap in the numbers and no record of something
        // that does not exist.
        QCOMPARE(f->store<SettingsStore>().nextInvoiceNumber(), 1);
        QCOMPARE(model->unbilled().size(), 1);
        QVERIFY(audit->events().isEmpty());
        QCOMPARE(f->router().celebrationTick(), tick);
    }

    // A double click on "Create invoice" makes one invoice, which the server numbers.
    void doubleClickBillsOnce()
    {
        QVERIFY(f->startBackend());
        const QUuid user = QUuid::fromString(f->user()->userId);
        InvoiceStore& invoices = f->store<InvoiceStore>();
        invoices.setUserId(user);
        // The server already holds number 7, so it numbers the new invoice 8.
        Invoice held;
        held.id = QUuid::createUuid();
        held.invoiceNumber = 7;
        held.clientName = u"Earlier"_s;
        held.date = at(-40);
        QVERIFY(invoices.addInvoice(held));
        // The held invoice must have reached the server before the new one is made; otherwise the
        // server would not yet know that number 7 is taken.
        QTRY_COMPARE_WITH_TIMEOUT(invoices.remoteWork().inFlight(), 0, 10000);
        // Set to the taken number deliberately for this case, so that the final 8 has to come from
        // resolving the clash.
        f->store<SettingsStore>().setNextInvoiceNumber(7);
        seed(billableWeek());
        time().setUserId(user);
        auto screen = makeScreen();
        QCOMPARE(findWidget<QLabel>(screen.get(), u"unbilledValueLabel"_s)->text(), u"\u00A3240"_s);
        // Acme's 150 comes before Birch's 90. A double click is a press, a release, a
        // double-click press and a release; the first release bills Acme.
        auto* button = findWidget<QAbstractButton>(screen.get(), u"createInvoiceButton"_s);
        // Noted while the button still stands in its place: the rebuild replaces the rows, and the
        // test needs the spot on the screen, not the old button.
        const QPoint at = button->mapTo(screen.get(), button->rect().center());
        QTest::mouseClick(button, Qt::LeftButton);
        // Checked without waiting, so the first click makes its invoice at once and the events
        // after it meet time that is already billed.
        QCOMPARE(invoices.invoices().size(), 2);
        QTest::mouseDClick(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        // A late second click on the row that was shown finds Acme's time already billed.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(invoices.invoices().size(), 2);
        // Once the rows are rebuilt Birch's button sits under the pointer: the second half of
        // a double click there bills nothing.
        QTRY_COMPARE(findWidget<QLabel>(screen.get(), u"unbilledNameLabel"_s)->text(), u"Birch"_s);
        QWidget* under = screen->childAt(at);
        QVERIFY(under);
        QCOMPARE(under->objectName(), u"createInvoiceButton"_s);
        QTest::mouseDClick(under, Qt::LeftButton);
        QTest::mouseRelease(under, Qt::LeftButton);
        QCOMPARE(invoices.invoices().size(), 2);
        QCOMPARE(audit->events().size(), 1);
        QCOMPARE(f->store<SettingsStore>().nextInvoiceNumber(), 8);
        const QUuid id = invoices.invoices().first().id;
        QCOMPARE(invoices.invoices().first().clientName, u"Acme"_s);
        // The number arrives with the server's answer, hence the longer wait. The invoice is
        // looked up by id, since its number is what changes.
        QTRY_COMPARE_WITH_TIMEOUT(invoices.invoice(id)->invoiceNumber, 8, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(invoices.remoteWork().inFlight(), 0, 10000);
        QCOMPARE(invoices.invoices().size(), 2);
        // The screen follows: one client left, and its total.
        QTRY_COMPARE(findWidget<QLabel>(screen.get(), u"unbilledValueLabel"_s)->text(),
                     u"\u00A390"_s);
        QCOMPARE(findWidget<QLabel>(screen.get(), u"unbilledNameLabel"_s)->text(), u"Birch"_s);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancel keeps it") << false;
        QTest::newRow("delete removes it") << true;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, confirm);
        seed(billableWeek());
        auto screen = makeScreen();
        QListView* list = screen->listView();
        // Entry 1 is "Wireframes", worth 100 of the total of 240. Its row must be above 0, because
        // row 0 is a heading and rowOf() gives a negative value for an entry that is not listed.
        const int row = screen->listModel().rowOf(time().entries().at(1).id);
        QVERIFY(row > 0);
        const QRect rect = list->visualRect(screen->listModel().index(row, 0));
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(),
                                list->viewport()->mapToGlobal(rect.center()));
        // Sent to the viewport and in its coordinates, since that is the widget a right click in a
        // list view lands on.
        QCoreApplication::sendEvent(list->viewport(), &event);
        QVERIFY(screen->entryMenu());
        // The entry lies in the window, in its accessibility tree.
        auto* layer = findWidget<QWidget>(screen.get(), u"menuLayer"_s);
        QVERIFY(layer && layer->isVisible() && !layer->isWindow());
        QCOMPARE(accessibleEntries(layer), QStringList{u"Delete"_s});
        QAction* remove = screen->entryMenu()->findChild<QAction*>(u"deleteEntryAction"_s);
        QVERIFY(remove);
        QCOMPARE(remove->text(), u"Delete"_s);
        // The answer is set before the action is triggered, so it is ready when the question is
        // asked.
        dialogs.setNextConfirmation(confirm);
        remove->trigger();
        QVERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->confirm.title, u"Delete this time entry?"_s);
        QCOMPARE(dialogs.last()->confirm.text, u"The logged time is removed everywhere."_s);
        QVERIFY(dialogs.last()->confirm.destructive);
        if (confirm) {
            // Deleting leaves two entries, and the total falls from 240 to 140.
            QTRY_COMPARE(time().entries().size(), 2);
            QCOMPARE(screen->listModel().rowOf(time().entries().at(0).id) >= 0, true);
            QTRY_COMPARE(findWidget<QLabel>(screen.get(), u"unbilledValueLabel"_s)->text(),
                         u"\u00A3140"_s);
        } else {
            // Gives a deletion that was wrongly queued the chance to run before the three entries
            // are counted.
            QCoreApplication::processEvents();
            QCOMPARE(time().entries().size(), 3);
            QCOMPARE(findWidget<QLabel>(screen.get(), u"unbilledValueLabel"_s)->text(),
                     u"\u00A3240"_s);
        }
    }

    // The section's own timer button starts and stops; a running entry read back without
    // its start instant still stops from there.
    // Every control Tab reaches in the section has a name a screen reader can say: the
    // clients ready to bill and the logged entries by what they hold.
    void everyTabStopIsNamed()
    {
        seed(billableWeek());
        auto screen = makeScreen();
        QTRY_VERIFY(screen->listView()->isVisible());
        auto* unbilled = findWidget<QScrollArea>(screen.get(), u"readyToBillScrollArea"_s);
        QVERIFY(unbilled->isVisible());
        QCOMPARE(unbilled->accessibleName(), TimeText::readyToBillListName());
        QCOMPARE(screen->listView()->accessibleName(), TimeText::loggedTimeListName());
        QCOMPARE(TimeText::readyToBillListName(), u"Clients ready to bill"_s);
        QCOMPARE(TimeText::loggedTimeListName(), u"Logged time entries"_s);
        QStringList nameless;
        // Looks at visible widgets that take focus by Tab. One with a focus proxy is passed over,
        // because the proxy receives the focus in its place and is checked itself. Names made only
        // of spaces count as missing, and the object names are collected so a failure says which
        // widgets they are.
        for (QWidget* widget : screen->findChildren<QWidget*>()) {
            if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus)
                && !widget->focusProxy()
                && QAccessible::queryAccessibleInterface(widget)
                       ->text(QAccessible::Name)
                       .trimmed()
                       .isEmpty())
                nameless << widget->objectName();
        }
        QCOMPARE(nameless, QStringList());
        QCOMPARE(accessProblems(screen.get()), QStringList());
    }

    void timerButtonInTheSection()
    {
        TimeEntry running = logged(u"Sketches"_s, at(0, QTime(9, 0)), 0);
        running.isRunning = true;
        // Leaves the entry with its date of 9:00 as the only trace of when it began, so the hour
        // below can only be counted from there.
        running.startTime.reset();
        running.endTime.reset();
        seed({running});
        auto screen = makeScreen();
        MacTimerWidget* button = screen->timerWidget();
        QCOMPARE(button->toolTip(), u"Timer running"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->popover() && button->popover()->isVisible());
        QTest::mouseClick(findWidget<QAbstractButton>(button->popover(), u"stopButton"_s),
                          Qt::LeftButton);
        // Stopping takes effect within the click, so the store has no active entry straight away.
        QVERIFY(!time().activeEntry());
        QCOMPARE(button->toolTip(), u"Start a timer"_s);
        // Stopped at 10:00 after starting at 9:00: an hour, listed and counted today.
        QCOMPARE(screen->listModel().rowCount(), 2);
        QCOMPARE(screen->listModel().recordAt(1).durationText(), u"1:00:00"_s);
        QCOMPARE(findWidget<QLabel>(screen.get(), u"todayValueLabel"_s)->text(), u"1h 0m"_s);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("running");
        QTest::newRow("light") << false << false << false;
        QTest::newRow("dark") << true << false << false;
        QTest::newRow("empty light") << false << true << false;
        QTest::newRow("running dark") << true << false << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(bool, empty);
        QFETCH(bool, running);
        // For the empty picture nothing is seeded, so the store starts without a file of entries.
        if (!empty) {
            QList<TimeEntry> entries = billableWeek();
            entries << logged(u"Client call about the spring campaign and its launch schedule"_s,
                              at(0, QTime(8, 30)), 2700, 75.0, true, QUuid::createUuid(),
                              u"Northwind Traders International"_s)
                    << logged(u"Invoice admin"_s, at(0, QTime(7, 50)), 900)
                    << logged(u"Retainer"_s, at(-2, QTime(10, 0)), 10800, 45.0, false, birch,
                              u"Birch"_s)
                    << logged(u"Brand review"_s, at(-2, QTime(9, 0)), 3600, 45.0, false, birch,
                              u"Birch"_s);
            Invoice billed;
            billed.id = QUuid::createUuid();
            billed.invoiceNumber = 6;
            billed.clientId = birch;
            billed.clientName = u"Birch"_s;
            billed.date = at(-1);
            // The line takes the id of the entry it bills. At this point the last entry is "Brand
            // review", so the research entries may be added only afterwards.
            billed.lineItems.append({entries.last().id, u"Brand review"_s, 45.0});
            QVERIFY(f->store<InvoiceStore>().addInvoice(billed));
            for (int i = 0; i < 3; ++i)
                entries << logged(u"Research %1"_s.arg(i), at(-3 - i, QTime(13, 0)), 1500 + i * 400,
                                  40.0, true, QUuid::createUuid(), u"Client %1"_s.arg(i));
            seed(entries);
        }
        auto screen = makeScreen();
        ThemeV2::setSchemeOverride(screen.get(), dark ? ColorScheme::dark : ColorScheme::light);
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QCOMPARE(screen->size(), QSize(1100, 750));
        QCOMPARE(screen->listView()->isVisible(), !empty);
        if (running) {
            // Starts from a cleared form. Moving the test clock by 3725 seconds, which is 1:02:05,
            // changes nothing on screen by itself; tick() makes the store take up the new time,
            // and the button then widens.
            screen->timerModel().resetForm();
            screen->timerModel().start();
            f->clock().advance(3725);
            time().tick();
            QTRY_VERIFY(screen->timerWidget()->width() > 60);
            // The running entry is listed nowhere until it stops.
            QVERIFY(screen->listModel().rowOf(time().activeEntry()->id) < 0);
        }
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        const QString name = u"time-section-"_s + (empty ? u"empty-"_s : QString())
                             + (running ? u"running-"_s : QString())
                             + (dark ? u"dark"_s : u"light"_s);
        QVERIFY(screen->grab().toImage().save(QDir(folder).filePath(name + u".png"_s)));
        // The names are joined into one text, so a failure prints which platform scroll bars were
        // found.
        QCOMPARE(platformScrollBars(screen.get()).join(u"; "_s), QString());
        if (empty || running)
            return;

        // The logged list runs to the section's bottom edge and scrolls there; at its end the
        // last row stands clear of that edge, under the app's own bar.
        QListView* list = screen->listView();
        QCOMPARE(list->mapTo(screen.get(), QPoint(0, list->height())).y(), screen->height());
        QScrollBar* position = list->verticalScrollBar();
        QVERIFY(position->maximum() > 0);
        position->setValue(position->maximum());
        const QRect last = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
        // QRect::bottom() is the last row of pixels inside the rectangle, so the further 1 is
        // needed to get the free space below the row: 36 pixels.
        QCOMPARE(list->viewport()->height() - last.bottom() - 1, 36);
        OverlayScrollBar* bar = OverlayScrollBar::of(list);
        QVERIFY(bar && bar->isVisible());
        QVERIFY(screen->grab().toImage().save(QDir(folder).filePath(
            u"time-section-scrolled-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s)));
    }
};

// Q_OBJECT in a .cpp file needs the generated .moc included at the end, after the class it
// describes; without it the build fails.
WORKLOOM_TEST_MAIN(TestTimeSection)
#include "tst_timesection.moc"
