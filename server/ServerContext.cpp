/*
 * Turns an Authorization header into a caller or a reason for refusal, builds PostgREST-style
 * error replies and decodes percent-escaped text. For a bearer check, Jwt verifies the token first
 * and only then are its role and sub claims judged here. The caller is filled in only at the very
 * end, so every refusal carries an unauthenticated one.
 */
#include "ServerContext.h"

#include "Jwt.h"
#include "ValueCodec.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

BearerCheck checkBearer(const HttpRequest& request, const QByteArray& secret)
{
    BearerCheck check;
    const QByteArray header = request.header("authorization");
    // A null header leaves the default kind, Missing. One that is empty but not null goes on and
    // is verified as an empty token.
    if (header.isNull())
        return check;
    QByteArray token;
    // The scheme matches in any letter case, so "BEARER abc" gives "abc". A header without it is
    // taken whole as the token.
    if (header.size() >= 6 && header.left(6).toLower() == "bearer")
        token = header.mid(6).trimmed();
    else
        token = header.trimmed();
    const Jwt::Verified v =
        Jwt::verifyRemembered(token, secret, QDateTime::currentSecsSinceEpoch());
    // Copied before the switch so that refusals carry the part count too.
    check.parts = v.parts;
    switch (v.failure) {
    case Jwt::Failure::None:
        break;
    case Jwt::Failure::Empty:
        check.kind = BearerCheck::Kind::Invalid;
        check.message = u"Empty JWT is sent in Authorization header"_s;
        return check;
    case Jwt::Failure::Parts:
        check.kind = BearerCheck::Kind::Invalid;
        check.message = u"Expected 3 parts in JWT; got "_s + QString::number(v.parts);
        return check;
    case Jwt::Failure::Expired:
        check.kind = BearerCheck::Kind::Expired;
        check.message = u"JWT expired"_s;
        return check;
    case Jwt::Failure::NotYetValid:
        check.kind = BearerCheck::Kind::Premature;
        check.message = u"JWT not yet valid"_s;
        check.claim = u"nbf"_s;
        return check;
    case Jwt::Failure::IssuedInFuture:
        check.kind = BearerCheck::Kind::Premature;
        check.message = u"JWT issued at future"_s;
        check.claim = u"iat"_s;
        return check;
    // Failures without a case of their own end here, so a value added to Jwt::Failure is refused
    // until it gets one.
    default:
        check.kind = BearerCheck::Kind::Invalid;
        check.message = u"JWT cryptographic operation failed"_s;
        return check;
    }
    const QString role = v.claims.value(u"role"_s).toString();
    // An anon token needs no sub; the caller keeps its defaults.
    if (role == u"anon") {
        check.kind = BearerCheck::Kind::Ok;
        return check;
    }
    // Any other role than "authenticated", or a sub that does not normalize to a uuid, is refused
    // with the same message as a failed verification.
    const auto sub = ValueCodec::normalizeUuid(v.claims.value(u"sub"_s).toString());
    if (role != u"authenticated" || !sub) {
        check.kind = BearerCheck::Kind::Invalid;
        check.message = u"JWT cryptographic operation failed"_s;
        return check;
    }
    check.kind = BearerCheck::Kind::Ok;
    check.caller.authenticated = true;
    check.caller.userId = *sub;
    check.caller.email = v.claims.value(u"email"_s).toString();
    check.caller.sessionId = v.claims.value(u"session_id"_s).toString();
    return check;
}

HttpResponse pgErrorResponse(const PgError& error)
{
    // Null details and hint stay in the body as JSON null, so all four keys are present.
    QJsonObject body{{u"code"_s, error.code},
                     {u"message"_s, error.message},
                     {u"details"_s, error.details},
                     {u"hint"_s, error.hint}};
    HttpResponse r =
        HttpResponse::json(error.status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    r.setHeader("Proxy-Status", "PostgREST; error=" + error.code.toUtf8());
    return r;
}

// Bytes that are not valid UTF-8 become replacement characters here; percentDecodeBytes keeps
// them.
QString percentDecode(QByteArrayView text, bool plusAsSpace)
{
    return QString::fromUtf8(percentDecodeBytes(text, plusAsSpace));
}

QByteArray percentDecodeBytes(QByteArrayView text, bool plusAsSpace)
{
    QByteArray out;
    out.reserve(text.size());
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '+' && plusAsSpace) {
            out.append(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text.at(i + 1)) >= 0
                   && hexValue(text.at(i + 2)) >= 0) {
            out.append(char(hexValue(text.at(i + 1)) * 16 + hexValue(text.at(i + 2))));
            // Steps over the digits, and the loop steps over the percent sign. Output is not
            // decoded again: "%2541" gives "%41".
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}
