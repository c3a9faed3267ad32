/*
 * Runs the update checker over real TLS requests and judges it by three outcomes: whether the
 * check counts as completed, which release it publishes and how many requests the server saw. A
 * typical case sets a canned reply for the manifest address, builds a fresh checker over a made-up
 * bundle dictionary, runs one check to its end and compares. The server lives through the whole
 * run, so request counts are taken as differences. The last two cases put widgets on top of a
 * checker and read what they show.
 */
#include "TestMain.h"

#include "ManifestServer.h"
#include "ScriptedDialogService.h"
#include "SettingsTestSupport.h"
#include "models/TaskJoin.h"
#include "settings/MacSettingsScreen.h"
#include "settings/MacUpdateNotificationBanner.h"
#include "settings/SettingsWidgets.h"

#include <QLabel>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace SettingsTest;

namespace {

const QString manifestAddress = u"https://manifest.example/release.json"_s;

// Takes the build as a qint64, so builds() has to write its JSON by hand: spellings such as 3e9,
// 11.5 or 9223372036854775808 cannot come out of here.
QByteArray manifest(const QString& version, qint64 build,
                    const QString& url = u"https://manifest.example/download"_s)
{
    return QJsonDocument(
               QJsonObject{{u"version"_s, version}, {u"build"_s, build}, {u"download_url"_s, url}})
        .toJson(QJsonDocument::Compact);
}

// A bundle for which checks are on, running version 1.2 build 10. gating() changes or removes one
// of these keys per row, so the values left alone must all be acceptable, or a row that expects
// silence would pass for the wrong reason.
QVariantMap runningInfo()
{
    return {{u"WKLDirectUpdateChecksEnabled"_s, true},
            {u"WKLDirectUpdateManifestURL"_s, manifestAddress},
            {u"CFBundleShortVersionString"_s, u"1.2"_s},
            {u"CFBundleVersion"_s, u"10"_s}};
}

} // namespace

// The update checker against a loopback HTTPS server whose certificate comes from an
// authority made here and given to the client, with verification on: which manifests publish
// a release, which are dropped, and which bundles never ask at all.
class TestUpdateChecker : public QObject
{
    Q_OBJECT

    QTemporaryDir certificates;
    ManifestServer server;
    // Made anew by init(). The checker receives a reference to it, since a QObject cannot be
    // copied, so a checker must not outlive the test that made it. Declared after the server and
    // therefore destroyed before it.
    std::unique_ptr<QNetworkAccessManager> network;

    // Each call gives a checker with no history, which matters because a completed check keeps the
    // same object from asking again.
    std::unique_ptr<MacUpdateChecker> checker(QVariantMap info = runningInfo(),
                                              const QString& location = QString())
    {
        return std::make_unique<MacUpdateChecker>(bundle(std::move(info), location), *network);
    }
    // One check, run to its end.
    void check(MacUpdateChecker& c) { QCoro::waitFor(c.checkForUpdatesIfEnabled()); }

private slots:
    // Qt Test runs this once before everything else. The certificates must be on disk before the
    // server starts from that folder, and the authority is taken from the started server.
    void initTestCase()
    {
        QVERIFY(certificates.isValid());
        // All the host names that the tests reach are covered, the refused ones too. With
        // cdn.manifest.example or other.example left out, the handshake would fail first and the
        // redirect rows would no longer show the checker's own host rule.
        QVERIFY(ManifestServer::makeCertificates(certificates.path(),
                                                 {u"manifest.example"_s, u"www.manifest.example"_s,
                                                  u"cdn.manifest.example"_s, u"other.example"_s}));
        QVERIFY(server.start(certificates.path()));
        // The client trusts the test's authority on top of the system's; nothing is switched
        // off.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(server.authority());
        QSslConfiguration::setDefaultConfiguration(tls);
    }

