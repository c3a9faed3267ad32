/*
 * Reacts to session changes and application activation by wiping, reconfiguring and syncing the
 * stores. A change of user runs synchronously until the new id is saved and the sync configured,
 * then a detached coroutine does the waiting work and announces its end with a signal. Activation
 * starts up to two independent coroutines, one for paid invoices and one for a sync. The account
 * last seen is kept in the preferences, and comparing it with the new id decides whether local
 * data is wiped. The coroutines watch this object through a QPointer and stop after a wait if it
 * is gone.
 */
#include "shell/AccountHandlers.h"

#include "backend/StorageManager.h"
#include "backend/SyncOutbox.h"
#include "models/Preferences.h"
#include "models/TaskJoin.h"
#include "models/Uuid.h"
#include "shell/MacSync.h"
#include "shell/ProductAnalytics.h"
#include "shell/ShellStores.h"
#include "stores/MoneyAuditLog.h"
#include "stores/ReceiptManager.h"
#include "stores/StoreDiscards.h"

#include <QPointer>

using namespace Qt::StringLiterals;

AccountHandlers::AccountHandlers(ShellStores& stores, MacSync& sync, SyncOutbox& outbox,
                                 ShellServices services, QObject* parent)
    : QObject(parent)
    , m_stores(stores)
    , m_sync(sync)
    , m_outbox(outbox)
    , m_services(std::move(services))
    , m_ping([] { ProductAnalytics::recordAppOpen(); })
{}

AccountHandlers::~AccountHandlers() = default;

void AccountHandlers::attach()
{
    // A second call would connect each slot again and run the handlers twice per change.
    if (m_attached)
        return;
    m_attached = true;
    AuthStore& auth = m_stores.authStore;
    connect(&auth, &AuthStore::isAuthenticatedChanged, this,
            &AccountHandlers::handleAuthenticatedChanged);
    connect(&auth, &AuthStore::currentUserIdChanged, this, &AccountHandlers::handleUserIdChanged);
    connect(&auth, &AuthStore::unsentChangesDiscarded, this,
            &AccountHandlers::discardUnsentChanges);
    rememberLastVersionsAccount();
}

void AccountHandlers::rememberLastVersionsAccount()
{
    // An account already remembered takes precedence, and a stored id that does not parse is
    // ignored.
    if (AuthStore::workAccount())
        return;
    const std::optional<QString> last = m_stores.preferences.string(lastUserKey.toString());
    if (const std::optional<QUuid> user = last ? Uuid::fromText(*last) : std::nullopt)
        AuthStore::rememberWorkAccount(AuthStore::Account{*user, std::nullopt});
}

// The singular is used for exactly 1. With no email, a count of 3 reads "3 changes of the account
// signed out haven't reached the server."
QString AccountHandlers::unsentWorkTitle(qsizetype count, const std::optional<QString>& email)
{
    const QString whose = email ? *email : u"the account signed out"_s;
    if (count == 1)
        return u"1 change of "_s + whose + u" hasn't reached the server."_s;
    return QString::number(count) + u" changes of "_s + whose + u" haven't reached the server."_s;
}

QString AccountHandlers::unsentWorkText()
{
    return u"Signing in as another account removes them from this computer."_s;
}

QString AccountHandlers::keepThemLabel()
{
    return u"Keep Them"_s;
}

QString AccountHandlers::removeAndSignInLabel()
{
    return u"Remove and Sign In"_s;
}

void AccountHandlers::discardUnsentChanges(const QList<SyncOutbox::Op>& discarded)
{
    ShellStores& s = m_stores;
    s.taskStore().discardUnsentChanges(discarded);
    s.clientStore.discardUnsentChanges(discarded);
    s.projectStore.discardUnsentChanges(discarded);
    s.expenseStore.discardUnsentChanges(discarded);
    s.timeStore().discardUnsentChanges(discarded);
    s.recurringStore.discardUnsentChanges(discarded);
    s.calendarEventStore.discardUnsentChanges(discarded);
    s.invoiceStore.discardUnsentChanges(discarded);
    s.documentStore.discardUnsentChanges(discarded);
    // The memory file is the account's own; the account that signed out is still the last
    // one remembered. Settings need nothing: a sync applies the account's row whole.
    const std::optional<QString> last = s.preferences.string(lastUserKey.toString());
    if (const std::optional<QUuid> user = last ? Uuid::fromText(*last) : std::nullopt)
        s.wrenMemoryStore.discardUnsentChanges(*user, discarded);
}

void AccountHandlers::handleAuthenticatedChanged(bool)
{
    // The stores keep their account when its session ends: what is saved meanwhile (in the
    // command centre kept for typed work) is queued under it and goes out when it signs in
    // again. Only another account's sign-in gives them another one.
}

