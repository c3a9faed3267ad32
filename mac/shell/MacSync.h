#pragma once

#include "models/Date.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <optional>

class Clock;
class ShellStores;
class SyncOutbox;

// The full sync of one window's stores: the session renewed when it has no access token, the
// offline queue's replay, then the eleven store syncs side by side, then the old completed
// tasks removed and the time recorded. A request while a pass runs returns at once and makes
// the running sync do one more pass. The calendar store is not among the eleven: callers sync
// it and give it its user id themselves.
class MacSync final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacSync)

public:
    MacSync(ShellStores& stores, SyncOutbox& outbox, const Clock& clock, QObject* parent = nullptr);
    ~MacSync() override;

    QCoro::Task<> fullSync();
    // Gives the eleven stores the user id (none: signed out), in a fixed order; starts nothing.
    // The time store takes it once its file has been read, before anything else reaches it.
    void configure(const std::optional<QUuid>& userId);

    const std::optional<Date>& lastFullSync() const { return m_lastFullSync; }
    void setLastFullSync(const std::optional<Date>& value);

    bool isSyncing() const { return m_isSyncing; }
    bool syncPending() const { return m_syncPending; }
    // Passes finished since this object was made (tests).
    int passCount() const { return m_passes; }
    // What the user was told of changes the server refused for good or keeps failing, oldest
    // first.
    const QStringList& refusals() const { return m_refusals; }

signals:
    void passFinished();
    void syncingChanged(bool syncing);
    // A change the server refused for good (the text names the record and the reason), or
    // changes it keeps failing.
    void changeRefused(const QString& message);

private:
    QCoro::Task<> storeSyncs();
    QCoro::Task<> timeEntriesSync();

    ShellStores& m_stores;
    SyncOutbox& m_outbox;
    const Clock& m_clock;
    bool m_isSyncing = false;
    bool m_syncPending = false;
    std::optional<Date> m_lastFullSync;
    int m_passes = 0;
    QStringList m_refusals;
};
