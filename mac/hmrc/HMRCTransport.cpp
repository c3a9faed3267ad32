/*
 * Sends one JSON request to the backend function and turns what comes back into a reply object or
 * a sentence for the user. The address is checked before the token is fetched, so a bad one ends
 * the call with nothing sent.
 */
#include "hmrc/HMRCTransport.h"

#include "hmrc/HMRCText.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

HMRCFunctionTransport::HMRCFunctionTransport(QNetworkAccessManager& network, QString functionURL,
                                             QString anonKey, TokenSource sessionToken)
    : m_network(network)
    , m_functionURL(std::move(functionURL))
    , m_anonKey(std::move(anonKey))
    , m_sessionToken(std::move(sessionToken))
{}

bool HMRCFunctionTransport::acceptableURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    // Tokens cross plain http only on this machine.
    const QString host = url.host();
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

QCoro::Task<HMRCCallResult> HMRCFunctionTransport::call(QJsonObject request)
{
    const QUrl url(m_functionURL, QUrl::StrictMode);
    if (!acceptableURL(url))
        co_return HMRCCallResult::error(HMRCText::badFunctionURL.toString());
    QNetworkRequest http(url);
    http.setTransferTimeout(m_timeoutMs);
    http.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    const std::optional<QString> token = m_sessionToken ? m_sessionToken() : std::nullopt;
    if (!token || token->isEmpty())
        co_return HMRCCallResult::error(HMRCText::signInAgain.toString());
    http.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    http.setRawHeader("apikey", m_anonKey.toUtf8());
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);

    QNetworkReply* reply = m_network.post(http, body);
    // The reply can be destroyed while the coroutine is suspended, for instance along with its
    // network manager. The guard then turns null, and the raw pointer must not be touched.
    QPointer<QNetworkReply> guard(reply);
    co_await qCoro(reply).waitForFinished();
    if (!guard)
        co_return HMRCCallResult::error(HMRCText::networkError.toString());
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived, as after a timeout or a failed lookup.
    if (!status.isValid())
        co_return HMRCCallResult::error(HMRCText::networkError.toString() + reply->errorString());
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    // A body that isn't a JSON object becomes an empty one.
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    if (status.toInt() == 401 && object.value(u"error") == QJsonValue(u"unauthorized"_s))
        co_return HMRCCallResult::error(HMRCText::signInAgain.toString());
    // Other HTTP error statuses also count as success here, so callers must look for errors inside
    // the object.
    co_return HMRCCallResult::success(object);
}
