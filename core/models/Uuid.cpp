#include "models/Uuid.h"

#include <array>
#include <type_traits>

namespace Uuid {

namespace {

// The value of each byte as a hexadecimal digit; 0x80 marks any other byte.
constexpr std::array<quint8, 256> hexValues = [] {
    std::array<quint8, 256> values{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            values[std::size_t(c)] = quint8(c - '0');
        else if (c >= 'a' && c <= 'f')
            values[std::size_t(c)] = quint8(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            values[std::size_t(c)] = quint8(c - 'A' + 10);
        else
            values[std::size_t(c)] = 0x80;
    }
    return values;
}();

template <typename C>
quint8 hexValue(C c)
{
    if constexpr (std::is_same_v<C, QChar>)
        return c.unicode() < 256 ? hexValues[c.unicode()] : quint8(0x80);
    else
        return hexValues[static_cast<unsigned char>(c)];
}

template <typename C>
bool isDash(C c)
{
    if constexpr (std::is_same_v<C, QChar>)
        return c.unicode() == u'-';
    else
        return c == '-';
}

// Where each of the 32 digits of 8-4-4-4-12 sits.
constexpr std::array<quint8, 32> digitAt = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11,
                                            12, 14, 15, 16, 17, 19, 20, 21, 22, 24, 25,
                                            26, 27, 28, 29, 30, 31, 32, 33, 34, 35};

// 36 code units of 8-4-4-4-12 hexadecimal; UTF-8 text beyond ASCII fails the digit test.
// Every store record holds a few ids, so this runs for each of them at start-up: the bytes are
// read straight from the digits, with one check for all of them at the end.
template <typename Text>
std::optional<QUuid> fromShapedText(Text text)
{
    if (text.size() != 36)
        return std::nullopt;
    const auto* units = text.data();
    if (!isDash(units[8]) || !isDash(units[13]) || !isDash(units[18]) || !isDash(units[23]))
        return std::nullopt;
    std::array<quint8, 16> bytes{};
    quint8 invalid = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        const quint8 high = hexValue(units[digitAt[2 * i]]);
        const quint8 low = hexValue(units[digitAt[2 * i + 1]]);
        invalid |= high | low;
        bytes[i] = static_cast<quint8>(high << 4 | low);
    }
    if (invalid & 0x80)
        return std::nullopt;
    // Big-endian, as the text reads; the nil UUID is a valid value.
    const auto word = [&bytes](std::size_t at) {
        return static_cast<ushort>(bytes[at] << 8 | bytes[at + 1]);
    };
    const uint first = uint(bytes[0]) << 24 | uint(bytes[1]) << 16 | uint(bytes[2]) << 8 | bytes[3];
    return QUuid(first, word(4), word(6), bytes[8], bytes[9], bytes[10], bytes[11], bytes[12],
                 bytes[13], bytes[14], bytes[15]);
}

} // namespace

std::optional<QUuid> fromText(QStringView text)
{
    return fromShapedText(text);
}

std::optional<QUuid> fromText(QUtf8StringView text)
{
    return fromShapedText(text);
}

QString toText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString toLowerText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

QUuid random()
{
    return QUuid::createUuid();
}

} // namespace Uuid
