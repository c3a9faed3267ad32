// workloom-server: the local stand-in for the hosted backend, on SQLite in its own data folder.
#include "ChatForwarder.h"
#include "HmrcMtdFunction.h"
#include "HttpServer.h"
#include "PasswordHash.h"
#include "PasswordWorker.h"
#include "Router.h"
#include "RowStream.h"
#include "Schema.h"
#include "ServerContext.h"
#include "StorageService.h"
#include "SyncFault.h"
#include "WrenChatFunction.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Returns 1 so that main can report and leave in one statement, `return fail(...)`. intOption
// calls it for the message alone and drops the value. Errors go to stderr because stdout carries
// the url and anon_key lines printed once the server listens.
int fail(const QString& message)
{
    std::fprintf(stderr, "workloom-server: %s\n", qPrintable(message));
    return 1;
}

// A whole number option within [low, high]; false (and a message) when it is not.
bool intOption(const QCommandLineParser& parser, const QCommandLineOption& option, int low,
               int high, int* out)
{
    // toInt clears ok for empty text, for text that is no number and for a number too large for an
    // int, so "3000000000" is turned down instead of wrapping. An option that was not given yields
    // its default text here, so defaults pass through the same range check.
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < low || value > high) {
        fail(u"--"_s + option.names().constFirst() + u" must be a number from "
             + QString::number(low) + u" to " + QString::number(high));
        // *out keeps its earlier value on this path; the caller must stop rather than go on with
        // it.
        return false;
    }
    *out = value;
    return true;
}

} // namespace

