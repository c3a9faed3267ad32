/*
 * Loads the server's two secrets from text files in the data folder and makes whichever one is
 * absent. The JWT secret is settled first because a new anon key is a token signed with it. Both
 * pass through one read-or-create helper, which puts the value in the caller's output and, on
 * failure, a message in *error. A file that exists is taken as it stands, so the maker function
 * runs only when there is none.
 */
#include "Secrets.h"

#include "Jwt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool readOrCreate(const QString& path, const std::function<QByteArray()>& make, QByteArray* out,
                  QString* error)
{
    QFile file(path);
    // Trimming on read drops the newline that the create branch appends, so both branches yield
    // the same bytes.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = u"cannot read "_s + path;
            return false;
        }
        *out = file.readAll().trimmed();
        file.close();
        file.setPermissions(kOwnerOnly);
        // A blank file is an error, not a cue to make a new value over it.
        if (out->isEmpty()) {
            *error = path + u" is empty"_s;
            return false;
        }
        return true;
    }
    // NewOnly makes the open fail if the file has appeared since the check above, so a secret
    // written meanwhile is not replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = u"cannot create "_s + path;
        return false;
    }
    // Narrow the permissions before any secret byte is written.
    file.setPermissions(kOwnerOnly);
    *out = make();
    if (file.write(*out + '\n') < 0 || !file.flush()) {
        *error = u"cannot write "_s + path;
        return false;
    }
    return true;
}

} // namespace

// Each byte becomes two hex digits: randomToken(32) returns 64 characters.
QByteArray Secrets::randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(rng->bounded(256));
    return raw.toHex();
}

bool Secrets::loadOrCreate(const QString& dataDir, Secrets* out, QString* error)
{
    const QDir dir(dataDir);
    if (!readOrCreate(
            dir.filePath(u"jwt_secret"_s), [] { return randomToken(32); }, &out->jwtSecret, error))
        return false;
    // Counts characters of the stored text, so a hand-written secret needs 32 of them; a generated
    // one has 64.
    if (out->jwtSecret.size() < 32) {
        *error = u"jwt_secret must hold at least 32 characters"_s;
        return false;
    }
    const QByteArray secret = out->jwtSecret;
    auto makeAnon = [secret] {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QJsonObject claims{{u"iss"_s, u"workloom-server"_s},
                           {u"role"_s, u"anon"_s},
                           {u"iat"_s, now},
                           {u"exp"_s, now + 10LL * 365 * 24 * 3600}};
        return Jwt::sign(claims, secret);
    };
    return readOrCreate(dir.filePath(u"anon_key"_s), makeAnon, &out->anonKey, error);
}
