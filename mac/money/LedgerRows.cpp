/*
 * Lays a ledger out as a list of slots, each a month heading or an entry, and answers searches
 * over it. The constructor settles days, months and slot positions; row texts, search keys and the
 * check for repeated ids are made on first use and kept. A search runs from matching(), which
 * gives entry positions, to slotsOf(), which adds the headings those entries need, and LedgerRows
 * then pairs such a slot list with its table. The caches are filled inside const methods without a
 * lock, so a table belongs to one thread at a time.
 */
#include "money/LedgerRows.h"

#include "money/MoneyFormat.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A heading's id is derived from this and its title, so the same month keeps its id when the table
// is built again. Another value here would change the id of every heading.
const QUuid monthNamespace = QUuid(u"6f1b8f52-3c0a-4d6e-9a55-0d7c1f3b2a10"_s);

// Ends each part of a search key. A lone low surrogate: a search without surrogates, the only
// kind the keys are read for, cannot match across it.
constexpr char16_t keyBreak = 0xDFFF;

// matching() uses this to choose between the folded keys and the texts themselves.
bool hasSurrogates(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// Case folded unit by unit as QString's case-insensitive search compares text outside
// surrogates; surrogates are copied, since a search holding one reads the texts themselves.
// Writes text.size() units at out.
char16_t* fold(QStringView text, char16_t* out)
{
    // One unit goes out for each unit in, which lets callers size the target from the text's
    // length beforehand.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            *out++ = u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
        else if (c.isSurrogate())
            *out++ = u;
        else
            *out++ = char16_t(QChar::toCaseFolded(char32_t(u)));
    }
    return out;
}

void appendFolded(std::vector<char16_t>& keys, QStringView text)
{
    const std::size_t at = keys.size();
    keys.resize(at + std::size_t(text.size()));
    // The pointer is taken after the resize, which may have moved the keys.
    fold(text, keys.data() + at);
}

