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

Lookup<FreelanceTask> findTask(const QList<FreelanceTask>& tasks, const QString& fragment)
{
    return lookUpByName(tasks, fragment, taskTitle);
}

Lookup<StudioDocument> findDocument(const DocumentStore& store, const QString& fragment)
{
    return lookUpByName(store.documents(), fragment, documentTitle);
}

Lookup<Project> findProject(const ProjectStore& store, const QString& name)
{
    return lookUpByName(store.projects(), name, projectName);
}

Lookup<Client> findClient(const ClientStore& store, const QString& name)
{
    return lookUpByName(store.clients(), name, clientName);
}

QString invoiceLabel(const Invoice& invoice)
{
    return u"invoice INV-"_s + QString::asprintf("%03d", invoice.invoiceNumber);
}

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QString invoiceName(const Invoice& invoice)
{
    return u"INV-"_s + QString::asprintf("%03d", invoice.invoiceNumber) + u" ("_s
           + invoice.clientName + u')';
}

ActionResult changed(QString sentence)
{
    return {std::nullopt, std::move(sentence)};
}

enum class Naming
{
    plain,
    quoted
};

// Several records contain the text and none is it: nothing changes, and the answer names them.
template <typename T, typename NameOf>
ActionResult heldBack(const Lookup<T>& found, const QString& noun, const QString& text,
                      NameOf&& nameOf, Naming naming, AssistantText::HeldBack action)
{
    QStringList names;
    for (const T& record : found.candidates) {
        const QString name = trimmed(nameOf(record));
        names.append(naming == Naming::quoted ? quoted(name) : name);
    }
    return {std::nullopt, AssistantText::severalMatches(noun, trimmed(text), names, action), true};
}

ActionResult updateDocument(const WrenAction::UpdateDocument& action, const Stores& stores)
{
    std::optional<StudioDocument> document =
        findDocument(stores.documentStore, action.titleFragment).first();
    if (!document)
        return {};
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
    std::optional<FreelanceTask> task =
        findTask(stores.taskStore.activeTasks(), action.titleFragment).first();
    if (!task)
        return {};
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
    std::optional<FreelanceTask> task = findTask(completed, action.titleFragment).first();
    if (!task)
        return {};
    task->isCompleted = false;
    task->completedAt.reset();
    stores.taskStore.updateTask(*task);
    return changed(u"Reopened "_s + quoted(task->title) + u'.');
}

ActionResult markInvoicePaid(const WrenAction::MarkInvoicePaid& action, const Stores& stores,
                             const WrenCalendar& calendar)
{
    const Lookup<Invoice> found =
        lookUpInvoice(stores.invoiceStore.invoices(), action.identifier, true);
    if (found.isAmbiguous())
        return heldBack(found, u"invoice"_s, action.identifier, invoiceName, Naming::plain,
                        AssistantText::HeldBack::markingPaid);
    const std::optional<Invoice> invoice = found.only();
    // An invoice already paid keeps the date it was paid on.
    if (!invoice || invoice->status == Invoice::InvoiceStatus::paid)
        return {};
    stores.invoiceStore.markAsPaid(*invoice, calendar.now());
    return changed(u"Marked "_s + invoiceLabel(*invoice) + u" as paid.");
}

ActionResult markInvoiceSent(const WrenAction::MarkInvoiceSent& action, const Stores& stores)
{
    const std::optional<Invoice> invoice =
        lookUpInvoice(stores.invoiceStore.invoices(), action.identifier, false).first();
    if (!invoice)
        return {};
    stores.invoiceStore.markAsSent(*invoice);
    return changed(u"Marked "_s + invoiceLabel(*invoice) + u" as sent.");
}

ActionResult updateTask(const WrenAction::UpdateTask& action, const Stores& stores)
{
    std::optional<FreelanceTask> task =
        findTask(stores.taskStore.activeTasks(), action.titleFragment).first();
    if (!task)
        return {};
    if (action.newDate)
        task->dueDate = action.newDate;
    if (action.newTime)
        task->dueTime = action.newTime;
    stores.taskStore.updateTask(*task);
    if (!action.newDate && !action.newTime)
        return {};
    return changed(u"Rescheduled "_s + quoted(task->title) + u'.');
}

