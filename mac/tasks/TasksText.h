#pragma once

#include <QString>
#include <QStringList>

// The texts the Tasks section and its edit sheet show.
namespace TasksText {

inline constexpr auto chipAll = u"All";
inline constexpr auto chipToday = u"Today";
inline constexpr auto chipOverdue = u"Overdue";
QStringList chips();

inline constexpr auto groupOverdue = u"Overdue";
inline constexpr auto groupToday = u"Today";
inline constexpr auto groupTomorrow = u"Tomorrow";
inline constexpr auto groupThisWeek = u"This week";
inline constexpr auto groupLater = u"Later";
inline constexpr auto groupNoDate = u"No date";
inline constexpr auto groupDone = u"Done";
// The open-task groups in display order.
QStringList openGroups();
// "Done · 3"
QString doneHeader(int count);

QString projectMenuLabel();
QString clientMenuLabel();
QString allProjects();
QString allClients();
QString searchPlaceholder();
QString newTask();
QString emptyAllClear();
QString emptyNothingMatches();

QString modeWeek();
QString modeMonth();
// Said after a calendar day that has open tasks due, for a screen reader.
QString openTasksDue();
QString showAll();

QString captionDone();
QString captionNoDate();
// "3d late"
QString captionLate(qint64 days);
QString captionToday();
QString captionTomorrow();
QString deleteHelp();

// Edit sheet.
QString editTask();
QString completed();
QString titleLabel();
QString titlePlaceholder();
QString notesLabel();
QString notesPlaceholder();
QString dueDateLabel();
QString clientLabel();
QString projectLabel();
QString viewClient(const QString& name);
QString cancel();
QString save();
QString deleteTaskTitle();
QString deleteLabel();

} // namespace TasksText
