/*
 * Fetches a small JSON manifest over HTTPS and decides whether it describes a release newer than
 * the running bundle. The local conditions are tested first (switch, store receipt, manifest
 * address, the bundle's own version and build), then one size-limited request runs, then the
 * status, final address and content are checked. Callers read the flags and the stored release
 * through getters, and stateChanged tells them to read again. A refused or failed reply leaves the
 * completed flag unset, so a later call may try again; an accepted one sets it, which ends further
 * requests from this object.
 */
#include "settings/MacUpdateChecker.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr QLatin1StringView enabledKey{"WKLDirectUpdateChecksEnabled"};
constexpr QLatin1StringView manifestKey{"WKLDirectUpdateManifestURL"};
constexpr QLatin1StringView shortVersionKey{"CFBundleShortVersionString"};
constexpr QLatin1StringView buildKey{"CFBundleVersion"};

// The stored type must be text: a number or boolean under the key counts as absent and is not
// converted.
std::optional<QString> textValue(const QVariantMap& info, QLatin1StringView key)
{
    const QVariant value = info.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QString hostWithoutWww(const QUrl& url)
{
    QString host = url.host().toLower();
    if (host.startsWith(u"www."))
        host.remove(0, 4);
    return host;
}

struct Manifest
{
    QString version;
    qint64 build = 0;
    QUrl downloadURL;
};

// All three keys with their JSON types; other keys are ignored.
std::optional<Manifest> decodeManifest(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(u"version"_s);
    const QJsonValue build = object.value(u"build"_s);
    const QJsonValue url = object.value(u"download_url"_s);
    // isDouble() is true for any JSON number, so a build sent as the text "12" refuses the whole
    // manifest.
    if (!version.isString() || !build.isDouble() || !url.isString())
        return std::nullopt;
    // Exact over the whole 64-bit range (the parser keeps a plain integer as one); a fraction
    // or a number beyond the range reads as 0, which is refused with the other builds below 1.
    const qint64 number = build.toInteger(0);
    // Strict mode makes a malformed address invalid, where the default mode would try to repair
    // it.
    const QUrl downloadURL(url.toString(), QUrl::StrictMode);
    if (!downloadURL.isValid())
        return std::nullopt;
    return Manifest{version.toString(), number, downloadURL};
}

} // namespace

MacUpdateChecker::Bundle MacUpdateChecker::Bundle::main()
{
    Bundle bundle;
    QFile file(u":/settings/Info.json"_s);
    // If the resource cannot be opened or holds no JSON object, info stays empty; checksEnabled()
    // then answers false and no request is made.
    if (file.open(QIODevice::ReadOnly))
        bundle.info = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    bundle.location = QCoreApplication::applicationDirPath();
    return bundle;
}

MacUpdateChecker::MacUpdateChecker(Bundle bundle, QNetworkAccessManager& session, QObject* parent)
    : QObject(parent)
    , m_bundle(std::move(bundle))
    , m_session(session)
    , m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
{}

MacUpdateChecker::~MacUpdateChecker() = default;

void MacUpdateChecker::dismissBanner()
{
    if (m_bannerDismissed)
        return;
    m_bannerDismissed = true;
    emit stateChanged();
}

// Off unless switched on: a missing key, a number or any other text gives false. The text is
// compared without regard to case but is not trimmed, so " yes" is off.
bool MacUpdateChecker::checksEnabled() const
{
    const QVariant value = m_bundle.info.value(enabledKey);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString().toLower();
    return text == u"1" || text == u"true" || text == u"yes";
}

bool MacUpdateChecker::isAppStoreCopy() const
{
    return QFile::exists(QDir(m_bundle.location).filePath(u"Contents/_MASReceipt/receipt"_s));
}

