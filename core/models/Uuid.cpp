#include "Uuid.h"

namespace Uuid {

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

std::optional<QUuid> fromText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    // The nil UUID is a valid value; QUuid reports parse failures as nil too, but the shape
    // check above already rules those out.
    return id;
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
