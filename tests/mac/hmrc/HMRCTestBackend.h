#pragma once

#include "TestServer.h"
#include "hmrc/HMRCConnection.h"
#include "hmrc/HMRCFraudHeaders.h"
#include "hmrc/HMRCTransport.h"
#include "models/Preferences.h"

#include "backend/KeychainHelper.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

// One rule of the stand-in's script.
inline QJsonObject scriptRule(std::initializer_list<QPair<QString, QJsonValue>> entries)
{
    // A key given twice keeps its last value, since insert() replaces.
    QJsonObject o;
    for (const auto& [k, v] : entries)
        o.insert(k, v);
    return o;
}

// The local backend with a signed-in account, the real transport to its hmrc-mtd stand-in,
// and an HMRC connection over them. The stand-in's script and its record of calls are files
// in the server's data folder.
class HMRCTestBackend final
{
public:
    static inline const QString nino = QStringLiteral("AA123456A");
    static inline const QString businessId = QStringLiteral("XAIS12345678901");

    HMRCTestBackend()
        : preferences(std::make_unique<Preferences>(folder.filePath(QStringLiteral("prefs.ini"))))
    {
        // A connection reads its tokens and number from the Keychain when it is made, so anything
        // left by an earlier test would make a new one look connected.
        KeychainHelper::resetForTesting();
        for (QStringView key : {HMRCConnection::accessTokenKey, HMRCConnection::refreshTokenKey,
                                HMRCConnection::ninoKey})
            KeychainHelper::deleteProtected(key.toString());
    }
    ~HMRCTestBackend()
    {
        // The connection goes first, while the transport and preferences it uses still exist, and
        // before its stored keys are removed.
        connection.reset();
        for (QStringView key : {HMRCConnection::accessTokenKey, HMRCConnection::refreshTokenKey,
                                HMRCConnection::ninoKey})
            KeychainHelper::deleteProtected(key.toString());
    }

    // On false the transport has not been created, so make() and connectFully(), which dereference
    // it, must not be called.
    bool start()
    {
        if (!server.start())
            return false;
        // Shared by all instances in the process. Together with the process id it keeps account
        // names apart: the second account of process 4711 begins with hmrc4711-2.
        static int accounts = 0;
        user = server.signUp(QStringLiteral("hmrc%1-%2@example.com")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(++accounts),
                             QStringLiteral("correct horse battery"));
        if (!user)
            return false;
        sessionToken = user->accessToken;
        // The transport gets a function that reads the field, not a copy of the token, so it holds
        // on to this object and must not outlive it.
        transport = std::make_unique<HMRCFunctionTransport>(
            network, functionURL(), server.anonKey(), [this] { return sessionToken; });
        return true;
    }

    QString functionURL() const { return server.url() + QStringLiteral("/functions/v1/hmrc-mtd"); }

    HMRCConnection::Settings settings() const
    {
        HMRCConnection::Settings s;
        s.sandboxAuthBaseURL = server.url() + QStringLiteral("/hmrc-stand-in");
        s.clientID = QStringLiteral("workloomtestclient0000000001");
        // The function address doubles as the redirect target: the consent page sends the browser
        // there, and the function forwards it to the app's scheme.
        s.redirectURI = functionURL();
        return s;
    }

    // Replaces the connection of an earlier call, so references to the old one are dead
    // afterwards. Tokens a test wants picked up must be in the Keychain before this call.
    HMRCConnection& make()
    {
        connection = std::make_unique<HMRCConnection>(settings(), *transport, [this] {
            // Fixed machine facts, apart from the time, so the headers do not depend on the
            // computer that runs the tests.
            HMRCMachineFacts facts;
            facts.userName = QStringLiteral("tester");
            facts.osVersion = QStringLiteral("14.5.0");
            facts.hardwareModel = QStringLiteral("Mac14,2");
            facts.screens = {{1440, 900, 2, 24}};
            facts.windowSize = QSizeF(1200, 800);
            facts.addresses =
                QList<HMRCMachineFacts::Address>{{true, false, QStringLiteral("192.168.1.20")}};
            facts.linkAddresses =
                QList<HMRCMachineFacts::LinkAddress>{{false, QByteArray::fromHex("a1b2c3d4e5f6")}};
            facts.now = QDateTime::currentDateTimeUtc();
            return HMRCFraudHeaders::client(facts, *preferences);
        });
        // Keeps the polling tests short. A test that has to act during a wait sets a longer delay
        // itself.
        connection->setRetryDelay(std::chrono::milliseconds(20));
        return *connection;
    }

