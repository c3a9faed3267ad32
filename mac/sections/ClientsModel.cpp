/*
 * Ranks the clients by what they have paid, narrows them by the search text, and gathers the shown
 * client's invoices, tasks and documents for display. Store signals drive it: an invoice change
 * rebuilds the totals, a client change marks the search keys stale, and both end in refilter,
 * which replaces the list rows, remembers the top client and calls notify. Task, document and
 * settings changes cannot alter the ranking, so they go straight to notify. The detail record is
 * not cached but worked out from the stores at each call. A client requested through the router
 * takes the same path as one picked in the list.
 */
#include "sections/ClientsModel.h"

#include "sections/SectionsText.h"
#include "stores/CalendarDays.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"

#include <QDesktopServices>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

ClientListModel::~ClientListModel() = default;

// The text under PaidTextRole is built from the current symbol at each read, not stored in the
// row, so a symbol change needs no new rows, just a dataChanged for the views. PaidRole gives the
// bare number.
QVariant ClientListModel::recordData(const ClientRow& row, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case ContactNameRole:
        return row.contactName;
    case PaidRole:
        return row.paid;
    case PaidTextRole:
        return row.paid > 0 ? SectionsText::formatShort(m_symbol, row.paid) : QString();
    default:
        return {};
    }
}

ClientsModel::ClientsModel(ClientStore& clients, InvoiceStore& invoices, TaskStore& tasks,
                           DocumentStore& documents, SettingsStore& settings, MacNavRouter& router,
                           const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clients(clients)
    , m_invoices(invoices)
    , m_tasks(tasks)
    , m_documents(documents)
    , m_settings(settings)
    , m_router(router)
    , m_clock(clock)
    , m_list(new ClientListModel(this))
    , m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    // Set before the first rows go in below, so their figures never read with an empty symbol.
    m_list->setCurrencySymbol(m_settings.currencySymbol());
    // The keys are just marked here; refilter makes them again if a search is active.
    connect(&m_clients, &ClientStore::clientsChanged, this, [this] {
        m_keysStale = true;
        refilter(true);
    });
    // A changed invoice can move a client up or down, so this path goes through the totals and a
    // new ranking, not just notify.
    connect(&m_invoices, &InvoiceStore::invoicesChanged, this, &ClientsModel::recomputeTotals);
    connect(&m_tasks, &TaskStore::tasksChanged, this, [this] { notify(true); });
    connect(&m_documents, &DocumentStore::documentsChanged, this, [this] { notify(true); });
    connect(&m_settings, &SettingsStore::settingsChanged, this, [this] {
        m_list->setCurrencySymbol(m_settings.currencySymbol());
        // Every row's figure text changes with the symbol.
        if (m_list->rowCount() > 0)
            Q_EMIT m_list->dataChanged(m_list->index(0), m_list->index(m_list->rowCount() - 1));
        notify(true);
    });
    connect(&m_router, &MacNavRouter::pendingClientIdChanged, this,
            &ClientsModel::consumePendingClient);
    // The connections report later changes only, so the first fill is done by hand. Totals and
    // ranking come before a waiting request, because notify falls back on the top client when the
    // requested id is not in the store.
    recomputeTotals();
    consumePendingClient();
}

ClientsModel::~ClientsModel() = default;

void ClientsModel::setLocale(const QLocale& locale)
{
    m_locale = locale;
    // The keys depend on the locale's lower-casing, so those made under the old one no longer fit.
    m_keysStale = true;
    refilter(false);
}

QString ClientsModel::searchKey(const QString& text) const
{
    // Composed, so a decomposed accent matches a typed one. Only Turkish, Azeri and
    // Lithuanian lower some letters their own way (the dotted and dotless i); elsewhere the
    // comparison's case folding is the whole rule, and the locale's lowering is slow.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    switch (m_locale.language()) {
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Lithuanian:
        return m_locale.toLower(composed);
    default:
        return composed;
    }
}

void ClientsModel::recomputeKeys()
{
    // One key pair per client at the same index as in the store's list; refilter relies on that to
    // look them up by position.
    const QList<Client>& all = m_clients.clients();
    m_keys.clear();
    m_keys.reserve(all.size());
    for (const Client& client : all)
        m_keys.append({searchKey(client.name), searchKey(client.contactName)});
    m_keysStale = false;
}

void ClientsModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    refilter(false);
}

void ClientsModel::select(const std::optional<QUuid>& id)
{
    // Compares with the explicit choice, not with the client on show. The id is not checked
    // against the store: an unknown one is kept, and selected() shows the top client meanwhile.
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    notify(false);
}

