// HMRC's tax calculations for one year and the final declaration.
#include "hmrc/HMRCConnection.h"

#include "hmrc/HMRCText.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString calculationAccept = u"application/vnd.hmrc.8.0+json"_s;
constexpr int maxRepeats = 4;

std::optional<QString> calculationIdOf(const QJsonObject& reply)
{
    const QJsonValue data = reply.value(u"data");
    if (!data.isObject() || !data.toObject().value(u"calculationId").isString())
        return std::nullopt;
    return data.toObject().value(u"calculationId").toString();
}

} // namespace

QCoro::Task<> HMRCConnection::refreshCalculation(int taxYearStart)
{
    if (!isConnected()) {
        assign(m_calcError, std::optional<QString>(HMRCText::connectFirst.toString()));
        co_return;
    }
    if (!validNino(m_nino)) {
        assign(m_calcError, std::optional<QString>(HMRCText::enterNino.toString()));
        co_return;
    }
    QPointer<HMRCConnection> self(this);
    const quint64 generation = m_generation;
    const quint64 ticket = hold(m_calcWorking, m_calcHolder);
    assign(m_calcError, std::optional<QString>());
    const QString base = u"/individuals/calculations/"_s + m_nino + u"/self-assessment/"_s
                         + hmrcTaxYear(taxYearStart);
    const auto stillOurs = [&]() {
        if (!self)
            return false;
        if (m_generation != generation) {
            dropped(m_calcWorking, m_calcHolder, ticket);
            return false;
        }
        return true;
    };
    const auto fail = [this](const QString& message) {
        assign(m_calcError, std::optional<QString>(message));
        assign(m_calcWorking, false);
    };

    const HMRCCallResult trigger =
        co_await apiRequest(u"POST"_s, base + u"/trigger/in-year"_s, calculationAccept);
    if (!stillOurs())
        co_return;
    if (!trigger.ok()) {
        fail(trigger.failure);
        co_return;
    }
    if (!is2xx(*trigger.reply) || !trigger.reply->value(u"data").isObject()) {
        fail(hmrcError(*trigger.reply, u"asking HMRC to calculate"_s));
        co_return;
    }
    const std::optional<QString> id = calculationIdOf(*trigger.reply);
    if (!id) {
        // HMRC accepted the request without naming a calculation: say what happened.
        fail(hmrcError(*trigger.reply, u"asking HMRC to calculate"_s));
        co_return;
    }

    const HMRCCallResult list = co_await apiRequest(u"GET"_s, base, calculationAccept);
    if (!stillOurs())
        co_return;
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
        if (!stillOurs())
            co_return;
        if (!one.ok()) {
            fail(one.failure);
            co_return;
        }
        const QJsonValue data = one.reply->value(u"data");
        if (is2xx(*one.reply) && data.isObject()) {
            assign(m_calculation, std::optional<HMRCCalculationSummary>(
                                      HMRCCalculationSummary::parse(*id, data.toObject())));
            assign(m_calcError, std::optional<QString>());
            assign(m_calcWorking, false);
            co_return;
        }
        if (replyStatus(*one.reply) == 404 && repeats < maxRepeats) {
            ++repeats;
            co_await QCoro::sleepFor(m_retryDelay);
            if (!stillOurs())
                co_return;
            continue;
        }
        fail(hmrcError(*one.reply, u"retrieving the calculation"_s));
        co_return;
    }
}

QCoro::Task<> HMRCConnection::triggerFinalCalculation(int taxYearStart)
{
    if (!isConnected()) {
        assign(m_actionResult, std::optional<QString>(HMRCText::connectFirst.toString()));
        co_return;
    }
    if (!validNino(m_nino)) {
        assign(m_actionResult, std::optional<QString>(HMRCText::enterNino.toString()));
        co_return;
    }
    QPointer<HMRCConnection> self(this);
    const quint64 generation = m_generation;
    const quint64 ticket = hold(m_working, m_workingHolder);
    assign(m_actionResult, std::optional<QString>(HMRCText::calculatingFinal.toString()));
    const HMRCCallResult result =
        co_await apiRequest(u"POST"_s,
                            u"/individuals/calculations/"_s + m_nino + u"/self-assessment/"_s
                                + hmrcTaxYear(taxYearStart) + u"/trigger/intent-to-finalise"_s,
                            calculationAccept);
    if (!self)
        co_return;
    if (m_generation != generation) {
        dropped(m_working, m_workingHolder, ticket);
        co_return;
    }
    if (!result.ok()) {
        assign(m_actionResult, std::optional<QString>(result.failure));
    } else if (const std::optional<QString> id = calculationIdOf(*result.reply);
               is2xx(*result.reply) && id) {
        assign(m_finalCalcId, id);
        // The id belongs to this year; the declaration goes only under it.
        assign(m_finalCalcYear, std::optional<int>(taxYearStart));
        assign(m_actionResult, std::optional<QString>(HMRCText::calculationReady.toString()));
    } else {
        assign(m_actionResult,
               std::optional<QString>(hmrcError(*result.reply, u"calculating your final tax"_s)));
    }
    assign(m_working, false);
}

QCoro::Task<> HMRCConnection::submitFinalDeclaration(int taxYearStart)
{
    if (!isConnected()) {
        assign(m_actionResult, std::optional<QString>(HMRCText::connectFirst.toString()));
        co_return;
    }
    if (!validNino(m_nino)) {
        assign(m_actionResult, std::optional<QString>(HMRCText::enterNino.toString()));
        co_return;
    }
    if (!m_finalCalcId || m_finalCalcId->isEmpty() || m_finalCalcYear != taxYearStart) {
        assign(m_actionResult, std::optional<QString>(HMRCText::calculateFirst.toString()));
        co_return;
    }
    // Filing a year is final: one declaration on its way at a time.
    if (m_sending)
        co_return;
    QPointer<HMRCConnection> self(this);
    const quint64 generation = m_generation;
    const quint64 sendTicket = hold(m_sending, m_sendingHolder);
    const quint64 ticket = hold(m_working, m_workingHolder);
    assign(m_actionResult, std::optional<QString>(HMRCText::submittingFinal.toString()));
    const HMRCCallResult result =
        co_await apiRequest(u"POST"_s,
                            u"/individuals/calculations/"_s + m_nino + u"/self-assessment/"_s
                                + hmrcTaxYear(taxYearStart) + u'/' + pathSegment(*m_finalCalcId)
                                + u"/final-declaration"_s,
                            calculationAccept);
    if (!self)
        co_return;
    // The sending flag is lowered on every path, or no declaration could be sent again.
    dropped(m_sending, m_sendingHolder, sendTicket);
    if (m_generation != generation) {
        dropped(m_working, m_workingHolder, ticket);
        co_return;
    }
    if (!result.ok())
        assign(m_actionResult, std::optional<QString>(result.failure));
    else if (is2xx(*result.reply))
        assign(m_actionResult, std::optional<QString>(u"✓ Final declaration submitted ("_s
                                                      + QString::number(*replyStatus(*result.reply))
                                                      + u") — the tax year is filed."_s));
    else
        assign(m_actionResult, std::optional<QString>(hmrcError(
                                   *result.reply, u"submitting the final declaration"_s)));
    assign(m_working, false);
}
