#pragma once

#include "models/Date.h"
#include "models/EnumTable.h"
#include "models/JsonView.h"
#include "models/Result.h"
#include "models/Uuid.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

// The one strict coding layer for records. A record type T provides
//     static T decode(JsonReader& in);
//     void encode(JsonWriter& out) const;
// and reads or writes its fields through these classes (models/JsonFields.h derives both from
// one list of the fields). The reader keeps the first error and turns every later read into a
// no-op; the caller checks ok() once at the end.

// How dates are written: the local files' number of seconds since 2001, or the backend's
// ISO 8601 text.
enum class DateForm
{
    referenceSeconds,
    wireText,
};

class JsonReader
{
public:
    // Reads the members of object, a view over either source; errors name keys below path,
    // which must outlive the reader.
    JsonReader(const JsonView& object, DateForm dateForm, const JsonPath& path);

    bool ok() const { return !m_error.has_value(); }
    const CodingError& error() const { return *m_error; }
    DateForm dateForm() const { return m_dateForm; }

    // Records a failure naming the key (only the first failure is kept).
    void fail(QStringView key, const QString& what);

    // Present and not null.
    bool has(QStringView key) const;

    QString string(QStringView key);
    std::optional<QString> optionalString(QStringView key);
    bool boolean(QStringView key);
    std::optional<bool> optionalBoolean(QStringView key);
    double number(QStringView key);
    std::optional<double> optionalNumber(QStringView key);
    // JSON numbers that are whole and fit a signed 64-bit integer.
    qint64 integer(QStringView key);
    std::optional<qint64> optionalInteger(QStringView key);
    // As integer(), but must also fit an int.
    int int32(QStringView key);
    std::optional<int> optionalInt32(QStringView key);
    QUuid uuid(QStringView key);
    std::optional<QUuid> optionalUuid(QStringView key);
    Date date(QStringView key);
    std::optional<Date> optionalDate(QStringView key);
    // Standard Base64 with padding, strictly.
    QByteArray bytes(QStringView key);
    std::optional<QByteArray> optionalBytes(QStringView key);
    QStringList stringArray(QStringView key);
    std::optional<QStringList> optionalStringArray(QStringView key);

    template <typename E>
    E enumeration(QStringView key)
    {
        return readEnumeration<E>(key, fetch(key, true)).value_or(E{});
    }
    template <typename E>
    std::optional<E> optionalEnumeration(QStringView key)
    {
        return readEnumeration<E>(key, fetch(key, false));
    }

    template <typename T>
    T object(QStringView key)
    {
        return readObject<T>(key, fetch(key, true)).value_or(T{});
    }
    template <typename T>
    std::optional<T> optionalObject(QStringView key)
    {
        return readObject<T>(key, fetch(key, false));
    }

    template <typename T>
    QList<T> array(QStringView key)
    {
        return readArray<T>(key, fetch(key, true)).value_or(QList<T>{});
    }
    template <typename T>
    std::optional<QList<T>> optionalArray(QStringView key)
    {
        return readArray<T>(key, fetch(key, false));
    }

    // Decodes one element as T, for arrays held outside an object.
    template <typename T>
    static Result<T> decodeValue(const QJsonValue& value, DateForm dateForm, const QString& path)
    {
        const JsonPath root(path);
        return decodeView<T>(JsonView(value), dateForm, root);
    }

    // As decodeValue(), over a value of either source.
    template <typename T>
    static Result<T> decodeView(const JsonView& value, DateForm dateForm, const JsonPath& path)
    {
        if (value.type() != JsonView::Type::object)
            return CodingError{describe(path.toString(), QStringLiteral("expected an object"))};
        JsonReader reader(value, dateForm, path);
        T decoded = T::decode(reader);
        if (!reader.ok())
            return reader.error();
        return decoded;
    }