// Options are checked before anything is written to disk; then come the data folder, the secrets,
// the database, the helpers that use it, and last the listening socket. A failed step returns 1.
// The long-lived objects are locals that point at one another, so their order of declaration
// matters: they are destroyed in reverse, the server and router first, then the pools and the
// database, and the context after them.
int main(int argc, char** argv)
{
    // Every connection holds a descriptor, and a flood of them must not run the server out.
    raiseDescriptorLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"workloom-server"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Workloom's local backend server (REST, auth, storage, functions)."_s);
    parser.addHelpOption();
    const QCommandLineOption dataOption(u"data"_s, u"Data folder (created when missing)."_s,
                                        u"DIR"_s);
    const QCommandLineOption portOption(u"port"_s, u"Loopback port; 0 picks a free one."_s, u"N"_s,
                                        u"0"_s);
    const QCommandLineOption iterationsOption(
        u"hash-iterations"_s, u"PBKDF2 iterations for new passwords (lower only for tests)."_s,
        u"N"_s, QString::number(PasswordHash::kDefaultIterations));
    const QCommandLineOption schemeOption(
        u"app-scheme"_s, u"URL scheme of the app's sign-in callback (repeatable)."_s, u"SCHEME"_s);
    const QCommandLineOption wrenScriptOption(
        u"wren-script"_s, u"Scripted replies of the wren--chat stand-in (JSON rules)."_s,
        u"FILE"_s);
    const QCommandLineOption hmrcScriptOption(
        u"hmrc-script"_s, u"Scripted replies of the hmrc-mtd stand-in (JSON rules)."_s, u"FILE"_s);
    // These two default-built objects only supply the default texts of the options below, so the
    // numbers shown by --help follow the structs.
    const HttpLimits httpDefaults;
    const ServerContext contextDefaults;
    const QCommandLineOption reuseOption(
        u"refresh-reuse-interval"_s,
        u"Seconds in which a spent refresh token still gets the session's current one (0: none)."_s,
        u"SECONDS"_s, QString::number(contextDefaults.refreshReuseSeconds));
    const QCommandLineOption signInRateOption(
        u"sign-ins-per-minute"_s, u"Password sign-ins and sign-ups per client address."_s, u"N"_s,
        QString::number(contextDefaults.signInsPerAddressPerMinute));
    const QCommandLineOption failureRateOption(
        u"failed-sign-ins-per-minute"_s, u"Failed sign-ins per account before it waits."_s, u"N"_s,
        QString::number(contextDefaults.failedSignInsPerAccountPerMinute));
    const QCommandLineOption flowsOption(
        u"pending-sign-ins-per-address"_s, u"Browser sign-ins a client address may have open."_s,
        u"N"_s, QString::number(contextDefaults.pendingFlowsPerAddress));
    const QCommandLineOption connectionsOption(u"max-connections"_s,
                                               u"Connections served at once."_s, u"N"_s,
                                               QString::number(httpDefaults.maxConnections));
    // Defaults kept in bytes or milliseconds are divided down to the option's unit and multiplied
    // back after parsing, so they must be whole units. A default of 1500 ms would be offered as
    // "1" and applied as 1000 ms, and one of 500 ms would become "0", which intOption refuses
    // wherever the lowest value is 1.
    const QCommandLineOption bufferedOption(
        u"max-buffered-mb"_s, u"Request bodies held in memory at once, in MiB."_s, u"N"_s,
        QString::number(httpDefaults.maxBufferedBytes / (1024 * 1024)));
    const QCommandLineOption timeoutOption(
        u"request-timeout"_s, u"Seconds a started request may stall before it is closed."_s,
        u"SECONDS"_s, QString::number(httpDefaults.requestTimeoutMs / 1000));
    const QCommandLineOption headerTimeoutOption(
        u"header-timeout"_s,
        u"Seconds a request's head may take from its first byte, however it trickles in."_s,
        u"SECONDS"_s, QString::number(httpDefaults.headerTimeoutMs / 1000));
    const QCommandLineOption bodyRateOption(
        u"min-body-rate"_s,
        u"KiB per second a request body must average once the request timeout is spent, and "
        u"bring in over each window after its grace."_s,
        u"KIB"_s, QString::number(httpDefaults.minBodyBytesPerSecond / 1024));
    const QCommandLineOption bodyGraceOption(
        u"body-rate-grace"_s,
        u"Seconds a request body may take to get going before its rate counts."_s, u"SECONDS"_s,
        QString::number(httpDefaults.bodyRateGraceMs / 1000));
    const QCommandLineOption bodyWindowOption(
        u"body-rate-window"_s,
        u"Seconds over which a body's rate is measured; a window below --min-body-rate closes it."_s,
        u"SECONDS"_s, QString::number(httpDefaults.bodyRateWindowMs / 1000));
    const QCommandLineOption idleTimeoutOption(
        u"idle-timeout"_s,
        u"Seconds a kept-alive connection may wait between requests, or a client leave its "
        u"replies unread, before it is closed."_s,
        u"SECONDS"_s, QString::number(httpDefaults.idleTimeoutMs / 1000));
    const QCommandLineOption replyRateOption(
        u"min-reply-rate"_s,
        u"KiB per second a client must take of its replies over each window after the grace; "
        u"a connection below it is reset."_s,
        u"KIB"_s, QString::number(httpDefaults.minReplyBytesPerSecond / 1024));
    const QCommandLineOption replyGraceOption(
        u"reply-rate-grace"_s,
        u"Seconds a client may take to get going on its replies before their rate counts."_s,
        u"SECONDS"_s, QString::number(httpDefaults.replyRateGraceMs / 1000));
    const QCommandLineOption replyWindowOption(
        u"reply-rate-window"_s,
        u"Seconds over which the rate a client takes its replies is measured."_s, u"SECONDS"_s,
        QString::number(httpDefaults.replyRateWindowMs / 1000));
    const QCommandLineOption unsentOption(
        u"max-unsent-mb"_s,
        u"Reply bytes all clients may leave untaken at once, in MiB; past it, the connections "
        u"holding the most are not read until they take some."_s,
        u"N"_s, QString::number(httpDefaults.maxUnsentTotalBytes / (1024 * 1024)));
    const QCommandLineOption spoolOption(
        u"max-spool-mb"_s,
        u"Reply bytes all clients may leave waiting in temporary files at once, in MiB; past it, "
        u"a write whose reply would wait there is refused before it is made."_s,
        u"N"_s, u"256"_s);
    const QCommandLineOption readersOption(
        u"readers"_s, u"Database connections large table replies are read on; more wait."_s, u"N"_s,
        u"4"_s);
    const QCommandLineOption holdOption(
        u"reader-hold"_s,
        u"Seconds a large table reply may keep its snapshot of the database; after it, the rest "
        u"of its rows wait in a temporary file."_s,
        u"SECONDS"_s, u"2"_s);
    const QCommandLineOption maxRowsOption(
        u"max-rows"_s,
        u"The most rows one table read returns, as the hosted backend's max-rows setting "
        u"(0: no cap)."_s,
        u"N"_s, u"0"_s);
    const QCommandLineOption hashThreadsOption(u"hash-threads"_s,
                                               u"Threads for password hashing."_s, u"N"_s,
                                               QString::number(PasswordWorker::defaultThreads()));
    const QCommandLineOption chatUrlOption(
        u"chat-url"_s,
        u"OpenAI-compatible chat-completions address the assistant forwards to (https, or "
        u"http on this machine); without it the assistant reads the common commands itself."_s,
        u"URL"_s);
    const QCommandLineOption chatModelOption(
        u"chat-model"_s, u"Model name sent in place of the app's own."_s, u"NAME"_s);
    const QCommandLineOption chatKeyFileOption(
        u"chat-key-file"_s,
        u"File holding the API key for --chat-url (else the WORKLOOM_CHAT_KEY variable)."_s,
        u"FILE"_s);
    const QCommandLineOption chatTimeoutOption(
        u"chat-timeout"_s, u"Seconds to wait for the language model (default 60)."_s, u"N"_s,
        u"60"_s);
    const QCommandLineOption chatRateOption(
        u"chat-rate"_s, u"Assistant requests per user per minute (default 20)."_s, u"N"_s, u"20"_s);
    // An option missing from both lists would be unknown to the parser: giving it on the command
    // line would end the program, and asking for its value would find nothing. A new option
    // therefore needs its entry here as well as its declaration.
    parser.addOptions({dataOption, portOption, iterationsOption, schemeOption, wrenScriptOption,
                       hmrcScriptOption, reuseOption, signInRateOption, failureRateOption,
                       flowsOption, connectionsOption, bufferedOption, timeoutOption,
                       hashThreadsOption, chatUrlOption, chatModelOption, chatKeyFileOption,
                       chatTimeoutOption, chatRateOption});
    parser.addOptions({headerTimeoutOption, bodyRateOption, bodyGraceOption, bodyWindowOption,
                       idleTimeoutOption, replyRateOption, replyGraceOption, replyWindowOption,
                       unsentOption, spoolOption, readersOption, holdOption, maxRowsOption});
    // process() ends the program by itself after --help and on an unknown option or a missing
    // value, so the code below sees only a command line that parsed.
    parser.process(app);

    // The option has no default, and QDir would take an empty path as the current folder.
    if (!parser.isSet(dataOption))
        return fail(u"--data DIR is required"_s);
    bool ok = false;
    // The upper limit makes the later cast to quint16 lossless: 65536 would otherwise turn into 0
    // and ask for a free port.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return fail(u"--port must be a number from 0 to 65535"_s);
    const int iterations = parser.value(iterationsOption).toInt(&ok);
    if (!ok || iterations < 1 || iterations > 10000000)
        return fail(u"--hash-iterations must be a positive number"_s);
    // A low count only warns and the start goes on: 99999 prints the line, 100000 does not.
    if (iterations < 100000)
        std::fprintf(stderr,
                     "workloom-server: warning: %d password hash iterations is for tests only\n",
                     iterations);

    // Options whose unit matches their field are written straight into context or limits. The
    // others land in the plain ints below and are converted once the whole set has passed.
    ServerContext context;
    HttpLimits limits;
    int bufferedMb = 0;
    int timeoutSeconds = 0;
    int headerSeconds = 0;
    int bodyRateKib = 0;
    int bodyGraceSeconds = 0;
    int bodyWindowSeconds = 0;
    int idleSeconds = 0;
    int replyRateKib = 0;
    int replyGraceSeconds = 0;
    int replyWindowSeconds = 0;
    int unsentMb = 0;
    int hashThreads = 0;
    int spoolMb = 0;
    int readerCount = 0;
    int holdSeconds = 0;
    // The chain stops at the first bad option, so one run reports one problem. Zero is let through
    // for the reuse interval, the two graces and the row cap; the rest start at 1. The upper
    // bounds also protect the conversions further down: the longest time, 86400 seconds, is
    // 86,400,000 ms and still fits an int.
    if (!intOption(parser, reuseOption, 0, 3600, &context.refreshReuseSeconds)
        || !intOption(parser, signInRateOption, 1, 1000000, &context.signInsPerAddressPerMinute)
        || !intOption(parser, failureRateOption, 1, 1000000,
                      &context.failedSignInsPerAccountPerMinute)
        || !intOption(parser, flowsOption, 1, 100000, &context.pendingFlowsPerAddress)
        || !intOption(parser, connectionsOption, 1, 100000, &limits.maxConnections)
        || !intOption(parser, bufferedOption, 1, 65536, &bufferedMb)
        || !intOption(parser, timeoutOption, 1, 3600, &timeoutSeconds)
        || !intOption(parser, headerTimeoutOption, 1, 3600, &headerSeconds)
        || !intOption(parser, bodyRateOption, 1, 1024 * 1024, &bodyRateKib)
        || !intOption(parser, bodyGraceOption, 0, 3600, &bodyGraceSeconds)
        || !intOption(parser, bodyWindowOption, 1, 3600, &bodyWindowSeconds)
        || !intOption(parser, idleTimeoutOption, 1, 86400, &idleSeconds)
        || !intOption(parser, replyRateOption, 1, 1024 * 1024, &replyRateKib)
        || !intOption(parser, replyGraceOption, 0, 3600, &replyGraceSeconds)
        || !intOption(parser, replyWindowOption, 1, 3600, &replyWindowSeconds)
        || !intOption(parser, unsentOption, 1, 65536, &unsentMb)
        || !intOption(parser, hashThreadsOption, 1, 256, &hashThreads)
        || !intOption(parser, spoolOption, 1, 1024 * 1024, &spoolMb)
        || !intOption(parser, readersOption, 1, 256, &readerCount)
        || !intOption(parser, holdOption, 1, 3600, &holdSeconds)
        || !intOption(parser, maxRowsOption, 0, 1000000000, &context.maxRowsPerRead))
        return 1;

    ChatModelSettings chat;
    int chatTimeoutSeconds = 0;
    // Both are checked even when no --chat-url is given, so a bad --chat-timeout stops the start
    // either way.
    if (!intOption(parser, chatTimeoutOption, 1, 600, &chatTimeoutSeconds)
        || !intOption(parser, chatRateOption, 1, 100000, &chat.requestsPerUserPerMinute))
        return 1;
    chat.timeoutMs = chatTimeoutSeconds * 1000;
    // An empty --chat-url counts as none: the model name, the key file and the key variable are
    // then not looked at.
    if (parser.isSet(chatUrlOption) && !parser.value(chatUrlOption).isEmpty()) {
        // StrictMode makes QUrl reject a malformed address instead of repairing it, so a typing
        // mistake is not silently turned into some other address.
        chat.url = QUrl(parser.value(chatUrlOption), QUrl::StrictMode);
        if (const QString problem = chat.problem(); !problem.isEmpty())
            return fail(problem);
        chat.model = parser.value(chatModelOption);
        // A key file takes precedence over the variable. If the file is given but cannot be read
        // the start fails, and an empty file means an empty key; neither case falls back to
        // WORKLOOM_CHAT_KEY.
        if (parser.isSet(chatKeyFileOption)) {
            QFile keyFile(parser.value(chatKeyFileOption));
            if (!keyFile.open(QIODevice::ReadOnly))
                return fail(u"cannot read the key file "_s + keyFile.fileName());
            // The read stops at 64 KiB, whatever the file's size. trimmed() drops the line break
            // that editors put at the end of a file, which is no part of the key.
            chat.key = keyFile.read(64 * 1024).trimmed();
        } else {
            chat.key = qgetenv("WORKLOOM_CHAT_KEY").trimmed();
        }
        // trimmed() clears only the ends, so a line break in the middle of the key gets as far as
        // this check. The message leaves the key itself out.
        if (!isValidHeaderValue(chat.key))
            return fail(u"the chat key holds characters a header cannot carry"_s);
    }
    // The cast comes before the multiplication because the product can pass the range of an int:
    // the largest value, 65536 MiB, is 68,719,476,736 bytes. The KiB rates and the unsent total
    // below are widened for the same reason, while the times stay within an int.
    limits.maxBufferedBytes = qint64(bufferedMb) * 1024 * 1024;
    limits.requestTimeoutMs = timeoutSeconds * 1000;
    limits.headerTimeoutMs = headerSeconds * 1000;
    limits.minBodyBytesPerSecond = qint64(bodyRateKib) * 1024;
    limits.bodyRateGraceMs = bodyGraceSeconds * 1000;
    limits.bodyRateWindowMs = bodyWindowSeconds * 1000;
    limits.idleTimeoutMs = idleSeconds * 1000;
    limits.minReplyBytesPerSecond = qint64(replyRateKib) * 1024;
    limits.replyRateGraceMs = replyGraceSeconds * 1000;
    limits.replyRateWindowMs = replyWindowSeconds * 1000;
    limits.maxUnsentTotalBytes = qint64(unsentMb) * 1024 * 1024;
    // A relative --data is resolved against the working directory once, here, so the stored path
    // no longer depends on it.
    context.dataDir = QDir(parser.value(dataOption)).absolutePath();
    context.hashIterations = iterations;
    context.appSchemes = parser.values(schemeOption);
    WrenChatFunction::setScriptPath(parser.value(wrenScriptOption));
    HmrcMtdFunction::setScriptPath(parser.value(hmrcScriptOption));
    // The default scheme is used only when none was given. Naming one replaces it, so
    // `--app-scheme a --app-scheme b` leaves just a and b in the list.
    if (context.appSchemes.isEmpty())
        context.appSchemes << u"app.workloom.desktop"_s;
    QDir dir(context.dataDir);
    // Only a folder made here is closed to other users (owner read, write and enter); one that was
    // already there keeps the permissions its owner chose. mkpath also makes missing parent
    // folders, whose permissions are not changed.
    if (!dir.exists()) {
        if (!QDir().mkpath(context.dataDir))
            return fail(u"cannot create "_s + context.dataDir);
        QFile::setPermissions(context.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner);
    }
    // mkpath also succeeds when the folder already exists, so this can run on every start.
    if (!QDir().mkpath(StorageService::bucketDirectory(context)))
        return fail(u"cannot create the storage folder"_s);

    QString error;
    // Needs the data folder made above. The anonKey among these secrets is the one printed at the
    // end of the start.
    if (!Secrets::loadOrCreate(context.dataDir, &context.secrets, &error))
        return fail(error);

    SyncFault::installIfAsked();
    Database db;
    const QString dbPath = dir.filePath(u"workloom.sqlite3"_s);
    // Has to be asked before db.open, which creates a missing file; asked afterwards, the answer
    // would no longer tell a new database from an old one.
    const bool fresh = !QFile::exists(dbPath);
    if (!db.open(dbPath, &error))
        return fail(u"cannot open the database: "_s + error);
    // A new database is limited to its owner before the schema and any rows go in. An existing
    // file keeps its mode.
    if (fresh)
        QFile::setPermissions(dbPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // These statements run on every start, against old databases as well as new ones, so each must
    // succeed where its table or index already exists. The temporary from toUtf8() lives until
    // exec returns, which keeps the pointer valid during the call.
    for (const QString& sql : Schema::createStatements()) {
        if (!db.exec(sql.toUtf8().constData()))
            return fail(u"cannot create the schema: "_s + db.lastError());
    }
    if (!Schema::migrate(db))
        return fail(u"cannot update the schema: "_s + db.lastError());
    // For a data folder that already holds rows; a fresh one gathers them as rows arrive.
    db.refreshStatistics();
    // The context holds plain pointers to main's locals from here on and does not own them. Each
    // object is declared after the context and before the router, so it outlives the code that
    // serves requests.
    context.db = &db;
    // Widened to 64 bits because the largest setting, 1024 * 1024 MiB, is 1,099,511,627,776 bytes.
    // The same budget object goes to the context and to the reader pool, so both count against one
    // limit.
    SpoolBudget spool(qint64(spoolMb) * 1024 * 1024);
    context.spool = &spool;
    ReaderPool readers(db, readerCount, holdSeconds * 1000, &spool);
    context.readers = &readers;
    PasswordWorker passwords(hashThreads, 64);
    context.passwords = &passwords;

    // Declared outside the if so that the forwarder lives until main ends: WrenChatFunction
    // receives only a bare pointer. Without a chat address it stays null and no forwarder is set.
    std::unique_ptr<ChatForwarder> chatForwarder;
    if (chat.enabled()) {
        chatForwarder = std::make_unique<ChatForwarder>(chat);
        WrenChatFunction::setChatForwarder(chatForwarder.get());
        // User info and query are cut from the logged address because either part may carry
        // credentials.
        std::fprintf(stderr, "workloom-server: the assistant forwards to %s\n",
                     qPrintable(chat.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    }

    Router router(context);
    // Both callbacks hold the router by reference, so it must be declared before the server. The
    // first answers a request; the second is given a head and the length of its body and passes on
    // the router's verdict.
    HttpServer server([&router](const HttpRequest& request) { return router.handle(request); },
                      [&router](const HttpRequest& head, qint64 bodyLength) {
                          return router.checkHead(head, bodyLength);
                      },
                      limits);
    if (!server.listen(quint16(port)))
        return fail(u"cannot listen on 127.0.0.1:"_s + QString::number(port) + u": "
                    + server.errorString());
    // With --port 0 the system picks the port during listen, so the address is built from
    // server.port() and not from the option, and cannot be filled in any earlier.
    context.baseUrl = u"http://127.0.0.1:"_s + QString::number(server.port());

    // Printed only after listen has succeeded, so a program that started the server can take these
    // lines as the sign that it accepts connections, and read from them which port was picked.
    std::printf("url=%s\nanon_key=%s\n", qPrintable(context.baseUrl),
                context.secrets.anonKey.constData());
    // Stdout is block-buffered when it goes to a pipe. Without the flush the two lines would stay
    // in the buffer while exec() runs, and a waiting reader would see nothing.
    std::fflush(stdout);
    return app.exec();
}
