#pragma once

#include <QNetworkReply>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

// Why a backend call did not succeed. The first two kinds are the backend's own refusals
// (authFailed carries the message to show, requestFailed shows "Request failed"); transport
// means no HTTP status came back at all (no network, time-out, dropped connection), which is
// what the offline queue waits out.
struct BackendError
{
    enum class Kind
    {
        authFailed,
        requestFailed,
        transport,
        decoding,
        encoding,
        // Account deletion's own outcomes.
        accountNotAuthenticated,
        accountDeletionFailed,
    };

    Kind kind = Kind::requestFailed;
    QString message;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;

    static BackendError authFailed(QString message);
    static BackendError requestFailed();
    static BackendError transport(QNetworkReply::NetworkError error, QString message);
    static BackendError decoding(QString message);
    static BackendError encoding(QString message);
    static BackendError accountNotAuthenticated();
    static BackendError accountDeletionFailed();

    bool isTransport() const { return kind == Kind::transport; }

    // The text the user is shown.
    QString description() const;

    friend bool operator==(const BackendError&, const BackendError&) = default;
};

// A value or the error that stopped it. Default-constructible (as an error) so that a task
// carrying it can be awaited anywhere.
template <typename T, typename E>
class Outcome
{
public:
    Outcome() : m_state(std::in_place_index<1>, E{}) {}
    Outcome(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Outcome(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, E> m_state;
};

template <typename E>
class Outcome<void, E>
{
public:
    Outcome() = default;
    Outcome(E error) : m_error(std::move(error)) {}
    static Outcome success() { return Outcome(); }

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }
    const E& error() const { return *m_error; }

private:
    std::optional<E> m_error;
};

template <typename T>
using BackendResult = Outcome<T, BackendError>;
using BackendStatus = Outcome<void, BackendError>;