ActionResult deleteTask(const WrenAction::DeleteTask& action, const Stores& stores)
{
    const Lookup<FreelanceTask> found = findTask(stores.taskStore.tasks(), action.titleFragment);
    if (found.isAmbiguous())
        return heldBack(found, u"task"_s, action.titleFragment, taskTitle, Naming::quoted,
                        AssistantText::HeldBack::deletion);
    const std::optional<FreelanceTask> task = found.only();
    if (!task)
        return {};
    stores.taskStore.deleteTask(*task);
    return changed(u"Deleted the task "_s + quoted(task->title) + u'.');
}

ActionResult deleteProject(const WrenAction::DeleteProject& action, const Stores& stores)
{
    const Lookup<Project> found = findProject(stores.projectStore, action.name);
    if (found.isAmbiguous())
        return heldBack(found, u"project"_s, action.name, projectName, Naming::plain,
                        AssistantText::HeldBack::deletion);
    const std::optional<Project> project = found.only();
    if (!project)
        return {};
    stores.projectStore.deleteProject(*project);
    return changed(u"Deleted the project "_s + project->name + u'.');
}

ActionResult updateClient(const WrenAction::UpdateClient& action, const Stores& stores)
{
    std::optional<Client> client = findClient(stores.clientStore, action.nameOrId).first();
    if (!client)
        return {};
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
    const Lookup<Client> found = findClient(stores.clientStore, action.name);
    if (found.isAmbiguous())
        return heldBack(found, u"client"_s, action.name, clientName, Naming::plain,
                        AssistantText::HeldBack::deletion);
    const std::optional<Client> client = found.only();
    if (!client)
        return {};
    stores.clientStore.deleteClient(*client);
    return changed(u"Deleted the client "_s + client->name + u'.');
}

ActionResult updateInvoice(const WrenAction::UpdateInvoice& action, const Stores& stores)
{
    // An amount that is not a finite, non-negative number means the reply is not to be trusted
    // with this invoice at all.
    if (action.newAmount && (!std::isfinite(*action.newAmount) || *action.newAmount < 0))
        return {};
    std::optional<Invoice> invoice =
        lookUpInvoice(stores.invoiceStore.invoices(), action.identifier, false).first();
    if (!invoice)
        return {};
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
    const Lookup<Invoice> found =
        lookUpInvoice(stores.invoiceStore.invoices(), action.identifier, false);
    if (found.isAmbiguous())
        return heldBack(found, u"invoice"_s, action.identifier, invoiceName, Naming::plain,
                        AssistantText::HeldBack::deletion);
    const std::optional<Invoice> invoice = found.only();
    if (!invoice)
        return {};
    stores.invoiceStore.deleteInvoice(*invoice);
    return changed(u"Deleted "_s + invoiceLabel(*invoice) + u'.');
}

ActionResult deleteDocument(const WrenAction::DeleteDocument& action, const Stores& stores)
{
    const Lookup<StudioDocument> found = findDocument(stores.documentStore, action.titleFragment);
    if (found.isAmbiguous())
        return heldBack(found, u"document"_s, action.titleFragment, documentTitle, Naming::quoted,
                        AssistantText::HeldBack::deletion);
    const std::optional<StudioDocument> document = found.only();
    if (!document)
        return {};
    stores.documentStore.deleteDocument(*document);
    return changed(u"Deleted the document "_s + quoted(document->title) + u'.');
}

ActionResult updateProject(const WrenAction::UpdateProject& action, const Stores& stores)
{
    // A rename takes the project named exactly, as it always has.
    std::optional<Project> project = findProject(stores.projectStore, action.oldName).exact;
    if (!project)
        return {};
    const QString oldName = project->name;
    project->name = action.newName;
    stores.projectStore.updateProject(*project);
    return changed(u"Renamed the project "_s + oldName + u" to " + project->name + u'.');
}

ActionResult linkTaskToClient(const WrenAction::LinkTaskToClient& action, const Stores& stores)
{
    std::optional<FreelanceTask> task =
        findTask(stores.taskStore.tasks(), action.taskTitleFragment).first();
    if (!task)
        return {};
    const std::optional<Client> client = findClient(stores.clientStore, action.clientName).first();
    if (!client)
        return {};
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
