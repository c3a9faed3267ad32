#include "assistant/WrenTagParser.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenPhrases.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace WrenService {

namespace {

using A = WrenAction;

// ICU semantics: case-insensitive, and \s takes every Unicode white space.
QRegularExpression tagPattern(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
}

using Built = std::variant<A, WrenRefusal>;

const WrenRefusal notUnderstood{};

// The fields of one tag, split at "|" and trimmed of spaces and tabs.
class Fields
{
public:
    Fields(QStringList fields, const WrenCalendar& calendar)
        : m_fields(std::move(fields))
        , m_calendar(calendar)
    {}

    qsizetype size() const { return m_fields.size(); }
    QString at(qsizetype i) const { return i < m_fields.size() ? m_fields.at(i) : QString(); }
    // Absent when the field is missing or empty.
    std::optional<QString> optional(qsizetype i) const
    {
        const QString text = at(i);
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    std::optional<Date> date(qsizetype i) { return check(i, parseDate(optional(i), m_calendar)); }
    std::optional<Date> time(qsizetype i) { return check(i, parseTime(optional(i), m_calendar)); }
    std::optional<InvoiceDueInstruction> due(qsizetype i)
    {
        return check(i, parseInvoiceDueInstruction(optional(i), m_calendar));
    }
    // The action, or the refusal of the first date, time or term that did not read.
    Built made(A action) const
    {
        if (m_unread)
            return WrenRefusal{WrenRefusal::Reason::unreadableDate, *m_unread};
        return action;
    }

private:
    template <typename T>
    std::optional<T> check(qsizetype i, std::optional<T> read)
    {
        if (!m_unread && givenButUnread(optional(i), read))
            m_unread = at(i);
        return read;
    }

    QStringList m_fields;
    const WrenCalendar& m_calendar;
    std::optional<QString> m_unread;
};

// The amount of an invoice tag's field, or why it makes none.
std::variant<double, WrenRefusal> invoiceAmount(const QString& field, const ReplyContext& context)
{
    const std::optional<double> amount = parseAmount(field, context.currencySymbol);
    if (!amount)
        return WrenRefusal{WrenRefusal::Reason::unreadableAmount, field};
    if (!std::isfinite(*amount) || !(*amount > 0.0))
        return notUnderstood;
    return *amount;
}

// "client | amount | description | due", then the offline reader's longer readings, three
// fields each: "client | amount or nothing | description".
Built createInvoice(Fields& f, const ReplyContext& context)
{
    const QString client = f.at(0);
    if (client.isEmpty() || (f.size() > 4 && (f.size() - 4) % 3 != 0))
        return notUnderstood;
    const std::variant<double, WrenRefusal> amount = invoiceAmount(f.at(1), context);
    if (const auto* refused = std::get_if<WrenRefusal>(&amount))
        return *refused;
    A::CreateInvoice invoice{client, std::get<double>(amount), f.optional(2), f.due(3)};
    for (qsizetype i = 4; i < f.size(); i += 3) {
        A::LongerClient longer{f.at(i), std::nullopt, f.optional(i + 2)};
        if (longer.client.isEmpty())
            return notUnderstood;
        if (f.optional(i + 1)) {
            const std::variant<double, WrenRefusal> more = invoiceAmount(f.at(i + 1), context);
            if (const auto* refused = std::get_if<WrenRefusal>(&more))
                return *refused;
            longer.amount = std::get<double>(more);
        }
        invoice.longerClients.append(std::move(longer));
    }
    return f.made(A{std::move(invoice)});
}

// One kind of tag: its name, how many fields it takes, and how they make its action.
struct Tag
{
    QStringView name;
    qsizetype minFields;
    qsizetype maxFields;
    // Only the first tag of the kind in a reply acts.
    bool firstOnly;
    std::function<Built(Fields&)> build;
};

// The single search text of a tag; an empty one makes no action.
template <typename Payload>
Built lookupTag(Fields& f)
{
    if (f.at(0).isEmpty())
        return notUnderstood;
    return A{Payload{f.at(0)}};
}

template <typename Payload>
Tag singleTag(QStringView name)
{
    return Tag{name, 1, 1, false, &lookupTag<Payload>};
}

// A search text, and the offline reader's note after it, when there is one, of the words to look
// up when no record's exact name is the text (none: ask which).
template <typename Payload>
Built notedLookupTag(Fields& f)
{
    if (f.at(0).isEmpty())
        return notUnderstood;
    Payload payload{f.at(0)};
    if (f.size() > 1)
        payload.otherwise = f.at(1);
    return A{std::move(payload)};
}

template <typename Payload>
Tag notedTag(QStringView name)
{
    return Tag{name, 1, 2, false, &notedLookupTag<Payload>};
}

// Where the document body blocks stand; a tag inside one is the document's text.
struct Blocks
{
    struct Span
    {
        qsizetype start;
        qsizetype end;
    };
    QList<Span> spans;
    // The first block: its whole text and its body.
    std::optional<QString> firstText;
    QString firstBody;

