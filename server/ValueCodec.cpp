#include "ValueCodec.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QUuid>

#include <sqlite3.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace ValueCodec {
namespace {

Outcome fail(const Column& column, const QString& text)
{
    Outcome o;
    o.ok = false;
    o.sqlState = u"22P02"_s;
    o.message =
        u"invalid input syntax for type "_s + Schema::typeName(column.type) + u": \"" + text + u'"';
    return o;
}

Outcome okValue(SqlValue v)
{
    Outcome o;
    o.value = std::move(v);
    return o;
}

QString jsonText(const QJsonValue& v)
{
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

QString numberText(double d)
{
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

int digits(QStringView s, qsizetype pos, int count, bool* ok)
{
    if (pos + count > s.size()) {
        *ok = false;
        return 0;
    }
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s.at(pos + i);
        if (c < u'0' || c > u'9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

constexpr qint64 kMicrosPerDay = 86400LL * 1000000LL;
const qint64 kEpochJulianDay = QDate(1970, 1, 1).toJulianDay();

} // namespace

std::optional<QString> normalizeUuid(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.size() == 38 && t.front() == u'{' && t.back() == u'}')
        t = t.mid(1, 36);
    QString hex;
    hex.reserve(32);
    for (QChar c : t) {
        if (c == u'-')
            continue;
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))
            hex.append(c);
        else if (u >= u'A' && u <= u'F')
            hex.append(QChar(u + 32));
        else
            return std::nullopt;
    }
    if (hex.size() != 32)
        return std::nullopt;
    if (t.size() == 36
        && (t.at(8) != u'-' || t.at(13) != u'-' || t.at(18) != u'-' || t.at(23) != u'-'))
        return std::nullopt;
    if (t.size() != 36 && t.size() != 32)
        return std::nullopt;
    return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-'
           + hex.mid(20);
}

std::optional<qint64> parseTimestampMicros(QStringView s)
{
    s = s.trimmed();
    bool ok = true;
    const int year = digits(s, 0, 4, &ok);
    if (!ok || s.size() < 10 || s.at(4) != u'-' || s.at(7) != u'-')
        return std::nullopt;
    const int month = digits(s, 5, 2, &ok);
    const int day = digits(s, 8, 2, &ok);
    if (!ok)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    qint64 micros = (date.toJulianDay() - kEpochJulianDay) * kMicrosPerDay;
    qsizetype pos = 10;
    if (pos == s.size())
        return micros; // a plain date is midnight UTC
    if (s.at(pos) != u'T' && s.at(pos) != u't' && s.at(pos) != u' ')
        return std::nullopt;
    ++pos;
    const int hour = digits(s, pos, 2, &ok);
    if (!ok || pos + 5 > s.size() || s.at(pos + 2) != u':')
        return std::nullopt;
    const int minute = digits(s, pos + 3, 2, &ok);
    pos += 5;
    int second = 0;
    qint64 fraction = 0;
    if (pos < s.size() && s.at(pos) == u':') {
        second = digits(s, pos + 1, 2, &ok);
        pos += 3;
        if (pos < s.size() && (s.at(pos) == u'.' || s.at(pos) == u',')) {
            ++pos;
            int n = 0;
            qint64 scale = 100000;
            bool roundUp = false;
            while (pos < s.size() && s.at(pos).isDigit() && s.at(pos).unicode() < 128) {
                const int d = s.at(pos).unicode() - u'0';
                if (n < 6) {
                    fraction += d * scale;
                    scale /= 10;
                } else if (n == 6) {
                    roundUp = d >= 5; // PostgreSQL keeps microseconds, rounding the rest
                }
                ++n;
                ++pos;
            }
            if (n == 0)
                return std::nullopt;
            if (roundUp)
                fraction += 1;
        }
    }
    if (!ok || hour > 24 || minute > 59 || second > 60
        || (hour == 24 && (minute || second || fraction)))
        return std::nullopt;
    qint64 offsetSeconds = 0;
    if (pos < s.size()) {
        const QChar z = s.at(pos);
        if (z == u'Z' || z == u'z') {
            ++pos;
        } else if (z == u'+' || z == u'-') {
            const int oh = digits(s, pos + 1, 2, &ok);
            if (!ok)
                return std::nullopt;
            pos += 3;
            int om = 0;
            if (pos < s.size() && s.at(pos) == u':') {
                om = digits(s, pos + 1, 2, &ok);
                pos += 3;
            } else if (pos + 2 <= s.size()) {
                om = digits(s, pos, 2, &ok);
                pos += 2;
            }
            if (!ok || oh > 15 || om > 59)
                return std::nullopt;
            offsetSeconds = (oh * 3600 + om * 60) * (z == u'-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    if (pos != s.size())
        return std::nullopt;
    micros += ((hour * 3600LL + minute * 60LL + second) - offsetSeconds) * 1000000LL + fraction;
    return micros;
}

QString timestampFromMicros(qint64 micros)
{
    qint64 days = micros / kMicrosPerDay;
    qint64 rest = micros % kMicrosPerDay;
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + days);
    const qint64 secs = rest / 1000000;
    const qint64 frac = rest % 1000000;
    QString out =
        QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", date.year(), date.month(), date.day(),
                          int(secs / 3600), int((secs / 60) % 60), int(secs % 60));
    if (frac) {
        QString f = QString::asprintf("%06d", int(frac));
        while (f.endsWith(u'0'))
            f.chop(1);
        out += u'.' + f;
    }
    return out + u"+00:00";
}

std::optional<QString> normalizeTimestamp(QStringView text)
{
    const auto micros = parseTimestampMicros(text);
    if (!micros)
        return std::nullopt;
    // The range holds for the instant in UTC, so the day is floored: an instant just before
    // 0001-01-01 UTC falls on the day before, not on the first day.
    qint64 days = *micros / kMicrosPerDay;
    if (*micros % kMicrosPerDay < 0)
        --days;
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + days);
    if (date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return timestampFromMicros(*micros);
}

std::optional<qint64> timestampMicros(QStringView normalized)
{
    return parseTimestampMicros(normalized);
}

QString nowTimestamp()
{
    return timestampFromMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
}

QString randomUuid()
{
    // QUuid::createUuid reads the system's secure random source on Linux.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

Outcome fromText(const Column& column, const QString& text)
{
    switch (column.type) {
    case ColumnType::Uuid: {
        const auto u = normalizeUuid(text);
        return u ? okValue(*u) : fail(column, text);
    }
    case ColumnType::Text:
        return okValue(text);
    case ColumnType::Bool: {
        const QString t = text.trimmed().toLower();
        if (t == u"true" || t == u"t" || t == u"yes" || t == u"on" || t == u"1")
            return okValue(qint64(1));
        if (t == u"false" || t == u"f" || t == u"no" || t == u"off" || t == u"0")
            return okValue(qint64(0));
        return fail(column, text);
    }
    case ColumnType::Int: {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        return ok ? okValue(v) : fail(column, text);
    }
    case ColumnType::Float: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok && std::isfinite(v) ? okValue(v) : fail(column, text);
    }
    case ColumnType::Timestamptz: {
        const auto t = normalizeTimestamp(text);
        return t ? okValue(*t) : fail(column, text);
    }
    case ColumnType::Jsonb: {
        QJsonParseError error;
        const QByteArray utf8 = text.toUtf8();
        const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
        if (error.error != QJsonParseError::NoError)
            return fail(column, text);
        return okValue(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
    }
    }
    return fail(column, text);
}

Outcome fromJson(const Column& column, const QJsonValue& json)
{
    if (json.isNull() || json.isUndefined())
        return okValue(std::monostate{});
    switch (column.type) {
    case ColumnType::Jsonb: {
        if (json.isObject() || json.isArray())
            return okValue(jsonText(json));
        QJsonArray wrap{json};
        QString t = QString::fromUtf8(QJsonDocument(wrap).toJson(QJsonDocument::Compact));
        return okValue(t.mid(1, t.size() - 2));
    }
    case ColumnType::Text:
        if (json.isString())
            return okValue(json.toString());
        if (json.isBool())
            return okValue(json.toBool() ? u"true"_s : u"false"_s);
        if (json.isDouble())
            return okValue(numberText(json.toDouble()));
        return okValue(jsonText(json));
    case ColumnType::Bool:
        if (json.isBool())
            return okValue(qint64(json.toBool() ? 1 : 0));
        if (json.isString())
            return fromText(column, json.toString());
        break;
    case ColumnType::Int:
        if (json.isDouble()) {
            const double d = json.toDouble();
            // Only integral values inside the exactly representable range convert.
            if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9007199254740992.0) {
                const qint64 i = json.toInteger(std::numeric_limits<qint64>::min());
                if (i != std::numeric_limits<qint64>::min())
                    return okValue(i);
                return okValue(qint64(d));
            }
            return fail(column, numberText(d));
        }
        if (json.isString())
            return fromText(column, json.toString());
        break;
    case ColumnType::Float:
        if (json.isDouble())
            return okValue(json.toDouble());
        if (json.isString())
            return fromText(column, json.toString());
        break;
    case ColumnType::Uuid:
    case ColumnType::Timestamptz:
        if (json.isString())
            return fromText(column, json.toString());
        break;
    }
    if (json.isString())
        return fail(column, json.toString());
    if (json.isBool())
        return fail(column, json.toBool() ? u"true"_s : u"false"_s);
    if (json.isDouble())
        return fail(column, numberText(json.toDouble()));
    return fail(column, jsonText(json));
}

namespace {

// Whether any byte of `w` is a control byte, '"' or '\\'.
template <typename Word>
bool needsEscape(Word w)
{
    constexpr Word ones = Word(0x0101010101010101ULL);
    constexpr Word highs = Word(0x8080808080808080ULL);
    const auto hasZero = [](Word v) {
        return Word((v - ones) & ~v & highs);
    };
    const Word control = Word((w - ones * 0x20) & ~w & highs); // a byte below 0x20
    return (control | hasZero(Word(w ^ (ones * '"'))) | hasZero(Word(w ^ (ones * '\\')))) != 0;
}

template <typename Word>
Word loadWord(const char* p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

template <typename Word>
void storeWord(char* p, Word w)
{
    std::memcpy(p, &w, sizeof w);
}

#if defined(__SSE2__)
// The bytes of `block` that need escaping, as a bit mask.
unsigned specials(__m128i block)
{
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                     _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1f)), block));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

bool isSpecial(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// Writes the escape for `c`, one of the bytes needsEscape() finds.
char* writeEscape(char* p, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    *p++ = '\\';
    switch (c) {
    case '"':
        *p++ = '"';
        break;
    case '\\':
        *p++ = '\\';
        break;
    case '\n':
        *p++ = 'n';
        break;
    case '\r':
        *p++ = 'r';
        break;
    case '\t':
        *p++ = 't';
        break;
    default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = hex[c >> 4];
        *p++ = hex[c & 15];
    }
    return p;
}

// Writes the escaped form of `utf8` at `p`, without quotes; `p` has room for 6 bytes per input
// byte and 16 more. Returns the end.
char* writeEscaped(char* p, const char* data, qsizetype size)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, stored as they are checked: the room holds six bytes per input
    // byte and a block more, so a whole block fits even where only part of it counts.
    while (i < size) {
        const qsizetype left = size - i;
        __m128i block;
        unsigned mask;
        if (left >= 16) {
            block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            mask = specials(block);
        } else {
            // The last bytes go through a copy: reading past the text could leave its page.
            alignas(16) char tail[16] = {};
            std::memcpy(tail, data + i, size_t(left));
            block = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
            mask = specials(block) & ((1u << left) - 1);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), block);
        if (mask == 0) {
            const qsizetype taken = std::min<qsizetype>(left, 16);
            i += taken;
            p += taken;
            continue;
        }
        const int plain = std::countr_zero(mask);
        i += plain;
        p += plain;
        p = writeEscape(p, static_cast<unsigned char>(data[i++]));
    }
#endif
    qsizetype runStart = i;
    for (;;) {
        // Eight bytes at a time while none needs escaping: the common case for stored text.
        while (i + 8 <= size && !needsEscape(loadWord<quint64>(data + i)))
            i += 8;
        if (i >= size)
            break;
        const auto c = static_cast<unsigned char>(data[i++]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Copy the plain run in one go, then the escape.
        std::memcpy(p, data + runStart, size_t(i - 1 - runStart));
        p += i - 1 - runStart;
        runStart = i;
        p = writeEscape(p, c);
    }
    std::memcpy(p, data + runStart, size_t(size - runStart));
    p += size - runStart;
    return p;
}

// The copies of the first pass below: each writes `size` bytes at `out` and tells whether
// one of them needs escaping. `size` is at least one word; the last word overlaps the one
// before it rather than reading past the text.
template <typename Word>
bool copyWords(char* out, const char* data, qsizetype size)
{
    const qsizetype last = size - qsizetype(sizeof(Word));
    bool escape = false;
    for (qsizetype i = 0; i < last; i += qsizetype(sizeof(Word))) {
        const auto w = loadWord<Word>(data + i);
        escape |= needsEscape(w);
        storeWord(out + i, w);
    }
    const auto w = loadWord<Word>(data + last);
    escape |= needsEscape(w);
    storeWord(out + last, w);
    return escape;
}

Q_ALWAYS_INLINE bool copyLong(char* out, const char* data, qsizetype size)
{
#if defined(__SSE2__)
    const qsizetype last = size - 16;
    unsigned hits = 0;
    for (qsizetype i = 0; i < last; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        hits |= specials(block);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), block);
    }
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + last));
    hits |= specials(block);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + last), block);
    return hits != 0;