std::optional<QUrl> MacUpdateChecker::manifestURL() const
{
    const std::optional<QString> text = textValue(m_bundle.info, manifestKey);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    // An address with another scheme, with credentials or with a port other than 443 counts as no
    // address, which turns the check off.
    if (!url.isValid() || !isSafeHTTPSURL(url))
        return std::nullopt;
    return url;
}

bool MacUpdateChecker::directChecksConfigured() const
{
    return checksEnabled() && !isAppStoreCopy() && manifestURL().has_value();
}

std::optional<QString> MacUpdateChecker::shortVersionText() const
{
    return textValue(m_bundle.info, shortVersionKey);
}

std::optional<QString> MacUpdateChecker::buildText() const
{
    return textValue(m_bundle.info, buildKey);
}

void MacUpdateChecker::setChecking(bool checking)
{
    if (m_checking == checking)
        return;
    m_checking = checking;
    emit stateChanged();
}

QCoro::Task<> MacUpdateChecker::checkForUpdatesIfEnabled()
{
    if (!checksEnabled() || isAppStoreCopy())
        co_return;
    const std::optional<QUrl> address = manifestURL();
    // m_checking refuses a second call while the first waits for its reply, and m_completed
    // refuses one after a manifest has been accepted.
    if (!address || m_checking || m_completed)
        co_return;
    const std::optional<QString> versionText = shortVersionText();
    const std::optional<std::array<qint64, 3>> running =
        versionText ? parseVersion(*versionText) : std::nullopt;
    if (!running)
        co_return;
    const std::optional<QString> buildString = buildText();
    // A plain base-10 integer: Qt's own parse would also take surrounding spaces.
    static const QRegularExpression integer(u"^[+-]?[0-9]+$"_s);
    // Stays false when the text is missing or fails the pattern, and toLongLong() leaves it false
    // on overflow, so one test below covers all three cases.
    bool buildOk = false;
    const qint64 runningBuild = buildString && integer.match(*buildString).hasMatch()
                                    ? buildString->toLongLong(&buildOk)
                                    : 0;
    if (!buildOk)
        co_return;

    setChecking(true);
    QNetworkRequest request(*address);
    // The cache is neither read nor written, so an old stored manifest can never answer for the
    // current one.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(requestTimeoutMs);
    request.setRawHeader("Accept", "application/json");

    // The checker and the reply can both be destroyed while the coroutine waits, so each is looked
    // at through a guarded pointer after it resumes.
    QPointer<MacUpdateChecker> self(this);
    QPointer<QNetworkReply> reply(m_session.get(request));
    // The body is read as it arrives and the reply stopped the moment it passes the limit, so
    // an oversized or endless reply never fills memory.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    QNetworkReply* raw = reply.data();
    // The reply is the context object, so the connection ends with it, and the lambda touches
    // nothing of the checker.
    connect(raw, &QNetworkReply::readyRead, raw, [raw, body, tooLarge] {
        if (*tooLarge)
            return;
        // Asks for one byte more than the limit at most: with 65,000 bytes held, 65,537 - 65,000 =
        // 537 may still be read. That is enough to notice an excess without storing it.
        body->append(raw->read(maxManifestBytes + 1 - body->size()));
        if (body->size() > maxManifestBytes) {
            *tooLarge = true;
            // Aborting finishes the reply and so ends the wait below; the flag has to be set
            // before this call.
            raw->abort();
        }
    });
    co_await qCoro(raw).waitForFinished();
    // Once the checker is gone no member may be touched; the reply pointer is a local of the
    // coroutine and is still usable.
    if (!self) {
        if (reply)
            reply->deleteLater();
        co_return;
    }
    auto giveUp = [this, &reply] {
        if (reply)
            reply->deleteLater();
        setChecking(false);
    };
    if (!reply || *tooLarge || reply->error() != QNetworkReply::NoError) {
        giveUp();
        co_return;
    }
    // Collects what was not taken in readyRead. A body exactly at the limit still asks for one
    // byte, so that an excess shows in the size test.
    if (body->size() <= maxManifestBytes)
        body->append(reply->read(maxManifestBytes + 1 - body->size()));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // This is the address after any redirects, so one that ends on another host is refused even
    // with a 200 status.
    const QUrl finalURL = reply->url();
    if (body->size() > maxManifestBytes || !status.isValid() || status.toInt() < 200
        || status.toInt() > 299 || finalURL.isEmpty() || !isTrustedHTTPSURL(finalURL, *address)) {
        giveUp();
        co_return;
    }
    const std::optional<Manifest> manifest = decodeManifest(*body);
    const std::optional<std::array<qint64, 3>> version =
        manifest ? parseVersion(manifest->version) : std::nullopt;
    // The build test also catches the 0 that decodeManifest() gives for a fraction or an overflow.
    // The download address must share the host of the configured manifest address.
    if (!manifest || manifest->build <= 0 || !version
        || !isTrustedHTTPSURL(manifest->downloadURL, *address)) {
        giveUp();
        co_return;
    }
    reply->deleteLater();
    // Set even when the release is not newer. The checking flag is then cleared directly instead
    // of through setChecking(), so listeners get a single signal after all the state is in place.
    m_completed = true;
    if (isNewer(*version, manifest->build, *running, runningBuild))
        m_release = AvailableRelease{manifest->version, manifest->build, manifest->downloadURL};
    m_checking = false;
    emit stateChanged();
}

