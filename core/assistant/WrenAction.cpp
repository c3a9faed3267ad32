#include "assistant/WrenAction.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenPhrases.h"
#include "models/JsonCoding.h"
#include "names/WrenNameForm.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <variant>

using namespace Qt::StringLiterals;

namespace WrenService {

namespace {

// The arguments of one call. Every key is an optional string; any other JSON type under one of
// these keys fails the whole reply.
struct FunctionArguments
{
    std::optional<QString> title, clientName, dueDate, dueTerms, paymentTerms, projectName, amount,
        description, date, time, titleFragment, content, type, name, email, notes, identifier,
        newDate, newTime, nameOrId, newEmail, newNotes, newContact, newAmount, newDescription,
        newDueDate, oldName, newName, taskTitleFragment;

    static FunctionArguments decode(JsonReader& in)
    {
        FunctionArguments a;
        a.title = in.optionalString(u"title");
        a.clientName = in.optionalString(u"clientName");
        a.dueDate = in.optionalString(u"dueDate");
        a.dueTerms = in.optionalString(u"dueTerms");
        a.paymentTerms = in.optionalString(u"paymentTerms");
        a.projectName = in.optionalString(u"projectName");
        a.amount = in.optionalString(u"amount");
        a.description = in.optionalString(u"description");
        a.date = in.optionalString(u"date");
        a.time = in.optionalString(u"time");
        a.titleFragment = in.optionalString(u"titleFragment");
        a.content = in.optionalString(u"content");
        a.type = in.optionalString(u"type");
        a.name = in.optionalString(u"name");
        a.email = in.optionalString(u"email");
        a.notes = in.optionalString(u"notes");
        a.identifier = in.optionalString(u"identifier");
        a.newDate = in.optionalString(u"newDate");
        a.newTime = in.optionalString(u"newTime");
        a.nameOrId = in.optionalString(u"nameOrId");
        a.newEmail = in.optionalString(u"newEmail");
        a.newNotes = in.optionalString(u"newNotes");
        a.newContact = in.optionalString(u"newContact");
        a.newAmount = in.optionalString(u"newAmount");
        a.newDescription = in.optionalString(u"newDescription");
        a.newDueDate = in.optionalString(u"newDueDate");
        a.oldName = in.optionalString(u"oldName");
        a.newName = in.optionalString(u"newName");
        a.taskTitleFragment = in.optionalString(u"taskTitleFragment");
        return a;
    }
};

struct FunctionCall
{
    QString name;
    FunctionArguments arguments;

    static FunctionCall decode(JsonReader& in)
    {
        FunctionCall c;
        c.name = in.string(u"name");
        c.arguments = in.object<FunctionArguments>(u"arguments");
        return c;
    }
};

struct FunctionCallResponse
{
    QString type;
    QList<FunctionCall> calls;
    std::optional<QString> message;

