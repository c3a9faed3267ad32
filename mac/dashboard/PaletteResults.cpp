/*
 * Turns the text typed in the palette into rows, and a chosen row into a request to the router.
 * Palette::results() matches one query against the sections and five lists of records, appending
 * the hits group by group, with each record group cut to a few rows. PaletteModel holds the query,
 * the rows and the selected index; a change of query, zone or store goes through recompute(),
 * which rebuilds the rows from scratch and signals only when they differ. The selection is a plain
 * index, so it keeps its number when the rows under it change and is checked against the list
 * before a row is run.
 */
#include "dashboard/PaletteResults.h"

#include "dashboard/DashboardText.h"
#include "models/Clock.h"
#include "stores/CalendarDays.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A tab is a control character in Unicode, not a space separator, so it has a test of its own.
// Line breaks pass neither test and stop the trim.
bool paletteSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool containsText(const QString& text, const QString& q)
{
    return text.contains(q, Qt::CaseInsensitive);
}

// The moment is first turned into a day in the given zone, because one moment can fall on
// different dates in different zones.
QString dayMonth(Date date, const QTimeZone& zone, QDate today, const QLocale& locale)
{
    return CalendarDays::dayMonthText(CalendarDays::dayOf(date, zone), today, locale);
}

QString statusText(Invoice::InvoiceStatus status)
{
    // Without a default label a compiler can warn when a status is added here; a value outside the
    // enum gets an empty text.
    switch (status) {
    case Invoice::InvoiceStatus::paid:
        return u"Paid"_s;
    case Invoice::InvoiceStatus::sent:
        return u"Sent"_s;
    case Invoice::InvoiceStatus::draft:
        return u"Draft"_s;
    case Invoice::InvoiceStatus::overdue:
        return u"Overdue"_s;
    }
    return QString();
}

// Cuts the fraction off towards zero instead of rounding: 1249.99 gives 1249 and -3.7 gives -3.
QString wholeAmount(double amount)
{
    if (!std::isfinite(amount))
        return u"0"_s;
    const double whole = std::trunc(amount);
    // An amount such as -0.4 truncates to negative zero, which would print as -0; it compares
    // equal to 0 and is replaced by 0.0.
    return QString::number(whole == 0 ? 0.0 : whole, 'f', 0);
}

// Drops the tail only, so the list must already be in order of preference.
template <typename T>
void keep(QList<T>& list, qsizetype limit)
{
    if (list.size() > limit)
        list.resize(limit);
}

} // namespace

