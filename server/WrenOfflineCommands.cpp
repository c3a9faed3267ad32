#include "WrenOfflineCommands.h"

#include "WrenOfflineRecords.h"
#include "WrenOfflineText.h"

#include "names/WrenNameForm.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <span>

using namespace Qt::StringLiterals;

namespace WrenOfflineCommands {

using namespace WrenOfflineText;
namespace Records = WrenOfflineRecords;

namespace {

enum class Kind
{
    Task,
    Event,
    Invoice,
    Client,
    Project,
    Document,
    CompleteTask,
    MarkPaid,
    Reschedule,
    DeleteProject,
    DeleteTask,
};

struct Lead
{
    Kind kind;
    QLatin1StringView text; // lower case, with its trailing space
};

// Tried in order: longer and more specific leads before the ones they start with.
constexpr Lead leads[] = {
    {Kind::Task, "remind me to "_L1},
    {Kind::Task, "add a task to "_L1},
    {Kind::Task, "add task to "_L1},
    {Kind::Task, "add a task "_L1},
    {Kind::Task, "add task "_L1},
    {Kind::Task, "create a task to "_L1},
    {Kind::Task, "create a task "_L1},
    {Kind::Task, "create task "_L1},
    {Kind::Task, "new task "_L1},
    {Kind::Task, "add a reminder to "_L1},
    {Kind::Task, "set a reminder to "_L1},
    {Kind::Task, "reminder to "_L1},
    {Kind::Task, "don't let me forget to "_L1},
    {Kind::Task, "dont let me forget to "_L1},
    {Kind::Task, "i need to "_L1},
    {Kind::Event, "add an event "_L1},
    {Kind::Event, "add event "_L1},
    {Kind::Event, "create an event "_L1},
    {Kind::Event, "new event "_L1},
    {Kind::Event, "schedule a "_L1},
    {Kind::Event, "schedule an "_L1},
    {Kind::Event, "book a "_L1},
    {Kind::Invoice, "create an invoice for "_L1},
    {Kind::Invoice, "draft an invoice for "_L1},
    {Kind::Invoice, "draft an invoice to "_L1},
    {Kind::Invoice, "draft invoice for "_L1},
    {Kind::Invoice, "create an invoice to "_L1},
    {Kind::Invoice, "create invoice for "_L1},
    {Kind::Invoice, "make an invoice for "_L1},
    {Kind::Invoice, "new invoice for "_L1},
    {Kind::Invoice, "send an invoice to "_L1},
    {Kind::Invoice, "raise an invoice for "_L1},
    {Kind::Invoice, "invoice "_L1},
    {Kind::Invoice, "bill "_L1},
    {Kind::Client, "add a new client "_L1},
    {Kind::Client, "add a client "_L1},
    {Kind::Client, "add client "_L1},
    {Kind::Client, "create a new client "_L1},
    {Kind::Client, "create a client "_L1},
    {Kind::Client, "create client "_L1},
    {Kind::Client, "new client "_L1},
    {Kind::Project, "add a new project "_L1},
    {Kind::Project, "add a project "_L1},
    {Kind::Project, "add project "_L1},
    {Kind::Project, "create a new project "_L1},
    {Kind::Project, "create a project "_L1},
    {Kind::Project, "create project "_L1},
    {Kind::Project, "new project "_L1},
    {Kind::Project, "start a new project "_L1},
    {Kind::Project, "start a project "_L1},
    {Kind::Document, "create a document "_L1},
    {Kind::Document, "create a doc "_L1},
    {Kind::Document, "new document "_L1},
    {Kind::Document, "new doc "_L1},
    {Kind::Document, "start a doc "_L1},
    {Kind::Document, "create a brief "_L1},
    {Kind::Document, "new brief "_L1},
    {Kind::Document, "create a proposal "_L1},
    {Kind::Document, "new proposal "_L1},
    {Kind::MarkPaid, "i got paid for "_L1},
    {Kind::MarkPaid, "got paid for "_L1},
    {Kind::CompleteTask, "mark "_L1}, // "mark … as done"; "mark … as paid" is told apart below
    {Kind::CompleteTask, "complete "_L1},
    {Kind::CompleteTask, "i've finished "_L1},
    {Kind::CompleteTask, "i finished "_L1},
    {Kind::CompleteTask, "finished "_L1},
    {Kind::CompleteTask, "i'm done with "_L1},
    {Kind::CompleteTask, "done with "_L1},
    {Kind::CompleteTask, "tick off "_L1},
    {Kind::Reschedule, "reschedule "_L1},
    {Kind::Reschedule, "move "_L1},
    {Kind::Reschedule, "push "_L1},
    {Kind::Reschedule, "postpone "_L1},
    {Kind::DeleteProject, "delete the project "_L1},
    {Kind::DeleteProject, "delete project "_L1},
    {Kind::DeleteProject, "remove the project "_L1},
    {Kind::DeleteProject, "remove project "_L1},
    {Kind::DeleteTask, "delete "_L1},
    {Kind::DeleteTask, "remove "_L1},
    {Kind::DeleteTask, "cancel "_L1},
};

// Said before a command, and dropped: "Wren, can you please add a task…".
constexpr QLatin1StringView courtesies[] = {
    "hey wren"_L1,  "hi wren"_L1,  "ok wren"_L1, "wren"_L1, "can you"_L1,      "could you"_L1,
    "would you"_L1, "will you"_L1, "please"_L1,  "just"_L1, "go ahead and"_L1,
};

// One command a message, on one line; a longer message is a conversation. Past squeezing its
// blanks (one pass), nothing reads a longer text, so no pattern here sees more than this.
constexpr qsizetype maxCommandLength = 300;

// Words that start a description or a place, never a record's name: "the task list",
// "add a task to my list", "remove the task from the project".
constexpr QLatin1StringView determiners[] = {
    "the"_L1, "a"_L1,   "an"_L1,  "my"_L1,   "your"_L1, "our"_L1,   "their"_L1,
    "his"_L1, "her"_L1, "its"_L1, "this"_L1, "that"_L1, "these"_L1, "those"_L1,
};
constexpr QLatin1StringView prepositions[] = {
    "to"_L1, "from"_L1, "into"_L1, "onto"_L1,  "of"_L1, "in"_L1,
    "on"_L1, "with"_L1, "for"_L1,  "about"_L1, "at"_L1, "by"_L1,
};
// After a kind's noun these make the noun a modifier: "my task list", "add client details".
constexpr QLatin1StringView compounds[] = {
    "list"_L1,     "lists"_L1,    "details"_L1,   "notes"_L1, "history"_L1,
    "settings"_L1, "template"_L1, "templates"_L1, "files"_L1, "ideas"_L1,
};
// A client's name holds no verb: "bill for the power is 80" is a statement.
constexpr QLatin1StringView copulas[] = {"is"_L1, "are"_L1, "was"_L1, "were"_L1};
// The nouns a creation lead ends with ("add client …"), and the nouns that name a task (an
// event is a task with a time) or an invoice in a command that changes one.
constexpr QLatin1StringView creationNouns[] = {
    "task"_L1,     "event"_L1, "client"_L1, "project"_L1,
    "document"_L1, "doc"_L1,   "brief"_L1,  "proposal"_L1,
};
constexpr QLatin1StringView taskNouns[] = {"task"_L1, "event"_L1};
constexpr QLatin1StringView invoiceNouns[] = {"invoice"_L1};

QString dropCourtesies(QString text)
{
    for (bool again = true; again;) {
        again = false;
        for (QLatin1StringView word : courtesies) {
            if (startsWithWord(text, word)) {
                qsizetype end = word.size();
                while (end < text.size() && (text.at(end).isSpace() || text.at(end) == u','))
                    ++end;
                text.remove(0, end);
                again = true;
            }
        }
    }
    // "… at 2pm, please?": closing marks and a last "please", read back from the end once.
    const auto closing = [](QChar c) {
        return c.isSpace() || c == u'.' || c == u'!' || c == u'?';
    };
    qsizetype end = text.size();
    while (end > 0 && closing(text.at(end - 1)))
        --end;
    constexpr QLatin1StringView please = "please"_L1;
    if (end > please.size()
        && QStringView(text)
                   .sliced(end - please.size(), please.size())
                   .compare(please, Qt::CaseInsensitive)
               == 0) {
        qsizetype start = end - please.size();
        while (start > 0 && (text.at(start - 1).isSpace() || text.at(start - 1) == u','))
            --start;
        if (start < end - please.size())
            end = start;
    }
    text.truncate(end);
    return text;
}

// The name a command gives a record, or nothing when it cannot be one: empty, or a place or a
// relation ("to my list", "from the project").
std::optional<QString> recordName(const QString& text)
{
    const QString name = unquoted(squeeze(text));
    if (name.isEmpty() || startsWithAnyWord(name, prepositions))
        return std::nullopt;
    return name;
}

// What a command that changes or deletes a record acts on: only a record named as its kind,
// "the task X", "task called X", "the X task"; for invoices also "invoice #12", "the invoice for
// Harbour", "#12" and "INV-012". "my account" names no record, so nothing is done with it.
std::optional<QString> namedRecord(const QString& phrase, std::span<const QLatin1StringView> nouns,
                                   bool invoice)
{
    const QString text = squeeze(phrase);
    // "#12", "INV-012", and the label the reader lists an invoice by, "INV-112 (Bolt Ltd)"; a
    // bare "12" needs its noun.
    if (invoice && (text.startsWith(u'#') || startsWithWord(text, "inv"_L1))
        && (WrenNameForm::invoiceNumber(text).spelled || WrenNameForm::invoiceLabel(text)))
        return text;
    const QString described = dropIntro(text, {"the"_L1, "my"_L1, "our"_L1});
    for (QLatin1StringView noun : nouns) {
        if (!startsWithWord(described, noun))
            continue;
        const QString after = described.mid(noun.size()).trimmed();
        const QString name = invoice ? dropIntro(after, {"called"_L1, "named"_L1, "number"_L1,
                                                         "no."_L1, "no"_L1, "for"_L1, "to"_L1})
                                     : dropIntro(after, {"called"_L1, "named"_L1, "titled"_L1});
        if (name == after && startsWithAnyWord(after, compounds))
            return std::nullopt;
        return recordName(name);
    }
    // The noun after the name needs its article: "the send proofs task", "my Harbour invoice".
    if (described.size() < text.size()) {
        for (QLatin1StringView noun : nouns) {
            if (described.endsWith(u' ' + noun, Qt::CaseInsensitive))
                return recordName(described.left(described.size() - noun.size() - 1));
        }
    }
    return std::nullopt;
}

constexpr QStringView notAdded = u", so I haven't added anything.";

QString taskTag(const QString& title, const When& when)
{
    return u"[CREATE_TASK: "_s + tagField(capitalised(title)) + u" | "_s + tagField(when.date)
           + u" | "_s + tagField(when.time) + u" | ]"_s;
}

// "Done." and the tag when the words name a record; the app shows what its stores did instead
// when it finds none or several. Words that only describe one get the question.
QString tagged(const Records::Pick& picked, QLatin1StringView tag, const QString& more = {})
{
    if (!picked.identifier)
        return picked.answer;
    return u"Done. ["_s + tag + u": "_s + tagField(*picked.identifier) + more + u']';
}

std::optional<QString> taskReply(QLatin1StringView lead, const QString& rest)
{
    // "add a task to my list": a "to" before a determiner says where, not what to do.
    const bool viaTo = lead.endsWith("to "_L1) || startsWithWord(rest, "to"_L1);
    const QString what = dropIntro(rest, {"to"_L1});
    if (viaTo && startsWithAnyWord(what, determiners))
        return std::nullopt;
    const When when = takeWhen(what);
    const QString title = dropIntro(when.rest, {"called"_L1, "named"_L1, "for"_L1});
    if (title.isEmpty())
        return std::nullopt;
    if (const QString problem = unreadable(when); !problem.isEmpty())
        return problem + notAdded;
    return u"Done. "_s + taskTag(title, when);
}

std::optional<QString> eventReply(const QString& kindWord, const QString& rest, bool booking)
{
    // "schedule a call with Jo friday 10am": the kind of event is part of its title.
    When when = takeWhen(rest);
    // "book a table" asks for something done elsewhere; a booking becomes an event only with
    // its day or time.
    if (booking && when.date.isEmpty() && when.time.isEmpty())
        return std::nullopt;
    QString title = dropIntro(when.rest, {"called"_L1, "named"_L1, "for"_L1});
    if (!kindWord.isEmpty())
        title = kindWord + (title.isEmpty() ? QString() : u' ' + title);
    // "add an event to my calendar" names no event.
    if (!recordName(title))
        return std::nullopt;
    if (const QString problem = unreadable(when); !problem.isEmpty())
        return problem + notAdded;
    return u"Done. "_s + taskTag(title, when);
}

// "Draft an invoice for Kestrel" has everything but the amount: ask for it, in the words that
// will make the invoice (this reader sees one message at a time).
std::optional<QString> amountQuestion(QLatin1StringView lead, const QString& rest)
{
    QString client = rest;
    if (const qsizetype forAt = client.indexOf(u" for "_s, 0, Qt::CaseInsensitive); forAt > 0)
        client.truncate(forAt);
    // "draft an invoice for the logo" names no client to ask about.
    const std::optional<QString> name = recordName(tagField(client));
    if (!name || startsWithAnyWord(*name, determiners))
        return std::nullopt;
    return u"Tell me the amount too, like \""_s + capitalised(QString(lead)) + *name
           + u" £500\"."_s;
}

std::optional<QString> invoiceReply(QLatin1StringView lead, const QString& rest)
{
    // "invoice …" and "bill …" take the client straight after the verb; "bill for the power is
    // 80" and "invoice total is 500" are about something else.
    const bool bareVerb = lead == "invoice "_L1 || lead == "bill "_L1;
    // The terms come off first, so the 30 of "net 30" is not read as the amount.
    QString command = rest;
    QString due;
    if (const QRegularExpressionMatch term = termsPattern().match(command); term.hasMatch()) {
        due = term.captured(1);
        command.truncate(term.capturedStart());
    }
    const QRegularExpressionMatch match = amountIn(command);
    if (!match.hasMatch())
        return bareVerb ? std::nullopt : amountQuestion(lead, command);
    // The app reads the amount, as it reads a model's: the two never disagree.
    const QString amount = amountWritten(match.captured(1), match.hasCaptured(2));
    const QString client = dropEnding(command.left(match.capturedStart()), {"for"_L1});
    if (client.isEmpty())
        return std::nullopt;
    if (bareVerb
        && (startsWithAnyWord(client, determiners) || startsWithAnyWord(client, prepositions)
            || hasAnyWord(client, copulas)))
        return std::nullopt;
    const QString description =
        dropIntro(command.mid(match.capturedEnd()).trimmed(), {"for"_L1, "-"_L1, ":"_L1});
    // A zero amount is said here: the app would refuse the invoice without a reason.
    if (!amount.contains(QRegularExpression(u"[1-9]"_s)))
        return u"An invoice needs an amount above zero, like \""_s + capitalised(QString(lead))
               + tagField(client) + u" £500\"."_s;
    return u"Done. [CREATE_INVOICE: "_s + tagField(client) + u" | "_s + tagField(amount) + u" | "_s
           + tagField(description) + u" | "_s + tagField(due) + u"]"_s;
}

std::optional<QString> clientReply(QString rest)
{
    QString address;
    if (const Span email = findEmail(rest); email.start >= 0) {
        static const QRegularExpression brackets(u"[()<>]"_s);
        static const QRegularExpression lastComma(u"[,;]$"_s);
        address = rest.mid(email.start, email.size);
        rest.remove(email.start, email.size);
        rest.remove(brackets);
        rest = dropEnding(squeeze(rest).remove(lastComma),
                          {"with email"_L1, "email"_L1, "with"_L1, "at"_L1});
    }
    // "add a client to the project" names no client.
    const std::optional<QString> name =
        recordName(dropIntro(squeeze(rest), {"called"_L1, "named"_L1}));
    if (!name)
        return std::nullopt;
    // The app adds no client whose name is taken, and says so.
    return u"Done. [CREATE_CLIENT: "_s + tagField(*name) + u" | "_s + tagField(address) + u" | ]"_s;
}

std::optional<QString> projectReply(const QString& rest)
{
    // "add a project for Harbour" names no project.
    const std::optional<QString> named = recordName(dropIntro(rest, {"called"_L1, "named"_L1}));
    if (!named)
        return std::nullopt;
    QString name = *named;
    QString client;
    const qsizetype forAt = name.lastIndexOf(u" for "_s, -1, Qt::CaseInsensitive);
    if (forAt > 0) {
        client = name.mid(forAt + 5).trimmed();
        name = name.left(forAt).trimmed();
    }
    return u"Done. [CREATE_PROJECT: "_s + tagField(name) + u" | "_s + tagField(client) + u"]"_s;
}

std::optional<QString> documentReply(const QString& lead, const QString& rest)
{
    const QString type = lead.contains(u"brief"_s)      ? u"brief"_s
                         : lead.contains(u"proposal"_s) ? u"proposal"_s
                                                        : u"doc"_s;
    QString title = dropIntro(rest, {"called"_L1, "named"_L1, "titled"_L1});
    if (startsWithWord(title, "for"_L1) || startsWithWord(title, "about"_L1))
        title = capitalised(type == u"doc" ? u"notes"_s : type) + u' ' + title;
    if (title.isEmpty())
        return std::nullopt;
    return u"Done. [CREATE_DOC: "_s + tagField(title) + u" | "_s + type + u"]"_s;
}

std::optional<QString> markReply(const QString& rest)
{
    static const QRegularExpression paid(u"^(.+?)\\s+(?:as\\s+)?paid$"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression done(
        u"^(.+?)\\s+(?:as\\s+)?(?:done|complete|completed|finished)$"_s,
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = paid.match(rest); match.hasMatch()) {
        if (const auto identifier = namedRecord(match.captured(1), invoiceNouns, true))
            return tagged(Records::pick(Records::Kind::Invoice, *identifier), "MARK_PAID"_L1);
        return std::nullopt;
    }
    if (const QRegularExpressionMatch match = done.match(rest); match.hasMatch()) {
        if (const auto fragment = namedRecord(match.captured(1), taskNouns, false))
            return tagged(Records::pick(Records::Kind::Task, *fragment), "COMPLETE_TASK"_L1);
    }
    return std::nullopt;
}

std::optional<QString> rescheduleReply(const QString& rest)
{
    const qsizetype toAt = rest.lastIndexOf(u" to "_s, -1, Qt::CaseInsensitive);
    if (toAt <= 0)
        return std::nullopt;
    const std::optional<QString> fragment = namedRecord(rest.left(toAt), taskNouns, false);
    const When when = takeWhen(rest.mid(toAt + 4));
    // "move the call to Jo": no new date or time, so not a reschedule.
    if (!fragment || (when.date.isEmpty() && when.time.isEmpty()) || !when.rest.isEmpty())
        return std::nullopt;
    // Half a move is no move: "5 sept at 30pm" changes neither.
    if (const QString problem = unreadable(when); !problem.isEmpty())
        return problem + u", so I haven't changed anything."_s;
    return tagged(Records::pick(Records::Kind::Task, *fragment), "UPDATE_TASK"_L1,
                  u" | "_s + tagField(when.date) + u" | "_s + tagField(when.time));
}

std::optional<QString> deleteProjectReply(const QString& rest)
{
    const QString after = squeeze(rest);
    const QString name = dropIntro(after, {"called"_L1, "named"_L1, "titled"_L1});
    if (name == after && startsWithAnyWord(after, compounds))
        return std::nullopt;
    if (const std::optional<QString> project = recordName(name))
        return tagged(Records::pick(Records::Kind::Project, *project), "DELETE_PROJECT"_L1);
    return std::nullopt;
}

// "X has been paid", "X was paid", "X is paid", X an invoice.
std::optional<QString> paidStatement(const QString& text)
{
    static const QRegularExpression statement(u"^(.+?)\\s+(?:has been|was|is)\\s+paid$"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = statement.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<QString> identifier = namedRecord(match.captured(1), invoiceNouns, true);
    if (!identifier)
        return std::nullopt;
    return tagged(Records::pick(Records::Kind::Invoice, *identifier), "MARK_PAID"_L1);
}

// Closing the account and the bank details printed on invoices are the user's to change, in
// Settings: the reply says where, and no command touches them.
std::optional<QString> settingsReply(const QString& text)
{
    static const QRegularExpression account(
        u"^(?:delete|remove|cancel|close|deactivate|erase)\\s+(?:(?:my|our|the)\\s+)?"
        u"(?:workloom\\s+)?(account|subscription|membership|profile)$"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression payment(
        u"^(?:delete|remove|cancel|close|erase|change|update|edit)\\s+(?:(?:my|our|the)\\s+)?"
        u"(?:bank|banking|payment|card)\\s+(?:details|info|information|account)$"_s,
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch asked = account.match(text); asked.hasMatch()) {
        // There is nothing to cancel but the account itself.
        const QString noun = asked.captured(1).toLower();
        if (noun == u"subscription"_s || noun == u"membership"_s)
            return u"You don't have a subscription to cancel. To delete your account, go to "
                   u"Settings \u2192 Delete account."_s;
        return u"I can't change your account from here. To delete it, go to Settings \u2192 "
               u"Delete account."_s;
    }
    if (payment.match(text).hasMatch())
        return u"I can't change your bank details from here. They're in Settings "
               u"\u2192 Payment details."_s;
    return std::nullopt;
}

// "new task …", "add client …": a lead that ends with its noun, which a following "list" or
// "details" would turn into a modifier.
bool endsWithNoun(QLatin1StringView lead)
{
    const QLatin1StringView words = lead.chopped(1);
    const QLatin1StringView last = words.sliced(words.lastIndexOf(u' ') + 1);
    return std::find(std::begin(creationNouns), std::end(creationNouns), last)
           != std::end(creationNouns);
}

} // namespace

std::optional<QString> reply(const QString& userText)
{
    const QString squeezed = squeeze(userText);
    if (squeezed.size() > maxCommandLength)
        return std::nullopt;
    const QString text = dropCourtesies(squeezed);
    if (text.isEmpty())
        return std::nullopt;
    if (std::optional<QString> settings = settingsReply(text))
        return settings;
    if (std::optional<QString> paid = paidStatement(text))
        return paid;
    for (const Lead& lead : leads) {
        if (!text.startsWith(lead.text, Qt::CaseInsensitive))
            continue;
        const QString rest = text.mid(lead.text.size()).trimmed();
        const bool creates = lead.kind == Kind::Task || lead.kind == Kind::Event
                             || lead.kind == Kind::Client || lead.kind == Kind::Project
                             || lead.kind == Kind::Document;
        if (creates && endsWithNoun(lead.text) && startsWithAnyWord(rest, compounds))
            return std::nullopt;
        switch (lead.kind) {
        case Kind::Task:
            return taskReply(lead.text, rest);
        case Kind::Event: {
            const QString kindWord =
                lead.text.startsWith("schedule"_L1) || lead.text.startsWith("book"_L1)
                    ? rest.section(u' ', 0, 0)
                    : QString();
            return eventReply(capitalised(kindWord),
                              kindWord.isEmpty() ? rest : rest.section(u' ', 1),
                              lead.text.startsWith("book"_L1));
        }
        case Kind::Invoice:
            return invoiceReply(lead.text, rest);
        case Kind::Client:
            return clientReply(rest);
        case Kind::Project:
            return projectReply(rest);
        case Kind::Document:
            return documentReply(QString(lead.text), rest);
        case Kind::CompleteTask:
            if (lead.text == "mark "_L1)
                return markReply(rest);
            if (const auto fragment = namedRecord(rest, taskNouns, false))
                return tagged(Records::pick(Records::Kind::Task, *fragment), "COMPLETE_TASK"_L1);
            return std::nullopt;
        case Kind::MarkPaid:
            if (const auto identifier = namedRecord(rest, invoiceNouns, true))
                return tagged(Records::pick(Records::Kind::Invoice, *identifier), "MARK_PAID"_L1);
            return std::nullopt;
        case Kind::Reschedule:
            return rescheduleReply(rest);
        case Kind::DeleteProject:
            return deleteProjectReply(rest);
        case Kind::DeleteTask:
            if (const auto fragment = namedRecord(rest, taskNouns, false))
                return tagged(Records::pick(Records::Kind::Task, *fragment), "DELETE_TASK"_L1);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString fallbackReply()
{
    return u"I'm working without a language model, so I can only follow short commands: add a "
           u"task, an event, a client, a project or an invoice, mark a task done or an invoice "
           u"paid, move or delete a task, delete a project, or start a document. Name the record "
           u"you mean, like \"delete the task Send proofs\"."_s;
}

QString setupNote()
{
    return u"no language model is configured, so Wren reads common commands itself. To connect "
           u"one, set WORKLOOM_CHAT_URL and WORKLOOM_CHAT_MODEL (and WORKLOOM_CHAT_KEY if it "
           u"needs one) before make run, or start workloom-server with --chat-url and "
           u"--chat-model."_s;
}

} // namespace WrenOfflineCommands