#else
    return copyWords<quint64>(out, data, size);
#endif
}

bool copyBytes(char* out, const char* data, qsizetype size)
{
    bool escape = false;
    for (qsizetype i = 0; i < size; ++i) {
        escape |= isSpecial(static_cast<unsigned char>(data[i]));
        out[i] = data[i];
    }
    return escape;
}

// Writes the JSON string for `utf8` at `p`, which has room for 6 bytes per input byte, the
// quotes and 16 bytes more; returns the end.
//
// Most stored text has nothing to escape, so it is copied as it is first, in whole words that
// cover it exactly (the last one overlapping the one before it) and are checked on the way; only
// a text that holds a byte to escape is written again, the careful way. A fixed few words per
// length keep the branches few, and no byte past the text is read (it may end where its page
// does).
// The escaped text alone, without its quotes: a text written in pieces is the same bytes, as
// only single bytes (ASCII) are ever escaped.
Q_ALWAYS_INLINE char* writeJsonText(char* p, const char* data, qsizetype size)
{
    bool escape;
    if (size >= 16)
        escape = copyLong(p, data, size);
    else if (size >= 8)
        escape = copyWords<quint64>(p, data, size);
    else if (size >= 4)
        escape = copyWords<quint32>(p, data, size);
    else
        escape = copyBytes(p, data, size);
    return escape ? writeEscaped(p, data, size) : p + size;
}