    // The elements of array (a view of an array) as T, each named path[i]; one bad element
    // fails them all.
    template <typename T>
    static Result<QList<T>> decodeElements(const JsonView& array, DateForm dateForm,
                                           const JsonPath& path)
    {
        JsonArrayCursor elements(array);
        QList<T> out;
        out.reserve(elements.size());
        JsonView element;
        for (qsizetype i = 0; elements.next(element); ++i) {
            const JsonPath at(path, i);
            Result<T> decoded = decodeView<T>(element, dateForm, at);
            if (!decoded)
                return decoded.error();
            out.append(std::move(decoded).value());
        }
        return out;
    }

    static QString describe(const QString& path, const QString& what);

private:
    // The value under key, or an undefined view; a missing required key records a failure.
    JsonView fetch(QStringView key, bool required);
    void failType(QStringView key, const char* expected);

    std::optional<QString> readString(QStringView key, const JsonView& value);
    std::optional<bool> readBoolean(QStringView key, const JsonView& value);
    std::optional<double> readNumber(QStringView key, const JsonView& value);
    std::optional<qint64> readInteger(QStringView key, const JsonView& value);
    std::optional<int> readInt32(QStringView key, const JsonView& value);
    std::optional<QUuid> readUuid(QStringView key, const JsonView& value);
    std::optional<Date> readDate(QStringView key, const JsonView& value);
    std::optional<QByteArray> readBytes(QStringView key, const JsonView& value);
    std::optional<QStringList> readStringArray(QStringView key, const JsonView& value);

    template <typename E>
    std::optional<E> readEnumeration(QStringView key, const JsonView& value)
    {
        if (value.type() == JsonView::Type::undefined)
            return std::nullopt;
        if (value.type() != JsonView::Type::string) {
            failType(key, "a string");
            return std::nullopt;
        }
        const JsonText text = value.text();
        const auto decoded = enumFromRaw<E>(text.view());
        if (!decoded)
            fail(key, QStringLiteral("\"%1\" is not one of its values").arg(text.toString()));
        return decoded;
    }

    template <typename T>
    std::optional<T> readObject(QStringView key, const JsonView& value)
    {
        if (value.type() == JsonView::Type::undefined)
            return std::nullopt;
        const JsonPath path(*m_path, key);
        Result<T> decoded = decodeView<T>(value, m_dateForm, path);
        if (!decoded) {
            if (ok())
                m_error = decoded.error();
            return std::nullopt;
        }
        return std::move(decoded).value();
    }

    template <typename T>
    std::optional<QList<T>> readArray(QStringView key, const JsonView& value)
    {
        if (value.type() == JsonView::Type::undefined)
            return std::nullopt;
        if (value.type() != JsonView::Type::array) {
            failType(key, "an array");
            return std::nullopt;
        }
        const JsonPath path(*m_path, key);
        Result<QList<T>> decoded = decodeElements<T>(value, m_dateForm, path);
        if (!decoded) {
            if (ok())
                m_error = decoded.error();
            return std::nullopt;
        }
        return std::move(decoded).value();
    }

    JsonObjectView m_members;
    DateForm m_dateForm;
    const JsonPath* m_path;
    std::optional<CodingError> m_error;
};

// The text a streaming writer appends to: the bytes are kept sized to their capacity while
// writing, with a cursor, so a member costs no call into QByteArray; the destructor gives
// them the size written.
class JsonOutput
{
public:
    explicit JsonOutput(QByteArray& bytes);
    ~JsonOutput();
    JsonOutput(const JsonOutput&) = delete;
    JsonOutput& operator=(const JsonOutput&) = delete;

    // Room for n more bytes at the cursor; wrote() moves the cursor past what was written.
    char* room(qsizetype n)
    {
        if (m_limit - m_cursor < n)
            grow(n);
        return m_cursor;
    }
    void wrote(char* end) { m_cursor = end; }
    void append(char c) { *room(1) = c, ++m_cursor; }
    void append(const char* data, qsizetype n);
    qsizetype size() const { return m_cursor - m_base; }
    // Room for this many bytes in all.
    void reserve(qsizetype total)
    {
        if (total > m_limit - m_base)
            grow(total - size());
    }

private:
    void grow(qsizetype n);