void ClientsModel::notify(bool storesChanged)
{
    // Works out who is shown now and compares that with the last announcement. If the top client
    // is on show by default and the user picks that same row, the id is equal and just changed()
    // goes out, so the detail pane is not rebuilt for nothing.
    const std::optional<Client> shown = selected();
    const std::optional<QUuid> shownId = shown ? std::optional(shown->id) : std::nullopt;
    const bool detail = storesChanged || shownId != m_shownId;
    // Stored before the signals, so a listener that calls back into the model compares against the
    // new id.
    m_shownId = shownId;
    Q_EMIT changed();
    if (detail)
        Q_EMIT detailChanged();
}

void ClientsModel::recomputeTotals()
{
    m_paid.clear();
    for (const Invoice& invoice : m_invoices.invoices()) {
        // Invoices without a client and those not yet paid add nothing; such a client has no entry
        // and paidTotal reads it as 0.
        if (!invoice.clientId || invoice.status != Invoice::InvoiceStatus::paid)
            continue;
        m_paid[*invoice.clientId] += invoice.amount();
    }
    refilter(true);
}

void ClientsModel::refilter(bool storesChanged)
{
    // Ranks (total, store position) pairs: one total lookup per client, not per comparison,
    // and no whole records moved while sorting.
    const QList<Client>& all = m_clients.clients();
    // The typed text goes through the same key function as the names, otherwise the two could
    // differ in composition or case rules and miss each other.
    const QString search = searchKey(m_search);
    // Another listener of the client store may reach here before this model's own.
    if (!search.isEmpty() && (m_keysStale || m_keys.size() != all.size()))
        recomputeKeys();
    QList<std::pair<double, qsizetype>> kept;
    kept.reserve(all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!search.isEmpty()) {
            const auto& [name, contact] = m_keys.at(i);
            if (!name.contains(search, Qt::CaseInsensitive)
                && !contact.contains(search, Qt::CaseInsensitive))
                continue;
        }
        kept.append({paidTotal(all.at(i).id), i});
    }
    // Largest total first. The stable sort keeps store order among equals: totals of 50, 200 and
    // 50 give positions 1, 0, 2.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // A copy of the first match, or nothing when no client passes the search. It must be set
    // before notify, which reads it through selected().
    m_top = kept.isEmpty() ? std::nullopt : std::optional(all.at(kept.first().second));
    QList<ClientRow> rows;
    rows.reserve(kept.size());
    for (const auto& [paid, index] : std::as_const(kept)) {
        const Client& client = all.at(index);
        rows.append({client.id, client.name, client.contactName, paid});
    }
    m_list->setRecords(rows);
    notify(storesChanged);
}

std::optional<Client> ClientsModel::selected() const
{
    if (m_selectedId) {
        // The chosen client is looked up in the store, not in the filtered rows, so it stays on
        // show while the search hides it. Once it is gone from the store, the top client takes its
        // place.
        if (std::optional<Client> chosen = m_clients.client(*m_selectedId))
            return chosen;
    }
    return m_top;
}

int ClientsModel::highlightedRow() const
{
    const std::optional<Client> shown = selected();
    return shown ? m_list->rowOf(shown->id) : -1;
}

std::optional<ClientDetail> ClientsModel::detail() const
{
    const std::optional<Client> shown = selected();
    if (!shown)
        return std::nullopt;
    ClientDetail d;
    d.client = *shown;
    QList<Invoice> invoices;
    for (const Invoice& invoice : m_invoices.invoices()) {
        // An invoice with no client compares unequal to any id and is skipped too.
        if (invoice.clientId != shown->id)
            continue;
        invoices.append(invoice);
        using S = Invoice::InvoiceStatus;
        // Drafts count towards the number of invoices but towards neither sum.
        if (invoice.status == S::paid)
            d.paid += invoice.amount();
        else if (invoice.status == S::sent || invoice.status == S::overdue)
            d.outstanding += invoice.amount();
    }
    // Counted before the cut: with 9 invoices the count says 9 while 6 are listed.
    d.invoiceCount = int(invoices.size());
    std::stable_sort(invoices.begin(), invoices.end(),
                     [](const Invoice& a, const Invoice& b) { return a.date > b.date; });
    d.invoices = invoices.mid(0, shownInvoices);

    QList<FreelanceTask> tasks;
    for (const FreelanceTask& task : m_tasks.activeTasks()) {
        if (task.clientId == shown->id)
            tasks.append(task);
    }
    d.openTaskCount = int(tasks.size());
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const FreelanceTask& a, const FreelanceTask& b) {
                         // With a date missing, a goes first only if it is the dated one. Two
                         // undated tasks count as equal, which keeps the ordering consistent for
                         // the sort and leaves them in store order.
                         if (!a.dueDate || !b.dueDate)
                             return a.dueDate.has_value() && !b.dueDate.has_value();
                         return *a.dueDate < *b.dueDate;
                     });
    d.tasks = tasks.mid(0, shownTasks);

    QList<StudioDocument> documents;
    for (const StudioDocument& document : m_documents.documents()) {
        if (document.clientId == shown->id)
            documents.append(document);
    }
    std::stable_sort(
        documents.begin(), documents.end(),
        [](const StudioDocument& a, const StudioDocument& b) { return a.updatedAt > b.updatedAt; });
    d.documents = documents.mid(0, shownDocuments);
    return d;
}

