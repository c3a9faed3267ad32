/*
 * Keeps the invoices in memory and in a local file, and has the server create each new one through
 * a numbering call whose answer may change the invoice number. Local changes are stored first;
 * with a user signed in, creations then start at once, edits wait in a debouncer and deletes go
 * out directly unless the creation is still running. m_creating and m_deleteAfterCreation link a
 * delete to such a creation, while m_generation and the user id let a late answer be dropped after
 * a wipe or an account change.
 */
#include "stores/InvoiceStore.h"

#include "backend/ServerClock.h"
#include "backend/SupabaseModels.h"
#include "backend/WritesInFlight.h"
#include "models/Uuid.h"
#include "stores/MoneyChecks.h"
#include "stores/UpdateDebouncer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The body of "create_workloom_invoice". Notes and the update time are not sent.
struct CreateInvoicePayload
{
    Invoice invoice;

    void encode(JsonWriter& out) const
    {
        // createdBy reads this key back from a queued body, so the two names must stay the same.
        out.setUuid(u"p_invoice_id", invoice.id);
        // Only a request: the number in the server's answer replaces it in applyAllocatedNumber.
        out.setInteger(u"p_requested_invoice_number", qint64{invoice.invoiceNumber});
        out.setUuid(u"p_client_id", invoice.clientId);
        out.setString(u"p_client_name", invoice.clientName);
        out.setArray(u"p_line_items", invoice.lineItems);
        out.setEnumeration(u"p_status", invoice.status);
        out.setDate(u"p_date", invoice.date);
        out.setDate(u"p_paid_at", invoice.paidAt);
        out.setDate(u"p_due_date", invoice.dueDate);
        out.setEnumeration(u"p_payment_terms", invoice.paymentTerms);
        out.setString(u"p_project", invoice.project);
    }
};

// Used both to build a queued creation and to recognise one, so the two cannot drift apart.
QString creationPath()
{
    return u"rpc/"_s + QString::fromUtf16(InvoiceStore::createProcedure);
}

// The numbering call that makes the invoice, as the queue keeps it.
std::optional<SyncOutbox::Op> creationOp(const Invoice& invoice)
{
    // A payload that cannot be encoded gives no operation, and such a creation is then never put
    // in the queue.
    const BackendResult<QByteArray> body =
        SupabaseManager::encodeRow(CreateInvoicePayload{invoice});
    if (!body)
        return std::nullopt;
    return SyncOutbox::Op{u"POST"_s, creationPath(), *body, std::nullopt, 0};
}

// Exact, not whole seconds: both times are this device's own.
bool editedSince(const std::optional<Date>& now, const std::optional<Date>& then)
{
    // An invoice without a time counts as unedited, and one that gained a time counts as edited.
    // Otherwise a fraction of a second is enough: 12:00:00.250 is an edit of 12:00:00.100.
    if (!now)
        return false;
    if (!then)
        return true;
    return *now > *then;
}

} // namespace

// An invalid zone falls back to UTC, so the month and due-day calculations have a usable zone to
// convert with.
InvoiceStore::InvoiceStore(const QString& documentsFolder, const Clock& clock, QTimeZone zone,
                           QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_zone(zone.isValid() ? std::move(zone) : QTimeZone::utc())
    , m_file(StoreFileOptions{
          documentsFolder, QString::fromUtf16(fileName), StoreFileVariant::robust, true, {}, {}})
    , m_pendingRemoteUpdates(new UpdateDebouncer(UpdateDebouncer::defaultDelayMs, this))
    , m_discards(StoreDiscards::forTable(documentsFolder, table))
{
    // Assigned directly, because setInvoices would save the file that was just read.
    if (std::optional<QList<Invoice>> loaded = m_file.load())
        m_invoices = std::move(*loaded);
}

InvoiceStore::~InvoiceStore()
{
    m_file.flush();
}

std::optional<Invoice> InvoiceStore::invoice(const QUuid& id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_invoices.at(i);
}

qsizetype InvoiceStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_invoices.size(); ++i) {
        if (m_invoices.at(i).id == id)
            return i;
    }
    return -1;
}

void InvoiceStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
}

void InvoiceStore::setInvoices(QList<Invoice> invoices)
{
    // Replaced before the signal, so slots see the new list. The old list may be freed here, which
    // is why callers copy what they need from it first.
    m_invoices = std::move(invoices);
    m_file.save(m_invoices);
    Q_EMIT invoicesChanged();
}

void InvoiceStore::flush()
{
    m_file.flush();
}

bool InvoiceStore::hasPendingRemoteUpdate(const QUuid& id) const
{
    return m_pendingRemoteUpdates->isPending(id);
}

void InvoiceStore::setUpdateSchedulerForTesting(UpdateDebouncer::Scheduler scheduler)
{
    m_pendingRemoteUpdates->setSchedulerForTesting(std::move(scheduler));
}

bool InvoiceStore::addInvoice(const Invoice& invoice)
{
    if (!MoneyChecks::isSane(invoice))
        return false;
    Invoice copy = invoice;
    // No number, or (signed out, with no server to number it) one already taken: one past the
    // highest held, as the server numbers a taken one, so two invoices never share a number.
    qint64 largest = 0;
    // With 3, 7 and 5 held, a new invoice without a number gets 8. One asking for 5 also gets 8
    // when signed out, but keeps 5 when signed in, as the server then settles it. In an empty
    // store the first number is 1.
    bool taken = false;
    for (const Invoice& held : std::as_const(m_invoices)) {
        largest = std::max<qint64>(largest, held.invoiceNumber);
        taken = taken || held.invoiceNumber == copy.invoiceNumber;
    }
    // The sum is done in 64 bits, so one past the highest int does not overflow before the clamp.
    if (copy.invoiceNumber < 1 || (taken && !m_userId)) {
        copy.invoiceNumber =
            static_cast<int>(std::clamp<qint64>(largest + 1, 1, std::numeric_limits<int>::max()));
    }
    // createAndApply carries this time along, and withAllocation compares against it to detect
    // edits made during the call.
    copy.updatedAt = ServerClock::stamp(m_clock);
    QList<Invoice> next = m_invoices;
    next.prepend(copy);
    setInvoices(std::move(next));
    remoteInsert(copy);
    return true;
}

bool InvoiceStore::applyGeneratedRemoteInvoice(const Invoice& invoice)
{
    // The invoice is stored exactly as given, with its own number and update time, and nothing is
    // sent. Refusing a known id keeps the same invoice from being listed twice.
    if (indexOf(invoice.id) >= 0 || !MoneyChecks::isSane(invoice))
        return false;
    QList<Invoice> next = m_invoices;
    next.prepend(invoice);
    setInvoices(std::move(next));
    return true;
}

// Keeps the rule that only a paid invoice has a payment date. Moving to another status clears it.
// A paid invoice given without one keeps the earlier date if it was already paid, say 3 May, and
// otherwise gets the current time.
Invoice InvoiceStore::normalizedStatusFields(Invoice candidate, const Invoice& previous) const
{
    if (candidate.status != Invoice::InvoiceStatus::paid) {
        candidate.paidAt.reset();
    } else if (!candidate.paidAt) {
        candidate.paidAt = previous.status == Invoice::InvoiceStatus::paid && previous.paidAt
                               ? previous.paidAt
                               : std::optional<Date>(m_clock.now());
    }
    return candidate;
}

bool InvoiceStore::updateInvoice(const Invoice& invoice)
{
    const qsizetype i = indexOf(invoice.id);
    if (i < 0 || !MoneyChecks::isSane(invoice))
        return false;
    // Compared with the stored version, so an edit that leaves out the payment date of a paid
    // invoice does not move it to today.
    Invoice copy = normalizedStatusFields(invoice, m_invoices.at(i));
    copy.updatedAt = ServerClock::stamp(m_clock, m_invoices.at(i).updatedAt);
    QList<Invoice> next = m_invoices;
    next[i] = copy;
    setInvoices(std::move(next));
    remoteUpdate(copy);
    return true;
}