    // Scripted rules for the stand-in (see server/HmrcMtdFunction.h).
    void script(const QJsonArray& rules) const
    {
        // The file is replaced as a whole: rules from an earlier call are gone, so a test passes
        // everything it wants in force at once.
        QFile file(QDir(server.dataDir()).filePath(QStringLiteral("hmrc_script.json")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(rules).toJson());
    }

    // Every call the stand-in received, oldest first.
    QList<QJsonObject> calls() const
    {
        QList<QJsonObject> out;
        QFile file(QDir(server.dataDir()).filePath(QStringLiteral("hmrc_requests.jsonl")));
        // With no file to open the list is empty, which tests use to prove that nothing was sent.
        if (!file.open(QIODevice::ReadOnly))
            return out;
        // One JSON object to a line. The newline after the last one yields an empty piece, which
        // is skipped.
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }
    // Only calls passed on to HMRC count, each as method and path, such as "GET /hello/user". Code
    // exchanges and token refreshes carry another action and are left out.
    QStringList requestPaths() const
    {
        QStringList out;
        for (const QJsonObject& call : calls()) {
            if (call.value(QStringLiteral("action")) == QStringLiteral("request"))
                out.append(call.value(QStringLiteral("method")).toString() + u' '
                           + call.value(QStringLiteral("path")).toString());
        }
        return out;
    }
    QString serverLog() const
    {
        QFile file(QDir(server.dataDir()).filePath(QStringLiteral("server.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The browser's part of a sign-in: the consent page, its "Grant authority" form, the
    // function's forward. The URL the app's scheme would receive.
    QUrl grant(const QUrl& authURL) const
    {
        const TestReply page = testRequest("GET", authURL.toString(QUrl::FullyEncoded));
        if (page.status != 200 || !page.body.contains("Grant authority"))
            return {};
        // The form starts from the query of the sign-in address, so the state and redirect address
        // go back along with the decision. The post then goes to the same address without its
        // query.
        QUrlQuery form(authURL.query(QUrl::FullyEncoded));
        form.addQueryItem(QStringLiteral("decision"), QStringLiteral("grant"));
        QUrl post = authURL;
        post.setQuery(QString());
        const TestReply granted =
            testRequest("POST", post.toString(), form.query(QUrl::FullyEncoded).toUtf8(),
                        {{"Content-Type", "application/x-www-form-urlencoded"}});
        // Redirects are read and followed by hand. The first leads to the function; the second
        // names the app's own scheme, which is returned and not requested. A step that goes wrong
        // gives an empty URL.
        if (granted.status != 302)
            return {};
        const TestReply forwarded =
            testRequest("GET", QString::fromUtf8(granted.header("Location")));
        if (forwarded.status != 302)
            return {};
        return QUrl(QString::fromUtf8(forwarded.header("Location")));
    }

    // Connected through the whole consent flow, with the test number set.
    bool connectFully()
    {
        // A connection the test has already made is kept, so its settings and references stay
        // good.
        HMRCConnection& c = connection ? *connection : make();
        const std::optional<QUrl> url = c.authURL(QStringLiteral("state-1"));
        if (!url)
            return false;
        const QUrl callback = grant(*url);
        const QString code = QUrlQuery(callback).queryItemValue(QStringLiteral("code"));
        if (code.isEmpty())
            return false;
        // The generation is read at the moment of the exchange, since an exchange with an outdated
        // one sends nothing. Changing the number raises it, so the number is set only when the
        // exchange is over.
        QCoro::waitFor(c.exchange(code, c.connectionGeneration()));
        c.setNino(nino);
        return c.isConnected();
    }

    // Takes over the task and runs the event loop until it finishes, so timers and replies are
    // served meanwhile. A task without a result needs the overload below.
    template <typename T>
    static T await(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }
    static void await(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    // Order matters here: the preferences are opened inside this folder, so the folder must be
    // constructed first. Destruction runs backwards, which takes the connection down before the
    // transport and the network manager.
    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    TestServer server;
    std::optional<TestUser> user;
    std::optional<QString> sessionToken;
    QNetworkAccessManager network;
    std::unique_ptr<HMRCFunctionTransport> transport;
    std::unique_ptr<HMRCConnection> connection;
};
