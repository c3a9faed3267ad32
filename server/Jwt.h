#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// HS256 JSON Web Tokens, as the auth service signs them.
namespace Jwt {

enum class Failure
{
    None,
    Empty,
    Parts,
    Malformed,
    Algorithm,
    Signature,
    Expired,
    NotYetValid,    // nbf in the future
    IssuedInFuture, // iat in the future
};

struct Verified
{
    Failure failure = Failure::None;
    int parts = 0;
    QJsonObject claims;
    bool ok() const { return failure == Failure::None; }
};

QByteArray sign(const QJsonObject& claims, const QByteArray& secret);
// Checks the signature, then exp, nbf and iat with 30 s of allowed clock skew, as PostgREST
// does. Every part must be canonical unpadded Base64url.
Verified verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds);
// The same answers as verify(); a token whose signature held before is not decoded again.
Verified verifyRemembered(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds);

QByteArray base64Url(const QByteArray& bytes);

} // namespace Jwt