    QByteArray& m_bytes;
    char* m_base = nullptr;
    char* m_cursor = nullptr;
    char* m_limit = nullptr;
};

class JsonWriter
{
public:
    // Where a streamed member sits: a key of the enclosing object or an index of the
    // enclosing array, on the stack of the calls writing it. The text of a path is formed
    // only when a member fails.
    struct PathStep
    {
        const PathStep* parent = nullptr;
        QStringView key;
        qsizetype index = -1;
    };

    explicit JsonWriter(DateForm dateForm = DateForm::referenceSeconds, QString path = {});
    // Writes the object's members straight into text as compact UTF-8 JSON, in the order
    // they are set; object() stays empty.
    JsonWriter(JsonOutput& text, DateForm dateForm, const PathStep* at);

    bool ok() const { return !m_error.has_value(); }
    const CodingError& error() const { return *m_error; }
    DateForm dateForm() const { return m_dateForm; }
    QJsonObject object() const { return m_object; }

    // Each setter has an optional form that leaves the key out when there is no value.
    void setString(QStringView key, const QString& value);
    void setString(QStringView key, const std::optional<QString>& value);
    void setBoolean(QStringView key, bool value);
    void setBoolean(QStringView key, std::optional<bool> value);
    // Refuses a number that is not finite (Qt would write null).
    void setNumber(QStringView key, double value);
    void setNumber(QStringView key, std::optional<double> value);
    void setInteger(QStringView key, qint64 value);
    void setInteger(QStringView key, std::optional<qint64> value);
    void setUuid(QStringView key, const QUuid& value);
    void setUuid(QStringView key, const std::optional<QUuid>& value);
    void setDate(QStringView key, Date value);
    void setDate(QStringView key, std::optional<Date> value);
    void setBytes(QStringView key, const QByteArray& value);
    void setBytes(QStringView key, const std::optional<QByteArray>& value);
    void setStringArray(QStringView key, const QStringList& value);
    void setStringArray(QStringView key, const std::optional<QStringList>& value);
    // A ready JSON value, for columns whose shape a record does not model.
    void setValue(QStringView key, const QJsonValue& value);

    template <typename E>
    void setEnumeration(QStringView key, E value)
    {
        if (m_text) {
            writeKey(key);
            // The raw text straight from the table, with no string made on the way.
            for (const auto& c : EnumTraits<E>::cases) {
                if (c.value == value) {
                    writeString(*m_text, QStringView(c.raw));
                    return;
                }
            }
            writeString(*m_text, QStringView());
            return;
        }
        m_object.insert(key, rawValue(value));
    }
    template <typename E>
    void setEnumeration(QStringView key, std::optional<E> value)
    {
        if (value)
            setEnumeration(key, *value);
    }

    template <typename T>
    void setObject(QStringView key, const T& value)
    {
        if (m_text) {
            writeKey(key);
            const PathStep step{m_at, key};
            if (std::optional<CodingError> failed =
                    writeValueText(value, m_dateForm, &step, *m_text))
                keepError(*failed);
            return;
        }
        Result<QJsonObject> encoded = encodeValue(value, m_dateForm, childPath(key));
        if (!encoded) {
            keepError(encoded.error());
            return;
        }
        m_object.insert(key, encoded.value());
    }
    template <typename T>
    void setObject(QStringView key, const std::optional<T>& value)
    {
        if (value)
            setObject(key, *value);
    }

    template <typename T>
    void setArray(QStringView key, const QList<T>& values)
    {
        if (m_text) {
            writeKey(key);
            const PathStep step{m_at, key};
            if (std::optional<CodingError> failed =
                    writeArrayText(values, m_dateForm, &step, *m_text))
                keepError(*failed);
            return;
        }
        const QString path = childPath(key);
        QJsonArray array;
        for (qsizetype i = 0; i < values.size(); ++i) {
            Result<QJsonObject> encoded =
                encodeValue(values.at(i), m_dateForm, path + u'[' + QString::number(i) + u']');
            if (!encoded) {
                keepError(encoded.error());
                return;
            }
            array.append(encoded.value());
        }
        m_object.insert(key, array);
    }
    template <typename T>
    void setArray(QStringView key, const std::optional<QList<T>>& values)
    {
        if (values)
            setArray(key, *values);
    }

