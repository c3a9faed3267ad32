#pragma once

#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "stores/StoreDiscards.h"

#include <QCoroTask>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

// The stores' side of the backend: fire-and-forget writes that nobody awaits (their failures
// are dropped; the backend client queues transport failures), and a fetch of the whole table
// that skips a row it cannot decode instead of failing the whole table.
class RemoteWork
{
public:
    RemoteWork()
        : m_state(std::make_shared<State>())
    {}

    // Runs the task to its end without anyone awaiting it.
    template <typename T>
    void start(QCoro::Task<T>&& task)
    {
        ++m_state->inFlight;
        ++m_state->started;
        track(std::move(task), m_state);
    }

    // For tests and shutdown: remote writes still waiting for their reply.
    int inFlight() const { return m_state->inFlight; }
    // Remote writes started since the store was made.
    int started() const { return m_state->started; }

private:
    struct State
    {
        int inFlight = 0;
        int started = 0;
    };

    template <typename T>
    static QCoro::Task<> track(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        co_await task;
        --state->inFlight;
    }

    std::shared_ptr<State> m_state;
};

class Clock;

namespace StoreSync {
struct FetchFacts;
}

// Whether a store sends a delete only while someone is signed in, or whoever is: the queue
// replays a delete made while signed out once someone is.
enum class RemoteDeletes
{
    whenSignedIn,
    always,
};

// The writes of a store whose records go to its table as they are, each as its WorkRows row
// made at the call for the user signed in then (a record that makes no row is not sent);
// nothing is sent while nobody is, bar the deletes of a store that sends them always. Made
// for the stores' record types in StoreRemote.cpp.
template <typename Record>
class RecordWrites
{
public:
    RecordWrites(const char16_t* table, const Clock& clock,
                 RemoteDeletes deletes = RemoteDeletes::whenSignedIn);

    void insert(const std::optional<QUuid>& userId, const Record& record);
    void update(const std::optional<QUuid>& userId, const Record& record);
    void remove(const std::optional<QUuid>& userId, const QUuid& id);
    // Records the table lacks. Several go up as batch inserts of insertBatchSize rows, one
    // batch after another, so a first session with years of records holds one batch at a
    // time; a batch the table refuses goes again a record at a time, so a record it will not
    // take holds back none of the others. Calendar events and recurring templates go one
    // request each.
    void insertMany(const std::optional<QUuid>& userId, const QList<Record>& records);

    static constexpr qsizetype insertBatchSize = 500;

    // Keeps what a discard leaves for the next merge in "<table>.discarded.json" in the
    // folder (otherwise in memory only).
    void keepDiscardsIn(const QString& folder);
    StoreDiscards& discards() { return *m_discards; }
    const StoreDiscards& discards() const { return *m_discards; }
    // "Sign out and discard" of the queued operations: the records they created are dropped,
    // and the next merge takes the server's copy of the others they touched.
    QList<Record> discardUnsent(const QList<Record>& records,
                                const QList<SyncOutbox::Op>& discarded);

    const QString& table() const { return m_table; }
    RemoteWork& work() { return m_work; }
    const RemoteWork& work() const { return m_work; }

private:
    QString m_table;
    const Clock& m_clock;
    RemoteDeletes m_deletes;
    RemoteWork m_work;
    std::shared_ptr<StoreDiscards> m_discards;
};

namespace StoreRemote {

// The rows of a whole read, decoded; rows that do not decode are logged under the store's
// name and left out (counted in `skipped` when given).
template <typename Row>
QList<Row> decodeFetched(const QJsonArray& array, const QString& table, const QString& storeName,
                         qsizetype* skipped)
{
    QList<Row> rows;
    rows.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        Result<Row> row = JsonReader::decodeValue<Row>(array.at(i), DateForm::wireText,
                                                       u'[' + QString::number(i) + u']');
        if (!row) {
            qWarning().noquote() << storeName + QStringLiteral(" skipped a row of ") + table
                                        + QStringLiteral(": ") + row.errorMessage();
            if (skipped)
                ++*skipped;
            continue;
        }
        rows.append(std::move(row).value());
    }
    return rows;
}

// The whole table the query reads, in pages (SupabaseManager::fetchWhole; the query names a
// stable order), decoded as decodeFetched() does. Transport failures, refused requests and a
// read that did not add up to the table fail the fetch.
template <typename Row>
QCoro::Task<BackendResult<QList<Row>>> fetchRows(QString table, QString query, QString storeName,
                                                 qsizetype* skipped = nullptr)
{
    const BackendResult<QJsonArray> whole = co_await SupabaseManager::fetchWhole(table, query);
    if (!whole)
        co_return whole.error();
    co_return decodeFetched<Row>(*whole, table, storeName, skipped);
}

// Every column of every row of the table, read in the order of its ids
// (SupabaseManager::fetchInKeyOrder), decoded as decodeFetched() does.
template <typename Row>
QCoro::Task<BackendResult<QList<Row>>> fetchRowsInKeyOrder(QString table, QString storeName)
{
    const BackendResult<QJsonArray> whole =
        co_await SupabaseManager::fetchInKeyOrder(table, QStringLiteral("*"));
    if (!whole)
        co_return whole.error();
    co_return decodeFetched<Row>(*whole, table, storeName, nullptr);
}

// POST of one row through the durable mutation (queued when the network is down).
template <typename Row>
QCoro::Task<BackendStatus> insert(QString table, Row row)
{
    BackendResult<QByteArray> body = SupabaseManager::encodeRow(row);
    if (!body)
        co_return body.error();
    co_return co_await SupabaseManager::durableMutate(QStringLiteral("POST"), table,
                                                      std::move(*body), std::nullopt);
}

} // namespace StoreRemote
