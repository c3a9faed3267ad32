// The business, its update periods and the cumulative quarterly update.
#include "hmrc/HMRCConnection.h"

#include "hmrc/HMRCConnectionRun.h"
#include "hmrc/HMRCText.h"

#include "stores/UKTax.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Each request names the version of the API it wants, and the parsing below relies on the reply
// shape of that version. Change a number only together with the code that reads its replies.
const QString businessAccept = u"application/vnd.hmrc.2.0+json"_s;
const QString obligationsAccept = u"application/vnd.hmrc.3.0+json"_s;
const QString cumulativeAccept = u"application/vnd.hmrc.5.0+json"_s;
// HMRC's largest amount; anything beyond is a slip, not a figure.
constexpr double largestAmount = 99999999999.99;

// The day is taken in the tax calendar's time zone because submit() compares it as text with the
// update's dates. In another zone it could slip by one: midnight on 6 April in British Summer Time
// is still 5 April in UTC.
QString dayText(Date date)
{
    return date.toDateTime().toTimeZone(UKTaxQuarter::calendarTimeZone()).toString(u"yyyy-MM-dd"_s);
}

} // namespace

QCoro::Task<> HMRCConnection::fetchBusinesses()
{
    if (!checkReady(m_actionResult))
        co_return;
    Run run(*this, m_working, m_workingHolder);
    assign(m_actionResult, std::optional<QString>(HMRCText::lookingUp.toString()));
    const HMRCCallResult result = co_await apiRequest(
        u"GET"_s, u"/individuals/business/details/"_s + m_nino + u"/list"_s, businessAccept);
    if (!run.live())
        co_return;
    // A failed call becomes a null value, and toObject() and toArray() turn a wrong kind into an
    // empty one, so the single wellFormed test covers a failed call, missing data and a list that
    // isn't an array. One entry that isn't an object rejects the whole list. An empty list passes
    // and ends further down as no self-employment.
    const QJsonValue data = result.ok() ? result.reply->value(u"data") : QJsonValue();
    const QJsonValue list = data.toObject().value(u"listOfBusinesses");
    bool wellFormed = data.isObject() && list.isArray();
    for (const QJsonValue& entry : list.toArray())
        wellFormed = wellFormed && entry.isObject();
    if (!wellFormed) {
        assign(m_actionResult,
               std::optional<QString>(failureText(result, u"looking up your business"_s)));
        assign(m_working, false);
        co_return;
    }
    QList<QJsonObject> selfEmployed;
    for (const QJsonValue& entry : list.toArray()) {
        if (entry.toObject().value(u"typeOfBusiness") == QJsonValue(u"self-employment"_s))
            selfEmployed.append(entry.toObject());
    }
    // The full count is kept although only the first business is used; submit() sends nothing
    // unless it is 1.
    assign(m_seBusinessCount, int(selfEmployed.size()));
    std::optional<QString> id;
    // Only the first entry is looked at. If it has no text id, m_businessId is cleared, so an id
    // from an earlier lookup doesn't linger.
    if (!selfEmployed.isEmpty() && selfEmployed.first().value(u"businessId").isString())
        id = selfEmployed.first().value(u"businessId").toString();
    assign(m_businessId, id);
    if (!id) {
        assign(m_actionResult, std::optional<QString>(HMRCText::noSelfEmployment.toString()));
        assign(m_working, false);
        co_return;
    }
    QString found = u"✓ Found self-employment business "_s + *id + u'.';
    if (selfEmployed.size() > 1)
        found += u" HMRC lists "_s + QString::number(selfEmployed.size())
                 + u" self-employments for you — Workloom currently files for this one only."_s;
    assign(m_actionResult, std::optional<QString>(found));
    // The text about the found business is already set, and the detail read adds no text here, so
    // it stays whether or not the details arrive. The busy flag falls only after this, which means
    // a waiting submit() goes on with the accounting type already read.
    co_await fetchBusinessDetail(*id, run.generation());
    if (!run.live())
        co_return;
    assign(m_working, false);
}

// The id is taken by value because the coroutine suspends: a reference to m_businessId could
// change or go while the reply is awaited.
QCoro::Task<> HMRCConnection::fetchBusinessDetail(QString businessId, quint64 generation)
{
    const std::optional<QJsonObject> data = co_await readData(
        u"/individuals/business/details/"_s + m_nino + u'/' + pathSegment(businessId),
        businessAccept, generation);
    if (!data)
        co_return;
    // accountingType wins and cashOrAccruals is the fallback. With neither, the stored basis is
    // cleared and submit() stops with noBasis instead of relying on an older answer.
    std::optional<QString> basis;
    if (data->value(u"accountingType").isString())
        basis = data->value(u"accountingType").toString();
    else if (data->value(u"cashOrAccruals").isString())
        basis = data->value(u"cashOrAccruals").toString();
    assign(m_accountingType, basis);
    const QJsonValue choice = data->value(u"quarterlyTypeChoice");
    // A reply without this object leaves the known period type alone; an object without a text
    // type clears it.
    if (choice.isObject()) {
        const QJsonValue type = choice.toObject().value(u"quarterlyPeriodType");
        assign(m_quarterlyPeriodType,
               type.isString() ? std::optional<QString>(type.toString()) : std::nullopt);
    }
}

