// The quarterly updates: the obligations of a tax year, and the cumulative period submissions
// that meet them.
#include "HmrcSandbox.h"

#include <QDate>
#include <QRegularExpression>
#include <QUrlQuery>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace HmrcMtdFunction {

namespace {

// The result sorts as text in date order, which obligations() relies on when it compares dates as
// strings.
QString isoDate(int year, int month, int day)
{
    return QDate(year, month, day).toString(u"yyyy-MM-dd"_s);
}

// Nothing is stored per quarter: the four statuses are worked out on each call from the one
// cumulative submission held for the year.
QJsonObject obligations(const QString& userId, const QString& nino, const QString& businessId,
                        int year)
{
    const Sandbox& s = sandbox();
    // Rebuilds the year as the submission's path spells it, with two padded digits: 2025 gives
    // "2025-26" and 1999 gives "1999-00". Any other spelling would miss the key that
    // cumulativeRoute() stored.
    const QString taxYear = QString::number(year) + u'-'
                            + QStringLiteral("%1").arg((year + 1) % 100, 2, 10, QChar(u'0'));
    const QString stored = key({userId, nino.toUpper(), businessId, taxYear});
    // With no submission, each lookup in the chain yields an empty value, so the result is an
    // empty string and no quarter counts as met.
    const QString submittedTo = s.cumulative.value(stored)
                                    .value(u"periodDates")
                                    .toObject()
                                    .value(u"periodEndDate")
                                    .toString();
    // Start, end and due date of each quarter. For 2025 the first runs from 6 April to 5 July 2025
    // and is due on 7 August; the last runs from 6 January to 5 April 2026 and is due on 7 May
    // 2026.
    const QList<std::array<QString, 3>> quarters{
        {isoDate(year, 4, 6), isoDate(year, 7, 5), isoDate(year, 8, 7)},
        {isoDate(year, 7, 6), isoDate(year, 10, 5), isoDate(year, 11, 7)},
        {isoDate(year, 10, 6), isoDate(year + 1, 1, 5), isoDate(year + 1, 2, 7)},
        {isoDate(year + 1, 1, 6), isoDate(year + 1, 4, 5), isoDate(year + 1, 5, 7)},
    };
    QJsonArray details;
    for (const auto& q : quarters) {
        QJsonObject detail{
            {u"periodStartDate"_s, q[0]}, {u"periodEndDate"_s, q[1]}, {u"dueDate"_s, q[2]}};
        // Since submissions are cumulative, one can meet several quarters: an end date of
        // 2025-10-05 fulfils the first two, while 2025-09-30 fulfils only the first.
        const bool met = !submittedTo.isEmpty() && submittedTo >= q[1];
        detail.insert(u"status"_s, met ? u"fulfilled"_s : u"open"_s);
        if (met)
            detail.insert(u"receivedDate"_s, s.received.value(stored));
        details.append(detail);
    }
    return {{u"obligations"_s, QJsonArray{QJsonObject{{u"typeOfBusiness"_s, u"self-employment"_s},
                                                      {u"businessId"_s, businessId},
                                                      {u"obligationDetails"_s, details}}}}};
}

// Every listed key is required: a missing one is undefined, hence not a number, and fails, as does
// a number written as a string. The limit applies to the absolute value, so negative amounts pass
// within it.
bool finiteNumbers(const QJsonObject& object, const QStringList& keys)
{
    for (const QString& k : keys) {
        const QJsonValue v = object.value(k);
        if (!v.isDouble() || !std::isfinite(v.toDouble())
            || std::fabs(v.toDouble()) > 99999999999.99)
            return false;
    }
    return true;
}

// Checks the shape of the body. A section that is missing or not an object is read as an empty
// object and fails at its first required key.
bool validCumulative(const QJsonValue& body)
{
    const QJsonObject o = body.toObject();
    const QJsonObject dates = o.value(u"periodDates").toObject();
    // This looks at digits and dashes only, so "2025-13-40" matches; cumulativeRoute() parses the
    // start date afterwards.
    static const QRegularExpression date(u"\\A[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"_s);
    if (!date.match(dates.value(u"periodStartDate").toString()).hasMatch()
        || !date.match(dates.value(u"periodEndDate").toString()).hasMatch())
        return false;
    return finiteNumbers(o.value(u"periodIncome").toObject(), {u"turnover"_s, u"other"_s})
           && finiteNumbers(o.value(u"periodExpenses").toObject(),
                            {u"costOfGoods"_s, u"carVanTravelExpenses"_s, u"premisesRunningCosts"_s,
                             u"maintenanceCosts"_s, u"adminCosts"_s, u"advertisingCosts"_s,
                             u"professionalFees"_s, u"financeCharges"_s, u"depreciation"_s,
                             u"otherExpenses"_s});
}

} // namespace

