/*
 * Holds the strict Base64 check and the JSON parse step, both of which report bad input through
 * their return value.
 */
#include "models/JsonCoding.h"

#include <QJsonParseError>

namespace {

bool isBase64Char(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
           || c == u'+' || c == u'/';
}

} // namespace

namespace Json {

std::optional<QByteArray> decodeBase64(QStringView text)
{
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return std::nullopt;
    // Counts at most two trailing '='. In "AB=C" it becomes 1, so the loop still reaches the '='
    // at index 2 and refuses the text.
    qsizetype padding = 0;
    if (n >= 1 && text[n - 1] == u'=')
        ++padding;
    if (n >= 2 && text[n - 2] == u'=')
        ++padding;
    for (qsizetype i = 0; i < n - padding; ++i) {
        if (!isBase64Char(text[i].unicode()))
            return std::nullopt;
    }
    // Only ASCII gets this far, so toLatin1() loses nothing. Empty text passes too.
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

Result<QJsonDocument> parse(const QByteArray& bytes)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A failed parse still returns a document, a null one, so the error code decides.
    if (error.error != QJsonParseError::NoError) {
        return CodingError{QStringLiteral("The data is not valid JSON (%1 at offset %2)")
                               .arg(error.errorString())
                               .arg(error.offset)};
    }
    return document;
}

} // namespace Json
