/*
 * Builds the wording of the dashboard and the command palette, one function per text. Most return
 * a fixed literal; a few join a caller's value to fixed words without trimming or altering it.
 * Nothing here keeps state, so the functions can be called in any order.
 */
#include "dashboard/DashboardText.h"

using namespace Qt::StringLiterals;

namespace DashboardText {

// Adds a plain "s" for every count except exactly 1: 1 gives "1 task", 0 gives "0 tasks" and 3
// gives "3 tasks". The noun must therefore be passed in the singular and be one that takes a
// simple "s".
QString plural(qint64 count, const QString& noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : u"s"_s);
}

QString healthLabel()
{
    return u"BUSINESS HEALTH"_s;
}
QString addName(const QString& composerKind)
{
    return u"New "_s + composerKind;
}
QString healthName()
{
    return u"Business health"_s;
}
// A label "pending" with the value "£4.2k" reads "pending: £4.2k".
QString figureName(const QString& label, const QString& value)
{
    return label + u": "_s + value;
}
QString allClear()
{
    return u"All clear. Nothing overdue."_s;
}
QString openCalendarHelp()
{
    return u"Open calendar"_s;
}
QString switchToDark()
{
    return u"Switch to dark"_s;
}
QString switchToLight()
{
    return u"Switch to light"_s;
}
QString settingsHelp()
{
    return u"Settings"_s;
}
QString backToDashboard()
{
    return u"← Dashboard"_s;
}

QString goodMorning()
{
    return u"Good morning"_s;
}
QString goodAfternoon()
{
    return u"Good afternoon"_s;
}
QString goodEvening()
{
    return u"Good evening"_s;
}
QString askHint()
{
    return u"Ask Wren anything about your business."_s;
}
QString listeningHint()
{
    return u"Listening. Say what you need, then press Enter."_s;
}

QString todayTitle()
{
    return u"Today"_s;
}
QString todayGo()
{
    return u"Tasks →"_s;
}
QString todayEmpty()
{
    return u"Nothing on the list. Hit + to add your first task"_s;
}
QString studioTitle()
{
    return u"Studio"_s;
}
QString studioGo()
{
    return u"Open →"_s;
}
QString studioEmpty()
{
    return u"Briefs, notes and proposals live here"_s;
}
QString moneyTitle()
{
    return u"Money"_s;
}
QString moneyGo()
{
    return u"Money →"_s;
}
QString clientsTitle()
{
    return u"Clients"_s;
}
QString clientsGo()
{
    return u"All →"_s;
}
QString clientsEmpty()
{
    return u"Add a client. Everything links back to them"_s;
}
QString statementIncomeMissing()
{
    return u"Bank statement income still loading \u2014 not counted yet"_s;
}

QString thisMonth()
{
    return u"this month"_s;
}
QString markComplete()
{
    return u"Mark complete"_s;
}
QString markNotDone()
{
    return u"Mark not done"_s;
}

QString searchPlaceholder()
{
    return u"Search tasks, clients, invoices, docs…"_s;
}
// The query appears between straight double quotes exactly as passed, so "acme" gives: No results
// for "acme".
QString noResults(const QString& query)
{
    return u"No results for \""_s + query + u'"';
}
QString jumpToSection()
{
    return u"Jump to section"_s;
}
QString goToGroup()
{
    return u"Go to"_s;
}

} // namespace DashboardText
