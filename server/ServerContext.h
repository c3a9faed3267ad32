#pragma once

#include "Database.h"
#include "HttpMessage.h"
#include "Secrets.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

class PasswordWorker;
class ReaderPool;
class SpoolBudget;

// What every service of the server shares: the one database, the secrets and the settings.
struct ServerContext
{
    Database* db = nullptr;
    Secrets secrets;
    QString dataDir;
    QString baseUrl; // "http://127.0.0.1:<port>"
    int hashIterations = 0;
    QStringList appSchemes; // URL schemes of the app's own sign-in callback
    PasswordWorker* passwords = nullptr;
    // What replies may keep in temporary files, and the connections large reads are made on.
    SpoolBudget* spool = nullptr;
    ReaderPool* readers = nullptr;
    // A spent refresh token used again within this many seconds gets the session's current
    // token (a lost reply, a parallel refresh); later, it ends the session.
    int refreshReuseSeconds = 10;
    int signInsPerAddressPerMinute = 120; // password checks and sign-ups, per client address
    int failedSignInsPerAccountPerMinute = 10;
    int pendingFlowsPerAddress = 20; // browser sign-ins started and not finished
    // The most rows one table read returns, as the hosted backend's max-rows setting (0: no cap).
    int maxRowsPerRead = 0;
};

// The caller as the JWT describes it.
struct Caller
{
    bool authenticated = false; // role "authenticated" with a user id
    QString userId;             // lower-case uuid
    QString email;
    QString sessionId;
};

struct BearerCheck
{
    enum class Kind
    {
        Ok,
        Missing,
        Invalid,
        Expired,
        Premature
    };
    Kind kind = Kind::Missing;
    Caller caller;
    QString message; // for the error body
    QString claim;   // "nbf" or "iat" for a premature token
    int parts = 0;
};

// Reads "Authorization: Bearer <jwt>"; a valid anon-role token gives an unauthenticated caller.
BearerCheck checkBearer(const HttpRequest& request, const QByteArray& secret);

// PostgREST's error body {"code","message","details","hint"}.
struct PgError
{
    int status = 400;
    QString code;
    QString message;
    QJsonValue details = QJsonValue::Null;
    QJsonValue hint = QJsonValue::Null;
};

HttpResponse pgErrorResponse(const PgError& error);
QString percentDecode(QByteArrayView text, bool plusAsSpace);
// The decoded bytes, for callers that must refuse what is not UTF-8 rather than fold it.
QByteArray percentDecodeBytes(QByteArrayView text, bool plusAsSpace);
