#pragma once

#include "FunctionService.h"

#include <QString>

// The stand-in for the payment function "stripe-connect". Accounts and payment sessions are
// kept in the server's database and belong to the user whose token made them; a session is
// answered only to that user. Actions (POST JSON with "action"):
//   "connect-account"                      -> {"accountId"}  (a test account for the caller)
//   "pay-link" accountId amount currency description invoiceNumber -> {"url","id"}
//   "session-status" accountId sessionId   -> {"paymentStatus": "paid" | "unpaid"}
// The payment page of a session is <base>/stripe-stand-in/pay/<id>: a POST there completes
// the payment (the id is the page's capability, as a real checkout address is).
namespace StripeConnectFunction {

HttpResponse handle(const FunctionService::Call& call);
// The loopback payment page; path is what follows "/stripe-stand-in/pay/".
HttpResponse pay(ServerContext& context, const HttpRequest& request, const QString& sessionId);

} // namespace StripeConnectFunction
