// HMRC's tax calculations for one year and the final declaration.
#include "hmrc/HMRCConnection.h"

#include "hmrc/HMRCConnectionRun.h"
#include "hmrc/HMRCText.h"

#include <QCoroTimer>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

const QString calculationAccept = u"application/vnd.hmrc.8.0+json"_s;
// Counts the repeats after the first read, so a calculation is asked for at most five times.
constexpr int maxRepeats = 4;

// Gives nothing when data isn't an object or the id isn't text. An empty text still counts as an
// id here; submitFinalDeclaration() refuses it.
std::optional<QString> calculationIdOf(const QJsonObject& reply)
{
    const QJsonValue data = reply.value(u"data");
    if (!data.isObject() || !data.toObject().value(u"calculationId").isString())
        return std::nullopt;
    return data.toObject().value(u"calculationId").toString();
}

} // namespace

// Works in three stages: a trigger that yields the id, a list that yields only the number of
// calculations, and a read of that id, repeated while HMRC doesn't have it yet. The error is
// cleared at the start, but m_calculation is replaced only on success, so a failure shows beside
// the previous summary.
QCoro::Task<> HMRCConnection::refreshCalculation(int taxYearStart)
{
    if (!checkReady(m_calcError))
        co_return;
    Run run(*this, m_calcWorking, m_calcHolder);
    assign(m_calcError, std::optional<QString>());
    const QString base = u"/individuals/calculations/"_s + m_nino + u"/self-assessment/"_s
                         + hmrcTaxYear(taxYearStart);
    const auto fail = [this](const QString& message) {
        assign(m_calcError, std::optional<QString>(message));
        assign(m_calcWorking, false);
    };

    const HMRCCallResult trigger =
        co_await apiRequest(u"POST"_s, base + u"/trigger/in-year"_s, calculationAccept);
    if (!run.live())
        co_return;
    // A 2xx reply that names no calculation is HMRC's error too: say what happened.
    const std::optional<QString> id =
        succeeded(trigger) ? calculationIdOf(*trigger.reply) : std::nullopt;
    if (!id) {
        fail(failureText(trigger, u"asking HMRC to calculate"_s));
        co_return;
    }

    const HMRCCallResult list = co_await apiRequest(u"GET"_s, base, calculationAccept);
    if (!run.live())
        co_return;
    // The count is an extra: if the list fails or is malformed, the old count stays and the
    // calculation is still fetched.
    if (list.ok()) {
        const QJsonValue data = list.reply->value(u"data");
        const QJsonValue calculations = data.toObject().value(u"calculations");
        bool objects = data.isObject() && calculations.isArray();
        for (const QJsonValue& entry : calculations.toArray())
            objects = objects && entry.isObject();
        if (objects)
            assign(m_calculationCount, std::optional<int>(int(calculations.toArray().size())));
    }

    int repeats = 0;
    while (true) {
        const HMRCCallResult one =
            co_await apiRequest(u"GET"_s, base + u'/' + pathSegment(*id), calculationAccept);
        if (!run.live())
            co_return;
        if (const std::optional<QJsonObject> data = successData(one)) {
            assign(m_calculation, std::optional<HMRCCalculationSummary>(
                                      HMRCCalculationSummary::parse(*id, *data)));
            assign(m_calcError, std::optional<QString>());
            assign(m_calcWorking, false);
            co_return;
        }
        // A 404 just after the trigger is taken as not ready yet. Four of them each lead to a
        // pause of m_retryDelay and another read; a fifth is reported as a failure. A call that
        // got no reply isn't repeated, and ok() is tested first because the status is read from
        // the reply.
        if (one.ok() && replyStatus(*one.reply) == 404 && repeats < maxRepeats) {
            ++repeats;
            co_await QCoro::sleepFor(m_retryDelay);
            // The run may have been dropped during the pause, and then neither a request nor a
            // result may follow.
            if (!run.live())
                co_return;
            continue;
        }
        fail(failureText(one, u"retrieving the calculation"_s));
        co_return;
    }
}

// Asks for the calculation that a final declaration must name. It files nothing itself: it leaves
// the id and year that submitFinalDeclaration() checks. A failure changes only the result text.
QCoro::Task<> HMRCConnection::triggerFinalCalculation(int taxYearStart)
{
    if (!checkReady(m_actionResult))
        co_return;
    Run run(*this, m_working, m_workingHolder);
    assign(m_actionResult, std::optional<QString>(HMRCText::calculatingFinal.toString()));
    const HMRCCallResult result =
        co_await apiRequest(u"POST"_s,
                            u"/individuals/calculations/"_s + m_nino + u"/self-assessment/"_s
                                + hmrcTaxYear(taxYearStart) + u"/trigger/intent-to-finalise"_s,
                            calculationAccept);
    if (!run.live())
        co_return;
    if (const std::optional<QString> id =
            succeeded(result) ? calculationIdOf(*result.reply) : std::nullopt) {
        // Id and year are set with no wait between them, so a declaration can't start with the id
        // of one year and the number of another.
        assign(m_finalCalcId, id);
        // The id belongs to this year; the declaration goes only under it.
        assign(m_finalCalcYear, std::optional<int>(taxYearStart));
        assign(m_actionResult, std::optional<QString>(HMRCText::calculationReady.toString()));
    } else {
        assign(m_actionResult,
               std::optional<QString>(failureText(result, u"calculating your final tax"_s)));
    }
    assign(m_working, false);
}

QCoro::Task<> HMRCConnection::submitFinalDeclaration(int taxYearStart)
{
    if (!checkReady(m_actionResult))
        co_return;
    // An unset year counts as different too. With a calculation for 2024, a declaration for 2025
    // is refused and the user is told to calculate first.
    if (!m_finalCalcId || m_finalCalcId->isEmpty() || m_finalCalcYear != taxYearStart) {
        assign(m_actionResult, std::optional<QString>(HMRCText::calculateFirst.toString()));
        co_return;
    }
    // Filing a year is final: one declaration on its way at a time.
    if (m_sending)
        co_return;
    // submit() uses the same sending flag, so an update and a declaration also keep each other
    // out. Nothing is awaited between the test and this line, so a second click can't slip in
    // between.
    Run run(*this, m_sending, m_sendingHolder);
    run.hold(m_working, m_workingHolder);
    assign(m_actionResult, std::optional<QString>(HMRCText::submittingFinal.toString()));
    // The path is put together before the call suspends, so a calculation that finishes meanwhile
    // can't change which one is declared.
    const HMRCCallResult result =
        co_await apiRequest(u"POST"_s,
                            u"/individuals/calculations/"_s + m_nino + u"/self-assessment/"_s
                                + hmrcTaxYear(taxYearStart) + u'/' + pathSegment(*m_finalCalcId)
                                + u"/final-declaration"_s,
                            calculationAccept);
    // The sending flag is lowered on every path, or no declaration could be sent again: by
    // live() when the run is dropped, here when it is not.
    if (!run.live())
        co_return;
    run.lower(m_sending);
    assign(m_actionResult,
           std::optional<QString>(
               succeeded(result) ? u"✓ Final declaration submitted ("_s
                                       + QString::number(*replyStatus(*result.reply))
                                       + u") — the tax year is filed."_s
                                 : failureText(result, u"submitting the final declaration"_s)));
    // Lowered last, so the outcome is already in place when the busy state ends.
    assign(m_working, false);
}
