#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// A minimal stand-in for the update checker, whose own subsystem has not landed yet: it keeps
// the interface the root view calls; the real checker replaces it in ShellStores.

// A newer release found by the update checker.
struct AvailableRelease
{
    QString version;
    QString downloadURL;
    friend bool operator==(const AvailableRelease&, const AvailableRelease&) = default;
};

// The direct-download update checker as the root view uses it: a published release, the
// banner's dismissal and the one check at launch. This build has direct update checks off.
class MacUpdateCheckerStandIn final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacUpdateCheckerStandIn)

public:
    explicit MacUpdateCheckerStandIn(QObject* parent = nullptr);
    ~MacUpdateCheckerStandIn() override;

    const std::optional<AvailableRelease>& availableRelease() const { return m_release; }
    bool isBannerDismissed() const { return m_dismissed; }
    bool hasCompletedCheck() const { return m_completed; }
    void dismissBanner();
    // Tests: publish a release as a check would.
    void setAvailableRelease(const std::optional<AvailableRelease>& release);

    QCoro::Task<> checkForUpdatesIfEnabled();

signals:
    void availableReleaseChanged();
    void bannerDismissedChanged();

private:
    std::optional<AvailableRelease> m_release;
    bool m_dismissed = false;
    bool m_completed = false;
};
