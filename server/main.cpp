// workloom-server: the local stand-in for the hosted backend, on SQLite in its own data folder.
#include "HttpServer.h"
#include "PasswordHash.h"
#include "Router.h"
#include "Schema.h"
#include "ServerContext.h"
#include "StorageService.h"
#include "WrenChatFunction.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "workloom-server: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"workloom-server"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Workloom's local backend server (REST, auth, storage, functions)."_s);
    parser.addHelpOption();
    const QCommandLineOption dataOption(u"data"_s, u"Data folder (created when missing)."_s, u"DIR"_s);
    const QCommandLineOption portOption(u"port"_s, u"Loopback port; 0 picks a free one."_s,
                                        u"N"_s, u"0"_s);
    const QCommandLineOption iterationsOption(
        u"hash-iterations"_s, u"PBKDF2 iterations for new passwords (lower only for tests)."_s,
        u"N"_s, QString::number(PasswordHash::kDefaultIterations));
    const QCommandLineOption schemeOption(
        u"app-scheme"_s, u"URL scheme of the app's sign-in callback (repeatable)."_s, u"SCHEME"_s);
    const QCommandLineOption wrenScriptOption(
        u"wren-script"_s, u"Scripted replies of the wren--chat stand-in (JSON rules)."_s, u"FILE"_s);
    parser.addOptions({dataOption, portOption, iterationsOption, schemeOption, wrenScriptOption});
    parser.process(app);

    if (!parser.isSet(dataOption))
        return fail(u"--data DIR is required"_s);
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return fail(u"--port must be a number from 0 to 65535"_s);
    const int iterations = parser.value(iterationsOption).toInt(&ok);
    if (!ok || iterations < 1 || iterations > 10000000)
        return fail(u"--hash-iterations must be a positive number"_s);
    if (iterations < 100000)
        std::fprintf(stderr, "workloom-server: warning: %d password hash iterations is for tests only\n",
                     iterations);

    ServerContext context;
    context.dataDir = QDir(parser.value(dataOption)).absolutePath();
    context.hashIterations = iterations;
    context.appSchemes = parser.values(schemeOption);
    WrenChatFunction::setScriptPath(parser.value(wrenScriptOption));
    if (context.appSchemes.isEmpty())
        context.appSchemes << u"app.workloom.desktop"_s;
    QDir dir(context.dataDir);
    if (!dir.exists()) {
        if (!QDir().mkpath(context.dataDir))
            return fail(u"cannot create "_s + context.dataDir);
        QFile::setPermissions(context.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner);
    }
    if (!QDir().mkpath(StorageService::bucketDirectory(context)))
        return fail(u"cannot create the storage folder"_s);

    QString error;
    if (!Secrets::loadOrCreate(context.dataDir, &context.secrets, &error))
        return fail(error);

    Database db;
    const QString dbPath = dir.filePath(u"workloom.sqlite3"_s);
    const bool fresh = !QFile::exists(dbPath);
    if (!db.open(dbPath, &error))
        return fail(u"cannot open the database: "_s + error);
    if (fresh)
        QFile::setPermissions(dbPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QString& sql : Schema::createStatements()) {
        if (!db.exec(sql.toUtf8().constData()))
            return fail(u"cannot create the schema: "_s + db.lastError());
    }
    context.db = &db;

    Router router(context);
    HttpServer server([&router](const HttpRequest& request) { return router.handle(request); });
    if (!server.listen(quint16(port)))
        return fail(u"cannot listen on 127.0.0.1:"_s + QString::number(port) + u": "
                    + server.errorString());
    context.baseUrl = u"http://127.0.0.1:"_s + QString::number(server.port());

    std::printf("url=%s\nanon_key=%s\n", qPrintable(context.baseUrl),
                context.secrets.anonKey.constData());
    std::fflush(stdout);
    return app.exec();
}
