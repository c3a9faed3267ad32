#pragma once

#include "backend/BackendResult.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class AuthStore;
class CalendarEventStore;
class ClientStore;
class DocumentStore;
class ExpenseStore;
class InvoiceStore;
class Preferences;
class ProjectStore;
class PulseStore;
class RecurringInvoiceStore;
class SettingsStore;
class SyncOutbox;
class TaskStore;
class TimeTrackingStore;
class WrenMemoryStore;

// What a confirmed deletion wipes on this device.
struct AccountDeletionStores
{
    AuthStore& auth;
    TaskStore& tasks;
    ClientStore& clients;
    ProjectStore& projects;
    DocumentStore& documents;
    InvoiceStore& invoices;
    PulseStore& pulse;
    ExpenseStore& expenses;
    TimeTrackingStore& time;
    RecurringInvoiceStore& recurring;
    CalendarEventStore& calendar;
    WrenMemoryStore& memory;
    SettingsStore& settings;
    Preferences& preferences;
    SyncOutbox& outbox;
};

// The process-wide connections the shell owns; each may be empty.
struct AccountDeletionHooks
{
    std::function<void()> forgetLastFullSync;
    std::function<void(const std::optional<QUuid>&)> configureBankFeed;
    std::function<void()> disconnectStripe;
    std::function<void()> disconnectHmrc;
    // Removes the attachment files no document refers to; none: StorageManager's own.
    std::function<void()> removeAttachments;
    // The backend's account deletion; none: nothing is deleted and the attempt fails.
    std::function<QCoro::Task<BackendStatus>()> deleteOnServer;
};

// Deletes the signed-in account on the server and, only once the server has confirmed it,
// everything the device keeps for it, then signs out. It lives with the window, not with the
// settings screen, so leaving Settings while the server answers changes nothing.
class MacAccountDeletion final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacAccountDeletion)

public:
    MacAccountDeletion(AccountDeletionStores stores, AccountDeletionHooks hooks,
                       QObject* parent = nullptr);
    ~MacAccountDeletion() override;

    void setHooks(AccountDeletionHooks hooks);

    bool isDeleting() const { return m_deleting; }
    // The text of the last failed deletion, until it is acknowledged.
    const std::optional<QString>& deletionError() const { return m_error; }
    void clearError();

    // Does nothing while a deletion runs.
    QCoro::Task<> deleteAccount();

signals:
    void stateChanged();
    // The server confirmed; the device's copy is gone (unless another user had signed in).
    void deleted();
    void failed(const QString& message);

private:
    void wipe();

    AccountDeletionStores m_stores;
    AccountDeletionHooks m_hooks;
    bool m_deleting = false;
    std::optional<QString> m_error;
};
