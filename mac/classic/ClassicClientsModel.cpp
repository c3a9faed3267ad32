/*
 * Builds the rows and detail figures of a client list from the client, invoice, task and document
 * stores, working them out afresh on each call instead of caching them. Changes in the stores are
 * passed on as rowsChanged and detailChanged, after which a view has to ask again. The selection
 * is a copy of a client, but only its id is relied on: details and edits look the record up again.
 * Typed notes wait together with their client's id until the timer, a change of selection, the
 * start of an edit or destruction writes them; saving the form or deleting the client drops them
 * instead.
 */
#include "classic/ClassicClientsModel.h"

#include "classic/ClassicText.h"
#include "sections/ClientsModel.h"
#include "sections/SectionsText.h"
#include "stores/CalendarDays.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/DocumentSymbol.h"
#include "ui/MacNavRouter.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A whole number of the amount, truncated toward zero, that a plain integer can hold.
QString truncatedText(double amount)
{
    // Casting NaN or infinity to an integer is undefined, so both are shown as 0.
    if (!std::isfinite(amount))
        return u"0"_s;
    const double whole = std::trunc(amount);
    // The bound lies below the largest qint64, about 9.22e18, which keeps the cast defined. 1234.9
    // gives "1234", and -0.5 gives "0" without a minus sign.
    if (std::abs(whole) < 9.0e18)
        return QString::number(static_cast<qint64>(whole));
    // Fixed notation without decimals, so a huge amount doesn't turn into an exponent.
    return QString::number(whole, 'f', 0);
}

} // namespace

// The stores, the router and the clock are held by reference and must outlive this object; even
// the destructor may still write to the client store.
ClassicClientsModel::ClassicClientsModel(ClientStore& clients, InvoiceStore& invoices,
                                         TaskStore& tasks, DocumentStore& documents,
                                         SettingsStore& settings, MacNavRouter& router,
                                         const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clients(clients)
    , m_invoices(invoices)
    , m_tasks(tasks)
    , m_documents(documents)
    , m_settings(settings)
    , m_router(router)
    , m_clock(clock)
    , m_zone(QTimeZone::systemTimeZone())
    , m_notesTimer(new QTimer(this))
{
    m_notesTimer->setSingleShot(true);
    m_notesTimer->setInterval(notesDelayMs);
    connect(m_notesTimer, &QTimer::timeout, this, &ClassicClientsModel::flushNotes);
    // A row shows paid sums, open tasks and the currency symbol besides the client's own fields,
    // so a change in any of these sources touches both the list and the detail.
    const auto changed = [this] {
        Q_EMIT rowsChanged();
        Q_EMIT detailChanged();
    };
    connect(&m_clients, &ClientStore::clientsChanged, this, changed);
    connect(&m_invoices, &InvoiceStore::invoicesChanged, this, changed);
    connect(&m_tasks, &TaskStore::tasksChanged, this, changed);
    // Documents appear in the detail alone, so the list isn't rebuilt for them.
    connect(&m_documents, &DocumentStore::documentsChanged, this,
            &ClassicClientsModel::detailChanged);
    connect(&m_settings, &SettingsStore::settingsChanged, this, changed);
    // Serves a request made while this object exists; one set earlier waits for shown(). Should
    // clearing the id raise this signal again, the nested call finds no id and returns.
    connect(&m_router, &MacNavRouter::pendingClientIdChanged, this,
            &ClassicClientsModel::consumePendingClient);
}

ClassicClientsModel::~ClassicClientsModel()
{
    // What was typed last is kept even when the screen goes before the pause ends.
    flushNotes();
}

// Only the list is signalled: the selection stays even when the new search hides its row.
void ClassicClientsModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT rowsChanged();
}

QList<Client> ClassicClientsModel::sortedClients() const
{
    QList<Client> list;
    for (const Client& client : m_clients.clients()) {
        if (m_search.isEmpty() || client.name.contains(m_search, Qt::CaseInsensitive)
            || client.contactName.contains(m_search, Qt::CaseInsensitive)
            || client.email.contains(m_search, Qt::CaseInsensitive))
            list.append(client);
    }
    // By the lower-cased name, code unit order rather than the locale's collation.
    std::stable_sort(list.begin(), list.end(), [](const Client& a, const Client& b) {
        // "Anna" and "anna" compare equal here, and the stable sort leaves them in store order.
        return a.name.toLower() < b.name.toLower();
    });
    return list;
}

// Counts all stored clients, whatever the search hides.
qsizetype ClassicClientsModel::clientCount() const
{
    return m_clients.clients().size();
}

// A record without a client id belongs to nobody.
bool ClassicClientsModel::belongs(const std::optional<QUuid>& clientId, const QUuid& id) const
{
    return clientId && *clientId == id;
}

