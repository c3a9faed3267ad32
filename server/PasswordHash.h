#pragma once

#include <QByteArray>
#include <QString>

// PBKDF2-HMAC-SHA256 with a random salt; the iteration count travels with the hash:
// "pbkdf2_sha256$<iterations>$<salt base64>$<key base64>".
namespace PasswordHash {

constexpr int kDefaultIterations = 210000;

QString make(const QString& password, int iterations);
bool verify(const QString& password, const QString& stored);

} // namespace PasswordHash
