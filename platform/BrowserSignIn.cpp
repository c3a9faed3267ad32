/*
 * Runs one browser sign-in at a time, tied together by the nonce in m_pendingState. start() puts a
 * fresh nonce into the redirect address and opens the browser; handleCallback() accepts a URL only
 * while that nonce is pending and matches. Success, cancel() and a failed browser start each clear
 * it.
 */
#include "platform/BrowserSignIn.h"

#include "backend/Config.h"

#include <QDesktopServices>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <array>

using namespace Qt::StringLiterals;

namespace {

QString newStateNonce()
{
    // Four 32-bit words give 128 random bits, 22 characters in the URL alphabet once the padding
    // is dropped.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()),
                           static_cast<qsizetype>(sizeof(words)));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

BrowserSignIn::BrowserSignIn(QObject* parent)
    : QObject(parent)
    , m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{}

void BrowserSignIn::setUrlOpener(UrlOpener opener)
{
    m_opener = std::move(opener);
}

void BrowserSignIn::setBaseURL(QString baseURL)
{
    m_baseURL = std::move(baseURL);
}

QString BrowserSignIn::callbackHost()
{
    return u"login-callback"_s;
}

QString BrowserSignIn::message(StartResult result)
{
    switch (result) {
    case StartResult::cannotBuildLink:
        return u"Couldn't build the sign-in link."_s;
    case StartResult::cannotStart:
        return u"Couldn't start sign-in."_s;
    case StartResult::started:
        break;
    }
    return {};
}

BrowserSignIn::StartResult BrowserSignIn::start(const QString& provider)
{
    const QString state = newStateNonce();
    const QString redirect =
        Config::signInCallbackScheme() + u"://"_s + callbackHost() + u"?state="_s + state;
    const QString promptSuffix = provider == u"google"_s ? u"&prompt=select_account"_s : QString();
    const QString base = m_baseURL.isEmpty() ? Config::supabaseURL() : m_baseURL;
    // The redirect is encoded whole, so its own "?state=" stays inside redirect_to instead of
    // becoming a parameter of the authorize address.
    const QString text = base + u"/auth/v1/authorize?provider="_s
                         + QString::fromLatin1(QUrl::toPercentEncoding(provider)) + promptSuffix
                         + u"&redirect_to="_s
                         + QString::fromLatin1(QUrl::toPercentEncoding(redirect));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != u"https"_s && url.scheme() != u"http"_s))
        return StartResult::cannotBuildLink;

    // Set only once the link is valid, so a link that can't be built leaves an earlier request
    // pending. It precedes the opener, so a callback arriving during that call already matches.
    m_pendingState = state;
    m_lastAuthorizeURL = url;
    if (!m_opener || !m_opener(url)) {
        m_pendingState.clear();
        return StartResult::cannotStart;
    }
    return StartResult::started;
}

void BrowserSignIn::cancel()
{
    if (!isPending())
        return;
    m_pendingState.clear();
    emit cancelled();
}

bool BrowserSignIn::handleCallback(const QUrl& url)
{
    if (!isPending() || !url.isValid())
        return false;
    if (url.scheme().compare(Config::signInCallbackScheme(), Qt::CaseInsensitive) != 0
        || url.host() != callbackHost())
        return false;
    const QUrlQuery query(url);
    const QList<QString> states = query.allQueryItemValues(u"state"_s, QUrl::FullyDecoded);
    // A repeated state parameter is refused even if one of its values matches.
    if (states.size() != 1 || states.first() != m_pendingState)
        return false;
    // Cleared before the signal, so a slot sees no pending request and may start another; the same
    // URL arriving twice is refused the second time.
    m_pendingState.clear();
    emit completed(url);
    return true;
}