Q_ALWAYS_INLINE char* writeJsonUtf8(char* p, const char* data, qsizetype size)
{
    *p++ = '"';
    p = writeJsonText(p, data, size);
    *p++ = '"';
    return p;
}

} // namespace

JsonWriter::JsonWriter(QByteArray& out)
    : m_out(out)
{
    const qsizetype used = out.size();
    // Spare capacity the array already has is room to write in.
    if (out.capacity() > used)
        out.resize(out.capacity());
    m_cursor = out.data() + used;
    m_end = out.data() + out.size();
}

JsonWriter::~JsonWriter()
{
    m_out.resize(m_cursor - m_out.constData());
}

char* JsonWriter::grow(qsizetype bytes)
{
    const qsizetype used = m_cursor - m_out.constData();
    m_out.resize(std::max(used + bytes, m_out.size() * 2));
    // What the allocator gave beyond the asked size is room too.
    m_out.resize(m_out.capacity());
    m_cursor = m_out.data() + used;
    m_end = m_out.data() + m_out.size();
    return m_cursor;
}

void JsonWriter::appendUtf8(QByteArrayView utf8)
{
    finish(writeJsonUtf8(room(utf8.size() * 6 + 2 + 16), utf8.data(), utf8.size()));
}

void JsonWriter::appendUtf8Part(QByteArrayView utf8)
{
    finish(writeJsonText(room(utf8.size() * 6 + 16), utf8.data(), utf8.size()));
}