void InvoiceStore::markAsPaid(const Invoice& invoice, Date paidAt)
{
    // Starts from the stored record, so a stale copy from the caller changes nothing but the
    // status and payment date. The explicit "this" is needed because the parameter hides the
    // method of the same name.
    std::optional<Invoice> stored = this->invoice(invoice.id);
    if (!stored)
        return;
    stored->status = Invoice::InvoiceStatus::paid;
    stored->paidAt = paidAt;
    updateInvoice(*stored);
}

void InvoiceStore::markAsSent(const Invoice& invoice)
{
    std::optional<Invoice> stored = this->invoice(invoice.id);
    if (!stored)
        return;
    stored->status = Invoice::InvoiceStatus::sent;
    // The payment date needs no handling here: updateInvoice clears it for a status other than
    // paid.
    updateInvoice(*stored);
}

void InvoiceStore::applyReconciledStatus(const QUuid& id, Invoice::InvoiceStatus status,
                                         std::optional<Date> paidAt)
{
    // Local counterpart of updateInvoice: it normalizes, stamps and saves in the same way but
    // sends nothing. An out-of-range payment date refuses the whole change, status included.
    const qsizetype i = indexOf(id);
    if (i < 0 || (paidAt && !MoneyChecks::isSaneDate(*paidAt)))
        return;
    Invoice candidate = m_invoices.at(i);
    candidate.status = status;
    candidate.paidAt = paidAt;
    candidate = normalizedStatusFields(std::move(candidate), m_invoices.at(i));
    candidate.updatedAt = ServerClock::stamp(m_clock, m_invoices.at(i).updatedAt);
    QList<Invoice> next = m_invoices;
    next[i] = std::move(candidate);
    setInvoices(std::move(next));
}

void InvoiceStore::deleteInvoice(const Invoice& invoice)
{
    // Taken first: the caller may hand in a record from the list this replaces.
    const QUuid id = invoice.id;
    QList<Invoice> next = m_invoices;
    next.removeIf([&id](const Invoice& held) { return held.id == id; });
    setInvoices(std::move(next));
    remoteDelete(id);
}

void InvoiceStore::deleteAll()
{
    // Stops the edits still waiting, which would otherwise be sent after the wipe.
    m_pendingRemoteUpdates->cancelAll();
    m_deleteAfterCreation.clear();
    // Creations already running hold the old value and drop their answers when they see the
    // difference. Raised before setInvoices signals, so an invoice added from a slot belongs to
    // the new generation.
    ++m_generation;
    setInvoices({});
    m_discards->clear();
}

double InvoiceStore::totalIncome() const
{
    double total = 0.0;
    for (const Invoice& invoice : m_invoices) {
        if (invoice.status == Invoice::InvoiceStatus::paid)
            total += invoice.amount();
    }
    return total;
}

double InvoiceStore::totalPending() const
{
    double total = 0.0;
    for (const Invoice& invoice : m_invoices) {
        // Covers each status other than paid, so an invoice counts either here or in totalIncome,
        // never in both.
        if (invoice.status != Invoice::InvoiceStatus::paid)
            total += invoice.amount();
    }
    return total;
}

double InvoiceStore::incomeThisMonth() const
{
    const QDateTime now = m_clock.now().toDateTime();
    if (!now.isValid())
        return 0.0;
    // The month is that of the store's zone: at 23:30 UTC on 30 April, a zone one hour ahead is
    // already in May, and the total starts from 1 May there.
    const QDate today = now.toTimeZone(m_zone).date();
    const QDateTime monthStart = QDate(today.year(), today.month(), 1).startOfDay(m_zone);
    if (!monthStart.isValid())
        return 0.0;
    const Date start = Date::fromDateTime(monthStart);
    double total = 0.0;
    for (const Invoice& invoice : m_invoices) {
        // Goes by the invoice date, not the payment date: an invoice dated 28 April and paid on 2
        // May is not part of May.
        if (invoice.status == Invoice::InvoiceStatus::paid && invoice.date >= start)
            total += invoice.amount();
    }
    return total;
}

