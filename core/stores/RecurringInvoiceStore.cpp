/*
 * Holds the recurring invoice templates in memory and keeps the JSON file, the listeners and the
 * server table in step with them. An edit works on a copy of the list, hands it to setTemplates,
 * which swaps it in, queues the save and signals, and then passes the change to m_remote. A sync
 * goes the other way: it fetches rows, drops the templates deleted on the server, then either
 * merges the remaining rows or, when none is usable, uploads the local list. Edits are refused
 * before anything is touched if the money checks fail.
 */
#include "stores/RecurringInvoiceStore.h"

#include "backend/ServerClock.h"
#include "backend/SupabaseModels.h"
#include "stores/MoneyChecks.h"
#include "stores/StoreSync.h"

#include <algorithm>

using namespace Qt::StringLiterals;

RecurringInvoiceStore::RecurringInvoiceStore(const QString& documentsFolder, const Clock& clock,
                                             QTimeZone zone, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_zone(zone.isValid() ? std::move(zone) : QTimeZone::utc())
    // With neither the file nor a backup the list stays empty and nothing is written.
    , m_file(StoreFileOptions{
          documentsFolder, QString::fromUtf16(fileName), StoreFileVariant::robust, false, {}, {}})
    // Deletes go signed in or not; a template whose lines cannot be encoded is not sent.
    , m_remote(table, clock, RemoteDeletes::always)
{
    // Assigned directly rather than through setTemplates, so loading neither rewrites the file nor
    // signals.
    if (std::optional<QList<RecurringInvoice>> loaded = m_file.load())
        m_templates = std::move(*loaded);
    m_remote.keepDiscardsIn(documentsFolder);
}

RecurringInvoiceStore::~RecurringInvoiceStore()
{
    // Saves run on a worker thread, so queued ones are flushed before the members go away.
    m_file.flush();
}

// The list is replaced before the signal goes out, so a listener that reads the store sees the new
// templates.
void RecurringInvoiceStore::setTemplates(QList<RecurringInvoice> templates)
{
    m_templates = std::move(templates);
    m_file.save(m_templates);
    Q_EMIT templatesChanged();
}

// Gives the first match, or -1. The index holds only until the list is next replaced.
qsizetype RecurringInvoiceStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_templates.size(); ++i) {
        if (m_templates.at(i).id == id)
            return i;
    }
    return -1;
}

std::optional<RecurringInvoice> RecurringInvoiceStore::findTemplate(const QUuid& id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_templates.at(i);
}

QList<RecurringInvoice> RecurringInvoiceStore::activeTemplates() const
{
    QList<RecurringInvoice> out;
    for (const RecurringInvoice& t : m_templates) {
        if (t.isActive)
            out.append(t);
    }
    return out;
}

QList<RecurringInvoice> RecurringInvoiceStore::pausedTemplates() const
{
    QList<RecurringInvoice> out;
    for (const RecurringInvoice& t : m_templates) {
        if (!t.isActive)
            out.append(t);
    }
    return out;
}

QList<RecurringInvoice> RecurringInvoiceStore::templatesDueSoon() const
{
    // There is no lower bound, so overdue templates count as due soon. With a horizon on the 10th,
    // templates dated the 3rd, 9th and 10th are listed in that order and one dated just after the
    // horizon is not.
    const Date horizon = m_clock.now().addingSeconds(dueSoonSeconds);
    QList<RecurringInvoice> out;
    for (const RecurringInvoice& t : m_templates) {
        if (t.isActive && t.nextGenerateDate <= horizon)
            out.append(t);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.nextGenerateDate < b.nextGenerateDate;
    });
    return out;
}

void RecurringInvoiceStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    // Only the id changes here; the templates stay as they are and no sync is started.
    m_userId = userId;
    Q_EMIT userIdChanged();
}

bool RecurringInvoiceStore::addTemplate(const RecurringInvoice& recurring)
{
    if (!MoneyChecks::isSane(recurring))
        return false;
    RecurringInvoice copy = recurring;
    // The caller's updatedAt is overwritten, and the same stamped copy goes to both the list and
    // the server.
    copy.updatedAt = ServerClock::stamp(m_clock);
    QList<RecurringInvoice> next = m_templates;
    next.prepend(copy);
    setTemplates(std::move(next));
    m_remote.insert(m_userId, copy);
    return true;
}

