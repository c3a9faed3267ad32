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
    {Kind::Document, "brief for "_L1},
    {Kind::Document, "proposal for "_L1},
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
// No event is a task to delete: Wren deletes no calendar event.
constexpr QLatin1StringView deletedNouns[] = {"task"_L1};
constexpr QLatin1StringView eventNouns[] = {"event"_L1, "events"_L1};
// Words that name a kind of record, or what only Settings changes, and the words that point
// back: words holding one are no task's name given without its noun.
constexpr QLatin1StringView kindWords[] = {
    "task"_L1,         "tasks"_L1,      "event"_L1,    "events"_L1,  "calendar"_L1, "client"_L1,
    "clients"_L1,      "project"_L1,    "projects"_L1, "invoice"_L1, "invoices"_L1, "document"_L1,
    "documents"_L1,    "doc"_L1,        "docs"_L1,     "brief"_L1,   "briefs"_L1,   "proposal"_L1,
    "proposals"_L1,    "expense"_L1,    "expenses"_L1, "account"_L1, "accounts"_L1, "profile"_L1,
    "subscription"_L1, "membership"_L1, "it"_L1,       "that"_L1,    "this"_L1,     "them"_L1,
};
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
    // "… at 2pm, please?": closing marks, read back from the end once.
    const auto closing = [](QChar c) {
        return c.isSpace() || c == u'.' || c == u'!' || c == u'?';
    };
    qsizetype end = text.size();
    while (end > 0 && closing(text.at(end - 1)))
        --end;
    text.truncate(end);
    return text;
}

// A last "please", with the blanks and comma before it; the text as it was when there is none.
QString dropClosingPlease(QString text)
{
    constexpr QLatin1StringView please = "please"_L1;
    const qsizetype end = text.size();
    if (end > please.size()
        && QStringView(text)
                   .sliced(end - please.size(), please.size())
                   .compare(please, Qt::CaseInsensitive)
               == 0) {
        qsizetype start = end - please.size();
        while (start > 0 && (text.at(start - 1).isSpace() || text.at(start - 1) == u','))
            --start;
        if (start < end - please.size())
            text.truncate(start);
    }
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
    // A "calendar event" is the noun whole: "my calendar event" names no event "Calendar".
    if (described.size() < text.size()) {
        for (QLatin1StringView noun : nouns) {
            if (!described.endsWith(u' ' + noun, Qt::CaseInsensitive))
                continue;
            QString name = described.left(described.size() - noun.size() - 1);
            if (noun == "event"_L1
                && (name.compare("calendar"_L1, Qt::CaseInsensitive) == 0
                    || name.endsWith(" calendar"_L1, Qt::CaseInsensitive)))
                name.chop(8);
            return recordName(name);
        }
    }
    return std::nullopt;
}

// A name given without its kind's noun, "the New Year plan": only a task of that very name is
// meant, so it holds no other kind's word, no pronoun and no invoice's number.
std::optional<QString> unnamedRecord(const QString& phrase)
{
    const QString name = dropIntro(squeeze(phrase), {"the"_L1, "my"_L1, "our"_L1});
    if (name.startsWith(u'#') || startsWithWord(name, "inv"_L1) || hasAnyWord(name, kindWords))
        return std::nullopt;
    return recordName(name);
}

constexpr QStringView notAdded = u", so I haven't added anything.";
constexpr QStringView restNotDone = u"I haven't done the rest of what you asked either.";

QString taskTag(const QString& title, const When& when)
{
    return u"[CREATE_TASK: "_s + tagField(capitalised(title)) + u" | "_s + tagField(when.date)
           + u" | "_s + tagField(when.time) + u" | ]"_s;
}