    static FunctionCallResponse decode(JsonReader& in)
    {
        FunctionCallResponse r;
        r.type = in.string(u"type");
        r.calls = in.array<FunctionCall>(u"calls");
        r.message = in.optionalString(u"message");
        return r;
    }
};

// A text the runner will search records with. An empty one would match every record, so the
// call is treated as missing it.
std::optional<QString> lookupText(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

// A name a record is to carry: never blank.
std::optional<QString> nameText(const std::optional<QString>& value)
{
    if (!value || TextFolding::trimWhitespaceAndNewlines(*value).isEmpty())
        return std::nullopt;
    return value;
}

// An action whose payload is one search text.
template <typename Payload>
WrenAction withText(const QString& text)
{
    return WrenAction{Payload{text}};
}

using Mapped = std::variant<WrenAction, WrenRefusal>;

const WrenRefusal notUnderstood{};

// Reads the date (or time) fields of one call; the first one given that does not read refuses
// the whole call.
class DateFields
{
public:
    explicit DateFields(const WrenCalendar& calendar)
        : m_calendar(calendar)
    {}

    std::optional<Date> date(const std::optional<QString>& text)
    {
        return check(text, parseDate(text, m_calendar));
    }
    std::optional<Date> time(const std::optional<QString>& text)
    {
        return check(text, parseTime(text, m_calendar));
    }
    std::optional<Date> dueDate(const std::optional<QString>& text)
    {
        return check(text, parseDueDate(text, m_calendar));
    }
    std::optional<InvoiceDueInstruction> due(const std::optional<QString>& text)
    {
        return check(text, parseInvoiceDueInstruction(text, m_calendar));
    }
    // The action, or the refusal of the first date that did not read.
    Mapped made(WrenAction action) const
    {
        if (m_unread)
            return WrenRefusal{WrenRefusal::Reason::unreadableDate, *m_unread};
        return action;
    }

private:
    template <typename T>
    std::optional<T> check(const std::optional<QString>& text, std::optional<T> read)
    {
        if (!m_unread && givenButUnread(text, read))
            m_unread = TextFolding::trimWhitespaceAndNewlines(*text);
        return read;
    }

    const WrenCalendar& m_calendar;
    std::optional<QString> m_unread;
};

// An amount argument: absent when not given; a refusal when given and not an amount as
// written, or not one the invoice can carry (finite, and above zero unless zero is allowed).
std::optional<std::variant<double, WrenRefusal>>
amountArgument(const std::optional<QString>& text, bool zeroAllowed, const ReplyContext& context)
{
    if (!text)
        return std::nullopt;
    const std::optional<double> amount = parseAmount(*text, context.currencySymbol);
    if (!amount)
        return WrenRefusal{WrenRefusal::Reason::unreadableAmount,
                           TextFolding::trimWhitespaceAndNewlines(*text)};
    if (!std::isfinite(*amount) || *amount < 0.0 || (!zeroAllowed && *amount == 0.0))
        return notUnderstood;
    return *amount == 0.0 ? 0.0 : *amount; // never -0
}

Mapped createInvoiceCall(const FunctionArguments& a, const WrenCalendar& calendar,
                         const ReplyContext& context)
{
    if (!a.clientName || !a.amount)
        return notUnderstood;
    const QString client = TextFolding::trimWhitespaceAndNewlines(*a.clientName);
    if (client.isEmpty())
        return notUnderstood;
    const auto amount = amountArgument(a.amount, false, context);
    if (const auto* refused = std::get_if<WrenRefusal>(&*amount))
        return *refused;

    std::optional<QString> dueText;
    for (const auto* candidate : {&a.dueDate, &a.dueTerms, &a.paymentTerms}) {
        if (!*candidate)
            continue;
        const QString trimmed = TextFolding::trimWhitespaceAndNewlines(**candidate);
        if (!trimmed.isEmpty()) {
            dueText = trimmed;
            break;
        }
    }
    DateFields dates(calendar);
    const std::optional<InvoiceDueInstruction> due = dates.due(dueText);
    return dates.made(WrenAction{
        WrenAction::CreateInvoice{client, std::get<double>(*amount), a.description, due}});
}

Mapped updateInvoiceCall(const FunctionArguments& a, const WrenCalendar& calendar,
                         const ReplyContext& context)
{
    const auto identifier = lookupText(a.identifier);
    if (!identifier)
        return notUnderstood;
    // An amount that does not read, or cannot be a line's amount, refuses the whole update
    // rather than applying the rest of it.
    std::optional<double> newAmount;
    if (const auto amount = amountArgument(a.newAmount, true, context)) {
        if (const auto* refused = std::get_if<WrenRefusal>(&*amount))
            return *refused;
        newAmount = std::get<double>(*amount);
    }
    DateFields dates(calendar);
    const std::optional<Date> due = dates.dueDate(a.newDueDate);
    return dates.made(
        WrenAction{WrenAction::UpdateInvoice{*identifier, newAmount, a.newDescription, due}});
}

Mapped mapCall(const FunctionCall& call, const WrenCalendar& calendar, const ReplyContext& context)
{
    const FunctionArguments& a = call.arguments;
    const QString& name = call.name;
    using A = WrenAction;
    DateFields dates(calendar);

    if (name == u"create_task" || name == u"create_event") {
        const auto title = nameText(a.title);
        if (!title)
            return notUnderstood;
        const std::optional<Date> date = dates.date(name == u"create_task" ? a.dueDate : a.date);
        const std::optional<Date> time = dates.time(a.time);
        return dates.made(A{A::CreateTask{*title, date, time,
                                          name == u"create_task" ? a.projectName : std::nullopt}});
    }
    if (name == u"create_invoice")
        return createInvoiceCall(a, calendar, context);
    if (name == u"create_document") {
        const auto title = nameText(a.title);
        if (!title)
            return notUnderstood;
        return A{
            A::CreateDocument{*title, a.content.value_or(QString()), a.type.value_or(u"doc"_s)}};
    }
    if (name == u"update_document") {
        const auto fragment = lookupText(a.titleFragment);
        if (!fragment)
            return notUnderstood;
        // An update never empties a document.
        if (!nameText(a.content))
            return WrenRefusal{WrenRefusal::Reason::missingBody, *fragment};
        return A{A::UpdateDocument{*fragment, *a.content}};
    }
    if (name == u"create_client") {
        const auto clientName = nameText(a.name);
        if (!clientName)
            return notUnderstood;
        return A{A::CreateClient{*clientName, a.email, a.notes}};
    }
    if (name == u"create_project") {
        const auto projectName = nameText(a.name);
        if (!projectName)
            return notUnderstood;
        return A{A::CreateProject{*projectName, a.clientName}};
    }
    if (name == u"update_task") {
        const auto fragment = lookupText(a.titleFragment);
        if (!fragment)
            return notUnderstood;
        const std::optional<Date> date = dates.date(a.newDate);
        const std::optional<Date> time = dates.time(a.newTime);
        return dates.made(A{A::UpdateTask{*fragment, date, time}});
    }
    if (name == u"update_client") {
        const auto nameOrId = lookupText(a.nameOrId);
        if (!nameOrId)
            return notUnderstood;
        return A{A::UpdateClient{*nameOrId, a.newEmail, a.newNotes, a.newContact}};
    }
    if (name == u"update_invoice")
        return updateInvoiceCall(a, calendar, context);
    if (name == u"update_project") {
        const auto oldName = lookupText(a.oldName);
        const auto newName = nameText(a.newName);
        if (!oldName || !newName)
            return notUnderstood;
        return A{A::UpdateProject{*oldName, *newName}};
    }
    if (name == u"link_task_to_client") {
        const auto fragment = lookupText(a.taskTitleFragment);
        const auto client = lookupText(a.clientName);
        if (!fragment || !client)
            return notUnderstood;
        return A{A::LinkTaskToClient{*fragment, *client}};
    }

    // The calls that carry one search text and nothing else.
    struct SingleLookup
    {
        QStringView name;
        const std::optional<QString>& argument;
        A (*make)(const QString&);
    };
    const SingleLookup singles[] = {
        {u"complete_task", a.titleFragment, &withText<A::CompleteTask>},
        {u"uncomplete_task", a.titleFragment, &withText<A::UncompleteTask>},
        {u"mark_invoice_paid", a.identifier, &withText<A::MarkInvoicePaid>},
        {u"mark_invoice_sent", a.identifier, &withText<A::MarkInvoiceSent>},
        {u"delete_task", a.titleFragment, &withText<A::DeleteTask>},
        {u"delete_project", a.name, &withText<A::DeleteProject>},
        {u"delete_client", a.name, &withText<A::DeleteClient>},
        {u"delete_invoice", a.identifier, &withText<A::DeleteInvoice>},
        {u"delete_document", a.titleFragment, &withText<A::DeleteDocument>},
    };
    for (const SingleLookup& single : singles) {
        if (name != single.name)
            continue;
        const auto text = lookupText(single.argument);
        if (!text)
            return notUnderstood;
        return single.make(*text);
    }
    return notUnderstood;
}

} // namespace

bool WrenAction::isCreation() const
{
    const Kind k = kind();
    return k == Kind::createTask || k == Kind::createDocument || k == Kind::createInvoice;
}

std::optional<double> parseAmountNumber(QStringView text)
{
    // As written on an invoice: digits, then at most two decimals. No sign, no exponent, no
    // leading point: "+12", "1e3", ".5" and "12.505" are no amount as written.
    static const QRegularExpression number(u"\\A[0-9]+(?:\\.[0-9]{0,2})?\\z"_s);
    if (!number.match(text).hasMatch())
        return std::nullopt;
    // The C locale whatever the process locale is. A number out of range comes back as an
    // infinity (overflow) with ok false; that is the right reading.
    bool ok = false;
    return QLocale::c().toDouble(text, &ok);
}

std::optional<double> parseAmount(QStringView text, QStringView currencySymbol)
{
    QStringView number = text;
    if (!currencySymbol.isEmpty() && number.startsWith(currencySymbol)) {
        number = number.sliced(currencySymbol.size());
        while (!number.isEmpty() && TextFolding::isSpaceOrTab(number.front().unicode()))
            number = number.sliced(1);
    }
    // A comma only between groups of three before the point, after a first group that does not
    // open with zero: "12,50" is no amount here, in case it was written as a decimal comma, nor
    // "0,250".
    static const QRegularExpression grouped(u"\\A[1-9][0-9]{0,2}(?:,[0-9]{3})+(?:\\.[0-9]*)?\\z"_s);
    if (number.contains(u',')) {
        if (!grouped.match(number).hasMatch())
            return std::nullopt;
        return parseAmountNumber(number.toString().remove(u','));
    }
    return parseAmountNumber(number);
}

namespace {

// The verbs a person uses for each kind of action, the offline reader's among them.
const QHash<QString, QString>& requestVerbs()
{
    static const QHash<QString, QString> verbs = {
        {u"CREATE_TASK"_s, u"add|create|make|new|remind|put|set up|schedule|note"_s},
        {u"CREATE_DOC"_s, u"create|make|draft|write|new|start|add"_s},
        {u"UPDATE_DOC"_s, u"update|change|edit|rewrite|replace"_s},
        {u"CREATE_INVOICE"_s, u"invoice|bill|create|make|draft|raise|new"_s},
        {u"CREATE_CLIENT"_s, u"add|create|new|make|save"_s},
        {u"CREATE_PROJECT"_s, u"add|create|new|make|start|set up"_s},
        {u"COMPLETE_TASK"_s, u"complete|done|finish|finished|tick|tick off|mark|close"_s},
        {u"UNCOMPLETE_TASK"_s, u"reopen|uncomplete|undo|not done|open"_s},
        {u"MARK_PAID"_s, u"paid|pay|mark|got paid"_s},
        {u"MARK_SENT"_s, u"sent|send|mark"_s},
        {u"UPDATE_TASK"_s, u"move|reschedule|postpone|delay|change|update|push|set"_s},
        {u"DELETE_TASK"_s, u"delete|remove|drop|bin|cancel|get rid"_s},
        {u"DELETE_PROJECT"_s, u"delete|remove|drop|bin|cancel|get rid"_s},
        {u"DELETE_CLIENT"_s, u"delete|remove|drop|get rid"_s},
        {u"DELETE_INVOICE"_s, u"delete|remove|drop|bin|cancel|void|get rid"_s},
        {u"DELETE_DOC"_s, u"delete|remove|drop|bin|get rid"_s},
        {u"UPDATE_CLIENT"_s, u"update|change|set|edit"_s},
        {u"UPDATE_INVOICE"_s, u"update|change|set|edit|move|push|postpone|extend"_s},
        {u"UPDATE_PROJECT"_s, u"rename|update|change|call"_s},
        {u"LINK_TASK"_s, u"link|attach|assign|connect"_s},
    };
    return verbs;
}

// Words that take back what follows them in a clause: "don't delete", "never mark".
constexpr QStringView negators[] = {
    u"don't",      u"dont",    u"do not",   u"never", u"not",      u"shouldn't",
    u"should not", u"mustn't", u"must not", u"won't", u"will not", u"no need to",
};

// What a question opens with when it is a request all the same: "can you delete …?".
constexpr QStringView politeOpenings[] = {u"can you", u"could you", u"would you", u"will you"};

struct Sentence
{
    QString form;
    // A question that asks for nothing ("should I delete …?").
    bool question = false;
};

// The user's words as sentences, in name form, with any tag syntax they hold taken out (a tag
// the user pasted is data, as anywhere else). A sentence ends at "!", "?", ";", a line break,
// or a full stop before a capital letter ("No. 12" goes on).
QList<Sentence> sentencesOf(const QString& userText)
{
    static const QRegularExpression bracketed(u"\\[[^\\]]*\\]?"_s);
    const QString text = QString(userText).remove(bracketed);
    QList<Sentence> sentences;
    const auto take = [&](qsizetype from, qsizetype to, bool asked) {
        Sentence sentence{WrenNameForm::of(QStringView(text).sliced(from, to - from)), asked};
        if (sentence.form.isEmpty())
            return;
        if (sentence.question) {
            const bool polite = WrenNameForm::containsWords(sentence.form, u"please")
                                || std::any_of(std::begin(politeOpenings), std::end(politeOpenings),
                                               [&](QStringView opening) {
                                                   return sentence.form.startsWith(opening);
                                               });
            sentence.question = !polite;
        }
        sentences.append(std::move(sentence));
    };
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        bool ends = c == u'!' || c == u'?' || c == u';' || c == u'\n' || c == u'\r';
        if (c == u'.') {
            qsizetype next = i + 1;
            while (next < text.size() && text.at(next).isSpace())
                ++next;
            ends = next > i + 1 && next < text.size() && text.at(next).isUpper();
        }
        if (ends) {
            take(from, i + 1, c == u'?');
            from = i + 1;
        }
    }
    take(from, text.size(), false);
    return sentences;
}

// The form with every whole-word occurrence of part as one blank character.
QString blanked(QString form, const QString& part, QChar blank = u'\uFFFC')
{
    if (part.isEmpty())
        return form;
    // Whole words only: a part that is a piece of a longer word stays.
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = form.indexOf(part); at >= 0; at = form.indexOf(part, at + part.size())) {
        const qsizetype end = at + part.size();
        const bool startsWord =
            at == 0 || !form.at(at - 1).isLetterOrNumber() || !part.front().isLetterOrNumber();
        const bool endsWord = end == form.size() || !form.at(end).isLetterOrNumber()
                              || !part.back().isLetterOrNumber();
        if (!startsWord || !endsWord)
            continue;
        out += QStringView(form).sliced(copied, at - copied);
        out += blank;
        copied = end;
    }
    out += QStringView(form).sliced(copied);
    return out;
}

bool holdsVerb(const QString& form, const QString& verbs)
{
    for (const QString& verb : verbs.split(u'|')) {
        if (WrenNameForm::containsWords(form, verb))
            return true;
    }
    return false;
}

// Whether a negating word stands in the clause before position at: after the last comma or "but".
bool negatedAt(const QString& form, qsizetype at)
{
    QString clause = form.left(at);
    const qsizetype comma = std::max(clause.lastIndexOf(u','), clause.lastIndexOf(u" but "_s));
    if (comma >= 0)
        clause = clause.sliced(comma + 1);
    return std::any_of(std::begin(negators), std::end(negators), [&](QStringView negator) {
        return WrenNameForm::containsWords(clause, negator);
    });
}

// The part of the form around position at between commas, "and" and "but".
QString clauseAt(const QString& form, qsizetype at)
{
    static constexpr QStringView joins[] = {u",", u" and ", u" but "};
    qsizetype from = 0;
    qsizetype to = form.size();
    for (QStringView join : joins) {
        const qsizetype before = form.lastIndexOf(join, at);
        if (before >= 0)
            from = std::max(from, before + join.size());
        const qsizetype after = form.indexOf(join, at);
        if (after >= 0)
            to = std::min(to, after);
    }
    return form.sliced(from, to - from);
}

// Whether a clause holds nothing but the name and words that go with a listed name.
bool onlyNames(const QString& clause)
{
    static const QSet<QString> fillers = {u"the"_s,  u"task"_s, u"tasks"_s,  u"my"_s,
                                          u"also"_s, u"too"_s,  u"please"_s, u"both"_s};
    static const QRegularExpression words(u"[^\\s\uFFFC.!]+"_s);
    for (auto it = words.globalMatch(clause); it.hasNext();) {
        if (!fillers.contains(it.next().captured()))
            return false;
    }
    return true;
}

} // namespace

