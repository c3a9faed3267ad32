/*
 * Holds just enough state for the shell to work against: a user id with a generation counter, a
 * conversation count, and a release with its banner flag. The setters signal real changes and
 * ignore repeats, and both coroutines finish without waiting for anything.
 */
#include "ShellStandIns.h"

WrenMemoryStoreStandIn::WrenMemoryStoreStandIn(QObject* parent) : QObject(parent) {}

WrenMemoryStoreStandIn::~WrenMemoryStoreStandIn() = default;

void WrenMemoryStoreStandIn::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    // Signing out, a change to no user, counts as a new generation too.
    ++m_generation;
    m_conversationCount = 0;
    emit userIdChanged();
}

void WrenMemoryStoreStandIn::clearConversations()
{
    // Signals even when the count was already zero.
    m_conversationCount = 0;
    emit conversationsChanged();
}

QCoro::Task<> WrenMemoryStoreStandIn::syncFromSupabase()
{
    co_return;
}

MacUpdateCheckerStandIn::MacUpdateCheckerStandIn(QObject* parent) : QObject(parent) {}

MacUpdateCheckerStandIn::~MacUpdateCheckerStandIn() = default;

void MacUpdateCheckerStandIn::dismissBanner()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    emit bannerDismissedChanged();
}

void MacUpdateCheckerStandIn::setAvailableRelease(const std::optional<AvailableRelease>& release)
{
    if (m_release == release)
        return;
    m_release = release;
    emit availableReleaseChanged();
}

QCoro::Task<> MacUpdateCheckerStandIn::checkForUpdatesIfEnabled()
{
    // Direct update checks are off in this build: no manifest is fetched.
    m_completed = true;
    co_return;
}
