// The tax calculations: triggered for a year in progress or to finalise it, listed, polled until
// ready, and the final declaration that closes the year.
#include "HmrcSandbox.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

namespace HmrcMtdFunction {

namespace {

// Works the figures out from the cumulative entries each time it is called. Nothing but the
// identity, kind and time is kept in Calculation, so an entry changed after the trigger also
// changes what an older calculation reports.
QJsonObject calculationDocument(const QString& id, const Calculation& calc)
{
    const Sandbox& s = sandbox();
    double income = 0;
    double expenses = 0;
    QString upTo = calc.taxYear.left(4) + u"-04-06"_s;
    for (auto it = s.cumulative.constBegin(); it != s.cumulative.constEnd(); ++it) {
        // Keys have four parts joined by "|": user, NINO, a third part and the tax year. The third
        // is not compared, so entries that differ only there are added together.
        const QStringList parts = it.key().split(u'|');
        if (parts.size() != 4 || parts[0] != calc.userId || parts[1] != calc.nino.toUpper()
            || parts[3] != calc.taxYear)
            continue;
        const QJsonObject in = it->value(u"periodIncome").toObject();
        income += in.value(u"turnover").toDouble() + in.value(u"other").toDouble();
        const QJsonObject out = it->value(u"periodExpenses").toObject();
        for (const QJsonValue& v : out)
            expenses += v.toDouble();
        upTo = it->value(u"periodDates").toObject().value(u"periodEndDate").toString();
    }
    // A loss counts as zero profit, and profit up to 12570 leaves nothing taxable. With income
    // 40000 and expenses 10000, profit is 30000, taxable 17430, and due is 3486 + 1045.80 =
    // 4531.80. Multiplying by 100 around the rounding keeps two decimals.
    const double profit = std::max(0.0, income - expenses);
    const double taxable = std::max(0.0, profit - 12570.0);
    const double due = std::round((taxable * 0.2 + taxable * 0.06) * 100.0) / 100.0;
    const QJsonObject metadata{{u"calculationId"_s, id},
                               {u"taxYear"_s, calc.taxYear},
                               {u"calculationType"_s, calc.kind},
                               {u"calculationTimestamp"_s, calc.timestamp},
                               {u"periodFrom"_s, QString(calc.taxYear.left(4) + u"-04-06"_s)},
                               {u"periodTo"_s, upTo}};
    const QJsonObject incomeTax{{u"totalIncomeReceivedFromAllSources"_s, income},
                                {u"totalTaxableIncome"_s, taxable}};
    const QJsonObject taxCalculation{{u"incomeTax"_s, incomeTax},
                                     {u"totalIncomeTaxAndNicsDue"_s, due}};
    const QJsonObject summary{{u"totalIncomeReceived"_s, income},
                              {u"totalTaxableIncome"_s, taxable}};
    return {{u"metadata"_s, metadata},
            {u"calculation"_s, QJsonObject{{u"taxCalculation"_s, taxCalculation},
                                           {u"incomeSummaryTotals"_s, summary}}}};
}

// Stores the calculation under a new id and returns only that id with 202; the figures are built
// when it is fetched. A negative calculationPending is stored as 0, which makes the calculation
// ready at once.
QJsonObject newCalculation(const QString& userId, const QString& nino, const QString& taxYear,
                           const QString& kind, const Switches& switches)
{
    Calculation calc;
    calc.userId = userId;
    calc.nino = nino.toUpper();
    calc.taxYear = taxYear;
    calc.kind = kind;
    calc.timestamp = QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"_s);
    calc.pendingPolls = std::max(0, switches.calculationPending);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sandbox().calculations.insert(id, calc);
    return reply(202, QJsonObject{{u"calculationId"_s, id}});
}

} // namespace

// Reads and changes the sandbox without locking, so the caller must hold its mutex, as handle does
// around its actions. seg needs at least five entries, because seg[2] and seg[4] are read before
// any size check.
QJsonObject calculationsRoute(const QString& userId, const QString& method, const QStringList& seg,
                              const Switches& switches)
{
    Sandbox& s = sandbox();
    if (!ninoPattern().match(seg[2]).hasMatch())
        return badNino();
    const std::optional<int> year = taxYearStart(seg[4]);
    if (!year)
        return badYear();
    const QString nino = seg[2].toUpper();
    if (seg.size() == 7 && seg[5] == u"trigger" && method == u"POST") {
        if (seg[6] == u"in-year")
            return newCalculation(userId, nino, seg[4], u"inYear"_s, switches);
        if (seg[6] == u"intent-to-finalise") {
            // The year ends on 5 April after it starts, and that day still counts as inside it:
            // for a start year of 2024, finalising is refused through 5 April 2025 and allowed
            // from 6 April.
            if (QDate::currentDate() <= QDate(*year + 1, 4, 5))
                return reply(400, hmrcError(u"RULE_TAX_YEAR_NOT_ENDED"_s,
                                            u"The tax year has not yet ended"_s));
            return newCalculation(userId, nino, seg[4], u"intentToFinalise"_s, switches);
        }
        return notFound();
    }
    // Calculations that are still pending are listed too, since only user, NINO and year are
    // compared.
    if (seg.size() == 5 && method == u"GET") {
        QJsonArray list;
        for (auto it = s.calculations.constBegin(); it != s.calculations.constEnd(); ++it) {
            if (it->userId == userId && it->nino == nino && it->taxYear == seg[4])
                list.append(QJsonObject{{u"calculationId"_s, it.key()},
                                        {u"calculationTimestamp"_s, it->timestamp},
                                        {u"calculationType"_s, it->kind}});
        }
        if (list.isEmpty())
            return notFound();
        return reply(200, QJsonObject{{u"calculations"_s, list}});
    }
    // value(5) gives an empty string when the path has no id, where seg[5] would be out of range.
    // The end test comes first in ours because the later terms dereference found. Another user's
    // calculation gets the same 404 as an unknown id.
    const auto found = s.calculations.find(seg.value(5));
    const bool ours = found != s.calculations.end() && found->userId == userId
                      && found->nino == nino && found->taxYear == seg[4];
    if (seg.size() == 6 && method == u"GET") {
        if (!ours)
            return notFound();
        // Each fetch uses up one pending poll. With pendingPolls at 2, the first two GETs answer
        // 404 and the third returns the document.
        if (found->pendingPolls > 0) {
            --found->pendingPolls;
            return notFound();
        }
        return reply(200, calculationDocument(found.key(), *found));
    }
    if (seg.size() == 7 && seg[6] == u"final-declaration" && method == u"POST") {
        if (!ours || found->kind != u"intentToFinalise")
            return notFound();
        // The declaration is recorded for the user, NINO and year, not for the calculation id, so
        // a second finalising calculation for the same year cannot be declared again.
        const QString declared = key({userId, nino, seg[4]});
        if (s.declared.contains(declared))
            return reply(400, hmrcError(u"RULE_FINAL_DECLARATION_RECEIVED"_s,
                                        u"Final declaration has already been received"_s));
        s.declared.insert(declared);
        return reply(204);
    }
    return notFound();
}

} // namespace HmrcMtdFunction
