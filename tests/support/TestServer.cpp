/*
 * Launches a server process for a test, learns its address and key from what it prints, and offers
 * a blocking HTTP call to talk to it. start() settles the folder, port and options in members, and
 * launch() turns them into a running process. stop() leaves those members alone, which is what
 * lets restart() bring the same server back. signUp() goes through testRequest() and needs the url
 * and key that a successful launch() has read.
 */
#include "TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

// ServerPath.cpp
const char* workloomServerPath();

TestServer::TestServer() = default;

TestServer::~TestServer()
{
    stop();
}

bool TestServer::start(const QString& dataDir, quint16 port, const QStringList& options)
{
    // The old process must end before m_tempDir is replaced below, since replacing it deletes the
    // folder that process was using.
    stop();
    m_options = options;
    if (dataDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid())
            return false;
        m_dataDir = m_tempDir->filePath(u"data"_s);
    } else {
        m_dataDir = dataDir;
    }
    // Port 0 is passed on as it is; launch() then stores the port found in the printed url, so a
    // later restart() asks for that one.
    m_port = port;
    return launch();
}

bool TestServer::launch()
{
    m_process = std::make_unique<QProcess>();
    QDir().mkpath(m_dataDir);
    // Appending keeps the log of earlier runs when restart() launches again on the same folder.
    m_process->setStandardErrorFile(QDir(m_dataDir).filePath(u"server.log"_s), QIODevice::Append);
    // A test that crashes or is killed must not leave its server running.
    m_process->setChildProcessModifier([limit = m_descriptorLimit] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // This runs in the child before the server is executed, so the lowered limit never touches
        // the test process. The limit is captured by value when launch() is called, so a later
        // setDescriptorLimit() waits for the next launch.
        if (limit > 0) {
            const rlimit descriptors{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_NOFILE, &descriptors);
        }
    });
    m_process->start(QString::fromUtf8(workloomServerPath()),
                     QStringList{u"--data"_s, m_dataDir, u"--port"_s, QString::number(m_port),
                                 u"--hash-iterations"_s, u"1000"_s}
                         + m_options);
    if (!m_process->waitForStarted(10000))
        return false;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // Output arrives in arbitrary pieces, so seeing the key's name is not enough: "anon_key=ab"
    // may still be growing. Only a closing newline shows that the last line is whole.
    while (!out.contains("anon_key=") || !out.endsWith('\n')) {
        if (timer.elapsed() > 15000 || m_process->state() != QProcess::Running) {
            stop();
            return false;
        }
        // Short waits let the loop notice within about 200 ms that the server has exited or that
        // the 15 seconds are over.
        m_process->waitForReadyRead(200);
        out += m_process->readAllStandardOutput();
    }
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("url="))
            m_url = QString::fromUtf8(line.mid(4)).trimmed();
        else if (line.startsWith("anon_key="))
            m_anonKey = QString::fromUtf8(line.mid(9)).trimmed();
    }
    m_port = quint16(m_url.section(u':', -1).toUInt());
    return !m_url.isEmpty() && !m_anonKey.isEmpty() && m_port != 0;
}

void TestServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // Asks politely first so the server can shut down in order, and kills it only if it is
        // still there after 5 seconds.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool TestServer::restart()
{
    if (m_dataDir.isEmpty())
        return false;
    stop();
    // The old socket may linger briefly; try the same port for a few seconds.
    for (int attempt = 0; attempt < 25; ++attempt) {
        // A server that exits early, as when it cannot take the port, makes launch() return false,
        // and the next round tries again. The pauses alone add up to 25 times 200 ms, or 5
        // seconds.
        if (launch())
            return true;
        QThread::msleep(200);
    }
    return false;
}

qint64 TestServer::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool TestServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QByteArray TestServer::jwtSecret() const
{
    QFile file(QDir(m_dataDir).filePath(u"jwt_secret"_s));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

std::optional<TestUser> TestServer::signUp(const QString& email, const QString& password)
{
    const QJsonObject body{{u"email"_s, email}, {u"password"_s, password}};
    const TestReply reply = testRequest(
        "POST", m_url + u"/auth/v1/signup", QJsonDocument(body).toJson(QJsonDocument::Compact),
        {{"apikey", m_anonKey.toUtf8()}, {"Content-Type", "application/json"}});
    // A timeout or refused connection has status 0 and so ends here too.
    if (reply.status != 200)
        return std::nullopt;
    const QJsonObject session = QJsonDocument::fromJson(reply.body).object();
    TestUser user;
    user.userId = session.value(u"user"_s).toObject().value(u"id"_s).toString();
    user.email = email;
    user.password = password;
    user.accessToken = session.value(u"access_token"_s).toString();
    user.refreshToken = session.value(u"refresh_token"_s).toString();
    // A 200 reply counts only if it carries a user id and an access token; the refresh token may
    // be empty.
    if (user.userId.isEmpty() || user.accessToken.isEmpty())
        return std::nullopt;
    return user;
}

QByteArray TestReply::header(const QByteArray& name) const
{
    // Header names are compared without regard to case, and the first match wins when a name is
    // repeated.
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

TestReply testRequest(const QByteArray& method, const QString& url, const QByteArray& body,
                      const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    // Redirects are not followed, so a test sees the 3xx status and its headers.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    for (const auto& h : headers)
        request.setRawHeader(h.first, h.second);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Whichever comes first, the finished reply or the timer, ends the loop; isFinished() below
    // tells the two apart.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    TestReply out;
    if (!reply->isFinished()) {
        reply->abort();
    } else {
        // When the connection failed there is no status attribute, and toInt() turns that into 0.
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        for (const auto& pair : reply->rawHeaderPairs())
            out.headers << pair;
    }
    reply->deleteLater();
    return out;
}
