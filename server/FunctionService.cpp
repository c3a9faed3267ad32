/*
 * Maps edge function names to handlers and lets a request reach one only after its name and bearer
 * token have passed gate. handle runs the gate and then calls the function with the request, the
 * verified caller and the shared server context. checkHead runs the same gate without calling
 * anything, so a refusal can be given before the body is there. The map is filled in the
 * constructor and only read afterwards.
 */
#include "FunctionService.h"

#include "HmrcMtdFunction.h"
#include "StripeConnectFunction.h"
#include "WrenChatFunction.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// The error code goes into the sb-error-code header as well as the reply, because the body's own
// "code" may be just the number 401.
HttpResponse platformError(int status, const QByteArray& errorCode, const QJsonObject& body)
{
    HttpResponse r = HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    r.setHeader("sb-error-code", errorCode);
    return r;
}

// Accepts 1 to 64 lower-case ASCII letters, digits, hyphens and underscores, so "hmrc-mtd" passes
// and "Hmrc-Mtd" does not.
bool validName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (QChar c : name) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_'))
            return false;
    }
    return true;
}

} // namespace

HttpResponse Functions::jsonReply(int status, const QJsonObject& body)
{
    return HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// A name registered here must also satisfy validName, or gate answers 404 for it.
FunctionService::FunctionService(ServerContext& context)
    : m_ctx(context)
{
    m_functions.insert(u"delete-account"_s, &Functions::deleteAccount);
    m_functions.insert(u"wren--chat"_s, &WrenChatFunction::handle);
    m_functions.insert(u"stripe-connect"_s, &StripeConnectFunction::handle);
    m_functions.insert(u"hmrc-mtd"_s, &HmrcMtdFunction::handle);
}

// The name is checked before the token, so an unknown function is a 404 even without a token.
// *check is written only once the name has passed. An empty result means the token verified, not
// that a user is signed in: deleteAccount still tests caller.authenticated.
std::optional<HttpResponse> FunctionService::gate(const HttpRequest& request, const QString& name,
                                                  BearerCheck* check) const
{
    if (!validName(name) || !m_functions.contains(name))
        return platformError(
            404, "NOT_FOUND",
            {{u"code"_s, u"NOT_FOUND"_s}, {u"message"_s, u"Requested function was not found"_s}});
    *check = checkBearer(request, m_ctx.secrets.jwtSecret);
    if (check->kind == BearerCheck::Kind::Missing)
        return platformError(401, "UNAUTHORIZED_NO_AUTH_HEADER",
                             {{u"code"_s, 401}, {u"message"_s, u"Missing authorization header"_s}});
    if (check->kind != BearerCheck::Kind::Ok)
        return platformError(
            401, check->parts == 3 ? "UNAUTHORIZED_LEGACY_JWT" : "UNAUTHORIZED_INVALID_JWT_FORMAT",
            {{u"code"_s, 401}, {u"message"_s, u"Invalid JWT"_s}});
    return std::nullopt;
}

std::optional<HttpResponse> FunctionService::checkHead(const HttpRequest& head,
                                                       const QString& name) const
{
    BearerCheck check;
    return gate(head, name, &check);
}

HttpResponse FunctionService::handle(const HttpRequest& request, const QString& name)
{
    BearerCheck check;
    if (auto refused = gate(request, name, &check))
        return *refused;
    // The lookup cannot miss, since gate found the name. Call holds references, one of them into
    // the local check, so a function that answers later must copy what it needs.
    return m_functions.value(name)(Call{request, check.caller, m_ctx});
}