bool userAsks(QStringView tagKind, QStringView target, const QString& userText,
              const QStringList& longerNames)
{
    const auto found = requestVerbs().constFind(tagKind.toString().toUpper());
    // A name in quotes is the name inside them.
    QString name = WrenNameForm::of(target);
    if (const std::optional<QString> inside = WrenNameForm::unquoted(name))
        name = *inside;
    if (found == requestVerbs().cend() || name.isEmpty())
        return false;
    for (const Sentence& sentence : sentencesOf(userText)) {
        if (sentence.question)
            continue;
        // A longer name the words fit is the one they name, never a shorter one inside it.
        QString form = sentence.form;
        for (const QString& longer : longerNames) {
            const QString longerForm = WrenNameForm::of(longer);
            if (longerForm != name && WrenNameForm::containsWords(longerForm, name))
                form = blanked(form, longerForm, u'\uFFFD');
        }
        const QString marked = blanked(form, name);
        bool named = false;
        QString asked = marked;
        for (qsizetype at = marked.indexOf(u'\uFFFC'); at >= 0 && !named;
             at = marked.indexOf(u'\uFFFC', at + 1)) {
            named = !negatedAt(marked, at);
            // A clause of its own that asks nothing at all asks nothing of its name: in "delete
            // Send deck and tell me about Call Acme", nothing is asked of Call Acme.
            const QString clause = clauseAt(marked, at);
            const bool asksSomething =
                std::any_of(requestVerbs().cbegin(), requestVerbs().cend(),
                            [&](const QString& verbs) { return holdsVerb(clause, verbs); });
            if (named && !asksSomething && !onlyNames(clause))
                asked = clause;
        }
        // The verb outside the name, and outside words the user quotes from someone else:
        // "Send deck" asks nothing of itself, nor does a client's "please delete it".
        static const QRegularExpression quoted(
            u"[\"\u201C\u201D][^\"\u201C\u201D]*[\"\u201C\u201D]"_s);
        const QString spoken = QString(asked).remove(quoted);
        if (!named || !holdsVerb(spoken, *found))
            continue;
        // "mark it as not done" asks for the opposite of done.
        if (tagKind.compare(u"COMPLETE_TASK", Qt::CaseInsensitive) == 0
            && holdsVerb(spoken, requestVerbs().value(u"UNCOMPLETE_TASK"_s)))
            continue;
        return true;
    }
    return false;
}