void JsonWriter::appendColumn(ColumnType type, const Statement& row, int col)
{
    if (type != ColumnType::Bool && type != ColumnType::Int && type != ColumnType::Float) {
        QByteArrayView text;
        if (!row.utf8OrNull(col, &text))
            appendRaw("null");
        else if (type == ColumnType::Jsonb)
            appendRaw(text); // validated and compacted on the way in
        else
            appendUtf8(text);
        return;
    }
    if (row.isNull(col)) {
        appendRaw("null");
        return;
    }
    switch (type) {
    case ColumnType::Bool:
        appendRaw(row.integer(col) ? QByteArrayView("true") : QByteArrayView("false"));
        return;
    case ColumnType::Int:
        appendInteger(row.integer(col));
        return;
    case ColumnType::Float:
        if (row.isInteger(col)) {
            appendInteger(row.integer(col));
        } else {
            const double d = row.real(col);
            appendRaw(std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest)
                                       : QByteArray("null"));
        }
        return;
    default:
        return;
    }
}

bool JsonWriter::appendField(const KeyBlock& block, QByteArrayView key, ColumnType type,
                             const Statement& row, int col, qsizetype widest)
{
    if (type == ColumnType::Bool || type == ColumnType::Int || type == ColumnType::Float) {
        appendRaw(key);
        appendColumn(type, row, col);
        return true;
    }
    // NULL is the only value with no text (stored values are never blobs here). Through the
    // column's value, the connection's lock and error bookkeeping are not paid twice per value;
    // the connection is this thread's alone.
    sqlite3_value* value = sqlite3_column_value(row.raw(), col);
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const qsizetype size = data ? sqlite3_value_bytes(value) : 0;
    if (size > widest)
        return false;
    if (key.size() > kKeyBlock || type == ColumnType::Jsonb) {
        appendRaw(key);
        if (!data)
            appendRaw("null");
        else if (type == ColumnType::Jsonb)
            appendRaw(QByteArrayView(data, size)); // validated and compacted on the way in
        else
            appendUtf8(QByteArrayView(data, size));
        return true;
    }
    char* p = room(kKeyBlock + size * 6 + 2 + 16);
    std::memcpy(p, block.data(), kKeyBlock);
    p += key.size();
    if (data) {
        m_cursor = writeJsonUtf8(p, data, size);
    } else {
        std::memcpy(p, "null", 4);
        m_cursor = p + 4;
    }
    return true;
}

