/*
 * Writes a record's members as JSON in one of two forms: straight into a UTF-8 buffer when m_text
 * is set, or else into the QJsonObject m_object. In the text form a setter writes the key with its
 * separator, then the value, both through JsonOutput. JsonOutput stretches its byte array to the
 * whole capacity and moves a cursor through it: code asks for room for the longest possible
 * result, writes through the raw pointer and reports where it stopped. A number or date that
 * cannot be encoded is left out, and the first such error is kept in m_error.
 */
#include "models/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <limits>

namespace {

constexpr char lowerHex[] = "0123456789abcdef";

char* writeEscapedUnit(char* out, char16_t u)
{
    *out++ = '\\';
    *out++ = 'u';
    *out++ = lowerHex[(u >> 12) & 0xf];
    *out++ = lowerHex[(u >> 8) & 0xf];
    *out++ = lowerHex[(u >> 4) & 0xf];
    *out++ = lowerHex[u & 0xf];
    return out;
}

// The 24 bytes offered are enough for a 64-bit integer, whose longest form, the lowest qint64,
// takes 20 characters, so the error code is not looked at. No terminator is written; the result
// points just past the last digit.
template <typename Int>
char* writeDecimal(char* out, Int value)
{
    return std::to_chars(out, out + 24, value).ptr;
}

} // namespace

// Takes the array over for as long as this object lives: its size is raised to its capacity so
// that the bytes past the cursor can be written directly, with the earlier content kept in front.
// Until the destructor trims it, the array's own size does not tell how much text it holds.
JsonOutput::JsonOutput(QByteArray& bytes)
    : m_bytes(bytes)
{
    const qsizetype used = bytes.size();
    // An array over raw data reports a capacity below its size; taking the larger of the two keeps
    // its bytes from being cut off.
    bytes.resize(std::max(used, bytes.capacity()));
    m_base = bytes.data();
    m_cursor = m_base + used;
    m_limit = m_base + bytes.size();
}

// Cuts the unused tail off again, so the array has to outlive this object.
JsonOutput::~JsonOutput()
{
    m_bytes.resize(size());
}

// Copies the bytes as they stand, with no escaping, so they must already be valid JSON text.
void JsonOutput::append(const char* data, qsizetype n)
{
    char* out = room(n);
    std::memcpy(out, data, static_cast<std::size_t>(n));
    m_cursor = out + n;
}

// Growing can move the buffer, so the three pointers are set anew from the used length, and a
// pointer into the old buffer is void afterwards. With 250 of 256 bytes used and 20 more wanted,
// the size asked for is the largest of 270, 384 and 256.
void JsonOutput::grow(qsizetype n)
{
    // By at least half, so that many small writes stay linear.
    const qsizetype used = size();
    const qsizetype capacity = m_limit - m_base;
    m_bytes.resize(std::max({used + n, capacity + capacity / 2, qsizetype(256)}));
    // The allocation can be larger than what was asked for; this brings the surplus into use as
    // well.
    m_bytes.resize(m_bytes.capacity());
    m_base = m_bytes.data();
    m_cursor = m_base + used;
    m_limit = m_base + m_bytes.size();
}

// Without a text the setters fill m_object, and the path is held as finished text for error
// messages.
JsonWriter::JsonWriter(DateForm dateForm, QString path)
    : m_dateForm(dateForm)
    , m_path(std::move(path))
{}

// Only the pointers are kept, so both the output and the chain of steps behind at must outlive the
// writer.
JsonWriter::JsonWriter(JsonOutput& text, DateForm dateForm, const PathStep* at)
    : m_text(&text)
    , m_at(at)
    , m_dateForm(dateForm)
{}

// Recurses to the parent first, so the text grows from the outermost step inward: the steps
// clients, index 1 and name give "clients", "clients[1]" and "clients[1].name". A null step is the
// top and gives an empty text.
QString JsonWriter::pathText(const PathStep* at)
{
    if (!at)
        return {};
    const QString parent = pathText(at->parent);
    if (at->index >= 0)
        return parent + u'[' + QString::number(at->index) + u']';
    return parent.isEmpty() ? at->key.toString() : parent + u'.' + at->key;
}