    void init()
    {
        network = std::make_unique<QNetworkAccessManager>();
        // With an HTTP proxy, Qt asks the proxy for a tunnel to the named host instead of looking
        // the name up, so made-up hosts such as manifest.example arrive at the loopback server.
        // The port is read here because it exists only after start().
        network->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, server.serverPort()));
        // The fallback for tests that set no reply of their own: 1.2.1 is newer than the running
        // 1.2, so a check that asks also completes. The four fields are status, body, extra
        // headers and the length of a streamed body, 0 for none.
        server.setReply(u"manifest.example/release.json"_s, {200, manifest(u"1.2.1"_s, 1), {}, 0});
    }

    // Two columns tell three outcomes apart. Completed with a text means a release is published,
    // completed with an empty text means the manifest was sound but not newer, and not completed
    // means it was dropped.
    void versions_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("published");
        // Running 1.2 (10).
        QTest::newRow("newer patch, lower build") << manifest(u"1.2.1"_s, 1) << true << u"1.2.1"_s;
        // Missing parts count as 0, so 1.2.0 equals the running 1.2 and the build decides: 11 is
        // above 10. The next row ties on both and publishes nothing.
        QTest::newRow("same version, higher build")
            << manifest(u"1.2.0"_s, 11) << true << u"1.2.0"_s;
        QTest::newRow("same version and build") << manifest(u"1.2.0"_s, 10) << true << QString();
        // The V is ignored for comparing, 1.3 against 1.2, yet the published text keeps it; the
        // same holds for the spaces in the next row.
        QTest::newRow("leading V kept as written") << manifest(u"V1.3"_s, 1) << true << u"V1.3"_s;
        QTest::newRow("spaces kept as written") << manifest(u" 1.3 "_s, 1) << true << u" 1.3 "_s;
        // The version is weighed before the build: 1.1.9 is below 1.2, so build 99 against 10 does
        // not help.
        QTest::newRow("older with a big build") << manifest(u"1.1.9"_s, 99) << true << QString();
        QTest::newRow("four parts") << manifest(u"1.2.3.4"_s, 1) << false << QString();
        QTest::newRow("suffix") << manifest(u"1.3-beta"_s, 1) << false << QString();
        QTest::newRow("empty piece") << manifest(u"1..3"_s, 1) << false << QString();
        QTest::newRow("build 0") << manifest(u"2.0"_s, 0) << false << QString();
        QTest::newRow("download over http")
            << manifest(u"2.0"_s, 1, u"http://manifest.example/download"_s) << false << QString();
        QTest::newRow("download on another host")
            << manifest(u"2.0"_s, 1, u"https://other.example/download"_s) << false << QString();
        QTest::newRow("download on a further subdomain")
            << manifest(u"2.0"_s, 1, u"https://cdn.manifest.example/d"_s) << false << QString();
        QTest::newRow("download on port 8443")
            << manifest(u"2.0"_s, 1, u"https://manifest.example:8443/d"_s) << false << QString();
        QTest::newRow("download on www")
            << manifest(u"2.0"_s, 1, u"https://www.manifest.example/d"_s) << true << u"2.0"_s;
        QTest::newRow("build as text")
            << QByteArray("{\"version\":\"2.0\",\"build\":\"3\","
                          "\"download_url\":\"https://manifest.example/d\"}")
            << false << QString();
        QTest::newRow("key missing")
            << QByteArray("{\"version\":\"2.0\",\"build\":3}") << false << QString();
        QTest::newRow("not json") << QByteArray("<html>") << false << QString();
    }
    void versions()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, completed);
        QFETCH(QString, published);
        server.setReply(u"manifest.example/release.json"_s, {200, body, {}, 0});
        auto c = checker();
        QVERIFY(c->directChecksConfigured());
        const qsizetype before = server.requests().size();
        check(*c);
        // One request and no more: the download address is judged as text, and its page is not
        // fetched.
        QCOMPARE(server.requests().size(), before + 1);
        QCOMPARE(c->hasCompletedCheck(), completed);
        QVERIFY(!c->isChecking());
        QCOMPARE(c->availableRelease().has_value(), !published.isEmpty());
        if (!published.isEmpty())
            QCOMPARE(c->availableRelease()->version, published);
        // A completed check never asks again; one that gave up asks anew.
        check(*c);
        QCOMPARE(server.requests().size(), before + (completed ? 1 : 2));
    }

    // The build is any whole number from 1 up to the largest 64-bit one, read exactly.
    void builds_data()
    {
        QTest::addColumn<QByteArray>("build");
        QTest::addColumn<qint64>("published"); // 0: the check gives up
        // Running 1.2 (10); the release is 1.2.0, so only a higher build is news.
        QTest::newRow("past 32 bits") << QByteArray("2147483648") << qint64(2147483648);
        QTest::newRow("largest 64-bit")
            << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
        // As doubles, this value and the one above both round to 9223372036854775808. Expecting
        // two different results shows that the digits must not pass through floating point.
        QTest::newRow("one below the largest")
            << QByteArray("9223372036854775806") << std::numeric_limits<qint64>::max() - 1;
        QTest::newRow("with an exponent") << QByteArray("3e9") << qint64(3'000'000'000);
        QTest::newRow("past 64 bits") << QByteArray("9223372036854775808") << qint64(0);
        QTest::newRow("far past 64 bits") << QByteArray("1e300") << qint64(0);
        // Cutting this to 11 would look newer than build 10 and publish a release, so the fraction
        // has to be noticed before any conversion.
        QTest::newRow("fraction") << QByteArray("11.5") << qint64(0);
        QTest::newRow("negative") << QByteArray("-11") << qint64(0);
    }
    void builds()
    {
        QFETCH(QByteArray, build);
        QFETCH(qint64, published);
        server.setReply(u"manifest.example/release.json"_s,
                        {200,
                         "{\"version\":\"1.2.0\",\"build\":" + build
                             + ",\"download_url\":\"https://manifest.example/d\"}",
                         {},
                         0});
        auto c = checker();
        check(*c);
        QCOMPARE(c->hasCompletedCheck(), published > 0);
        QCOMPARE(c->availableRelease().has_value(), published > 0);
        if (published > 0)
            QCOMPARE(c->availableRelease()->build, published);
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("completed");
        const QByteArray valid = manifest(u"2.0"_s, 1);
        QTest::newRow("304") << 304 << QByteArray() << false;
        QTest::newRow("204 empty") << 204 << QByteArray() << false;
        // The body is a valid manifest, so the status alone has to make the check give up.
        QTest::newRow("500") << 500 << valid << false;
        // Padded with spaces after the closing brace, which JSON allows, so the length changes and
        // the meaning does not. The limit is inclusive: the padded body passes, and one more
        // space, in the row below, is too much.
        QByteArray exact = valid;
        exact.append(QByteArray(MacUpdateChecker::maxManifestBytes - valid.size(), ' '));
        QTest::newRow("exactly 65,536 bytes") << 200 << exact << true;
        QTest::newRow("65,537 bytes") << 200 << exact + ' ' << false;
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, completed);
        server.setReply(u"manifest.example/release.json"_s, {status, body, {}, 0});
        auto c = checker();
        check(*c);
        QCOMPARE(c->hasCompletedCheck(), completed);
        QCOMPARE(c->availableRelease().has_value(), completed);
    }

    // An endless reply is stopped once it passes the limit instead of being read to its end.
    void oversizedReplyIsStopped()
    {
        constexpr qint64 total = 64 * 1024 * 1024;
        server.setReply(u"manifest.example/release.json"_s, {200, {}, {}, total});
        auto c = checker();
        check(*c);
        QVERIFY(!c->hasCompletedCheck());
        QVERIFY(!c->isChecking());
        QTRY_VERIFY(server.streamedBytes() > MacUpdateChecker::maxManifestBytes);
        QVERIFY(!server.streamFinished());
        // The bound is 8 MiB, well above the limit, because sockets and buffers take in data
        // beyond what the client has read before the stop reaches the server.
        QVERIFY(server.streamedBytes() < total / 8);
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("completed");
        QTest::newRow("to www") << u"https://www.manifest.example/r.json"_s << true;
        QTest::newRow("in capitals") << u"https://MANIFEST.example/r.json"_s << true;
        QTest::newRow("to a further subdomain")
            << u"https://cdn.manifest.example/r.json"_s << false;
        QTest::newRow("to another host") << u"https://other.example/r.json"_s << false;
    }
    void redirects()
    {
        QFETCH(QString, target);
        QFETCH(bool, completed);
        const QByteArray valid = manifest(u"2.0"_s, 1);
        server.setReply(u"manifest.example/release.json"_s,
                        {302, {}, {{"Location", target.toLatin1()}}, 0});
        // Each possible target serves the same valid manifest, so a refused row can fail only on
        // the host it was sent to.
        for (const QString& host : {u"www.manifest.example"_s, u"manifest.example"_s,
                                    u"cdn.manifest.example"_s, u"other.example"_s})
            server.setReply(host + u"/r.json"_s, {200, valid, {}, 0});
        auto c = checker();
        check(*c);
        QCOMPARE(c->hasCompletedCheck(), completed);
        // True for the refused rows as well: the redirect is followed, and the answer is dropped
        // because of where it came from.
        QVERIFY(server.requests().last().endsWith(u"/r.json"_s));
    }

    void gating_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("asks");
        const QString on = u"WKLDirectUpdateChecksEnabled"_s;
        const QString url = u"WKLDirectUpdateManifestURL"_s;
        // Text is compared without regard to case but with its spaces: Yes and TRUE switch checks
        // on, while a leading space or the word on does not.
        QTest::newRow("switch text Yes") << on << QVariant(u"Yes"_s) << true;
        QTest::newRow("switch text TRUE") << on << QVariant(u"TRUE"_s) << true;
        QTest::newRow("switch text 1") << on << QVariant(u"1"_s) << true;
        QTest::newRow("switch text with a space") << on << QVariant(u" yes"_s) << false;
        QTest::newRow("switch text on") << on << QVariant(u"on"_s) << false;
        QTest::newRow("switch false") << on << QVariant(false) << false;
        QTest::newRow("switch missing") << on << QVariant() << false;
        QTest::newRow("http") << url << QVariant(u"http://manifest.example/release.json"_s)
                              << false;
        QTest::newRow("user name")
            << url << QVariant(u"https://me@manifest.example/release.json"_s) << false;
        QTest::newRow("password") << url
                                  << QVariant(u"https://me:pw@manifest.example/release.json"_s)
                                  << false;
        QTest::newRow("port 8443")
            << url << QVariant(u"https://manifest.example:8443/release.json"_s) << false;
        QTest::newRow("port 443 written out")
            << url << QVariant(u"https://manifest.example:443/release.json"_s) << true;
        QTest::newRow("scheme in capitals")
            << url << QVariant(u"HTTPS://manifest.example/release.json"_s) << true;
        QTest::newRow("no address") << url << QVariant() << false;
        QTest::newRow("address not a text") << url << QVariant(7) << false;
        QTest::newRow("dotted running build")
            << u"CFBundleVersion"_s << QVariant(u"1.0.5"_s) << false;
        QTest::newRow("running build with a space")
            << u"CFBundleVersion"_s << QVariant(u" 10"_s) << false;
        QTest::newRow("running version not a version")
            << u"CFBundleShortVersionString"_s << QVariant(u"1.2b"_s) << false;
    }
    void gating()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, asks);
        QVariantMap info = runningInfo();
        // An invalid QVariant in the table stands for an absent key.
        if (value.isValid())
            info.insert(key, value);
        else
            info.remove(key);
        auto c = checker(info);
        const qsizetype before = server.requests().size();
        check(*c);
        // A refused bundle causes no traffic at all; the refusal comes before the request, not
        // after the reply.
        QCOMPARE(server.requests().size(), before + (asks ? 1 : 0));
        QCOMPARE(c->hasCompletedCheck(), asks);
    }

    // The bundle info is the one that otherwise permits checks, so the receipt alone makes the
    // difference. An empty file at this path is enough.
    void appStoreCopyNeverAsks()
    {
        QTemporaryDir app;
        QVERIFY(QDir(app.path()).mkpath(u"Contents/_MASReceipt"_s));
        QFile receipt(app.filePath(u"Contents/_MASReceipt/receipt"_s));
        QVERIFY(receipt.open(QIODevice::WriteOnly));
        receipt.close();
        auto c = checker(runningInfo(), app.path());
        QVERIFY(!c->directChecksConfigured());
        const qsizetype before = server.requests().size();
        check(*c);
        QCOMPARE(server.requests().size(), before);
    }

    void oneCheckAtATime()
    {
        auto c = checker();
        QSignalSpy state(c.get(), &MacUpdateChecker::stateChanged);
        // The coroutine runs in this call until it first has to wait, so isChecking() is true on
        // the next line without a turn of the event loop.
        startDetached(c->checkForUpdatesIfEnabled());
        QVERIFY(c->isChecking());
        // The event loop has not run since the first check began, so its request is not in this
        // figure yet. The final + 1 is that request; a second one would make it + 2.
        const qsizetype before = server.requests().size();
        // A second call while the first waits returns at once.
        QCoro::waitFor(c->checkForUpdatesIfEnabled());
        QTRY_VERIFY(c->hasCompletedCheck());
        QCOMPARE(server.requests().size(), before + 1);
    }

    // The banner and the version card show the release as written; "View" opens its page
    // and only that; closing the banner leaves the card's button.
    void bannerAndCard()
    {
        QFETCH(bool, dark);
        server.setReply(u"manifest.example/release.json"_s, {200, manifest(u"V1.3"_s, 12), {}, 0});
        auto c = checker();
        QList<QUrl> opened;
        c->setUrlOpenerForTesting([&opened](const QUrl& url) { opened.append(url); });
        check(*c);
        QVERIFY(c->availableRelease());

        QWidget host;
        paintAsWindow(host, dark ? ColorScheme::dark : ColorScheme::light);
        auto* banner = new MacUpdateNotificationBanner(*c, &host);
        host.resize(banner->size() + QSize(40, 40));
        banner->move(20, 20);
        // A child of a hidden window is never visible, so without this the last isVisible() check
        // on the banner would pass by itself.
        host.show();
        QCOMPARE(findWidget<QLabel>(&host, u"bannerTitle"_s)->text(),
                 u"Workloom V1.3 is available"_s);
        shoot(&host, dark ? u"banner-dark"_s : u"banner-light"_s);
        auto* view = findWidget<QAbstractButton>(&host, u"viewUpdateButton"_s);
        QTest::mouseClick(view, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(u"https://manifest.example/download"_s)});
        // A release that is not the available one opens nothing.
        MacUpdateChecker::AvailableRelease other = *c->availableRelease();
        // Version and page stay the same and only the build differs, 13 against 12, so the
        // comparison has to include the build.
        other.build = 13;
        c->openDownloadPage(other);
        QCOMPARE(opened.size(), 1);

        Rig rig;
        MacAccountDeletion deletion(rig.stores(), {});
        ScriptedDialogService dialogs;
        MacSettingsScreen screen(SettingsScreenServices{rig.f.store<SettingsStore>(),
                                                        rig.auth,
                                                        rig.f.preferences(),
                                                        deletion,
                                                        *c,
                                                        dialogs,
                                                        QUrl(),
                                                        {}});
        QCOMPARE(screen.statusText(),
                 u"Version V1.3 (12) is available. Nothing downloads or installs automatically."_s);
        QVERIFY(findWidget<QAbstractButton>(&screen, u"viewReleaseButton"_s));
        QCOMPARE(
            ThemeV2::plainButtonText(findWidget<QAbstractButton>(&screen, u"viewReleaseButton"_s)),
            u"View V1.3"_s);
        QTest::mouseClick(findWidget<QAbstractButton>(&host, u"dismissBannerButton"_s),
                          Qt::LeftButton);
        QVERIFY(c->isBannerDismissed());
        QVERIFY(!banner->isVisible());
        QVERIFY(findWidget<QAbstractButton>(&screen, u"viewReleaseButton"_s));
    }
    void bannerAndCard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void statusSentences()
    {
        // Not newer: the check completes and says so.
        server.setReply(u"manifest.example/release.json"_s, {200, manifest(u"1.2"_s, 10), {}, 0});
        auto c = checker();
        Rig rig;
        MacAccountDeletion deletion(rig.stores(), {});
        ScriptedDialogService dialogs;
        MacSettingsScreen screen(SettingsScreenServices{rig.f.store<SettingsStore>(),
                                                        rig.auth,
                                                        rig.f.preferences(),
                                                        deletion,
                                                        *c,
                                                        dialogs,
                                                        QUrl(),
                                                        {}});
        QCOMPARE(screen.statusText(),
                 u"Direct-download releases are checked automatically when the app opens."_s);
        startDetached(c->checkForUpdatesIfEnabled());
        // Read without an event loop turn since the start, so the screen has to take up the new
        // state at once, not through a queued update.
        QCOMPARE(screen.statusText(), u"Checking securely in the background…"_s);
        QVERIFY(findWidget<QWidget>(&screen, u"updateSpinner"_s));
        QTRY_VERIFY(c->hasCompletedCheck());
        QCOMPARE(screen.statusText(), u"No newer direct-download release has been published."_s);
        QVERIFY(!screen.findChild<QWidget*>(u"viewReleaseButton"_s));
    }
};

// The .moc file included after this holds the meta-object code for the class above, needed because
// a Q_OBJECT class is declared in a .cpp file.
WORKLOOM_TEST_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
