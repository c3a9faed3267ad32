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

namespace {

// One store made on a thread of its own and handed to the thread that asked for it. The task
// and time stores' constructors do nothing but read their files (and, for the time store,
// start the timer of an entry left running), so they meet no other object while they are made.
template <typename Store>
class LoadingStore
{
public:
    LoadingStore(const QString& folder, const Clock& clock)
        : m_thread(QThread::create([this, folder, &clock, owner = QThread::currentThread()] {
            m_store = std::make_unique<Store>(folder, clock);
            m_store->moveToThread(owner);
        }))
    {
        m_thread->start();
    }

    // A window closed before it touched the store still lets the load end first.
    ~LoadingStore() { finish(); }

    LoadingStore(const LoadingStore&) = delete;
    LoadingStore& operator=(const LoadingStore&) = delete;

    Store& get()
    {
        finish();
        return *m_store;
    }

private:
    void finish()
    {
        if (!m_thread)
            return;
        m_thread->wait();
        m_thread.reset();
    }

    std::unique_ptr<Store> m_store;
    std::unique_ptr<QThread> m_thread;
};

} // namespace

// The two largest files load at once, each on a thread of its own: the command centre's
// first paint waits for the tasks, not for the time entries behind them too.
struct ShellStores::Background
{
    Background(const QString& folder, const Clock& clock)
        : tasks(folder, clock)
        , time(folder, clock)
    {}

    LoadingStore<TaskStore> tasks;
    LoadingStore<TimeTrackingStore> time;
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
    return m_background->tasks.get();
}

TimeTrackingStore& ShellStores::timeStore()
{
    return m_background->time.get();
}

MacAccountDeletion& ShellStores::accountDeletion()
{
    if (!m_accountDeletion)
        m_accountDeletion = makeAccountDeletion();
    return *m_accountDeletion;
}
