#include "chat/MacWrenActionRunner.h"

#include "chat/MacWrenActionEdits.h"

#include "assistant/MacWrenProjectGrounding.h"
#include "assistant/WrenCalendar.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"

#include <cmath>

using namespace Qt::StringLiterals;
using WrenService::InvoiceDueInstruction;
using WrenService::WrenAction;

namespace MacWrenActionRunner {

namespace {

QStringList projectNames(const QList<Project>& projects)
{
    QStringList names;
    for (const Project& project : projects)
        names.append(project.name);
    return names;
}

// The saved project the user's words name, as it is now.
std::optional<Project> namedProject(const QString& sourceText, const Plan& plan,
                                    const Stores& stores)
{
    const QList<Project>& projects = plan.records().projects;
    const std::optional<QString> named =
        MacWrenProjectGrounding::explicitlyNamedSavedProject(sourceText, projectNames(projects));
    if (!named)
        return std::nullopt;
    const std::optional<Project> then =
        firstMatch(projects, [&named](const Project& p) { return p.name == *named; });
    return then ? liveRecord(stores.projectStore.projects(), then->id) : std::nullopt;
}

// A client found among the send-time records, as it is now.
std::optional<Client> stillSaved(const std::optional<Client>& client, const Stores& stores)
{
    return client ? liveRecord(stores.clientStore.clients(), client->id) : std::nullopt;
}

ActionResult createTask(const WrenAction::CreateTask& action, const Stores& stores,
                        const WrenCalendar& calendar)
{
    if (isBlank(action.title))
        return {};
    FreelanceTask task;
    task.id = Uuid::random();
    task.title = trimmed(action.title);
    task.dueDate = action.date;
    task.dueTime = action.time;
    task.project = action.project;
    task.createdByWren = true;
    task.updatedAt = calendar.now();
    stores.taskStore.addTask(task);
    // A card only for a task the store now holds.
    const std::optional<FreelanceTask> stored = liveRecord(stores.taskStore.tasks(), task.id);
    if (!stored)
        return {};
    return {WrenMessageArtifact{WrenMessageArtifact::Kind::task,
                                Uuid::toText(stored->id),
                                {},
                                0.0,
                                stored->project.value_or(QString()),
                                stored->title,
                                std::nullopt},
            std::nullopt};
}

ActionResult createDocument(const WrenAction::CreateDocument& action, const QString& sourceText,
                            const Stores& stores, const Plan& plan, const WrenCalendar& calendar)
{
    if (isBlank(action.title))
        return {};
    const QString type = action.type.toLower();
    StudioDocument::DocumentType kind = StudioDocument::DocumentType::doc;
    if (type == u"brief")
        kind = StudioDocument::DocumentType::brief;
    else if (type == u"proposal")
        kind = StudioDocument::DocumentType::proposal;
    else if (type == u"contract")
        kind = StudioDocument::DocumentType::contract;

    const std::optional<Client> client =
        stillSaved(explicitlyNamedClient(sourceText, plan.records().clients), stores);
    const std::optional<Project> project = namedProject(sourceText, plan, stores);

    const Date now = calendar.now();
    StudioDocument document;
    document.id = Uuid::random();
    document.title = trimmed(action.title);
    document.content = action.content;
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
    const std::optional<StudioDocument> stored =
        liveRecord(stores.documentStore.documents(), document.id);
    if (!stored)
        return {};
    return {WrenMessageArtifact{WrenMessageArtifact::Kind::document,
                                Uuid::toText(stored->id),
                                {},
                                0.0,
                                {},
                                stored->title,
                                rawValue(stored->type)},
            std::nullopt};
}

std::pair<Date, Invoice::PaymentTerms> dueTerms(const std::optional<InvoiceDueInstruction>& due,
                                                Date now, const WrenCalendar& calendar)
{
    const auto inDays = [&](int days) {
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

ActionResult createInvoice(const WrenAction::CreateInvoice& action, const QString& sourceText,
                           const Stores& stores, const Plan& plan, const WrenCalendar& calendar)
{
    if (isBlank(action.client) || !std::isfinite(action.amount) || action.amount <= 0)
        return {};
    const QString description = action.description.value_or(QString());
    const QString lineDescription = isBlank(description) ? QString() : description;
    const std::optional<Client> client =
        stillSaved(matchingClient(action.client, plan.records().clients), stores);

    const Date now = calendar.now();
    const auto [dueDate, terms] = dueTerms(action.due, now, calendar);
    Invoice invoice;
    invoice.id = Uuid::random();
    invoice.invoiceNumber = 0;
    if (client)
        invoice.clientId = client->id;
    invoice.clientName = client ? client->name : action.client;
    invoice.lineItems = {InvoiceLineItem{Uuid::random(), lineDescription, action.amount}};
    invoice.status = Invoice::InvoiceStatus::draft;
    invoice.date = now;
    invoice.dueDate = dueDate;
    invoice.paymentTerms = terms;
    invoice.project = MacWrenProjectGrounding::explicitlyNamedSavedProject(
        sourceText, projectNames(plan.records().projects));
    invoice.updatedAt = now;
    if (!stores.invoiceStore.addInvoice(invoice))
        return {};
    const std::optional<Invoice> stored = liveRecord(stores.invoiceStore.invoices(), invoice.id);
    if (!stored)
        return {};
    const QString firstLine =
        stored->lineItems.isEmpty() ? lineDescription : stored->lineItems.first().description;
    return {WrenMessageArtifact{WrenMessageArtifact::Kind::invoice, Uuid::toText(stored->id),
                                stored->clientName, stored->amount(), firstLine, std::nullopt,
                                std::nullopt},
            std::nullopt};
}

} // namespace

SendTimeRecords SendTimeRecords::of(const Stores& stores)
{
    return {stores.taskStore.tasks(), stores.invoiceStore.invoices(), stores.clientStore.clients(),
            stores.projectStore.projects(), stores.documentStore.documents()};
}

bool Plan::claim(WrenAction::Kind kind, const QUuid& id)
{
    const QString key = QString::number(int(kind)) + u':' + id.toString(QUuid::WithoutBraces);
    if (m_claimed.contains(key))
        return false;
    m_claimed.insert(key);
    return true;
}

ActionResult execute(const WrenAction& action, const QString& sourceText, const Stores& stores,
                     Plan& plan, const WrenCalendar& calendar)
{
    if (const auto* task = action.as<WrenAction::CreateTask>())
        return createTask(*task, stores, calendar);
    if (const auto* document = action.as<WrenAction::CreateDocument>())
        return createDocument(*document, sourceText, stores, plan, calendar);
    if (const auto* invoice = action.as<WrenAction::CreateInvoice>())
        return createInvoice(*invoice, sourceText, stores, plan, calendar);
    return executeEdit(action, stores, plan, calendar);
}

BatchOutcome executeBatch(const QList<WrenAction>& actions,
                          const std::function<ActionResult(const WrenAction&)>& run)
{
    BatchOutcome outcome;
    bool askedToCreate = false;
    for (const WrenAction& action : actions) {
        askedToCreate = askedToCreate || action.isCreation();
        ActionResult result = run(action);
        if (result.repeated)
            continue;
        if (result.artifact)
            outcome.artifact = std::move(result.artifact);
        if (result.change)
            outcome.changes.append(*result.change);
        outcome.unchanged = outcome.unchanged || result.unchanged;
    }
    outcome.creationFailed = askedToCreate && !outcome.artifact;
    return outcome;
}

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
