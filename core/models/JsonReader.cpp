/*
 * Reads typed values out of one JSON object for a record's decoder. A read goes from the public
 * call through fetch(), which settles absence and null, to a read function that checks the kind
 * and converts. The optional and the required call of a kind share that function and differ only
 * in the flag given to fetch() and in what an empty result becomes. Failures are not thrown: the
 * first is kept in m_error and later reads then yield nothing, so a decoder can read straight
 * through and look at the error once at the end.
 */
#include "models/JsonCoding.h"

#include <cmath>
#include <limits>

// Only the address of the path is kept, so the path must outlive the reader; fail() walks it when
// it words an error.
JsonReader::JsonReader(const JsonView& object, DateForm dateForm, const JsonPath& path)
    : m_members(object)
    , m_dateForm(dateForm)
    , m_path(&path)
{}

QString JsonReader::describe(const QString& path, const QString& what)
{
    // An empty path means there is no key to name, so the message stands as a sentence of its own:
    // "expected a string" becomes "Expected a string". With a path it reads: Key "items[2].id": is
    // missing.
    if (path.isEmpty())
        return what.left(1).toUpper() + what.mid(1);
    return QStringLiteral("Key \"%1\": %2").arg(path, what);
}

void JsonReader::fail(QStringView key, const QString& what)
{
    // The first failure wins, since later ones may only follow from it. The path text is built
    // here and not before, so reads that succeed never pay for it.
    if (!m_error)
        m_error = CodingError{describe(JsonPath(*m_path, key).toString(), what)};
}

void JsonReader::failType(QStringView key, const char* expected)
{
    fail(key, QStringLiteral("expected %1").arg(QLatin1StringView(expected)));
}

// Treats null as absent, as fetch() does, but records no error and still answers after a failure.
bool JsonReader::has(QStringView key) const
{
    const JsonView::Type type = m_members.value(key).type();
    return type != JsonView::Type::undefined && type != JsonView::Type::null;
}

// An undefined result means there is nothing to convert: the key is absent or null, or the reader
// has already failed. Any error due is recorded by then, which is why the read functions return
// empty on undefined without a message.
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

// The empty string returned on failure is the same as a genuine "" in the text, so only the
// reader's error state tells them apart. The other required reads fall back in the same way, to
// false, 0 or a default value.
QString JsonReader::string(QStringView key)
{
    return readString(key, fetch(key, true)).value_or(QString());
}

std::optional<bool> JsonReader::readBoolean(QStringView key, const JsonView& value)
{
    const JsonView::Type type = value.type();
    if (type == JsonView::Type::undefined)
        return std::nullopt;
    // Nothing is coerced: 1 and "true" both fail here.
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
    // Asked first because it gives the exact 64-bit value; a double cannot hold every whole number
    // above 2^53.
    if (const std::optional<qint64> whole = value.integer())
        return whole;
    // A double built in code rather than parsed may still be whole.
    const double d = value.toDouble();
    // Infinity equals its own floor, so it needs the finite test, and the size limit must come
    // before the cast, which is undefined for a double outside the qint64 range. So 3.0 passes as
    // 3, while 2.5 fails.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > Json::maxExactInteger) {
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
    // Empty means absent or already reported by readInteger(), so no second message is needed.
    if (!whole)
        return std::nullopt;
    // Compared while still 64 bits wide, as narrowing first would hide the overflow: 3000000000 is
    // a whole number but exceeds 2147483647, so it fails here.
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
    // Parsed text is UTF-8 and a QJsonValue's string is UTF-16; each is handed over in the form it
    // has, which spares a conversion for every id.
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
    // The reader's date form alone decides which kind is accepted, never the value: a date string
    // fails under referenceSeconds, and a number fails under the other forms.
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
    // The bad text is left out of this message, unlike those for UUIDs and dates.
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
    // The size is only a hint for the reservation, as it saturates for very long parsed arrays;
    // next() decides where the loop ends.
    out.reserve(elements.size());
    JsonView element;
    for (qsizetype i = 0; elements.next(element); ++i) {
        // One wrong element, null included, rejects the whole list. The index counts from zero, so
        // ["a", 5] reports element 1.
        if (element.type() != JsonView::Type::string) {
            fail(key, QStringLiteral("element %1 is not a string").arg(i));
            return std::nullopt;
        }
        out.append(element.toString());
    }
    return out;
}

// An empty array gives an empty list, while an absent or null key gives no list at all.
std::optional<QStringList> JsonReader::optionalStringArray(QStringView key)
{
    return readStringArray(key, fetch(key, false));
}

QStringList JsonReader::stringArray(QStringView key)
{
    return readStringArray(key, fetch(key, true)).value_or(QStringList());
}