    explicit Blocks(const QString& reply)
    {
        static const QRegularExpression block =
            tagPattern(u"\\[DOC_CONTENT\\]([\\s\\S]*?)\\[\\/DOC_CONTENT\\]"_s);
        QRegularExpressionMatchIterator it = block.globalMatch(reply);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (!firstText) {
                firstText = m.captured(0);
                firstBody = TextFolding::trimWhitespaceAndNewlines(
                    extractGroup(m, 1, reply).value_or(QString()));
            }
            spans.append({m.capturedStart(0), m.capturedEnd(0)});
        }
    }

    bool contains(qsizetype position) const
    {
        for (const Span& span : spans) {
            if (position >= span.start && position < span.end)
                return true;
        }
        return false;
    }
};

// A match of pattern right at position at, read over a bounded head: tag openings are short,
// and a long line must not be read again for each bracket on it.
QRegularExpressionMatch matchAt(const QRegularExpression& pattern, const QString& text,
                                qsizetype at)
{
    constexpr qsizetype head = 256;
    return pattern.match(QStringView(text).sliced(at, std::min(head, text.size() - at)), 0,
                         QRegularExpression::NormalMatch,
                         QRegularExpression::AnchorAtOffsetMatchOption);
}

// The brackets of a reply, read once: where each one closes on its own line, whether it holds
// another, and how many shaped as tags (or nearly) stand before each position.
struct Brackets
{
    std::vector<qsizetype> closing; // by the position of "[": its "]", or -1
    std::vector<bool> holds;
    std::vector<qsizetype> tagsBefore;

    template <typename TagLike>
    Brackets(const QString& text, TagLike isTagLike)
        : closing(std::size_t(text.size()), -1)
        , holds(std::size_t(text.size()), false)
        , tagsBefore(std::size_t(text.size()) + 1, 0)
    {
        std::vector<qsizetype> open;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const auto at = std::size_t(i);
            tagsBefore[at + 1] = tagsBefore[at];
            if (c == u'\n' || c == u'\r') {
                open.clear();
            } else if (c == u'[') {
                if (!open.empty())
                    holds[std::size_t(open.back())] = true;
                open.push_back(i);
                if (isTagLike(i))
                    ++tagsBefore[at + 1];
            } else if (c == u']' && !open.empty()) {
                closing[std::size_t(open.back())] = i;
                open.pop_back();
            }
        }
    }

    // Tags or near misses between from and to, both included.
    bool tagsWithin(qsizetype from, qsizetype to) const
    {
        return tagsBefore[std::size_t(to) + 1] > tagsBefore[std::size_t(from)];
    }
};

// A known kind written nearly as its tag: blanks after the bracket or before the colon, the
// words apart ("[ DELETE_TASK:", "[delete task:", "[MARK-PAID :").
bool nearMissOf(const QString& text, qsizetype start, const Tag* tags, qsizetype kinds)
{
    static const QRegularExpression near(u"\\[\\s*([A-Za-z]+(?:[\\s_\\-]+[A-Za-z]+)*)\\s*:"_s,
                                         QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = matchAt(near, text, start);
    if (!m.hasMatch())
        return false;
    QString letters;
    for (const QChar c : m.capturedView(1)) {
        if (c.isLetter())
            letters += c.toUpper();
    }
    for (qsizetype i = 0; i < kinds; ++i) {
        if (QString(tags[i].name.toString()).remove(u'_') == letters)
            return true;
    }
    return false;
}

// The start of a kind cut short by a bracket: "[CREATE_[".
bool fragmentAt(const QString& text, qsizetype start)
{
    static const QRegularExpression piece(u"\\[\\s*[A-Za-z]+_+(?:[A-Za-z]+_+)*\\["_s);
    return matchAt(piece, text, start).hasMatch();
}

} // namespace

