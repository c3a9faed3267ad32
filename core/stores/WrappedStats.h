#pragma once

#include "models/Clock.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

struct Expense;
struct FreelanceTask;
struct Invoice;
struct StudioDocument;

// The figures of the yearly review, computed once from the records of the current calendar
// year. Reads no store or file and keeps no state.
struct WrappedStats
{
    // The calendar year reviewed, in the user's time zone at the moment of computation.
    int year = 0;
    // The year's paid invoices, by their invoice date (not their paid date).
    double collected = 0.0;
    int paidCount = 0;
    // The first of the biggest paid invoices; 0 and empty when there is none.
    double biggestAmount = 0.0;
    QString biggestClient;
    // Always twelve, January first.
    QList<double> monthTotals;
    // 0 for January to 11 for December; earliest month on ties; none unless collected > 0.
    std::optional<int> bestMonthIndex;
    // By exact client name; none unless collected > 0.
    std::optional<QString> topClientName;
    // Whole percent of collected, halves away from zero; 0 without a top client.
    int topClientShare = 0;
    int tasksDone = 0;
    std::optional<int> busiestMonthIndex;
    int docsCreated = 0;
    // Business expenses of the year only.
    double expensesTotal = 0.0;
    int expenseCount = 0;
    int longestGreenRun = 0;

    // Reads now from clock once and places every date in zone (the user's time zone).
    WrappedStats(const QList<Invoice>& invoices, const QList<FreelanceTask>& tasks,
                 const QList<Expense>& expenses, const QList<StudioDocument>& documents,
                 int longestGreenRun, const Clock& clock = Clock::system(),
                 const QTimeZone& zone = QTimeZone::systemTimeZone());
};