QString folded(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    fold(text, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

// Finds a needle in UTF-16 text by Horspool's rule, skipping on the low byte of the unit
// under the needle's end: units that share a byte share the shortest skip any of them allows.
class Finder
{
public:
    explicit Finder(QStringView needle)
        : m_needle(needle)
    {
        const qsizetype m = needle.size();
        const auto longest = qsizetype(std::numeric_limits<quint16>::max());
        // A unit absent from the needle allows a skip of its whole length, capped at what a
        // quint16 holds. A smaller skip is merely slower, while one too large would miss matches.
        m_skip.fill(quint16(std::min(m, longest)));
        // The needle's last unit is left out, or its skip would be 0. Later units overwrite
        // earlier ones with smaller skips: in "acme", a gives 3, c gives 2, m gives 1, and
        // everything else, e included, gives 4. Starting at m - longest keeps each value within a
        // quint16.
        for (qsizetype i = std::max<qsizetype>(0, m - longest); i + 1 < m; ++i)
            m_skip[needle[i].unicode() & 0xff] = quint16(m - 1 - i);
    }

    // Where the needle first starts in [from, end), or end.
    const char16_t* find(const char16_t* from, const char16_t* end) const
    {
        // The needle must hold at least one unit, since its last one is read below.
        const qsizetype m = m_needle.size();
        if (m == 1) {
            const qsizetype at = QStringView(from, end - from).indexOf(m_needle.front());
            return at < 0 ? end : from + at;
        }
        const char16_t* const needle = m_needle.utf16();
        const char16_t last = needle[m - 1];
        for (const char16_t* p = from; end - p >= m;) {
            const char16_t u = p[m - 1];
            // The last unit is compared first, as it has been read for the skip anyway; the rest
            // is compared only when it agrees.
            if (u == last && std::equal(needle, needle + m - 1, p))
                return p;
            p += m_skip[u & 0xff];
        }
        return end;
    }

private:
    // Only a view: the text passed in must outlive the finder.
    QStringView m_needle;
    std::array<quint16, 256> m_skip{};
};

} // namespace

LedgerRowTable::LedgerRowTable(const Ledger& ledger, const MoneyCalendar& calendar,
                               const QString& symbol, QDate today)
    : m_ledger(ledger)
    , m_locale(calendar.locale)
    , m_symbol(symbol)
    , m_today(today)
{
    const auto n = std::size_t(ledger.size());
    m_dayOfEntry.reserve(n);
    m_monthOfEntry.reserve(n);
    // Months are grouped by their heading, in the order of their first entry; the ledger is
    // newest first, so each month's entries come together and most entries are in the month
    // of the one before.
    DayLookup days(calendar.zone);
    QHash<qint64, qint32> monthOfKey;
    QHash<QString, qint32> monthOfTitle;
    std::vector<qint32> counts;
    qint64 lastKey = std::numeric_limits<qint64>::min();
    qint32 lastMonth = -1;
    QDate lastDay;
    for (const LedgerEntry& entry : ledger) {
        const QDate day = days.dayOf(entry.date);
        m_dayOfEntry.push_back(day);
        // The same day means the same month, so the lookups are passed over. The test on lastMonth
        // keeps the first entry out, whose day could equal the null lastDay when it is invalid.
        if (day == lastDay && lastMonth >= 0) {
            m_monthOfEntry.push_back(lastMonth);
            ++counts[std::size_t(lastMonth)];
            continue;
        }
        lastDay = day;
        // Months are numbered 1 to 12, so neighbours never share a key: December 2025 gives 24312
        // and January 2026 gives 24313.
        const qint64 key = qint64(day.year()) * 12 + day.month();
        if (key != lastKey) {
            auto month = monthOfKey.find(key);
            if (month == monthOfKey.end()) {
                const QString title = m_locale.toString(day, u"MMMM yyyy"_s);
                // Two keys whose titles read the same share one heading; separate headings would
                // carry the same id, as the id is made from the title.
                auto titled = monthOfTitle.find(title);
                if (titled == monthOfTitle.end()) {
                    titled = monthOfTitle.insert(title, qint32(m_headings.size()));
                    LedgerListRow heading;
                    heading.kind = LedgerListRow::Kind::header;
                    heading.title = title;
                    heading.id = QUuid::createUuidV5(monthNamespace, title);
                    m_headings.append(heading);
                    counts.push_back(0);
                }
                month = monthOfKey.insert(key, *titled);
            }
            const qint32 next = *month;
            // The month already has entries and another month came in between, so its entries lie
            // apart in the ledger. slotsOf() then has to gather them by month.
            if (next != lastMonth && counts[std::size_t(next)] > 0)
                m_contiguous = false;
            lastKey = key;
            lastMonth = next;
        }
        m_monthOfEntry.push_back(lastMonth);
        ++counts[std::size_t(lastMonth)];
    }

    // Each month's heading, then its entries in ledger order.
    m_headingSlot.resize(counts.size());
    // With months of 2 and 3 entries the headings take slots 0 and 3, the entries start at slots 1
    // and 4, and there are 7 slots in all.
    std::vector<qint32> nextSlot(counts.size());
    qint32 slot = 0;
    for (std::size_t m = 0; m < counts.size(); ++m) {
        m_headingSlot[m] = slot;
        nextSlot[m] = slot + 1;
        slot += 1 + counts[m];
    }
    m_slotItem.resize(std::size_t(slot));
    // The complement is negative even for month 0, where it is -1, so a heading cannot be mistaken
    // for entry 0. Applying it again gives the month back.
    for (std::size_t m = 0; m < counts.size(); ++m)
        m_slotItem[std::size_t(m_headingSlot[m])] = ~qint32(m);
    m_slotOfEntry.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Entries are handed out in ledger order, each taking its month's next free slot, so order
        // within a month is kept.
        const qint32 at = nextSlot[std::size_t(m_monthOfEntry[i])]++;
        m_slotOfEntry[i] = at;
        m_slotItem[std::size_t(at)] = qint32(i);
    }
    // Empty places only; row() fills one when its slot is first asked for.
    m_made.resize(n);
}

LedgerRowTable::~LedgerRowTable() = default;

