/*
 * Creates a temporary folder with five stores in it, fills them with a fixed set of records and
 * prints one store's content as text lines. Call open() first and go on only if it returns true:
 * stores() and state() dereference the pointers it sets, without a check. Record ids are random on
 * each run, so state() leaves them out and shows only whether a link to a client or project is
 * set.
 */
#include "RunnerStores.h"

#include "assistant/WrenCalendar.h"
#include "models/Uuid.h"

using namespace Qt::StringLiterals;

namespace {

QString wire(const std::optional<Date>& date)
{
    return date ? date->toWireText() : u"-"_s;
}

// Unset prints as "-" and a set but empty string as nothing, so a row can tell the two apart.
QString text(const std::optional<QString>& value)
{
    return value.value_or(u"-"_s);
}

} // namespace

// Both texts are parsed at start-up and dereferenced at once, so they must stay valid wire text.
const Date RunnerStores::now = *Date::fromWireText(u"2025-03-04T10:00:00Z");
const Date RunnerStores::seededAt = *Date::fromWireText(u"2025-02-01T09:00:00Z");

bool RunnerStores::open(const QString& parent)
{
    // QTemporaryDir replaces the six X's with random characters, so runs that share a parent get
    // separate folders.
    dir = parent.isEmpty() ? std::make_unique<QTemporaryDir>()
                           : std::make_unique<QTemporaryDir>(parent + u"/runner-XXXXXX"_s);
    if (!dir->isValid())
        return false;
    // The clock comes before the stores because each of them is built with it.
    clock = std::make_unique<FixedClock>(now);
    const QString folder = dir->path();
    tasks = std::make_unique<TaskStore>(folder, *clock);
    invoices = std::make_unique<InvoiceStore>(folder, *clock, WrenCalendar::londonZone());
    clients = std::make_unique<ClientStore>(folder, *clock);
    projects = std::make_unique<ProjectStore>(folder, *clock);
    documents = std::make_unique<DocumentStore>(folder, *clock);

    // Stores put new records first, so each list is seeded last to first.
    for (const QString& name : {u"Bolt Ltd"_s, u"Acme Studio"_s}) {
        Client client;
        client.id = Uuid::random();
        client.name = name;
        if (!clients->addClient(client))
            return false;
    }
    // The spaces around Brand Refresh are part of the name handed to the store, a case for lookups
    // that ignore outer blanks.
    for (const QString& name : {u" Brand Refresh "_s, u"Website Redesign"_s})
        projects->addProject(Project{Uuid::random(), name, std::nullopt});
    const auto addTask = [this](const QString& title, bool done) {
        FreelanceTask task;
        task.id = Uuid::random();
        task.title = title;
        task.isCompleted = done;
        if (done)
            task.completedAt = seededAt;
        tasks->addTask(task);
    };
    addTask(u"Write proposal"_s, false);
    addTask(u"Send deck"_s, true);
    addTask(u"Call Acme"_s, false);
    const auto addInvoice = [this](int number, const QString& client, Invoice::InvoiceStatus status,
                                   double amount) {
        Invoice invoice;
        invoice.id = Uuid::random();
        invoice.invoiceNumber = number;
        invoice.clientName = client;
        invoice.lineItems = {InvoiceLineItem{Uuid::random(), u"Work"_s, amount}};
        invoice.status = status;
        invoice.date = seededAt;
        if (status == Invoice::InvoiceStatus::paid)
            invoice.paidAt = seededAt;
        invoice.dueDate = now;
        return invoices->addInvoice(invoice);
    };
    // 12 is also the tail of 112, so a lookup that matched part of a number would find two
    // invoices. The first refused invoice ends the chain and fails open().
    if (!addInvoice(112, u"Bolt Ltd"_s, Invoice::InvoiceStatus::draft, 100)
        || !addInvoice(3, u"Bolt Ltd"_s, Invoice::InvoiceStatus::paid, 200)
        || !addInvoice(12, u"Acme Studio"_s, Invoice::InvoiceStatus::sent, 500))
        return false;
    StudioDocument notes;
    notes.id = Uuid::random();
    notes.title = u"Brand Notes"_s;
    notes.content = u"old"_s;
    notes.createdAt = seededAt;
    notes.updatedAt = seededAt;
    documents->addDocument(notes);
    return true;
}

MacWrenActionRunner::Stores RunnerStores::stores() const
{
    return {*tasks, *invoices, *clients, *projects, *documents};
}

// An unknown probe gives an empty list, the same as a store with no records, so the result alone
// cannot tell the two apart.
QStringList RunnerStores::state(const QString& probe) const
{
    QStringList lines;
    if (probe == u"tasks") {
        // An open task with only a title gives "Call Acme|open|due=-|time=-|project=-|client=-";
        // "|wren" is added only when the flag is set.
        for (const FreelanceTask& t : tasks->tasks())
            lines << t.title + (t.isCompleted ? u"|done@"_s + wire(t.completedAt) : u"|open"_s)
                         + u"|due=" + wire(t.dueDate) + u"|time=" + wire(t.dueTime) + u"|project="
                         + text(t.project) + u"|client=" + text(t.clientName)
                         + (t.createdByWren ? u"|wren"_s : QString());
    } else if (probe == u"invoices") {
        // The amount has two decimals, so 500 prints as 500.00. Only the first line item's
        // description is shown, or "-" when there are no items.
        for (const Invoice& i : invoices->invoices())
            lines << u"#"_s + QString::number(i.invoiceNumber) + u'|' + i.clientName
                         + (i.clientId ? u"(linked)"_s : QString()) + u'|' + rawValue(i.status)
                         + u'|' + QString::asprintf("%.2f", i.amount()) + u"|paid=" + wire(i.paidAt)
                         + u"|due=" + wire(i.dueDate) + u'|' + rawValue(i.paymentTerms)
                         + u"|project=" + text(i.project) + u"|line="
                         + (i.lineItems.isEmpty() ? u"-"_s : i.lineItems.first().description);
    } else if (probe == u"clients") {
        for (const Client& c : clients->clients())
            lines << c.name + u'|' + c.contactName + u'|' + c.email + u'|' + c.notes;
    } else if (probe == u"projects") {
        for (const Project& p : projects->projects())
            lines << p.name;
    } else if (probe == u"documents") {
        // The preview prints as its length and its first nine characters, so "old" gives 3:old;
        // the length helps to show changes after the ninth.
        for (const StudioDocument& d : documents->documents())
            lines << d.title + u'|' + rawValue(d.type) + u"|preview="
                         + QString::number(d.preview.size()) + u':' + d.preview.left(9)
                         + u"|client=" + text(d.clientName) + u"|project=" + text(d.project)
                         + (d.projectId ? u"(linked)"_s : QString());
    }
    return lines;
}
