/*
 * Holds the expenses in memory, mirrors them to a local JSON file and passes each single change on
 * to the remote table. An add, edit or delete builds a new list, gives it to setExpenses, which
 * stores, saves and signals, and only then hands the record to m_remote. A sync goes the other
 * way: it fetches rows, leaves out those with unusable values, merges them with the local list and
 * stores the result through the same setter.
 */
#include "stores/ExpenseStore.h"

#include "backend/ServerClock.h"
#include "backend/SupabaseModels.h"
#include "stores/MoneyChecks.h"
#include "stores/StoreSync.h"

using namespace Qt::StringLiterals;

ExpenseStore::ExpenseStore(const QString& documentsFolder, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    // A missing file writes nothing; one that fails to load is kept aside and replaced only
    // by the next change.
    , m_file(StoreFileOptions{documentsFolder,
                              QString::fromUtf16(fileName),
                              StoreFileVariant::simple,
                              false,
                              u"ExpenseStore"_s,
                              {}})
    // Deletes go signed in or not: a delete made while signed out still reaches the table once
    // the queue replays it.
    , m_remote(table, clock, RemoteDeletes::always)
{
    // Assigned directly, since setExpenses would write the file straight back. When nothing loads,
    // the list stays empty.
    if (std::optional<QList<Expense>> loaded = m_file.load())
        m_expenses = std::move(*loaded);
    m_remote.keepDiscardsIn(documentsFolder);
}

ExpenseStore::~ExpenseStore()
{
    // Without this, a save still on its way could be lost with the store.
    m_file.flush();
}

std::optional<Expense> ExpenseStore::expense(const QUuid& id) const
{
    for (const Expense& e : m_expenses) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

void ExpenseStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
}

void ExpenseStore::setExpenses(QList<Expense> expenses)
{
    // The list is replaced before the signal, so a slot that reads expenses() sees the new one.
    // References into the old list must not be used after this.
    m_expenses = std::move(expenses);
    m_file.save(m_expenses);
    Q_EMIT expensesChanged();
}

bool ExpenseStore::addExpense(const Expense& expense)
{
    if (!MoneyChecks::isSane(expense))
        return false;
    Expense copy = expense;
    // The stamped copy is both stored and sent, so the file and the row carry the same update
    // time.
    copy.updatedAt = ServerClock::stamp(m_clock);
    QList<Expense> next = m_expenses;
    // A new expense sits on top whatever its date, until the next sync sorts the list.
    next.prepend(copy);
    setExpenses(std::move(next));
    m_remote.insert(m_userId, copy);
    return true;
}

bool ExpenseStore::updateExpense(const Expense& expense)
{
    if (!MoneyChecks::isSane(expense))
        return false;
    for (qsizetype i = 0; i < m_expenses.size(); ++i) {
        if (m_expenses.at(i).id != expense.id)
            continue;
        Expense copy = expense;
        // The previous time comes from the stored record, not from the caller's copy, which may be
        // older.
        copy.updatedAt = ServerClock::stamp(m_clock, m_expenses.at(i).updatedAt);
        QList<Expense> next = m_expenses;
        next[i] = copy;
        setExpenses(std::move(next));
        m_remote.update(m_userId, copy);
        return true;
    }
    return false;
}

void ExpenseStore::deleteExpense(const Expense& expense)
{
    // Taken first: the caller may hand in a record from the list this replaces.
    const QUuid id = expense.id;
    QList<Expense> next = m_expenses;
    // An id that is not held still leads to a save, a signal and a remote delete.
    next.removeIf([&id](const Expense& e) { return e.id == id; });
    setExpenses(std::move(next));
    m_remote.remove(m_userId, id);
}

void ExpenseStore::deleteAll()
{
    setExpenses({});
    m_remote.discards().clear();
}

void ExpenseStore::flush()
{
    m_file.flush();
}

QCoro::Task<> ExpenseStore::syncFromSupabase()
{
    const std::optional<StoreSync::Fetched<DBExpense>> split =
        co_await StoreSync::fetchLive<DBExpense>(this, QString::fromUtf16(table), u"ExpenseStore"_s,
                                                 StoreSync::Failure::logged);
    // After a failed fetch the local list stays as it was and no signal is sent.
    if (!split)
        co_return;
    const QList<Expense> remote = StoreSync::saneRecords<Expense>(
        split->live, [](const DBExpense& row) { return row.toModel(); },
        u"ExpenseStore skipped a row of expenses: the amount or date is out of range"_s);
    // Read after the fetch, so changes made while it waited take part; assigned once.
    setExpenses(mergeExpenses(m_expenses, remote, *split));
}

QList<Expense> ExpenseStore::mergeExpenses(const QList<Expense>& local,
                                           const QList<Expense>& remote,
                                           const StoreSync::FetchFacts& fetched)
{
    // Reads m_userId when the merge calls it, so a push goes out under the account of that moment.
    const auto update = [this](const Expense& expense) {
        m_remote.update(m_userId, expense);
    };
    QList<Expense> merged =
        StoreSync::mergeAndPushAll(m_remote, m_userId, local, remote, fetched, update).all();
    // Ordered by the expense's own date, not by its update time: one dated 1 March but added last
    // moves below one dated 5 March.
    StoreMerge::sortLatestFirst(merged,
                                [](const Expense& e) { return std::optional<Date>(e.date); });
    return merged;
}

void ExpenseStore::discardUnsentChanges(const QList<SyncOutbox::Op>& discarded)
{
    setExpenses(m_remote.discardUnsent(m_expenses, discarded));
}