namespace Palette {

// The second loop stops at start, so text made only of blanks gives an empty string, which
// results() treats as no query.
QString trimHorizontal(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && paletteSpace(text.at(start)))
        ++start;
    while (end > start && paletteSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QList<PaletteResult> navigationResults()
{
    // The title is also the end of the row's id and the target given to the router, so changing
    // one here changes all three. Record rows in results() name their sections with the same
    // words.
    static const std::pair<const char16_t*, const char16_t*> table[] = {
        {u"square.grid.2x2", u"Dashboard"},
        {u"checkmark.square", u"Tasks"},
        {u"pencil.and.scribble", u"Studio"},
        {u"sterlingsign.circle", u"Money"},
        {u"person.2", u"Clients"},
        {u"calendar", u"Calendar"},
        {u"sparkles", u"Wren"},
        {u"gearshape", u"Settings"},
    };
    QList<PaletteResult> rows;
    for (const auto& [icon, title] : table) {
        PaletteResult row;
        row.title = QString::fromUtf16(title);
        row.id = u"section:"_s + row.title;
        row.icon = QString::fromUtf16(icon);
        row.subtitle = DashboardText::jumpToSection();
        row.section = DashboardText::goToGroup();
        row.kind = PaletteResult::Kind::section;
        row.target = row.title;
        rows.append(row);
    }
    return rows;
}

// A completed task shows that instead of its due date. Parts that don't apply are left out with
// their separator, so a task with no date and no client gets an empty subtitle.
QString taskSubtitle(const FreelanceTask& task, const QTimeZone& zone, QDate today,
                     const QLocale& locale)
{
    QStringList parts;
    if (task.isCompleted)
        parts << u"Completed"_s;
    else if (task.dueDate)
        parts << u"Due "_s + dayMonth(*task.dueDate, zone, today, locale);
    if (task.clientName)
        parts << *task.clientName;
    return parts.join(u" · "_s);
}

QList<PaletteResult> results(const QString& query, const PaletteInputs& in)
{
    // Only the ends are trimmed; spaces inside the query must match as typed.
    const QString q = trimHorizontal(query);
    if (q.isEmpty())
        return navigationResults();

    QList<PaletteResult> rows;
    for (const PaletteResult& row : navigationResults()) {
        if (containsText(row.title, q))
            rows.append(row);
    }

    // Pointers spare copying whole records while matching and sorting. They stay valid because the
    // lists in `in` are not changed during the call.
    QList<const FreelanceTask*> open;
    QList<const FreelanceTask*> done;
    for (const FreelanceTask& task : in.tasks) {
        if (containsText(task.title, q))
            (task.isCompleted ? done : open).append(&task);
    }
    // Finished tasks go behind the open ones before the cut, so they only fill places left over: 3
    // open and 4 done matches show 3 open and 2 done, while 7 open ones show no done task.
    open.append(done);
    keep(open, 5);
    for (const FreelanceTask* task : open) {
        rows.append({u"task:"_s + task->id.toString(),
                     task->isCompleted ? u"checkmark.circle.fill"_s : u"circle"_s,
                     task->title,
                     taskSubtitle(*task, in.zone, in.today, in.locale),
                     u"Tasks"_s,
                     PaletteResult::Kind::task,
                     u"Tasks"_s,
                     task->id,
                     {}});
    }

    // Clients keep the order of their list, so counting hits is enough and the scan can stop at
    // the fifth.
    int clients = 0;
    for (const Client& client : in.clients) {
        if (clients == 5)
            break;
        if (containsText(client.name, q) || containsText(client.contactName, q)) {
            ++clients;
            rows.append({u"client:"_s + client.id.toString(),
                         u"person.crop.circle"_s,
                         client.name,
                         client.contactName,
                         u"Clients"_s,
                         PaletteResult::Kind::client,
                         u"Clients"_s,
                         client.id,
                         {}});
        }
    }

    QList<const Invoice*> invoices;
    for (const Invoice& invoice : in.invoices) {
        // The number is matched by its plain digits anywhere in it: 12 finds invoices 12, 112 and
        // 120. A missing project counts as empty text.
        if (containsText(invoice.clientName, q)
            || QString::number(invoice.invoiceNumber).contains(q, Qt::CaseSensitive)
            || containsText(invoice.project.value_or(QString()), q))
            invoices.append(&invoice);
    }
    // Newest first, before the cut, so the five kept are the latest matches. The stable sort
    // leaves invoices of the same date in list order, which keeps the rows steady between
    // computations.
    std::stable_sort(invoices.begin(), invoices.end(),
                     [](const Invoice* a, const Invoice* b) { return a->date > b->date; });
    keep(invoices, 5);
    for (const Invoice* invoice : invoices) {
        // The number is padded to at least three digits, so 7 reads #007 and 1234 stays as it is.
        rows.append(
            {u"invoice:"_s + invoice->id.toString(),
             u"sterlingsign.circle"_s,
             u"Invoice #"_s + QString::asprintf("%03d", invoice->invoiceNumber) + u" — "_s
                 + invoice->clientName,
             in.currency + wholeAmount(invoice->amount()) + u" · "_s + statusText(invoice->status),
             u"Money"_s,
             PaletteResult::Kind::invoice,
             u"Money"_s,
             invoice->id,
             {}});
    }

    QList<const StudioDocument*> documents;
    for (const StudioDocument& document : in.documents) {
        // The body is searched too, so a document can be listed though its title does not hold the
        // query.
        if (containsText(document.title, q) || containsText(document.content, q))
            documents.append(&document);
    }
    std::stable_sort(documents.begin(), documents.end(),
                     [](const StudioDocument* a, const StudioDocument* b) {
                         return a->updatedAt > b->updatedAt;
                     });
    keep(documents, 5);
    for (const StudioDocument* document : documents) {
        // The client names the document best, then the project; the fixed word is used only when
        // neither is set.
        const QString subtitle = document->clientName ? *document->clientName
                                 : document->project  ? *document->project
                                                      : u"Document"_s;
        rows.append({u"document:"_s + document->id.toString(),
                     u"doc.text"_s,
                     document->title,
                     subtitle,
                     u"Studio"_s,
                     PaletteResult::Kind::document,
                     u"Studio"_s,
                     document->id,
                     {}});
    }

    QList<const CalendarEventItem*> events;
    for (const CalendarEventItem& event : in.events) {
        if (containsText(event.title, q))
            events.append(&event);
    }
    // The latest date comes first, so matches far ahead stand before past ones when the list is
    // cut to four.
    std::stable_sort(
        events.begin(), events.end(),
        [](const CalendarEventItem* a, const CalendarEventItem* b) { return a->date > b->date; });
    keep(events, 4);
    for (const CalendarEventItem* event : events) {
        QString subtitle = dayMonth(event->date, in.zone, in.today, in.locale);
        if (event->clientName)
            subtitle += u" · "_s + *event->clientName;
        rows.append({u"event:"_s + event->id.toString(), u"calendar"_s, event->title, subtitle,
                     u"Calendar"_s, PaletteResult::Kind::event, u"Calendar"_s, event->id,
                     event->date});
    }
    return rows;
}

void activate(const PaletteResult& row, MacNavRouter& router)
{
    // Sections and clients have a router call of their own and return at once. The other kinds
    // leave their record or date, then share the section request at the end, so whoever reacts to
    // the section finds the pending value already set.
    switch (row.kind) {
    case PaletteResult::Kind::section:
        router.openSection(row.target);
        return;
    case PaletteResult::Kind::task:
        router.setPendingTaskId(row.recordId);
        break;
    case PaletteResult::Kind::client:
        router.openClient(row.recordId);
        return;
    case PaletteResult::Kind::invoice:
        router.setPendingInvoiceId(row.recordId);
        break;
    case PaletteResult::Kind::document:
        router.setPendingDocumentId(row.recordId);
        break;
    case PaletteResult::Kind::event:
        router.setPendingDate(row.date);
        break;
    }
    router.setRequestedSection(row.target);
}

} // namespace Palette

PaletteModel::PaletteModel(TaskStore& tasks, ClientStore& clients, InvoiceStore& invoices,
                           DocumentStore& documents, CalendarEventStore& events,
                           SettingsStore& settings, MacNavRouter& router, const Clock& clock,
                           QObject* parent)
    : QObject(parent)
    , m_tasks(tasks)
    , m_clients(clients)
    , m_invoices(invoices)
    , m_documents(documents)
    , m_events(events)
    , m_settings(settings)
    , m_router(router)
    , m_clock(clock)
{
    // Each source that results() reads has its change signal tied to recompute(); a new source
    // needs the same, or its rows would go stale until the next keystroke.
    connect(&tasks, &TaskStore::tasksChanged, this, &PaletteModel::recompute);
    connect(&clients, &ClientStore::clientsChanged, this, &PaletteModel::recompute);
    connect(&invoices, &InvoiceStore::invoicesChanged, this, &PaletteModel::recompute);
    connect(&documents, &DocumentStore::documentsChanged, this, &PaletteModel::recompute);
    connect(&events, &CalendarEventStore::eventsChanged, this, &PaletteModel::recompute);
    connect(&settings, &SettingsStore::settingsChanged, this, &PaletteModel::recompute);
    // With the query still empty this fills the list with the navigation rows.
    recompute();
}

PaletteModel::~PaletteModel() = default;

// Due dates, event dates and today's date all depend on the zone, so the rows are rebuilt.
void PaletteModel::setTimeZone(const QTimeZone& zone)
{
    m_zone = zone;
    recompute();
}

void PaletteModel::setQuery(const QString& query)
{
    // The rows are replaced before the selection returns to the top, so a listener to
    // selectionChanged() already sees the new list.
    m_query = query;
    recompute();
    setSelectedIndex(0);
}

// Takes the index as given, without a range check; the callers that run a row check it themselves.
void PaletteModel::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    emit selectionChanged();
}