// "Done." and the tag when the words name a record; the app shows what its stores did instead
// when it finds none or several. Words that only describe an invoice get the question; the note
// on words that may be no name goes last, after the tag's other fields.
QString tagged(const Records::Pick& picked, QLatin1StringView tag, const QString& more = {})
{
    if (!picked.identifier)
        return picked.answer;
    const QString note = picked.otherwise ? u" | "_s + tagField(*picked.otherwise) : QString();
    return u"Done. ["_s + tag + u": "_s + tagField(*picked.identifier) + more + note + u']';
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
std::optional<QString> amountQuestion(QLatin1StringView lead, const QString& client)
{
    // "draft an invoice for the logo" names no client to ask about.
    const std::optional<QString> name = recordName(tagField(client));
    if (!name || startsWithAnyWord(*name, determiners))
        return std::nullopt;
    return u"Tell me the amount too, like \""_s + capitalised(QString(lead)) + *name
           + u" £500\"."_s;
}

// Two numbers either of which could be the amount: the reader cannot tell which is meant.
QString whichAmount(const QList<Figure>& figures, bool marked)
{
    QStringList written;
    for (const Figure& figure : figures)
        written.append(tagField(figure.written));
    const QString choice =
        written.mid(0, written.size() - 1).join(u", "_s) + u" or "_s + written.last();
    if (marked)
        return u"Which is the amount, "_s + choice + u"? Tell me the one amount."_s;
    return u"Which number is the amount, "_s + choice
           + u"? Write it with its currency sign, like £500."_s;
}

bool isWord(QStringView word, std::initializer_list<QLatin1StringView> words)
{
    return std::any_of(words.begin(), words.end(), [word](QLatin1StringView wanted) {
        return word.compare(wanted, Qt::CaseInsensitive) == 0;
    });
}

bool isJoin(QStringView word)
{
    return isWord(word, {"for"_L1, "at"_L1, "of"_L1});
}

// A word without the stops and brackets around it: "(plus" and "VAT)." are "plus" and "VAT".
QString unbracketed(QString word)
{
    while (!word.isEmpty() && QStringView(u"([").contains(word.front()))
        word.remove(0, 1);
    while (!word.isEmpty() && QStringView(u".,;:)]").contains(word.back()))
        word.chop(1);
    return word;
}

// "plus VAT", "+VAT", "ex VAT": VAT on top of the amount, which no invoice here holds.
bool asksForVat(const QStringList& words)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString word = unbracketed(words.at(i));
        if (isWord(word, {"+vat"_L1}))
            return true;
        if (i + 1 < words.size() && isWord(unbracketed(words.at(i + 1)), {"vat"_L1})
            && isWord(word, {"plus"_L1, "+"_L1, "ex"_L1, "excl"_L1, "excluding"_L1}))
            return true;
    }
    return false;
}

// The line: what follows "for", else what follows the amount; the amount, and the "at", "of" or
// "for" that leads to it, are not part of it. With no amount, what follows "for".
QString invoiceLine(const QStringList& words, qsizetype forAt, const Figure* amount)
{
    qsizetype from = forAt >= 0 ? forAt + 1 : words.size();
    if (amount && !(forAt >= 0 && forAt < amount->first))
        from = amount->last + 1;
    QStringList line;
    for (qsizetype i = from; i < words.size(); ++i) {
        if (amount && i >= amount->first && i <= amount->last)
            continue;
        if (amount && i + 1 == amount->first && isJoin(words.at(i)))
            continue;
        line.append(words.at(i));
    }
    return dropIntro(line.join(u' '), {"for"_L1, "-"_L1, ":"_L1});
}

