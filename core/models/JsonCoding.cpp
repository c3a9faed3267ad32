#include "JsonCoding.h"

#include <QJsonParseError>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

constexpr double maxExactInteger = 9007199254740992.0; // 2^53

bool isBase64Char(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
           || c == u'+' || c == u'/';
}

} // namespace

// ---- JsonReader --------------------------------------------------------------------------

JsonReader::JsonReader(const JsonView& object, DateForm dateForm, const JsonPath& path)
    : m_members(object)
    , m_dateForm(dateForm)
    , m_path(&path)
{}

QString JsonReader::describe(const QString& path, const QString& what)
{
    if (path.isEmpty())
        return what.left(1).toUpper() + what.mid(1);
    return QStringLiteral("Key \"%1\": %2").arg(path, what);
}

void JsonReader::fail(QStringView key, const QString& what)
{
    if (!m_error)
        m_error = CodingError{describe(JsonPath(*m_path, key).toString(), what)};
}

void JsonReader::failType(QStringView key, const char* expected)
{
    fail(key, QStringLiteral("expected %1").arg(QLatin1StringView(expected)));
}

bool JsonReader::has(QStringView key) const
{
    const JsonView::Type type = m_members.value(key).type();
    return type != JsonView::Type::undefined && type != JsonView::Type::null;
}

JsonView JsonReader::fetch(QStringView key, bool required)
{
    if (!ok())
        return {};
    JsonView value = m_members.value(key);
    const JsonView::Type type = value.type();
    if (type == JsonView::Type::undefined || type == JsonView::Type::null) {
        if (required)
            fail(key, type == JsonView::Type::null ? QStringLiteral("must not be null")
                                                   : QStringLiteral("is missing"));
        return {};
    }
    return value;
}

