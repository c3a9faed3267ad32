#pragma once

#include "models/Date.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// One quarterly update period of a tax year as the app shows it.
struct MTDPeriod
{
    qint64 index = 1;
    Date start;
    Date end;
    Date due;
    std::optional<bool> hmrcFulfilled;
    std::optional<Date> hmrcReceived;

    // "<index>-<start seconds since 1970>", the seconds always with a fractional part.
    QString id() const;
    bool operator==(const MTDPeriod&) const = default;
};

// One cumulative (year-to-date) quarterly update; its JSON is HMRC's request body.
struct MTDPeriodicUpdate
{
    struct PeriodDates
    {
        QString periodStartDate; // "yyyy-MM-dd"
        QString periodEndDate;
        bool operator==(const PeriodDates&) const = default;
    };
    struct PeriodIncome
    {
        double turnover = 0;
        double other = 0;
        bool operator==(const PeriodIncome&) const = default;
    };
    struct PeriodExpenses
    {
        double costOfGoods = 0;
        double carVanTravelExpenses = 0;
        double premisesRunningCosts = 0;
        double maintenanceCosts = 0;
        double adminCosts = 0;
        double advertisingCosts = 0;
        double professionalFees = 0;
        double financeCharges = 0;
        double depreciation = 0;
        double otherExpenses = 0;
        bool operator==(const PeriodExpenses&) const = default;
    };

    PeriodDates periodDates;
    PeriodIncome periodIncome;
    PeriodExpenses periodExpenses;

    bool operator==(const MTDPeriodicUpdate&) const = default;

    // None when an amount is not a finite number (such a body cannot be written).
    std::optional<QJsonObject> toJson() const;
    // None unless every member is there with its JSON type; other members are ignored.
    static std::optional<MTDPeriodicUpdate> fromJson(const QJsonObject& json);

    // Indented JSON with slashes as they are; "{}" when the update cannot be written.
    QString prettyJSON() const;
    // The ten expense lines in HMRC's order, with the update's own labels.
    QList<QPair<QString, double>> expenseLines() const;
    // Every amount, income first.
    QList<double> amounts() const;
};