void PaletteModel::moveDown()
{
    // An empty list makes the bound -1, so index 0 does not move.
    if (m_selected < int(m_rows.size()) - 1)
        setSelectedIndex(m_selected + 1);
}

void PaletteModel::moveUp()
{
    if (m_selected > 0)
        setSelectedIndex(m_selected - 1);
}

bool PaletteModel::activateSelected()
{
    // The list may have shrunk since the index was set, for example from 6 rows to 2 with index 4
    // selected.
    if (m_selected < 0 || m_selected >= int(m_rows.size()))
        return false;
    activate(m_selected);
    return true;
}

void PaletteModel::activate(int index)
{
    if (index < 0 || index >= int(m_rows.size()))
        return;
    // A copy, so the row stays whole even if a reaction to the router rebuilds m_rows.
    const PaletteResult row = m_rows.at(index);
    Palette::activate(row, m_router);
    emit closeRequested();
}

void PaletteModel::recompute()
{
    // The lists are held by reference and used only within this call. The current day is read
    // afresh each time.
    const PaletteInputs in{m_tasks.tasks(),
                           m_clients.clients(),
                           m_invoices.invoices(),
                           m_documents.documents(),
                           m_events.events(),
                           m_settings.currencySymbol(),
                           m_zone,
                           QLocale(),
                           CalendarDays::dayOf(m_clock.now(), m_zone)};
    QList<PaletteResult> rows = Palette::results(m_query, in);
    // Equal rows are not announced, so a store change that does not touch the visible results
    // causes no redraw.
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    emit rowsChanged();
}
