/*
 * Carries out the actions of one reply against the stores and reports each as a result: a card, a
 * sentence or both. executeBatch walks the actions through a callback and merges their results.
 * execute sends one action to its creator here or to executeEdit, then has the plan follow the
 * record that changed. Creators match names against the plan's records, then fetch the match from
 * its store by id, since the plan's copy can be older. They read the new record back after adding
 * it, so a card shows what the store holds.
 */
#include "chat/MacWrenActionRunner.h"

#include "chat/AssistantText.h"
#include "chat/MacWrenActionEdits.h"
#include "chat/MacWrenRecordLookup.h"

#include "assistant/MacWrenProjectGrounding.h"
#include "assistant/WrenCalendar.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using WrenService::InvoiceDueInstruction;
using WrenService::WrenAction;

namespace MacWrenActionRunner {

namespace {

// Keeps the order of the projects, because namedProject uses the positions found in this list as
// indexes into the project list it came from.
QStringList projectNames(const QList<Project>& projects)
{
    QStringList names;
    for (const Project& project : projects)
        names.append(project.name);
    return names;
}

// The project a created record goes under, or, when it goes under none it was asked for, the
// sentence that says why.
struct Filing
{
    // At most one of the two is set. Both are empty when no project was named, and then the record
    // is created without a project and nothing is said about it.
    std::optional<Project> project;
    std::optional<QString> said;
};

// The plan's projects that this reply has not deleted.
QList<Project> projectsStanding(const Plan& plan)
{
    // Order is kept, but positions can differ from those in the plan's own list, so indexes found
    // in one must not be used in the other.
    QList<Project> standing;
    for (const Project& project : plan.records().projects) {
        if (!plan.deletedHere(project.id))
            standing.append(project);
    }
    return standing;
}

// The one project picked, as the store holds it now.
Filing filedUnder(const Project& project, const Stores& stores, const QString& record)
{
    // The match is by id, so a project renamed since the plan copied it is still found and gives
    // its present name. One that has left the store gives a sentence instead.
    if (std::optional<Project> now = liveRecord(stores.projectStore.projects(), project.id))
        return {std::move(now), std::nullopt};
    return {std::nullopt, AssistantText::projectGone(trimmed(project.name), record)};
}

// Picks no project, even a likely one: the record is still created, without a project, and the
// sentence lists the candidates. The text is empty when the names came from the user's whole
// message and not from one name in the action.
Filing severalFit(const QString& text, const QList<Project>& projects, const QString& record)
{
    QStringList names;
    for (const Project& project : projects)
        names.append(trimmed(project.name));
    return {std::nullopt, AssistantText::severalProjects(text, names, record)};
}

// The saved project the user's words name, as it is now; several named are asked about.
Filing namedProject(const QString& sourceText, const Plan& plan, const Stores& stores,
                    const QString& record)
{
    const QList<Project> projects = projectsStanding(plan);
    // The result holds positions in the list passed in, so the names must come from this same
    // filtered list of projects.
    const QList<qsizetype> named =
        MacWrenProjectGrounding::namedSavedProjects(sourceText, projectNames(projects));
    if (named.isEmpty())
        return {};
    if (named.size() == 1)
        return filedUnder(projects.at(named.first()), stores, record);
    QList<Project> fitting;
    for (const qsizetype i : named)
        fitting.append(projects.at(i));
    return severalFit(QString(), fitting, record);
}

// The project an action names by the rule of names: the one that fits, or none, said.
Filing projectCalled(const std::optional<QString>& text, const Plan& plan, const Stores& stores,
                     const QString& record)
{
    // A missing or blank name means that no project was asked for, so this returns without a
    // sentence. A name that fits nothing does get one, further down.
    if (!text || isBlank(*text))
        return {};
    const Lookup<Project> found =
        lookUpByName(projectsStanding(plan), *text, [](const Project& p) { return p.name; });
    if (const std::optional<Project> project = found.only())
        return filedUnder(*project, stores, record);
    if (found.isEmpty())
        return {std::nullopt, AssistantText::projectNotFound(trimmed(*text), record)};
    return severalFit(trimmed(*text), found.matches(), record);
}

// A client found among the send-time records, as it is now.
std::optional<Client> stillSaved(const std::optional<Client>& client, const Stores& stores)
{
    // Gives nothing both when no client was found and when the one found has since left the store,
    // so callers handle the two alike.
    return client ? liveRecord(stores.clientStore.clients(), client->id) : std::nullopt;
}

// A creation that made nothing, said in a sentence of its own.
ActionResult notMade(const QString& record)
{
    // No record id is set, so execute leaves the plan alone, and notCreated makes executeBatch put
    // the sentence with the failures and not with the changes.
    ActionResult result;
    result.change = AssistantText::notCreated(record);
    result.unchanged = true;
    result.notCreated = true;
    return result;
}

// Noun "task" with title " Send logo " gives: the task "Send logo". A blank title gives: a task
// without a name. Both read as part of a longer sentence.
QString quotedTitle(const QString& noun, const QString& title)
{
    if (isBlank(title))
        return u"a "_s + noun + u" without a name"_s;
    return u"the "_s + noun + u" \""_s + trimmed(title) + u'"';
}

// The record id is what makes execute follow the new record into the plan. The change sentence
// stays unset, and a caller with something to say about the project adds it afterwards.
ActionResult made(WrenMessageArtifact artifact, const QUuid& id)
{
    ActionResult result;
    result.artifact = std::move(artifact);
    result.record = id;
    return result;
}

// Checks the title first, so a nameless task never reaches the store, then settles the project,
// adds the task and reads it back. The project comes from the action's own field, unlike a
// document's, which is sought in the user's words.
ActionResult createTask(const WrenAction::CreateTask& action, const Stores& stores,
                        const Plan& plan, const WrenCalendar& calendar)
{
    if (isBlank(action.title))
        return notMade(quotedTitle(u"task"_s, action.title));
    // A task goes under a saved project or none: a name that fits none is said, never stored.
    const Filing filing =
        projectCalled(action.project, plan, stores, quotedTitle(u"task"_s, action.title));
    FreelanceTask task;
    task.id = Uuid::random();
    task.title = trimmed(action.title);
    task.dueDate = action.date;
    task.dueTime = action.time;
    // The task keeps the project's saved name and not the wording of the action, so a loosely
    // written name is stored in its saved form.
    if (filing.project)
        task.project = filing.project->name;
    task.createdByWren = true;
    task.updatedAt = calendar.now();
    stores.taskStore.addTask(task);
    // A card only for a task the store now holds.
    const std::optional<FreelanceTask> stored = liveRecord(stores.taskStore.tasks(), task.id);
    if (!stored)
        return notMade(quotedTitle(u"task"_s, action.title));
    ActionResult result = made(WrenMessageArtifact{WrenMessageArtifact::Kind::task,
                                                   Uuid::toText(stored->id),
                                                   {},
                                                   0.0,
                                                   stored->project.value_or(QString()),
                                                   stored->title,
                                                   std::nullopt},
                               stored->id);
    // Set only when a requested project could not be used. The task exists all the same, so the
    // sentence goes along with the card and is no failure.
    result.change = filing.said;
    return result;
}

// The action supplies title, type and content, while client and project are sought in the user's
// own words. Failing to find either does not stop the document: it is saved without that link.
ActionResult createDocument(const WrenAction::CreateDocument& action, const QString& sourceText,
                            const Stores& stores, const Plan& plan, const WrenCalendar& calendar)
{
    if (isBlank(action.title))
        return notMade(quotedTitle(u"document"_s, action.title));
    const QString type = action.type.toLower();
    // The type is compared in lower case, so "Brief" and "brief" are the same, and a type that
    // matches none of the three names below stays a plain doc.
    StudioDocument::DocumentType kind = StudioDocument::DocumentType::doc;
    if (type == u"brief")
        kind = StudioDocument::DocumentType::brief;
    else if (type == u"proposal")
        kind = StudioDocument::DocumentType::proposal;
    else if (type == u"contract")
        kind = StudioDocument::DocumentType::contract;

    // The name is sought in the plan's records, then the client is fetched from the store. One
    // that is gone by now leaves the document without a client, and nothing is said of it.
    const std::optional<Client> client =
        stillSaved(explicitlyNamedClient(sourceText, plan.records().clients), stores);
    const Filing filing =
        namedProject(sourceText, plan, stores, quotedTitle(u"document"_s, action.title));
    const std::optional<Project>& project = filing.project;

    const Date now = calendar.now();
    StudioDocument document;
    document.id = Uuid::random();
    document.title = trimmed(action.title);
    document.content = action.content;
    // The cut comes before the bold marks are removed, so a preview can be shorter than the limit:
    // 120 graphemes holding one pair of ** marks come to 116.
    document.preview = TextFolding::leftGraphemes(action.content, previewLength).remove(u"**"_s);
    document.createdAt = now;
    document.updatedAt = now;
    document.type = kind;
    if (project) {
        document.project = project->name;
        document.projectId = project->id;
    }
    if (client) {
        document.clientId = client->id;
        document.clientName = client->name;
    }
    document.createdByWren = true;
    stores.documentStore.addDocument(document);
    // Adding reports nothing here, so looking the id up again is how a document the store did not
    // keep is noticed.
    const std::optional<StudioDocument> stored =
        liveRecord(stores.documentStore.documents(), document.id);
    if (!stored)
        return notMade(quotedTitle(u"document"_s, action.title));
    ActionResult result = made(WrenMessageArtifact{WrenMessageArtifact::Kind::document,
                                                   Uuid::toText(stored->id),
                                                   {},
                                                   0.0,
                                                   {},
                                                   stored->title,
                                                   rawValue(stored->type)},
                               stored->id);
    result.change = filing.said;
    return result;
}

// Returns the due date and the terms together so that they agree: days60 gives now plus 60 days
// with net60, while 15 days and on receipt are stored as custom. Without an instruction the
// invoice is due in 30 days.
std::pair<Date, Invoice::PaymentTerms> dueTerms(const std::optional<InvoiceDueInstruction>& due,
                                                Date now, const WrenCalendar& calendar)
{
    const auto inDays = [&](int days) {
        // If the calendar cannot work out the day, the invoice falls due now, so there is always a
        // date to store.
        return calendar.addingDays(now, days).value_or(now);
    };
    if (!due)
        return {inDays(30), Invoice::PaymentTerms::net30};
    switch (due->kind()) {
    case InvoiceDueInstruction::Kind::specificDate:
        return {due->date().value_or(now), Invoice::PaymentTerms::custom};
    case InvoiceDueInstruction::Kind::onReceipt:
        return {now, Invoice::PaymentTerms::custom};
    case InvoiceDueInstruction::Kind::days15:
        return {inDays(15), Invoice::PaymentTerms::custom};
    case InvoiceDueInstruction::Kind::days30:
        return {inDays(30), Invoice::PaymentTerms::net30};
    case InvoiceDueInstruction::Kind::days60:
        return {inDays(60), Invoice::PaymentTerms::net60};
    }
    return {inDays(30), Invoice::PaymentTerms::net30};
}

// Settles who the client is and which amount belongs to it before anything is stored, since digits
// in a client's name can pass for an amount. Any doubt ends in a question or a refusal, and only
// then are the due date, line item and draft built, added and read back.
ActionResult createInvoice(const WrenAction::CreateInvoice& action, const QString& sourceText,
                           const Stores& stores, const Plan& plan, const WrenCalendar& calendar)
{
    // Built from the action's own client text before any longer reading is tried, so a refusal
    // names the client as the action gave it.
    const QString label = isBlank(action.client) ? u"an invoice without a client"_s
                                                 : u"the invoice for "_s + trimmed(action.client);
    // The finite test is needed beside the comparison: NaN <= 0 is false, so NaN would otherwise
    // pass as an amount.
    if (isBlank(action.client) || !std::isfinite(action.amount) || action.amount <= 0)
        return notMade(label);
    // The longest saved client name the words begin with is the client, and the amount the one
    // after it: never an amount made of a name's digits.
    const std::optional<WrenAction::LongerClient> longer =
        longestSavedClient(action.longerClients, plan.records().clients);
    // Client, description and amount must all come from the same reading. If the action says
    // "Studio" and 54, but "Studio 54" is saved and its reading has 500, the invoice is for Studio
    // 54 and 500.
    const QString clientText = longer ? longer->client : action.client;
    // A longer reading without a description gives an empty one. It does not fall back to the
    // action's description, which was split off at another point in the words.
    const QString description =
        (longer ? longer->description : action.description).value_or(QString());
    const QString lineDescription = isBlank(description) ? QString() : description;
    // A text that names several clients makes no invoice for any of them: the user says which.
    const QList<Client> named = clientsNamed(clientText, plan.records().clients);
    // Nothing has been stored when this is used. unchanged keeps the plan as it is, and askedWhich
    // stops executeBatch from calling the creation failed.
    const auto ask = [](QString question) {
        ActionResult asked;
        asked.change = std::move(question);
        asked.unchanged = true;
        asked.askedWhich = true;
        return asked;
    };
    if (named.size() > 1) {
        QStringList names;
        for (const Client& other : named)
            names.append(trimmed(other.name));
        return ask(AssistantText::severalMatches(u"client"_s, trimmed(clientText), names,
                                                 AssistantText::HeldBack::invoicing));
    }
    // A saved name that runs on over the amount ("Studio 54 Ltd" for "Studio 54 for the logo")
    // holds its digits: they are no amount either.
    const auto holdsAmount = [&](const WrenAction::LongerClient& reading) {
        // True for a reading that has no amount left and whose name leads to the client already
        // found. It reads named.first(), so it may run only when named is not empty, which the
        // condition below tests first.
        return !reading.amount
               && std::ranges::any_of(
                   clientsNamed(reading.client, plan.records().clients),
                   [&](const Client& one) { return one.id == named.first().id; });
    };
    if (!named.isEmpty()
        && ((longer && !longer->amount) || std::ranges::any_of(action.longerClients, holdsAmount)))
        return ask(AssistantText::invoiceAmountMissing(trimmed(named.first().name)));
    // At most one name is left by now, as several have already led to a question. A client that
    // has left the store counts as no saved client.
    const std::optional<Client> client =
        stillSaved(named.isEmpty() ? std::nullopt : std::optional<Client>(named.first()), stores);

    const Date now = calendar.now();
    // Both the invoice date and the due date are counted from the same now, so an invoice due on
    // receipt carries two equal dates.
    const auto [dueDate, terms] = dueTerms(action.due, now, calendar);
    Invoice invoice;
    invoice.id = Uuid::random();
    invoice.invoiceNumber = 0;
    if (client)
        invoice.clientId = client->id;
    // An invoice does not need a saved client: without one it keeps the name as plain text and has
    // no client id.
    invoice.clientName = client ? client->name : action.client;
    invoice.lineItems = {
        InvoiceLineItem{Uuid::random(), lineDescription, longer ? *longer->amount : action.amount}};
    invoice.status = Invoice::InvoiceStatus::draft;
    invoice.date = now;
    invoice.dueDate = dueDate;
    invoice.paymentTerms = terms;
    invoice.project = MacWrenProjectGrounding::explicitlyNamedSavedProject(
        sourceText, projectNames(plan.records().projects));
    invoice.updatedAt = now;
    // The store can refuse an invoice, which is checked here, and the lookup that follows also
    // covers one that was accepted but is not held.
    if (!stores.invoiceStore.addInvoice(invoice))
        return notMade(label);
    const std::optional<Invoice> stored = liveRecord(stores.invoiceStore.invoices(), invoice.id);
    if (!stored)
        return notMade(label);
    // The stored invoice may have come back without line items, and first() must not be called on
    // an empty list.
    const QString firstLine =
        stored->lineItems.isEmpty() ? lineDescription : stored->lineItems.first().description;
    return made(WrenMessageArtifact{WrenMessageArtifact::Kind::invoice, Uuid::toText(stored->id),
                                    stored->clientName, stored->amount(), firstLine, std::nullopt,
                                    std::nullopt},
                stored->id);
}

} // namespace

// The values are matched by position, so this order has to follow that of the struct: tasks,
// invoices, clients, projects, documents.
SendTimeRecords SendTimeRecords::of(const Stores& stores)
{
    return {stores.taskStore.tasks(), stores.invoiceStore.invoices(), stores.clientStore.clients(),
            stores.projectStore.projects(), stores.documentStore.documents()};
}

// True the first time a kind of action is claimed for a record, false after that. The kind is part
// of the key, so updateTask and deleteTask on one id are separate claims, while a second
// deleteTask on it is refused.
bool Plan::claim(WrenAction::Kind kind, const QUuid& id)
{
    const QString key = QString::number(int(kind)) + u':' + id.toString(QUuid::WithoutBraces);
    if (m_claimed.contains(key))
        return false;
    m_claimed.insert(key);
    return true;
}

namespace {

// The record as the store holds it now takes its place in the plan; a new one goes first, as
// the stores put it; one the store no longer holds moves to the deleted records.
template <typename T>
void followIn(QList<T>& planned, QList<T>& gone, const QList<T>& live, const QUuid& id,
              QSet<QUuid>& deleted)
{
    const std::optional<T> now = liveRecord(live, id);
    if (!now) {
        // The id is marked as deleted even if the plan never listed the record. Only a listed one
        // has a copy to move to the gone list.
        deleted.insert(id);
        for (qsizetype i = 0; i < planned.size(); ++i) {
            if (planned.at(i).id == id) {
                gone.append(planned.takeAt(i));
                // Taking an element out shifts the rest, so the loop must stop here, and one match
                // is enough because ids are unique.
                break;
            }
        }
        return;
    }
    // A record the store holds cannot count as deleted, so an earlier mark is lifted before its
    // copy is refreshed.
    deleted.remove(id);
    for (T& record : planned) {
        if (record.id == id) {
            // Replaced where it stands, so an update does not change the order of the plan's
            // records.
            record = *now;
            return;
        }
    }
    planned.prepend(*now);
}

} // namespace

// The kind decides which list and store the id belongs to, so the two must match: an id looked up
// in the wrong store would be taken for deleted. linkTaskToClient expects the task's id, not the
// client's. A kind without a case leaves the plan as it was.
void Plan::follow(const Stores& stores, WrenAction::Kind kind, const QUuid& id)
{
    using K = WrenAction::Kind;
    switch (kind) {
    case K::createTask:
    case K::completeTask:
    case K::uncompleteTask:
    case K::updateTask:
    case K::deleteTask:
    case K::linkTaskToClient:
        followIn(m_records.tasks, m_gone.tasks, stores.taskStore.tasks(), id, m_deleted);
        return;
    case K::createDocument:
    case K::updateDocument:
    case K::deleteDocument:
        followIn(m_records.documents, m_gone.documents, stores.documentStore.documents(), id,
                 m_deleted);
        return;
    case K::createInvoice:
    case K::markInvoicePaid:
    case K::markInvoiceSent:
    case K::updateInvoice:
    case K::deleteInvoice:
        followIn(m_records.invoices, m_gone.invoices, stores.invoiceStore.invoices(), id,
                 m_deleted);
        return;
    case K::createClient:
    case K::updateClient:
    case K::deleteClient:
        followIn(m_records.clients, m_gone.clients, stores.clientStore.clients(), id, m_deleted);
        return;
    case K::createProject:
    case K::updateProject:
    case K::deleteProject:
        followIn(m_records.projects, m_gone.projects, stores.projectStore.projects(), id,
                 m_deleted);
        return;
    }
}

// Compares new values with those already set on the record in this plan. With title A set, {title
// A} is a repeat, {title B} a conflict, and {title A, date X} is none, because the date is still
// new. One differing value makes a conflict whatever the other fields hold, and an empty list is
// none.
Plan::Overlap Plan::overlap(const QUuid& id, const Fields& fields) const
{
    bool all = !fields.isEmpty();
    for (const auto& [name, value] : fields) {
        const auto set = m_fields.constFind(id.toString(QUuid::WithoutBraces) + u':' + name);
        if (set == m_fields.cend())
            all = false;
        else if (*set != value)
            return Overlap::conflict;
    }
    return all ? Overlap::repeat : Overlap::none;
}

// The key, id and field name joined by a colon, must be built just as in overlap, or earlier
// values would not be found. Setting a field again replaces its value.
void Plan::setFields(const QUuid& id, const Fields& fields)
{
    for (const auto& [name, value] : fields)
        m_fields.insert(id.toString(QUuid::WithoutBraces) + u':' + name, value);
}

// The three creators get the plan read-only, so for them the follow step at the end is what
// updates it. Every other action goes to executeEdit, which may change the plan itself.
ActionResult execute(const WrenAction& action, const QString& sourceText, const Stores& stores,
                     Plan& plan, const WrenCalendar& calendar)
{
    ActionResult result;
    if (const auto* task = action.as<WrenAction::CreateTask>())
        result = createTask(*task, stores, plan, calendar);
    else if (const auto* document = action.as<WrenAction::CreateDocument>())
        result = createDocument(*document, sourceText, stores, plan, calendar);
    else if (const auto* invoice = action.as<WrenAction::CreateInvoice>())
        result = createInvoice(*invoice, sourceText, stores, plan, calendar);
    else
        result = executeEdit(action, stores, plan, calendar);
    // Later actions of the reply see what this one did.
    if (result.record && !result.unchanged)
        plan.follow(stores, action.kind(), *result.record);
    return result;
}

// Runs the actions in order, since a later one may rely on what an earlier one did. A refusal or a
// question does not stop the rest: each result is added to the outcome.
BatchOutcome executeBatch(const QList<WrenAction>& actions,
                          const std::function<ActionResult(const WrenAction&)>& run)
{
    BatchOutcome outcome;
    bool askedToCreate = false;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const WrenAction& action = actions.at(i);
        // The same action written twice is done once; a creation written twice asks for two.
        if (!action.isCreation()
            && std::find(actions.cbegin(), actions.cbegin() + i, action) != actions.cbegin() + i)
            continue;
        // Noted before the action runs, so a creation that comes to nothing still counts as asked
        // for.
        askedToCreate = askedToCreate || action.isCreation();
        ActionResult result = run(action);
        // The result is dropped whole: no card, sentence or flag of it reaches the outcome.
        if (result.repeated)
            continue;
        if (result.artifact) {
            // Must come before the next line, which moves the card away. With several cards this
            // field ends up holding the last, while the list keeps them all in order.
            outcome.artifact = result.artifact;
            outcome.artifacts.append(std::move(*result.artifact));
        }
        // Refused creations are kept apart from the changes and are not checked for duplicates, so
        // two nameless tasks give two sentences. In the branch below, sentences of unchanged
        // results are also kept when they are alike.
        if (result.notCreated)
            outcome.notCreated.append(result.change.value_or(QString()));
        // Two changes of one record told alike are told once.
        else if (result.change && (result.unchanged || !outcome.changes.contains(*result.change)))
            outcome.changes.append(*result.change);
        outcome.unchanged = outcome.unchanged || result.unchanged;
        outcome.askedWhich = outcome.askedWhich || result.askedWhich;
        // The same test execute uses before it updates the plan: a record id alone is not enough,
        // because an unchanged result may carry one too.
        outcome.changedRecords = outcome.changedRecords || (result.record && !result.unchanged);
    }
    // A creation held back to ask which record is meant has not failed: the question stands.
    outcome.creationFailed = askedToCreate && outcome.artifacts.isEmpty() && !outcome.askedWhich;
    return outcome;
}

// With changes to tell, they come first and the text speaks of "the rest", so it does not claim
// that nothing changed. They are joined by spaces only, so each must bring its own full stop.
QString creationFailedText(const QStringList& changes)
{
    if (changes.isEmpty())
        return u"I wasn't able to create that, so nothing has been changed. Try once more, or "
               u"add it yourself and I'll pick it up."_s;
    return changes.join(u' ')
           + u" I wasn't able to create the rest. Try once more, or add it yourself and I'll "
             u"pick it up.";
}

} // namespace MacWrenActionRunner
