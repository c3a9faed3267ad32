#pragma once

#include <QAnyStringView>
#include <QList>
#include <QString>

#include <optional>

// Raw texts of an enumeration, in declaration order. Each enumeration specialises
// EnumTraits with a `cases` array of EnumCase; the functions below read it.
template <typename E>
struct EnumCase
{
    E value;
    const char16_t* raw;
};

template <typename E>
struct EnumTraits; // static constexpr std::array<EnumCase<E>, N> cases;

template <typename E>
QString rawValue(E value)
{
    for (const auto& c : EnumTraits<E>::cases) {
        if (c.value == value)
            return QString::fromUtf16(c.raw);
    }
    return {};
}

// Exact, case-sensitive match with the table; no value for any other text. UTF-8 text is
// compared as it is, without decoding.
template <typename E>
std::optional<E> enumFromRaw(QAnyStringView raw)
{
    for (const auto& c : EnumTraits<E>::cases) {
        if (QAnyStringView::equal(raw, QStringView(c.raw)))
            return c.value;
    }
    return std::nullopt;
}

template <typename E>
QList<E> allCases()
{
    QList<E> out;
    out.reserve(static_cast<qsizetype>(EnumTraits<E>::cases.size()));
    for (const auto& c : EnumTraits<E>::cases)
        out.append(c.value);
    return out;
}
