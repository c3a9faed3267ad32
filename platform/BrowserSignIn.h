#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// A browser sign-in through the backend's authorize address: opens the system browser and
// accepts the one callback that belongs to the pending request (a state nonce travels in the
// redirect address and must come back). The callback arrives through the app's URL scheme,
// handed over by SignInHandoff; anything else that arrives is ignored.
class BrowserSignIn final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserSignIn)

public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    enum class StartResult
    {
        started,
        cannotBuildLink, // "Couldn't build the sign-in link."
        cannotStart,     // "Couldn't start sign-in."
    };

    explicit BrowserSignIn(QObject* parent = nullptr);

    // Seam for tests: what opens the browser (QDesktopServices::openUrl by default).
    void setUrlOpener(UrlOpener opener);
    // The backend address; Config::supabaseURL() by default.
    void setBaseURL(QString baseURL);

    static QString callbackHost();
    static QString message(StartResult result);

    // A new request replaces a pending one (whose callback is then no longer accepted).
    StartResult start(const QString& provider);
    bool isPending() const { return !m_pendingState.isEmpty(); }
    // The user gave up: the pending request ends, its late callback is ignored.
    void cancel();

    // True when the URL is the callback of the pending request; it is then reported by
    // completed() and the request ends.
    bool handleCallback(const QUrl& url);

    QUrl lastAuthorizeURL() const { return m_lastAuthorizeURL; }

signals:
    void completed(const QUrl& callbackUrl);
    void cancelled();

private:
    UrlOpener m_opener;
    QString m_baseURL;
    QString m_pendingState;
    QUrl m_lastAuthorizeURL;
};