namespace {

// Escapes and converts [src, end) as UTF-8 into out, as QJsonDocument does; at most six
// bytes a UTF-16 unit. Returns the end of what it wrote.
char* escapeInto(char* out, const char16_t* src, const char16_t* const end)
{
    // A block that fails the eight-unit test sends a single unit through the code further down;
    // the block test is then tried again from the next unit.
    while (src != end) {
#if defined(__SSE2__)
        // Eight units at a time while they are plain ASCII with nothing to escape.
        while (end - src >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            // The mask is 0xff80, so only units below 0x80 leave zero.
            const __m128i ascii =
                _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-0x80)), _mm_setzero_si128());
            // This compare is signed, so units from 0x8000 up also count as below 0x20. That does
            // no harm, as they fail the ASCII test anyway.
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)),
                                          _mm_cmpeq_epi16(units, _mm_set1_epi16(u'"'))),
                             _mm_cmpeq_epi16(units, _mm_set1_epi16(u'\\')));
            // Each unit gives two mask bits, so 0xffff means that all eight passed.
            if (_mm_movemask_epi8(_mm_andnot_si128(special, ascii)) != 0xffff)
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
            src += 8;
            out += 8;
        }
        // The block loop may have taken the very last units, and the read below must not go past
        // the end.
        if (src == end)
            break;
#endif
        const char16_t u = *src++;
        if (u < 0x80) {
            // 0x7f needs no escape in JSON and goes out as it stands.
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                *out++ = static_cast<char>(u);
                continue;
            }
            *out++ = '\\';
            switch (u) {
            case u'"':
                *out++ = '"';
                break;
            case u'\\':
                *out++ = '\\';
                break;
            case u'\b':
                *out++ = 'b';
                break;
            case u'\f':
                *out++ = 'f';
                break;
            case u'\n':
                *out++ = 'n';
                break;
            case u'\r':
                *out++ = 'r';
                break;
            case u'\t':
                *out++ = 't';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = lowerHex[u >> 4];
                *out++ = lowerHex[u & 0xf];
            }
            continue;
        }
        // Two bytes: 0xe9 becomes c3 a9.
        if (u < 0x800) {
            *out++ = static_cast<char>(0xc0 | (u >> 6));
            *out++ = static_cast<char>(0x80 | (u & 0x3f));
            continue;
        }
        // Three bytes: 0x20ac becomes e2 82 ac. Surrogates are kept out, since they have to be
        // paired first.
        if (u < 0xd800 || u > 0xdfff) {
            *out++ = static_cast<char>(0xe0 | (u >> 12));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            *out++ = static_cast<char>(0x80 | (u & 0x3f));
            continue;
        }
        // The end is tested before the partner is read, so a high surrogate in last place falls
        // through to the escape, as does a low one with no high one before it.
        if (u <= 0xdbff && src != end && *src >= 0xdc00 && *src <= 0xdfff) {
            // The pair d83d de00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600, written as f0 9f 98 80.
            const char32_t c =
                0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*src++) - 0xdc00);
            *out++ = static_cast<char>(0xf0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *out++ = static_cast<char>(0x80 | (c & 0x3f));
            continue;
        }
        // A surrogate without its partner has no UTF-8 form; QJsonDocument escapes it, so
        // the text reads back unchanged.
        out = writeEscapedUnit(out, u);
    }
    return out;
}

} // namespace

// Needs m_text. A value must follow once this has run, so a setter that may leave its key out
// decides that before the call. Nothing looks for a repeated key: m_object would replace the
// earlier value, while the text would hold the key twice, so each key is to be set once. The four
// extra bytes are the comma, two quotes and the colon.
void JsonWriter::writeKey(QStringView key)
{
    // The separator, the quoted key and the colon in one go.
    char* out = m_text->room(key.size() * 6 + 4);
    if (!m_firstMember)
        *out++ = ',';
    m_firstMember = false;
    *out++ = '"';
    out = escapeInto(out, key.utf16(), key.utf16() + key.size());
    *out++ = '"';
    *out++ = ':';
    m_text->wrote(out);
}

// Takes room for the worst case, six bytes a unit and two quotes, which is why escapeInto can
// write without checking bounds.
void JsonWriter::writeString(JsonOutput& text, QStringView value)
{
    char* out = text.room(value.size() * 6 + 2);
    *out++ = '"';
    out = escapeInto(out, value.utf16(), value.utf16() + value.size());
    *out++ = '"';
    text.wrote(out);
}

// Adds to what the array already holds. The array has its true size again when the temporary
// output is destroyed on return.
void JsonWriter::writeString(QByteArray& text, QStringView value)
{
    JsonOutput out(text);
    writeString(out, value);
}

void JsonWriter::writeNumber(QByteArray& text, double value)
{
    JsonOutput out(text);
    writeNumber(out, value);
}