LedgerListRow LedgerRowTable::makeRow(qint32 i) const
{
    const LedgerEntry& entry = m_ledger.at(i);
    LedgerListRow row;
    row.id = entry.id();
    row.entry = i;
    row.title = entry.title();
    row.subtitle = entry.subtitle().value_or(QString());
    row.isIncome = entry.isIncome;
    // Category, private mark and receipt belong to expenses; other rows keep the defaults.
    if (const Expense* expense = entry.expense()) {
        row.categoryLabel = entry.categoryLabel().value_or(QString());
        row.personal = !expense->isBusinessExpense;
        // Looked up once per ledger, not once per paint.
        if (expense->receiptPath && !expense->receiptPath->isEmpty()
            && QFileInfo::exists(*expense->receiptPath))
            row.receiptPath = expense->receiptPath;
    }
    const QDate day = m_dayOfEntry[std::size_t(i)];
    // The day text depends only on the day, today's date and the locale, and the last two are
    // fixed for the table, so entries of one day share one text.
    auto text = m_dayTexts.find(day);
    if (text == m_dayTexts.end())
        text = m_dayTexts.insert(day, CalendarDays::dayMonthText(day, m_today, m_locale));
    row.dateText = *text;
    // The sign comes from the entry's type, with a true minus sign and not a hyphen for expenses.
    row.amountText =
        (entry.isIncome ? u"+"_s : u"\u2212"_s) + MoneyFormat::formatAmount(entry.amount, m_symbol);
    return row;
}

const LedgerListRow& LedgerRowTable::row(qsizetype slot) const
{
    const qint32 item = m_slotItem[std::size_t(slot)];
    if (item < 0)
        return m_headings.at(~item);
    // Held through a pointer, so the reference returned stays good while other rows are made.
    std::unique_ptr<LedgerListRow>& made = m_made[std::size_t(item)];
    if (!made)
        made = std::make_unique<LedgerListRow>(makeRow(item));
    return *made;
}

QUuid LedgerRowTable::id(qsizetype slot) const
{
    const qint32 item = m_slotItem[std::size_t(slot)];
    // Answered without making the row, which spares its texts and the receipt's file check.
    return item < 0 ? m_headings.at(~item).id : m_ledger.at(item).id();
}

// Compares what the row texts are made from, not the texts, so neither row has to be made. Symbol,
// locale and today's date take part because they differ between tables and change how the same
// entry reads.
bool LedgerRowTable::sameShown(qsizetype slot, const LedgerRowTable& other,
                               qsizetype otherSlot) const
{
    const qint32 item = m_slotItem[std::size_t(slot)];
    const qint32 otherItem = other.m_slotItem[std::size_t(otherSlot)];
    if ((item < 0) != (otherItem < 0))
        return false;
    if (item < 0)
        return m_headings.at(~item) == other.m_headings.at(~otherItem);
    const LedgerEntry& a = m_ledger.at(item);
    const LedgerEntry& b = other.m_ledger.at(otherItem);
    // Written as a negated equality, so a NaN amount counts as changed.
    if (a.isIncome != b.isIncome || !(a.amount == b.amount) || m_symbol != other.m_symbol
        || m_locale != other.m_locale
        || m_dayOfEntry[std::size_t(item)] != other.m_dayOfEntry[std::size_t(otherItem)]
        || CalendarDays::showsYear(m_dayOfEntry[std::size_t(item)], m_today)
               != CalendarDays::showsYear(m_dayOfEntry[std::size_t(item)], other.m_today)
        || a.title() != b.title()
        || a.subtitle().value_or(QString()) != b.subtitle().value_or(QString()))
        return false;
    const Expense* x = a.expense();
    const Expense* y = b.expense();
    if (!x)
        return true;
    // A receipt is looked for again when its row is made, so such a row is never the same.
    const auto hasReceipt = [](const Expense* e) {
        return e->receiptPath && !e->receiptPath->isEmpty();
    };
    return x->category == y->category && x->isBusinessExpense == y->isBusinessExpense
           && !hasReceipt(x) && !hasReceipt(y);
}

