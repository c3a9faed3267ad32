#include "shell/ShellStores.h"

#include "models/Preferences.h"
#include "ui/MacNavRouter.h"

// Member order is creation order; the document store reads its business-links file itself.
ShellStores::ShellStores(const QString& folder, Preferences& prefs, const Clock& clk,
                         MacNavRouter& navRouter, DialogService& dialogService)
    : documentsFolder(folder)
    , preferences(prefs)
    , clock(clk)
    , taskStore(folder, clk)
    , clientStore(folder, clk)
    , projectStore(folder, clk)
    , documentStore(folder, clk)
    , invoiceStore(folder, clk)
    , calendarEventStore(folder, clk)
    , wrenMemoryStore(folder, clk)
    , pulseStore(folder, clk)
    , settingsStore(prefs)
    , expenseStore(folder, clk)
    , timeStore(folder, clk)
    , recurringStore(folder, clk)
    , router(navRouter)
    , dialogs(dialogService)
    , authStore()
    , stripeConnect(preferences)
    , updateSession()
    , updateChecker(MacUpdateChecker::Bundle::main(), updateSession)
{}

ShellStores::~ShellStores() = default;
