#include "models/JsonView.h"

#include <QVariant>

#include <simdjson.h>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>

// The parsed side works on simdjson's tape through internal::tape_ref, the handle its own DOM
// classes wrap: a document and an index, which is all a DomValue keeps.
using simdjson::internal::tape_ref;
using simdjson::internal::tape_type;

static_assert(std::size_t(Json::parsePadding) >= simdjson::SIMDJSON_PADDING);

namespace {

tape_ref tapeOf(const JsonDetail::DomValue& value)
{
    return tape_ref(static_cast<const simdjson::dom::document*>(value.document), value.index);
}

JsonDetail::DomValue domAt(const JsonDetail::DomValue& from, std::size_t index)
{
    return {from.document, index};
}

// QJsonDocument keeps a number as an integer when it is whole and fits 64 bits.
std::optional<qint64> wholeInteger(double d)
{
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return std::nullopt;
    const auto n = static_cast<qint64>(d);
    if (static_cast<double>(n) != d)
        return std::nullopt;
    return n;
}

// A double that is zero, anywhere in the text: "0.0", "-0e5", or an underflow such as "1e-400"
// that simdjson reads as 0 where QJsonDocument refuses the text. One pass over the tape, whose
// first word holds the index of its last.
bool holdsDoubleZero(const simdjson::dom::document& document)
{
    const uint64_t* tape = document.tape.get();
    const std::size_t end = tape[0] & simdjson::internal::JSON_VALUE_MASK;
    for (std::size_t i = 1; i < end;) {
        const uint64_t type = tape[i] >> 56;
        if (type == uint64_t('d')) {
            if ((tape[i + 1] << 1) == 0) // either sign
                return true;
            i += 2;
        } else if (type == uint64_t('l') || type == uint64_t('u')) {
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

// Texts up to this size reuse their thread's parser, so that the store files read one after
// another at start-up share its working buffers instead of each allocating and touching fresh
// ones; a larger text gets a parser of its own, released with it. The parser is only needed
// while parsing: the document it fills is each text's own.
constexpr std::size_t reusedParserLimit = 16u << 20;

simdjson::dom::parser& threadParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

// The document that texts up to the same size fill, kept with the thread's parser for the same
// reason: the store files read one after another reuse its tape and strings, already faulted
// in, instead of each touching fresh memory. It serves one text at a time; a text parsed while
// another is still being read (a decoder that parses a text of its own) gets its own document.
struct ThreadDocument
{
    simdjson::dom::document document;
    bool inUse = false;
};

ThreadDocument& threadDocument()
{
    thread_local ThreadDocument kept;
    return kept;
}

// Cheap and good enough for record keys: length and three of the bytes.
quint32 keyHash(quint32 size, quint32 first, quint32 middle, quint32 last)
{
    return size * 31u + first * 7u + middle + last * 131u;
}

quint32 utf8KeyHash(const char* key, quint32 size)
{
    if (size == 0)
        return 0;
    const auto byte = [key](quint32 i) {
        return quint32(static_cast<unsigned char>(key[i]));
    };
    return keyHash(size, byte(0), byte(size / 2), byte(size - 1));
}

} // namespace

// ---- JsonPath ----------------------------------------------------------------------------

void JsonPath::appendTo(QString& out) const
{
    if (!m_parent) {
        out += m_text;
        return;
    }
    m_parent->appendTo(out);
    if (m_index >= 0) {
        out += u'[' + QString::number(m_index) + u']';
        return;
    }
    if (!out.isEmpty())
        out += u'.';
    out += m_text;
}

QString JsonPath::toString() const
{
    QString out;
    appendTo(out);
    return out;
}

// ---- JsonView ----------------------------------------------------------------------------

JsonView::Type JsonView::type() const
{
    if (const JsonDetail::DomValue* dom = this->dom()) {
        switch (tapeOf(*dom).tape_ref_type()) {
        case tape_type::START_ARRAY:
            return Type::array;
        case tape_type::START_OBJECT:
            return Type::object;
        case tape_type::STRING:
            return Type::string;
        case tape_type::INT64:
        case tape_type::UINT64:
        case tape_type::DOUBLE:
            return Type::number;
        case tape_type::TRUE_VALUE:
        case tape_type::FALSE_VALUE:
            return Type::boolean;
        case tape_type::NULL_VALUE:
            return Type::null;
        default:
            return Type::undefined;
        }
    }
    if (const QJsonValue* value = qjson()) {
        switch (value->type()) {
        case QJsonValue::Null:
            return Type::null;
        case QJsonValue::Bool:
            return Type::boolean;
        case QJsonValue::Double:
            return Type::number;
        case QJsonValue::String:
            return Type::string;
        case QJsonValue::Array:
            return Type::array;
        case QJsonValue::Object:
            return Type::object;
        case QJsonValue::Undefined:
            return Type::undefined;
        }
    }
    return Type::undefined;
}

bool JsonView::toBool() const
{
    if (const JsonDetail::DomValue* dom = this->dom())
        return tapeOf(*dom).is_true();
    const QJsonValue* value = qjson();
    return value && value->toBool();
}

std::optional<qint64> JsonView::integer() const
{
    if (const JsonDetail::DomValue* dom = this->dom()) {
        const tape_ref tape = tapeOf(*dom);
        switch (tape.tape_ref_type()) {
        case tape_type::INT64:
            return tape.next_tape_value<int64_t>();
        case tape_type::DOUBLE:
            return wholeInteger(tape.next_tape_value<double>());
        default:
            // Above the signed range: QJsonDocument holds it as a double.
            return std::nullopt;
        }
    }
    if (const QJsonValue* value = qjson()) {
        // Qt keeps integral literals as qint64; anything else arrives as a double.
        const QVariant variant = value->toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            return variant.toLongLong();
    }
    return std::nullopt;
}

double JsonView::toDouble() const
{
    if (const JsonDetail::DomValue* dom = this->dom()) {
        const tape_ref tape = tapeOf(*dom);
        switch (tape.tape_ref_type()) {
        case tape_type::INT64:
            return static_cast<double>(tape.next_tape_value<int64_t>());
        case tape_type::UINT64:
            return static_cast<double>(tape.next_tape_value<uint64_t>());
        case tape_type::DOUBLE: {
            // A whole value is an integer to QJsonDocument: -0.0 comes back as 0.
            const double d = tape.next_tape_value<double>();
            const std::optional<qint64> whole = wholeInteger(d);
            return whole ? static_cast<double>(*whole) : d;
        }
        default:
            return 0.0;
        }
    }
    const QJsonValue* value = qjson();
    return value ? value->toDouble() : 0.0;
}

JsonText JsonView::text() const
{
    if (const JsonDetail::DomValue* dom = this->dom()) {
        const tape_ref tape = tapeOf(*dom);
        if (tape.tape_ref_type() != tape_type::STRING)
            return JsonText(QString());
        const std::string_view utf8 = tape.get_string_view();
        return JsonText(QUtf8StringView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    }
    const QJsonValue* value = qjson();
    return JsonText(value ? value->toString() : QString());
}

// ---- JsonObjectView ----------------------------------------------------------------------

namespace {

// The UTF-8 member key against a key in ASCII; a key beyond ASCII never matches here.
bool sameAsciiKey(const char* member, quint32 size, QStringView key)
{
    if (size != static_cast<quint32>(key.size()))
        return false;
    for (quint32 i = 0; i < size; ++i) {
        const char16_t unit = key[i].unicode();
        if (unit >= 0x80 || static_cast<unsigned char>(member[i]) != unit)
            return false;
    }
    return true;
}

bool isAscii(QStringView key)
{
    for (const QChar c : key) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

JsonObjectView::JsonObjectView(const JsonView& object)
{
    if (const QJsonValue* value = object.qjson()) {
        m_object = value->toObject();
        return;
    }
    const JsonDetail::DomValue* dom = object.dom();
    if (!dom)
        return;
    const tape_ref start = tapeOf(*dom);
    if (start.tape_ref_type() != tape_type::START_OBJECT)
        return;
    m_dom = *dom;
    const std::size_t end = start.matching_brace_index() - 1;
    // One bit a hash bucket: only keys that share a bucket are compared to find a repeat.
    quint64 seen = 0;
    for (std::size_t i = start.json_index + 1; i < end;) {
        const tape_ref key(start.doc, i);
        const std::string_view text = key.get_string_view();
        const auto size = static_cast<quint32>(text.size());
        const quint64 bit = quint64(1) << (utf8KeyHash(text.data(), size) & 63);
        if ((seen & bit) && !m_repeatedKey) {
            for (const Member& held : m_members) {
                if (held.size == size && std::memcmp(held.key, text.data(), size) == 0)
                    m_repeatedKey = true;
            }
        }
        seen |= bit;
        m_members.append(Member{text.data(), size, i + 1});
        i = tape_ref(start.doc, i + 1).after_element();
    }
    if (m_members.size() > scannedMembers)
        buildSlots();
}

void JsonObjectView::buildSlots()
{
    qsizetype slotCount = 16;
    while (slotCount < 2 * m_members.size())
        slotCount *= 2;
    m_slots.resize(slotCount);
    std::fill(m_slots.begin(), m_slots.end(), 0u);
    const auto mask = static_cast<quint32>(slotCount - 1);
    for (qsizetype m = 0; m < m_members.size(); ++m) {
        const Member& member = m_members.at(m);
        quint32 slot = utf8KeyHash(member.key, member.size) & mask;
        for (;; slot = (slot + 1) & mask) {
            quint32& entry = m_slots[slot];
            if (entry == 0) {
                entry = static_cast<quint32>(m + 1);
                break;
            }
            const Member& held = m_members.at(entry - 1);
            if (held.size == member.size && std::memcmp(held.key, member.key, member.size) == 0) {
                entry = static_cast<quint32>(m + 1); // the later one counts
                break;
            }
        }
    }
}

qsizetype JsonObjectView::findUtf8(QByteArrayView key) const
{
    const auto size = static_cast<quint32>(key.size());
    const auto same = [&](const Member& member) {
        return member.size == size && std::memcmp(member.key, key.data(), size) == 0;
    };
    if (m_slots.isEmpty()) {
        for (qsizetype m = m_members.size() - 1; m >= 0; --m) {
            if (same(m_members.at(m)))
                return m;
        }
        return -1;
    }
    const auto mask = static_cast<quint32>(m_slots.size() - 1);
    for (quint32 slot = utf8KeyHash(key.data(), size) & mask;; slot = (slot + 1) & mask) {
        const quint32 entry = m_slots.at(slot);
        if (entry == 0)
            return -1;
        if (same(m_members.at(entry - 1)))
            return entry - 1;
    }
}

qsizetype JsonObjectView::scan(QStringView key) const
{
    const qsizetype count = m_members.size();
    const auto sameAt = [this, key](qsizetype m) {
        const Member& member = m_members.at(m);
        return sameAsciiKey(member.key, member.size, key);
    };
    if (m_repeatedKey) {
        for (qsizetype m = count - 1; m >= 0; --m) {
            if (sameAt(m))
                return m;
        }
        return -1;
    }
    // Each key is there once: the one after the last found, then the rest in turn.
    for (qsizetype n = 0, m = m_next; n < count; ++n, m = m + 1 == count ? 0 : m + 1) {
        if (sameAt(m))
            return m;
    }
    return -1;
}

qsizetype JsonObjectView::find(QStringView key) const
{
    if (m_slots.isEmpty()) {
        const qsizetype found = scan(key);
        if (found >= 0)
            m_next = found + 1 == m_members.size() ? 0 : found + 1;
        else if (!isAscii(key))
            return findUtf8(key.toUtf8()); // a key beyond ASCII: compared as UTF-8 bytes
        return found;
    }
    if (!isAscii(key))
        return findUtf8(key.toUtf8());
    const auto size = static_cast<quint32>(key.size());
    const quint32 hash = size == 0 ? 0
                                   : keyHash(size, key[0].unicode(), key[size / 2].unicode(),
                                             key[size - 1].unicode());
    const auto mask = static_cast<quint32>(m_slots.size() - 1);
    for (quint32 slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint32 entry = m_slots.at(slot);
        if (entry == 0)
            return -1;
        const Member& member = m_members.at(entry - 1);
        if (sameAsciiKey(member.key, member.size, key))
            return entry - 1;
    }
}

JsonView JsonObjectView::value(QStringView key) const
{
    if (!m_dom.document)
        return JsonView(m_object.value(key));
    const qsizetype found = find(key);
    if (found < 0)
        return JsonView();
    return JsonView(domAt(m_dom, m_members.at(found).index));
}

// ---- JsonArrayCursor ---------------------------------------------------------------------

JsonArrayCursor::JsonArrayCursor(const JsonView& array)
{
    if (const QJsonValue* value = array.qjson()) {
        m_array = value->toArray();
        m_size = m_array.size();
        return;
    }
    const JsonDetail::DomValue* dom = array.dom();
    if (!dom)
        return;
    const tape_ref start = tapeOf(*dom);
    if (start.tape_ref_type() != tape_type::START_ARRAY)
        return;
    // The count saturates for very long arrays; it only sizes reservations.
    m_size = start.scope_count();
    m_dom = domAt(*dom, start.json_index + 1);
    m_end = start.matching_brace_index() - 1;
}

bool JsonArrayCursor::next(JsonView& element)
{
    if (m_dom.document) {
        if (m_dom.index >= m_end)
            return false;
        element = JsonView(m_dom);
        m_dom.index = tapeOf(m_dom).after_element();
        ++m_next;
        return true;
    }
    if (m_next >= m_size)
        return false;
    element = JsonView(m_array.at(m_next++));
    return true;
}

// ---- ParsedText --------------------------------------------------------------------------

struct Json::ParsedText::Impl
{
    ~Impl()
    {
        if (borrowed)
            threadDocument().inUse = false;
    }

    // The thread's kept document, or own.
    simdjson::dom::document* document = nullptr;
    simdjson::dom::document own;
    bool borrowed = false;
    bool needsQtReading = false;
    bool ok = false;
};

void Json::preferHugePages([[maybe_unused]] void* buffer, [[maybe_unused]] qsizetype bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr quintptr huge = quintptr(2) << 20;
    const auto begin = reinterpret_cast<quintptr>(buffer);
    const quintptr from = (begin + huge - 1) & ~(huge - 1);
    const quintptr to = (begin + quintptr(std::max<qsizetype>(bytes, 0))) & ~(huge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

bool Json::splitArrayOfObjects(QByteArrayView text, qsizetype runBytes,
                               std::vector<ElementRun>& runs)
{
    runs.clear();
    const char* const t = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto skipSpace = [t, n, &i] {
        while (i < n && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t'))
            ++i;
    };
    skipSpace();
    if (i >= n || t[i] != '[')
        return false;
    ++i;
    skipSpace();
    if (i < n && t[i] == ']') {
        ++i;
        skipSpace();
        return i == n;
    }
    ElementRun run{i, i, 0};
    for (;;) {
        if (i >= n || t[i] != '{')
            return false;
        // To the brace that closes this one, strings skipped whole.
        qsizetype depth = 0;
        for (;;) {
            if (i >= n)
                return false;
            const char c = t[i++];
            if (c == '"') {
                // To the next quote not escaped: one preceded by an even run of backslashes.
                for (;;) {
                    const void* quote = std::memchr(t + i, '"', std::size_t(n - i));
                    if (!quote)
                        return false;
                    const qsizetype at = static_cast<const char*>(quote) - t;
                    qsizetype slashes = 0;
                    while (at - slashes > i && t[at - slashes - 1] == '\\')
                        ++slashes;
                    i = at + 1;
                    if (slashes % 2 == 0)
                        break;
                }
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                break;
            }
        }
        ++run.count;
        run.to = i;
        skipSpace();
        if (i >= n)
            return false;
        if (t[i] == ']') {
            runs.push_back(run);
            ++i;
            skipSpace();
            return i == n;
        }
        if (t[i] != ',')
            return false;
        ++i;
        skipSpace();
        if (run.to - run.from >= runBytes) {
            runs.push_back(run);
            run = ElementRun{i, i, 0};
        }
    }
}

Json::ParsedText::ParsedText(const QByteArray& bytes, TextEnd end)
    : m_impl(std::make_unique<Impl>())
{
    // In place when the allocation already has room after the end (store files are read that
    // way) or the caller vouches for readable bytes there; otherwise simdjson copies the text
    // into a padded buffer. data_ptr() does not detach.
    const bool padded =
        end == TextEnd::readablePadding
        || const_cast<QByteArray&>(bytes).data_ptr().freeSpaceAtEnd() >= Json::parsePadding;
    const auto size = static_cast<std::size_t>(bytes.size());
    const bool reused = size <= reusedParserLimit;
    std::optional<simdjson::dom::parser> own;
    simdjson::dom::parser& parser = reused ? threadParser() : own.emplace();
    m_impl->document = &m_impl->own;
    if (ThreadDocument& kept = threadDocument(); reused && !kept.inUse) {
        kept.inUse = true;
        m_impl->borrowed = true;
        m_impl->document = &kept.document;
    }
    if (!reused && m_impl->own.allocate(size) == simdjson::SUCCESS) {
        // A large text's own document is filled once: its tape and strings come in huge pages
        // where offered. The lengths are those simdjson allocates at least.
        Json::preferHugePages(m_impl->own.tape.get(),
                              qsizetype(size) * qsizetype(sizeof(uint64_t)));
        Json::preferHugePages(m_impl->own.string_buf.get(), qsizetype(size));
    }
    simdjson::dom::element root;
    if (parser.parse_into_document(*m_impl->document, bytes.constData(), size, !padded).get(root)
        != simdjson::SUCCESS)
        return;
    m_impl->ok = root.is_array() || root.is_object();
    m_impl->needsQtReading = m_impl->ok && holdsDoubleZero(*m_impl->document);
}

Json::ParsedText::~ParsedText() = default;

bool Json::ParsedText::ok() const
{
    return m_impl->ok;
}

JsonView Json::ParsedText::root() const
{
    if (!m_impl->ok)
        return JsonView();
    // The document's first value sits after the root word.
    return JsonView(JsonDetail::DomValue{m_impl->document, 1});
}

bool Json::ParsedText::needsQtReading() const
{
    return m_impl->needsQtReading;
}