std::optional<QString> JsonReader::readString(QStringView key, const JsonView& value)
{
    const JsonView::Type type = value.type();
    if (type == JsonView::Type::undefined)
        return std::nullopt;
    if (type != JsonView::Type::string) {
        failType(key, "a string");
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QString> JsonReader::optionalString(QStringView key)
{
    return readString(key, fetch(key, false));
}

QString JsonReader::string(QStringView key)
{
    return readString(key, fetch(key, true)).value_or(QString());
}

std::optional<bool> JsonReader::readBoolean(QStringView key, const JsonView& value)
{
    const JsonView::Type type = value.type();
    if (type == JsonView::Type::undefined)
        return std::nullopt;
    if (type != JsonView::Type::boolean) {
        failType(key, "true or false");
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<bool> JsonReader::optionalBoolean(QStringView key)
{
    return readBoolean(key, fetch(key, false));
}

bool JsonReader::boolean(QStringView key)
{
    return readBoolean(key, fetch(key, true)).value_or(false);
}

std::optional<double> JsonReader::readNumber(QStringView key, const JsonView& value)
{
    const JsonView::Type type = value.type();
    if (type == JsonView::Type::undefined)
        return std::nullopt;
    if (type != JsonView::Type::number) {
        failType(key, "a number");
        return std::nullopt;
    }
    return value.toDouble();
}

std::optional<double> JsonReader::optionalNumber(QStringView key)
{
    return readNumber(key, fetch(key, false));
}

double JsonReader::number(QStringView key)
{
    return readNumber(key, fetch(key, true)).value_or(0.0);
}

std::optional<qint64> JsonReader::readInteger(QStringView key, const JsonView& value)
{
    const JsonView::Type type = value.type();
    if (type == JsonView::Type::undefined)
        return std::nullopt;
    if (type != JsonView::Type::number) {
        failType(key, "a whole number");
        return std::nullopt;
    }
    if (const std::optional<qint64> whole = value.integer())
        return whole;
    // A double built in code rather than parsed may still be whole.
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > maxExactInteger) {
        failType(key, "a whole number");
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

std::optional<qint64> JsonReader::optionalInteger(QStringView key)
{
    return readInteger(key, fetch(key, false));
}

qint64 JsonReader::integer(QStringView key)
{
    return readInteger(key, fetch(key, true)).value_or(0);
}

std::optional<int> JsonReader::readInt32(QStringView key, const JsonView& value)
{
    const auto whole = readInteger(key, value);
    if (!whole)
        return std::nullopt;
    if (*whole < std::numeric_limits<int>::min() || *whole > std::numeric_limits<int>::max()) {
        fail(key, QStringLiteral("number out of range"));
        return std::nullopt;
    }
    return static_cast<int>(*whole);
}

std::optional<int> JsonReader::optionalInt32(QStringView key)
{
    return readInt32(key, fetch(key, false));
}

int JsonReader::int32(QStringView key)
{
    return readInt32(key, fetch(key, true)).value_or(0);
}

std::optional<QUuid> JsonReader::readUuid(QStringView key, const JsonView& value)
{
    const JsonView::Type type = value.type();
    if (type == JsonView::Type::undefined)
        return std::nullopt;
    if (type != JsonView::Type::string) {
        failType(key, "a UUID string");
        return std::nullopt;
    }
    const JsonText text = value.text();
    const auto id = text.isUtf8() ? Uuid::fromText(text.utf8()) : Uuid::fromText(text.utf16());
    if (!id)
        fail(key, QStringLiteral("\"%1\" is not a UUID").arg(text.toString()));
    return id;
}

std::optional<QUuid> JsonReader::optionalUuid(QStringView key)
{
    return readUuid(key, fetch(key, false));
}

QUuid JsonReader::uuid(QStringView key)
{
    return readUuid(key, fetch(key, true)).value_or(QUuid());
}

std::optional<Date> JsonReader::readDate(QStringView key, const JsonView& value)
{
    const JsonView::Type type = value.type();
    if (type == JsonView::Type::undefined)
        return std::nullopt;
    if (m_dateForm == DateForm::referenceSeconds) {
        if (type != JsonView::Type::number) {
            failType(key, "a number of seconds");
            return std::nullopt;
        }
        return Date(value.toDouble());
    }
    if (type != JsonView::Type::string) {
        failType(key, "a date string");
        return std::nullopt;
    }
    const QString text = value.toString();
    const auto date = Date::fromWireText(text);
    if (!date)
        fail(key, QStringLiteral("Invalid date: ") + text);
    return date;
}

std::optional<Date> JsonReader::optionalDate(QStringView key)
{
    return readDate(key, fetch(key, false));
}

Date JsonReader::date(QStringView key)
{
    return readDate(key, fetch(key, true)).value_or(Date());
}

std::optional<QByteArray> JsonReader::readBytes(QStringView key, const JsonView& value)
{
    const JsonView::Type type = value.type();
    if (type == JsonView::Type::undefined)
        return std::nullopt;
    if (type != JsonView::Type::string) {
        failType(key, "a Base64 string");
        return std::nullopt;
    }
    auto decoded = Json::decodeBase64(value.toString());
    if (!decoded)
        fail(key, QStringLiteral("is not valid Base64"));
    return decoded;
}

std::optional<QByteArray> JsonReader::optionalBytes(QStringView key)
{
    return readBytes(key, fetch(key, false));
}

QByteArray JsonReader::bytes(QStringView key)
{
    return readBytes(key, fetch(key, true)).value_or(QByteArray());
}

std::optional<QStringList> JsonReader::readStringArray(QStringView key, const JsonView& value)
{
    const JsonView::Type type = value.type();
    if (type == JsonView::Type::undefined)
        return std::nullopt;
    if (type != JsonView::Type::array) {
        failType(key, "an array of strings");
        return std::nullopt;
    }
    JsonArrayCursor elements(value);
    QStringList out;
    out.reserve(elements.size());
    JsonView element;
    for (qsizetype i = 0; elements.next(element); ++i) {
        if (element.type() != JsonView::Type::string) {
            fail(key, QStringLiteral("element %1 is not a string").arg(i));
            return std::nullopt;
        }
        out.append(element.toString());
    }
    return out;
}

std::optional<QStringList> JsonReader::optionalStringArray(QStringView key)
{
    return readStringArray(key, fetch(key, false));
}

QStringList JsonReader::stringArray(QStringView key)
{
    return readStringArray(key, fetch(key, true)).value_or(QStringList());
}

// ---- JsonWriter --------------------------------------------------------------------------

JsonWriter::JsonWriter(DateForm dateForm, QString path)
    : m_dateForm(dateForm)
    , m_path(std::move(path))
{}

JsonWriter::JsonWriter(QByteArray& text, DateForm dateForm, QString path)
    : m_text(&text)
    , m_dateForm(dateForm)
    , m_path(std::move(path))
{}

void JsonWriter::writeKey(QStringView key)
{
    if (!m_firstMember)
        m_text->append(',');
    m_firstMember = false;
    writeString(*m_text, key);
    m_text->append(':');
}

void JsonWriter::writeString(QByteArray& text, QStringView value)
{
    static constexpr char hex[] = "0123456789abcdef";
    text.append('"');
    const QByteArray utf8 = value.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            text.append("\\\"", 2);
            continue;
        case '\\':
            text.append("\\\\", 2);
            continue;
        case '\b':
            text.append("\\b", 2);
            continue;
        case '\f':
            text.append("\\f", 2);
            continue;
        case '\n':
            text.append("\\n", 2);
            continue;
        case '\r':
            text.append("\\r", 2);
            continue;
        case '\t':
            text.append("\\t", 2);
            continue;
        default:
            break;
        }
        if (u < 0x20) {
            const char escaped[] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xf]};
            text.append(escaped, 6);
        } else {
            text.append(c);
        }
    }
    text.append('"');
}

QString JsonWriter::childPath(QStringView key) const
{
    return m_path.isEmpty() ? key.toString() : m_path + u'.' + key;
}

void JsonWriter::keepError(const CodingError& error)
{
    if (!m_error)
        m_error = error;
}

void JsonWriter::setString(QStringView key, const QString& value)
{
    if (m_text) {
        writeKey(key);
        writeString(*m_text, value);
        return;
    }
    m_object.insert(key, value);
}

void JsonWriter::setString(QStringView key, const std::optional<QString>& value)
{
    if (value)
        setString(key, *value);
}

void JsonWriter::setBoolean(QStringView key, bool value)
{
    if (m_text) {
        writeKey(key);
        m_text->append(value ? "true" : "false");
        return;
    }
    m_object.insert(key, value);
}

void JsonWriter::setBoolean(QStringView key, std::optional<bool> value)
{
    if (value)
        setBoolean(key, *value);
}

void JsonWriter::setNumber(QStringView key, double value)
{
    if (!std::isfinite(value)) {
        keepError(CodingError{JsonReader::describe(
            childPath(key), QStringLiteral("cannot encode a number that is not finite"))});
        return;
    }
    if (m_text) {
        // The form QJsonDocument writes: shortest round-trip digits.
        writeKey(key);
        m_text->append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
        return;
    }
    m_object.insert(key, value);
}

void JsonWriter::setNumber(QStringView key, std::optional<double> value)
{
    if (value)
        setNumber(key, *value);
}

void JsonWriter::setInteger(QStringView key, qint64 value)
{
    if (m_text) {
        writeKey(key);
        m_text->append(QByteArray::number(value));
        return;
    }
    m_object.insert(key, value);
}

void JsonWriter::setInteger(QStringView key, std::optional<qint64> value)
{
    if (value)
        setInteger(key, *value);
}

void JsonWriter::setUuid(QStringView key, const QUuid& value)
{
    if (m_text) {
        writeKey(key);
        writeString(*m_text, Uuid::toText(value));
        return;
    }
    m_object.insert(key, Uuid::toText(value));
}

void JsonWriter::setUuid(QStringView key, const std::optional<QUuid>& value)
{
    if (value)
        setUuid(key, *value);
}

void JsonWriter::setDate(QStringView key, Date value)
{
    if (!value.isFinite()) {
        keepError(CodingError{JsonReader::describe(
            childPath(key), QStringLiteral("cannot encode a date that is not finite"))});
        return;
    }
    if (m_dateForm == DateForm::referenceSeconds) {
        if (m_text) {
            writeKey(key);
            m_text->append(QByteArray::number(value.secondsSinceReference(), 'g',
                                              QLocale::FloatingPointShortest));
            return;
        }
        m_object.insert(key, value.secondsSinceReference());
        return;
    }
    const QString text = value.toWireText();
    if (text.isEmpty()) {
        keepError(CodingError{JsonReader::describe(
            childPath(key), QStringLiteral("cannot encode a date outside the years 1 to 9999"))});
        return;
    }
    if (m_text) {
        writeKey(key);
        writeString(*m_text, text);
        return;
    }
    m_object.insert(key, text);
}

void JsonWriter::setDate(QStringView key, std::optional<Date> value)
{
    if (value)
        setDate(key, *value);
}

void JsonWriter::setBytes(QStringView key, const QByteArray& value)
{
    if (m_text) {
        writeKey(key);
        m_text->append('"').append(value.toBase64()).append('"');
        return;
    }
    m_object.insert(key, QString::fromLatin1(value.toBase64()));
}

void JsonWriter::setBytes(QStringView key, const std::optional<QByteArray>& value)
{
    if (value)
        setBytes(key, *value);
}

void JsonWriter::setStringArray(QStringView key, const QStringList& value)
{
    if (m_text) {
        writeKey(key);
        m_text->append('[');
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (i > 0)
                m_text->append(',');
            writeString(*m_text, value.at(i));
        }
        m_text->append(']');
        return;
    }
    m_object.insert(key, QJsonArray::fromStringList(value));
}

void JsonWriter::setStringArray(QStringView key, const std::optional<QStringList>& value)
{
    if (value)
        setStringArray(key, *value);
}

void JsonWriter::setValue(QStringView key, const QJsonValue& value)
{
    if (m_text) {
        // A rare free-form column: QJsonDocument writes it, without the wrapping array. An
        // undefined value leaves the key out, as QJsonObject::insert does.
        if (value.isUndefined())
            return;
        writeKey(key);
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        m_text->append(wrapped.mid(1, wrapped.size() - 2));
        return;
    }
    m_object.insert(key, value);
}

// ---- Json --------------------------------------------------------------------------------

namespace Json {

std::optional<QByteArray> decodeBase64(QStringView text)
{
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (n >= 1 && text[n - 1] == u'=')
        ++padding;
    if (n >= 2 && text[n - 2] == u'=')
        ++padding;
    for (qsizetype i = 0; i < n - padding; ++i) {
        if (!isBase64Char(text[i].unicode()))
            return std::nullopt;
    }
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
    if (error.error != QJsonParseError::NoError) {
        return CodingError{QStringLiteral("The data is not valid JSON (%1 at offset %2)")
                               .arg(error.errorString())
                               .arg(error.offset)};
    }
    return document;
}

} // namespace Json