// An invoice command read by its parts: the client, the amount, the line and the terms. The
// client is the words before any "for", "at" or "of" and before any number, or before the amount
// when it carries its currency sign ("Studio 54 £500"), or before the amount when a capitalised
// word follows the number ("Flat 2 Lettings 750"). The amount is the one written with a currency
// sign, else the one number that counts nothing ("500" of "500 for design", not "3" of "3
// hours"); two that could be it get the question. The line is what follows "for", the amount
// taken out. Which client the words name is the app's to decide: a saved client's name may run
// on over a number ("Studio 54 for the logo"), so each longer client the words may name goes on
// too, with the amount and line that follow it, and the app takes the longest a client has.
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
    const QStringList words = squeeze(command).split(u' ', Qt::SkipEmptyParts);
    const QList<Figure> figures = figuresIn(words);
    // A number followed by a word counts that word ("3 logos"); "for", "at" and "of" join.
    const auto counts = [&words](const Figure& figure) {
        if (figure.last + 1 >= words.size())
            return false;
        const QString& next = words.at(figure.last + 1);
        return next.front().isLetter() && !isJoin(next);
    };
    qsizetype joinAt = words.size();
    qsizetype forAt = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (isJoin(words.at(i))) {
            joinAt = std::min(joinAt, i);
            if (forAt < 0 && words.at(i).compare("for"_L1, Qt::CaseInsensitive) == 0)
                forAt = i;
        }
    }
    // Before the joining word, a number a capitalised word follows, with an amount still to
    // come, is part of the client's name: "Unit 7 Ltd 300".
    QList<bool> inName(figures.size(), false);
    bool amountAfter = false;
    for (qsizetype i = figures.size() - 1; i >= 0; --i) {
        const Figure& figure = figures.at(i);
        const qsizetype next = figure.last + 1;
        if (!figure.marked && amountAfter && next < joinAt && words.at(next).front().isUpper())
            inName[i] = true;
        else if (figure.marked || !counts(figure))
            amountAfter = true;
    }
    QList<Figure> marked;
    QList<Figure> bare;
    for (qsizetype i = 0; i < figures.size(); ++i) {
        if (inName.at(i))
            continue;
        if (figures.at(i).marked)
            marked.append(figures.at(i));
        else if (!counts(figures.at(i)))
            bare.append(figures.at(i));
    }

    qsizetype clientEnd = joinAt;
    for (qsizetype i = 0; i < figures.size(); ++i) {
        const Figure& figure = figures.at(i);
        // A number inside a name stands before the marked amount: "Studio 54 £500".
        if (!inName.at(i) && (figure.marked || marked.isEmpty() || counts(figure))) {
            clientEnd = std::min(clientEnd, figure.first);
            break;
        }
    }
    const QString client = words.mid(0, clientEnd).join(u' ');
    if (client.isEmpty())
        return std::nullopt;
    if (bareVerb
        && (startsWithAnyWord(client, determiners) || startsWithAnyWord(client, prepositions)
            || hasAnyWord(client, copulas)))
        return std::nullopt;

    const QList<Figure>& amounts = marked.isEmpty() ? bare : marked;
    if (amounts.size() > 1)
        return whichAmount(amounts, !marked.isEmpty());
    if (amounts.isEmpty()) {
        // A bare verb and no number at all is rarely an invoice: "invoice Harbour for the logo".
        if (bareVerb && figures.isEmpty())
            return std::nullopt;
        return amountQuestion(lead, client);
    }
    const Figure& amount = amounts.first();
    // A zero amount is said here: the app would refuse the invoice without a reason.
    if (!amount.written.contains(QRegularExpression(u"[1-9]"_s)))
        return u"An invoice needs an amount above zero, like \""_s + capitalised(QString(lead))
               + tagField(client) + u" £500\"."_s;
    if (asksForVat(words))
        return u"The invoice has no VAT field, so I can't add VAT to "_s + tagField(amount.written)
               + u". Tell me the whole amount to charge, like \""_s + capitalised(QString(lead))
               + tagField(client) + u" £500\"."_s;
    QString reply = u"Done. [CREATE_INVOICE: "_s + tagField(client) + u" | "_s
                    + tagField(amount.written) + u" | "_s
                    + tagField(invoiceLine(words, forAt, &amount)) + u" | "_s + tagField(due);
    // Each longer client, up to the joining word or the marked amount; one that takes the
    // amount in has none.
    const qsizetype longest = marked.isEmpty() ? joinAt : std::min(joinAt, marked.first().first);
    for (qsizetype end = clientEnd + 1; end <= longest; ++end) {
        const Figure* after = amount.first >= end ? &amount : nullptr;
        // "Studio 54, for the logo": the comma is no part of the name.
        QStringList name = words.mid(0, end);
        name.last() = unbracketed(name.last());
        reply += u" | "_s + tagField(name.join(u' ').trimmed()) + u" | "_s
                 + (after ? tagField(amount.written) : QString()) + u" | "_s
                 + tagField(invoiceLine(words, forAt, after));
    }
    return reply + u']';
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
    // "brief for Harbour" asks for one; "brief for the call is ready" is a statement.
    if (lead.endsWith(u" for "_s)) {
        if (rest.isEmpty() || hasAnyWord(rest, copulas))
            return std::nullopt;
        title = u"for "_s + rest;
    }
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
        // "mark Call Acme as done" is a command whatever it names.
        if (const auto name = unnamedRecord(match.captured(1)))
            return tagged(Records::pickExact(Records::Kind::Task, *name), "COMPLETE_TASK"_L1);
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