QString ClientsModel::formatShort(double amount) const
{
    return SectionsText::formatShort(m_settings.currencySymbol(), amount);
}

QString ClientsModel::formatAmount(double amount) const
{
    return SectionsText::formatAmount(m_settings.currencySymbol(), amount);
}

QString ClientsModel::dueText(Date due) const
{
    const QDate day = CalendarDays::dayOf(due, m_zone);
    if (!day.isValid())
        return QString();
    return CalendarDays::dayMonthText(day, CalendarDays::dayOf(m_clock.now(), m_zone), m_locale);
}

bool ClientsModel::isPastDay(Date due) const
{
    // Compares calendar days, not instants: something due at 09:00 today is not past at 15:00. An
    // invalid day on either side gives false.
    const QDate day = CalendarDays::dayOf(due, m_zone);
    const QDate today = CalendarDays::dayOf(m_clock.now(), m_zone);
    return day.isValid() && today.isValid() && day < today;
}

QString ClientsModel::updatedText(Date updatedAt) const
{
    return SectionsText::relativeTime(updatedAt, m_clock.now());
}

std::optional<Client> ClientsModel::storedClient(const QUuid& id) const
{
    return m_clients.client(id);
}

void ClientsModel::saveEdited(const Client& client)
{
    m_clients.updateClient(client);
}

void ClientsModel::deleteClient(const QUuid& id)
{
    // The record as stored now: the dialog may have been open while a sync changed it.
    if (const std::optional<Client> stored = m_clients.client(id))
        m_clients.deleteClient(*stored);
    // Cleared even when the record was already gone or another client was selected; the top client
    // is shown next.
    m_selectedId.reset();
    notify(false);
}

void ClientsModel::openNewClient()
{
    m_router.openComposer(MacComposer::client);
}

void ClientsModel::openTask(const QUuid& id)
{
    // The id goes first, so it is already waiting when the section is requested. The invoice and
    // document versions keep the same order.
    m_router.setPendingTaskId(id);
    m_router.setRequestedSection(MacSection::tasks.toString());
}

void ClientsModel::openInvoice(const QUuid& id)
{
    m_router.setPendingInvoiceId(id);
    m_router.setRequestedSection(MacSection::money.toString());
}

void ClientsModel::openDocument(const QUuid& id)
{
    m_router.setPendingDocumentId(id);
    m_router.setRequestedSection(MacSection::studio.toString());
}

std::optional<QUrl> ClientsModel::mailUrl(const QString& email)
{
    // One plain address: no query, header fields, further recipients or spaces inside.
    static const QRegularExpression address(
        uR"(^[A-Za-z0-9.!#$%&'*+/=^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$)"_s);
    const QString text = email.trimmed();
    if (text.size() > 254 || !address.match(text).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(u"mailto"_s);
    // setPath takes the text as decoded by default, so a # or % in the part before the @ is
    // encoded as a literal character and does not start a fragment or an escape.
    url.setPath(text);
    if (!url.isValid() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

std::optional<QUrl> ClientsModel::websiteUrl(const QString& website)
{
    QString text = website.trimmed();
    if (text.isEmpty() || text.contains(QRegularExpression(u"\\s"_s)))
        return std::nullopt;
    if (!text.contains(u"://"_s))
        text.prepend(u"https://"_s);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()
        || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

bool ClientsModel::openEmail()
{
    const std::optional<Client> shown = selected();
    const std::optional<QUrl> url = shown ? mailUrl(shown->email) : std::nullopt;
    // False also when no client is shown or the opener is empty; calling an empty std::function
    // would throw.
    return url && m_openUrl && m_openUrl(*url);
}

bool ClientsModel::openWebsite()
{
    const std::optional<Client> shown = selected();
    const std::optional<QUrl> url = shown ? websiteUrl(shown->website) : std::nullopt;
    return url && m_openUrl && m_openUrl(*url);
}

void ClientsModel::consumePendingClient()
{
    const std::optional<QUuid> pending = m_router.pendingClientId();
    if (!pending)
        return;
    // Cleared before selecting, so the request is used once. If clearing signals a change, the
    // nested call finds nothing pending and returns, while the local copy still holds the id.
    m_router.setPendingClientId(std::nullopt);
    select(pending);
}