namespace {

// Most numbers in the files are dates in seconds with a few decimals. Such a value, at least
// 1 and below 2^31, that is the double nearest a decimal with one to three places (the fewest
// that work) has that decimal as its shortest text, so it is written straight from the digits.
// Nothing else is written here.
char* writeFewPlaces(char* out, double value)
{
    const double magnitude = std::fabs(value);
    // Written as a negated test so that a NaN is turned away too.
    if (!(magnitude >= 1.0 && magnitude < 2147483648.0))
        return nullptr;
    double scale = 1.0;
    for (int places = 1; places <= 3; ++places) {
        scale *= 10.0;
        // The nearest decimal with this many places, kept when it reads back as the value.
        const double nearest = std::nearbyint(magnitude * scale);
        // nearest stays within 2^31 times 1000, so it and scale are exact doubles and the quotient
        // is rounded just once, as a reader rounds the decimal text. Equality therefore proves
        // that the text reads back as the value.
        if (nearest / scale != magnitude)
            continue;
        // 700000000.25 fails with one place; with two, digits is 70000000025 and unit is 100,
        // which gives 700000000, the point and 25.
        const auto digits = static_cast<qint64>(nearest);
        const auto unit = static_cast<qint64>(scale);
        if (value < 0)
            *out++ = '-';
        out = writeDecimal(out, digits / unit);
        *out++ = '.';
        qint64 fraction = digits % unit;
        // Going place by place keeps the leading zeros: 3.05 leaves the fraction 5 with unit 100,
        // written as 0 and then 5.
        for (qint64 place = unit / 10; place > 0; place /= 10) {
            *out++ = static_cast<char>('0' + fraction / place);
            fraction %= place;
        }
        return out;
    }
    return nullptr;
}

} // namespace

