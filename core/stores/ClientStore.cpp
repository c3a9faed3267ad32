/*
 * Holds the client list in memory, saves it to a local file and keeps it in step with a remote
 * table. Edits go through setClients first and to the server afterwards; inserts and deletes are
 * handed over at once, while updates wait in a debouncer under the client's id. Deleting or wiping
 * therefore has to cancel what still waits there. Sync drops clients deleted on the server, then
 * either merges the fetched rows or, when none are live, offers the local clients for upload.
 */
#include "stores/ClientStore.h"

#include "backend/ServerClock.h"
#include "stores/StoreSync.h"
#include "stores/UpdateDebouncer.h"
#include "stores/WorkRows.h"

#include "names/WrenNameForm.h"

using namespace Qt::StringLiterals;

ClientStore::ClientStore(const QString& documentsFolder, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_file(StoreFileOptions{
          documentsFolder, QString::fromUtf16(fileName), StoreFileVariant::robust, true, {}, {}})
    , m_pendingRemoteUpdates(new UpdateDebouncer(UpdateDebouncer::defaultDelayMs, this))
    , m_remote(table, clock)
{
    // Set without setClients, since a freshly read list needs no save. A failed load leaves the
    // list empty.
    if (std::optional<QList<Client>> loaded = m_file.load())
        m_clients = std::move(*loaded);
    m_remote.keepDiscardsIn(documentsFolder);
}

ClientStore::~ClientStore()
{
    m_file.flush();
}

QStringList ClientStore::clientNames() const
{
    // A copy is sorted, so asking for the names does not change the order that clients() shows.
    QList<Client> sorted = m_clients;
    StoreMerge::sortByName(sorted, [](const Client& c) -> const QString& { return c.name; });
    QStringList names;
    names.reserve(sorted.size());
    for (const Client& c : std::as_const(sorted))
        names.append(c.name);
    return names;
}

std::optional<Client> ClientStore::client(const QUuid& id) const
{
    for (const Client& c : m_clients) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

void ClientStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
}

bool ClientStore::addClient(const Client& client)
{
    // The new name's form is worked out once and compared with the form of each stored name. The
    // check comes before any change, so a refusal leaves the list, the file and the server alone.
    const QString form = WrenNameForm::of(client.name);
    for (const Client& existing : std::as_const(m_clients)) {
        if (WrenNameForm::of(existing.name) == form)
            return false;
    }
    Client copy = client;
    copy.updatedAt = ServerClock::stamp(m_clock);
    QList<Client> next = m_clients;
    next.prepend(copy);
    setClients(std::move(next));
    m_remote.insert(m_userId, copy);
    return true;
}

void ClientStore::updateClient(const Client& client)
{
    for (qsizetype i = 0; i < m_clients.size(); ++i) {
        if (m_clients.at(i).id != client.id)
            continue;
        Client copy = client;
        // The stored record's time is passed in, as the caller's copy may hold an older one.
        copy.updatedAt = ServerClock::stamp(m_clock, m_clients.at(i).updatedAt);
        QList<Client> next = m_clients;
        next[i] = copy;
        setClients(std::move(next));
        // Goes through the debouncer, unlike the insert in addClient, so a run of quick edits need
        // not send a request for each.
        remoteUpdate(copy);
        return;
    }
}

void ClientStore::deleteClient(const Client& client)
{
    // Taken first: the caller may hand in a record from the list this replaces.
    const QUuid id = client.id;
    QList<Client> next = m_clients;
    next.removeIf([&id](const Client& c) { return c.id == id; });
    setClients(std::move(next));
    remoteDelete(id);
}

void ClientStore::deleteAll()
{
    // Cancelled before the list is emptied: an update still waiting would otherwise write a wiped
    // client's row to the server later.
    m_pendingRemoteUpdates->cancelAll();
    setClients({});
    m_remote.discards().clear();
}

void ClientStore::flush()
{
    m_file.flush();
}

bool ClientStore::hasPendingRemoteUpdate(const QUuid& id) const
{
    return m_pendingRemoteUpdates->isPending(id);
}

void ClientStore::setUpdateSchedulerForTesting(UpdateDebouncer::Scheduler scheduler)
{
    m_pendingRemoteUpdates->setSchedulerForTesting(std::move(scheduler));
}

void ClientStore::setClients(QList<Client> clients)
{
    m_clients = std::move(clients);
    m_file.save(m_clients);
    Q_EMIT clientsChanged();
}

void ClientStore::remoteUpdate(const Client& client)
{
    // Signed out, the edit stays in the list and the file, and nothing is scheduled.
    if (!m_userId)
        return;
    // The row is built now, so it carries the record as it is at this call.
    const DBClient row = WorkRows::toRow(client, *m_userId, m_clock);
    // The row is captured by value because the client reference may be gone when the delay ends.
    // The user id is already inside the row, so a later change of user does not alter it.
    m_pendingRemoteUpdates->schedule(client.id, [this, row] {
        m_remote.work().start(SupabaseManager::update(m_remote.table(), row.id, row));
    });
}

void ClientStore::remoteDelete(const QUuid& id)
{
    if (!m_userId)
        return;
    // Cancelled before the removal is sent, so a waiting update cannot arrive after the delete.
    m_pendingRemoteUpdates->cancel(id);
    m_remote.remove(m_userId, id);
}

QCoro::Task<> ClientStore::syncFromSupabase()
{
    const std::optional<StoreSync::Fetched<DBClient>> split =
        co_await StoreSync::fetchLive<DBClient>(this, QString::fromUtf16(table), u"ClientStore"_s);
    if (!split)
        co_return;
    // Clients deleted on the server leave the list first, so neither branch below can send them
    // back. An empty result means there was nothing to drop, and no save is made.
    if (std::optional<QList<Client>> remaining =
            StoreSync::withoutTombstoned(m_clients, split->deletedIds))
        setClients(std::move(*remaining));
    const QList<Client> remote = StoreSync::records<Client>(
        split->live, [](const DBClient& row) { return WorkRows::toRecord(row); });
    // With no live rows there is nothing to merge, so the local clients take the migration path
    // instead.
    if (!remote.isEmpty()) {
        mergeRemoteData(remote, *split);
        co_return;
    }
    QList<Client> kept = StoreSync::migrateAll(m_remote, m_userId, m_clients, *split);
    // Judged by count: if 5 clients went in and 5 came back, the file and the listeners are left
    // alone; 4 would be stored.
    if (kept.size() != m_clients.size())
        setClients(std::move(kept));
}

void ClientStore::mergeRemoteData(const QList<Client>& remote, const StoreSync::FetchFacts& fetched)
{
    QList<Client> merged =
        StoreSync::mergeAndPushAll(m_remote, m_userId, m_clients, remote, fetched,
                                   [this](const Client& client) { remoteUpdate(client); })
            .all();
    // Puts the merged list in name order; a client added later stands first until the next merge.
    StoreMerge::sortByName(merged, [](const Client& c) -> const QString& { return c.name; });
    setClients(std::move(merged));
}

void ClientStore::discardUnsentChanges(const QList<SyncOutbox::Op>& discarded)
{
    setClients(m_remote.discardUnsent(m_clients, discarded));
}
