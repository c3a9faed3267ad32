#pragma once

#include "models/Clock.h"
#include "models/MoneyRecords.h"
#include "stores/RecordFile.h"
#include "stores/StoreRemote.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

// The user's expenses: "expenses.json" (simple, printing), table "expenses", immediate
// remote updates; a delete is sent whoever is signed in.
class ExpenseStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpenseStore)

public:
    static constexpr const char16_t* fileName = u"expenses.json";
    static constexpr const char16_t* table = u"expenses";

    explicit ExpenseStore(const QString& documentsFolder, const Clock& clock = Clock::system(),
                          QObject* parent = nullptr);
    ~ExpenseStore() override;

    const QList<Expense>& expenses() const { return m_expenses; }
    std::optional<Expense> expense(const QUuid& id) const;

    std::optional<QUuid> userId() const { return m_userId; }
    void setUserId(const std::optional<QUuid>& userId);

    // False, and nothing changes, for an amount or date that is not finite or out of range.
    [[nodiscard]] bool addExpense(const Expense& expense);
    // False when nothing changed: no expense with that id, or a refused amount or date.
    bool updateExpense(const Expense& expense);
    void deleteExpense(const Expense& expense);
    // Local wipe: nothing is sent.
    void deleteAll();

    QCoro::Task<> syncFromSupabase();

    // Waits until the file holds the latest change.
    void flush();
    const RemoteWork& remoteWork() const { return m_remote.work(); }
    // "Sign out and discard" of the queued changes: drops the expenses whose create was
    // discarded; the next sync takes the server's copy of the others
    // they touched.
    void discardUnsentChanges(const QList<SyncOutbox::Op>& discarded);

Q_SIGNALS:
    void expensesChanged();
    void userIdChanged();

private:
    void setExpenses(QList<Expense> expenses);
    QList<Expense> mergeExpenses(const QList<Expense>& local, const QList<Expense>& remote,
                                 const StoreSync::FetchFacts& fetched);

    const Clock& m_clock;
    RecordFile<Expense> m_file;
    RecordWrites<Expense> m_remote;
    QList<Expense> m_expenses;
    std::optional<QUuid> m_userId;
};
