#pragma once

#include "Date.h"
#include "EnumTable.h"
#include "MoneyRecords.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>

// The ten HMRC self-employment expense boxes, in the order every list, total table and CSV
// column of boxes uses. The raw value is the box's label and also its id.
enum class HMRCBox
{
    costOfGoods,
    travel,
    premises,
    repairs,
    officeCosts,
    advertising,
    professional,
    bankCharges,
    equipment,
    other,
};

template <>
struct EnumTraits<HMRCBox>
{
    using E = HMRCBox;
    static constexpr std::array<EnumCase<E>, 10> cases{{
        {E::costOfGoods, u"Cost of goods"},
        {E::travel, u"Car, van and travel"},
        {E::premises, u"Rent, rates, power and insurance"},
        {E::repairs, u"Repairs and maintenance"},
        {E::officeCosts, u"Phone, stationery and other office costs"},
        {E::advertising, u"Advertising and marketing"},
        {E::professional, u"Legal and professional"},
        {E::bankCharges, u"Bank and finance charges"},
        {E::equipment, u"Equipment (capital)"},
        {E::other, u"Other allowable expenses"},
    }};
};

// The box an expense category falls in; the one table used wherever an expense is boxed.
HMRCBox hmrcBox(Expense::ExpenseCategory category);

// One money movement: a paid invoice (money in) or an expense (money out). Computed from the
// invoice and expense lists on every read, never stored.
struct LedgerEntry
{
    // The record the row was made from.
    using Source = std::variant<Invoice, Expense>;

    // The id of the invoice or expense itself.
    QUuid id;
    Date date;
    QString title;
    std::optional<QString> subtitle;
    // Always positive in intent; the direction is isIncome, never the sign.
    double amount = 0.0;
    bool isIncome = false;
    Source source;

    // Expense rows only: the category's display text, and its box. A personal expense still
    // has both; callers that total business expenses filter on isBusinessExpense.
    std::optional<QString> categoryLabel() const;
    std::optional<HMRCBox> hmrcBox() const;

    // Paid invoices (dated by paidAt, else their date) then every expense, newest first;
    // equal dates keep that order.
    static QList<LedgerEntry> ledger(const QList<Invoice>& invoices,
                                     const QList<Expense>& expenses);
};

namespace LedgerOrder {

// A total order on dates for sorting: a date that is not a number counts as the distant past,
// so a bad record cannot break the sort.
inline double sortKey(Date date)
{
    const double s = date.secondsSinceReference();
    return std::isnan(s) ? -std::numeric_limits<double>::infinity() : s;
}

// The ledger CSV's rows, built as the ledger rows in ledger order then the counted statement
// lines, go out earliest first; rows with equal dates keep the order they were built in.
template <typename Row, typename DateOf>
void sortForLedgerCsv(QList<Row>& rows, DateOf dateOf)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return sortKey(dateOf(a)) < sortKey(dateOf(b));
    });
}

} // namespace LedgerOrder