std::optional<QString> extractGroup(const QRegularExpressionMatch& match, int index,
                                    const QString& text)
{
    if (index < 0 || index > match.lastCapturedIndex() || match.capturedStart(index) < 0)
        return std::nullopt;
    return text.mid(match.capturedStart(index), match.capturedLength(index));
}

WrenResponse parseActions(const QString& reply, const WrenCalendar& calendar,
                          const ReplyContext& context)
{
    if (std::optional<WrenResponse> functionCalls =
            parseJSONFunctionCalls(reply, calendar, context))
        return *std::move(functionCalls);
    return parseMessage(reply, calendar, context);
}

WrenResponse parseMessage(const QString& reply, const WrenCalendar& calendar,
                          const ReplyContext& context)
{
    const Blocks blocks(reply);
    bool bodyTaken = false;
    const auto body = [&] {
        bodyTaken = bodyTaken || blocks.firstText.has_value();
        return blocks.firstBody;
    };

    const Tag tags[] = {
        {u"CREATE_TASK", 1, 4, false,
         [](Fields& f) -> Built {
             if (f.at(0).isEmpty())
                 return notUnderstood;
             const std::optional<Date> date = f.date(1);
             const std::optional<Date> time = f.time(2);
             return f.made(A{A::CreateTask{f.at(0), date, time, f.optional(3)}});
         }},
        {u"CREATE_DOC", 1, 2, true,
         [&](Fields& f) -> Built {
             if (f.at(0).isEmpty())
                 return notUnderstood;
             return A{A::CreateDocument{f.at(0), body(), f.size() > 1 ? f.at(1) : u"doc"_s}};
         }},
        {u"UPDATE_DOC", 1, 1, true,
         [&](Fields& f) -> Built {
             if (f.at(0).isEmpty())
                 return notUnderstood;
             // An update without a body would empty the document.
             const QString content = body();
             if (content.isEmpty())
                 return WrenRefusal{WrenRefusal::Reason::missingBody, f.at(0)};
             return A{A::UpdateDocument{f.at(0), content}};
         }},
        {u"CREATE_INVOICE", 2, std::numeric_limits<qsizetype>::max(), false,
         [&](Fields& f) {
             return createInvoice(f, context);
         }},
        {u"CREATE_CLIENT", 1, 3, false,
         [](Fields& f) -> Built {
             if (f.at(0).isEmpty())
                 return notUnderstood;
             return A{A::CreateClient{f.at(0), f.optional(1), f.optional(2)}};
         }},
        {u"CREATE_PROJECT", 1, 2, false,
         [](Fields& f) -> Built {
             if (f.at(0).isEmpty())
                 return notUnderstood;
             return A{A::CreateProject{f.at(0), f.optional(1)}};
         }},
        notedTag<A::CompleteTask>(u"COMPLETE_TASK"),
        singleTag<A::MarkInvoicePaid>(u"MARK_PAID"),
        {u"UPDATE_TASK", 1, 4, false,
         [](Fields& f) -> Built {
             if (f.at(0).isEmpty())
                 return notUnderstood;
             const std::optional<Date> date = f.date(1);
             const std::optional<Date> time = f.time(2);
             A::UpdateTask update{f.at(0), date, time};
             if (f.size() > 3)
                 update.otherwise = f.at(3);
             return f.made(A{std::move(update)});
         }},
        notedTag<A::DeleteTask>(u"DELETE_TASK"),
        notedTag<A::DeleteProject>(u"DELETE_PROJECT"),
    };
    constexpr qsizetype kinds = sizeof(tags) / sizeof(tags[0]);

    // Anything shaped like a tag's opening: a bracket, a word with an underscore, a colon. A
    // tag is read only whole: its fields hold no bracket and no line break, so two tags never
    // run into one.
    static const QRegularExpression opening(u"\\[([A-Za-z]+(?:_[A-Za-z]+)+):"_s);
    const auto isOpening = [&](qsizetype at) {
        return matchAt(opening, reply, at).hasMatch();
    };
    const auto isNearMiss = [&](qsizetype at) {
        return !isOpening(at) && nearMissOf(reply, at, tags, kinds);
    };
    const Brackets brackets(reply, [&](qsizetype at) { return isOpening(at) || isNearMiss(at); });
    const QuotedData quoted(context.sentData);
    // In the reply's order: a later tag may act on what an earlier one made.
    QList<A> actions;
    QList<WrenRefusal> refusals;
    QList<bool> seen(kinds, false);
    QString message;
    qsizetype copied = 0;
    for (qsizetype start = reply.indexOf(u'['); start >= 0;
         start = reply.indexOf(u'[', start + 1)) {
        if (start < copied || blocks.contains(start))
            continue;
        // A bracket that holds a tag, or the pieces of one, is no tag at all: nothing in it
        // acts, and none of it is shown.
        const qsizetype close = brackets.closing[std::size_t(start)];
        const bool nested = brackets.holds[std::size_t(start)];
        if (close >= 0
            && (nested ? fragmentAt(reply, start) || brackets.tagsWithin(start, close)
                       : isNearMiss(start))) {
            refusals.append(WrenRefusal{WrenRefusal::Reason::malformed, {}});
            message += reply.sliced(copied, start - copied);
            copied = close + 1;
            continue;
        }
        if (close < 0 && isNearMiss(start)) {
            refusals.append(WrenRefusal{WrenRefusal::Reason::malformed, {}});
            continue;
        }
        const QRegularExpressionMatch m = matchAt(opening, reply, start);
        if (!m.hasMatch())
            continue;
        const qsizetype fieldsStart = start + m.capturedEnd(0);
        qsizetype end = fieldsStart;
        while (end < reply.size() && reply.at(end) != u']' && reply.at(end) != u'['
               && reply.at(end) != u'\n' && reply.at(end) != u'\r')
            ++end;
        const bool closed = end < reply.size() && reply.at(end) == u']';
        const QString kind = m.captured(1).toUpper();
        qsizetype index = 0;
        while (index < kinds && tags[index].name != kind)
            ++index;
        // A tag that repeats sent data still acts when the user's own words ask for it.
        if (closed && quoted.contains(QStringView(reply).sliced(start, end + 1 - start))
            && !userAsks(
                kind, QStringView(reply).sliced(fieldsStart, end - fieldsStart).split(u'|').first(),
                context.userText)) {
            // The user's own text, shown back: never an instruction.
            refusals.append(WrenRefusal{WrenRefusal::Reason::quoted, {}});
        } else if (!closed || index == kinds) {
            refusals.append(notUnderstood);
            if (!closed)
                continue;
        } else {
            const Tag& tag = tags[index];
            QStringList split = reply.sliced(fieldsStart, end - fieldsStart).split(u'|');
            for (QString& field : split)
                field = TextFolding::trimSpacesAndTabs(field);
            Fields fields(split, calendar);
            if (split.size() < tag.minFields || split.size() > tag.maxFields
                || (tag.firstOnly && seen[index])) {
                refusals.append(notUnderstood);
            } else {
                Built built = tag.build(fields);
                if (auto* action = std::get_if<A>(&built))
                    actions.append(std::move(*action));
                else
                    refusals.append(std::get<WrenRefusal>(std::move(built)));
            }
            seen[index] = true;
        }
        // A whole tag leaves the text, known or not.
        message += reply.sliced(copied, start - copied);
        copied = end + 1;
    }
    message += reply.sliced(copied);
    if (bodyTaken)
        message.remove(*blocks.firstText, Qt::CaseSensitive);

    message = TextFolding::trimWhitespaceAndNewlines(message);
    message.replace(u"\n\n\n"_s, u"\n\n"_s);
    return WrenResponse{message, actions, refusals};
}

} // namespace WrenService
