#include "models/Uuid.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace Uuid {

namespace {

constexpr quint64 eachByte(quint8 value)
{
    return quint64(0x0101010101010101) * value;
}

// Eight ASCII bytes, the first in the lowest, as four bytes of their hexadecimal value, the
// first two digits in the lowest of the four; false when any byte is not a hexadecimal digit.
// Every byte is tested at once: with no byte at 0x80 or above, adding to each cannot carry
// into the next.
bool hexBytes(quint64 word, quint32& bytes)
{
    const quint64 high = eachByte(0x80);
    // High bit of each byte set where lo <= byte <= hi.
    const auto within = [high](quint64 w, quint8 lo, quint8 hi) {
        return (w + eachByte(quint8(0x80 - lo))) & ~(w + eachByte(quint8(0x7f - hi))) & high;
    };
    const quint64 digit = within(word, '0', '9');
    // Setting 0x20 makes 'A'-'F' into 'a'-'f' and nothing else into them.
    const quint64 letter = within(word | eachByte(0x20), 'a', 'f');
    if ((word & high) != 0 || (digit | letter) != high)
        return false;
    // '0' to '9' are 0x30 to 0x39; 'a' to 'f' and 'A' to 'F' end in 1 to 6, nine short.
    const quint64 nibbles = (word & eachByte(0x0f)) + (letter >> 7) * 9;
    // Each even byte takes the digit after it as its low half.
    const quint64 pairs = ((nibbles << 4) + (nibbles >> 8)) & quint64(0x00ff00ff00ff00ff);
    bytes = quint32(pairs & 0xff) | quint32((pairs >> 16) & 0xff) << 8
            | quint32((pairs >> 32) & 0xff) << 16 | quint32((pairs >> 48) & 0xff) << 24;
    return true;
}

quint64 eightAt(const char* text)
{
    quint64 word;
    std::memcpy(&word, text, sizeof word);
    return qFromLittleEndian(word);
}

quint64 fourAndFourAt(const char* first, const char* second)
{
    quint32 a;
    quint32 b;
    std::memcpy(&a, first, sizeof a);
    std::memcpy(&b, second, sizeof b);
    return quint64(qFromLittleEndian(a)) | quint64(qFromLittleEndian(b)) << 32;
}

// The 36 bytes of 8-4-4-4-12 hexadecimal. Every store record holds a few ids, so this runs for
// each of them at start-up: eight digits at a time, the dashes checked on their own.
std::optional<QUuid> fromAsciiText(const char* text)
{
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    // The digits in their order, four bytes of the id from each word.
    std::array<quint32, 4> parts{};
    if (!hexBytes(eightAt(text), parts[0])
        || !hexBytes(fourAndFourAt(text + 9, text + 14), parts[1])
        || !hexBytes(fourAndFourAt(text + 19, text + 24), parts[2])
        || !hexBytes(eightAt(text + 28), parts[3]))
        return std::nullopt;
    // Big-endian, as the text reads; the nil UUID is a valid value.
    const auto byte = [&parts](std::size_t i) {
        return uchar(parts[i / 4] >> (8 * (i % 4)));
    };
    return QUuid(qbswap(parts[0]), ushort(byte(4) << 8 | byte(5)), ushort(byte(6) << 8 | byte(7)),
                 byte(8), byte(9), byte(10), byte(11), byte(12), byte(13), byte(14), byte(15));
}

} // namespace

std::optional<QUuid> fromText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    // Narrowed unit by unit; a unit beyond ASCII is no digit or dash, whatever its low byte.
    std::array<char, 36> ascii{};
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0x80)
            return std::nullopt;
        ascii[std::size_t(i)] = char(unit);
    }
    return fromAsciiText(ascii.data());
}

std::optional<QUuid> fromText(QUtf8StringView text)
{
    // UTF-8 beyond ASCII fails the digit test.
    if (text.size() != 36)
        return std::nullopt;
    return fromAsciiText(text.data());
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