QCoro::Task<> HMRCConnection::fetchObligations(int taxYearStart)
{
    // Leaves without any message, unlike the actions that go through checkReady().
    if (!isConnected() || !validNino(m_nino))
        co_return;
    Run run(*this);
    assign(m_obligationsError, std::optional<QString>());
    if (!m_businessId || m_businessId->isEmpty()) {
        co_await fetchBusinesses();
        if (!run.live())
            co_return;
        if (!m_businessId || m_businessId->isEmpty()) {
            // fetchBusinesses() reports in m_actionResult only, so its text is copied to where the
            // periods show their errors.
            assign(m_obligationsError, m_actionResult);
            co_return;
        }
    }
    // The range is one UK tax year: 2025 asks for 2025-04-06 to 2026-04-05.
    const QString path = u"/obligations/details/"_s + m_nino
                         + u"/income-and-expenditure?typeOfBusiness=self-employment&businessId="_s
                         + pathSegment(*m_businessId) + u"&fromDate="_s
                         + QString::number(taxYearStart) + u"-04-06&toDate="_s
                         + QString::number(taxYearStart + 1) + u"-04-05"_s;
    const HMRCCallResult result = co_await apiRequest(u"GET"_s, path, obligationsAccept);
    if (!run.live())
        co_return;
    // A failed call leaves the periods known before it.
    if (!result.ok()) {
        assign(m_obligationsError, std::optional<QString>(result.failure));
        co_return;
    }
    if (const std::optional<QJsonObject> data = successData(result)) {
        // The periods and their year are stored together, as submit() uses the year to tell
        // whether the list applies. An empty list is stored too, but with noPeriods as the error.
        assign(m_obligations, HMRCObligation::parse(*data));
        assign(m_obligationsYear, std::optional<int>(taxYearStart));
        if (m_obligations.isEmpty())
            assign(m_obligationsError, std::optional<QString>(HMRCText::noPeriods.toString()));
        co_return;
    }
    // HMRC answered with an error, so the old periods and their year are dropped, unlike after a
    // call that got no reply.
    assign(m_obligations, QList<HMRCObligation>());
    assign(m_obligationsYear, std::optional<int>());
    assign(m_obligationsError,
           std::optional<QString>(hmrcError(*result.reply, u"fetching your update periods"_s)));
}

