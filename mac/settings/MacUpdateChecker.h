#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <array>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// Tells a directly downloaded copy that a newer release exists: once per launch it fetches the
// small JSON release manifest named in the bundle, checks the reply and every address in it,
// and publishes the release when it is newer than the running copy. Nothing it receives is
// ever written to disk or run; the user only gets a way to the release's download page.
class MacUpdateChecker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacUpdateChecker)

public:
    // The application bundle as the checker reads it: its information keys (from the
    // compiled-in info resource) and its location on disk.
    struct Bundle
    {
        QVariantMap info;
        QString location;

        // The running application: ":/settings/Info.json" and the executable's folder.
        static Bundle main();
    };

    struct AvailableRelease
    {
        QString version;
        qint64 build = 0;
        QUrl downloadURL;
        friend bool operator==(const AvailableRelease&, const AvailableRelease&) = default;
    };

    static constexpr qint64 maxManifestBytes = 65'536;
    static constexpr int requestTimeoutMs = 8'000;

    MacUpdateChecker(Bundle bundle, QNetworkAccessManager& session, QObject* parent = nullptr);
    ~MacUpdateChecker() override;

    const std::optional<AvailableRelease>& availableRelease() const { return m_release; }
    bool hasCompletedCheck() const { return m_completed; }
    bool isChecking() const { return m_checking; }
    bool isBannerDismissed() const { return m_bannerDismissed; }
    void dismissBanner();

    // Switched on, not an App Store copy, and a usable manifest address.
    bool directChecksConfigured() const;
    // At most one request; every failure ends silently and leaves the checker idle.
    QCoro::Task<> checkForUpdatesIfEnabled();
    // Opens the release's page in the browser when it is the available one.
    void openDownloadPage(const AvailableRelease& release);
    // Tests: a release as a check would publish it.
    void publishForTesting(const AvailableRelease& release);
    // Tests see what would have been opened instead of a browser.
    void setUrlOpenerForTesting(std::function<void(const QUrl&)> opener);

    // The bundle's own version and build texts; none when missing or not a text.
    std::optional<QString> shortVersionText() const;
    std::optional<QString> buildText() const;

    static bool isSafeHTTPSURL(const QUrl& url);
    static bool isTrustedHTTPSURL(const QUrl& url, const QUrl& base);
    // Three components; none for a text that is not a plain dotted version.
    static std::optional<std::array<qint64, 3>> parseVersion(const QString& text);
    static bool isNewer(const std::array<qint64, 3>& version, qint64 build,
                        const std::array<qint64, 3>& running, qint64 runningBuild);

signals:
    void stateChanged();

private:
    std::optional<QUrl> manifestURL() const;
    bool checksEnabled() const;
    bool isAppStoreCopy() const;
    void setChecking(bool checking);

    Bundle m_bundle;
    QNetworkAccessManager& m_session;
    std::function<void(const QUrl&)> m_openUrl;
    std::optional<AvailableRelease> m_release;
    bool m_completed = false;
    bool m_checking = false;
    bool m_bannerDismissed = false;
};
