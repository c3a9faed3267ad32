/*
 * Supplies the wording of the task list, its Week and Month modes and the edit sheet, with each
 * text made afresh on every call and no state kept between calls. Chip and group names come from
 * the UTF-16 constants in the header, while the other texts are written here. Texts that take a
 * value put it in exactly as given, without checking it.
 */
#include "tasks/TasksText.h"

using namespace Qt::StringLiterals;

namespace TasksText {

QStringList chips()
{
    // The constants are bare pointers without a length, so fromUtf16() reads up to the terminating
    // null.
    return {QString::fromUtf16(chipAll), QString::fromUtf16(chipToday),
            QString::fromUtf16(chipOverdue)};
}

QStringList openGroups()
{
    // The done group is left out because its heading carries a count and comes from doneHeader().
    return {QString::fromUtf16(groupOverdue),  QString::fromUtf16(groupToday),
            QString::fromUtf16(groupTomorrow), QString::fromUtf16(groupThisWeek),
            QString::fromUtf16(groupLater),    QString::fromUtf16(groupNoDate)};
}

QString doneHeader(int count)
{
    // QString::number() ignores the locale, so 1200 shows as "1200" with no separator.
    return QString::fromUtf16(groupDone) + u" \u00B7 "_s + QString::number(count);
}

QString projectMenuLabel()
{
    return u"Project"_s;
}
QString clientMenuLabel()
{
    return u"Client"_s;
}
QString allProjects()
{
    return u"All Projects"_s;
}
QString allClients()
{
    return u"All Clients"_s;
}
QString searchPlaceholder()
{
    return u"Search tasks\u2026"_s;
}
QString newTask()
{
    return u"+ New Task"_s;
}
QString emptyAllClear()
{
    return u"All clear \u2014 nothing on the list"_s;
}
QString emptyNothingMatches()
{
    return u"Nothing matches \u2014 clear a filter"_s;
}

QString modeWeek()
{
    return u"Week"_s;
}
QString modeMonth()
{
    return u"Month"_s;
}
QString openTasksDue()
{
    return u"open tasks due"_s;
}
QString showAll()
{
    return u"Show all"_s;
}

QString captionDone()
{
    return u"done"_s;
}
QString captionNoDate()
{
    return u"no date"_s;
}
QString captionLate(qint64 days)
{
    // Callers pass a positive count: 0 would read "0d late".
    return QString::number(days) + u"d late"_s;
}
QString captionToday()
{
    return u"today"_s;
}
QString captionTomorrow()
{
    return u"tomorrow"_s;
}
QString deleteHelp()
{
    return u"Delete"_s;
}

QString editTask()
{
    return u"Edit Task"_s;
}
QString completed()
{
    return u"Completed"_s;
}
QString titleLabel()
{
    return u"Title"_s;
}
QString titlePlaceholder()
{
    return u"Task title"_s;
}
QString notesLabel()
{
    return u"Notes"_s;
}
QString notesPlaceholder()
{
    return u"Optional notes"_s;
}
QString dueDateLabel()
{
    return u"DUE DATE"_s;
}
QString clientLabel()
{
    return u"CLIENT"_s;
}
QString projectLabel()
{
    return u"PROJECT"_s;
}
QString viewClient(const QString& name)
{
    return u"View "_s + name;
}
QString cancel()
{
    return u"Cancel"_s;
}
QString save()
{
    return u"Save"_s;
}
QString deleteTaskTitle()
{
    return u"Delete this task?"_s;
}
QString deleteLabel()
{
    return u"Delete"_s;
}

} // namespace TasksText
