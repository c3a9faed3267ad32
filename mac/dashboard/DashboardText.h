#pragma once

#include <QString>

// Every text the dashboard and the command palette show, so tests read what a user sees.
namespace DashboardText {

QString plural(qint64 count, const QString& noun);

// Top bar.
QString healthLabel();
QString allClear();
QString openCalendarHelp();
QString switchToDark();
QString switchToLight();
QString settingsHelp();
QString healthName();
// The name of a card's "+" button: what it creates.
QString addName(const QString& composerKind);
// What assistive tools read for a headline figure: what it counts, then its value.
QString figureName(const QString& label, const QString& value);
QString backToDashboard();

// Greeting and chat frame.
QString goodMorning();
QString goodAfternoon();
QString goodEvening();
QString askHint();
QString listeningHint();

// Cards.
QString todayTitle();
QString todayGo();
QString todayEmpty();
QString studioTitle();
QString studioGo();
QString studioEmpty();
QString moneyTitle();
QString moneyGo();
QString clientsTitle();
QString clientsGo();
QString clientsEmpty();
QString thisMonth();
// Beside the money figures while the statement lines could not be read.
QString statementIncomeMissing();
QString markComplete();
QString markNotDone();

// Palette.
QString searchPlaceholder();
QString noResults(const QString& query);
QString jumpToSection();
QString goToGroup();

} // namespace DashboardText
