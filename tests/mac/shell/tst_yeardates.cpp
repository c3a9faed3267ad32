// Generated: from a fixed seed, todays around year ends (31 Dec and 1 Jan, near midnight too)
// and days up to 400 either side, in London. The oracle finds both calendar days itself and
// compares their years: every screen's day-month text carries the day's four-digit year when
// the years differ, and no year when they agree.
#include "../money/MoneyTestData.h"
#include "SectionFixture.h"
#include "TestMain.h"
#include "classic/ClassicCalendarModel.h"
#include "classic/ClassicClientsModel.h"
#include "classic/ClassicFinanceModel.h"
#include "composers/ExpenseRules.h"
#include "dashboard/PaletteResults.h"
#include "hmrc/MacMTDSubmissionPreview.h"
#include "invoices/MacRecurring.h"
#include "money/MacMoneyRange.h"
#include "sections/CalendarModel.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/MoneyFigures.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace YearDates {

using MoneyTestData::london;
using MoneyTestData::ukCalendar;

// Named outright, so the expected month names and weekdays do not depend on the machine the tests
// run on.
const QLocale british(QLocale::English, QLocale::UnitedKingdom);

// The time is read as London wall-clock time, so the offset is the one that holds on that day:
// 00:00:30 on 1 July is 23:00:30 UTC on 30 June.
Date instant(QDate day, QTime time)
{
    return Date::fromDateTime(QDateTime(day, time, london()));
}

// The oracle's calendar day, by Qt's own conversion.
QDate londonDay(Date date)
{
    // The instant is moved to London before its date is taken. The order matters: 23:30 UTC on 15
    // July is already 00:30 on 16 July there.
    return date.toDateTime().toTimeZone(london()).date();
}

// Half the draws fall thirty seconds from midnight, where reading the day in another zone, or
// counting elapsed hours instead of calendar days, lands on the wrong day. The rest are spread
// evenly over the day's 86,400,000 milliseconds, with 23:59:59.999 as the last possible value.
QTime someTime(QRandomGenerator& rng)
{
    switch (rng.bounded(4)) {
    case 0:
        return QTime(0, 0, 30);
    case 1:
        return QTime(23, 59, 30);
    default:
        return QTime::fromMSecsSinceStartOfDay(int(rng.bounded(86'400'000)));
    }
}

// Both are instants, not days: the first is what the clock is set to, the second is the moment the
// record or label stands for.
struct Case
{
    Date now;
    Date date;
};

// Todays mostly within ten days of a New Year, some anywhere in the year; days up to `behind`
// before and `ahead` after, a third of them on the day before or after a year's end.
QList<Case> cases(quint32 seed, int behind, int ahead)
{
    // One generator feeds every choice, so a seed gives the same list on each run and a failure
    // can be repeated. An extra draw anywhere in the loop changes the cases that follow it.
    QRandomGenerator rng(seed);
    QList<Case> list;
    for (int i = 0; i < 160; ++i) {
        const int year = 2025 + int(rng.bounded(4));
        // One case in four takes a day from the first 365 of the year. The others move 1 January
        // by -10 to +10 days, which gives 22 December to 11 January, so "today" itself often lies
        // in the year before the one drawn.
        const QDate today = rng.bounded(4) == 0
                                ? QDate(year, 1, 1).addDays(rng.bounded(365))
                                : QDate(year, 1, 1).addDays(int(rng.bounded(21)) - 10);
        const Date now = instant(today, someTime(rng));
        QDate day;
        if (rng.bounded(3) == 0) {
            // The year end is that of last year, this year or next year, and adding 0 or 1 gives
            // 31 December or 1 January. For a today of 3 January 2026 the choices run from 31
            // December 2025 to 1 January 2028.
            const QDate yearEnd = QDate(today.year() + int(rng.bounded(3)) - 1, 12, 31);
            day = yearEnd.addDays(int(rng.bounded(2)));
        } else {
            day = today.addDays(int(rng.bounded(behind + ahead + 1)) - behind);
        }
        // A year end can lie outside the range the caller asked for, so it is replaced by a day
        // inside it. With 0 behind and 6 ahead, a today of 3 January 2026 turns 31 December 2026
        // into one of the seven days from 3 to 9 January.
        if (day < today.addDays(-behind) || day > today.addDays(ahead))
            day = today.addDays(int(rng.bounded(behind + ahead + 1)) - behind);
        // The range limits calendar days, not instants. Even with nothing behind, a day equal to
        // today can carry a time earlier than the clock's.
        list.append({now, instant(day, someTime(rng))});
    }
    return list;
}

