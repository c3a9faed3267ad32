/*
 * Runs an account deletion in two steps: the server is asked first, and the device's stores are
 * emptied only after it agrees. deleteAccount() notes the signed-in user before it waits and
 * compares again afterwards, which decides whether wipe() may run. m_deleting and m_error are the
 * state listeners read; stateChanged follows each change to them, and failed or deleted closes an
 * attempt. A refusal leaves the local data as it was.
 */
#include "settings/MacAccountDeletion.h"

#include "assistant/WrenMemoryStore.h"
#include "backend/AuthStore.h"
#include "backend/StorageManager.h"
#include "backend/SyncOutbox.h"
#include "models/Preferences.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/PulseStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "stores/TimeTrackingStore.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Gives the missing hook the same shape as a refusing server, so deleteAccount() has one failure
// path and never reaches wipe() without a confirmation.
QCoro::Task<BackendStatus> refuseWithoutBackend()
{
    co_return BackendError::accountDeletionFailed();
}

} // namespace

MacAccountDeletion::MacAccountDeletion(AccountDeletionStores stores, AccountDeletionHooks hooks,
                                       QObject* parent)
    : QObject(parent)
    , m_stores(stores)
    , m_hooks(std::move(hooks))
{}

MacAccountDeletion::~MacAccountDeletion() = default;

void MacAccountDeletion::setHooks(AccountDeletionHooks hooks)
{
    m_hooks = std::move(hooks);
}

void MacAccountDeletion::clearError()
{
    if (!m_error)
        return;
    m_error.reset();
    emit stateChanged();
}

QCoro::Task<> MacAccountDeletion::deleteAccount()
{
    if (m_deleting)
        co_return;
    m_deleting = true;
    m_error.reset();
    emit stateChanged();

    // Read before the wait, because the session can change while the server answers.
    const std::optional<QUuid> user = m_stores.auth.currentUserId();
    // The window may close during the wait. The pointer turns null when this object is destroyed,
    // so the code after the wait can stop before touching a member.
    QPointer<MacAccountDeletion> self(this);
    // Named, not awaited inside a conditional: GCC 12 mishandles co_await there.
    QCoro::Task<BackendStatus> call =
        m_hooks.deleteOnServer ? m_hooks.deleteOnServer() : refuseWithoutBackend();
    const BackendStatus status = co_await std::move(call);
    if (!self)
        co_return;
    if (!status) {
        m_error = status.error().description();
        // Cleared before the signals, so a slot that reads isDeleting() or starts a new attempt is
        // not turned away.
        m_deleting = false;
        emit stateChanged();
        emit failed(*m_error);
        co_return;
    }
    // Another account signed in while the server answered: its data is not the deleted
    // account's to wipe, and it stays signed in.
    const std::optional<QUuid> now = m_stores.auth.currentUserId();
    // No user also leads to the wipe: the session ended during the wait, but the deleted account's
    // data may still be here.
    if (!now || now == user)
        wipe();
    m_deleting = false;
    emit stateChanged();
    emit deleted();
}

void MacAccountDeletion::wipe()
{
    AccountDeletionStores& s = m_stores;
    s.tasks.deleteAll();
    s.clients.deleteAll();
    s.projects.deleteAll();
    s.documents.deleteAll();
    s.invoices.deleteAll();
    s.pulse.deleteAll();
    s.expenses.deleteAll();
    s.time.deleteAll();
    s.recurring.setTemplates({});
    s.calendar.deleteAll();
    s.memory.setConversations({});
    // The user ids go before the settings are cleared: the emptied bank details must never
    // be sent as the deleted account's columns, and a sync still on its way back finds no
    // account to apply its rows to.
    s.tasks.setUserId(std::nullopt);
    s.clients.setUserId(std::nullopt);
    s.projects.setUserId(std::nullopt);
    s.documents.setUserId(std::nullopt);
    s.invoices.setUserId(std::nullopt);
    s.settings.setUserId(std::nullopt);
    s.memory.setUserId(std::nullopt);
    s.pulse.setUserId(std::nullopt);
    s.expenses.setUserId(std::nullopt);
    s.time.setUserId(std::nullopt);
    s.recurring.setUserId(std::nullopt);
    s.settings.resetForAccountSwitch();
    s.settings.setBankName(QString());
    s.settings.setAccountName(QString());
    s.settings.setSortCode(QString());
    s.settings.setAccountNumber(QString());
    s.settings.setIbanNumber(QString());
    s.settings.setBicSwift(QString());
    // Emptied after the stores, so changes the steps above may have queued go with the older ones.
    s.outbox.clear();
    if (m_hooks.forgetLastFullSync)
        m_hooks.forgetLastFullSync();
    if (m_hooks.configureBankFeed)
        m_hooks.configureBankFeed(std::nullopt);
    if (m_hooks.disconnectStripe)
        m_hooks.disconnectStripe();
    if (m_hooks.disconnectHmrc)
        m_hooks.disconnectHmrc();
    s.preferences.remove(u"mac_last_user_id"_s);
    s.preferences.sync();
    if (m_hooks.removeAttachments)
        m_hooks.removeAttachments();
    else
        StorageManager::cleanOrphanedAttachments(QList<StudioDocument>());
    // Signing out comes last, so what reacts to the ended session finds the stores already
    // emptied.
    s.auth.signOut();
}
