/*
 * Checks the dashboard's rules with Qt Test, mostly as pure functions over hand-built lists seen
 * at a fixed London moment, and then as a live DashboardModel wired to stores and a settable
 * clock. The small builders make invoices, tasks and events with fresh ids, and Lists gathers them
 * and turns them into the Inputs that the rule functions take. A test with a matching _data slot
 * runs once per row of that table, and rows too complex for columns carry a scenario number that
 * the test body turns into lists. Expected values depend on London calendar days, so the moment
 * and the zone are passed in rather than read from the machine. The last two tests watch how the
 * model recomputes when a store changes and when a day or greeting boundary passes.
 */
#include "TestMain.h"

#include "SectionFixture.h"
#include "dashboard/DashboardCore.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardText.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/ClockBoundary.h"

#include <QSignalSpy>
#include <QTest>

// QTest columns hold their values as QVariant, so the types used with addColumn and QFETCH below
// are declared as metatypes before their first use.
Q_DECLARE_METATYPE(Date)
Q_DECLARE_METATYPE(std::optional<Date>)
Q_DECLARE_METATYPE(Invoice)

using namespace Qt::StringLiterals;
using namespace Dashboard;

namespace {

// Must stay above now: namespace-scope objects in one source file are initialised in the order
// they are defined, and at() reads this zone while now is being built.
const QTimeZone london("Europe/London");

// Takes London wall-clock time, not UTC: at(2026, 7, 10, 12) is 11:00 UTC because summer time is
// in force. The hour defaults to 10, so a date given without a time falls mid-morning, well clear
// of midnight.
Date at(int y, int mo, int d, int h = 10, int mi = 0)
{
    return Date::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), london));
}

// 10 March 2026, 10:00 in London.
const Date now = at(2026, 3, 10);

// The date defaults to now and paidAt is left unset, so a paid invoice built here counts in the
// month of its date. Without a clientId the invoice carries a client's name but no link to a
// Client.
Invoice invoice(Invoice::InvoiceStatus status, double amount, Date date = now,
                const QString& client = u"Acme"_s, std::optional<QUuid> clientId = std::nullopt)
{
    Invoice i;
    i.id = QUuid::createUuid();
    i.status = status;
    i.date = date;
    i.clientName = client;
    i.clientId = clientId;
    // A sent invoice of 0 gets no line items at all, while a draft of 0 still gets one line worth
    // 0. The pulseLevels row with both of them uses these two shapes of an empty invoice.
    if (amount != 0 || status != Invoice::InvoiceStatus::sent)
        i.lineItems.append({QUuid::createUuid(), u"Work"_s, amount});
    return i;
}

// done and completedAt are set independently, so a test can build a completed task that has no
// completion time.
FreelanceTask task(const QString& title, std::optional<Date> due = std::nullopt, bool done = false,
                   std::optional<Date> completedAt = std::nullopt)
{
    FreelanceTask t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.dueDate = due;
    t.isCompleted = done;
    t.completedAt = completedAt;
    return t;
}

// The day and the time of day are separate fields: date places the event on a day, and time stays
// empty for an event without a set hour.
CalendarEventItem calEvent(const QString& title, Date date, std::optional<Date> time = std::nullopt,
                           std::optional<QUuid> clientId = std::nullopt)
{
    CalendarEventItem e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.date = date;
    e.time = time;
    e.clientId = clientId;
    return e;
}

// The raw lists of one test, turned into Inputs by in(). Tests fill the lists first and call in()
// afterwards, once for each result they check.
struct Lists
{
    QList<FreelanceTask> tasks;
    QList<Invoice> invoices;
    QList<Client> clients;
    QList<CalendarEventItem> events;
    QList<StudioDocument> documents;
    // The ledger's figures of the invoices as they are when in() is called.
    mutable MoneyFigures money;
    // Const so that a filled Lists can be read at several moments, which is why money has to be
    // mutable. The currency, zone and locale are fixed here, so the expected texts do not vary
    // with the machine's settings.
    Inputs in(Date moment = now) const
    {
        // Recomputed on each call, so invoices changed between two calls are picked up. Until the
        // first call, money holds nothing derived from the lists.
        money = MoneyFigures::compute(invoices, {});
        return Inputs{tasks,  invoices,
                      money,  clients,
                      events, documents,
                      u"£"_s, moment,
                      london, QLocale(QLocale::English, QLocale::UnitedKingdom)};
    }
};

} // namespace

