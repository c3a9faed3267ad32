#pragma once

#include "money/MacMoneyRange.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// The Money section's money texts.
namespace MoneyFormat {

// "£250", "£250.50", "£-12.50": two decimals for a fraction (or a value that is no number),
// the whole number otherwise.
QString formatAmount(double value, const QString& symbol);
// NumberFormat::shortMoney: "£12.3k" once it rounds to 1000, else whole pounds: "£15".
QString formatShort(double value, const QString& symbol);
// The Tax tab's large figures: the compact form of thousands, and below a thousand the exact
// amount, so a figure under £1,000 is not cut beside the exact rows under it: "£3.8k",
// "£909.06", "£-2500".
QString formatFigure(double value, const QString& symbol);

// Goals an editor can write back as a whole number.
inline constexpr double maxGoal = 1e15;
// A typed goal, read as every amount field reads (NumberFormat::readAmount), after `symbol`;
// none for any other text and for too many digits, so nothing typed is misread.
std::optional<double> readGoal(const QString& text, const QString& symbol);

} // namespace MoneyFormat

// The chart card's figures, computed from the series it is given.
namespace CashFlowChart {

struct Domain
{
    double lower = 0.0;
    double upper = 0.0;
    bool operator==(const Domain&) const = default;
};

// The positions of the labelled buckets: every one below 13, else eight spread evenly with
// the first and the last.
QList<int> labelledPositions(int count);
// Both sides get a tenth of the larger maximum (at least 1) as margin.
Domain yDomain(const MacCashFlowSeries& series);
// Round tick values inside the domain, zero among them when it is inside.
QList<double> yTicks(const Domain& domain);
// The bucket with that id, or -1.
int indexOf(const MacCashFlowSeries& series, const std::optional<QString>& id);
double totalReceived(const MacCashFlowSeries& series);
double totalSpent(const MacCashFlowSeries& series);

// The locale's currency form with the symbol, decimals only for a fraction: "£12", "£12.50";
// the classic finance screen's money text.
QString formatted(double value, const QString& symbol, const QLocale& locale = QLocale());
// The axis form: "£1.5k", "£2m", "−£2.5k" (U+2212), "£1000".
QString shortFormatted(double value, const QString& symbol);

} // namespace CashFlowChart
