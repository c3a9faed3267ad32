#pragma once

#include "invoices/MacStripeConnect.h"

#include "AuthStore.h"
#include "CalendarEventStore.h"
#include "ClientStore.h"
#include "DocumentStore.h"
#include "ExpenseStore.h"
#include "InvoiceStore.h"
#include "ProjectStore.h"
#include "PulseStore.h"
#include "RecurringInvoiceStore.h"
#include "SettingsStore.h"
#include "ShellStandIns.h"
#include "TaskStore.h"
#include "TimeTrackingStore.h"
#include "WrenMemoryStore.h"

#include <QString>

class Clock;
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
    MacUpdateCheckerStandIn updateChecker;
};