QList<Invoice> InvoiceStore::invoicesDueOn(Date day) const
{
    QList<Invoice> due;
    const QDateTime when = day.toDateTime();
    if (!when.isValid())
        return due;
    // Calendar days are compared, not moments. One hour ahead of UTC, a due date of 23:30 UTC on 9
    // June falls on 10 June. The status plays no part, so paid invoices are returned too.
    const QDate wanted = when.toTimeZone(m_zone).date();
    for (const Invoice& invoice : m_invoices) {
        if (!invoice.dueDate)
            continue;
        const QDateTime dueAt = invoice.dueDate->toDateTime();
        if (dueAt.isValid() && dueAt.toTimeZone(m_zone).date() == wanted)
            due.append(invoice);
    }
    return due;
}

// The arguments are taken by value so that they live in the coroutine itself and outlast the
// caller during the wait.
QCoro::Task<BackendResult<Invoice>> InvoiceStore::createRemoteInvoice(Invoice invoice,
                                                                      QTimeZone zone)
{
    // Named, not temporaries: GCC 12 mishandles class-type temporaries passed by value to a
    // coroutine inside a co_await expression (the payload was destroyed twice).
    const QString procedure = QString::fromUtf16(createProcedure);
    const CreateInvoicePayload payload{std::move(invoice)};
    BackendResult<QList<DBInvoice>> rows =
        co_await SupabaseManager::rpcRows<DBInvoice>(procedure, payload);
    if (!rows)
        co_return rows.error();
    // A successful call without a row brings no number to apply, so it is treated as a failure.
    if (rows->isEmpty())
        co_return BackendError::requestFailed();
    co_return rows->first().toModel(zone);
}

void InvoiceStore::remoteInsert(const Invoice& invoice)
{
    if (!m_userId)
        return;
    // Marked before the task starts, because createAndApply takes the mark away. Set afterwards,
    // it could outlive a finished creation, and a later delete would wait for an end that has
    // already passed.
    m_creating.insert(invoice.id);
    // The user and generation are passed as they are now, to be compared with the current ones
    // when the answer comes.
    m_remote.start(createAndApply(invoice, *m_userId, m_generation));
}

QCoro::Task<> InvoiceStore::createAndApply(Invoice source, QUuid userId, quint64 generation)
{
    // The store may be destroyed during the call, so its members must not be touched after the
    // wait until this pointer has been checked.
    QPointer<InvoiceStore> self(this);
    const std::optional<SyncOutbox::Op> op = creationOp(source);
    std::optional<WritesInFlight::Ticket> inFlight;
    // Held across the call. It is filled only when there is an operation, so the later test of
    // "op" also guards the access to it.
    if (op)
        inFlight.emplace(*op);
    BackendResult<Invoice> created = co_await createRemoteInvoice(source, m_zone);
    if (!self)
        co_return;
    // Made without a network: the creation waits in the queue with the other unsent changes,
    // which signing out counts and may discard.
    if (!created && created.error().isTransport() && op && !inFlight->queued() && m_userId == userId
        && m_generation == generation)
        SyncOutbox::shared().append(*op);
    // Both marks are cleared before the account and generation are compared, so an early return
    // leaves none behind.
    m_creating.remove(source.id);
    const bool deleted = m_deleteAfterCreation.remove(source.id);
    // Dropped when the store was wiped or serves another account by now; a failure leaves
    // the provisional number until a sync uploads the invoice.
    if (m_userId != userId || m_generation != generation)
        co_return;
    // Tested before the outcome of the creation, so a delete made during the call is sent whether
    // or not the call succeeded.
    if (deleted) {
        remoteSoftDelete(source.id);
        co_return;
    }
    if (created)
        applyAllocatedNumber(created->invoiceNumber, created->updatedAt, source);
}