// The oracle's own writing of a day: day number, British short month, and the year when asked.
QString dayMonth(QDate day, bool withYear)
{
    // The day number has no leading zero, so the result is "1 Jan" or "1 Jan 2027". The month
    // comes from the same locale data the tests set for the screens, so both sides share one
    // abbreviation.
    QString text =
        QString::number(day.day()) + u' ' + british.monthName(day.month(), QLocale::ShortFormat);
    if (withYear)
        text += u' ' + QString::number(day.year());
    return text;
}

// `part` in `text`, not inside a longer word or number on either side.
bool standsIn(const QString& part, const QString& text)
{
    // A rejected match moves the search on by one character, because a later one may still stand
    // alone. In "31 Jan, 1 Jan" the part "1 Jan" is first found at 1, after a 3, and refused, then
    // found at 8 and accepted. "1 January" is refused for the letter that follows.
    for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1)) {
        const qsizetype end = at + part.size();
        if ((at == 0 || !text.at(at - 1).isLetterOrNumber())
            && (end == text.size() || !text.at(end).isLetterOrNumber()))
            return true;
    }
    return false;
}

// One shown text and the day it shows.
struct Shown
{
    QDate day;
    QString text;
};

// Each row starts with fresh stores and models, but its cases run one after another on the same
// ones. Events and tasks therefore pile up within a row, and a case finds its own record again by
// its title, never by position or count.
class TestYearDates : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    std::unique_ptr<MoneyAuditLog> audit;
    std::unique_ptr<MoneyFiguresCache> money;
    std::unique_ptr<ClassicFinanceModel> finance;
    std::unique_ptr<ClassicClientsModel> clients;
    std::unique_ptr<ClassicCalendarModel> calendar;
    std::unique_ptr<PaletteModel> palette;
    std::unique_ptr<CalendarModel> sectionCalendar;
    // Neither init() nor cleanup() sets this back, so titles keep on being new from row to row.
    int m_serial = 0;

    // The number is padded and closed by a hyphen so that no title is contained in another.
    // Without that, a palette query for "case-1" would also be part of "case-12".
    QString uniqueTitle() { return u"case-%1-"_s.arg(++m_serial, 4, 10, QChar(u'0')); }
    // An event on that day, under a title of its own; returns the title.
    QString addEventOn(Date date)
    {
        CalendarEventItem event;
        event.id = QUuid::createUuid();
        event.title = uniqueTitle();
        event.date = date;
        f->store<CalendarEventStore>().addEvent(event);
        return event.title;
    }

    // What each screen shows for one case: the day its text stands for, and the text. Empty
    // when the case is not one the screen shows (a repeat already due, say).
    QList<Shown> shown(const QString& surface, const Case& c)
    {
        // The models were built on this clock, so it has to be moved before one of them is asked
        // for a text. Otherwise they would measure against the previous case's today.
        f->clock().set(c.now);
        const QDate today = londonDay(c.now);
        const QDate day = londonDay(c.date);
        if (surface == u"classic finance due") {
            Invoice invoice;
            invoice.id = QUuid::createUuid();
            // The model is handed the invoice directly; nothing is put in a store for this
            // surface.
            invoice.dueDate = c.date;
            return {{day, finance->dueText(invoice)}};
        }
        if (surface == u"repeating invoice next") {
            RecurringInvoice recurring;
            recurring.isActive = true;
            recurring.nextGenerateDate = c.date;
            // The test is on instants, so a repeat later today still counts and one from a minute
            // ago does not. Cases left out here add nothing to the caller's count of checked
            // texts.
            if (!(c.date > c.now))
                return {};
            return {{day, RecurringText::state(recurring, c.now, london(), british)}};
        }
        if (surface == u"palette task" || surface == u"palette event") {
            QString title;
            if (surface == u"palette task") {
                FreelanceTask task;
                task.id = QUuid::createUuid();
                task.title = title = uniqueTitle();
                task.dueDate = c.date;
                f->store<TaskStore>().addTask(task);
            } else {
                title = addEventOn(c.date);
            }
            // The record is stored before the query is set, and the row is then picked by its
            // exact title, since a query may bring up other rows as well.
            palette->setQuery(title);
            for (const PaletteResult& row : palette->rows()) {
                if (row.title == title)
                    return {{day, row.subtitle}};
            }
            // A missing row is a failure, not a skipped case: this text holds neither the day nor
            // the year, so the caller's check for the written day refuses it.
            return {{day, u"(no row)"_s}};
        }
        if (surface == u"quarterly update days") {
            // This text is made from two calendar days, the shown one in ISO form, so the time of
            // day plays no part in it.
            return {{day, MacMTDSubmissionPreview::prettyDate(day.toString(Qt::ISODate), today)}};
        }
        if (surface == u"expense day field")
            return {{day, ExpenseRules::dayLabel(c.date, c.now, london(), british)}};
        if (surface == u"calendar day title") {
            // Today and tomorrow are named, not dated.
            if (day == today || day == today.addDays(1))
                return {};
            return {{day, sectionCalendar->dayTitle(day)}};
        }
        if (surface == u"classic client dates")
            return {{day, clients->shortDate(c.date)}};
        if (surface == u"classic calendar upcoming") {
            const QString title = addEventOn(c.date);
            for (const ClassicCalendarModel::UpcomingItem& item : calendar->upcomingItems()) {
                if (item.title == title)
                    return {{day, item.subtitle}};
            }
            return {{day, u"(no row)"_s}};
        }
        if (surface == u"money chart days and weeks") {
            QList<Expense> expenses;
            // A date on today's calendar day can still be later than the clock. Then no expense is
            // added and both series are built from an empty list.
            if (c.date < c.now) {
                Expense spent;
                spent.id = QUuid::createUuid();
                spent.title = u"Paper"_s;
                spent.amount = 3;
                spent.date = c.date;
                expenses.append(spent);
            }
            QList<Shown> labels;
            for (const MacMoneyRange range : {MacMoneyRange::thisWeek, MacMoneyRange::allTime}) {
                const MacCashFlowSeries series =
                    MacCashFlowSeriesBuilder::build({}, expenses, range, c.now, ukCalendar());
                // Months and longer name their year their own way.
                if (series.buckets.size() > 1
                    && londonDay(series.buckets.at(0).end).addDays(-1)
                           > londonDay(series.buckets.at(0).start).addDays(7))
                    continue;
                // The day to check is the bucket's own start, not the case's date, so one case
                // yields as many texts as there are buckets.
                for (const MacCashFlowBucket& bucket : series.buckets)
                    labels.append({londonDay(bucket.start), bucket.label});
            }
            return labels;
        }
        // Surfaces are matched by their text, so a row added to the data table needs a branch of
        // the same spelling above. A misspelt one stops the run here instead of passing with
        // nothing shown.
        qFatal("no such surface");
    }