// Expects a finite value, which setNumber and setDate check beforehand. The 32 bytes cover the
// longest result of 24 characters: a sign, 17 digits, a point and a five-character exponent.
void JsonWriter::writeNumber(JsonOutput& text, double value)
{
    char* out = text.room(32);
    // QJsonValue keeps a whole double within 2^53 as an integer, and writes it so.
    if (value >= -Json::maxExactInteger && value <= Json::maxExactInteger
        && std::trunc(value) == value) {
        // Negative zero passes the test above as well and comes out as 0.
        text.wrote(writeDecimal(out, static_cast<qint64>(value)));
        return;
    }
    // Whole values must have been dealt with by now, as writeFewPlaces would turn 5 into 5.0.
    if (char* end = writeFewPlaces(out, value)) {
        text.wrote(end);
        return;
    }
    // The shortest digits, then Qt's layout: plain decimal unless the exponent form is
    // shorter, the exponent signed and at least two digits.
    char digitsAndExponent[32];
    // With no precision given, to_chars yields the fewest digits that read back as the same
    // double, at most 17, so both local buffers are large enough.
    const auto [last, failed] =
        std::to_chars(digitsAndExponent, digitsAndExponent + sizeof digitsAndExponent, value,
                      std::chars_format::scientific);
    Q_UNUSED(failed);
    const char* p = digitsAndExponent;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[24];
    int count = 0;
    for (; p != last && *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    // "e+08" or "e-324"
    const bool negativeExponent = p + 1 != last && p[1] == '-';
    int absExponent = 0;
    // from_chars accepts no plus sign, so reading starts after the sign.
    std::from_chars(p + 2, last, absExponent);
    const int exponent = negativeExponent ? -absExponent : absExponent;
    const int decimalPoint = exponent + 1; // digits before the point
    const int exponentDigits = absExponent >= 100 ? 3 : 2;
    // Both lengths leave out the minus sign, which the two forms share. 0.001 takes five
    // characters either way, and a tie goes to the decimal form; 0.0001 would take six against
    // five and becomes 1e-04.
    const int exponentLength = count + (count > 1 ? 1 : 0) + 2 + exponentDigits;
    const int decimalLength = decimalPoint <= 0       ? 2 - decimalPoint + count
                              : decimalPoint >= count ? decimalPoint
                                                      : count + 1;
    if (negative)
        *out++ = '-';
    if (decimalLength <= exponentLength) {
        if (decimalPoint <= 0) {
            *out++ = '0';
            *out++ = '.';
            // For 0.05 decimalPoint is -1, so one zero goes between the point and the digit 5.
            for (int i = decimalPoint; i < 0; ++i)
                *out++ = '0';
            for (int i = 0; i < count; ++i)
                *out++ = digits[i];
        } else {
            // Runs on to decimalPoint when the digits end earlier: 17 digits with decimalPoint 20
            // get three zeros and no point. With eight digits and decimalPoint 4 the point falls
            // in the middle, as in 1234.5678.
            for (int i = 0; i < count || i < decimalPoint; ++i) {
                if (i == decimalPoint)
                    *out++ = '.';
                *out++ = i < count ? digits[i] : '0';
            }
        }
    } else {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            for (int i = 1; i < count; ++i)
                *out++ = digits[i];
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        if (absExponent >= 100)
            *out++ = static_cast<char>('0' + absExponent / 100);
        *out++ = static_cast<char>('0' + absExponent / 10 % 10);
        *out++ = static_cast<char>('0' + absExponent % 10);
    }
    text.wrote(out);
}

// In the text form the step exists only on this stack frame, so it is turned into text before
// returning.
QString JsonWriter::childPath(QStringView key) const
{
    if (m_text) {
        const PathStep step{m_at, key};
        return pathText(&step);
    }
    return m_path.isEmpty() ? key.toString() : m_path + u'.' + key;
}

// Later errors are dropped, so the one reported is the first met in writing order.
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

// An empty optional leaves the key out altogether instead of writing null; the other optional
// overloads do the same.
void JsonWriter::setString(QStringView key, const std::optional<QString>& value)
{
    if (value)
        setString(key, *value);
}

void JsonWriter::setBoolean(QStringView key, bool value)
{
    if (m_text) {
        writeKey(key);
        if (value)
            m_text->append("true", 4);
        else
            m_text->append("false", 5);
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
    // JSON has no form for infinity or NaN. Testing before writeKey keeps the text from ending up
    // with a key that has no value.
    if (!std::isfinite(value)) {
        keepError(CodingError{JsonReader::describe(
            childPath(key), QStringLiteral("cannot encode a number that is not finite"))});
        return;
    }
    if (m_text) {
        writeKey(key);
        writeNumber(*m_text, value);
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
    // The digits are written from the integer itself, never through a double, so values beyond
    // 2^53 keep every digit.
    if (m_text) {
        writeKey(key);
        m_text->wrote(writeDecimal(m_text->room(24), value));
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
        // Upper-case 8-4-4-4-12, as Uuid::toText gives, written in place.
        writeKey(key);
        // 36 characters and two quotes.
        char* out = m_text->room(38);
        static constexpr char upperHex[] = "0123456789ABCDEF";
        const auto hexByte = [&out](quint8 byte) {
            *out++ = upperHex[byte >> 4];
            *out++ = upperHex[byte & 0xf];
        };
        *out++ = '"';
        // Shifting from the top byte down gives the same text whatever the machine's byte order.
        for (int shift = 24; shift >= 0; shift -= 8)
            hexByte(static_cast<quint8>(value.data1 >> shift));
        *out++ = '-';
        hexByte(static_cast<quint8>(value.data2 >> 8));
        hexByte(static_cast<quint8>(value.data2));
        *out++ = '-';
        hexByte(static_cast<quint8>(value.data3 >> 8));
        hexByte(static_cast<quint8>(value.data3));
        *out++ = '-';
        // The first two bytes of data4 form the fourth group, the other six the last one.
        hexByte(value.data4[0]);
        hexByte(value.data4[1]);
        *out++ = '-';
        for (int i = 2; i < 8; ++i)
            hexByte(value.data4[i]);
        *out++ = '"';
        m_text->wrote(out);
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
            writeNumber(*m_text, value.secondsSinceReference());
            return;
        }
        m_object.insert(key, value.secondsSinceReference());
        return;
    }
    const QString text = value.toWireText();
    // An empty text means that the date has no wire form; as with a date that is not finite, this
    // is settled before the key is written.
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
    // Base64 consists of letters, digits, plus, slash and the equals sign, none of which JSON
    // needs escaped, so the bytes go out without escapeInto.
    if (m_text) {
        writeKey(key);
        const QByteArray base64 = value.toBase64();
        m_text->append('"');
        m_text->append(base64.constData(), base64.size());
        m_text->append('"');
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
        // The commas between elements follow the index, as m_firstMember concerns only the
        // object's members. An empty list gives [].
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
        // QJsonDocument holds only an array or an object at the top, so a bare null is written as
        // [null] and loses its first and last byte.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        m_text->append(wrapped.constData() + 1, wrapped.size() - 2);
        return;
    }
    m_object.insert(key, value);
}
