/*
 * Turns a password into a storable string and checks one against it. make joins the scheme name,
 * iteration count, salt and derived key with `$`; verify splits on the same sign and derives again
 * with the stored count and salt, so hashes made with different counts stay checkable.
 */
#include "PasswordHash.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace PasswordHash {
namespace {

constexpr quint64 kKeyBytes = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kKeyBytes);
}

} // namespace

QString make(const QString& password, int iterations)
{
    QByteArray salt(16, Qt::Uninitialized);
    for (qsizetype i = 0; i < salt.size(); ++i)
        salt[i] = char(QRandomGenerator::system()->bounded(256));
    const QByteArray key = derive(password, salt, iterations);
    return u"pbkdf2_sha256$"_s + QString::number(iterations) + u'$'
           + QString::fromLatin1(salt.toBase64()) + u'$' + QString::fromLatin1(key.toBase64());
}

bool verify(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts.at(0) != u"pbkdf2_sha256")
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    // The cost grows with the count, so one outside 1 to 10000000 is turned down before any
    // derivation starts.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    const QByteArray actual = derive(password, salt, iterations);
    // Equal sizes let the loop below index both arrays with one counter.
    if (actual.size() != expected.size() || expected.isEmpty())
        return false;
    // Differences are gathered over the whole key with no early exit, so the time taken does not
    // tell where the first mismatch lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(actual.at(i) ^ expected.at(i));
    return diff == 0;
}

} // namespace PasswordHash