private slots:
    // Only the two calendar models are given a locale in init(). Texts that use the default locale
    // need it set before the first fixture is built.
    void initTestCase() { QLocale::setDefault(british); }

    void init()
    {
        f = std::make_unique<SectionFixture>();
        f->store<SettingsStore>().setCurrency(u"GBP (£)"_s);
        audit = std::make_unique<MoneyAuditLog>(f->path(u"audit"_s), f->clock());
        money =
            std::make_unique<MoneyFiguresCache>(f->store<InvoiceStore>(), f->store<ExpenseStore>());
        finance = std::make_unique<ClassicFinanceModel>(ClassicFinanceModel::Stores{
            f->store<InvoiceStore>(), f->store<ExpenseStore>(), f->store<SettingsStore>(),
            f->router(), *audit, f->preferences(), f->clock(), *money});
        // The zone or calendar is set straight after construction here and below, before a text is
        // asked for, so a machine outside London gives the same days.
        finance->setCalendar(ukCalendar());
        clients = std::make_unique<ClassicClientsModel>(
            f->store<ClientStore>(), f->store<InvoiceStore>(), f->store<TaskStore>(),
            f->store<DocumentStore>(), f->store<SettingsStore>(), f->router(), f->clock());
        clients->setTimeZone(london());
        calendar = std::make_unique<ClassicCalendarModel>(
            f->store<CalendarEventStore>(), f->store<TaskStore>(), f->store<InvoiceStore>(),
            f->router(), f->clock());
        calendar->setTimeZone(london());
        calendar->setLocale(british);
        palette = std::make_unique<PaletteModel>(
            f->store<TaskStore>(), f->store<ClientStore>(), f->store<InvoiceStore>(),
            f->store<DocumentStore>(), f->store<CalendarEventStore>(), f->store<SettingsStore>(),
            f->router(), f->clock());
        palette->setTimeZone(london());
        sectionCalendar = std::make_unique<CalendarModel>(
            f->store<CalendarEventStore>(), f->store<TaskStore>(), f->store<InvoiceStore>(),
            f->router(), f->clock(), british, london());
    }
    void cleanup()
    {
        // The reverse of the order in init(): the finance model was built from the audit log and
        // the figures cache, and all of them from the fixture, so what others were built on goes
        // last.
        sectionCalendar.reset();
        palette.reset();
        calendar.reset();
        clients.reset();
        finance.reset();
        money.reset();
        audit.reset();
        f.reset();
    }

    void dayMonthTextsNameOtherYears_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<int>("behind");
        QTest::addColumn<int>("ahead");
        // The row name doubles as the surface name that shown() matches. Four hundred days is more
        // than a year, so the range reaches into another year on both sides of any today.
        for (const char* name : {"classic finance due", "repeating invoice next", "palette task",
                                 "palette event", "quarterly update days", "expense day field",
                                 "classic client dates", "calendar day title"})
            QTest::newRow(name) << QString::fromLatin1(name) << 400 << 400;
        // Only the week ahead is listed there.
        QTest::newRow("classic calendar upcoming") << u"classic calendar upcoming"_s << 0 << 6;
        // An expense counts only when it is before the clock, so no days ahead are drawn.
        QTest::newRow("money chart days and weeks") << u"money chart days and weeks"_s << 120 << 0;
    }
    void dayMonthTextsNameOtherYears()
    {
        QFETCH(QString, surface);
        QFETCH(int, behind);
        QFETCH(int, ahead);
        QStringList wrong;
        int otherYears = 0;
        int checked = 0;
        for (const Case& c : cases(20261218, behind, ahead)) {
            const QDate today = londonDay(c.now);
            for (const Shown& s : shown(surface, c)) {
                ++checked;
                const bool other = s.day.year() != today.year();
                otherYears += other;
                // With today 30 December 2026, a text for 1 January 2027 must contain "2027" and
                // the whole of "1 Jan 2027". A text for 28 December 2026 must contain "28 Dec" and
                // no "2026".
                const bool named = s.text.contains(QString::number(s.day.year()));
                const bool anyYear = s.text.contains(QString::number(today.year()));
                const bool right = other ? named : !anyYear;
                // The day itself, written by the oracle, stands in the text as a whole; a week
                // label names its first day by the number alone.
                const QString written = dayMonth(s.day, other);
                const bool namesDay = surface == u"money chart days and weeks"
                                          ? s.text.contains(QString::number(s.day.day()))
                                          : standsIn(written, s.text);
                if (!right || !namesDay)
                    wrong << u"%1 on %2 (today %3): \"%4\""_s.arg(
                        s.day.toString(Qt::ISODate), c.date.toDateTime().toString(Qt::ISODate),
                        today.toString(Qt::ISODate), s.text);
            }
        }
        // These floors keep the test from passing on nothing: if shown() came back empty for each
        // case, or no case crossed a year end, the list of wrong texts would be empty too.
        QVERIFY2(checked >= 40, qPrintable(QString::number(checked)));
        QVERIFY(otherYears >= 5);
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(u"%1 of %2 wrong, e.g.\n"_s.arg(wrong.size()).arg(checked)
                            + wrong.mid(0, 4).join(u'\n')));
    }

    // Generated: one event in the week ahead, on the Classic calendar, in the Calendar section
    // and in the palette, is on one day, the oracle's, and each names it alike.
    void oneEventOneDayOnEveryScreen()
    {
        QStringList wrong;
        int otherYears = 0;
        // The range is today and the six days after it, the span the Classic upcoming list covers,
        // so each event is expected to appear there.
        for (const Case& c : cases(20261231, 0, 6)) {
            f->clock().set(c.now);
            const QDate today = londonDay(c.now);
            const QDate day = londonDay(c.date);
            otherYears += day.year() != today.year();
            const QString title = addEventOn(c.date);
            const QString written = dayMonth(day, day.year() != today.year());

            // This stays in place when no row carries the title, and then fails the comparison
            // below and shows up in the message.
            QString classic = u"(no row)"_s;
            for (const ClassicCalendarModel::UpcomingItem& item : calendar->upcomingItems()) {
                if (item.title == title)
                    classic = item.subtitle;
            }
            QString inPalette = u"(no row)"_s;
            palette->setQuery(title);
            for (const PaletteResult& row : palette->rows()) {
                if (row.title == title)
                    inPalette = row.subtitle;
            }
            QList<QDate> filed;
            // Twelve days are searched, two before today to nine after, wider than the seven an
            // event can fall on. An event filed a day early or late, or on two days, is caught
            // that way.
            for (QDate d = today.addDays(-2); d <= today.addDays(9); d = d.addDays(1)) {
                for (const CalendarEventItem& listed : sectionCalendar->events(d)) {
                    if (listed.title == title)
                        filed.append(d);
                }
            }
            const QString weekday = british.toString(day, u"ddd"_s);
            // For Friday 1 January 2027, seen from 2026, the Classic text must be exactly "Fri 1
            // Jan 2027", the palette's must begin with "1 Jan 2027", and the section's title must
            // be "Friday 1 Jan 2027". The title is not compared for today and tomorrow, which are
            // named there. The event must be filed on that one day and no other.
            const bool agree = classic == weekday + u' ' + written && inPalette.startsWith(written)
                               && filed == QList<QDate>{day}
                               && (day == today || day == today.addDays(1)
                                   || sectionCalendar->dayTitle(day)
                                          == british.toString(day, u"dddd"_s) + u' ' + written);
            if (!agree)
                wrong << u"%1 (today %2): classic \"%3\", palette \"%4\", filed %5"_s.arg(
                    day.toString(Qt::ISODate), today.toString(Qt::ISODate), classic, inPalette,
                    filed.isEmpty() ? u"nowhere"_s : filed.first().toString(Qt::ISODate));
        }
        QVERIFY(otherYears >= 5);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 4).join(u'\n')));
    }
};

} // namespace YearDates

using YearDates::TestYearDates;
WORKLOOM_TEST_MAIN(TestYearDates)
#include "tst_yeardates.moc"
