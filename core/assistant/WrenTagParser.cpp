#include "assistant/WrenTagParser.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenPhrases.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <variant>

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

Built createInvoice(Fields& f)
{
    const QString client = f.at(0);
    static const QRegularExpression currencySigns(u"[£$€]"_s);
    const QString amountText = f.at(1).remove(currencySigns).remove(u',');
    const double amount = parseAmountNumber(amountText).value_or(0.0);
    if (client.isEmpty() || !std::isfinite(amount) || !(amount > 0.0))
        return notUnderstood;
    const std::optional<InvoiceDueInstruction> due = f.due(3);
    return f.made(A{A::CreateInvoice{client, amount, f.optional(2), due}});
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

} // namespace

std::optional<QString> extractGroup(const QRegularExpressionMatch& match, int index,
                                    const QString& text)
{
    if (index < 0 || index > match.lastCapturedIndex() || match.capturedStart(index) < 0)
        return std::nullopt;
    return text.mid(match.capturedStart(index), match.capturedLength(index));
}

WrenResponse parseActions(const QString& reply, const WrenCalendar& calendar)
{
    if (std::optional<WrenResponse> functionCalls = parseJSONFunctionCalls(reply, calendar))
        return *std::move(functionCalls);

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
        {u"CREATE_INVOICE", 2, 4, false, &createInvoice},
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
        singleTag<A::CompleteTask>(u"COMPLETE_TASK"),
        singleTag<A::MarkInvoicePaid>(u"MARK_PAID"),
        {u"UPDATE_TASK", 1, 3, false,
         [](Fields& f) -> Built {
             if (f.at(0).isEmpty())
                 return notUnderstood;
             const std::optional<Date> date = f.date(1);
             const std::optional<Date> time = f.time(2);
             return f.made(A{A::UpdateTask{f.at(0), date, time}});
         }},
        singleTag<A::DeleteTask>(u"DELETE_TASK"),
        singleTag<A::DeleteProject>(u"DELETE_PROJECT"),
    };
    constexpr qsizetype kinds = sizeof(tags) / sizeof(tags[0]);

    // Anything shaped like a tag's opening: a bracket, a word with an underscore, a colon. A
    // tag is read only whole: its fields hold no bracket and no line break, so two tags never
    // run into one.
    static const QRegularExpression opening(u"\\[([A-Za-z]+(?:_[A-Za-z]+)+):"_s);
    // In the reply's order: a later tag may act on what an earlier one made.
    QList<A> actions;
    QList<WrenRefusal> refusals;
    QList<bool> seen(kinds, false);
    QString message;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = opening.globalMatch(reply);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart(0);
        if (start < copied || blocks.contains(start))
            continue;
        qsizetype end = m.capturedEnd(0);
        while (end < reply.size() && reply.at(end) != u']' && reply.at(end) != u'['
               && reply.at(end) != u'\n' && reply.at(end) != u'\r')
            ++end;
        const bool closed = end < reply.size() && reply.at(end) == u']';
        const QString kind = m.captured(1).toUpper();
        qsizetype index = 0;
        while (index < kinds && tags[index].name != kind)
            ++index;
        if (!closed || index == kinds) {
            refusals.append(notUnderstood);
            if (!closed)
                continue;
        } else {
            const Tag& tag = tags[index];
            QStringList split = reply.sliced(m.capturedEnd(0), end - m.capturedEnd(0)).split(u'|');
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
