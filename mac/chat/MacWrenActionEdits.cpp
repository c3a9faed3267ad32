// The seventeen assistant actions that change, complete, reschedule, link or delete records.
#include "chat/MacWrenActionEdits.h"

#include "chat/AssistantText.h"
#include "chat/MacWrenRecordLookup.h"

#include "assistant/WrenCalendar.h"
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

QString invoiceNumberText(const Invoice& invoice)
{
    return u"INV-"_s + QString::asprintf("%03d", invoice.invoiceNumber);
}

QString invoiceLabel(const Invoice& invoice)
{
    return u"invoice "_s + invoiceNumberText(invoice);
}

QString invoiceName(const Invoice& invoice)
{
    return invoiceNumberText(invoice) + u" ("_s + invoice.clientName + u')';
}

ActionResult changed(QString sentence)
{
    return {std::nullopt, std::move(sentence)};
}

ActionResult unchanged(QString sentence)
{
    return {std::nullopt, std::move(sentence), true};
}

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

template <typename T>
using Picked = std::variant<T, ActionResult>;

// The one record an action acts on, or, when none or several match, the answer that says so
// and changes nothing; several are named, five at most.
template <typename T, typename NameOf>
Picked<T> pick(const Lookup<T>& found, const Asked& asked, NameOf&& nameOf, Naming naming)
{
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

Picked<FreelanceTask> pickTask(const QList<FreelanceTask>& tasks, const QString& text,
                               const QString& lookedFor, AssistantText::HeldBack action)
{
    return pick(lookUpByName(tasks, text, taskTitle), {u"task"_s, lookedFor, text, action},
                taskTitle, Naming::quoted);
}

Picked<FreelanceTask> pickOpenTask(const Stores& stores, const QString& text)
{
    return pickTask(stores.taskStore.activeTasks(), text, u"an open task called"_s,
                    AssistantText::HeldBack::change);
}

Picked<StudioDocument> pickDocument(const Stores& stores, const QString& text,
                                    AssistantText::HeldBack action)
{
    return pick(lookUpByName(stores.documentStore.documents(), text, documentTitle),
                {u"document"_s, u"a document called"_s, text, action}, documentTitle,
                Naming::quoted);
}

Picked<Project> pickProject(const Lookup<Project>& found, const QString& text,
                            AssistantText::HeldBack action)
{
    return pick(found, {u"project"_s, u"a project called"_s, text, action}, projectName,
                Naming::plain);
}

Picked<Client> pickClient(const Stores& stores, const QString& text, AssistantText::HeldBack action)
{
    return pick(lookUpByName(stores.clientStore.clients(), text, clientName),
                {u"client"_s, u"a client called"_s, text, action}, clientName, Naming::plain);
}

Picked<Invoice> pickInvoice(const Stores& stores, const QString& text,
                            AssistantText::HeldBack action)
{
    return pick(lookUpInvoice(stores.invoiceStore.invoices(), text),
                {u"invoice"_s, u"an invoice matching"_s, text, action}, invoiceName, Naming::plain);
}

ActionResult updateDocument(const WrenAction::UpdateDocument& action, const Stores& stores)
{
    auto picked = pickDocument(stores, action.titleFragment, AssistantText::HeldBack::change);
    auto* document = std::get_if<StudioDocument>(&picked);
    if (!document)
        return std::get<ActionResult>(std::move(picked));
    document->content = action.content;
    document->preview = TextFolding::leftGraphemes(action.content, previewLength);
    stores.documentStore.updateDocument(*document);
    return changed(u"Updated the document "_s + quoted(document->title) + u'.');
}

ActionResult createClient(const WrenAction::CreateClient& action, const Stores& stores,
                          const WrenCalendar& calendar)
{
    Client client;
    client.id = Uuid::random();
    client.name = action.name;
    client.email = action.email.value_or(QString());
    client.notes = action.notes.value_or(QString());
    client.updatedAt = calendar.now();
    if (!stores.clientStore.addClient(client))
        return {};
    return changed(u"Added the client "_s + client.name + u'.');
}

ActionResult createProject(const WrenAction::CreateProject& action, const Stores& stores,
                           const WrenCalendar& calendar)
{
    Project project;
    project.id = Uuid::random();
    project.name = action.name;
    project.updatedAt = calendar.now();
    stores.projectStore.addProject(project);
    return changed(u"Added the project "_s + project.name + u'.');
}

ActionResult completeTask(const WrenAction::CompleteTask& action, const Stores& stores,
                          const WrenCalendar& calendar)
{
    auto picked = pickOpenTask(stores, action.titleFragment);
    auto* task = std::get_if<FreelanceTask>(&picked);
    if (!task)
        return std::get<ActionResult>(std::move(picked));
    task->isCompleted = true;
    task->completedAt = calendar.now();
    stores.taskStore.updateTask(*task);
    return changed(u"Marked "_s + quoted(task->title) + u" as done.");
}

ActionResult uncompleteTask(const WrenAction::UncompleteTask& action, const Stores& stores)
{
    QList<FreelanceTask> completed;
    for (const FreelanceTask& candidate : stores.taskStore.tasks()) {
        if (candidate.isCompleted)
            completed.append(candidate);
    }
    auto picked = pickTask(completed, action.titleFragment, u"a completed task called"_s,
                           AssistantText::HeldBack::change);
    auto* task = std::get_if<FreelanceTask>(&picked);
    if (!task)
        return std::get<ActionResult>(std::move(picked));
    task->isCompleted = false;
    task->completedAt.reset();
    stores.taskStore.updateTask(*task);
    return changed(u"Reopened "_s + quoted(task->title) + u'.');
}

ActionResult markInvoicePaid(const WrenAction::MarkInvoicePaid& action, const Stores& stores,
                             const WrenCalendar& calendar)
{
    auto picked = pickInvoice(stores, action.identifier, AssistantText::HeldBack::markingPaid);
    const auto* invoice = std::get_if<Invoice>(&picked);
    if (!invoice)
        return std::get<ActionResult>(std::move(picked));
    // An invoice already paid keeps the date it was paid on.
    if (invoice->status == Invoice::InvoiceStatus::paid)
        return unchanged(AssistantText::alreadyPaid(invoiceNumberText(*invoice)));
    stores.invoiceStore.markAsPaid(*invoice, calendar.now());
    return changed(u"Marked "_s + invoiceLabel(*invoice) + u" as paid.");
}

ActionResult markInvoiceSent(const WrenAction::MarkInvoiceSent& action, const Stores& stores)
{
    auto picked = pickInvoice(stores, action.identifier, AssistantText::HeldBack::change);
    const auto* invoice = std::get_if<Invoice>(&picked);
    if (!invoice)
        return std::get<ActionResult>(std::move(picked));
    stores.invoiceStore.markAsSent(*invoice);
    return changed(u"Marked "_s + invoiceLabel(*invoice) + u" as sent.");
}

ActionResult updateTask(const WrenAction::UpdateTask& action, const Stores& stores)
{
    auto picked = pickOpenTask(stores, action.titleFragment);
    auto* task = std::get_if<FreelanceTask>(&picked);
    if (!task)
        return std::get<ActionResult>(std::move(picked));
    if (!action.newDate && !action.newTime)
        return unchanged(AssistantText::nothingToChange(quoted(task->title)));
    if (action.newDate)
        task->dueDate = action.newDate;
    if (action.newTime)
        task->dueTime = action.newTime;
    stores.taskStore.updateTask(*task);
    return changed(u"Rescheduled "_s + quoted(task->title) + u'.');
}

ActionResult deleteTask(const WrenAction::DeleteTask& action, const Stores& stores)
{
    auto picked = pickTask(stores.taskStore.tasks(), action.titleFragment, u"a task called"_s,
                           AssistantText::HeldBack::deletion);
    const auto* task = std::get_if<FreelanceTask>(&picked);
    if (!task)
        return std::get<ActionResult>(std::move(picked));
    stores.taskStore.deleteTask(*task);
    return changed(u"Deleted the task "_s + quoted(task->title) + u'.');
}

ActionResult deleteProject(const WrenAction::DeleteProject& action, const Stores& stores)
{
    auto picked =
        pickProject(lookUpByName(stores.projectStore.projects(), action.name, projectName),
                    action.name, AssistantText::HeldBack::deletion);
    const auto* project = std::get_if<Project>(&picked);
    if (!project)
        return std::get<ActionResult>(std::move(picked));
    stores.projectStore.deleteProject(*project);
    return changed(u"Deleted the project "_s + project->name + u'.');
}

ActionResult updateClient(const WrenAction::UpdateClient& action, const Stores& stores)
{
    auto picked = pickClient(stores, action.nameOrId, AssistantText::HeldBack::change);
    auto* client = std::get_if<Client>(&picked);
    if (!client)
        return std::get<ActionResult>(std::move(picked));
    if (action.newEmail)
        client->email = *action.newEmail;
    if (action.newNotes)
        client->notes = *action.newNotes;
    if (action.newContact)
        client->contactName = *action.newContact;
    stores.clientStore.updateClient(*client);
    return changed(u"Updated the client "_s + client->name + u'.');
}

ActionResult deleteClient(const WrenAction::DeleteClient& action, const Stores& stores)
{
    auto picked = pickClient(stores, action.name, AssistantText::HeldBack::deletion);
    const auto* client = std::get_if<Client>(&picked);
    if (!client)
        return std::get<ActionResult>(std::move(picked));
    stores.clientStore.deleteClient(*client);
    return changed(u"Deleted the client "_s + client->name + u'.');
}

ActionResult updateInvoice(const WrenAction::UpdateInvoice& action, const Stores& stores)
{
    // An amount that is not a finite, non-negative number means the reply is not to be trusted
    // with this invoice at all.
    if (action.newAmount && (!std::isfinite(*action.newAmount) || *action.newAmount < 0))
        return unchanged(AssistantText::invalidAmount());
    auto picked = pickInvoice(stores, action.identifier, AssistantText::HeldBack::change);
    auto* invoice = std::get_if<Invoice>(&picked);
    if (!invoice)
        return std::get<ActionResult>(std::move(picked));
    if (!invoice->lineItems.isEmpty()) {
        InvoiceLineItem& line = invoice->lineItems.first();
        if (action.newAmount)
            line.amount = *action.newAmount;
        if (action.newDescription)
            line.description = *action.newDescription;
    }
    if (action.newDueDate)
        invoice->dueDate = action.newDueDate;
    if (!stores.invoiceStore.updateInvoice(*invoice))
        return {};
    return changed(u"Updated "_s + invoiceLabel(*invoice) + u'.');
}

ActionResult deleteInvoice(const WrenAction::DeleteInvoice& action, const Stores& stores)
{
    auto picked = pickInvoice(stores, action.identifier, AssistantText::HeldBack::deletion);
    const auto* invoice = std::get_if<Invoice>(&picked);
    if (!invoice)
        return std::get<ActionResult>(std::move(picked));
    stores.invoiceStore.deleteInvoice(*invoice);
    return changed(u"Deleted "_s + invoiceLabel(*invoice) + u'.');
}

ActionResult deleteDocument(const WrenAction::DeleteDocument& action, const Stores& stores)
{
    auto picked = pickDocument(stores, action.titleFragment, AssistantText::HeldBack::deletion);
    const auto* document = std::get_if<StudioDocument>(&picked);
    if (!document)
        return std::get<ActionResult>(std::move(picked));
    stores.documentStore.deleteDocument(*document);
    return changed(u"Deleted the document "_s + quoted(document->title) + u'.');
}

ActionResult updateProject(const WrenAction::UpdateProject& action, const Stores& stores)
{
    // A rename takes the project named exactly, as it always has.
    Lookup<Project> found =
        lookUpByName(stores.projectStore.projects(), action.oldName, projectName);
    found.candidates.clear();
    auto picked = pickProject(found, action.oldName, AssistantText::HeldBack::change);
    auto* project = std::get_if<Project>(&picked);
    if (!project)
        return std::get<ActionResult>(std::move(picked));
    const QString oldName = project->name;
    project->name = action.newName;
    stores.projectStore.updateProject(*project);
    return changed(u"Renamed the project "_s + oldName + u" to " + project->name + u'.');
}

ActionResult linkTaskToClient(const WrenAction::LinkTaskToClient& action, const Stores& stores)
{
    auto pickedTask = pickTask(stores.taskStore.tasks(), action.taskTitleFragment,
                               u"a task called"_s, AssistantText::HeldBack::change);
    auto* task = std::get_if<FreelanceTask>(&pickedTask);
    if (!task)
        return std::get<ActionResult>(std::move(pickedTask));
    auto pickedClient = pickClient(stores, action.clientName, AssistantText::HeldBack::change);
    const auto* client = std::get_if<Client>(&pickedClient);
    if (!client)
        return std::get<ActionResult>(std::move(pickedClient));
    task->clientId = client->id;
    task->clientName = client->name;
    stores.taskStore.updateTask(*task);
    return changed(u"Linked "_s + quoted(task->title) + u" to " + client->name + u'.');
}

} // namespace

