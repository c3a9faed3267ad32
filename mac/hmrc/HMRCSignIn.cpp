/*
 * Ties a sign-in callback to the attempt that began it: begin makes a random state and notes the
 * time, and take checks a callback against both.
 */
#include "hmrc/HMRCSignIn.h"

#include <QUrlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;

HMRCSignInRequest::HMRCSignInRequest(QString state, Date started)
    : m_state(std::move(state))
    , m_started(started)
{}

HMRCSignInRequest HMRCSignInRequest::begin(const Clock& clock)
{
    return HMRCSignInRequest(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                             clock.now());
}

HMRCSignInRequest::Result HMRCSignInRequest::take(const std::optional<QUrl>& callback,
                                                  const Clock& clock)
{
    std::optional<QString> code;
    std::optional<QString> state;
    if (callback && callback->hasQuery()) {
        // The query is split while still encoded and decoded afterwards, so a "%26" inside a code
        // can't cut it short.
        const QList<QPair<QString, QString>> items =
            QUrlQuery(callback->query(QUrl::FullyEncoded)).queryItems(QUrl::FullyDecoded);
        for (const auto& [name, value] : items) {
            if (name == u"code" && !code)
                code = value;
            if (name == u"state" && !state)
                state = value;
        }
    }
    // A callback without a code returns before the request is spent, so a later one can still
    // succeed.
    if (!code)
        return {Outcome::noCode, {}};
    const double age = clock.now().secondsSince(m_started);
    // Exactly 600 seconds still passes; a negative age, from a clock set back, doesn't.
    const bool fresh = !m_spent && age >= 0 && age <= lifetimeSeconds;
    m_spent = true;
    if (!state || *state != m_state || !fresh)
        return {Outcome::mismatch, {}};
    return {Outcome::code, *code};
}
