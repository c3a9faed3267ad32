#pragma once

#include "models/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One quarterly update period of the business as HMRC holds it. Dates are midnight at the
// start of their day in Europe/London.
struct HMRCObligation
{
    Date periodStartDate;
    Date periodEndDate;
    Date dueDate;
    std::optional<Date> receivedDate;
    bool isFulfilled = false;

    // "<start seconds since 1970>-<end seconds>", each with a fractional part ("…0.0").
    QString id() const;
    bool operator==(const HMRCObligation&) const = default;

    // The periods of HMRC's obligations reply, earliest first; malformed details are skipped.
    static QList<HMRCObligation> parse(const QJsonObject& json);
};

// The few figures of an HMRC tax calculation that the cards show, as HMRC wrote them.
struct HMRCCalculationSummary
{
    QString calculationId;
    std::optional<QString> timestamp;
    std::optional<QString> informationUpToDate;
    std::optional<double> totalIncomeTaxAndNicsDue;
    std::optional<double> totalTaxableIncome;
    std::optional<double> totalIncomeReceived;

    bool operator==(const HMRCCalculationSummary&) const = default;

    static HMRCCalculationSummary parse(const QString& calculationId, const QJsonObject& json);

    // Breadth first: a key near the top of the document wins over a deeper one.
    static std::optional<QJsonValue> deepFind(const QJsonValue& value, const QString& key);
    static std::optional<double> number(const std::optional<QJsonValue>& value);
};

// A double as its shortest exact decimal, always with a fractional part (90 gives "90.0").
QString hmrcShortestDecimal(double value);
