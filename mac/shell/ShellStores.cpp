#include "shell/ShellStores.h"

#include "backend/SupabaseManager.h"
#include "hmrc/MacHMRCPlatform.h"
#include "models/Preferences.h"
#include "ui/MacNavRouter.h"

#include <QThread>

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

// The task and time stores, made one after the other on a thread of their own and handed to
// the thread that asked for them. Their constructors do nothing but read their files (and, for
// the time store, start the timer of an entry left running), so they meet no other object
// while they are made.
struct ShellStores::Background
{
    Background(const QString& folder, const Clock& clock)
        : thread(QThread::create([this, folder, &clock, owner = QThread::currentThread()] {
            tasks = std::make_unique<TaskStore>(folder, clock);
            tasks->moveToThread(owner);
            time = std::make_unique<TimeTrackingStore>(folder, clock);
            time->moveToThread(owner);
        }))
    {
        thread->start();
    }

    // A window closed before it touched either store still lets the loads end first.
    ~Background() { finish(); }

    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    void finish()
    {
        if (!thread)
            return;
        thread->wait();
        thread.reset();
    }

    std::unique_ptr<TaskStore> tasks;
    std::unique_ptr<TimeTrackingStore> time;
    std::unique_ptr<QThread> thread;
};

// Member order is creation order; the document store reads its business-links file itself.
ShellStores::ShellStores(const QString& folder, Preferences& prefs, const Clock& clk,
                         MacNavRouter& navRouter, DialogService& dialogService)
    : documentsFolder(folder)
    , preferences(prefs)
    , clock(clk)
    , m_background(std::make_unique<Background>(folder, clk))
    , clientStore(folder, clk)
    , projectStore(folder, clk)
    , documentStore(folder, clk)
    , invoiceStore(folder, clk)
    , calendarEventStore(folder, clk)
    , wrenMemoryStore(folder, clk)
    , pulseStore(folder, clk)
    , settingsStore(prefs)
    , expenseStore(folder, clk)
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

TaskStore& ShellStores::taskStore()
{
    m_background->finish();
    return *m_background->tasks;
}

TimeTrackingStore& ShellStores::timeStore()
{
    m_background->finish();
    return *m_background->time;
}

MacAccountDeletion& ShellStores::accountDeletion()
{
    if (!m_accountDeletion)
        m_accountDeletion = makeAccountDeletion();
    return *m_accountDeletion;
}