bool RecurringInvoiceStore::updateTemplate(const RecurringInvoice& recurring)
{
    const qsizetype i = indexOf(recurring.id);
    if (i < 0 || !MoneyChecks::isSane(recurring))
        return false;
    RecurringInvoice copy = recurring;
    // The stamp is given the stored record's updatedAt, not the caller's, whose copy may be out of
    // date.
    copy.updatedAt = ServerClock::stamp(m_clock, m_templates.at(i).updatedAt);
    QList<RecurringInvoice> next = m_templates;
    next[i] = copy;
    setTemplates(std::move(next));
    m_remote.update(m_userId, copy);
    return true;
}

void RecurringInvoiceStore::deleteTemplate(const RecurringInvoice& recurring)
{
    // Taken first: the caller may hand in a record from the list this replaces.
    const QUuid id = recurring.id;
    QList<RecurringInvoice> next = m_templates;
    next.removeIf([&id](const RecurringInvoice& t) { return t.id == id; });
    // An id that is not in the list still causes a save, a signal and a remote delete.
    setTemplates(std::move(next));
    m_remote.remove(m_userId, id);
}

void RecurringInvoiceStore::toggleActive(const RecurringInvoice& recurring)
{
    // Only the caller's id is used: flipping the stored record keeps a stale copy from overwriting
    // newer fields. updateTemplate then checks, stamps, saves and sends it.
    std::optional<RecurringInvoice> stored = findTemplate(recurring.id);
    if (!stored)
        return;
    stored->isActive = !stored->isActive;
    updateTemplate(*stored);
}

void RecurringInvoiceStore::forceSave()
{
    // The current list is queued before the flush; flush() alone covers only saves already queued.
    m_file.save(m_templates);
    m_file.flush();
}

void RecurringInvoiceStore::flush()
{
    m_file.flush();
}

QCoro::Task<> RecurringInvoiceStore::syncFromSupabase()
{
    const std::optional<StoreSync::Fetched<DBRecurringInvoice>> split =
        co_await StoreSync::fetchLive<DBRecurringInvoice>(this, QString::fromUtf16(table),
                                                          u"RecurringInvoiceStore"_s);
    // Without a fetch result the local list stays untouched, so a failed fetch is not mistaken for
    // an empty table.
    if (!split)
        co_return;
    const QList<RecurringInvoice> remote = StoreSync::saneRecords<RecurringInvoice>(
        split->live, [](const DBRecurringInvoice& row) { return row.toLocal(); },
        u"RecurringInvoiceStore skipped a row of recurring_invoices: an amount or date is out of "
        u"range"_s);
    // Deletions come before the branch below, because otherwise the upload path could insert a
    // template that the server has deleted.
    if (!split->deletedIds.isEmpty())
        setTemplates(StoreMerge::withoutIds(m_templates, split->deletedIds));
    // The choice rests on the rows that passed the range checks, not on the number fetched.
    if (!remote.isEmpty())
        mergeRemoteData(remote, *split);
    else
        migrateLocalDataIfNeeded(*split);
}

void RecurringInvoiceStore::mergeRemoteData(const QList<RecurringInvoice>& remote,
                                            const StoreSync::FetchFacts& fetched)
{
    // The callback sends records straight to m_remote instead of through updateTemplate, which
    // would give them a new stamp and save the list once per record.
    QList<RecurringInvoice> merged =
        StoreSync::mergeAndPushAll(
            m_remote, m_userId, m_templates, remote, fetched,
            [this](const RecurringInvoice& recurring) { m_remote.update(m_userId, recurring); })
            .all();
    // A merge reorders the whole list by next date, so a template that addTemplate put in front
    // may move. Equal dates keep their merged order.
    std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) {
        return a.nextGenerateDate < b.nextGenerateDate;
    });
    setTemplates(std::move(merged));
}

void RecurringInvoiceStore::migrateLocalDataIfNeeded(const StoreSync::FetchFacts& fetched)
{
    // One request per template, not a batch.
    for (const RecurringInvoice& recurring : std::as_const(m_templates)) {
        // Ids the fetch reports as held are not inserted again.
        if (!fetched.heldIds.contains(recurring.id))
            m_remote.insert(m_userId, recurring);
    }
    m_remote.discards().endServerWins();
}

void RecurringInvoiceStore::discardUnsentChanges(const QList<SyncOutbox::Op>& discarded)
{
    // The resulting list goes through setTemplates, so the file and the listeners follow as they
    // do after an edit.
    setTemplates(m_remote.discardUnsent(m_templates, discarded));
}
