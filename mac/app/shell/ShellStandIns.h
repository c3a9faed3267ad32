#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// Minimal stand-ins for services whose own subsystems have not landed yet. Each keeps the
// interface the shell calls and does nothing beyond what the shell relies on; the real
// service replaces it in ShellStores without touching the callers.

// The assistant's conversation memory as the shell uses it: a user id, a wipe and a sync.
class WrenMemoryStoreStandIn final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenMemoryStoreStandIn)

public:
    explicit WrenMemoryStoreStandIn(QObject* parent = nullptr);
    ~WrenMemoryStoreStandIn() override;

    std::optional<QUuid> userId() const { return m_userId; }
    // A different value moves the account generation on.
    void setUserId(const std::optional<QUuid>& userId);
    quint64 accountGeneration() const { return m_generation; }

    int conversationCount() const { return m_conversationCount; }
    // Empties the conversations (the real store saves its file on this).
    void clearConversations();

    QCoro::Task<> syncFromSupabase();

signals:
    void userIdChanged();
    void conversationsChanged();

private:
    std::optional<QUuid> m_userId;
    quint64 m_generation = 0;
    int m_conversationCount = 0;
};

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
