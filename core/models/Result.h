#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// What went wrong while decoding or encoding a record: a message that names the key.
struct CodingError
{
    QString message;
};

// A value or the error that stopped it; our stand-in for std::expected.
template <typename T>
class Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(CodingError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const CodingError& error() const { return std::get<1>(m_state); }
    QString errorMessage() const { return hasValue() ? QString() : error().message; }

    std::optional<T> toOptional() const&
    {
        return hasValue() ? std::optional<T>(value()) : std::nullopt;
    }

private:
    std::variant<T, CodingError> m_state;
};