// The argument must equal the release held now, so a caller with an outdated copy opens nothing.
void MacUpdateChecker::openDownloadPage(const AvailableRelease& release)
{
    if (!m_release || !(*m_release == release))
        return;
    m_openUrl(release.downloadURL);
}

void MacUpdateChecker::publishForTesting(const AvailableRelease& release)
{
    m_release = release;
    m_completed = true;
    emit stateChanged();
}

void MacUpdateChecker::setUrlOpenerForTesting(std::function<void(const QUrl&)> opener)
{
    m_openUrl = std::move(opener);
}

bool MacUpdateChecker::isSafeHTTPSURL(const QUrl& url)
{
    // port() returns -1 when the address names none.
    return url.scheme().toLower() == u"https" && !url.host().isEmpty() && url.userName().isEmpty()
           && url.password().isEmpty() && (url.port() == -1 || url.port() == 443);
}

// Only the host of the base is used; its scheme and port are not examined here.
bool MacUpdateChecker::isTrustedHTTPSURL(const QUrl& url, const QUrl& base)
{
    return isSafeHTTPSURL(url) && !base.host().isEmpty()
           && hostWithoutWww(url) == hostWithoutWww(base);
}

std::optional<std::array<qint64, 3>> MacUpdateChecker::parseVersion(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'v') || trimmed.startsWith(u'V'))
        trimmed.remove(0, 1);
    if (trimmed.isEmpty())
        return std::nullopt;
    // Signs have to be caught here, because toLongLong() would accept "-1".
    for (const QChar c : std::as_const(trimmed)) {
        if (c != u'.' && (c < u'0' || c > u'9'))
            return std::nullopt;
    }
    const QStringList pieces = trimmed.split(u'.');
    if (pieces.size() > 3)
        return std::nullopt;
    std::array<qint64, 3> version{0, 0, 0};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        bool ok = false;
        version[std::size_t(i)] = pieces.at(i).toLongLong(&ok, 10);
        if (pieces.at(i).isEmpty() || !ok)
            return std::nullopt;
    }
    return version;
}

// The first differing component decides, so 2.0.0 build 1 beats 1.9.9 build 50. With equal
// versions the build must be strictly greater, so the same release is not offered again.
bool MacUpdateChecker::isNewer(const std::array<qint64, 3>& version, qint64 build,
                               const std::array<qint64, 3>& running, qint64 runningBuild)
{
    for (std::size_t i = 0; i < 3; ++i) {
        if (version[i] != running[i])
            return version[i] > running[i];
    }
    return build > runningBuild;
}
