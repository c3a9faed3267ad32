#pragma once

#include "hmrc/HMRCConnection.h"
#include "hmrc/HMRCTransport.h"
#include "invoices/MacStripeConnect.h"

#include "assistant/WrenMemoryStore.h"
#include "backend/AuthStore.h"
#include "settings/MacUpdateChecker.h"
#include "stores/BankFeedStore.h"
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

#include <QNetworkAccessManager>
#include <QString>

class Clock;
class MacAccountDeletion;
class MacNavRouter;
class Preferences;

using ShellMemoryStore = WrenMemoryStore;

// Every store and service of one window, created once, in this order, each loading its own
// file. Views receive this bundle (the view environment) and take what they read from it.
// No store has a user id until the session reports one.
class DialogService;

class ShellStores final
{
public:
    ShellStores(const QString& documentsFolder, Preferences& preferences, const Clock& clock,
                MacNavRouter& router, DialogService& dialogs);
    ~ShellStores();
    ShellStores(const ShellStores&) = delete;
    ShellStores& operator=(const ShellStores&) = delete;

    const QString documentsFolder;
    Preferences& preferences;
    const Clock& clock;

    TaskStore taskStore;
    ClientStore clientStore;
    ProjectStore projectStore;
    DocumentStore documentStore;
    InvoiceStore invoiceStore;
    CalendarEventStore calendarEventStore;
    ShellMemoryStore wrenMemoryStore;
    PulseStore pulseStore;
    SettingsStore settingsStore;
    ExpenseStore expenseStore;
    TimeTrackingStore timeStore;
    RecurringInvoiceStore recurringStore;
    MacNavRouter& router;
    // The dialogs every screen asks through (tests answer them in advance).
    DialogService& dialogs;
    AuthStore authStore;
    // Payment links: one service for the window, its account in the Keychain.
    StripeConnect stripeConnect;
    // HMRC Making Tax Digital through the backend function; no screen places its views, so
    // of it only disconnecting runs: on account switch, and after account deletion, which
    // calls hmrcConnection.disconnect() (or the services' disconnectHmrc hook).
    HMRCFunctionTransport hmrcTransport;
    HMRCConnection hmrcConnection;
    // Imported statement lines: memory and backend only, pointed at each signed-in user.
    BankFeedStore bankFeedStore;
    // The one update check of the window, over a session of its own.
    QNetworkAccessManager updateSession;
    MacUpdateChecker updateChecker;
    // Account deletion outlives the settings screen; the root view makes it.
    MacAccountDeletion* accountDeletion = nullptr;
};
