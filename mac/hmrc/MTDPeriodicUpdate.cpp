/*
 * Turns one cumulative update into its JSON body and back, and into labelled lines for display. A
 * single table ties the JSON key and label of an expense to its struct member, and writing,
 * reading and listing loop over it, so they agree on which expenses exist. Writing gives nothing
 * for an amount that is not finite, and reading gives nothing when a required member is missing or
 * has the wrong type, so callers get a complete result or none.
 */
#include "hmrc/MTDPeriodicUpdate.h"

#include "hmrc/HMRCRecords.h"

#include <QJsonDocument>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Expenses = MTDPeriodicUpdate::PeriodExpenses;

// The pointer to member lets one row both read and write its amount in whichever PeriodExpenses it
// is applied to.
struct ExpenseField
{
    QStringView key;
    QStringView label;
    double Expenses::*member;
};

// The row order is the order of expenseLines, and of amounts after the two incomes; it does not
// shape the JSON, since QJsonObject sorts its keys. An expense added to the struct also needs a
// row here and a larger array size, or it is silently left out of all of them.
constexpr std::array<ExpenseField, 10> expenseFields{{
    {u"costOfGoods", u"Cost of goods", &Expenses::costOfGoods},
    {u"carVanTravelExpenses", u"Car, van and travel", &Expenses::carVanTravelExpenses},
    {u"premisesRunningCosts", u"Premises running costs", &Expenses::premisesRunningCosts},
    {u"maintenanceCosts", u"Repairs and maintenance", &Expenses::maintenanceCosts},
    {u"adminCosts", u"Admin (phone, office, stationery)", &Expenses::adminCosts},
    {u"advertisingCosts", u"Advertising and marketing", &Expenses::advertisingCosts},
    {u"professionalFees", u"Legal and professional", &Expenses::professionalFees},
    {u"financeCharges", u"Finance and bank charges", &Expenses::financeCharges},
    {u"depreciation", u"Equipment (capital)", &Expenses::depreciation},
    {u"otherExpenses", u"Other allowable expenses", &Expenses::otherExpenses},
}};

} // namespace

QString MTDPeriod::id() const
{
    // The start time keeps periods apart that share an index but begin at different moments.
    return QString::number(index) + u'-' + hmrcShortestDecimal(start.unixSeconds());
}

QList<double> MTDPeriodicUpdate::amounts() const
{
    QList<double> out{periodIncome.turnover, periodIncome.other};
    for (const ExpenseField& field : expenseFields)
        out.append(periodExpenses.*field.member);
    return out;
}

std::optional<QJsonObject> MTDPeriodicUpdate::toJson() const
{
    // JSON has no notation for NaN or infinity, and Qt would write null in their place, so the
    // amounts are checked before anything is built.
    for (double amount : amounts()) {
        if (!std::isfinite(amount))
            return std::nullopt;
    }
    QJsonObject expenses;
    for (const ExpenseField& field : expenseFields)
        expenses.insert(field.key.toString(), periodExpenses.*field.member);
    return QJsonObject{
        {u"periodDates"_s, QJsonObject{{u"periodStartDate"_s, periodDates.periodStartDate},
                                       {u"periodEndDate"_s, periodDates.periodEndDate}}},
        {u"periodIncome"_s,
         QJsonObject{{u"turnover"_s, periodIncome.turnover}, {u"other"_s, periodIncome.other}}},
        {u"periodExpenses"_s, expenses},
    };
}

std::optional<MTDPeriodicUpdate> MTDPeriodicUpdate::fromJson(const QJsonObject& json)
{
    const QJsonValue dates = json.value(u"periodDates");
    const QJsonValue income = json.value(u"periodIncome");
    const QJsonValue expenses = json.value(u"periodExpenses");
    // value() gives an undefined value for a missing key, which is not an object, so this one test
    // covers both absent and wrongly typed members.
    if (!dates.isObject() || !income.isObject() || !expenses.isObject())
        return std::nullopt;
    MTDPeriodicUpdate update;
    const QJsonValue start = dates.toObject().value(u"periodStartDate");
    const QJsonValue end = dates.toObject().value(u"periodEndDate");
    const QJsonValue turnover = income.toObject().value(u"turnover");
    const QJsonValue other = income.toObject().value(u"other");
    if (!start.isString() || !end.isString() || !turnover.isDouble() || !other.isDouble())
        return std::nullopt;
    update.periodDates = {start.toString(), end.toString()};
    update.periodIncome = {turnover.toDouble(), other.toDouble()};
    for (const ExpenseField& field : expenseFields) {
        const QJsonValue value = expenses.toObject().value(field.key);
        // A missing or null expense refuses the whole update instead of counting as 0. A whole
        // number such as 1200 passes as a double, while the string "1200" does not.
        if (!value.isDouble())
            return std::nullopt;
        update.periodExpenses.*field.member = value.toDouble();
    }
    return update;
}

QString MTDPeriodicUpdate::prettyJSON() const
{
    const std::optional<QJsonObject> json = toJson();
    if (!json)
        return u"{}"_s;
    // Qt leaves slashes unescaped.
    return QString::fromUtf8(QJsonDocument(*json).toJson(QJsonDocument::Indented)).trimmed();
}

QList<QPair<QString, double>> MTDPeriodicUpdate::expenseLines() const
{
    // Lines with an amount of 0 are kept, so the list has the same length and order for each
    // update.
    QList<QPair<QString, double>> lines;
    for (const ExpenseField& field : expenseFields)
        lines.append({field.label.toString(), periodExpenses.*field.member});
    return lines;
}
