/*
 * Answers whether a request is worth trying, from a forced value first, then the endpoint's host,
 * then the platform's reachability.
 */
#include "assistant/WrenNetworkPath.h"

#include <QHostAddress>
#include <QNetworkInformation>

namespace WrenNetworkPath {

namespace {

std::optional<bool>& forced()
{
    static std::optional<bool> value;
    return value;
}

bool isLoopback(const QUrl& endpoint)
{
    const QString host = endpoint.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool isOnline(const QUrl& endpoint)
{
    // Comes first so that tests can make even a local backend appear offline.
    if (forced())
        return *forced();
    if (isLoopback(endpoint))
        return true;
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* information = QNetworkInformation::instance();
    if (!information)
        return true;
    return information->reachability() != QNetworkInformation::Reachability::Disconnected;
}

void setOnlineForTesting(std::optional<bool> online)
{
    forced() = online;
}

} // namespace WrenNetworkPath