void JsonWriter::appendInteger(qint64 value)
{
    char* p = room(24);
    finish(std::to_chars(p, p + 24, value).ptr);
}

void appendJsonUtf8(QByteArray& out, QByteArrayView utf8)
{
    JsonWriter(out).appendUtf8(utf8);
}

void appendJsonString(QByteArray& out, QStringView text)
{
    appendJsonUtf8(out, text.toUtf8());
}

void appendJson(QByteArray& out, ColumnType type, const Statement& row, int col)
{
    JsonWriter(out).appendColumn(type, row, col);
}

QJsonValue toJson(ColumnType type, const SqlValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return QJsonValue::Null;
    switch (type) {
    case ColumnType::Bool:
        return std::holds_alternative<qint64>(value) && std::get<qint64>(value) != 0;
    case ColumnType::Int:
        return std::holds_alternative<qint64>(value) ? QJsonValue(std::get<qint64>(value))
                                                     : QJsonValue::Null;
    case ColumnType::Float:
        if (const auto* i = std::get_if<qint64>(&value))
            return double(*i);
        if (const auto* d = std::get_if<double>(&value))
            return *d;
        return QJsonValue::Null;
    case ColumnType::Jsonb: {
        const QString* s = std::get_if<QString>(&value);
        if (!s)
            return QJsonValue::Null;
        const QJsonDocument doc = QJsonDocument::fromJson((u'[' + *s + u']').toUtf8());
        return doc.array().isEmpty() ? QJsonValue::Null : doc.array().at(0);
    }
    default:
        if (const auto* s = std::get_if<QString>(&value))
            return *s;
        return QJsonValue::Null;
    }
}

} // namespace ValueCodec
