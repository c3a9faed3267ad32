/*
 * Keeps a release and a dismissal flag, and signals either one only when its value really changes.
 */
#include "shell/ShellStandIns.h"

MacUpdateCheckerStandIn::MacUpdateCheckerStandIn(QObject* parent)
    : QObject(parent)
{}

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
    // With nothing to await, this statement is what makes the function a coroutine that returns a
    // task.
    co_return;
}