// The order matters: local data of a different previous user is wiped before the new id is saved
// and before the calendar store and the sync receive it, because the wipe clears the sync's id.
void AccountHandlers::handleUserIdChanged()
{
    const std::optional<QUuid> userId = m_stores.authStore.currentUserId();
    // Runs for a sign-out too, with an empty id, ahead of the return below.
    if (m_services.configureBankFeed)
        m_services.configureBankFeed(userId);
    if (!userId)
        return;
    if (m_ping)
        m_ping();

    const QString text = Uuid::toText(*userId);
    // With no remembered id nothing is wiped, so local data made before a first sign-in stays. The
    // id is overwritten only after the wipe: should the application end in between, the old id
    // still differs at the next sign-in and the wipe runs again.
    const std::optional<QString> last = m_stores.preferences.string(lastUserKey.toString());
    // Letter case counts: a remembered id that differs only in case is another user.
    if (last && *last != text)
        wipeLocalData(true);
    m_stores.preferences.setString(lastUserKey.toString(), text);
    m_stores.preferences.sync();
    m_stores.calendarEventStore.setUserId(userId);
    m_sync.configure(userId);
    startDetached(accountTask());
}

// The full sync comes first so the recurring run works on stores it has had the chance to update.
// Leaving early because this object is gone emits no signal.
QCoro::Task<> AccountHandlers::accountTask()
{
    QPointer<AccountHandlers> self(this);
    co_await m_sync.fullSync();
    if (!self)
        co_return;
    co_await m_stores.calendarEventStore.syncFromSupabase();
    if (!self)
        co_return;
    if (m_services.runRecurringInvoices) {
        co_await m_services.runRecurringInvoices(m_stores.recurringStore, m_stores.invoiceStore,
                                                 m_stores.settingsStore);
        if (!self)
            co_return;
    }
    emit accountTaskFinished();
}

void AccountHandlers::wipeLocalData(bool dropConnections)
{
    ShellStores& s = m_stores;
    s.taskStore().deleteAll();
    s.clientStore.deleteAll();
    s.projectStore.deleteAll();
    s.documentStore.deleteAll();
    s.invoiceStore.deleteAll();
    s.pulseStore.deleteAll();
    s.expenseStore.deleteAll();
    s.timeStore().deleteAll();
    s.recurringStore.setTemplates({});
    s.calendarEventStore.deleteAll();
    s.wrenMemoryStore.setConversations({});
    s.settingsStore.resetForAccountSwitch();
    s.settingsStore.setBankName(QString());
    s.settingsStore.setAccountName(QString());
    s.settingsStore.setSortCode(QString());
    s.settingsStore.setAccountNumber(QString());
    s.settingsStore.setIbanNumber(QString());
    s.settingsStore.setBicSwift(QString());
    // The calendar store keeps its id: the account handler gives it the new one next.
    m_sync.configure(std::nullopt);
    // Emptied after the stores, so anything queued while they were being cleared goes as well.
    m_outbox.clear();
    // With no last sync on record, the next activation while signed in syncs whatever the time.
    m_sync.setLastFullSync(std::nullopt);
    StoreDiscards::removeLastVersionFiles(s.documentsFolder);
    if (dropConnections) {
        // Another account's: the conversations, the money history, the receipts and the
        // Studio attachments leave the disk too.
        s.wrenMemoryStore.removeAllFiles();
        MoneyAuditLog::shared().clear();
        ReceiptManager::removeAll();
        // With no document left, every attachment file is an orphan.
        StorageManager::cleanOrphanedAttachments(QList<StudioDocument>());
        if (m_services.disconnectHmrc)
            m_services.disconnectHmrc();
        if (m_services.disconnectStripe)
            m_services.disconnectStripe();
    }
}

// The first-mouse hook and the sweep run signed in or not; only the sync needs a session.
void AccountHandlers::handleActivation()
{
    if (m_firstMouse)
        m_firstMouse();
    startDetached(sweepTask());
    if (!m_stores.authStore.isAuthenticated())
        return;
    // With a limit of 60 seconds, a sync 45 or exactly 60 seconds ago is recent enough and one 61
    // seconds ago is not. No recorded sync counts as old.
    const std::optional<Date>& last = m_sync.lastFullSync();
    if (last && m_stores.clock.now().secondsSince(*last) <= activationSyncAfterSeconds)
        return;
    startDetached(activationSyncTask());
}

QCoro::Task<> AccountHandlers::sweepTask()
{
    QPointer<AccountHandlers> self(this);
    if (!m_services.sweepPaidInvoices)
        co_return;
    const std::optional<QUuid> user = m_stores.authStore.currentUserId();
    const QList<QUuid> paid = co_await m_services.sweepPaidInvoices();
    if (!self)
        co_return;
    // Sessions swept for one account are never applied to another's invoices.
    if (m_stores.authStore.currentUserId() != user)
        co_return;
    // An id with no local invoice is skipped. The signal follows even when the list is empty, but
    // not when an earlier return is taken.
    for (const QUuid& id : paid) {
        if (const std::optional<Invoice> invoice = m_stores.invoiceStore.invoice(id))
            m_stores.invoiceStore.markAsPaid(*invoice, m_stores.clock.now());
    }
    emit paidSweepFinished();
}

// Follows accountTask's order but leaves out the calendar sync, and ends with a signal of its own.
QCoro::Task<> AccountHandlers::activationSyncTask()
{
    QPointer<AccountHandlers> self(this);
    co_await m_sync.fullSync();
    if (!self)
        co_return;
    if (m_services.runRecurringInvoices) {
        co_await m_services.runRecurringInvoices(m_stores.recurringStore, m_stores.invoiceStore,
                                                 m_stores.settingsStore);
        if (!self)
            co_return;
    }
    emit activationSyncFinished();
}
