#include "shell/ShellStores.h"

#include "backend/SupabaseManager.h"
#include "hmrc/MacHMRCPlatform.h"
#include "models/Preferences.h"
#include "ui/MacNavRouter.h"

namespace {

HMRCConnection::Settings hmrcSettings()
{
    HMRCConnection::Settings settings;
    const QString backend = SupabaseManager::baseURL();
    settings.redirectURI = backend + QStringLiteral("/functions/v1/hmrc-mtd");
    // On the local backend its stand-in plays HMRC's consent page as well.
    const QUrl url(backend);
    if (url.scheme() == u"http" && HMRCFunctionTransport::acceptableURL(url))
        settings.sandboxAuthBaseURL = backend + QStringLiteral("/hmrc-stand-in");
    return settings;
}

} // namespace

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
    , hmrcTransport(SupabaseManager::network(),
                    SupabaseManager::baseURL() + QStringLiteral("/functions/v1/hmrc-mtd"),
                    SupabaseManager::apiKey(), [] { return SupabaseManager::accessToken(); })
    , hmrcConnection(hmrcSettings(), hmrcTransport, MacHMRCPlatform::fraudHeaderSource(prefs))
    , bankFeedStore(clk)
    , updateSession()
    , updateChecker(MacUpdateChecker::Bundle::main(), updateSession)
{}

ShellStores::~ShellStores() = default;
