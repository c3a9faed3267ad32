/*
 * Reads HMRC's JSON replies into plain records: update periods from an obligations reply, and a
 * few figures from a tax calculation. Period dates become London midnights through londonDay, and
 * those instants also form each period's id. The calculation reader doesn't rely on a fixed layout
 * but searches the whole document by key with deepFind. Missing or mistyped data leads to skipped
 * periods or empty optionals, not to errors.
 */
#include "hmrc/HMRCRecords.h"

#include "stores/UKTax.h"

#include <QDate>
#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <deque>

using namespace Qt::StringLiterals;

// Format 'f' avoids exponents, so a whole number comes out as bare digits and gets ".0" added: 90
// gives "90.0", while 0.1 stays "0.1". Looking for "n" and "i" leaves "nan" and "inf" without a
// suffix.
QString hmrcShortestDecimal(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'n') && !text.contains(u'i'))
        text += u".0"_s;
    return text;
}

namespace {

// "yyyy-MM-dd" as midnight at the start of that day in London.
std::optional<Date> londonDay(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // An impossible date such as "2024-02-30" fails to parse and gives none. In summer, London
    // midnight is 23:00 UTC on the day before, so "2024-07-01" is the instant 2024-06-30 23:00
    // UTC.
    const QDate day = QDate::fromString(value.toString(), u"yyyy-MM-dd"_s);
    if (!day.isValid())
        return std::nullopt;
    return Date::fromDateTime(QDateTime(day, QTime(0, 0), UKTaxQuarter::calendarTimeZone()));
}

} // namespace

// Built from the two dates alone, so periods with equal dates share an id. For 2024-04-06 to
// 2024-07-05 it is "1712358000.0-1720134000.0".
QString HMRCObligation::id() const
{
    return hmrcShortestDecimal(periodStartDate.unixSeconds()) + u'-'
           + hmrcShortestDecimal(periodEndDate.unixSeconds());
}

// Flattens the details of all entries into one list. Strictness falls with depth: a non-object
// among the obligations empties the whole result, a non-object among an entry's details drops that
// entry, and a bad date drops just that detail.
QList<HMRCObligation> HMRCObligation::parse(const QJsonObject& json)
{
    QList<HMRCObligation> out;
    const QJsonValue obligations = json.value(u"obligations");
    if (!obligations.isArray())
        return out;
    const QJsonArray list = obligations.toArray();
    for (const QJsonValue& entry : list) {
        if (!entry.isObject())
            return {};
    }
    for (const QJsonValue& entry : list) {
        const QJsonValue details = entry.toObject().value(u"obligationDetails");
        if (!details.isArray())
            continue;
        const QJsonArray detailList = details.toArray();
        if (!std::all_of(detailList.begin(), detailList.end(),
                         [](const QJsonValue& v) { return v.isObject(); }))
            continue;
        for (const QJsonValue& value : detailList) {
            const QJsonObject detail = value.toObject();
            const std::optional<Date> start = londonDay(detail.value(u"periodStartDate"));
            const std::optional<Date> end = londonDay(detail.value(u"periodEndDate"));
            const std::optional<Date> due = londonDay(detail.value(u"dueDate"));
            // The three dates are required; receivedDate below may be missing and then stays
            // empty.
            if (!start || !end || !due)
                continue;
            HMRCObligation obligation;
            obligation.periodStartDate = *start;
            obligation.periodEndDate = *end;
            obligation.dueDate = *due;
            obligation.receivedDate = londonDay(detail.value(u"receivedDate"));
            const QJsonValue status = detail.value(u"status");
            // Case is ignored, and a missing or non-string status counts as not fulfilled.
            obligation.isFulfilled =
                (status.isString() ? status.toString() : QString()).toLower() == u"fulfilled";
            out.append(obligation);
        }
    }
    // A stable sort keeps periods with the same start in the order of the reply.
    std::stable_sort(out.begin(), out.end(), [](const HMRCObligation& a, const HMRCObligation& b) {
        return a.periodStartDate.secondsSinceReference()
               < b.periodStartDate.secondsSinceReference();
    });
    return out;
}

std::optional<QJsonValue> HMRCCalculationSummary::deepFind(const QJsonValue& value,
                                                           const QString& key)
{
    // The queue visits one level before the next: in {"a":{"b":{"x":1}},"c":{"x":2}} a search for
    // "x" gives 2. The first hit ends the search whatever its type, even null.
    std::deque<QJsonValue> queue{value};
    while (!queue.empty()) {
        const QJsonValue next = queue.front();
        queue.pop_front();
        if (next.isObject()) {
            const QJsonObject object = next.toObject();
            const auto found = object.constFind(key);
            if (found != object.constEnd())
                return found.value();
            for (const QJsonValue& child : object)
                queue.push_back(child);
        } else if (next.isArray()) {
            for (const QJsonValue& child : next.toArray())
                queue.push_back(child);
        }
    }
    return std::nullopt;
}

// Accepts JSON numbers only: the string "12" gives none. A real 0 stays 0, so callers can tell it
// from a missing figure.
std::optional<double> HMRCCalculationSummary::number(const std::optional<QJsonValue>& value)
{
    if (!value || !value->isDouble())
        return std::nullopt;
    return value->toDouble();
}

HMRCCalculationSummary HMRCCalculationSummary::parse(const QString& calculationId,
                                                     const QJsonObject& json)
{
    const QJsonValue meta = json.value(u"metadata");
    const QJsonObject metadata = meta.isObject() ? meta.toObject() : QJsonObject();
    // The metadata block is asked first; only if it has no string under the key is the whole
    // document searched.
    const auto text = [&](const QString& key) -> std::optional<QString> {
        if (metadata.value(key).isString())
            return metadata.value(key).toString();
        const std::optional<QJsonValue> found = deepFind(json, key);
        if (found && found->isString())
            return found->toString();
        return std::nullopt;
    };
    HMRCCalculationSummary summary;
    summary.calculationId = calculationId;
    summary.timestamp = text(u"calculationTimestamp"_s);
    summary.informationUpToDate = text(u"periodTo"_s);
    summary.totalIncomeTaxAndNicsDue = number(deepFind(json, u"totalIncomeTaxAndNicsDue"_s));
    std::optional<QJsonValue> taxable = deepFind(json, u"totalTaxableIncome"_s);
    // The second key is tried only when the first is absent. A totalTaxableIncome that is present
    // but not a number gives none, without falling back.
    if (!taxable)
        taxable = deepFind(json, u"taxableIncome"_s);
    summary.totalTaxableIncome = number(taxable);
    summary.totalIncomeReceived = number(deepFind(json, u"totalIncomeReceived"_s));
    return summary;
}
