#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// A value or the error that stopped it; our stand-in for std::expected. Default-constructible
// (as an error) where E is, so that a task carrying it can be awaited anywhere.
template <typename T, typename E>
class Expected
{
public:
    Expected() requires std::is_default_constructible_v<E> : m_state(std::in_place_index<1>, E{}) {}
    Expected(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {}
    Expected(E error)
        : m_state(std::in_place_index<1>, std::move(error))
    {}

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
    // For errors that carry a `message`; empty for a value.
    auto errorMessage() const requires requires(const E& e) { e.message; }
    {
        using Message = decltype(E::message);
        return hasValue() ? Message() : error().message;
    }

    std::optional<T> toOptional() const&
    {
        return hasValue() ? std::optional<T>(value()) : std::nullopt;
    }

private:
    std::variant<T, E> m_state;
};

// Success or the error that stopped it.
template <typename E>
class Expected<void, E>
{
public:
    Expected() = default;
    Expected(E error)
        : m_error(std::move(error))
    {}
    static Expected success() { return Expected(); }

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }
    const E& error() const { return *m_error; }

private:
    std::optional<E> m_error;
};
