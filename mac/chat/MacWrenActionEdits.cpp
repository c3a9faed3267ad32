// The seventeen assistant actions that change, complete, reschedule, link or delete records.
// Each finds its record among the send-time records, acts on it by id, and reports from the
// record as the store holds it before and after.
#include "chat/MacWrenActionEdits.h"

#include "chat/AssistantText.h"
#include "chat/MacWrenRecordLookup.h"

#include "assistant/WrenCalendar.h"
#include "models/JsonCoding.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"

#include <cmath>
#include <variant>

using namespace Qt::StringLiterals;
using WrenService::WrenAction;

namespace MacWrenActionRunner {

namespace {

// This and the three functions after it are handed over as the nameOf argument of lookups, pick()
// and namedAlike(), so that one template serves each record type. The name is returned as stored;
// trimming is left to the caller.
QString taskTitle(const FreelanceTask& task)
{
    return task.title;
}

QString documentTitle(const StudioDocument& document)
{
    return document.title;
}

QString projectName(const Project& project)
{
    return project.name;
}

QString clientName(const Client& client)
{
    return client.name;
}

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

// At least three digits, padded with zeros: invoice 7 reads INV-007 and invoice 1234 reads
// INV-1234. This is the form shown in answers; the forms a user may type are built in namesOf().
QString invoiceNumberText(const Invoice& invoice)
{
    return u"INV-"_s + QString::asprintf("%03d", invoice.invoiceNumber);
}

QString invoiceLabel(const Invoice& invoice)
{
    return u"invoice "_s + invoiceNumberText(invoice);
}

// Used when several invoices match: the client's name beside the number helps the user tell them
// apart, which the number alone may not.
QString invoiceName(const Invoice& invoice)
{
    return invoiceNumberText(invoice) + u" ("_s + invoice.clientName + u')';
}

// The answer for a change that was made. Callers reach it after reading the store back, and then
// set the record's id on the result themselves.
ActionResult changed(QString sentence)
{
    ActionResult result;
    result.change = std::move(sentence);
    return result;
}

// The sentence goes into the same field as that of a real change, so the flag is what tells the
// two apart. Refusals, failed lookups and updates with nothing to do come through here.
ActionResult unchanged(QString sentence)
{
    ActionResult result;
    result.change = std::move(sentence);
    result.unchanged = true;
    return result;
}

// How pick() writes the names when several records match: titles of tasks and documents in
// quotation marks, names of projects, clients and invoices without.
enum class Naming
{
    plain,
    quoted
};

// What an action asked for, for the answer when it finds no one record.
struct Asked
{
    QString noun;      // "task": several matched
    QString lookedFor; // "an open task called": none matched
    QString text;
    AssistantText::HeldBack action;
};

// Either the record to act on or a finished answer. The pick functions pass it along, and an
// answer once made goes through the later steps untouched until refusal() takes it out at the top
// of the action.
template <typename T>
using Picked = std::variant<T, ActionResult>;

// A record deleted earlier in the reply names nothing beside a live one named as closely; named
// more closely than any live one, or alone, it is the one meant, so the action is told it went
// and is never handed on to a namesake.
template <typename T>
Lookup<T> orDeleted(Lookup<T> live, Lookup<T> gone)
{
    // A live record with the exact name wins even if a deleted one had the same name, so a record
    // made or kept under that name can still be acted on.
    if (!live.exact.isEmpty() || gone.isEmpty())
        return live;
    // With the text "Call Anna", a deleted task "Call Anna" and a live task "Call Anna back", the
    // deleted one is returned. current() then answers that it was deleted, and the live namesake
    // is left alone. A deleted record matched only in part is returned just when no live one
    // matches.
    if (!gone.exact.isEmpty() || live.isEmpty())
        return gone;
    return live;
}

// A record's content, its bookkeeping aside: what tells whether a store call changed it.
template <typename T>
QJsonObject content(T record)
{
    // The record is taken by value, so clearing its time here does not reach the caller's copy.
    // Without this, a store that did no more than stamp a new time would seem to have changed the
    // record.
    record.updatedAt = {};
    const Result<QJsonObject> encoded = Json::encode(record);
    // A record that cannot be encoded gives an empty object. Two such records compare equal, so
    // they count as unchanged and no success is claimed for them.
    return encoded ? *encoded : QJsonObject();
}

// The one record an action acts on, or, when none or several match, the answer that says so
// and changes nothing; several are named, five at most.
template <typename T, typename NameOf>
Picked<T> pick(const Lookup<T>& found, const Asked& asked, NameOf&& nameOf, Naming naming)
{
    // One record is a decision; anything else becomes an answer. The text is trimmed for the
    // answer only, after the lookup has been done by the caller.
    if (std::optional<T> record = found.only())
        return std::move(*record);
    if (found.isEmpty())
        return unchanged(
            AssistantText::notFound(asked.lookedFor, trimmed(asked.text), asked.action));
    QStringList names;
    for (const T& record : found.matches()) {
        const QString name = trimmed(nameOf(record));
        names.append(naming == Naming::quoted ? quoted(name) : name);
    }
    return unchanged(
        AssistantText::severalMatches(asked.noun, trimmed(asked.text), names, asked.action));
}

// The actions that set fields of a record: two of them may change one record, field by field.
bool setsFields(WrenAction::Kind kind)
{
    using K = WrenAction::Kind;
    // These kinds are not claimed in current(), because a second one may set another field of the
    // same record. They go through overlapping() instead, which compares field by field. A kind
    // added here must call overlapping() itself, or its repeats go unnoticed.
    return kind == K::updateTask || kind == K::updateClient || kind == K::updateInvoice
           || kind == K::updateDocument || kind == K::updateProject || kind == K::linkTaskToClient;
}

// A result with the flag set and no sentence: the same thing was already asked for in this reply,
// so there is nothing new to tell.
ActionResult repeat()
{
    ActionResult repeated;
    repeated.repeated = true;
    return repeated;
}

// The names a record answers to when the user names it.
QStringList namesOf(const FreelanceTask& task)
{
    return {task.title};
}

QStringList namesOf(const StudioDocument& document)
{
    return {document.title};
}

QStringList namesOf(const Project& project)
{
    return {project.name};
}

QStringList namesOf(const Client& client)
{
    return {client.name};
}

// Invoice 7 gives ten names, from "invoice 7" and "#7" to "invoice 007" and "#007". The bare
// number is not among them, so a 7 that belongs to a date or an amount is not offered as a name of
// the invoice.
QStringList namesOf(const Invoice& invoice)
{
    const QString plain = QString::number(invoice.invoiceNumber);
    const QString padded = QString::asprintf("%03d", invoice.invoiceNumber);
    QStringList names;
    for (const QString& number : {plain, padded}) {
        for (const QStringView prefix : {u"invoice ", u"inv-", u"inv ", u"#", u"no. "})
            names.append(prefix + number);
    }
    // From 100 up the plain and the padded number are the same text, so five of the ten names are
    // duplicates. The order is kept, and unconsented() relies on there being a first name.
    names.removeDuplicates();
    return names;
}

// The unnamed pointer is never read; its type alone selects the overload. It lets unconsented(), a
// template, reach the list that holds records of its own type.
const QList<FreelanceTask>& ofKind(const SendTimeRecords& records, const FreelanceTask*)
{
    return records.tasks;
}

const QList<StudioDocument>& ofKind(const SendTimeRecords& records, const StudioDocument*)
{
    return records.documents;
}

const QList<Project>& ofKind(const SendTimeRecords& records, const Project*)
{
    return records.projects;
}

const QList<Client>& ofKind(const SendTimeRecords& records, const Client*)
{
    return records.clients;
}

const QList<Invoice>& ofKind(const SendTimeRecords& records, const Invoice*)
{
    return records.invoices;
}

// The sentence of a card that proposes this change of the record called label.
QString proposed(WrenAction::Kind kind, const QString& label)
{
    using K = WrenAction::Kind;
    // The wording follows what each action can change: updateTask sets only a date or a time,
    // hence "rescheduling", and updateProject sets only the name, hence "renaming".
    switch (kind) {
    case K::completeTask:
        return AssistantText::suggests(u"marking "_s + label + u" as done"_s);
    case K::uncompleteTask:
        return AssistantText::suggests(u"reopening "_s + label);
    case K::markInvoicePaid:
        return AssistantText::suggests(u"marking "_s + label + u" as paid"_s);
    case K::markInvoiceSent:
        return AssistantText::suggests(u"marking "_s + label + u" as sent"_s);
    case K::updateTask:
        return AssistantText::suggests(u"rescheduling "_s + label);
    case K::updateProject:
        return AssistantText::suggests(u"renaming "_s + label);
    case K::linkTaskToClient:
        return AssistantText::suggests(u"linking "_s + label + u" to a client"_s);
    case K::updateDocument:
    case K::updateClient:
    case K::updateInvoice:
        return AssistantText::suggests(u"changing "_s + label);
    default:
        break;
    }
    // Of the kinds that reach this function through current(), the five deletions are the ones
    // without a case. A new kind that is no deletion needs its own case above, or its card would
    // speak of deleting.
    return AssistantText::suggests(u"deleting "_s + label);
}

// A change of the record the plan's consent does not allow: proposed, never made.
template <typename T>
std::optional<ActionResult> unconsented(const T& then, const T& record, const Plan& plan,
                                        WrenAction::Kind kind, const QString& label,
                                        const QString& text)
{
    // Named as it was at Send or as it is now (a rename since does not take the user's word
    // away), or by the words that found it.
    QStringList names = namesOf(then) + namesOf(record) + QStringList{text};
    // For a record not renamed since Send, the first two lists hold the same names, and the text
    // that found it is often that name too.
    names.removeDuplicates();
    // Names of other records that contain one of this record's names among their words. With a
    // project "Logo" and another called "Logo draft", the words "delete Logo draft" contain "Logo"
    // too; the longer name is handed to the consent so that the two can be told apart.
    QStringList longer;
    for (const T& other : ofKind(plan.records(), &record)) {
        if (other.id == record.id)
            continue;
        for (const QString& name : names) {
            const QString otherName = namesOf(other).constFirst();
            const QString form = WrenNameForm::of(otherName);
            // Both sides are compared in their normal form. An equal form is left out because it
            // is a namesake, not a longer name.
            if (form != WrenNameForm::of(name)
                && WrenNameForm::containsWords(form, WrenNameForm::of(name)))
                longer.append(otherName);
        }
    }
    // No value means that the user asked for this change and the action may go on.
    if (plan.consent().allows(kind, record.id, names, longer))
        return std::nullopt;
    ActionResult result;
    // Only the kind and the record are known here, so the action in the proposal is left default.
    // The id and the sentence are set, and the store has not been touched.
    result.proposal = Proposal{WrenAction{}, record.id, proposed(kind, label)};
    return result;
}

// The record picked in the plan, as the store holds it now; gone since, deleted earlier in this
// reply, or already taken by the same kind of action in this reply, it is not acted on; one the
// user did not ask to change is only proposed.
template <typename T>
Picked<T> current(Picked<T> picked, const QList<T>& live, Plan& plan, WrenAction::Kind kind,
                  const QString& label, AssistantText::HeldBack action, const QString& text)
{
    const auto* then = std::get_if<T>(&picked);
    // Nothing was picked, so the answer already made by pick() goes on as it is. The label is
    // empty in that case, and this return comes before its first use.
    if (!then)
        return picked;
    // Claimed before the other checks, so a second deletion of the same record in one reply is a
    // repeat and not told as "deleted earlier". The claim is per kind: completing a task and then
    // deleting it are two claims, and both go on.
    if (!setsFields(kind) && !plan.claim(kind, then->id))
        return repeat();
    // Asked before the store is searched: a record this reply deleted is missing there as well,
    // and would otherwise get the general answer that it is gone.
    if (plan.deletedHere(then->id))
        return unchanged(AssistantText::deletedEarlier(label, action));
    std::optional<T> now = liveRecord(live, then->id);
    if (!now)
        return unchanged(AssistantText::gone(label, action));
    // Both states of the record are passed because the user may have written its old or its new
    // name. The proposal comes back as an answer, so the action ends at refusal() without a store
    // call.
    if (std::optional<ActionResult> held = unconsented(*then, *now, plan, kind, label, text))
        return std::move(*held);
    // The live record, not the one from Send. Actions build on it, so fields changed since then,
    // by the user or by an earlier action of the reply, are kept.
    return std::move(*now);
}

QString taskLabel(const FreelanceTask& task)
{
    return u"the task "_s + quoted(trimmed(task.title));
}

// A task of the send-time records, open or done as asked.
Picked<FreelanceTask> pickTask(const Stores& stores, Plan& plan, WrenAction::Kind kind,
                               const QString& text, std::optional<bool> completed,
                               const QString& lookedFor, AssistantText::HeldBack action)
{
    // A task whose name is the text itself is the one meant, open or done; only a search by
    // part of a name keeps to the tasks in the state asked for.
    const auto lookUp = [&](const QList<FreelanceTask>& all) {
        // An exact name is searched for among open and done tasks alike. With a done task "Call
        // Anna" and an open one "Call Anna back", asking to reschedule "Call Anna" finds the done
        // one, and updateTask() says so instead of moving the other.
        QList<FreelanceTask> tasks = lookUpByName(all, text, taskTitle).exact;
        if (tasks.isEmpty()) {
            for (const FreelanceTask& task : all) {
                // No value for completed means that the state does not matter, so every task stays
                // in the search, as deleting and linking need.
                if (!completed || task.isCompleted == *completed)
                    tasks.append(task);
            }
        }
        // Searched once more over the chosen tasks, so that the result has its exact and partial
        // matches sorted as for other records. The state asked for is not promised to the caller,
        // who must check isCompleted after an exact match.
        return lookUpByName(tasks, text, taskTitle);
    };
    Picked<FreelanceTask> picked =
        pick(orDeleted(lookUp(plan.records().tasks), lookUp(plan.deletedRecords().tasks)),
             {u"task"_s, lookedFor, text, action}, taskTitle, Naming::quoted);
    // The pointer looks into picked, so the label has to be made before picked is moved on in the
    // return below. The other pick functions keep the same order.
    const auto* task = std::get_if<FreelanceTask>(&picked);
    const QString label = task ? taskLabel(*task) : QString();
    return current(std::move(picked), stores.taskStore.tasks(), plan, kind, label, action, text);
}

Picked<StudioDocument> pickDocument(const Stores& stores, Plan& plan, WrenAction::Kind kind,
                                    const QString& text, AssistantText::HeldBack action)
{
    Picked<StudioDocument> picked =
        pick(orDeleted(lookUpByName(plan.records().documents, text, documentTitle),
                       lookUpByName(plan.deletedRecords().documents, text, documentTitle)),
             {u"document"_s, u"a document called"_s, text, action}, documentTitle, Naming::quoted);
    const auto* document = std::get_if<StudioDocument>(&picked);
    const QString label = document ? u"the document "_s + quoted(document->title) : QString();
    return current(std::move(picked), stores.documentStore.documents(), plan, kind, label, action,
                   text);
}

Picked<Project> pickProject(const Stores& stores, Plan& plan, WrenAction::Kind kind,
                            const Lookup<Project>& found, const QString& text,
                            AssistantText::HeldBack action)
{
    // The live lookup comes from the caller, since deleting accepts part of a name and renaming
    // does not. The deleted projects are searched here in the same way for both.
    Picked<Project> picked =
        pick(orDeleted(found, lookUpByName(plan.deletedRecords().projects, text, projectName)),
             {u"project"_s, u"a project called"_s, text, action}, projectName, Naming::plain);
    const auto* project = std::get_if<Project>(&picked);
    const QString label = project ? u"the project "_s + project->name : QString();
    return current(std::move(picked), stores.projectStore.projects(), plan, kind, label, action,
                   text);
}

Picked<Client> pickClient(const Stores& stores, Plan& plan, WrenAction::Kind kind,
                          const QString& text, AssistantText::HeldBack action)
{
    Picked<Client> picked =
        pick(orDeleted(lookUpByName(plan.records().clients, text, clientName),
                       lookUpByName(plan.deletedRecords().clients, text, clientName)),
             {u"client"_s, u"a client called"_s, text, action}, clientName, Naming::plain);
    const auto* client = std::get_if<Client>(&picked);
    const QString label = client ? u"the client "_s + client->name : QString();
    return current(std::move(picked), stores.clientStore.clients(), plan, kind, label, action,
                   text);
}

Picked<Invoice> pickInvoice(const Stores& stores, Plan& plan, WrenAction::Kind kind,
                            const QString& text, AssistantText::HeldBack action)
{
    Picked<Invoice> picked =
        pick(orDeleted(lookUpInvoice(plan.records().invoices, text),
                       lookUpInvoice(plan.deletedRecords().invoices, text)),
             {u"invoice"_s, u"an invoice matching"_s, text, action}, invoiceName, Naming::plain);
    const auto* invoice = std::get_if<Invoice>(&picked);
    const QString label = invoice ? invoiceLabel(*invoice) : QString();
    // The status is read from the live invoice, so one paid since Send, or by an earlier action of
    // the same reply, is refused too. The check covers deletion and edits as well as marking,
    // which is why the invoice actions need no check of their own for paid ones.
    Picked<Invoice> now =
        current(std::move(picked), stores.invoiceStore.invoices(), plan, kind, label, action, text);
    // A paid invoice stays as it was paid.
    if (const auto* live = std::get_if<Invoice>(&now);
        live && live->status == Invoice::InvoiceStatus::paid)
        return unchanged(kind == WrenAction::Kind::markInvoicePaid
                                 || kind == WrenAction::Kind::markInvoiceSent
                             ? AssistantText::alreadyPaid(invoiceNumberText(*live))
                             : AssistantText::paidKept(invoiceNumberText(*live), action));
    return now;
}

// What an update did, read from the record before and after the store call.
template <typename T>
ActionResult reported(const T& before, const std::optional<T>& after, const QString& label,
                      QString sentence)
{
    // Success is judged by the store and not by the call: the record must still be there and
    // differ from before in more than its time. Callers therefore rule out updates that change
    // nothing first, or those would be told as not saved.
    if (!after || content(*after) == content(before))
        return unchanged(AssistantText::notSaved(label));
    ActionResult result = changed(std::move(sentence));
    result.record = before.id;
    return result;
}

// An update's fields against the reply's earlier updates of the same record: the same values
// again are a repeat, another value for a field already changed is refused.
std::optional<ActionResult> overlapping(Plan& plan, const QUuid& id, const Plan::Fields& fields,
                                        const QString& record)
{
    switch (plan.overlap(id, fields)) {
    case Plan::Overlap::repeat:
        return repeat();
    case Plan::Overlap::conflict:
        return unchanged(AssistantText::changedTwice(record));
    case Plan::Overlap::none:
        break;
    }
    // Noted before the store is called, and only when no field overlaps. A date and then a time
    // for one task both pass; the same date again is a repeat, and a different date is refused
    // with the first one kept.
    plan.setFields(id, fields);
    return std::nullopt;
}

// Seventeen significant digits tell any two different doubles apart, so two dates give the same
// text only when they are the same moment. The text is for comparing in overlapping(), not for
// showing.
QString dateField(const std::optional<Date>& date)
{
    return date ? QString::number(date->secondsSinceReference(), 'g', 17) : QString();
}

// What a deletion did: the record is gone, or the store kept it.
template <typename T>
ActionResult deleted(const T& record, const std::optional<T>& after, const QString& label,
                     QString sentence)
{
    // The id was looked up again after the call; finding it means that the store refused or failed
    // to delete, and the sentence of success is dropped.
    if (after)
        return unchanged(AssistantText::notSaved(label));
    ActionResult result = changed(std::move(sentence));
    result.record = record.id;
    return result;
}

// Takes the answer out of picked, if there is one. When it returns nothing, picked holds the
// record, so the std::get that follows in each action cannot throw. The answer is moved out, so
// picked must not be used after a refusal.
template <typename T>
std::optional<ActionResult> refusal(Picked<T>& picked)
{
    if (auto* result = std::get_if<ActionResult>(&picked))
        return std::move(*result);
    return std::nullopt;
}

using K = WrenAction::Kind;
using AssistantText::HeldBack;

ActionResult updateDocument(const WrenAction::UpdateDocument& action, const Stores& stores,
                            Plan& plan)
{
    auto picked =
        pickDocument(stores, plan, K::updateDocument, action.titleFragment, HeldBack::change);
    if (auto refused = refusal(picked))
        return *refused;
    // The copy is kept untouched for the comparisons below, and its title is used in the answers.
    const StudioDocument before = std::get<StudioDocument>(picked);
    const QString label = u"the document "_s + quoted(before.title);
    // An update never empties a document.
    if (isBlank(action.content))
        return unchanged(AssistantText::missingBody(before.title));
    // Comes after the blank check, so a refused empty body is not noted as a change and does not
    // stand in the way of a later one with text.
    if (auto overlap = overlapping(plan, before.id, {{u"content"_s, action.content}}, label))
        return *overlap;
    StudioDocument document = before;
    document.content = action.content;
    // The preview is the beginning of the new content and has to be set with it, or lists would go
    // on showing the old text. It is cut by graphemes, so an accented letter or emoji is not split
    // in the middle.
    document.preview = TextFolding::leftGraphemes(action.content, previewLength);
    // content() is the comparing function from above, not the document's field of the same name.
    if (content(document) == content(before))
        return unchanged(AssistantText::nothingNeeded(label));
    stores.documentStore.updateDocument(document);
    return reported(before, liveRecord(stores.documentStore.documents(), before.id), label,
                    u"Updated the document "_s + quoted(before.title) + u'.');
}

ActionResult createClient(const WrenAction::CreateClient& action, const Stores& stores,
                          const WrenCalendar& calendar)
{
    // No plan is passed to the two creations: there is no existing record to look up, claim or ask
    // consent for.
    if (isBlank(action.name))
        return unchanged(AssistantText::blankName(u"client"_s));
    Client client;
    client.id = Uuid::random();
    client.name = action.name;
    // A missing address or note becomes an empty string, since the client's fields are not
    // optional.
    client.email = action.email.value_or(QString());
    client.notes = action.notes.value_or(QString());
    client.updatedAt = calendar.now();
    // The store decides about duplicates here, unlike for projects. Its return value and the
    // search for the new id must both agree before the client is reported as added.
    if (!stores.clientStore.addClient(client)
        || !liveRecord(stores.clientStore.clients(), client.id))
        return unchanged(AssistantText::clientExists(trimmed(action.name)));
    ActionResult result = changed(u"Added the client "_s + client.name + u'.');
    result.record = client.id;
    return result;
}

ActionResult createProject(const WrenAction::CreateProject& action, const Stores& stores,
                           const WrenCalendar& calendar)
{
    if (isBlank(action.name))
        return unchanged(AssistantText::blankName(u"project"_s));
    // A second project of the same name would be a twin no lookup could tell apart.
    if (namedAlike(stores.projectStore.projects(), action.name, projectName))
        return unchanged(AssistantText::projectExists(trimmed(action.name)));
    Project project;
    project.id = Uuid::random();
    project.name = action.name;
    project.updatedAt = calendar.now();
    stores.projectStore.addProject(project);
    // The return value of the call is not used, so the new id is looked up to learn whether the
    // project was kept.
    if (!liveRecord(stores.projectStore.projects(), project.id))
        return unchanged(AssistantText::notSaved(u"the project "_s + project.name));
    ActionResult result = changed(u"Added the project "_s + project.name + u'.');
    result.record = project.id;
    return result;
}

// The text an action looks its record up by. The offline reader's note says the words may be no
// name ("the new task"): they count only as a record's exact name; otherwise the note's words are
// looked up instead, or, when it has none, the user is asked which record is meant. A record
// the reply deleted still answers to its exact name, so the action is told it went.
template <typename T, typename NameOf>
std::variant<QString, ActionResult>
searchText(const QList<T>& records, const QList<T>& gone, const QString& words,
           const std::optional<QString>& otherwise, NameOf&& nameOf, const QString& question)
{
    // Without a note the words are taken as they are, part of a name or not. With a note they need
    // an exact match, live or deleted. For "new task" with an empty note and no task of that
    // title, the user is asked; with the note "call Anna", that is looked up instead.
    if (!otherwise || !lookUpByName(records, words, nameOf).exact.isEmpty()
        || !lookUpByName(gone, words, nameOf).exact.isEmpty())
        return words;
    if (!isBlank(*otherwise))
        return *otherwise;
    return unchanged(question);
}

std::variant<QString, ActionResult> taskText(const Plan& plan, const QString& words,
                                             const std::optional<QString>& otherwise)
{
    return searchText(plan.records().tasks, plan.deletedRecords().tasks, words, otherwise,
                      taskTitle, AssistantText::whichTask());
}

ActionResult setCompleted(const QString& fragment, bool completed, const Stores& stores, Plan& plan,
                          const WrenCalendar& calendar)
{
    // The state searched for is the opposite of the one wanted: completing looks among open tasks,
    // reopening among done ones. An exact title can still bring a task that is already in the
    // wanted state, which the two checks below answer.
    auto picked = pickTask(
        stores, plan, completed ? K::completeTask : K::uncompleteTask, fragment, !completed,
        completed ? u"an open task called"_s : u"a completed task called"_s, HeldBack::change);
    if (auto refused = refusal(picked))
        return *refused;
    const FreelanceTask before = std::get<FreelanceTask>(picked);
    if (before.isCompleted && completed)
        return unchanged(quoted(before.title) + u" is already done."_s);
    // After the check above, this is only reached with a match when an open task is to be
    // reopened.
    if (before.isCompleted == completed)
        return unchanged(AssistantText::nothingNeeded(quoted(before.title)));
    FreelanceTask task = before;
    task.isCompleted = completed;
    // The flag and the time belong together: set when the task is done and cleared when it is
    // reopened, so an open task does not carry an old completion time.
    if (completed)
        task.completedAt = calendar.now();
    else
        task.completedAt.reset();
    stores.taskStore.updateTask(task);
    return reported(before, liveRecord(stores.taskStore.tasks(), before.id), quoted(before.title),
                    completed ? QString(u"Marked "_s + quoted(task.title) + u" as done.")
                              : QString(u"Reopened "_s + quoted(task.title) + u'.'));
}

ActionResult markInvoicePaid(const WrenAction::MarkInvoicePaid& action, const Stores& stores,
                             Plan& plan, const WrenCalendar& calendar)
{
    auto picked =
        pickInvoice(stores, plan, K::markInvoicePaid, action.identifier, HeldBack::markingPaid);
    if (auto refused = refusal(picked))
        return *refused;
    const Invoice before = std::get<Invoice>(picked);
    // An invoice that was already paid never gets here, because pickInvoice() refuses it; the
    // payment time it has is not replaced by the present one.
    stores.invoiceStore.markAsPaid(before, calendar.now());
    return reported(before, liveRecord(stores.invoiceStore.invoices(), before.id),
                    invoiceNumberText(before), u"Marked "_s + invoiceLabel(before) + u" as paid.");
}

ActionResult markInvoiceSent(const WrenAction::MarkInvoiceSent& action, const Stores& stores,
                             Plan& plan)
{
    auto picked =
        pickInvoice(stores, plan, K::markInvoiceSent, action.identifier, HeldBack::change);
    if (auto refused = refusal(picked))
        return *refused;
    const Invoice before = std::get<Invoice>(picked);
    // Only the sent status needs a check of its own, as paid invoices were refused by
    // pickInvoice(). Without it, marking again would leave the content the same and be told as not
    // saved.
    if (before.status == Invoice::InvoiceStatus::sent)
        return unchanged(AssistantText::nothingNeeded(invoiceNumberText(before)));
    stores.invoiceStore.markAsSent(before);
    return reported(before, liveRecord(stores.invoiceStore.invoices(), before.id),
                    invoiceNumberText(before), u"Marked "_s + invoiceLabel(before) + u" as sent.");
}

ActionResult completeTask(const WrenAction::CompleteTask& action, const Stores& stores, Plan& plan,
                          const WrenCalendar& calendar)
{
    const auto text = taskText(plan, action.titleFragment, action.otherwise);
    // The wording named no task and the note had no words either, so the question goes back to the
    // user and nothing is claimed.
    if (const auto* asked = std::get_if<ActionResult>(&text))
        return *asked;
    return setCompleted(std::get<QString>(text), true, stores, plan, calendar);
}

ActionResult updateTask(const WrenAction::UpdateTask& action, const Stores& stores, Plan& plan)
{
    const auto text = taskText(plan, action.titleFragment, action.otherwise);
    if (const auto* asked = std::get_if<ActionResult>(&text))
        return *asked;
    auto picked = pickTask(stores, plan, K::updateTask, std::get<QString>(text), false,
                           u"an open task called"_s, HeldBack::change);
    if (auto refused = refusal(picked))
        return *refused;
    const FreelanceTask before = std::get<FreelanceTask>(picked);
    // A done task stays as it was done, as completing it again does.
    if (before.isCompleted)
        return unchanged(quoted(before.title) + u" is already done."_s);
    // Checked before overlapping(), so the list of fields compared there always has at least one
    // entry.
    if (!action.newDate && !action.newTime)
        return unchanged(AssistantText::nothingToChange(quoted(before.title)));
    Plan::Fields fields;
    // Only the fields the action brings are listed. That is what lets one action set the date and
    // a later one the time of the same task.
    if (action.newDate)
        fields.append({u"date"_s, dateField(action.newDate)});
    if (action.newTime)
        fields.append({u"time"_s, dateField(action.newTime)});
    if (auto overlap = overlapping(plan, before.id, fields, quoted(before.title)))
        return *overlap;
    // Starts from the live task, so a date set by an earlier action of this reply stays when this
    // one sets only the time.
    FreelanceTask task = before;
    if (action.newDate)
        task.dueDate = action.newDate;
    if (action.newTime)
        task.dueTime = action.newTime;
    if (content(task) == content(before))
        return unchanged(AssistantText::nothingNeeded(quoted(before.title)));
    stores.taskStore.updateTask(task);
    return reported(before, liveRecord(stores.taskStore.tasks(), before.id), quoted(before.title),
                    u"Rescheduled "_s + quoted(task.title) + u'.');
}

ActionResult deleteTask(const WrenAction::DeleteTask& action, const Stores& stores, Plan& plan)
{
    const auto text = taskText(plan, action.titleFragment, action.otherwise);
    if (const auto* asked = std::get_if<ActionResult>(&text))
        return *asked;
    // Open and done tasks may both be deleted, so no state is given. Part of a title that fits one
    // of each therefore counts as several matches.
    auto picked = pickTask(stores, plan, K::deleteTask, std::get<QString>(text), std::nullopt,
                           u"a task called"_s, HeldBack::deletion);
    if (auto refused = refusal(picked))
        return *refused;
    const FreelanceTask task = std::get<FreelanceTask>(picked);
    stores.taskStore.deleteTask(task);
    // The label and the sentence are made from the copy taken before the call, since the store no
    // longer has the task to read them from.
    return deleted(task, liveRecord(stores.taskStore.tasks(), task.id), taskLabel(task),
                   u"Deleted the task "_s + quoted(task.title) + u'.');
}

ActionResult deleteProject(const WrenAction::DeleteProject& action, const Stores& stores,
                           Plan& plan)
{
    const auto text =
        searchText(plan.records().projects, plan.deletedRecords().projects, action.name,
                   action.otherwise, projectName, AssistantText::whichProject());
    if (const auto* asked = std::get_if<ActionResult>(&text))
        return *asked;
    // A reference into text, which lives to the end of the function.
    const QString& name = std::get<QString>(text);
    // The lookup is passed on whole, partial matches included, whereas updateProject() removes
    // them first.
    auto picked = pickProject(stores, plan, K::deleteProject,
                              lookUpByName(plan.records().projects, name, projectName), name,
                              HeldBack::deletion);
    if (auto refused = refusal(picked))
        return *refused;
    const Project project = std::get<Project>(picked);
    stores.projectStore.deleteProject(project);
    return deleted(project, liveRecord(stores.projectStore.projects(), project.id),
                   u"the project "_s + project.name,
                   u"Deleted the project "_s + project.name + u'.');
}

// A client named by its id, which update_client takes as well as a name.
std::optional<Picked<Client>> clientById(const Stores& stores, Plan& plan, const QString& text)
{
    const std::optional<QUuid> id = Uuid::fromText(trimmed(text));
    const std::optional<Client> client =
        id ? liveRecord(plan.records().clients, *id) : std::nullopt;
    // No value means that the text is not the id of a client known at Send, and updateClient()
    // goes on to search by name. A client that is known but may not be changed gives a value
    // holding the answer instead, which must not lead to a search by name.
    if (!client)
        return std::nullopt;
    // An id fits one record, so pick() is not needed, but the checks in current() still apply:
    // deleted, gone and consent.
    return current(Picked<Client>(*client), stores.clientStore.clients(), plan, K::updateClient,
                   u"the client "_s + client->name, HeldBack::change, text);
}

ActionResult updateClient(const WrenAction::UpdateClient& action, const Stores& stores, Plan& plan)
{
    std::optional<Picked<Client>> byId = clientById(stores, plan, action.nameOrId);
    auto picked =
        byId ? std::move(*byId)
             : pickClient(stores, plan, K::updateClient, action.nameOrId, HeldBack::change);
    if (auto refused = refusal(picked))
        return *refused;
    const Client before = std::get<Client>(picked);
    // A field that is absent is left alone. One that is present but empty counts as a change and
    // clears what the client had.
    if (!action.newEmail && !action.newNotes && !action.newContact)
        return unchanged(AssistantText::nothingToChange(before.name));
    Plan::Fields fields;
    if (action.newEmail)
        fields.append({u"email"_s, *action.newEmail});
    if (action.newNotes)
        fields.append({u"notes"_s, *action.newNotes});
    if (action.newContact)
        fields.append({u"contact"_s, *action.newContact});
    if (auto overlap = overlapping(plan, before.id, fields, u"the client "_s + before.name))
        return *overlap;
    Client client = before;
    if (action.newEmail)
        client.email = *action.newEmail;
    if (action.newNotes)
        client.notes = *action.newNotes;
    if (action.newContact)
        client.contactName = *action.newContact;
    // Compared after all fields are set, so an action that repeats the stored values ends here
    // without a store call.
    if (content(client) == content(before))
        return unchanged(AssistantText::nothingNeeded(before.name));
    stores.clientStore.updateClient(client);
    return reported(before, liveRecord(stores.clientStore.clients(), before.id), before.name,
                    u"Updated the client "_s + client.name + u'.');
}

ActionResult deleteClient(const WrenAction::DeleteClient& action, const Stores& stores, Plan& plan)
{
    auto picked = pickClient(stores, plan, K::deleteClient, action.name, HeldBack::deletion);
    if (auto refused = refusal(picked))
        return *refused;
    const Client client = std::get<Client>(picked);
    stores.clientStore.deleteClient(client);
    return deleted(client, liveRecord(stores.clientStore.clients(), client.id),
                   u"the client "_s + client.name, u"Deleted the client "_s + client.name + u'.');
}

ActionResult updateInvoice(const WrenAction::UpdateInvoice& action, const Stores& stores,
                           Plan& plan, const WrenCalendar& calendar)
{
    // An amount that is not a finite, non-negative number means the reply is not to be trusted
    // with this invoice at all.
    if (action.newAmount && (!std::isfinite(*action.newAmount) || *action.newAmount < 0))
        return unchanged(AssistantText::invalidAmount());
    auto picked = pickInvoice(stores, plan, K::updateInvoice, action.identifier, HeldBack::change);
    if (auto refused = refusal(picked))
        return *refused;
    const Invoice before = std::get<Invoice>(picked);
    // One new amount cannot be shared out over several lines as the user meant it.
    if (action.newAmount && before.lineItems.size() > 1)
        return unchanged(
            AssistantText::severalLines(invoiceNumberText(before), before.lineItems.size()));
    // An amount gets this far only if the invoice has no line or exactly one. It is written with
    // seventeen digits so that two different amounts do not look alike when compared.
    Plan::Fields fields;
    if (action.newAmount)
        fields.append({u"amount"_s, QString::number(*action.newAmount, 'g', 17)});
    if (action.newDescription)
        fields.append({u"description"_s, *action.newDescription});
    if (action.newDueDate)
        fields.append({u"due"_s, dateField(action.newDueDate)});
    if (auto overlap = overlapping(plan, before.id, fields, invoiceNumberText(before)))
        return *overlap;
    Invoice invoice = before;
    if (action.newAmount || action.newDescription) {
        // An invoice without a line has no amount or description to change.
        if (invoice.lineItems.isEmpty())
            return unchanged(AssistantText::nothingToChange(invoiceNumberText(before)));
        // The line belongs to the copy, so before keeps the old one for the comparison. With a new
        // amount it is the only line; a description on its own goes to the first.
        InvoiceLineItem& line = invoice.lineItems.first();
        if (action.newAmount)
            line.amount = *action.newAmount;
        if (action.newDescription)
            line.description = *action.newDescription;
    }
    // The due date belongs to the invoice and not to a line, so it can be changed on an invoice
    // with no lines or several.
    if (action.newDueDate)
        invoice.dueDate = action.newDueDate;
    if (content(invoice) == content(before))
        return unchanged(AssistantText::nothingNeeded(invoiceNumberText(before)));
    stores.invoiceStore.updateInvoice(invoice);
    // Read once and used for both the check and the total. If the invoice is missing, the sentence
    // below is empty, but reported() returns its own answer before using it.
    const std::optional<Invoice> after = liveRecord(stores.invoiceStore.invoices(), before.id);
    // The total as the store holds it, not as the reply reckoned it.
    return reported(before, after, invoiceNumberText(before),
                    after ? AssistantText::invoiceUpdated(invoiceLabel(before), after->amount(),
                                                          plan.currencySymbol(), calendar.locale())
                          : QString());
}

ActionResult deleteInvoice(const WrenAction::DeleteInvoice& action, const Stores& stores,
                           Plan& plan)
{
    auto picked =
        pickInvoice(stores, plan, K::deleteInvoice, action.identifier, HeldBack::deletion);
    if (auto refused = refusal(picked))
        return *refused;
    // Not paid, as pickInvoice() keeps paid invoices from being deleted too.
    const Invoice invoice = std::get<Invoice>(picked);
    stores.invoiceStore.deleteInvoice(invoice);
    return deleted(invoice, liveRecord(stores.invoiceStore.invoices(), invoice.id),
                   invoiceNumberText(invoice), u"Deleted "_s + invoiceLabel(invoice) + u'.');
}

ActionResult deleteDocument(const WrenAction::DeleteDocument& action, const Stores& stores,
                            Plan& plan)
{
    auto picked =
        pickDocument(stores, plan, K::deleteDocument, action.titleFragment, HeldBack::deletion);
    if (auto refused = refusal(picked))
        return *refused;
    const StudioDocument document = std::get<StudioDocument>(picked);
    stores.documentStore.deleteDocument(document);
    return deleted(document, liveRecord(stores.documentStore.documents(), document.id),
                   u"the document "_s + quoted(document.title),
                   u"Deleted the document "_s + quoted(document.title) + u'.');
}

ActionResult updateProject(const WrenAction::UpdateProject& action, const Stores& stores,
                           Plan& plan)
{
    if (isBlank(action.newName))
        return unchanged(AssistantText::blankName(u"project"_s));
    // A rename takes the project named exactly, as it always has.
    Lookup<Project> found = lookUpByName(plan.records().projects, action.oldName, projectName);
    // Without the partial matches, "Web" does not find a project "Website" and the answer is that
    // there is none. A deleted project may still match in part, which ends in an answer and not in
    // a rename.
    found.candidates.clear();
    auto picked =
        pickProject(stores, plan, K::updateProject, found, action.oldName, HeldBack::change);
    if (auto refused = refusal(picked))
        return *refused;
    const Project before = std::get<Project>(picked);
    // Renamed onto another project's name it would be a twin, as a second one made would be.
    QList<Project> others = stores.projectStore.projects();
    // The project's own entry is taken out first. Otherwise its present name would count as the
    // twin, and renaming it to the name it has would be refused instead of answered with nothing
    // needed.
    others.removeIf([&before](const Project& other) { return other.id == before.id; });
    if (namedAlike(others, action.newName, projectName))
        return unchanged(
            AssistantText::projectExistsForRename(trimmed(action.newName), trimmed(before.name)));
    if (auto overlap = overlapping(plan, before.id, {{u"name"_s, action.newName}},
                                   u"the project "_s + before.name))
        return *overlap;
    Project project = before;
    // The new name is stored as given; it was trimmed only for the answer above.
    project.name = action.newName;
    if (content(project) == content(before))
        return unchanged(AssistantText::nothingNeeded(u"the project "_s + before.name));
    stores.projectStore.updateProject(project);
    return reported(before, liveRecord(stores.projectStore.projects(), before.id),
                    u"the project "_s + before.name,
                    u"Renamed the project "_s + before.name + u" to " + project.name + u'.');
}

ActionResult linkTaskToClient(const WrenAction::LinkTaskToClient& action, const Stores& stores,
                              Plan& plan)
{
    // The client first: a task is only claimed when the link can be made.
    auto pickedClient =
        pick(lookUpByName(plan.records().clients, action.clientName, clientName),
             {u"client"_s, u"a client called"_s, action.clientName, HeldBack::change}, clientName,
             Naming::plain);
    // This pick() does not go through current(): the client is only read, so it is neither claimed
    // nor checked for consent. Consent is asked for the task, the record that changes.
    if (auto refused = refusal(pickedClient))
        return *refused;
    // The client was picked from the records at Send, so it is looked up again by id; a task must
    // not be linked to a client that has been deleted since.
    const std::optional<Client> client =
        liveRecord(stores.clientStore.clients(), std::get<Client>(pickedClient).id);
    if (!client)
        return unchanged(AssistantText::gone(u"the client "_s + std::get<Client>(pickedClient).name,
                                             HeldBack::change));
    auto picked = pickTask(stores, plan, K::linkTaskToClient, action.taskTitleFragment,
                           std::nullopt, u"a task called"_s, HeldBack::change);
    if (auto refused = refusal(picked))
        return *refused;
    const FreelanceTask before = std::get<FreelanceTask>(picked);
    // The field holds the client's id and not its name, so linking to the same client again is a
    // repeat under either spelling, and linking to another one in the same reply is refused.
    if (auto overlap =
            overlapping(plan, before.id, {{u"client"_s, client->id.toString(QUuid::WithoutBraces)}},
                        quoted(before.title)))
        return *overlap;
    FreelanceTask task = before;
    task.clientId = client->id;
    // The task keeps a copy of the name beside the id. It comes from the live client, so a rename
    // since Send is taken over. Both must be set together, or the task would show one client and
    // point to another.
    task.clientName = client->name;
    if (content(task) == content(before))
        return unchanged(AssistantText::nothingNeeded(quoted(before.title)));
    stores.taskStore.updateTask(task);
    return reported(before, liveRecord(stores.taskStore.tasks(), before.id), quoted(before.title),
                    u"Linked "_s + quoted(task.title) + u" to " + client->name + u'.');
}

} // namespace

ActionResult executeEdit(const WrenAction& action, const Stores& stores, Plan& plan,
                         const WrenCalendar& calendar)
{
    // The type of the payload selects the action at compile time, and each gets only what it
    // needs: those that read the clock or the locale get the calendar, and those that touch
    // existing records get the plan.
    return std::visit(
        [&](const auto& payload) -> ActionResult {
            using T = std::decay_t<decltype(payload)>;
            // A payload type without a branch still compiles: it falls to the last else and gives
            // an empty result, with nothing done and nothing said. A new edit therefore needs a
            // branch here as well as its function.
            if constexpr (std::is_same_v<T, WrenAction::UpdateDocument>)
                return updateDocument(payload, stores, plan);
            else if constexpr (std::is_same_v<T, WrenAction::CreateClient>)
                return createClient(payload, stores, calendar);
            else if constexpr (std::is_same_v<T, WrenAction::CreateProject>)
                return createProject(payload, stores, calendar);
            else if constexpr (std::is_same_v<T, WrenAction::CompleteTask>)
                return completeTask(payload, stores, plan, calendar);
            else if constexpr (std::is_same_v<T, WrenAction::UncompleteTask>)
                return setCompleted(payload.titleFragment, false, stores, plan, calendar);
            else if constexpr (std::is_same_v<T, WrenAction::MarkInvoicePaid>)
                return markInvoicePaid(payload, stores, plan, calendar);
            else if constexpr (std::is_same_v<T, WrenAction::MarkInvoiceSent>)
                return markInvoiceSent(payload, stores, plan);
            else if constexpr (std::is_same_v<T, WrenAction::UpdateTask>)
                return updateTask(payload, stores, plan);
            else if constexpr (std::is_same_v<T, WrenAction::DeleteTask>)
                return deleteTask(payload, stores, plan);
            else if constexpr (std::is_same_v<T, WrenAction::DeleteProject>)
                return deleteProject(payload, stores, plan);
            else if constexpr (std::is_same_v<T, WrenAction::UpdateClient>)
                return updateClient(payload, stores, plan);
            else if constexpr (std::is_same_v<T, WrenAction::DeleteClient>)
                return deleteClient(payload, stores, plan);
            else if constexpr (std::is_same_v<T, WrenAction::UpdateInvoice>)
                return updateInvoice(payload, stores, plan, calendar);
            else if constexpr (std::is_same_v<T, WrenAction::DeleteInvoice>)
                return deleteInvoice(payload, stores, plan);
            else if constexpr (std::is_same_v<T, WrenAction::DeleteDocument>)
                return deleteDocument(payload, stores, plan);
            else if constexpr (std::is_same_v<T, WrenAction::UpdateProject>)
                return updateProject(payload, stores, plan);
            else if constexpr (std::is_same_v<T, WrenAction::LinkTaskToClient>)
                return linkTaskToClient(payload, stores, plan);
            else
                return {}; // the creations go through execute()
        },
        action.payload);
}

} // namespace MacWrenActionRunner