    template <typename T>
    static Result<QJsonObject> encodeValue(const T& value, DateForm dateForm, const QString& path)
    {
        JsonWriter writer(dateForm, path);
        value.encode(writer);
        if (!writer.ok())
            return writer.error();
        return writer.object();
    }

    // Appends value as a compact JSON object; the error of the first member that failed.
    template <typename T>
    static std::optional<CodingError> writeValueText(const T& value, DateForm dateForm,
                                                     const PathStep* at, JsonOutput& text)
    {
        text.append('{');
        JsonWriter writer(text, dateForm, at);
        value.encode(writer);
        if (!writer.ok())
            return writer.error();
        text.append('}');
        return std::nullopt;
    }

    // Appends values as a compact JSON array of objects, each element named path[i].
    template <typename T>
    static std::optional<CodingError> writeArrayText(const QList<T>& values, DateForm dateForm,
                                                     const PathStep* at, JsonOutput& text)
    {
        text.append('[');
        if (std::optional<CodingError> failed =
                writeElementsText(values, 0, values.size(), dateForm, at, text))
            return failed;
        text.append(']');
        return std::nullopt;
    }

    // Appends elements [from, to) of the array's text: each named path[i], each but the
    // array's first after its comma, so that consecutive ranges join into the whole. Once the
    // first elements are written, the text reserves room for the rest at their size.
    template <typename T>
    static std::optional<CodingError> writeElementsText(const QList<T>& values, qsizetype from,
                                                        qsizetype to, DateForm dateForm,
                                                        const PathStep* at, JsonOutput& text)
    {
        constexpr qsizetype sample = 8;
        const qsizetype startSize = text.size();
        for (qsizetype i = from; i < to; ++i) {
            if (i > 0)
                text.append(',');
            if (i == from + sample && to - from > 2 * sample) {
                const qsizetype perElement = (text.size() - startSize) / sample + 1;
                text.reserve(text.size() + perElement * (to - i) * 9 / 8 + 64);
            }
            const PathStep step{at, {}, i};
            if (std::optional<CodingError> failed =
                    writeValueText(values.at(i), dateForm, &step, text))
                return failed;
        }
        return std::nullopt;
    }

    // A JSON string: quoted, escaped as QJsonDocument escapes (a lone surrogate as \uXXXX),
    // UTF-8, converted straight into text.
    static void writeString(JsonOutput& text, QStringView value);
    static void writeString(QByteArray& text, QStringView value);
    // A finite number as QJsonDocument writes it: whole numbers up to 2^53 as integers, else
    // the shortest digits that read back to the same double.
    static void writeNumber(JsonOutput& text, double value);
    static void writeNumber(QByteArray& text, double value);

    // The text of a streamed member's path, as the tree writer names it.
    static QString pathText(const PathStep* at);

private:
    QString childPath(QStringView key) const;
    void keepError(const CodingError& error);
    void writeKey(QStringView key);

    JsonOutput* m_text = nullptr;
    const PathStep* m_at = nullptr;
    bool m_firstMember = true;
    QJsonObject m_object;
    DateForm m_dateForm;
    QString m_path;
    std::optional<CodingError> m_error;
};