// Without an edit since sending, the invoice takes the server's number and time. If it was sent at
// 10:00:00 and edited at 10:00:05, it keeps its own time and goes out again, because the row
// scheduled by that edit still holds the provisional number. The number is set first since
// remoteUpdate builds its row at once.
Invoice InvoiceStore::withAllocation(Invoice invoice, const Allocation& allocation)
{
    invoice.invoiceNumber = allocation.invoiceNumber;
    if (editedSince(invoice.updatedAt, allocation.sentUpdatedAt))
        remoteUpdate(invoice);
    else
        invoice.updatedAt = allocation.serverUpdatedAt;
    return invoice;
}

void InvoiceStore::applyAllocatedNumber(int number, std::optional<Date> serverUpdatedAt,
                                        const Invoice& source)
{
    // Looked up again by id, as the list may have changed during the wait.
    const qsizetype i = indexOf(source.id);
    if (i < 0)
        return; // deleted while the creation was on its way
    QList<Invoice> next = m_invoices;
    // Works on the invoice held now and uses the source only for its time, so edits made meanwhile
    // survive.
    next[i] = withAllocation(next.at(i), Allocation{number, serverUpdatedAt, source.updatedAt});
    setInvoices(std::move(next));
}

// Gives the invoice id of a queued creation, and nothing for other kinds of operation, so callers
// can compare the result directly with an id.
std::optional<QUuid> InvoiceStore::createdBy(const SyncOutbox::Op& op)
{
    if (op.method != u"POST" || op.path != creationPath() || !op.body)
        return std::nullopt;
    const QJsonObject payload = QJsonDocument::fromJson(*op.body).object();
    return Uuid::fromText(payload.value(u"p_invoice_id").toString());
}

void InvoiceStore::refreshQueuedCreation(const Invoice& invoice)
{
    SyncOutbox& outbox = SyncOutbox::shared();
    for (const SyncOutbox::Op& op : outbox.ops()) {
        if (createdBy(op) != invoice.id)
            continue;
        // If the invoice cannot be encoded, the queued operation stays as it was.
        if (const std::optional<SyncOutbox::Op> now = creationOp(invoice))
            outbox.replace(op, *now);
        // Leaving here also means the loop never goes on over a queue that was just changed.
        return;
    }
}

void InvoiceStore::remoteUpdate(const Invoice& invoice)
{
    if (!m_userId)
        return;
    // An invoice whose creation still waits in the queue is made as it is now: the server
    // stamps the new row with its own time, which no queued edit of it is later than.
    refreshQueuedCreation(invoice);
    const QUuid userId = *m_userId;
    // The row is built now, so it carries the invoice as it is at this call.
    const DBInvoice row = DBInvoice::from(invoice, userId, m_clock);
    // Keyed by the invoice id, which lets remoteDelete cancel it and hasPendingRemoteUpdate find
    // it.
    m_pendingRemoteUpdates->schedule(invoice.id, [this, row, userId] {
        // Not sent under another account's session.
        if (m_userId != userId)
            return;
        m_remote.start(SupabaseManager::update(QString::fromUtf16(table), row.id, row));
    });
}

void InvoiceStore::remoteDelete(const QUuid& id)
{
    if (!m_userId)
        return;
    // Cancelled first, so a waiting edit is not sent after the delete.
    m_pendingRemoteUpdates->cancel(id);
    // The row may not exist on the server yet, so a delete sent now could arrive too early.
    // createAndApply sends it once the call has ended.
    if (m_creating.contains(id)) {
        m_deleteAfterCreation.insert(id);
        return;
    }
    remoteSoftDelete(id);
}

void InvoiceStore::remoteSoftDelete(const QUuid& id)
{
    m_remote.start(SupabaseManager::softDelete(QString::fromUtf16(table), id));
}
