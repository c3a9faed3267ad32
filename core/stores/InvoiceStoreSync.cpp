// InvoiceStore's sync: tombstones, the newer-wins merge, and the upload of local invoices
// through the numbering procedure, one at a time.

#include "stores/InvoiceStore.h"

#include "backend/SupabaseModels.h"
#include "stores/StoreSync.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool sameRecord(const Invoice& a, const Invoice& b)
{
    const Result<QJsonObject> ea = Json::encode(a);
    const Result<QJsonObject> eb = Json::encode(b);
    return ea && eb && ea.value() == eb.value();
}

// Highest number first; invoices with one number keep their order.
void sortByNumber(QList<Invoice>& invoices)
{
    std::stable_sort(invoices.begin(), invoices.end(), [](const Invoice& a, const Invoice& b) {
        return a.invoiceNumber > b.invoiceNumber;
    });
}

} // namespace

QCoro::Task<> InvoiceStore::syncFromSupabase()
{
    const quint64 generation = m_generation;
    const std::optional<StoreSync::Fetched<DBInvoice>> split =
        co_await StoreSync::fetchLive<DBInvoice>(this, QString::fromUtf16(table),
                                                 u"InvoiceStore"_s);
    // Nor does it belong to a store wiped while it was out.
    if (!split || m_generation != generation)
        co_return;

    if (!split->deletedIds.isEmpty())
        removeTombstoned(split->deletedIds);
    QList<Invoice> remote = StoreSync::saneRecords<Invoice>(
        split->live, [this](const DBInvoice& row) { return row.toModel(m_zone); },
        u"InvoiceStore skipped a row of invoices: an amount or date is out of range"_s);
    if (!remote.isEmpty())
        co_await mergeRemoteData(std::move(remote), *split);
    else
        co_await migrateLocalDataIfNeeded(*split);
}

void InvoiceStore::removeTombstoned(const QSet<QUuid>& deletedIds)
{
    QList<Invoice> next = m_invoices;
    const auto firstRemoved = std::find_if(
        next.begin(), next.end(), [&](const Invoice& i) { return deletedIds.contains(i.id); });
    // One pass from the first removed invoice on; the others keep their order.
    next.erase(std::remove_if(firstRemoved, next.end(),
                              [&](const Invoice& i) { return deletedIds.contains(i.id); }),
               next.end());
    setInvoices(std::move(next));
}

QCoro::Task<> InvoiceStore::mergeRemoteData(QList<Invoice> remote, StoreSync::FetchFacts fetched)
{
    QPointer<InvoiceStore> self(this);
    const QList<Invoice> snapshot = m_invoices;
    QList<Invoice> missing;
    const StoreMerge::Outcome<Invoice> outcome = StoreSync::mergeAndSend(
        *m_discards, snapshot, remote, fetched,
        [this](const Invoice& invoice) { remoteUpdate(invoice); },
        [&missing](const QList<Invoice>& lacking) { missing = lacking; });
    QHash<QUuid, Allocation> allocations;
    const bool stillCurrent = co_await upload(std::move(missing), &allocations);
    if (!self || !stillCurrent)
        co_return;
    foldSyncResult(snapshot, outcome.all(), allocations);
}

QCoro::Task<> InvoiceStore::migrateLocalDataIfNeeded(StoreSync::FetchFacts fetched)
{
    if (!m_userId)
        co_return;
    QPointer<InvoiceStore> self(this);
    const QList<Invoice> snapshot = m_invoices;
    QList<Invoice> uploads;
    QList<Invoice> kept =
        StoreSync::migrateLocal(*m_discards, snapshot, fetched,
                                [&uploads](const QList<Invoice>& lacking) { uploads = lacking; });
    if (uploads.isEmpty() && kept.size() == snapshot.size())
        co_return;
    QHash<QUuid, Allocation> allocations;
    const bool stillCurrent = co_await upload(std::move(uploads), &allocations);
    if (!self || !stillCurrent)
        co_return;
    foldSyncResult(snapshot, std::move(kept), allocations);
}

