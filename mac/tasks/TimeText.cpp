/*
 * Supplies the wording for time tracking as functions that return a fresh string and keep no
 * state. Most return a fixed literal; the rest fit a number, name or shortcut into a phrase.
 * Phrases that share words call one another, so billedOn() begins with billed() and the empty-list
 * hint names whatever timerShortcut() returns. Numbers go through QString::number and asprintf,
 * which ignore the user's locale and write a point for decimals.
 */
#include "tasks/TimeText.h"

#include "tasks/TimeBilling.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace TimeText {

QKeySequence timerShortcut()
{
    // On macOS Qt maps CTRL to the Command key, so this is Command+T there.
    return QKeySequence(Qt::CTRL | Qt::Key_T);
}

QString startATimer()
{
    return u"Start a timer"_s;
}
QString timerRunning()
{
    return u"Timer running"_s;
}
QString stopTheTimer(qint64 elapsedSeconds)
{
    // A negative elapsed time, as after a clock set back, reads as "0 seconds".
    const qint64 s = std::max<qint64>(elapsedSeconds, 0);
    // Every count but 1 takes the plural, zero included.
    const auto count = [](qint64 n, const QString& one) -> QString {
        return QString::number(n) + u' ' + one + (n == 1 ? QString() : u"s"_s);
    };
    QStringList parts;
    if (s >= 3600)
        parts << count(s / 3600, u"hour"_s);
    // Tests the whole time, not what is left after the hours, so zero minutes are still spoken
    // after an hour: 3605 gives "1 hour 0 minutes 5 seconds".
    if (s >= 60)
        parts << count(s % 3600 / 60, u"minute"_s);
    parts << count(s % 60, u"second"_s);
    return u"Stop the timer, "_s + parts.join(u' ');
}
QString startHeading()
{
    return u"START A TIMER"_s;
}
QString descriptionPlaceholder()
{
    return u"What are you working on?"_s;
}
QString client()
{
    return u"Client"_s;
}
QString noClient()
{
    return u"No client"_s;
}
QString billable()
{
    return u"Billable"_s;
}
QString ratePlaceholder()
{
    return u"Hourly rate"_s;
}
QString rateTooLarge()
{
    return u"That rate is too large: enter up to 1,000,000,000."_s;
}
QString perHour()
{
    return u"/ HOUR"_s;
}
QString start()
{
    return u"Start"_s;
}
QString returnHint()
{
    return u"\u23CE"_s;
}
QString stopAndSave()
{
    return u"Stop and save"_s;
}
QString discard()
{
    return u"Discard"_s;
}

QString today()
{
    return u"Today"_s;
}
QString yesterday()
{
    return u"Yesterday"_s;
}
QString todayLabel()
{
    return u"today"_s;
}
QString thisWeekLabel()
{
    return u"this week"_s;
}
QString unbilledLabel()
{
    return u"unbilled"_s;
}
QString readyToBill()
{
    return u"Ready to bill"_s;
}
QString loggedTime()
{
    return u"Logged time"_s;
}
QString createInvoice()
{
    return u"Create invoice"_s;
}
QString nothingLogged()
{
    // NativeText writes the shortcut with the platform's own key symbols.
    return u"Nothing logged yet. Start the timer from the stopwatch up top, or press %1 anywhere."_s
        .arg(timerShortcut().toString(QKeySequence::NativeText));
}
QString readyToBillListName()
{
    return u"Clients ready to bill"_s;
}
QString loggedTimeListName()
{
    return u"Logged time entries"_s;
}
QString loadingEntries()
{
    return u"Loading your time entries\u2026"_s;
}
QString time()
{
    return u"Time"_s;
}
QString billed()
{
    return u"billed"_s;
}
QString billedOn(int invoiceNumber)
{
    // Pads to at least three digits: 6 gives "006", while 1234 stays whole.
    return billed() + u" \u00B7 INV #"_s + QString::asprintf("%03d", invoiceNumber);
}
QString nonBillable()
{
    return u"non-billable"_s;
}
QString hoursAtRate(const TimeLineFigures& line, const QString& symbol)
{
    return line.hours + u"h @ "_s + symbol + line.rate;
}
QString deleteAction()
{
    return u"Delete"_s;
}
QString deleteTitle()
{
    return u"Delete this time entry?"_s;
}
QString deleteMessage()
{
    return u"The logged time is removed everywhere."_s;
}
QString hoursUnbilled(double hours)
{
    // Rounds to one decimal, so 2.46 reads "2.5 hours unbilled".
    return QString::asprintf("%.1f hours unbilled", hours);
}
QString auditSummary(double hours, const QString& clientName)
{
    return u"Draft from "_s + QString::asprintf("%.1f", hours) + u"h tracked for "_s + clientName;
}

} // namespace TimeText