bool userDeclines(const QString& userText)
{
    static constexpr QStringView refusals[] = {u"no", u"nope", u"nah", u"leave it", u"cancel"};
    for (const Sentence& sentence : sentencesOf(userText)) {
        const bool refuses =
            std::any_of(std::begin(refusals), std::end(refusals), [&](QStringView refusal) {
                return WrenNameForm::containsWords(sentence.form, refusal);
            });
        const bool negated =
            std::any_of(std::begin(negators), std::end(negators), [&](QStringView negator) {
                return WrenNameForm::containsWords(sentence.form, negator);
            });
        if (refuses || negated)
            return true;
    }
    return false;
}

bool userAssents(const QString& userText)
{
    static constexpr QStringView assents[] = {u"yes",   u"yeah",    u"yep",    u"sure",
                                              u"ok",    u"okay",    u"please", u"go ahead",
                                              u"do it", u"confirm", u"fine"};
    const QString form = WrenNameForm::of(userText);
    return std::any_of(std::begin(assents), std::end(assents), [&](QStringView assent) {
        return WrenNameForm::containsWords(form, assent);
    });
}

bool userAsksFor(QStringView tagKind, const QString& userText)
{
    const auto found = requestVerbs().constFind(tagKind.toString().toUpper());
    if (found == requestVerbs().cend())
        return false;
    for (const Sentence& sentence : sentencesOf(userText)) {
        const bool negated =
            std::any_of(std::begin(negators), std::end(negators), [&](QStringView negator) {
                return WrenNameForm::containsWords(sentence.form, negator);
            });
        if (!sentence.question && !negated && holdsVerb(sentence.form, *found))
            return true;
    }
    return false;
}