// The answer is exact: true when two headings or entries have equal ids. It is worked out once and
// kept.
bool LedgerRowTable::mayRepeatIds() const
{
    if (m_mayRepeatIds)
        return *m_mayRepeatIds;
    // Each id marks one bit of a table small enough to stay in the cache: ids on distinct bits
    // are distinct. Those that share a bit are compared, and a repeat among them is settled
    // over the rows.
    const auto each = [this](const auto& use) {
        for (const LedgerListRow& heading : m_headings)
            use(heading.id);
        for (const LedgerEntry& entry : m_ledger)
            use(entry.id());
    };
    // At least 32 bits per slot keeps chance collisions rare: 1000 slots ask for 32000 bits and
    // get 2^15, or 4 KB. The least is 4096 bits.
    int bits = 12;
    while (bits < 40 && (std::size_t(1) << bits) < m_slotItem.size() * 32)
        ++bits;
    // All 128 bits of the id feed the product, and its top bits pick the position. Equal ids land
    // on the same bit, so a repeat cannot slip through the first pass.
    const auto bitOf = [bits](const QUuid& id) {
        quint64 low = 0;
        for (const uchar byte : id.data4)
            low = low << 8 | byte;
        const quint64 key = (quint64(id.data1) << 32 | quint64(id.data2) << 16 | id.data3) ^ low;
        return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    };
    const std::size_t words = (std::size_t(1) << bits) / 64;
    std::vector<quint64> marked(words);
    std::vector<quint64> shared(words);
    bool anyShared = false;
    each([&](const QUuid& id) {
        const std::size_t bit = bitOf(id);
        const quint64 mask = quint64(1) << (bit % 64);
        quint64& word = marked[bit / 64];
        if (word & mask) {
            // Only the second and later ids on a bit are noticed here, so another walk is needed
            // to collect the first one as well.
            shared[bit / 64] |= mask;
            anyShared = true;
        }
        word |= mask;
    });
    bool repeats = false;
    if (anyShared) {
        std::vector<QUuid> candidates;
        each([&](const QUuid& id) {
            const std::size_t bit = bitOf(id);
            if (shared[bit / 64] & (quint64(1) << (bit % 64)))
                candidates.push_back(id);
        });
        // Sorting brings equal ids side by side, where one pass over neighbours finds them.
        std::sort(candidates.begin(), candidates.end());
        repeats = std::adjacent_find(candidates.begin(), candidates.end()) != candidates.end();
    }
    m_mayRepeatIds = repeats;
    return repeats;
}