ActionResult executeEdit(const WrenAction& action, const Stores& stores,
                         const WrenCalendar& calendar)
{
    return std::visit(
        [&](const auto& payload) -> ActionResult {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, WrenAction::UpdateDocument>)
                return updateDocument(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::CreateClient>)
                return createClient(payload, stores, calendar);
            else if constexpr (std::is_same_v<T, WrenAction::CreateProject>)
                return createProject(payload, stores, calendar);
            else if constexpr (std::is_same_v<T, WrenAction::CompleteTask>)
                return completeTask(payload, stores, calendar);
            else if constexpr (std::is_same_v<T, WrenAction::UncompleteTask>)
                return uncompleteTask(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::MarkInvoicePaid>)
                return markInvoicePaid(payload, stores, calendar);
            else if constexpr (std::is_same_v<T, WrenAction::MarkInvoiceSent>)
                return markInvoiceSent(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::UpdateTask>)
                return updateTask(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::DeleteTask>)
                return deleteTask(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::DeleteProject>)
                return deleteProject(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::UpdateClient>)
                return updateClient(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::DeleteClient>)
                return deleteClient(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::UpdateInvoice>)
                return updateInvoice(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::DeleteInvoice>)
                return deleteInvoice(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::DeleteDocument>)
                return deleteDocument(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::UpdateProject>)
                return updateProject(payload, stores);
            else if constexpr (std::is_same_v<T, WrenAction::LinkTaskToClient>)
                return linkTaskToClient(payload, stores);
            else
                return {}; // the creations go through execute()
        },
        action.payload);
}

} // namespace MacWrenActionRunner