void InvoiceStore::discardUnsentChanges(const QList<SyncOutbox::Op>& discarded)
{
    QList<Invoice> kept = StoreSync::discardUnsent(*m_discards, table, m_invoices, discarded);
    // The invoices made offline go with their queued creation, as every unsent create.
    QSet<QUuid> madeOffline;
    for (const SyncOutbox::Op& op : discarded) {
        if (const std::optional<QUuid> id = createdBy(op))
            madeOffline.insert(*id);
    }
    kept.removeIf([&madeOffline](const Invoice& i) { return madeOffline.contains(i.id); });
    if (kept.size() != m_invoices.size())
        setInvoices(std::move(kept));
}

QCoro::Task<bool> InvoiceStore::upload(QList<Invoice> invoices,
                                       QHash<QUuid, Allocation>* allocations)
{
    QPointer<InvoiceStore> self(this);
    const std::optional<QUuid> userId = m_userId;
    const quint64 generation = m_generation;
    const QTimeZone zone = m_zone;
    for (const Invoice& listed : std::as_const(invoices)) {
        // The invoice as it is now: one deleted meanwhile is not uploaded, one edited
        // meanwhile goes up with its edits.
        const std::optional<Invoice> current = invoice(listed.id);
        if (!current)
            continue;
        BackendResult<Invoice> created = co_await createRemoteInvoice(*current, zone);
        if (!self || m_userId != userId || m_generation != generation)
            co_return false;
        if (created) {
            allocations->insert(current->id, Allocation{created->invoiceNumber, created->updatedAt,
                                                        current->updatedAt});
        }
    }
    co_return true;
}

void InvoiceStore::foldSyncResult(const QList<Invoice>& snapshot, QList<Invoice> merged,
                                  const QHash<QUuid, Allocation>& allocations)
{
    QHash<QUuid, const Invoice*> before;
    before.reserve(snapshot.size());
    for (const Invoice& invoice : snapshot)
        before.insert(invoice.id, &invoice);
    QHash<QUuid, qsizetype> mergedAt;
    mergedAt.reserve(merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i)
        mergedAt.insert(merged.at(i).id, i);

    QList<Invoice> result;
    result.reserve(std::max(m_invoices.size(), merged.size()));
    QSet<QUuid> placed;
    for (const Invoice& now : std::as_const(m_invoices)) {
        if (placed.contains(now.id))
            continue;
        placed.insert(now.id);
        const auto then = before.constFind(now.id);
        const auto fromMerge = mergedAt.constFind(now.id);
        Invoice out = now;
        if (then == before.cend()) {
            // Added while the sync waited; a row for it that is strictly newer wins.
            if (fromMerge != mergedAt.cend()
                && StoreMerge::isLater(merged.at(*fromMerge).updatedAt, now.updatedAt)) {
                out = merged.at(*fromMerge);
                StoreMerge::keepLocalOnly(out, now);
            }
        } else if (sameRecord(now, **then)) {
            // Untouched while the sync waited: the merge's copy, unless it was dropped.
            if (fromMerge == mergedAt.cend())
                continue;
            out = merged.at(*fromMerge);
            StoreMerge::keepLocalOnly(out, now);
        }
        // Otherwise edited, paid or numbered while the sync waited: that change is newer
        // than anything the merge saw and stays.
        const auto allocation = allocations.constFind(out.id);
        if (allocation != allocations.cend())
            out = withAllocation(std::move(out), *allocation);
        result.append(std::move(out));
    }
    for (const Invoice& invoice : std::as_const(merged)) {
        // Invoices deleted while the sync waited are not brought back.
        if (placed.contains(invoice.id) || before.contains(invoice.id))
            continue;
        placed.insert(invoice.id);
        result.append(invoice);
    }
    sortByNumber(result);
    setInvoices(std::move(result));
}
