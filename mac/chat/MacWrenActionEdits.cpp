// The seventeen assistant actions that change, complete, reschedule, link or delete records.
#include "chat/MacWrenActionEdits.h"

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

bool titleMatches(const QString& title, const QString& fragment)
{
    return !isBlank(fragment) && title.toLower().contains(fragment.toLower());
}

bool nameEquals(const QString& name, const QString& wanted)
{
    return !isBlank(wanted) && name.toLower() == wanted.toLower();
}

bool nameContains(const QString& name, const QString& wanted)
{
    return !isBlank(wanted) && name.toLower().contains(wanted.toLower());
}

// Mark-paid keys also lose "#" and "inv-", so "INV-12" and "#12" find invoice 12; a key left
// empty by that finds nothing.
std::optional<Invoice> findInvoice(const QList<Invoice>& invoices, const QString& identifier,
                                   bool stripPrefixes)
{
    QString key = identifier.toLower();
    if (stripPrefixes) {
        key.remove(u'#');
        key.remove(u"inv-"_s);
    }
    if (isBlank(key))
        return std::nullopt;
    return firstMatch(invoices, [&key](const Invoice& invoice) {
        return QString::number(invoice.invoiceNumber).contains(key)
               || invoice.clientName.toLower().contains(key);
    });
}

std::optional<FreelanceTask> findTask(const QList<FreelanceTask>& tasks, const QString& fragment)
{
    return firstMatch(tasks, [&fragment](const FreelanceTask& task) {
        return titleMatches(task.title, fragment);
    });
}

std::optional<StudioDocument> findDocument(const DocumentStore& store, const QString& fragment)
{
    return firstMatch(store.documents(), [&fragment](const StudioDocument& document) {
        return titleMatches(document.title, fragment);
    });
}

std::optional<Project> findProject(const ProjectStore& store, const QString& name)
{
    return firstMatch(store.projects(),
                      [&name](const Project& project) { return nameEquals(project.name, name); });
}

QString invoiceLabel(const Invoice& invoice)
{
    return u"invoice INV-"_s + QString::asprintf("%03d", invoice.invoiceNumber);
}

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

ActionResult changed(QString sentence)
{
    return {std::nullopt, std::move(sentence)};
}

ActionResult updateDocument(const WrenAction::UpdateDocument& action, const Stores& stores)
{
    std::optional<StudioDocument> document =
        findDocument(stores.documentStore, action.titleFragment);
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
        findTask(stores.taskStore.activeTasks(), action.titleFragment);
    if (!task)
        return {};
    task->isCompleted = true;
    task->completedAt = calendar.now();
    stores.taskStore.updateTask(*task);
    return changed(u"Marked "_s + quoted(task->title) + u" as done.");
}

ActionResult uncompleteTask(const WrenAction::UncompleteTask& action, const Stores& stores)
{
    std::optional<FreelanceTask> task =
        firstMatch(stores.taskStore.tasks(), [&action](const FreelanceTask& candidate) {
            return candidate.isCompleted && titleMatches(candidate.title, action.titleFragment);
        });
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
    const std::optional<Invoice> invoice =
        findInvoice(stores.invoiceStore.invoices(), action.identifier, true);
    // An invoice already paid keeps the date it was paid on.
    if (!invoice || invoice->status == Invoice::InvoiceStatus::paid)
        return {};
    stores.invoiceStore.markAsPaid(*invoice, calendar.now());
    return changed(u"Marked "_s + invoiceLabel(*invoice) + u" as paid.");
}

ActionResult markInvoiceSent(const WrenAction::MarkInvoiceSent& action, const Stores& stores)
{
    const std::optional<Invoice> invoice =
        findInvoice(stores.invoiceStore.invoices(), action.identifier, false);
    if (!invoice)
        return {};
    stores.invoiceStore.markAsSent(*invoice);
    return changed(u"Marked "_s + invoiceLabel(*invoice) + u" as sent.");
}

ActionResult updateTask(const WrenAction::UpdateTask& action, const Stores& stores)
{
    std::optional<FreelanceTask> task =
        findTask(stores.taskStore.activeTasks(), action.titleFragment);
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
    const std::optional<FreelanceTask> task =
        findTask(stores.taskStore.tasks(), action.titleFragment);
    if (!task)
        return {};
    stores.taskStore.deleteTask(*task);
    return changed(u"Deleted the task "_s + quoted(task->title) + u'.');
}

ActionResult deleteProject(const WrenAction::DeleteProject& action, const Stores& stores)
{
    const std::optional<Project> project = findProject(stores.projectStore, action.name);
    if (!project)
        return {};
    stores.projectStore.deleteProject(*project);
    return changed(u"Deleted the project "_s + project->name + u'.');
}

ActionResult updateClient(const WrenAction::UpdateClient& action, const Stores& stores)
{
    std::optional<Client> client =
        firstMatch(stores.clientStore.clients(), [&action](const Client& candidate) {
            return nameContains(candidate.name, action.nameOrId);
        });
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
    const std::optional<Client> client =
        firstMatch(stores.clientStore.clients(), [&action](const Client& candidate) {
            return nameEquals(candidate.name, action.name);
        });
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
        findInvoice(stores.invoiceStore.invoices(), action.identifier, false);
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
    const std::optional<Invoice> invoice =
        findInvoice(stores.invoiceStore.invoices(), action.identifier, false);
    if (!invoice)
        return {};
    stores.invoiceStore.deleteInvoice(*invoice);
    return changed(u"Deleted "_s + invoiceLabel(*invoice) + u'.');
}

ActionResult deleteDocument(const WrenAction::DeleteDocument& action, const Stores& stores)
{
    const std::optional<StudioDocument> document =
        findDocument(stores.documentStore, action.titleFragment);
    if (!document)
        return {};
    stores.documentStore.deleteDocument(*document);
    return changed(u"Deleted the document "_s + quoted(document->title) + u'.');
}

ActionResult updateProject(const WrenAction::UpdateProject& action, const Stores& stores)
{
    std::optional<Project> project = findProject(stores.projectStore, action.oldName);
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
        findTask(stores.taskStore.tasks(), action.taskTitleFragment);
    if (!task)
        return {};
    const std::optional<Client> client =
        firstMatch(stores.clientStore.clients(), [&action](const Client& candidate) {
            return nameContains(candidate.name, action.clientName);
        });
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