std::vector<qint32> LedgerRowTable::allSlots() const
{
    // Slots are numbered in display order, so the full list is simply 0, 1, 2 and on.
    std::vector<qint32> shown(m_slotItem.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = qint32(i);
    return shown;
}

// Entries are expected in ledger order, as matching() returns them; otherwise the branch below
// could show a heading twice.
std::vector<qint32> LedgerRowTable::slotsOf(const std::vector<qint32>& entries) const
{
    std::vector<qint32> shown;
    if (m_contiguous) {
        shown.reserve(entries.size() + m_headings.size());
        qint32 month = -1;
        for (const qint32 entry : entries) {
            const qint32 next = m_monthOfEntry[std::size_t(entry)];
            // A heading is put in only when the month changes, so months without a shown entry get
            // none. With months of 2 and 3 entries, entries 1 and 2 give slots 0, 2, 3, 4.
            if (next != month) {
                shown.push_back(m_headingSlot[std::size_t(next)]);
                month = next;
            }
            shown.push_back(m_slotOfEntry[std::size_t(entry)]);
        }
        return shown;
    }
    // A month whose entries are apart in the ledger: months in the order of their first
    // entry shown, each with all its entries shown.
    std::vector<qint32> order;
    std::vector<std::vector<qint32>> groups(m_headings.size());
    for (const qint32 entry : entries) {
        const qint32 month = m_monthOfEntry[std::size_t(entry)];
        std::vector<qint32>& group = groups[std::size_t(month)];
        // A group is empty only before its month's first shown entry, so each month enters the
        // order once.
        if (group.empty())
            order.push_back(month);
        group.push_back(m_slotOfEntry[std::size_t(entry)]);
    }
    shown.reserve(entries.size() + order.size());
    for (const qint32 month : order) {
        shown.push_back(m_headingSlot[std::size_t(month)]);
        const std::vector<qint32>& group = groups[std::size_t(month)];
        shown.insert(shown.end(), group.begin(), group.end());
    }
    return shown;
}

void LedgerRowTable::makeSearchKeys() const
{
    // Even an empty ledger leaves one start behind, so an empty list means the keys have not been
    // made yet.
    if (!m_keyStart.empty())
        return;
    const std::size_t n = std::size_t(m_ledger.size());
    // One start more than there are entries, so entry i spans from start i to start i + 1 without
    // a special case for the last.
    m_keyStart.reserve(n + 1);
    m_keys.reserve(n * 48);
    for (const LedgerEntry& entry : m_ledger) {
        // Every entry adds at least two breaks, so the starts rise strictly and a position belongs
        // to exactly one entry.
        m_keyStart.push_back(qsizetype(m_keys.size()));
        if (const Invoice* invoice = entry.invoice()) {
            appendFolded(m_keys, invoice->clientName);
            // Keeps a search from matching the end of the title together with the start of the
            // text after it.
            m_keys.push_back(keyBreak);
            if (!invoice->lineItems.isEmpty())
                appendFolded(m_keys, invoice->lineItems.first().description);
        } else if (const Expense* expense = entry.expense()) {
            appendFolded(m_keys, expense->title);
            m_keys.push_back(keyBreak);
            if (expense->notes)
                appendFolded(m_keys, *expense->notes);
        } else if (entry.statementLine()) {
            appendFolded(m_keys, entry.title());
            m_keys.push_back(keyBreak);
            appendFolded(m_keys, entry.subtitle().value_or(QString()));
        } else {
            m_keys.push_back(keyBreak);
        }
        // Closes the entry, so a match cannot run on into the next one when the keys are searched
        // as one block.
        m_keys.push_back(keyBreak);
    }
    m_keyStart.push_back(qsizetype(m_keys.size()));
}

// Gives the entries that hold the search text, in ledger order. The reference is to the kept
// result, which the next different search overwrites.
const std::vector<qint32>& LedgerRowTable::matching(const QString& search) const
{
    if (hasSurrogates(search)) {
        // Qt pairs surrogates its own way; such a search reads the texts as before.
        m_lastSearch.clear();
        m_lastMatches.clear();
        for (qsizetype i = 0; i < m_ledger.size(); ++i) {
            const LedgerEntry& entry = m_ledger.at(i);
            if (entry.title().contains(search, Qt::CaseInsensitive)
                || entry.subtitle().value_or(QString()).contains(search, Qt::CaseInsensitive))
                m_lastMatches.push_back(qint32(i));
        }
        return m_lastMatches;
    }
    const QString needle = folded(search);
    if (needle == m_lastSearch)
        return m_lastMatches;
    makeSearchKeys();
    const Finder finder(needle);
    const char16_t* const keys = m_keys.data();
    std::vector<qint32> found;
    // Typing one more letter, say from "ac" to "acm", therefore rereads only the entries found
    // last time.
    if (!m_lastSearch.isEmpty() && needle.contains(m_lastSearch)) {
        // Every match of a longer search is a match of the one it holds.
        for (const qint32 entry : m_lastMatches) {
            const char16_t* const end = keys + m_keyStart[std::size_t(entry) + 1];
            if (finder.find(keys + m_keyStart[std::size_t(entry)], end) != end)
                found.push_back(entry);
        }
    } else {
        // One pass over all keys together, not one per entry, so the finder can skip across the
        // boundaries between them.
        const char16_t* const end = keys + m_keys.size();
        std::size_t entry = 0;
        for (const char16_t* from = keys;;) {
            const char16_t* const hit = finder.find(from, end);
            if (hit == end)
                break;
            const qsizetype at = hit - keys;
            // The last start at or before the hit names its entry: with starts 0, 10, 25 a hit at
            // 12 is entry 1. Hits only move forward, so the lookup begins at the entry found
            // before.
            entry = std::size_t(std::upper_bound(m_keyStart.begin() + qsizetype(entry),
                                                 m_keyStart.end(), at)
                                - m_keyStart.begin())
                    - 1;
            found.push_back(qint32(entry));
            // Goes on at the next entry, so one that holds the text several times is listed once.
            from = keys + m_keyStart[entry + 1];
        }
    }
    // Search and matches are replaced together, since the next call trusts that they belong to
    // each other.
    m_lastSearch = needle;
    m_lastMatches = std::move(found);
    return m_lastMatches;
}

// The slot list becomes shared and constant, so copies of these rows refer to one list and one
// table.
LedgerRows::LedgerRows(std::shared_ptr<const LedgerRowTable> table, std::vector<qint32> shown)
    : m_table(std::move(table))
    , m_slots(std::make_shared<const std::vector<qint32>>(std::move(shown)))
{}

LedgerRows::const_iterator LedgerRows::begin() const
{
    // The iterator holds plain pointers into the table and the slot list, so it is good only while
    // something still owns both.
    return m_slots ? const_iterator(m_table.get(), m_slots->data()) : const_iterator();
}

LedgerRows::const_iterator LedgerRows::end() const
{
    // Without a slot list this gives the same default iterator as begin(); the two have to stay
    // alike.
    return m_slots ? const_iterator(m_table.get(), m_slots->data() + m_slots->size())
                   : const_iterator();
}

const std::vector<qint32>& LedgerRows::shownSlots() const
{
    // Gives the reference something lasting to refer to when there is no slot list.
    static const std::vector<qint32> none;
    return m_slots ? *m_slots : none;
}