// Files one cumulative update. The PUT leaves only if the amounts are in range, there is exactly
// one self-employment, its basis is cash and the dates match a period HMRC listed. Once the run
// has begun, each exit goes through end() or a run that is no longer live; a new exit must do the
// same or the flags stay up.
QCoro::Task<> HMRCConnection::submit(MTDPeriodicUpdate update)
{
    if (!checkReady(m_actionResult))
        co_return;
    // One update on its way at a time: a second click must never file it twice.
    if (m_sending)
        co_return;
    // Figures are checked before any request leaves, so a bad amount sends nothing at all.
    const std::optional<QJsonObject> body = update.toJson();
    // A missing or empty body, NaN, infinity and an amount past the limit in either direction all
    // fail here. Negative amounts are allowed: -250 passes, 100000000000 doesn't.
    const QList<double> amounts = update.amounts();
    const bool sane =
        body && !body->isEmpty() && std::all_of(amounts.begin(), amounts.end(), [](double amount) {
            return std::isfinite(amount) && std::fabs(amount) <= largestAmount;
        });
    if (!sane) {
        assign(m_actionResult, std::optional<QString>(HMRCText::badAmounts.toString()));
        co_return;
    }
    Run run(*this, m_sending, m_sendingHolder);
    run.hold(m_working, m_workingHolder);
    // Passing no text keeps what m_actionResult already says, such as the reason a lookup failed
    // or the figures read back after filing.
    const auto end = [this, &run](const std::optional<QString>& text) {
        if (text)
            assign(m_actionResult, text);
        assign(m_working, false);
        run.lower(m_sending);
    };

    if (!m_businessId || m_businessId->isEmpty()) {
        co_await fetchBusinesses();
        if (!run.live())
            co_return;
        if (!m_businessId || m_businessId->isEmpty()) {
            end(std::nullopt);
            co_return;
        }
        // The lookup lowered the flag; the submission still runs, so it shows busy again.
        run.hold(m_working, m_workingHolder);
    }
    // A copy, so the PUT and the read-back name the same business even if m_businessId changes
    // during a wait.
    const QString businessId = *m_businessId;
    if (m_seBusinessCount != 1) {
        end(m_seBusinessCount < 2
                ? HMRCText::notSingleBusiness.toString()
                : u"HMRC lists "_s + QString::number(m_seBusinessCount)
                      + u" self-employment businesses for you. This version of Workloom supports "
                        u"one, so nothing was sent."_s);
        co_return;
    }
    if (!m_accountingType || m_accountingType->isEmpty()) {
        end(HMRCText::noBasis.toString());
        co_return;
    }
    // Case doesn't matter: "Cash" passes like "CASH", while "ACCRUALS" is refused and named in
    // lower case.
    if (m_accountingType->toUpper() != u"CASH") {
        end(u"HMRC holds this business as "_s + m_accountingType->toLower()
            + u" accounting, which Workloom doesn't support. Update your accounting type with "
              u"HMRC before sending cash-basis updates."_s);
        co_return;
    }
    const std::optional<int> year = taxYearStart(update.periodDates.periodStartDate);
    if (!year) {
        end(HMRCText::noTaxYear.toString());
        co_return;
    }
    // Periods already loaded for this year are reused; another year or an empty list is fetched
    // anew.
    if (m_obligationsYear != year || m_obligations.isEmpty()) {
        co_await fetchObligations(*year);
        if (!run.live())
            co_return;
    }
    const bool matched =
        std::any_of(m_obligations.begin(), m_obligations.end(), [&update](const HMRCObligation& o) {
            return dayText(o.periodStartDate) == update.periodDates.periodStartDate
                   && dayText(o.periodEndDate) == update.periodDates.periodEndDate;
        });
    // The year is tested again because a fetch without a reply keeps the former list, perhaps of
    // another year. A remaining error also blocks the filing, even when a period matches. Both
    // dates must be equal; a matching start alone isn't enough.
    if (m_obligationsYear != year || (m_obligationsError && !m_obligationsError->isEmpty())
        || !matched) {
        end(HMRCText::noPeriodMatch.toString());
        co_return;
    }
    assign(m_actionResult, std::optional<QString>(HMRCText::submitting.toString()));
    const QString taxYear = hmrcTaxYear(*year);
    // The path names the tax year and no quarter, as the figures are cumulative for the year.
    const QString path = u"/individuals/business/self-employment/"_s + m_nino + u'/'
                         + pathSegment(businessId) + u"/cumulative/"_s + taxYear;
    const HMRCCallResult result = co_await apiRequest(u"PUT"_s, path, cumulativeAccept, body);
    if (!run.live())
        co_return;
    if (!succeeded(result)) {
        end(failureText(result, u"submitting your update"_s));
        co_return;
    }
    assign(m_actionResult,
           std::optional<QString>(u"✓ Submitted to HMRC ("_s
                                  + QString::number(*replyStatus(*result.reply)) + u")."_s));
    // The read-back replaces the success text only if it works, so a failed read doesn't make a
    // filed update look unsent.
    co_await confirmSubmission(businessId, taxYear, run.generation());
    if (!run.live())
        co_return;
    // Loads the periods again so that their state after the filing is shown; a failure here goes
    // to m_obligationsError and leaves the result text alone.
    if (m_obligationsYear) {
        co_await fetchObligations(*m_obligationsYear);
        if (!run.live())
            co_return;
    }
    end(std::nullopt);
}

QCoro::Task<> HMRCConnection::confirmSubmission(QString businessId, QString taxYear,
                                                quint64 generation)
{
    const std::optional<QJsonObject> data =
        co_await readData(u"/individuals/business/self-employment/"_s + m_nino + u'/'
                              + pathSegment(businessId) + u"/cumulative/"_s + taxYear,
                          cumulativeAccept, generation);
    if (!data)
        co_return;
    std::optional<double> turnover;
    const QJsonValue income = data->value(u"periodIncome");
    if (income.isObject() && income.toObject().value(u"turnover").isDouble())
        turnover = income.toObject().value(u"turnover").toDouble();
    // No expenses object leaves the total unset and the text silent about expenses, while an
    // object without numbers gives 0. Only numbers directly in the object are added: 100.5 and 20
    // make 120.5, and nested objects are skipped.
    std::optional<double> total;
    const QJsonValue expenses = data->value(u"periodExpenses");
    if (expenses.isObject()) {
        total = 0.0;
        for (const QJsonValue& value : expenses.toObject()) {
            if (value.isDouble())
                *total += value.toDouble();
        }
    }
    QString text = HMRCText::recordShows.toString();
    if (turnover)
        text += u" income £"_s + money(*turnover);
    // The dot separates two figures, so it is left out when no income comes before it.
    if (total)
        text += (turnover ? u" · expenses £"_s : u" expenses £"_s) + money(*total);
    text += HMRCText::forYearToDate;
    assign(m_actionResult, std::optional<QString>(text));
}
