#pragma once

#include "hmrc/HMRCConnection.h"
#include "hmrc/HMRCFraudHeaders.h"
#include "hmrc/HMRCSignIn.h"

#include <QObject>

#include <functional>

class Preferences;

// The sign-in window of this platform: the system browser opens HMRC's consent page and the
// app's URL scheme brings the callback back (handed over by the shell).
class HMRCBrowserSignIn final : public QObject, public HMRCSignInWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HMRCBrowserSignIn)

public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit HMRCBrowserSignIn(QObject* parent = nullptr);
    ~HMRCBrowserSignIn() override;

    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }
    bool start(const QUrl& url, const QString& callbackScheme, Completion completion) override;
    // True when the URL is the awaited callback; the completion then runs.
    bool handleCallback(const QUrl& url);
    // The user gave up: the completion runs as cancelled.
    void cancel();
    bool isPending() const { return bool(m_completion); }

private:
    UrlOpener m_opener;
    QString m_scheme;
    Completion m_completion;
};

namespace MacHMRCPlatform {

// The machine's facts with its screens and the app's window.
HMRCMachineFacts machineFacts();
// The connection's source of fraud-prevention values, read afresh for every request.
HMRCConnection::FraudHeaderSource fraudHeaderSource(Preferences& preferences);

} // namespace MacHMRCPlatform
