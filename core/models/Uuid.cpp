#include "models/Uuid.h"

#include <type_traits>

namespace Uuid {

namespace {

bool isHexDigit(char16_t u)
{
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

template <typename C>
char16_t codeUnit(C c)
{
    if constexpr (std::is_same_v<C, QChar>)
        return c.unicode();
    else
        return static_cast<unsigned char>(c);
}

// 36 code units of 8-4-4-4-12 hexadecimal; UTF-8 text beyond ASCII fails the digit test.
template <typename Text>
std::optional<QUuid> fromShapedText(Text text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t u = codeUnit(text.data()[i]);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? u != u'-' : !isHexDigit(u))
            return std::nullopt;
    }
    // The nil UUID is a valid value; QUuid reports parse failures as nil too, but the shape
    // check above already rules those out.
    return QUuid::fromString(text);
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
