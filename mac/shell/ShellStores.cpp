#include "shell/ShellStores.h"

#include "backend/SupabaseManager.h"
#include "hmrc/MacHMRCPlatform.h"
#include "models/Preferences.h"
#include "stores/MacLedger.h"
#include "ui/MacNavRouter.h"

#include <QPromise>
#include <QThread>
#include <QTimer>

#include <utility>
#include <vector>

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
// The read begins at once, or is held until begin(); a held read never begun reads nothing.
template <typename Store>
class LoadingStore
{
public:
    LoadingStore(const QString& folder, const Clock& clock, bool held)
    {
        QPromise<void> promise;
        m_read = promise.future();
        m_thread.reset(
            QThread::create([this, folder, &clock, owner = QThread::currentThread(),
                             read = std::make_shared<QPromise<void>>(std::move(promise))] {
                read->start();
                m_store = std::make_unique<Store>(folder, clock);
                m_store->moveToThread(owner);
                read->finish();
            }));
        if (!held)
            begin();
    }

    // A window closed while the file is being read still lets the read end first.
    ~LoadingStore()
    {
        if (m_begun)
            finish();
    }

    LoadingStore(const LoadingStore&) = delete;
    LoadingStore& operator=(const LoadingStore&) = delete;

    void begin()
    {
        if (m_begun)
            return;
        m_begun = true;
        m_thread->start();
    }

    Store& get()
    {
        begin();
        finish();
        return *m_store;
    }

    QFuture<void> read() const { return m_read; }

    void whenRead(std::function<void(Store&)> change)
    {
        if (!m_thread || m_thread->isFinished()) {
            get();
            change(*m_store);
            return;
        }
        m_changes.push_back(std::move(change));
    }

private:
    void finish()
    {
        if (m_thread) {
            m_thread->wait();
            m_thread.reset();
        }
        // Made before anyone else is handed the store, in the order asked.
        for (auto changes = std::exchange(m_changes, {}); auto& change : changes)
            change(*m_store);
    }

    std::unique_ptr<Store> m_store;
    std::unique_ptr<QThread> m_thread;
    QFuture<void> m_read;
    bool m_begun = false;
    std::vector<std::function<void(Store&)>> m_changes;
};

// A held read begins this long after the first screen has painted: that frame and the ones
// right after it (the rest of the window, the sign-in's first replies) go first.
constexpr int heldReadAfterPaintMs = 200;
// And at the latest this long after start-up, for a window that is never painted.
constexpr int heldReadAtLatestMs = 3000;

} // namespace

// The two largest files load each on a thread of their own, the tasks at once: the command
// centre's first paint waits for the tasks, not for the time entries too.
struct ShellStores::Background
{
    Background(const QString& folder, const Clock& clock, TimeEntries timeEntries)
        : tasks(folder, clock, false)
        , time(folder, clock, timeEntries == TimeEntries::readAfterFirstScreen)
    {
        if (timeEntries == TimeEntries::readAtOnce)
            return;
        heldRead.setSingleShot(true);
        QObject::connect(&heldRead, &QTimer::timeout, &heldRead, [this] { time.begin(); });
        heldRead.start(heldReadAtLatestMs);
    }

    LoadingStore<TaskStore> tasks;
    LoadingStore<TimeTrackingStore> time;
    QTimer heldRead;
};

// Member order is creation order; the document store reads its business-links file itself.
ShellStores::ShellStores(const QString& folder, Preferences& prefs, const Clock& clk,
                         MacNavRouter& navRouter, DialogService& dialogService,
                         TimeEntries timeEntries)
    : documentsFolder(folder)
    , preferences(prefs)
    , clock(clk)
    , m_background(std::make_unique<Background>(folder, clk, timeEntries))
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
    , moneyFigures(invoiceStore, expenseStore)
    , updateSession()
    , updateChecker(MacUpdateChecker::Bundle::main(), updateSession)
{
    const auto feedFigures = [this] {
        const QList<MoneyStatementLine> lines =
            moneyStatementLines(bankFeedStore.transactions(), invoiceStore.invoices());
        // Signed out there are no lines to miss; after a failed read those in hand are stale.
        const bool complete =
            (bankFeedStore.loaded() && !bankFeedStore.loadFailed()) || !bankFeedStore.userId();
        moneyFigures.setStatementLines(lines, complete);
    };
    QObject::connect(&bankFeedStore, &BankFeedStore::changed, &moneyFigures, feedFigures);
    QObject::connect(&bankFeedStore, &BankFeedStore::lineChanged, &moneyFigures, feedFigures);
    // A deleted invoice leaves its payment counting on its own.
    QObject::connect(&invoiceStore, &InvoiceStore::invoicesChanged, &moneyFigures, feedFigures);
    feedFigures();
}

ShellStores::~ShellStores() = default;

TaskStore& ShellStores::taskStore()
{
    return m_background->tasks.get();
}

TimeTrackingStore& ShellStores::timeStore()
{
    m_background->heldRead.stop();
    return m_background->time.get();
}

QFuture<void> ShellStores::timeEntriesRead() const
{
    return m_background->time.read();
}

void ShellStores::whenTimeEntriesRead(std::function<void(TimeTrackingStore&)> change)
{
    m_background->time.whenRead(std::move(change));
}

void ShellStores::firstScreenPainted()
{
    QTimer& held = m_background->heldRead;
    if (held.isActive() && held.remainingTime() > heldReadAfterPaintMs)
        held.start(heldReadAfterPaintMs);
}

void ShellStores::beginReadingTimeEntries()
{
    m_background->heldRead.stop();
    m_background->time.begin();
}

MacAccountDeletion& ShellStores::accountDeletion()
{
    if (!m_accountDeletion)
        m_accountDeletion = makeAccountDeletion();
    return *m_accountDeletion;
}