QJsonObject obligationsRoute(const QString& userId, const QStringList& seg, const QUrlQuery& query,
                             const Switches& switches)
{
    if (!ninoPattern().match(seg[2]).hasMatch())
        return badNino();
    const QString businessId = query.queryItemValue(u"businessId"_s);
    const QDate from = QDate::fromString(query.queryItemValue(u"fromDate"_s), u"yyyy-MM-dd"_s);
    const QDate to = QDate::fromString(query.queryItemValue(u"toDate"_s), u"yyyy-MM-dd"_s);
    // Only a whole tax year is accepted, such as 2025-04-06 to 2026-04-05. That is why from.year()
    // can stand for the tax year when the quarters are built.
    if (query.queryItemValue(u"typeOfBusiness"_s) != u"self-employment" || !from.isValid()
        || !to.isValid() || from.month() != 4 || from.day() != 6
        || to != QDate(from.year() + 1, 4, 5))
        return reply(400, hmrcError(u"RULE_DATE_RANGE_INVALID"_s, u"The date range is invalid"_s));
    if (!knownBusiness(switches, businessId))
        return notFound();
    return reply(200, obligations(userId, seg[2], businessId, from.year()));
}

// The segments are individuals, business, self-employment, NINO, business id, cumulative and tax
// year; route() has checked that there are seven. The checks run in that order, so a bad NINO is
// reported before a bad year.
QJsonObject cumulativeRoute(const QString& userId, const QString& method, const QStringList& seg,
                            const QJsonObject& request, const Switches& switches)
{
    Sandbox& s = sandbox();
    if (!ninoPattern().match(seg[3]).hasMatch())
        return badNino();
    if (!taxYearStart(seg[6]))
        return badYear();
    if (!knownBusiness(switches, seg[4]))
        return notFound();
    // The NINO is upper-cased as in obligations(), so "ab123456c" and "AB123456C" reach the same
    // record.
    const QString k = key({userId, seg[3].toUpper(), seg[4], seg[6]});
    if (method == u"GET") {
        if (!s.cumulative.contains(k))
            return notFound();
        return reply(200, s.cumulative.value(k));
    }
    if (method == u"PUT") {
        const QJsonValue body = request.value(u"body");
        if (!body.isObject() || !validCumulative(body))
            return reply(400, hmrcError(u"RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED"_s,
                                        u"An empty or non-matching body was submitted"_s));
        const QString start =
            body.toObject().value(u"periodDates").toObject().value(u"periodStartDate").toString();
        const QDate startDate = QDate::fromString(start, u"yyyy-MM-dd"_s);
        // A tax year starts on 6 April, so an earlier day belongs to the year before: 2026-01-06
        // gives 2025, and 2025-04-06 gives 2025 as well.
        const int startYear =
            startDate < QDate(startDate.year(), 4, 6) ? startDate.year() - 1 : startDate.year();
        // The validity test comes first, so the year worked out from an unparsable date is not
        // used. Dereferencing the tax year is sound because the check above returned when there
        // was none.
        if (!startDate.isValid() || startYear != *taxYearStart(seg[6]))
            return reply(400, hmrcError(u"RULE_TAX_YEAR_NOT_SUPPORTED"_s,
                                        u"The dates are outside the tax year"_s));
        // A new submission replaces the earlier one for the same key. Body and date must be
        // written together, since obligations() takes the status from one and the received date
        // from the other.
        s.cumulative.insert(k, body.toObject());
        s.received.insert(k, QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        return reply(204);
    }
    return notFound();
}

} // namespace HmrcMtdFunction