QString ClassicClientsModel::initialOf(const QString& name)
{
    if (name.isEmpty())
        return {};
    // One character, which may be a surrogate pair.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

// Walks all invoices and tasks for one client, so rows() costs the number of listed clients times
// the number of records.
ClassicClientRow ClassicClientsModel::row(const Client& client) const
{
    ClassicClientRow row;
    row.id = client.id;
    row.initial = initialOf(client.name);
    row.name = client.name;
    row.contactName = client.contactName;
    // Compared by id, since the selected copy may differ from the stored record after an update.
    row.selected = m_selected && m_selected->id == client.id;
    double paid = 0.0;
    for (const Invoice& invoice : m_invoices.invoices()) {
        if (belongs(invoice.clientId, client.id) && invoice.status == Invoice::InvoiceStatus::paid)
            paid += invoice.amount();
    }
    // The text stays empty unless the sum is positive. Cents are cut, not rounded: 99.90 shows as
    // 99, and 0.40 as 0.
    if (paid > 0)
        row.paidText = m_settings.currencySymbol() + truncatedText(paid);
    qsizetype open = 0;
    for (const FreelanceTask& task : m_tasks.tasks()) {
        if (belongs(task.clientId, client.id) && !task.isCompleted)
            ++open;
    }
    if (open > 0)
        row.tasksText = ClassicText::openTaskCount(open);
    return row;
}

QList<ClassicClientRow> ClassicClientsModel::rows() const
{
    QList<ClassicClientRow> list;
    for (const Client& client : sortedClients())
        list.append(row(client));
    return list;
}

void ClassicClientsModel::select(const Client& client)
{
    // Choosing the same client again leaves its typed notes waiting; only a real change of client
    // writes them early.
    if (m_selected && m_selected->id != client.id)
        flushNotes();
    // Replaced and signalled even for the same id, which is how saveEdit() refreshes the copy held
    // here.
    m_selected = client;
    Q_EMIT rowsChanged();
    Q_EMIT detailChanged();
}

std::optional<ClassicClientDetail> ClassicClientsModel::detail() const
{
    if (!m_selected)
        return std::nullopt;
    // A client deleted elsewhere still has its id in m_selected; the failed lookup makes the
    // detail empty.
    const std::optional<Client> stored = m_clients.client(m_selected->id);
    if (!stored)
        return std::nullopt;
    ClassicClientDetail detail;
    detail.client = *stored;
    const QUuid id = stored->id;
    std::optional<Date> latest;
    // Keeps the latest date over invoices, document updates and task completions. It stays empty
    // for a client with none of these.
    const auto consider = [&latest](Date date) {
        if (!latest || date > *latest)
            latest = date;
    };
    for (const Invoice& invoice : m_invoices.invoices()) {
        if (!belongs(invoice.clientId, id))
            continue;
        ++detail.invoiceCount;
        const double amount = invoice.amount();
        // Overdue invoices count twice on purpose of the two figures: 100 sent and 50 overdue give
        // 150 outstanding, of which 50 overdue. Drafts add to no sum, yet they are counted and
        // listed below.
        switch (invoice.status) {
        case Invoice::InvoiceStatus::paid:
            detail.totalPaid += amount;
            break;
        case Invoice::InvoiceStatus::sent:
            detail.totalOutstanding += amount;
            break;
        case Invoice::InvoiceStatus::overdue:
            detail.totalOutstanding += amount;
            detail.totalOverdue += amount;
            break;
        case Invoice::InvoiceStatus::draft:
            break;
        }
        detail.recentInvoices.append(invoice);
        consider(invoice.date);
    }
    std::stable_sort(detail.recentInvoices.begin(), detail.recentInvoices.end(),
                     [](const Invoice& a, const Invoice& b) { return a.date > b.date; });
    // Cut only after sorting, so the newest survive; the sums and the count above cover all the
    // client's invoices.
    detail.recentInvoices = detail.recentInvoices.mid(0, shownInvoices);

    for (const StudioDocument& document : m_documents.documents()) {
        if (!belongs(document.clientId, id))
            continue;
        detail.recentDocuments.append(document);
        consider(document.updatedAt);
    }
    std::stable_sort(
        detail.recentDocuments.begin(), detail.recentDocuments.end(),
        [](const StudioDocument& a, const StudioDocument& b) { return a.updatedAt > b.updatedAt; });
    detail.recentDocuments = detail.recentDocuments.mid(0, shownDocuments);

    for (const FreelanceTask& task : m_tasks.tasks()) {
        if (!belongs(task.clientId, id))
            continue;
        if (task.completedAt)
            consider(*task.completedAt);
        // Open tasks are handed over in full, unlike the two lists above.
        if (!task.isCompleted)
            detail.openTasks.append(task);
    }
    std::stable_sort(detail.openTasks.begin(), detail.openTasks.end(),
                     [](const FreelanceTask& a, const FreelanceTask& b) {
                         // A dated task comes before an undated one, and two undated tasks compare
                         // equal, which keeps this a valid ordering and never reads an empty date.
                         if (!a.dueDate || !b.dueDate)
                             return a.dueDate.has_value() && !b.dueDate.has_value();
                         return *a.dueDate < *b.dueDate;
                     });
    detail.lastContact = latest;
    return detail;
}

// The waiting request goes first, so the default choice can't replace it. If it names an unknown
// client and nothing was selected, the first row under the current search is taken.
void ClassicClientsModel::shown()
{
    consumePendingClient();
    if (!m_selected) {
        const QList<Client> sorted = sortedClients();
        if (!sorted.isEmpty())
            select(sorted.first());
    }
}

void ClassicClientsModel::consumePendingClient()
{
    const std::optional<QUuid> pending = m_router.pendingClientId();
    if (!pending)
        return;
    // Cleared first, so a request that cannot be honoured is still used up.
    m_router.setPendingClientId(std::nullopt);
    // An unknown id leaves the present selection alone.
    if (const std::optional<Client> client = m_clients.client(*pending))
        select(*client);
}

bool ClassicClientsModel::addClient(const Client& client)
{
    if (!m_clients.addClient(client))
        return false;
    // Selects the record as the store now holds it, with the form's version as a fallback.
    select(m_clients.client(client.id).value_or(client));
    return true;
}

void ClassicClientsModel::saveEdit(const Client& client)
{
    // The form's notes are the newest; a pending save of older typing must not undo them.
    if (m_pendingNotes && m_pendingNotes->first == client.id) {
        // Only this client's waiting notes are dropped; those of another client stay due and are
        // written when select() below changes the selection.
        m_notesTimer->stop();
        m_pendingNotes.reset();
    }
    m_clients.updateClient(client);
    select(m_clients.client(client.id).value_or(client));
}

std::optional<Client> ClassicClientsModel::clientToEdit()
{
    if (!m_selected)
        return std::nullopt;
    // Written before the lookup, so the record returned already carries the typed notes.
    flushNotes();
    return m_clients.client(m_selected->id);
}

void ClassicClientsModel::deleteSelected()
{
    if (!m_selected)
        return;
    // Dropped rather than flushed: the record they belong to is about to go.
    m_notesTimer->stop();
    m_pendingNotes.reset();
    // The selection is cleared below even if the store no longer has the record.
    if (const std::optional<Client> stored = m_clients.client(m_selected->id))
        m_clients.deleteClient(*stored);
    m_selected.reset();
    Q_EMIT rowsChanged();
    Q_EMIT detailChanged();
}

void ClassicClientsModel::setNotes(const QString& notes)
{
    if (!m_selected)
        return;
    // The id is stored with the text, so a late save reaches the client it was typed for even if
    // another is selected by then.
    m_pendingNotes = std::make_pair(m_selected->id, notes);
    // Starting a running timer restarts it, so each call pushes the save back by the full delay.
    m_notesTimer->start();
}

void ClassicClientsModel::flushNotes()
{
    m_notesTimer->stop();
    if (!m_pendingNotes)
        return;
    // Copied and cleared before the store is written: a flush set off by the store's own signal
    // then finds nothing to do.
    const auto [id, notes] = *m_pendingNotes;
    m_pendingNotes.reset();
    // Written on the stored record, so the other fields keep whatever reached the store since.
    std::optional<Client> stored = m_clients.client(id);
    // Notes of a deleted client are discarded, and unchanged text causes no write and no signal.
    if (!stored || stored->notes == notes)
        return;
    stored->notes = notes;
    m_clients.updateClient(*stored);
}

void ClassicClientsModel::openTask(const QUuid& id)
{
    // The id is set before the section, so whatever reacts to the section change already finds it.
    // The two methods below keep the same order.
    m_router.setPendingTaskId(id);
    m_router.setRequestedSection(ClassicText::tasksSection());
}

void ClassicClientsModel::openInvoice(const QUuid& id)
{
    m_router.setPendingInvoiceId(id);
    m_router.setRequestedSection(ClassicText::moneySection());
}

void ClassicClientsModel::openDocument(const QUuid& id)
{
    m_router.setPendingDocumentId(id);
    m_router.setRequestedSection(ClassicText::studioSection());
}

QString ClassicClientsModel::formatted(double amount) const
{
    const QString symbol = m_settings.currencySymbol();
    if (amount == 0)
        return symbol + u"0"_s;
    // Cents appear only when there are some: 12.5 gives "12.50" and 1234 gives "1234", each after
    // the symbol. A non-finite amount becomes "0.00".
    if (!std::isfinite(amount) || amount - std::trunc(amount) != 0)
        return symbol + QString::asprintf("%.2f", std::isfinite(amount) ? amount : 0.0);
    return symbol + truncatedText(amount);
}

QString ClassicClientsModel::shortDate(Date date) const
{
    return CalendarDays::dayMonthText(date, m_clock.now(), m_zone, m_locale);
}

QString ClassicClientsModel::relativeText(Date date) const
{
    return SectionsText::relativeTime(date, m_clock.now());
}

QString ClassicClientsModel::documentSymbol(StudioDocument::DocumentType type)
{
    return DocumentSymbol::of(type);
}

QString ClassicClientsModel::invoiceTitle(const Invoice& invoice)
{
    return invoice.project ? *invoice.project : ClassicText::invoiceTitle(invoice.invoiceNumber);
}

std::optional<QUrl> ClassicClientsModel::websiteUrl(const QString& website)
{
    return ClientsModel::websiteUrl(website);
}

std::optional<QUrl> ClassicClientsModel::mailUrl(const QString& email)
{
    return ClientsModel::mailUrl(email);
}