QuotedData::QuotedData(const QStringList& sentData)
{
    for (const QString& text : sentData) {
        QString form = TextFolding::quotedForm(text);
        if (!form.isEmpty())
            m_forms.append(std::move(form));
    }
}

bool QuotedData::contains(QStringView text) const
{
    const QString form = TextFolding::quotedForm(text);
    if (form.isEmpty())
        return false;
    const auto holds = [this](const QString& part) {
        return std::any_of(m_forms.begin(), m_forms.end(),
                           [&](const QString& sent) { return sent.contains(part); });
    };
    const qsizetype colon = form.indexOf(u':');
    if (colon > 0) {
        const QString opening = form.left(colon + 1);
        auto known = m_openings.find(opening);
        if (known == m_openings.end())
            known = m_openings.insert(opening, holds(opening));
        if (!*known)
            return false;
    }
    return holds(form);
}

std::optional<WrenResponse> parseJSONFunctionCalls(const QString& reply,
                                                   const WrenCalendar& calendar,
                                                   const ReplyContext& context)
{
    const QString trimmed = TextFolding::trimWhitespaceAndNewlines(reply);
    if (!trimmed.startsWith(u'{'))
        return std::nullopt;
    const Result<FunctionCallResponse> decoded =
        Json::decode<FunctionCallResponse>(trimmed.toUtf8());
    if (!decoded || decoded->type != u"function_call")
        return std::nullopt;

    WrenResponse response;
    // A reply that repeats a function-call object sent as data (a title, a document's body)
    // is that data shown back, never an instruction.
    if (!decoded->calls.isEmpty() && QuotedData(context.sentData).contains(trimmed)) {
        response.refusals.append(WrenRefusal{WrenRefusal::Reason::quoted, {}});
        return response;
    }
    for (const FunctionCall& call : decoded->calls) {
        Mapped mapped = mapCall(call, calendar, context);
        if (auto* action = std::get_if<WrenAction>(&mapped))
            response.actions.append(std::move(*action));
        else
            response.refusals.append(std::get<WrenRefusal>(std::move(mapped)));
    }
    if (decoded->message)
        response.message = *decoded->message;
    else
        response.message = response.actions.isEmpty() ? u"I understand."_s : u"Done."_s;
    return response;
}

} // namespace WrenService
