#pragma once

#include "ServerContext.h"

#include <QHash>

#include <functional>

// Edge functions (/functions/v1/<name>): the platform's JWT check, then the named function.
class FunctionService final
{
public:
    struct Call
    {
        const HttpRequest& request;
        const Caller& caller;
        ServerContext& context;
    };
    using Function = std::function<HttpResponse(const Call&)>;

    explicit FunctionService(ServerContext& context);

    HttpResponse handle(const HttpRequest& request, const QString& name);
    // The platform's refusals (no such function, no valid JWT) from the head alone.
    std::optional<HttpResponse> checkHead(const HttpRequest& head, const QString& name) const;

private:
    std::optional<HttpResponse> gate(const HttpRequest& request, const QString& name,
                                     BearerCheck* check) const;

    ServerContext& m_ctx;
    QHash<QString, Function> m_functions;
};

// The functions themselves; each new one is registered in FunctionService's constructor.
namespace Functions {
HttpResponse deleteAccount(const FunctionService::Call& call);
HttpResponse jsonReply(int status, const QJsonObject& body);
} // namespace Functions
