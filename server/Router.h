#pragma once

#include "AuthService.h"
#include "FunctionService.h"
#include "RestService.h"
#include "RpcService.h"
#include "ServerContext.h"
#include "StorageService.h"

// The gateway: strips the service prefixes, checks the API key where the hosted gateway does,
// resolves the caller from the JWT and hands the request to its service.
class Router final
{
public:
    explicit Router(ServerContext& context);

    HttpResponse handle(const HttpRequest& request);
    // The answer a request gets from its head alone (key, token, size), before its body is read.
    std::optional<HttpResponse> checkHead(const HttpRequest& head, qint64 bodyLength);

private:
    // Adds what every reply carries and writes the request's log line.
    void complete(HttpResponse& response, const QByteArray& method, const QByteArray& logPath,
                  qint64 elapsedMs) const;
    HttpResponse route(const HttpRequest& request, const QString& path);
    std::optional<HttpResponse> checkApiKey(const HttpRequest& request) const;
    // PostgREST's view of the bearer token; an error response when it is refused.
    std::optional<HttpResponse> restCaller(const HttpRequest& request, Caller* caller) const;

    ServerContext& m_ctx;
    RestService m_rest;
    RpcService m_rpc;
    AuthService m_auth;
    StorageService m_storage;
    FunctionService m_functions;
};
