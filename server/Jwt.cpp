#include "Jwt.h"

#include <QHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <optional>

namespace Jwt {
namespace {

constexpr qint64 kSkewSeconds = 30;

std::optional<QByteArray> fromBase64Url(const QByteArray& part)
{
    for (char c : part) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '-' || c == '_';
        if (!ok)
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(
        part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                  | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Strict: the unused low bits of the last character must be zero, so exactly one text
    // encodes each token (Qt's decoder ignores them).
    if (base64Url(*decoded) != part)
        return std::nullopt;
    return *decoded;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray sign(const QJsonObject& claims, const QByteArray& secret)
{
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray input = header + '.' + payload;
    const QByteArray mac =
        QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256);
    return input + '.' + base64Url(mac);
}

namespace {

// The signature and the claims; the time claims are checked apart, as they change with the clock.
Verified verifySignature(const QByteArray& token, const QByteArray& secret)
{
    Verified v;
    if (token.trimmed().isEmpty()) {
        v.failure = Failure::Empty;
        return v;
    }
    const QList<QByteArray> parts = token.split('.');
    v.parts = int(parts.size());
    if (parts.size() != 3) {
        v.failure = Failure::Parts;
        return v;
    }
    const auto header = fromBase64Url(parts.at(0));
    const auto payload = fromBase64Url(parts.at(1));
    const auto signature = fromBase64Url(parts.at(2));
    if (!header || !payload || !signature) {
        v.failure = Failure::Malformed;
        return v;
    }
    QJsonParseError error;
    const QJsonDocument headerDoc = QJsonDocument::fromJson(*header, &error);
    if (error.error != QJsonParseError::NoError || !headerDoc.isObject()) {
        v.failure = Failure::Malformed;
        return v;
    }
    // Only HS256: never "none", never an algorithm the token picks for itself.
    if (headerDoc.object().value(QLatin1StringView("alg")).toString()
        != QLatin1StringView("HS256")) {
        v.failure = Failure::Algorithm;
        return v;
    }
    const QByteArray expected = QMessageAuthenticationCode::hash(
        parts.at(0) + '.' + parts.at(1), secret, QCryptographicHash::Sha256);
    if (!constantTimeEquals(expected, *signature)) {
        v.failure = Failure::Signature;
        return v;
    }
    const QJsonDocument payloadDoc = QJsonDocument::fromJson(*payload, &error);
    if (error.error != QJsonParseError::NoError || !payloadDoc.isObject()) {
        v.failure = Failure::Malformed;
        return v;
    }
    v.claims = payloadDoc.object();
    return v;
}

void checkTimes(Verified& v, qint64 nowSeconds)
{
    // Each time claim is optional; present, it must be a number within the allowed skew.
    struct TimeClaim
    {
        const char* name;
        Failure failure;
        bool inFuture; // the claim fails when later than now + skew, else when earlier
    };
    static constexpr TimeClaim checks[] = {{"exp", Failure::Expired, false},
                                           {"nbf", Failure::NotYetValid, true},
                                           {"iat", Failure::IssuedInFuture, true}};
    for (const TimeClaim& check : checks) {
        const QJsonValue value = v.claims.value(QLatin1StringView(check.name));
        if (value.isUndefined())
            continue;
        if (!value.isDouble()) {
            v.failure = Failure::Malformed;
            return;
        }
        const double t = value.toDouble();
        const bool bad = check.inFuture ? t > double(nowSeconds + kSkewSeconds)
                                        : t + double(kSkewSeconds) <= double(nowSeconds);
        if (bad) {
            v.failure = check.failure;
            return;
        }
    }
}

} // namespace

Verified verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds)
{
    Verified v = verifySignature(token, secret);
    if (v.ok())
        checkTimes(v, nowSeconds);
    return v;
}

Verified verifyRemembered(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds)
{
    // A client sends the same token with every request until it refreshes it. Only tokens whose
    // signature held are kept. They are found by a hash under a secret seed and then compared in
    // constant time, so a lookup's timing tells nothing of a kept token.
    struct Remembered
    {
        QByteArray token;
        QJsonObject claims;
    };
    constexpr qsizetype kMaxRemembered = 256;
    thread_local const size_t seed = size_t(QRandomGenerator::system()->generate64());
    thread_local QByteArray rememberedSecret;
    thread_local QHash<size_t, Remembered> remembered;
    if (rememberedSecret != secret) {
        remembered.clear();
        rememberedSecret = secret;
    }
    const size_t key = qHash(QByteArrayView(token), seed);
    Verified v;
    const auto it = remembered.constFind(key);
    if (it != remembered.constEnd() && constantTimeEquals(it->token, token)) {
        v.parts = 3;
        v.claims = it->claims;
    } else {
        v = verifySignature(token, secret);
        if (!v.ok())
            return v;
        if (remembered.size() >= kMaxRemembered)
            remembered.clear();
        remembered.insert(key, Remembered{token, v.claims});
    }
    checkTimes(v, nowSeconds);
    return v;
}

} // namespace Jwt
