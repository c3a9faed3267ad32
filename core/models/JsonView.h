#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUtf8StringView>
#include <QVarLengthArray>

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// Read-only views over JSON values from either of two sources: a QJsonValue (rows the network
// layer hands over as QJson) or an element of a text parsed with simdjson (files and reply
// bodies). The strict coding layer reads through them, so each record type keeps one decoder
// whatever the source, and every rule of that layer lives once.

namespace JsonDetail {

// An element of a parsed text: its document and its index on simdjson's tape (opaque here, so
// that this header stays free of simdjson).
struct DomValue
{
    const void* document = nullptr;
    std::size_t index = 0;
};

} // namespace JsonDetail

// Where a value sits, kept as links on the decoding stack (a root text, a key under its
// parent, an index in its parent array) and turned into text only when an error names it.
class JsonPath
{
public:
    explicit JsonPath(QStringView root = {})
        : m_text(root)
    {}
    JsonPath(const JsonPath& parent, QStringView key)
        : m_parent(&parent)
        , m_text(key)
    {}
    JsonPath(const JsonPath& parent, qsizetype index)
        : m_parent(&parent)
        , m_index(index)
    {}
    JsonPath(const JsonPath&) = delete;
    JsonPath& operator=(const JsonPath&) = delete;

    // "clients[1].name"; a key at the top has no leading dot.
    QString toString() const;

private:
    void appendTo(QString& out) const;

    const JsonPath* m_parent = nullptr;
    QStringView m_text;
    qsizetype m_index = -1;
};

// A string value's text without a copy: the UTF-8 bytes in place in a parsed text, or the
// QString a QJsonValue gives.
class JsonText
{
public:
    explicit JsonText(QString text)
        : m_string(std::move(text))
    {}
    explicit JsonText(QUtf8StringView utf8)
        : m_utf8(utf8)
        , m_isUtf8(true)
    {}

    bool isUtf8() const { return m_isUtf8; }
    QUtf8StringView utf8() const { return m_utf8; }
    QStringView utf16() const { return m_string; }
    QAnyStringView view() const
    {
        return m_isUtf8 ? QAnyStringView(m_utf8) : QAnyStringView(m_string);
    }
    // Decodes UTF-8 once; a QString is shared.
    QString toString() const { return m_isUtf8 ? QString::fromUtf8(m_utf8) : m_string; }

private:
    QString m_string;
    QUtf8StringView m_utf8;
    bool m_isUtf8 = false;
};

// One JSON value of either source. Numbers read as QJsonDocument reads them: a whole value that
// fits a signed 64-bit integer is held as an integer, whatever its form ("1.0", "1e3"), and
// anything else as a double; so both sources give the same numbers.
class JsonView
{
public:
    enum class Type : quint8
    {
        undefined,
        null,
        boolean,
        number,
        string,
        array,
        object,
    };

    JsonView() = default;
    explicit JsonView(const QJsonValue& value)
        : m_value(value)
    {}
    explicit JsonView(const JsonDetail::DomValue& value)
        : m_value(value)
    {}

    Type type() const;
    bool toBool() const;
    // The value held as an integer; nothing for any other number.
    std::optional<qint64> integer() const;
    double toDouble() const;
    JsonText text() const;
    QString toString() const { return text().toString(); }

    const QJsonValue* qjson() const { return std::get_if<QJsonValue>(&m_value); }
    const JsonDetail::DomValue* dom() const { return std::get_if<JsonDetail::DomValue>(&m_value); }

private:
    std::variant<std::monostate, QJsonValue, JsonDetail::DomValue> m_value;
};

// The members of an object, found by key. Of a repeated key the last counts, as QJsonDocument
// keeps it. A record is read in the order it was written, so each key is first looked for
// just after the last one found; a small object is otherwise scanned, a large one hashed.
class JsonObjectView
{
public:
    // An object view; any other value has no members.
    explicit JsonObjectView(const JsonView& object);

    // Undefined when the key is not there.
    JsonView value(QStringView key) const;

private:
    struct Member
    {
        const char* key;
        quint32 size;
        std::size_t index;
    };

    // Up to this many members an object is scanned rather than hashed.
    static constexpr qsizetype scannedMembers = 24;

    qsizetype find(QStringView key) const;
    qsizetype findUtf8(QByteArrayView key) const;
    qsizetype scan(QStringView key) const;
    void buildSlots();

    QJsonObject m_object;
    JsonDetail::DomValue m_dom;
    QVarLengthArray<Member, scannedMembers> m_members;
    // Open addressing over m_members, for large objects only: index + 1, 0 for a free slot.
    QVarLengthArray<quint32, 64> m_slots;
    // Where the next key is looked for first: just after the last one found.
    mutable qsizetype m_next = 0;
    // Some key is there more than once, so a scan must find its last copy.
    bool m_repeatedKey = false;
};

// The elements of an array, in order.
class JsonArrayCursor
{
public:
    // Any value that is not an array has no elements.
    explicit JsonArrayCursor(const JsonView& array);

    qsizetype size() const { return m_size; }
    // The next element; false after the last.
    bool next(JsonView& element);

private:
    QJsonArray m_array;
    JsonDetail::DomValue m_dom;
    std::size_t m_end = 0;
    qsizetype m_size = 0;
    qsizetype m_next = 0;
};

namespace Json {

// Spare allocated bytes after a text's end that let it be parsed in place, without a copy.
inline constexpr qsizetype parsePadding = 64;

// Asks for the large pages of a fresh buffer that a store file's text or its parse is about to
// fill to come as huge pages where the system offers them on request: tens of megabytes then
// cost a few dozen page faults instead of thousands. A hint; nothing changes where it is not
// taken.
void preferHugePages(void* buffer, qsizetype bytes);

// How a text's bytes end: with spare allocated bytes only where its QByteArray owns them, or
// with at least parsePadding bytes readable after the end that it does not own (a text over a
// mapped file, whose last page goes on past the end).
enum class TextEnd
{
    asAllocated,
    readablePadding,
};

// A run of whole elements of a text's top array: the bytes [from, to) hold count elements and
// the commas between them.
struct ElementRun
{
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype count = 0;
};

// Splits a text that is an array of objects into runs of about runBytes each, so that each
// can be parsed on its own in a small buffer that stays in the cache, where parsing the whole
// text at once touches several times its size of fresh memory. Only the array's own commas,
// brackets and white space are checked here; each run's parse checks the rest. False for any
// other text (not an array, an element that is not an object, an open string or object),
// which is then parsed whole.
bool splitArrayOfObjects(QByteArrayView text, qsizetype runBytes, std::vector<ElementRun>& runs);

// A text parsed with simdjson, alive while records decode from its elements.
class ParsedText
{
public:
    explicit ParsedText(const QByteArray& bytes, TextEnd end = TextEnd::asAllocated);
    ~ParsedText();
    ParsedText(const ParsedText&) = delete;
    ParsedText& operator=(const ParsedText&) = delete;

    // An array or object at the top. Other texts are left to QJsonDocument, which words the
    // error (or, for the little it accepts that simdjson refuses, reads them).
    bool ok() const;
    JsonView root() const;

    // The text holds a number whose reading QJsonDocument might not share: a zero written
    // with a fraction or exponent, which is how a value that underflows ("1e-400") looks after
    // simdjson, while QJsonDocument refuses the whole text. The caller reads it through Qt.
    bool needsQtReading() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Json
