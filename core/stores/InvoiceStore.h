#pragma once

#include "backend/BackendResult.h"
#include "models/Clock.h"
#include "models/MoneyRecords.h"
#include "stores/RecordFile.h"
#include "stores/StoreRemote.h"
#include "stores/UpdateDebouncer.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <optional>

// The user's invoices: "invoices.json" (robust), table "invoices". The server numbers each
// new invoice through the procedure "create_workloom_invoice"; the number given locally is
// provisional until its reply replaces it. Updates are debounced per invoice.
class InvoiceStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InvoiceStore)

public:
    static constexpr const char16_t* fileName = u"invoices.json";
    static constexpr const char16_t* table = u"invoices";
    static constexpr const char16_t* createProcedure = u"create_workloom_invoice";

    // The zone is the user's calendar, for the month figure and the due-day lookup.
    explicit InvoiceStore(const QString& documentsFolder, const Clock& clock = Clock::system(),
                          QTimeZone zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);
    ~InvoiceStore() override;

    const QList<Invoice>& invoices() const { return m_invoices; }
    std::optional<Invoice> invoice(const QUuid& id) const;

    std::optional<QUuid> userId() const { return m_userId; }
    void setUserId(const std::optional<QUuid>& userId);

    // Numbers an invoice below 1 after the largest held, inserts it first and asks the server
    // for its number. False, and nothing changes, for an amount or date out of range.
    [[nodiscard]] bool addInvoice(const Invoice& invoice);
    // An invoice the server made (a recurring template's): inserted unchanged unless its id is
    // already held. True when it was inserted.
    bool applyGeneratedRemoteInvoice(const Invoice& invoice);
    // False when nothing changed: no invoice with that id, or a refused amount or date.
    bool updateInvoice(const Invoice& invoice);
    void markAsPaid(const Invoice& invoice, Date paidAt);
    void markAsSent(const Invoice& invoice);
    // Local only: the reconciliation already changed the row.
    void applyReconciledStatus(const QUuid& id, Invoice::InvoiceStatus status,
                               std::optional<Date> paidAt);
    void deleteInvoice(const Invoice& invoice);
    // Local wipe: waiting updates and replies still on their way are dropped; nothing is sent.
    void deleteAll();

    // Paid invoices, all dates.
    double totalIncome() const;
    // Sent, draft and overdue invoices.
    double totalPending() const;
    // Paid invoices dated from the first instant of this month on.
    double incomeThisMonth() const;
    QList<Invoice> invoicesDueOn(Date day) const;

    QCoro::Task<> syncFromSupabase();

    // The procedure call for one invoice, its number as the requested one: the invoice made
    // from the first row of the reply. An empty reply is a refusal.
    static QCoro::Task<BackendResult<Invoice>> createRemoteInvoice(Invoice invoice, QTimeZone zone);

    // Waits until the file holds the latest change.
    void flush();
    bool hasPendingRemoteUpdate(const QUuid& id) const;
    // Tests: the debounced remote updates wait on this instead of a timer.
    void setUpdateSchedulerForTesting(UpdateDebouncer::Scheduler scheduler);
    const RemoteWork& remoteWork() const { return m_remote; }
    // "Sign out and discard" of the queued changes: the invoices whose creation they held
    // (made without a network, the numbering call queued) are dropped, and the next sync takes
    // the server's copy of the others they touched.
    void discardUnsentChanges(const QList<SyncOutbox::Op>& discarded);
    // The invoice a queued operation creates through the numbering procedure, if it is one.
    static std::optional<QUuid> createdBy(const SyncOutbox::Op& op);

Q_SIGNALS:
    void invoicesChanged();
    void userIdChanged();

private:
    // The server's number and update time for one uploaded invoice.
    struct Allocation
    {
        int invoiceNumber = 0;
        std::optional<Date> serverUpdatedAt;
        // The update time of the copy that was sent: a later one means it was edited since.
        std::optional<Date> sentUpdatedAt;
    };

    void setInvoices(QList<Invoice> invoices);
    qsizetype indexOf(const QUuid& id) const;
    Invoice normalizedStatusFields(Invoice candidate, const Invoice& previous) const;
    void remoteInsert(const Invoice& invoice);
    QCoro::Task<> createAndApply(Invoice source, QUuid userId, quint64 generation);
    void applyAllocatedNumber(int number, std::optional<Date> serverUpdatedAt,
                              const Invoice& source);
    // The invoice with the server's number; an edit made after the copy was sent is pushed
    // again so that it reaches the new row, else the row's update time is taken.
    Invoice withAllocation(Invoice invoice, const Allocation& allocation);
    void remoteUpdate(const Invoice& invoice);
    void refreshQueuedCreation(const Invoice& invoice);
    void remoteDelete(const QUuid& id);
    // The tombstone.
    void remoteSoftDelete(const QUuid& id);

    // Steps of the sync (InvoiceStoreSync.cpp).
    void removeTombstoned(const QSet<QUuid>& deletedIds);
    QCoro::Task<> mergeRemoteData(QList<Invoice> remote, StoreSync::FetchFacts fetched);
    QCoro::Task<> migrateLocalDataIfNeeded(StoreSync::FetchFacts fetched);
    // Uploads the invoices one at a time; false when the account changed or the store was
    // wiped meanwhile (the result must then be dropped).
    QCoro::Task<bool> upload(QList<Invoice> invoices, QHash<QUuid, Allocation>* allocations);
    // Writes a sync's result back over the list as it is now, so that invoices added, edited,
    // paid or deleted while the sync waited keep those changes.
    void foldSyncResult(const QList<Invoice>& snapshot, QList<Invoice> merged,
                        const QHash<QUuid, Allocation>& allocations);

    const Clock& m_clock;
    const QTimeZone m_zone;
    RecordFile<Invoice> m_file;
    UpdateDebouncer* m_pendingRemoteUpdates;
    RemoteWork m_remote;
    // Shared with the writes on their way, which may end after the store.
    std::shared_ptr<StoreDiscards> m_discards;
    QList<Invoice> m_invoices;
    std::optional<QUuid> m_userId;
    // Bumped by deleteAll(), so that replies started before a wipe are not applied after it.
    quint64 m_generation = 0;
    // Invoices whose creation is on its way, and those of them deleted meanwhile: their soft
    // delete waits for the row to exist, or the creation would bring the row back to life.
    QSet<QUuid> m_creating;
    QSet<QUuid> m_deleteAfterCreation;
};
