#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// What one call of the backend's HMRC function gave: its reply object, or the sentence for
// the user when the call could not be made. The sentence never holds a token.
struct HMRCCallResult
{
    std::optional<QJsonObject> reply;
    QString failure;

    bool ok() const { return reply.has_value(); }
    static HMRCCallResult success(QJsonObject object) { return {std::move(object), {}}; }
    static HMRCCallResult error(QString message) { return {std::nullopt, std::move(message)}; }
};

// The one way to the backend's "hmrc-mtd" function; tests and the shell give the real one.
class HMRCTransport
{
public:
    virtual ~HMRCTransport() = default;
    virtual QCoro::Task<HMRCCallResult> call(QJsonObject request) = 0;
};

// One JSON POST per call to the function, with the backend session's token and the anonymous
// key. Only https is used, or http to this machine (the local backend).
class HMRCFunctionTransport final : public HMRCTransport
{
public:
    using TokenSource = std::function<std::optional<QString>()>;

    HMRCFunctionTransport(QNetworkAccessManager& network, QString functionURL, QString anonKey,
                          TokenSource sessionToken);

    QCoro::Task<HMRCCallResult> call(QJsonObject request) override;

    static bool acceptableURL(const QUrl& url);
    void setTimeoutForTesting(int milliseconds) { m_timeoutMs = milliseconds; }

private:
    QNetworkAccessManager& m_network;
    QString m_functionURL;
    QString m_anonKey;
    TokenSource m_sessionToken;
    int m_timeoutMs = 60'000;
};