namespace Json {

// The largest whole number below which a double holds every integer exactly (2^53).
inline constexpr double maxExactInteger = 9007199254740992.0;

// Strict standard Base64: alphabet A-Z a-z 0-9 + /, length a multiple of four, padding only
// at the end.
std::optional<QByteArray> decodeBase64(QStringView text);

// Parses JSON text, naming the offset of a syntax error.
Result<QJsonDocument> parse(const QByteArray& bytes);

// Decodes a text through decodeRoot(const JsonView& root). The text is parsed with simdjson;
// what simdjson refuses, and the rare text whose numbers the two parsers could read apart, is
// parsed with QJsonDocument, whose reading is the reference and whose errors name the offset.
template <typename R, typename DecodeRoot>
Result<R> decodeText(const QByteArray& bytes, DecodeRoot decodeRoot,
                     TextEnd end = TextEnd::asAllocated)
{
    {
        const ParsedText parsed(bytes, end);
        if (parsed.ok() && !parsed.needsQtReading())
            return decodeRoot(parsed.root());
    }
    Result<QJsonDocument> document = parse(bytes);
    if (!document)
        return document.error();
    return decodeRoot(document->isArray() ? JsonView(QJsonValue(document->array()))
                                          : JsonView(QJsonValue(document->object())));
}

template <typename T>
Result<T> decode(const QJsonObject& object, DateForm dateForm = DateForm::referenceSeconds)
{
    return JsonReader::decodeValue<T>(QJsonValue(object), dateForm, QString());
}

template <typename T>
Result<T> decode(const QByteArray& bytes, DateForm dateForm = DateForm::referenceSeconds)
{
    return decodeText<T>(bytes, [dateForm](const JsonView& root) -> Result<T> {
        if (root.type() != JsonView::Type::object)
            return CodingError{QStringLiteral("Expected a JSON object")};
        const JsonPath path;
        return JsonReader::decodeView<T>(root, dateForm, path);
    });
}

// One bad element fails the whole array.
template <typename T>
Result<QList<T>> decodeArray(const QJsonArray& array,
                             DateForm dateForm = DateForm::referenceSeconds)
{
    const JsonPath path;
    return JsonReader::decodeElements<T>(JsonView(QJsonValue(array)), dateForm, path);
}

template <typename T>
Result<QList<T>> decodeArray(const QByteArray& bytes,
                             DateForm dateForm = DateForm::referenceSeconds)
{
    return decodeText<QList<T>>(bytes, [dateForm](const JsonView& root) -> Result<QList<T>> {
        if (root.type() != JsonView::Type::array)
            return CodingError{QStringLiteral("Expected a JSON array")};
        const JsonPath path;
        return JsonReader::decodeElements<T>(root, dateForm, path);
    });
}

template <typename T>
Result<QJsonObject> encode(const T& value, DateForm dateForm = DateForm::referenceSeconds)
{
    return JsonWriter::encodeValue(value, dateForm, QString());
}

template <typename T>
Result<QJsonArray> encodeArray(const QList<T>& values,
                               DateForm dateForm = DateForm::referenceSeconds)
{
    QJsonArray array;
    for (qsizetype i = 0; i < values.size(); ++i) {
        Result<QJsonObject> encoded =
            JsonWriter::encodeValue(values.at(i), dateForm, u'[' + QString::number(i) + u']');
        if (!encoded)
            return encoded.error();
        array.append(encoded.value());
    }
    return array;
}

// As encodeArrayText, appended to text; the error of the first element that failed, when
// text holds part of the array.
template <typename T>
std::optional<CodingError> appendArrayText(const QList<T>& values, QByteArray& text,
                                           DateForm dateForm = DateForm::referenceSeconds)
{
    JsonOutput out(text);
    return JsonWriter::writeArrayText(values, dateForm, nullptr, out);
}

// Compact JSON text, as the stores write their files.
// Written straight from the records, with no JSON tree on the way. Members come in the
// order the record sets them; readers take any order.
template <typename T>
Result<QByteArray> encodeArrayText(const QList<T>& values,
                                   DateForm dateForm = DateForm::referenceSeconds)
{
    QByteArray bytes;
    if (std::optional<CodingError> failed = appendArrayText(values, bytes, dateForm))
        return *failed;
    return bytes;
}

template <typename T>
Result<QByteArray> encodeText(const T& value, DateForm dateForm = DateForm::referenceSeconds)
{
    QByteArray bytes;
    std::optional<CodingError> failed;
    {
        JsonOutput text(bytes);
        failed = JsonWriter::writeValueText(value, dateForm, nullptr, text);
    }
    if (failed)
        return *failed;
    return bytes;
}

} // namespace Json