// The dashboard's rules over fixed lists and a fixed moment.
class TestDashboardModel : public QObject
{
    Q_OBJECT

private slots:
    // The short form shows whole pounds below a thousand and one decimal with a k from there on.
    // The exact form drops the pence when they are zero, and neither form groups thousands.
    void formats_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("exact");
        QTest::newRow("zero") << 0.0 << u"£0"_s << u"£0"_s;
        // Whole pounds round as every whole-pound figure does: £14.60 reads £15, as in Money.
        QTest::newRow("rounds to the nearest pound") << 14.6 << u"£15"_s << u"£14.60"_s;
        // Halves go to the even neighbour: 12.5 gives 12 and 200.5 gives 200, where rounding
        // halves up would give 13 and 201.
        QTest::newRow("a half rounds to even") << 12.5 << u"£12"_s << u"£12.50"_s;
        // The unit is chosen after rounding: 999.99 rounds to 1000 and so reads £1.0k. Choosing by
        // the raw amount would show £1000 in the short form.
        QTest::newRow("rounds up to a thousand") << 999.99 << u"£1.0k"_s << u"£999.99"_s;
        QTest::newRow("999.5") << 999.5 << u"£1.0k"_s << u"£999.50"_s;
        QTest::newRow("1000") << 1000.0 << u"£1.0k"_s << u"£1000"_s;
        QTest::newRow("12345") << 12345.0 << u"£12.3k"_s << u"£12345"_s;
        // Thousands are the largest unit, so 1234567 / 1000 = 1234.567 reads £1234.6k and does not
        // move on to millions.
        QTest::newRow("no larger unit") << 1234567.0 << u"£1234.6k"_s << u"£1234567"_s;
        // The minus sign stands between the currency sign and the digits. The short form rounds
        // -250.5 to the even -250.
        QTest::newRow("negative") << -250.5 << u"£-250"_s << u"£-250.50"_s;
        QTest::newRow("whole 200") << 200.0 << u"£200"_s << u"£200"_s;
        QTest::newRow("200.5") << 200.5 << u"£200"_s << u"£200.50"_s;
        // Pence summed in doubles: 0.1 + 0.2 is a hair over 0.3, 14520.999… is £14521.
        QTest::newRow("a sum a hair off the penny") << 0.1 + 0.2 << u"£0"_s << u"£0.30"_s;
        // The exact form must settle the amount to the penny before deciding whether there are
        // pence to show, or this sum would read £14521.00 rather than £14521.
        QTest::newRow("a sum a hair under the pound")
            << 14521.0 - 1e-9 << u"£14.5k"_s << u"£14521"_s;
    }
    void formats()
    {
        QFETCH(double, amount);
        QFETCH(QString, shortText);
        QFETCH(QString, exact);
        QCOMPARE(formatShort(amount, u"£"_s), shortText);
        QCOMPARE(formatAmount(amount, u"£"_s), exact);
    }

    // The rows sit on both sides of the changes at noon and six: 11:59 and 12:00, 17:59 and 18:00.
    // Midnight already counts as morning.
    void greetings_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("text");
        QTest::newRow("00:00") << 0 << 0 << u"Good morning"_s;
        QTest::newRow("11:59") << 11 << 59 << u"Good morning"_s;
        QTest::newRow("12:00") << 12 << 0 << u"Good afternoon"_s;
        QTest::newRow("17:59") << 17 << 59 << u"Good afternoon"_s;
        QTest::newRow("18:00") << 18 << 0 << u"Good evening"_s;
        QTest::newRow("23:59") << 23 << 59 << u"Good evening"_s;
    }
    void greetings()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, text);
        // In March London time equals UTC, so this line alone could not tell the two apart. The
        // July check below can: its 12:00 row is 11:00 UTC, which read as UTC would still give a
        // morning greeting.
        QCOMPARE(greeting(at(2026, 3, 10, hour, minute), london), text);
        // Summer time: the hour is the local one, not UTC's.
        QCOMPARE(greeting(at(2026, 7, 10, hour, minute), london), text);
    }

    // Tones travel as int columns and are cast back for comparison, which avoids declaring Tone as
    // a metatype and makes a failure print a number.
    void health_data()
    {
        QTest::addColumn<int>("invoices");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("longest");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("text");
        // A run of one day is not mentioned, even though it equals the record. The text about the
        // run appears in the rows with longer ones.
        QTest::newRow("first green day") << 0 << 0 << qint64(1) << qint64(1) << int(Tone::accent)
                                         << u"All clear. Nothing overdue."_s;
        // Below the record both numbers are given, 4 and 9. When current equals longest, as in the
        // next row, the text calls it the longest run instead.
        QTest::newRow("green below record")
            << 0 << 0 << qint64(4) << qint64(9) << int(Tone::accent)
            << u"All clear. Nothing overdue. Green for 4 days. Record: 9."_s;
        QTest::newRow("green at record")
            << 0 << 0 << qint64(5) << qint64(5) << int(Tone::accent)
            << u"All clear. Nothing overdue. Green for 5 days, your longest run yet."_s;
        // One kind of overdue item gives amber, however many there are: the next row has two tasks
        // and is still amber. A longest run of 1 or 0 is left out of the text.
        QTest::newRow("one invoice") << 1 << 0 << qint64(0) << qint64(1) << int(Tone::amber)
                                     << u"1 overdue invoice. Click to sort it."_s;
        QTest::newRow("two tasks") << 0 << 2 << qint64(0) << qint64(0) << int(Tone::amber)
                                   << u"2 overdue tasks. Click to sort it."_s;
        // Overdue invoices and overdue tasks together give red. The counts get their own plurals,
        // and a past record of 12 days is long enough to be mentioned.
        QTest::newRow("both, with record")
            << 1 << 3 << qint64(0) << qint64(12) << int(Tone::red)
            << u"1 overdue invoice, 3 overdue tasks. Click to sort it. Longest green run: 12 days."_s;
    }
    void health()
    {
        QFETCH(int, invoices);
        QFETCH(int, tasks);
        QFETCH(qint64, current);
        QFETCH(qint64, longest);
        QFETCH(int, tone);
        QFETCH(QString, text);
        QCOMPARE(int(healthTone(invoices, tasks)), tone);
        // The braces fill the streak counts by position, with the current run first and the
        // longest second. Swapping them would still compile.
        QCOMPARE(healthDetail(invoices, tasks, {current, longest}), text);
    }

    void overdueRules()
    {
        Lists l;
        // Sent and past due is not overdue; only the stored status counts.
        Invoice late = invoice(Invoice::InvoiceStatus::sent, 100);
        late.dueDate = at(2026, 1, 1);
        l.invoices = {late, invoice(Invoice::InvoiceStatus::overdue, 40),
                      invoice(Invoice::InvoiceStatus::draft, 5)};
        // Tasks, unlike invoices, go by calendar day. The one due at 00:30 today is past its time
        // but not overdue, the one due at 23:00 yesterday is, and a completed one never counts
        // however late it was.
        l.tasks = {task(u"today"_s, at(2026, 3, 10, 0, 30)),
                   task(u"yesterday"_s, at(2026, 3, 9, 23, 0)),
                   task(u"done late"_s, at(2026, 3, 1), true)};
        // Has to run before the two checks on l.money, because in() is what fills it.
        QCOMPARE(overdueTaskCount(l.in()), 1);
        // Just the invoice stored as overdue counts, 40 in one. The unpaid check below adds the
        // sent and draft ones as well: 100 + 40 + 5 = 145 in three.
        QCOMPARE(l.money.overdue(), (OwedFigures{40.0, 1}));
        // What is pending counts every unpaid invoice, in its amount and in its count.
        QCOMPARE(l.money.unpaid(), (OwedFigures{145.0, 3}));
    }

    void todayCaptions_data()
    {
        QTest::addColumn<Date>("moment");
        QTest::addColumn<std::optional<Date>>("due");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        // Being done wins over the due date: this task was due nine days ago, yet its caption is
        // neither late nor red.
        QTest::newRow("done") << now << std::optional<Date>(at(2026, 3, 1)) << true << u"done"_s
                              << int(Tone::text3);
        QTest::newRow("no due") << now << std::optional<Date>() << false << QString()
                                << int(Tone::text3);
        // Lateness counts calendar days, not elapsed time. Due at 23:00 and seen at 01:00, the
        // task is two hours past due but already one day late.
        QTest::newRow("1d late at 01:00")
            << at(2026, 3, 10, 1, 0) << std::optional<Date>(at(2026, 3, 9, 23, 0)) << false
            << u"1d late"_s << int(Tone::red);
        QTest::newRow("5d late") << now << std::optional<Date>(at(2026, 3, 5)) << false
                                 << u"5d late"_s << int(Tone::red);
        // Due at 00:30 and seen at 10:00, the task still reads today, in amber. It turns red when
        // the day ends, not when its hour passes.
        QTest::newRow("today, time passed") << now << std::optional<Date>(at(2026, 3, 10, 0, 30))
                                            << false << u"today"_s << int(Tone::amber);
        // 37 hours ahead, yet still tomorrow, because the difference is taken between dates.
        QTest::newRow("tomorrow") << now << std::optional<Date>(at(2026, 3, 11, 23, 0)) << false
                                  << u"tomorrow"_s << int(Tone::text3);
        // 10 March 2026 is a Tuesday, so six days on is Monday the 16th, and the weekday name
        // still points to one day without doubt.
        QTest::newRow("six days: weekday")
            << now << std::optional<Date>(at(2026, 3, 16)) << false << u"Mon"_s << int(Tone::text3);
        // Further off a weekday would read as this week's: the date, with its year outside this
        // one.
        QTest::newRow("ten days: date") << now << std::optional<Date>(at(2026, 3, 20)) << false
                                        << u"20 Mar"_s << int(Tone::text3);
        QTest::newRow("400 days: date and year") << now << std::optional<Date>(at(2027, 4, 14))
                                                 << false << u"14 Apr 2027"_s << int(Tone::text3);
    }
    void todayCaptions()
    {
        QFETCH(Date, moment);
        QFETCH(std::optional<Date>, due);
        QFETCH(bool, done);
        QFETCH(QString, text);
        QFETCH(int, tone);
        // The locale is passed in explicitly because the weekday and month names, and their order
        // in a date, depend on it.
        const Caption caption = dueMeta(task(u"t"_s, due, done), moment, london,
                                        QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(caption.text, text);
        QCOMPARE(int(caption.tone), tone);
    }

    // Shows how the short task list is picked: dated open tasks first, then undated ones in list
    // order, then a task completed today.
    void todayList()
    {
        Lists l;
        for (int i = 0; i < 6; ++i)
            l.tasks.append(task(u"open %1"_s.arg(i)));
        // Placed in the middle on purpose. Its first place in the result then comes from having a
        // due date, not from its position in the list.
        l.tasks.insert(2, task(u"soon"_s, at(2026, 3, 12)));
        l.tasks.append(task(u"done yesterday"_s, {}, true, at(2026, 3, 9)));
        // Without a completion time the task cannot be placed on today, so it is left out like the
        // one completed yesterday.
        l.tasks.append(task(u"done no stamp"_s, {}, true));
        l.tasks.append(task(u"done today 1"_s, {}, true, at(2026, 3, 10, 8)));
        l.tasks.append(task(u"done today 2"_s, {}, true, at(2026, 3, 10, 9)));
        QStringList titles;
        for (const FreelanceTask& t : todayTasks(l.in()))
            titles << t.title;
        // Of seven open tasks four are shown, and of the two completed today one, the first in the
        // list. Open 3 to 5 and "done today 2" fall outside these limits.
        QCOMPARE(titles, (QStringList{u"soon"_s, u"open 0"_s, u"open 1"_s, u"open 2"_s,
                                      u"done today 1"_s}));
        QCOMPARE(shortClient(u"Blue Fern Studio"_s), std::optional<QString>(u"Blue"_s));
        // A leading space gives an empty string, which is not the same as no client at all: the
        // next check expects no value for that.
        QCOMPARE(shortClient(u" Lead"_s), std::optional<QString>(QString()));
        QCOMPARE(shortClient(std::nullopt), std::nullopt);
        // 7200 seconds are exactly two hours. The reference moment is an argument, so the result
        // does not depend on when the test runs.
        QCOMPARE(relativeAge(now.addingSeconds(-7200), now), u"2 hr. ago"_s);
    }

    void insightRules_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("tones");
        QTest::newRow("empty") << 0 << QStringList{u"All clear. nothing urgent today"_s}
                               << QList<int>{int(Tone::accent)};
        QTest::newRow("event tomorrow")
            << 1 << QStringList{u"All clear. next up: Dentist"_s} << QList<int>{int(Tone::accent)};
        // Three invoices are overdue, but the first in the list is the one named. The order is
        // invoice, task, then the total of 3 × 100 = £300, and these messages replace the "All
        // clear" line.
        QTest::newRow("overdue mix")
            << 2
            << QStringList{u"Invoice for First is overdue. Want me to chase it?"_s,
                           u"\"Late\" is overdue."_s, u"£300 outstanding across 3 invoices."_s}
            << QList<int>{int(Tone::amber), int(Tone::amber), int(Tone::amber)};
        QTest::newRow("one sent") << 3 << QStringList{u"£1.5k outstanding across 1 invoice."_s}
                                  << QList<int>{int(Tone::amber)};
        // An open task gives the client's name and the tasks completed today give the count. The
        // row after it has a completed task but no open one, and falls back to the all-clear text.
        QTest::newRow("busy") << 4
                              << QStringList{u"Busy with Client A. 2 things crossed off today."_s}
                              << QList<int>{int(Tone::accent)};
        QTest::newRow("done, nothing active")
            << 5 << QStringList{u"All clear. nothing urgent today"_s}
            << QList<int>{int(Tone::accent)};
        // Events are compared by day: at 15:00 the 08:00 event of today still counts as next up,
        // ahead of one two days later.
        QTest::newRow("event earlier today")
            << 6 << QStringList{u"All clear. next up: Standup"_s} << QList<int>{int(Tone::accent)};
    }
    void insightRules()
    {
        QFETCH(int, scenario);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, tones);
        Lists l;
        Date moment = now;
        // Builds the lists for the row's scenario number. Scenario 0 has no case of its own and
        // goes through default with empty lists, so the numbers here and in the table must be kept
        // in step.
        switch (scenario) {
        case 1:
            l.events = {calEvent(u"Dentist"_s, at(2026, 3, 11, 0, 0))};
            break;
        case 2:
            l.invoices = {invoice(Invoice::InvoiceStatus::overdue, 100, now, u"First"_s),
                          invoice(Invoice::InvoiceStatus::overdue, 100, now, u"Second"_s),
                          invoice(Invoice::InvoiceStatus::overdue, 100, now, u"Third"_s)};
            l.tasks = {task(u"Late"_s, at(2026, 3, 9))};
            break;
        case 3:
            l.invoices = {invoice(Invoice::InvoiceStatus::sent, 1500)};
            break;
        case 4: {
            FreelanceTask active = task(u"Next"_s);
            // Set as a plain name with no clientId, which is enough for this insight. The client
            // pulses, in contrast, go by id.
            active.clientName = u"Client A"_s;
            l.tasks = {active, task(u"a"_s, {}, true, at(2026, 3, 10, 8)),
                       task(u"b"_s, {}, true, at(2026, 3, 10, 9))};
            break;
        }
        case 5:
            l.tasks = {task(u"a"_s, {}, true, at(2026, 3, 10, 8))};
            break;
        case 6:
            moment = at(2026, 3, 10, 15, 0);
            // The later event is listed first, so the result depends on ordering by date and not
            // on the order of the list.
            l.events = {calEvent(u"Later"_s, at(2026, 3, 12, 0, 0)),
                        calEvent(u"Standup"_s, at(2026, 3, 10, 0, 0), at(2026, 3, 10, 8, 0))};
            break;
        default:
            break;
        }
        // Texts and tones are gathered into two parallel lists, so one comparison each covers the
        // count, the order and the content of the insights.
        const QList<Caption> list = insights(l.in(moment));
        QStringList gotTexts;
        QList<int> gotTones;
        for (const Caption& c : list) {
            gotTexts << c.text;
            gotTones << int(c.tone);
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotTones, tones);
    }

    void insightPicking()
    {
        const QList<Caption> three{
            {u"a"_s, Tone::amber}, {u"b"_s, Tone::amber}, {u"c"_s, Tone::amber}};
        QCOMPARE(insightAt(three, 7).text, u"b"_s);
        QCOMPARE(insightAt(three.mid(0, 1), 2).text, u"a"_s);
    }

    void upcoming()
    {
        Lists l;
        const Date day = at(2026, 3, 12, 0, 0);
        // The timed event is listed before the untimed one of the same day, so the expected result
        // shows that untimed events sort first within a day.
        l.events = {calEvent(u"timed"_s, day, at(2026, 3, 12, 9, 0)), calEvent(u"untimed"_s, day),
                    calEvent(u"yesterday"_s, at(2026, 3, 9, 0, 0))};
        // Adds four later events to the two of 12 March. With yesterday's dropped, six remain and
        // five are shown, so "later 3" is cut off.
        for (int i = 0; i < 4; ++i)
            l.events.append(calEvent(u"later %1"_s.arg(i), at(2026, 4, 1 + i, 0, 0)));
        QStringList titles;
        for (const CalendarEventItem& e : upcomingEvents(l.in()))
            titles << e.title;
        QCOMPARE(titles,
                 (QStringList{u"untimed"_s, u"timed"_s, u"later 0"_s, u"later 1"_s, u"later 2"_s}));
    }

    void moneyVerdicts_data()
    {
        QTest::addColumn<QList<Invoice>>("invoices");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("tone");
        using S = Invoice::InvoiceStatus;
        // Falls in the calendar month before now, so payments with this date are the "last month"
        // side of the comparison.
        const Date last = at(2026, 2, 15);
        QTest::newRow("none") << QList<Invoice>{} << u"No money in motion yet this month"_s
                              << u"moon.zzz"_s << int(Tone::text3);
        // 1800 this month less 1200 last month is the £600 shown. A lead is given as a difference,
        // while the row below, where this month is behind, gives both totals.
        QTest::newRow("ahead") << QList<Invoice>{invoice(S::paid, 1800),
                                                 invoice(S::paid, 1200, last)}
                               << u"+£600 vs last month"_s << u"arrow.up.right"_s
                               << int(Tone::accent);
        QTest::newRow("behind") << QList<Invoice>{invoice(S::paid, 800),
                                                  invoice(S::paid, 1500, last)}
                                << u"£800 in so far, £1.5k last month"_s << u"arrow.forward"_s
                                << int(Tone::text3);
        QTest::newRow("level") << QList<Invoice>{invoice(S::paid, 1000),
                                                 invoice(S::paid, 1000, last)}
                               << u"Level with last month"_s << u"arrow.forward"_s
                               << int(Tone::text3);
        // Income last month is enough for a comparison, even with nothing in so far. The texts
        // about waiting invoices appear in rows where neither month has any income.
        QTest::newRow("last month only")
            << QList<Invoice>{invoice(S::paid, 500, last)} << u"£0 in so far, £500 last month"_s
            << u"arrow.forward"_s << int(Tone::text3);
        QTest::newRow("one sent") << QList<Invoice>{invoice(S::sent, 250)}
                                  << u"1 invoice awaiting payment"_s << u"clock"_s
                                  << int(Tone::amber);
        // Drafts do not count as awaiting payment here, although they are part of the unpaid
        // figures checked in overdueRules.
        QTest::newRow("drafts only")
            << QList<Invoice>{invoice(S::draft, 250)} << u"No money in motion yet this month"_s
            << u"moon.zzz"_s << int(Tone::text3);
        // Dated last month but paid this month: the money came this month, as Money counts it.
        Invoice oldPaid = invoice(S::paid, 300, last);
        // paidAt takes precedence over the invoice's date: 300 - 0 gives +£300. Placed by its
        // date, the payment would belong to February and the verdict would be that nothing has
        // come in yet this month.
        oldPaid.paidAt = now;
        QTest::newRow("placed by the day it was paid")
            << QList<Invoice>{oldPaid} << u"+£300 vs last month"_s << u"arrow.up.right"_s
            << int(Tone::accent);
        QTest::newRow("an overdue one awaits too")
            << QList<Invoice>{invoice(S::overdue, 90), invoice(S::sent, 10)}
            << u"2 invoices awaiting payment"_s << u"clock"_s << int(Tone::amber);
    }
    void moneyVerdicts()
    {
        QFETCH(QList<Invoice>, invoices);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(int, tone);
        const Verdict v = moneyVerdict(MoneyFigures::compute(invoices, {}), now, london, u"£"_s);
        QCOMPARE(v.text, text);
        QCOMPARE(v.icon, icon);
        QCOMPARE(int(v.tone), tone);
    }

    void moneyFigures()
    {
        using S = Invoice::InvoiceStatus;
        // The two payments sit at the edges of the year: 3 April 2025 is in the oldest month of
        // the chart but before the tax year starts, and 2 April 2026 is later than now but before
        // the next 6 April.
        QList<Invoice> invoices{invoice(S::overdue, 99.99), invoice(S::sent, 250),
                                invoice(S::paid, 70, at(2025, 4, 3)),
                                invoice(S::paid, 30, at(2026, 4, 2))};
        const MoneyFigures money = MoneyFigures::compute(invoices, {});
        // The count covers what the amount covers: the overdue invoice among them.
        QCOMPARE(pendingLabel(money), u"pending · 2 invoices"_s);
        QCOMPARE(overdueLabel(money), u"overdue · 1 invoice"_s);
        QCOMPARE(pendingLabel(MoneyFigures::compute({}, {})), u"pending · 0 invoices"_s);
        // Twelve points, oldest first and ending with the current month, so April 2025 to March
        // 2026. The 30 of April 2026 is missing here, yet it counts in the tax year's figure
        // below, which is not cut off at now.
        const QList<double> months = monthlyIncome(money, now, london);
        QCOMPARE(months.size(), 12);
        QCOMPARE(months.first(), 70.0); // April 2025, eleven months back
        QCOMPARE(months.last(), 0.0);   // a later month's payment is in no point
        QCOMPARE(incomeThisMonth(money, now, london), 0.0);
        // "revenue ytd" is the tax year's: 6 April 2025 on, so the 3 April payment is not in it.
        QCOMPARE(incomeThisTaxYear(money, now), 30.0);
    }

    // With the same status for every client the paid total decides, highest first. C2 and C3 tie
    // at 300 and keep their order in the list.
    void pulseOrder()
    {
        Lists l;
        const double totals[] = {100, 0, 300, 300, 50};
        for (int i = 0; i < 5; ++i) {
            Client c;
            c.id = QUuid::createUuid();
            c.name = u"C%1"_s.arg(i);
            l.clients.append(c);
            if (totals[i] > 0)
                l.invoices.append(
                    invoice(Invoice::InvoiceStatus::paid, totals[i], now, c.name, c.id));
        }
        QStringList names;
        for (const ClientPulse& p : clientPulses(l.in()))
            names << p.client.name + u':' + p.status;
        // Four of five clients are shown. C1, with nothing paid, comes last and is dropped by the
        // limit; a zero total does not hide a client in itself, as pulseLevels shows one.
        QCOMPARE(names, (QStringList{u"C2:All quiet"_s, u"C3:All quiet"_s, u"C0:All quiet"_s,
                                     u"C4:All quiet"_s}));
    }

    // The three latest edits, newest first; equal times keep the store's order.
    void recentDocsOrder_data()
    {
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("none") << QList<int>{} << QStringList{};
        QTest::newRow("fewer than three") << QList<int>{2, 5} << QStringList{u"D1"_s, u"D0"_s};
        // Three documents share day 9 and fill the three places in list order. An unstable sort
        // could return them in another order, and D4 of day 7 comes too late to be shown.
        QTest::newRow("ties in store order")
            << QList<int>{5, 9, 9, 1, 7, 9} << QStringList{u"D1"_s, u"D2"_s, u"D5"_s};
        QTest::newRow("latest last")
            << QList<int>{1, 2, 3, 4} << QStringList{u"D3"_s, u"D2"_s, u"D1"_s};
    }
    void recentDocsOrder()
    {
        QFETCH(QList<int>, days);
        QFETCH(QStringList, shown);
        QList<StudioDocument> documents;
        // Titles carry the index in the list and days the date of the edit, so an expected "D5"
        // means the sixth entry of the row.
        for (qsizetype i = 0; i < days.size(); ++i) {
            StudioDocument d;
            d.title = u"D%1"_s.arg(i);
            d.updatedAt = at(2026, 3, days.at(i));
            documents.append(d);
        }
        QStringList titles;
        for (const StudioDocument& d : recentDocs(documents))
            titles << d.title;
        QCOMPARE(titles, shown);
    }

    // A lower urgency number is more pressing. From 0 to 7: overdue invoice, overdue task, meeting
    // today, task due today, meeting tomorrow, awaiting payment, draft to send, nothing. A client
    // shows the lowest level that applies.
    void pulseLevels_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<int>("urgency");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("tone");
        QTest::newRow("overdue beats meeting")
            << 0 << 0 << u"Invoice overdue · £80"_s << int(Tone::red);
        // The second task has been due longer, since the 7th against the 8th, but the first in the
        // list is named.
        QTest::newRow("first overdue task")
            << 1 << 1 << u"Task overdue · First"_s << int(Tone::red);
        // The first event of the day is used as it stands: it has no time, so none is shown, even
        // though the second one has 14:05.
        QTest::newRow("meeting today, first has no time")
            << 2 << 2 << u"Meeting today"_s << int(Tone::accent);
        QTest::newRow("meeting today with time")
            << 3 << 2 << u"Meeting today · 09:30"_s << int(Tone::accent);
        QTest::newRow("due today") << 4 << 3 << u"Due today · Ship"_s << int(Tone::amber);
        QTest::newRow("meeting tomorrow")
            << 5 << 4 << u"Meeting tomorrow · Kick-off"_s << int(Tone::text2);
        // The due date passed in January, but the stored status is still sent, so the client is
        // awaiting payment rather than overdue. The amount uses the short form, 1200 as £1.2k.
        QTest::newRow("sent past due") << 6 << 5 << u"Awaiting £1.2k"_s << int(Tone::blue);
        // A sent invoice worth nothing does not raise the awaiting level, while a draft worth
        // nothing still counts as something to send.
        QTest::newRow("sent of 0, draft of 0")
            << 7 << 6 << u"Draft to send · £0"_s << int(Tone::text3);
        QTest::newRow("linked by name only") << 8 << 7 << u"All quiet"_s << int(Tone::text3);
        QTest::newRow("event yesterday") << 9 << 7 << u"All quiet"_s << int(Tone::text3);
    }
    void pulseLevels()
    {
        QFETCH(int, scenario);
        QFETCH(int, urgency);
        QFETCH(QString, status);
        QFETCH(int, tone);
        Lists l;
        Client c;
        c.id = QUuid::createUuid();
        c.name = u"Acme"_s;
        l.clients = {c};
        using S = Invoice::InvoiceStatus;
        // Links the task to the client by id. A task from task() alone has no clientId and would
        // leave the client's level untouched.
        auto clientTask = [&](const QString& title, Date due) {
            FreelanceTask t = task(title, due);
            t.clientId = c.id;
            return t;
        };
        switch (scenario) {
        case 0:
            l.invoices = {invoice(S::overdue, 80, now, c.name, c.id)};
            l.events = {calEvent(u"Call"_s, at(2026, 3, 10, 0, 0), {}, c.id)};
            break;
        case 1:
            l.tasks = {clientTask(u"First"_s, at(2026, 3, 8)),
                       clientTask(u"Second"_s, at(2026, 3, 7))};
            break;
        case 2:
            l.events = {calEvent(u"A"_s, at(2026, 3, 10, 0, 0), {}, c.id),
                        calEvent(u"B"_s, at(2026, 3, 10, 0, 0), at(2026, 3, 10, 14, 5), c.id)};
            break;
        case 3:
            l.events = {calEvent(u"A"_s, at(2026, 3, 10, 0, 0), at(2026, 3, 10, 9, 30), c.id)};
            break;
        case 4:
            l.tasks = {clientTask(u"Ship"_s, at(2026, 3, 10, 23, 0))};
            break;
        case 5:
            l.events = {calEvent(u"Kick-off"_s, at(2026, 3, 11, 0, 0), {}, c.id)};
            break;
        case 6: {
            Invoice i = invoice(S::sent, 1200, now, c.name, c.id);
            i.dueDate = at(2026, 1, 1);
            l.invoices = {i};
            break;
        }
        case 7:
            l.invoices = {invoice(S::sent, 0, now, c.name, c.id),
                          invoice(S::draft, 0, now, c.name, c.id)};
            break;
        case 8:
            // Both invoices have the client's name but no id, so neither the overdue status nor
            // the paid amount reaches the client.
            l.invoices = {invoice(S::overdue, 50, now, c.name), invoice(S::paid, 50, now, c.name)};
            break;
        case 9:
            l.events = {calEvent(u"Gone"_s, at(2026, 3, 9, 0, 0), at(2026, 3, 9, 23, 0), c.id)};
            break;
        default:
            break;
        }
        const QList<ClientPulse> pulses = clientPulses(l.in());
        QCOMPARE(pulses.size(), 1);
        QCOMPARE(pulses.first().urgency, urgency);
        QCOMPARE(pulses.first().status, status);
        QCOMPARE(int(pulses.first().color), tone);
        // The paid 50 must be missing too: the status alone would show that the overdue invoice
        // was ignored, but not the paid one.
        if (scenario == 8)
            QCOMPARE(pulses.first().paidTotal, 0.0);
    }

    // Which day a date falls in, at the edges of days and across the clock changes: overdue,
    // completed today, and a client's task and meeting levels all agree.
    void dayBoundaries_data()
    {
        QTest::addColumn<Date>("moment");
        QTest::addColumn<Date>("date");
        QTest::addColumn<int>("day"); // -1 before today, 0 today, 1 tomorrow, 2 later
        const Date tue = now;
        // One second before midnight is built by subtracting from midnight, giving 23:59:59 on 9
        // March, since at() takes no seconds.
        QTest::newRow("last second of yesterday")
            << tue << at(2026, 3, 10, 0, 0).addingSeconds(-1) << -1;
        QTest::newRow("midnight today") << tue << at(2026, 3, 10, 0, 0) << 0;
        QTest::newRow("last second of today")
            << tue << at(2026, 3, 11, 0, 0).addingSeconds(-1) << 0;
        QTest::newRow("midnight tomorrow") << tue << at(2026, 3, 11, 0, 0) << 1;
        QTest::newRow("last second of tomorrow")
            << tue << at(2026, 3, 12, 0, 0).addingSeconds(-1) << 1;
        QTest::newRow("the day after") << tue << at(2026, 3, 12, 0, 0) << 2;
        // 29 March 2026 has 23 hours in London, 25 October 25.
        const Date spring = at(2026, 3, 29, 12, 0);
        QTest::newRow("short day, just before") << spring << at(2026, 3, 28, 23, 30) << -1;
        QTest::newRow("short day, early") << spring << at(2026, 3, 29, 0, 30) << 0;
        QTest::newRow("short day, late") << spring << at(2026, 3, 29, 23, 30) << 0;
        // This midnight comes 23 hours after the previous one. Ending the day by adding 24 hours
        // would put the end at 01:00 on the 30th and wrongly count this moment as today.
        QTest::newRow("after the short day") << spring << at(2026, 3, 30, 0, 0) << 1;
        const Date autumn = at(2026, 10, 25, 23, 30);
        QTest::newRow("long day, early") << autumn << at(2026, 10, 25, 0, 10) << 0;
        // The last second of a 25-hour day is 24:59:59 after its midnight. A day end reckoned as
        // 24 hours would fall at 23:00 and push this moment into tomorrow.
        QTest::newRow("long day, last second")
            << autumn << at(2026, 10, 26, 0, 0).addingSeconds(-1) << 0;
        QTest::newRow("after the long day") << autumn << at(2026, 10, 26, 0, 0) << 1;
    }
    void dayBoundaries()
    {
        QFETCH(Date, moment);
        QFETCH(Date, date);
        QFETCH(int, day);
        Client c;
        c.id = QUuid::createUuid();
        c.name = u"Acme"_s;
        Lists due;
        due.clients = {c};
        FreelanceTask open = task(u"Open"_s, date);
        open.clientId = c.id;
        due.tasks = {open};
        QCOMPARE(overdueTaskCount(due.in(moment)), day < 0 ? 1 : 0);
        // A task raises the client's level when overdue (1) or due today (3). Due tomorrow or
        // later it leaves the client at 7, unlike a meeting, which has a level for tomorrow.
        QCOMPARE(clientPulses(due.in(moment)).first().urgency, day < 0 ? 1 : day == 0 ? 3 : 7);
        QCOMPARE(insights(due.in(moment)).first().text.endsWith(u"is overdue."_s), day < 0);

        Lists done;
        // Here the date under test is the time of completion. The open task keeps the list from
        // being empty: it shows in any case, so the size is 2 when the completed one falls on
        // today and 1 otherwise.
        done.tasks = {task(u"Done"_s, std::nullopt, true, date), task(u"Next"_s)};
        done.tasks[1].clientName = u"Acme"_s;
        QCOMPARE(todayTasks(done.in(moment)).size(), day == 0 ? 2 : 1);
        QCOMPARE(insights(done.in(moment)).first().text.startsWith(u"Busy with Acme. 1 thing"_s),
                 day == 0);

        Lists meeting;
        meeting.clients = {c};
        meeting.events = {calEvent(u"Call"_s, date, {}, c.id)};
        // A meeting counts today (2) and tomorrow (4). Yesterday's and later ones both leave the
        // client at 7.
        QCOMPARE(clientPulses(meeting.in(moment)).first().urgency, day == 0 ? 2 : day == 1 ? 4 : 7);
    }

    // The model recomputes on store signals, records the streak once per recomputation and
    // starts again from nothing when the account changes.
    void modelFollowsStores()
    {
        SectionFixture f;
        // Declared before the model, so it is destroyed after it. The same holds for the two
        // counters below, which the model's callback captures by reference.
        MoneyFiguresCache money(f.store<InvoiceStore>(), f.store<ExpenseStore>());
        int streakCalls = 0;
        bool lastGreen = false;
        // The callback takes the place of the streak record: it is told whether the day is green
        // and returns the counts to show. {1, 1} keeps the health text free of any mention of a
        // run.
        DashboardModel model(f.store<TaskStore>(), f.store<InvoiceStore>(), f.store<ClientStore>(),
                             f.store<CalendarEventStore>(), f.store<DocumentStore>(),
                             f.store<SettingsStore>(), money, f.clock(), [&](bool green) {
                                 ++streakCalls;
                                 lastGreen = green;
                                 return StreakCounts{1, 1};
                             });
        // Sets the zone before any figure is read, so the days are London's and not those of the
        // machine running the test.
        model.setTimeZone(london);
        QCOMPARE(model.figures().healthDetail, u"All clear. Nothing overdue."_s);
        QCOMPARE(model.figures().revenue, u"£0"_s);
        QCOMPARE(model.figures().pendingLabel, u"pending · 0 invoices"_s);
        QCOMPARE(model.figures().monthlyIncome, QList<double>(12, 0.0));
        // Taken after construction and the zone change, which may call the callback themselves, so
        // the later check covers just what the new task causes.
        const int before = streakCalls;
        QSignalSpy changed(&model, &DashboardModel::changed);
        FreelanceTask late = task(u"Late"_s, at(2026, 3, 2));
        f.store<TaskStore>().addTask(late);
        // Asks for at least one signal, not an exact number, so a store change may lead to more
        // than one recomputation.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(model.figures().activeTaskCount, 1);
        QCOMPARE(int(model.figures().healthTone), int(Tone::amber));
        // The count has to have grown for the next check to mean anything: lastGreen starts as
        // false, so its value alone would not show that the callback ran.
        QVERIFY(streakCalls > before);
        QVERIFY(!lastGreen);
        QCOMPARE(model.figures().insights.first().text, u"\"Late\" is overdue."_s);
    }

    // Left open, the figures follow the clock: the greeting past noon and six, what is overdue
    // past midnight, each without any store change.
    void modelFollowsTheClock()
    {
        SectionFixture f;
        MoneyFiguresCache money(f.store<InvoiceStore>(), f.store<ExpenseStore>());
        // Set before the model exists, so its first figures and its first wait are already based
        // on 11:59.
        f.clock().set(at(2026, 3, 10, 11, 59));
        // Due at 09:00 and so already past its hour, but not overdue until the day ends. That
        // makes it the task that changes state at midnight.
        f.store<TaskStore>().addTask(task(u"Proofs"_s, at(2026, 3, 10, 9)));
        DashboardModel model(f.store<TaskStore>(), f.store<InvoiceStore>(), f.store<ClientStore>(),
                             f.store<CalendarEventStore>(), f.store<DocumentStore>(),
                             f.store<SettingsStore>(), money, f.clock(),
                             [](bool) { return StreakCounts{}; });
        model.setTimeZone(london);
        QCOMPARE(model.figures().greeting, DashboardText::goodMorning());
        QCOMPARE(model.figures().overdueTasks, 0);
        // Armed for the boundary a minute ahead, not polling.
        QVERIFY(model.boundary().remainingMs() > 59'000);
        // Noon is 60,000 ms away, and a second is allowed either way for the time the test itself
        // takes.
        QVERIFY(model.boundary().remainingMs() <= 61'000);

        f.clock().set(at(2026, 3, 10, 12, 0).addingSeconds(1));
        // Called by hand because the wait runs in real time: moving the test clock does not make
        // it expire, and it still has about a minute to go.
        model.refresh();
        QCOMPARE(model.figures().greeting, DashboardText::goodAfternoon());
        // The next boundary is six in the evening, beyond the longest wait.
        QVERIFY(model.boundary().remainingMs() > 60'000);

        // The boundary passes while nothing else happens: the figures follow by themselves.
        f.clock().set(at(2026, 3, 10, 23, 59).addingSeconds(59));
        // Brings the figures up to 23:59:59 and arms the wait for midnight, one second ahead. The
        // limit of 1,600 ms below leaves some room above that second.
        model.refresh();
        QCOMPARE(model.figures().greeting, DashboardText::goodEvening());
        QVERIFY(model.boundary().remainingMs() <= 1'600);
        // The clock must pass midnight before events are processed again; otherwise the wait could
        // end while the clock still says 23:59:59 and the task is not yet overdue. There is no
        // refresh() here on purpose.
        f.clock().set(at(2026, 3, 11, 0, 0).addingSeconds(2));
        // QTRY_COMPARE runs the event loop while it retries, which lets the armed wait expire and
        // the model recompute. A plain QCOMPARE would read the old figure of 0.
        QTRY_COMPARE(model.figures().overdueTasks, 1);
        QCOMPARE(model.figures().greeting, DashboardText::goodMorning());
        QVERIFY(model.figures().healthDetail != DashboardText::allClear());
        QCOMPARE(model.figures().today, QDate(2026, 3, 11));
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file: it brings in the generated meta-object code through which Qt Test finds the slots to run.
WORKLOOM_TEST_MAIN(TestDashboardModel)
#include "tst_dashboardmodel.moc"
