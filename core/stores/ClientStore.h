#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"
#include "stores/RecordFile.h"
#include "stores/StoreRemote.h"
#include "stores/UpdateDebouncer.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// The user's clients: "clients.json" (robust), table "clients", debounced remote updates.
class ClientStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientStore)

public:
    static constexpr const char16_t* fileName = u"clients.json";
    static constexpr const char16_t* table = u"clients";

    explicit ClientStore(const QString& documentsFolder, const Clock& clock = Clock::system(),
                         QObject* parent = nullptr);
    ~ClientStore() override;

    const QList<Client>& clients() const { return m_clients; }
    // Every name, in plain string order; duplicates kept.
    QStringList clientNames() const;
    std::optional<Client> client(const QUuid& id) const;

    std::optional<QUuid> userId() const { return m_userId; }
    void setUserId(const std::optional<QUuid>& userId);

    // False, and nothing changes, when a client of that name exists: names compare in their one
    // form (WrenNameForm), so "Acme  Studio" is "acme studio".
    [[nodiscard]] bool addClient(const Client& client);
    void updateClient(const Client& client);
    void deleteClient(const Client& client);
    // Local wipe: nothing is sent, waiting updates are dropped.
    void deleteAll();

    QCoro::Task<> syncFromSupabase();

    // Waits until the file holds the latest change.
    void flush();
    bool hasPendingRemoteUpdate(const QUuid& id) const;
    // Tests: the debounced remote updates wait on this instead of a timer.
    void setUpdateSchedulerForTesting(UpdateDebouncer::Scheduler scheduler);
    const RemoteWork& remoteWork() const { return m_remote.work(); }
    // "Sign out and discard" of the queued changes: drops the clients whose create was
    // discarded; the next sync takes the server's copy of the others
    // they touched.
    void discardUnsentChanges(const QList<SyncOutbox::Op>& discarded);

Q_SIGNALS:
    void clientsChanged();
    void userIdChanged();

private:
    void setClients(QList<Client> clients);
    void remoteUpdate(const Client& client);
    void remoteDelete(const QUuid& id);
    void mergeRemoteData(const QList<Client>& remote, const StoreSync::FetchFacts& fetched);

    const Clock& m_clock;
    RecordFile<Client> m_file;
    UpdateDebouncer* m_pendingRemoteUpdates;
    RecordWrites<Client> m_remote;
    QList<Client> m_clients;
    std::optional<QUuid> m_userId;
};
