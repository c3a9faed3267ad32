#pragma once

#include "models/Clock.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// One attempt at HMRC's consent page: a fresh random state that the callback must bring back.
// The state works once and for ten minutes; a callback after that, or a second one, is a
// mismatch and its code is never exchanged.
class HMRCSignInRequest final
{
public:
    static constexpr double lifetimeSeconds = 600;

    enum class Outcome
    {
        code,     // the code to exchange
        noCode,   // "No authorisation code returned from HMRC."
        mismatch, // "HMRC sign-in didn't match this request — please try connecting again."
    };
    struct Result
    {
        Outcome outcome = Outcome::mismatch;
        QString code;
    };

    HMRCSignInRequest(QString state, Date started);
    static HMRCSignInRequest begin(const Clock& clock);

    QString state() const { return m_state; }
    // The first "code" and "state" items of the callback's query (names as written).
    Result take(const std::optional<QUrl>& callback, const Clock& clock);

private:
    QString m_state;
    Date m_started;
    bool m_spent = false;
};

// The browser window of a sign-in, behind a seam so the connect row can be driven in tests.
class HMRCSignInWindow
{
public:
    struct Failure
    {
        bool cancelled = false; // the user closed the window: nothing to say
        QString description;
    };
    using Completion = std::function<void(std::optional<QUrl>, std::optional<Failure>)>;

    virtual ~HMRCSignInWindow() = default;
    // Opens the consent page; the completion runs once, on the main thread, with the URL of
    // the app's own scheme that the browser was sent to. False when no window could open.
    virtual bool start(const QUrl& url, const QString& callbackScheme, Completion completion) = 0;
};
