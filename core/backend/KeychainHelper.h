#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

// The one place that touches the system secret store (the Secret Service, through QtKeychain).
// A synchronous facade over it: preload() reads every key once, asynchronously, at start;
// afterwards reads come from the cache, and writes change the cache at once and reach the
// store in order in the background. No plain-text fallback is ever used: when no Secret
// Service can be reached, secrets live in memory for the run and persistenceUnavailable() is
// emitted once, so the app can tell the user that sign-in will not be remembered.
class KeychainHelper final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeychainHelper)

public:
    // The keys the application keeps.
    static QStringList keys();

    // The shared instance, for its signal.
    static KeychainHelper& instance();

    // Loads every key into the cache; later calls return at once (a call made while the first
    // runs waits for it).
    static QCoro::Task<> preload();
    static bool isPreloaded();

    static void saveProtected(const QString& value, const QString& key);
    static std::optional<QString> loadProtected(const QString& key);
    static void deleteProtected(const QString& key);

    // False once the secret store proved unreachable: secrets are then kept for this run only.
    static bool isPersistent();

    // Waits until every queued write has reached the store (tests; orderly shutdown).
    static QCoro::Task<> flush();

    // Tests: another service name, and forgetting the cache as a new process would.
    static void setServiceNameForTesting(const QString& serviceName);
    static void resetForTesting();

signals:
    void persistenceUnavailable();
    void preloadFinished();
    void writesFlushed();

private:
    struct PendingWrite
    {
        QString key;
        std::optional<QString> value; // none: delete
    };

    KeychainHelper() = default;

    QString serviceName() const;
    QCoro::Task<> runPreload();
    void enqueue(PendingWrite write);
    void startNextWrite();
    void markUnavailable();

    enum class LoadState
    {
        notLoaded,
        loading,
        loaded,
    };

    QString m_serviceName;
    QHash<QString, QString> m_cache;
    // Keys changed by this run while the preload was reading; their loaded values are stale.
    QStringList m_changedDuringPreload;
    LoadState m_loadState = LoadState::notLoaded;
    std::deque<PendingWrite> m_writes;
    bool m_writing = false;
    bool m_persistent = true;
    bool m_unavailableAnnounced = false;
    // Bumped by resetForTesting so that jobs of an earlier "process" are ignored.
    quint64 m_generation = 0;
};
