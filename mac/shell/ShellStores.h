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
#include "stores/MoneyFigures.h"
#include "stores/ProjectStore.h"
#include "stores/PulseStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "stores/TimeTrackingStore.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class MacAccountDeletion;
class MacNavRouter;
class Preferences;

using ShellMemoryStore = WrenMemoryStore;

class DialogService;

// Every store and service of one window, created once, each loading its own file. Views
// receive this bundle (the view environment) and take what they read from it. No store has a
// user id until the session reports one.
class ShellStores final
{
    // The two largest files, tasks and time entries, load each on a thread of its own while
    // this thread loads the other stores and goes on building the window.
    struct Background;

public:
    // When the time entries, which the first screen does not show, are read: at once, or held
    // until that screen has painted, so that on a machine with one free core they do not
    // stand between the start and the first frame.
    enum class TimeEntries
    {
        readAtOnce,
        readAfterFirstScreen,
    };

    ShellStores(const QString& documentsFolder, Preferences& preferences, const Clock& clock,
                MacNavRouter& router, DialogService& dialogs,
                TimeEntries timeEntries = TimeEntries::readAtOnce);
    ~ShellStores();
    ShellStores(const ShellStores&) = delete;
    ShellStores& operator=(const ShellStores&) = delete;

    const QString documentsFolder;
    Preferences& preferences;
    const Clock& clock;

    // The first call waits until the file has loaded (a held read begins then). The store
    // then belongs to this thread like every other; nothing reaches it but through these.
    TaskStore& taskStore();
    TimeTrackingStore& timeStore();

    // Finished once the time entries' file has been read; waiting on it does not begin a held
    // read. Cancelled when the stores go first.
    QFuture<void> timeEntriesRead() const;
    // A change of the time store's memory only (its user id): made at once when the file has
    // been read, else, in order, before timeStore() first hands the store out.
    void whenTimeEntriesRead(std::function<void(TimeTrackingStore&)> change);
    // The first screen has painted: a held read begins shortly after, once the window's first
    // frames are done. A held read begins within a few seconds of start-up in any case.
    void firstScreenPainted();
    // Begins a held read now.
    void beginReadingTimeEntries();

private:
    // Owns the task and time stores; declared before every store, so freed after them.
    std::unique_ptr<Background> m_background;

public:
    ClientStore clientStore;
    ProjectStore projectStore;
    DocumentStore documentStore;
    InvoiceStore invoiceStore;
    CalendarEventStore calendarEventStore;
    ShellMemoryStore wrenMemoryStore;
    PulseStore pulseStore;
    SettingsStore settingsStore;
    ExpenseStore expenseStore;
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
    // Every money figure a shell screen shows: the invoices, the expenses and the statement
    // lines booked as income, in one ledger, and whether those lines are missing.
    MoneyFiguresCache moneyFigures;
    // The one update check of the window, over a session of its own.
    QNetworkAccessManager updateSession;
    MacUpdateChecker updateChecker;
    // Account deletion outlives the settings screen. It reaches every store, so it is made on
    // first use, by the call the root view puts here.
    std::function<MacAccountDeletion*()> makeAccountDeletion;
    MacAccountDeletion& accountDeletion();

private:
    MacAccountDeletion* m_accountDeletion = nullptr;
};