std::optional<QString> projectNamed(const QString& rest)
{
    const QString after = squeeze(rest);
    const QString name = dropIntro(after, {"called"_L1, "named"_L1, "titled"_L1});
    if (name == after && startsWithAnyWord(after, compounds))
        return std::nullopt;
    return recordName(name);
}

// `spoken`: the words as written, a closing "please" kept, when it came off the command.
std::optional<QString> deleteProjectReply(const QString& rest, const std::optional<QString>& spoken)
{
    if (const std::optional<QString> project = projectNamed(rest)) {
        const std::optional<QString> whole = spoken ? projectNamed(*spoken) : std::nullopt;
        return tagged(Records::pick(Records::Kind::Project, *project, whole), "DELETE_PROJECT"_L1);
    }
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

// Wren deletes no calendar event, and no event is a task to delete instead.
std::optional<QString> eventDeletion(const QString& rest)
{
    if (!hasAnyWord(squeeze(rest), eventNouns))
        return std::nullopt;
    return u"I can't delete calendar events from here: delete one in Calendar. If you mean a "
           u"task, tell me its title, like \"delete the task Send proofs\"."_s;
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

namespace {

// One command, its courtesies taken off; `whole` is the same text with its closing "please".
// `alone`: the message is this one command. Only then are words that name no record as its kind
// ("delete the New Year plan") a delete: after another command ("remind me to call Bob and
// cancel the dentist") they are that command's words.
std::optional<QString> commandReply(const QString& text, const QString& whole, bool alone)
{
    if (std::optional<QString> settings = settingsReply(text))
        return settings;
    if (std::optional<QString> paid = paidStatement(text))
        return paid;
    for (const Lead& lead : leads) {
        if (!text.startsWith(lead.text, Qt::CaseInsensitive))
            continue;
        const QString rest = text.mid(lead.text.size()).trimmed();
        // "delete the task Say please": the please may be part of the name.
        const std::optional<QString> spoken =
            whole.size() > text.size()
                ? std::optional<QString>(whole.mid(lead.text.size()).trimmed())
                : std::nullopt;
        const auto taskNamed = [&](QLatin1StringView tag, std::span<const QLatin1StringView> nouns =
                                                              taskNouns) -> std::optional<QString> {
            const auto fragment = namedRecord(rest, nouns, false);
            if (!fragment)
                return std::nullopt;
            const auto written = spoken ? namedRecord(*spoken, nouns, false) : std::nullopt;
            return tagged(Records::pick(Records::Kind::Task, *fragment, written), tag);
        };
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
            return taskNamed("COMPLETE_TASK"_L1);
        case Kind::MarkPaid:
            if (const auto identifier = namedRecord(rest, invoiceNouns, true))
                return tagged(Records::pick(Records::Kind::Invoice, *identifier), "MARK_PAID"_L1);
            return std::nullopt;
        case Kind::Reschedule:
            return rescheduleReply(rest);
        case Kind::DeleteProject:
            return deleteProjectReply(rest, spoken);
        case Kind::DeleteTask:
            if (std::optional<QString> task = taskNamed("DELETE_TASK"_L1, deletedNouns))
                return task;
            if (std::optional<QString> event = eventDeletion(rest))
                return event;
            if (const std::optional<QString> name = alone ? unnamedRecord(rest) : std::nullopt)
                return tagged(Records::pickExact(Records::Kind::Task, *name), "DELETE_TASK"_L1);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Whether the text starts as a command does: with one of the leads.
bool startsAsCommand(QStringView text)
{
    return std::any_of(std::begin(leads), std::end(leads), [text](const Lead& lead) {
        return text.startsWith(lead.text, Qt::CaseInsensitive);
    });
}

// "mark it done", "delete it", "move it to friday": a command on the record the one before
// named.
const QRegularExpression& pronounPattern()
{
    static const QRegularExpression pronoun(
        u"^(mark|complete|finish|tick off|delete|remove|cancel|move|push|reschedule|postpone)"
        u"\\s+(?:it|that)\\b(.*)$"_s,
        QRegularExpression::CaseInsensitiveOption);
    return pronoun;
}

// The pronoun command made into one that names the task the reply before made or named, its
// words in quotes; nothing when that reply named no task.
std::optional<QString> onThatTask(const QString& text, const QString& before)
{
    static const QRegularExpression task(
        u"\\[(?:CREATE|COMPLETE|UPDATE|DELETE)_TASK: ([^|\\]]*)"_s);
    QString title;
    for (QRegularExpressionMatchIterator it = task.globalMatch(before); it.hasNext();)
        title = it.next().captured(1).trimmed();
    const QRegularExpressionMatch said = pronounPattern().match(text);
    if (title.isEmpty() || !said.hasMatch())
        return std::nullopt;
    return said.captured(1) + u" the task \""_s + title + u'"' + said.captured(2);
}

// What follows "Done. " in a reply that acts: its tags.
std::optional<QString> tagsOf(const std::optional<QString>& reply)
{
    constexpr QStringView done = u"Done. ";
    if (!reply || !reply->startsWith(done) || !reply->contains(u'['))
        return std::nullopt;
    return reply->mid(done.size());
}

// One command of a sentence that joins several: where its words stand, and the reply they get
// alone.
struct Part
{
    qsizetype start;
    qsizetype end;
    std::optional<QString> reply;
};

std::optional<QString> partReply(const QString& words)
{
    const QString whole = dropCourtesies(words);
    return commandReply(dropClosingPlease(whole), whole, false);
}

} // namespace

std::optional<QString> reply(const QString& userText)
{
    const QString squeezed = squeeze(userText);
    if (squeezed.size() > maxCommandLength)
        return std::nullopt;
    const QString whole = dropCourtesies(squeezed);
    const QString text = dropClosingPlease(whole);
    if (text.isEmpty())
        return std::nullopt;

    // "add a task Call Bob and mark it done": commands joined by "and", "then" or a comma, each
    // read on its own, in order. A join before words that start no command is part of the words:
    // "remind me to call Bob and email Sam" is one task.
    static const QRegularExpression joins(
        u"\\s*,\\s*(?:(?:and|then)\\s+)*|\\s+and\\s+(?:then\\s+)?|\\s+then\\s+"_s,
        QRegularExpression::CaseInsensitiveOption);
    QList<Part> parts;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = joins.globalMatch(whole); it.hasNext();) {
        const QRegularExpressionMatch join = it.next();
        const QString next = dropCourtesies(whole.mid(join.capturedEnd()));
        if (join.capturedStart() > from
            && (startsAsCommand(next) || pronounPattern().match(next).hasMatch())) {
            parts.append({from, join.capturedStart(), std::nullopt});
            from = join.capturedEnd();
        }
    }
    if (parts.isEmpty())
        return commandReply(text, whole, true);
    parts.append({from, whole.size(), std::nullopt});
    const auto words = [&whole](const Part& part) {
        return dropCourtesies(whole.sliced(part.start, part.end - part.start));
    };

    // Each part alone, in order; one that reads as no command belongs to the one before it.
    parts.first().reply = partReply(words(parts.first()));
    for (qsizetype i = 1; i < parts.size();) {
        const QString said = words(parts.at(i));
        std::optional<QString> read = partReply(said);
        if (!read && !pronounPattern().match(said).hasMatch()) {
            parts[i - 1].end = parts.at(i).end;
            parts[i - 1].reply = partReply(words(parts.at(i - 1)));
            parts.removeAt(i);
            continue;
        }
        // "it" after a command on no task names nothing this reader knows: not done.
        if (!read) {
            if (const std::optional<QString> named =
                    onThatTask(said, parts.at(i - 1).reply.value_or(QString())))
                read = partReply(*named);
        }
        parts[i].reply = read;
        ++i;
    }
    // A sentence whose first part is no command reads as one command, or as none.
    if (parts.size() == 1 || !parts.first().reply)
        return commandReply(text, whole, true);

    // The first command is done, or asked about, as when it stands alone; nothing is done of
    // what follows a question.
    const std::optional<QString> first = tagsOf(parts.first().reply);
    if (!first)
        return *parts.first().reply + u' ' + restNotDone;
    QString done = u"Done. "_s + *first;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // A command this reader cannot carry out goes on as a tag the app knows none of: the
        // app does nothing for it and says so, whatever else it did.
        const std::optional<QString> tags = tagsOf(parts.at(i).reply);
        done += u' ' + (tags ? *tags : u"[NOT_DONE: "_s + tagField(words(parts.at(i))) + u']');
    }
    return done;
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
