#pragma once

#include "ServerContext.h"

#include <QJsonObject>

#include <functional>

class Transaction;
struct Table;

// Remote procedures (/rest/v1/rpc/<name>): only the whitelisted ones, matched by argument names.
class RpcService final
{
public:
    explicit RpcService(ServerContext& context);

    HttpResponse handle(const HttpRequest& request, const QString& name, const Caller& caller);

private:
    struct Procedure
    {
        QStringList required;
        QStringList optional;
        std::function<HttpResponse(const QJsonObject& args, const Caller& caller)> run;
    };

    HttpResponse createInvoice(const QJsonObject& args, const Caller& caller);
    HttpResponse generateRecurring(const QJsonObject& args, const Caller& caller);
    HttpResponse recordAppOpen(const QJsonObject& args, const Caller& caller);
    // Statement lines (RpcBank.cpp): only the caller's own, and only from the state the step
    // starts from, so a repeated call changes nothing twice.
    HttpResponse reconcileBankTransaction(const QJsonObject& args, const Caller& caller);
    HttpResponse undoBankTransaction(const QJsonObject& args, const Caller& caller);

    // A new invoice's last steps: the user's next number moves past its own, and the reply is its
    // row once the transaction holds.
    HttpResponse finishInvoice(Transaction& tx, const QString& userId, qint64 number,
                               const QString& invoiceId);
    // The requested number when the user has no invoice with it, else one past their highest;
    // nothing when that would pass the largest bigint.
    std::optional<qint64> numberFor(const QString& userId, qint64 requested);
    void bumpNextInvoiceNumber(const QString& userId, qint64 used);

    ServerContext& m_ctx;
    QHash<QString, Procedure> m_procedures;
};
