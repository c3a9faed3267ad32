#include "assistant/WrenTagParser.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenPhrases.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>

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

// A tag field: the group's text with spaces and tabs trimmed (line breaks stay).
std::optional<QString> field(const QRegularExpressionMatch& m, int index, const QString& text)
{
    const std::optional<QString> group = extractGroup(m, index, text);
    if (!group)
        return std::nullopt;
    return TextFolding::trimSpacesAndTabs(*group);
}

std::optional<QString> nonEmpty(std::optional<QString> value)
{
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

// The first document body block of the reply, found once and shared by CREATE_DOC and
// UPDATE_DOC.
class DocumentBody
{
public:
    explicit DocumentBody(const QString& reply)
    {
        static const QRegularExpression block =
            tagPattern(u"\\[DOC_CONTENT\\]([\\s\\S]*?)\\[\\/DOC_CONTENT\\]"_s);
        const QRegularExpressionMatch m = block.match(reply);
        if (m.hasMatch()) {
            m_blockText = m.captured(0);
            m_body = TextFolding::trimWhitespaceAndNewlines(
                extractGroup(m, 1, reply).value_or(QString()));
        }
    }

    // The body (empty without a block); the block leaves the message.
    QString take(QString& message) const
    {
        if (m_blockText)
            message.remove(*m_blockText, Qt::CaseSensitive);
        return m_body;
    }

private:
    std::optional<QString> m_blockText;
    QString m_body;
};

struct Tag
{
    QString pattern;
    bool allMatches;
    // Builds the action of one match, or nothing when its fields break the tag's rules.
    std::function<std::optional<A>(const QRegularExpressionMatch&)> build;
};

std::optional<A> createInvoice(const QRegularExpressionMatch& m, const QString& reply,
                               const WrenCalendar& calendar)
{
    const QString client = field(m, 1, reply).value_or(QString());
    static const QRegularExpression currencySigns(u"[£$€]"_s);
    const QString amountText =
        field(m, 2, reply).value_or(u"0"_s).remove(currencySigns).remove(u',');
    const double amount = parseAmountNumber(amountText).value_or(0.0);
    if (client.isEmpty() || !std::isfinite(amount) || !(amount > 0.0))
        return std::nullopt;
    return A{A::CreateInvoice{client, amount, nonEmpty(field(m, 3, reply)),
                              parseInvoiceDueInstruction(field(m, 4, reply), calendar)}};
}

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

    QList<A> actions;
    QString message = reply;
    const DocumentBody body(reply);
    const auto f = [&reply](const QRegularExpressionMatch& m, int i) {
        return field(m, i, reply);
    };
    // The single search text of a tag; an empty one makes no action.
    const auto lookup = [&f](const QRegularExpressionMatch& m) {
        return nonEmpty(f(m, 1));
    };

    const Tag tags[] = {
        {u"\\[CREATE_TASK:\\s*([^|]+)\\s*(?:\\|\\s*([^|]*))?\\s*(?:\\|\\s*([^|]*))?\\s*"
         u"(?:\\|\\s*([^\\]]*))?\\]"_s,
         true,
         [&](const QRegularExpressionMatch& m) -> std::optional<A> {
             const QString title = f(m, 1).value_or(QString());
             if (title.isEmpty())
                 return std::nullopt;
             return A{A::CreateTask{title, parseDate(f(m, 2), calendar),
                                    parseTime(f(m, 3), calendar), nonEmpty(f(m, 4))}};
         }},
        {u"\\[CREATE_DOC:\\s*([^|]+)\\s*(?:\\|\\s*([^\\]]*))?\\]"_s, false,
         [&](const QRegularExpressionMatch& m) -> std::optional<A> {
             return A{A::CreateDocument{f(m, 1).value_or(u"Untitled"_s), body.take(message),
                                        f(m, 2).value_or(u"doc"_s)}};
         }},
        {u"\\[UPDATE_DOC:\\s*([^\\]]+)\\]"_s, false,
         [&](const QRegularExpressionMatch& m) -> std::optional<A> {
             const QString fragment = f(m, 1).value_or(QString());
             const QString content = body.take(message);
             if (fragment.isEmpty())
                 return std::nullopt;
             return A{A::UpdateDocument{fragment, content}};
         }},
        {u"\\[CREATE_INVOICE:\\s*([^|]+)\\s*\\|\\s*([^|]+)\\s*(?:\\|\\s*([^|\\]]*))?\\s*"
         u"(?:\\|\\s*([^\\]]*))?\\]"_s,
         true,
         [&](const QRegularExpressionMatch& m) {
             return createInvoice(m, reply, calendar);
         }},
        {u"\\[CREATE_CLIENT:\\s*([^|]+)\\s*(?:\\|\\s*([^|]*))?\\s*(?:\\|\\s*([^\\]]*))?\\]"_s, true,
         [&](const QRegularExpressionMatch& m) -> std::optional<A> {
             const auto name = lookup(m);
             if (!name)
                 return std::nullopt;
             return A{A::CreateClient{*name, nonEmpty(f(m, 2)), nonEmpty(f(m, 3))}};
         }},
        {u"\\[CREATE_PROJECT:\\s*([^|]+)\\s*(?:\\|\\s*([^\\]]*))?\\]"_s, true,
         [&](const QRegularExpressionMatch& m) -> std::optional<A> {
             const auto name = lookup(m);
             if (!name)
                 return std::nullopt;
             return A{A::CreateProject{*name, nonEmpty(f(m, 2))}};
         }},
        {u"\\[COMPLETE_TASK:\\s*([^\\]]+)\\]"_s, true,
         [&](const QRegularExpressionMatch& m) -> std::optional<A> {
             const auto fragment = lookup(m);
             return fragment ? std::optional<A>(A{A::CompleteTask{*fragment}}) : std::nullopt;
         }},
        {u"\\[MARK_PAID:\\s*([^\\]]+)\\]"_s, true,
         [&](const QRegularExpressionMatch& m) -> std::optional<A> {
             const auto identifier = lookup(m);
             return identifier ? std::optional<A>(A{A::MarkInvoicePaid{*identifier}})
                               : std::nullopt;
         }},
        {u"\\[UPDATE_TASK:\\s*([^|]+)\\s*(?:\\|\\s*([^|]*))?\\s*(?:\\|\\s*([^\\]]*))?\\]"_s, true,
         [&](const QRegularExpressionMatch& m) -> std::optional<A> {
             const auto fragment = lookup(m);
             if (!fragment)
                 return std::nullopt;
             return A{A::UpdateTask{*fragment, parseDate(f(m, 2), calendar),
                                    parseTime(f(m, 3), calendar)}};
         }},
        {u"\\[DELETE_TASK:\\s*([^\\]]+)\\]"_s, true,
         [&](const QRegularExpressionMatch& m) -> std::optional<A> {
             const auto fragment = lookup(m);
             return fragment ? std::optional<A>(A{A::DeleteTask{*fragment}}) : std::nullopt;
         }},
        {u"\\[DELETE_PROJECT:\\s*([^\\]]+)\\]"_s, true,
         [&](const QRegularExpressionMatch& m) -> std::optional<A> {
             const auto name = lookup(m);
             return name ? std::optional<A>(A{A::DeleteProject{*name}}) : std::nullopt;
         }},
    };

    for (const Tag& tag : tags) {
        const QRegularExpression pattern = tagPattern(tag.pattern);
        if (!pattern.isValid())
            continue;
        QRegularExpressionMatchIterator matches = pattern.globalMatch(reply);
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            if (std::optional<A> action = tag.build(m))
                actions.append(std::move(*action));
            message.remove(m.captured(0), Qt::CaseSensitive);
            if (!tag.allMatches)
                break;
        }
    }

    message = TextFolding::trimWhitespaceAndNewlines(message);
    message.replace(u"\n\n\n"_s, u"\n\n"_s);
    return WrenResponse{message, actions};
}

} // namespace WrenService
