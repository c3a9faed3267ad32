/*
 * Keeps a fixed set of secrets in a memory cache and mirrors changes to the system secret store
 * through QtKeychain jobs. Preload reads the keys one job at a time into the cache; saves and
 * deletes change the cache first, then join a queue that also runs one job at a time. Both paths
 * share the persistence flag, cleared once a job reports no store, and a generation counter that
 * makes results from before a reset count for nothing.
 */
#include "backend/KeychainHelper.h"

#include "backend/Config.h"

#include <QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

// The store itself is missing (no Secret Service on the bus), as opposed to one missing entry.
bool meansNoStore(QKeychain::Error error)
{
    // OtherError counts too, so one such failure ends persistence for the run.
    return error == QKeychain::NoBackendAvailable || error == QKeychain::OtherError
           || error == QKeychain::NotImplemented;
}

} // namespace

QStringList KeychainHelper::keys()
{
    // A key missing here is not preloaded, and saves and deletes of it are refused.
    return {
        u"supabase_refresh_token"_s,
        u"settings_bankName"_s,
        u"settings_accountName"_s,
        u"settings_sortCode"_s,
        u"settings_accountNumber"_s,
        u"settings_ibanNumber"_s,
        u"settings_bicSwift"_s,
        u"stripe_account_id"_s,
        u"hmrc_access_token"_s,
        u"hmrc_refresh_token"_s,
        u"hmrc_nino"_s,
    };
}

KeychainHelper& KeychainHelper::instance()
{
    // Never deleted, so it stays valid while statics are destroyed at exit.
    static KeychainHelper* helper = new KeychainHelper();
    return *helper;
}

QString KeychainHelper::serviceName() const
{
    return m_serviceName.isEmpty() ? Config::keychainServiceName() : m_serviceName;
}

QCoro::Task<> KeychainHelper::preload()
{
    KeychainHelper& self = instance();
    switch (self.m_loadState) {
    case LoadState::loaded:
        co_return;
    case LoadState::loading:
        co_await qCoro(&self, &KeychainHelper::preloadFinished);
        co_return;
    case LoadState::notLoaded:
        break;
    }
    co_await self.runPreload();
}

bool KeychainHelper::isPreloaded()
{
    return instance().m_loadState == LoadState::loaded;
}

QCoro::Task<> KeychainHelper::runPreload()
{
    m_loadState = LoadState::loading;
    m_changedDuringPreload.clear();
    const quint64 generation = m_generation;
    const QStringList allKeys = keys();
    for (const QString& key : allKeys) {
        // Once a read has found no store, the remaining keys are not tried, yet the preload still
        // ends as loaded.
        if (!m_persistent)
            break;
        auto* job = new QKeychain::ReadPasswordJob(serviceName(), this);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        QPointer<QKeychain::ReadPasswordJob> guard(job);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        // The job deletes itself, so the guard is checked before its error and data are read.
        if (generation != m_generation || !guard)
            co_return;
        const QKeychain::Error error = job->error();
        if (error == QKeychain::NoError) {
            // If a key is saved or deleted while its read is out, the older stored value must not
            // replace the new one or bring back the deleted one.
            if (!m_changedDuringPreload.contains(key))
                m_cache.insert(key, job->textData());
        } else if (meansNoStore(error)) {
            markUnavailable();
        }
        // EntryNotFound and refusals read as no value.
    }
    // Set before the signal, so callers it resumes already see the preload as done.
    m_loadState = LoadState::loaded;
    emit preloadFinished();
}

void KeychainHelper::saveProtected(const QString& value, const QString& key)
{
    KeychainHelper& self = instance();
    if (!keys().contains(key)) {
        qWarning("KeychainHelper: refusing unknown key %s", qPrintable(key));
        return;
    }
    self.m_cache.insert(key, value);
    self.enqueue({key, value});
}

std::optional<QString> KeychainHelper::loadProtected(const QString& key)
{
    const KeychainHelper& self = instance();
    const auto it = self.m_cache.constFind(key);
    if (it == self.m_cache.constEnd())
        return std::nullopt;
    return *it;
}

void KeychainHelper::deleteProtected(const QString& key)
{
    KeychainHelper& self = instance();
    if (!keys().contains(key))
        return;
    self.m_cache.remove(key);
    self.enqueue({key, std::nullopt});
}

bool KeychainHelper::isPersistent()
{
    return instance().m_persistent;
}

void KeychainHelper::enqueue(PendingWrite write)
{
    // Comes before the persistence check because the cache has changed even if nothing will be
    // written.
    if (m_loadState == LoadState::loading)
        m_changedDuringPreload.append(write.key);
    if (!m_persistent)
        return;
    m_writes.push_back(std::move(write));
    if (!m_writing)
        startNextWrite();
}

void KeychainHelper::startNextWrite()
{
    // With the store gone, the remaining writes are dropped, and the signal still releases anyone
    // waiting in flush().
    if (m_writes.empty() || !m_persistent) {
        m_writes.clear();
        m_writing = false;
        emit writesFlushed();
        return;
    }
    m_writing = true;
    // The entry stays at the front until its job finishes. Save A, save B, delete A thus run as
    // three jobs in that order, and A ends up absent.
    const PendingWrite write = m_writes.front();
    QKeychain::Job* job = nullptr;
    if (write.value) {
        auto* writeJob = new QKeychain::WritePasswordJob(serviceName(), this);
        writeJob->setTextData(*write.value);
        job = writeJob;
    } else {
        job = new QKeychain::DeletePasswordJob(serviceName(), this);
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(write.key);
    const quint64 generation = m_generation;
    connect(job, &QKeychain::Job::finished, this, [this, generation](QKeychain::Job* finished) {
        // A job started before a reset must not pop an entry of the new queue.
        if (generation != m_generation)
            return;
        if (meansNoStore(finished->error()))
            markUnavailable();
        if (!m_writes.empty())
            m_writes.pop_front();
        startNextWrite();
    });
    job->start();
}

QCoro::Task<> KeychainHelper::flush()
{
    KeychainHelper& self = instance();
    // Writes queued during the wait prolong it, since the signal comes only once the queue is
    // empty.
    if (!self.m_writing)
        co_return;
    co_await qCoro(&self, &KeychainHelper::writesFlushed);
}

void KeychainHelper::markUnavailable()
{
    m_persistent = false;
    if (m_unavailableAnnounced)
        return;
    m_unavailableAnnounced = true;
    emit persistenceUnavailable();
}

void KeychainHelper::setServiceNameForTesting(const QString& serviceName)
{
    instance().m_serviceName = serviceName;
}

void KeychainHelper::resetForTesting()
{
    KeychainHelper& self = instance();
    // The service name is left as set, so a test can reset and read back what it stored.
    ++self.m_generation;
    self.m_cache.clear();
    self.m_changedDuringPreload.clear();
    self.m_writes.clear();
    self.m_writing = false;
    self.m_loadState = LoadState::notLoaded;
    self.m_persistent = true;
    self.m_unavailableAnnounced = false;
}
