#pragma once

#include <QByteArray>
#include <QStringList>

#include <coroutine>
#include <optional>

class QNetworkRequest;

// Feeds the backend client's requests to the network a few at a time, in the order they were
// asked for: a first sync asks for thousands at once, and starting each costs the GUI thread
// a request, its connections and a hand-over to the network thread. The rest wait in line and
// start as earlier ones finish. A write waits while a write to the same row is out, so two
// writes of one row reach the server in the order they were made. GUI thread only.
namespace RequestPacer {

// As many as the network layer sends at once to one host: more would only wait inside it,
// where the transfer time-out already counts.
inline constexpr int maxInFlight = 6;

// A request's place: in line from construction until it may go (co_await it), then out until
// it is destroyed.
class Turn final
{
public:
    // A request of high priority (the auth service's) goes at once, past the line.
    Turn(const QNetworkRequest& request, const QByteArray& method,
         const std::optional<QByteArray>& body);
    // A request to be made once it may go, to `address` (path and query after the base
    // address) under the session of `authorization` (its header as it would be now).
    Turn(const QString& address, const QByteArray& method, const std::optional<QByteArray>& body,
         const QByteArray& authorization);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    enum class State
    {
        waiting,
        going,
        refused,
    };

    struct Wait
    {
        Turn* turn;
        bool await_ready() const noexcept { return turn->m_state != State::waiting; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { turn->m_handle = handle; }
        bool await_resume() const noexcept { return turn->m_state == State::going; }
    };
    // Resumes when the request may go (true), or when the session it was made under ended
    // while it waited (sign-out, another account): false, it must not go.
    Wait mayGo() { return Wait{this}; }
    // The Authorization header to send instead: the same user's session was renewed meanwhile.
    const std::optional<QByteArray>& renewedAuthorization() const { return m_renewed; }

private:
    friend struct Line;
    void join(bool atOnce);
    State m_state = State::waiting;
    std::coroutine_handle<> m_handle;
    QByteArray m_authorization;
    std::optional<QByteArray> m_renewed;
    QStringList m_rows;
    quint64 m_serial = 0;
};

// The session's token changed: requests waiting under another account's (or no session now)
// are answered on the next turn of the event loop without going.
void sessionChanged();
// The session was signed out and its unsent work goes: the next sweep answers its waiting
// requests at once, also those that would wait for an earlier write of their rows.
void discardWaiting();

// Tests: requests out now, and waiting.
int inFlight();
int waiting();

} // namespace RequestPacer
