#pragma once

#include "FunctionService.h"

#include <QString>

// The stand-in for the HMRC function "hmrc-mtd". It plays both HMRC's OAuth service and its
// Making Tax Digital sandbox for one test taxpayer, so the app's whole flow runs on loopback.
//
// Consent: <base>/hmrc-stand-in/oauth/authorize shows a page (GET) whose form (POST) makes a
// single-use code, valid ten minutes, and sends the browser to the redirect URI, which must be
// this function's address. A GET of the function with "code" and "state" sends the browser on
// to the app's callback "<scheme>://hmrc-callback" with the same two values.
//
// Actions (POST JSON, signed-in backend session; otherwise 401 {"error":"unauthorized"}):
//   "token"   code redirect_uri fraudHeaders  -> {"access_token","refresh_token","expires_in"}
//                                                 or {"status":400,"data":{...}}
//   "refresh" refresh_token fraudHeaders      -> a new pair; the old refresh token is spent
//   "request" access_token method path accept fraudHeaders [body] -> {"status","data"}
// Tokens belong to the backend user who got them. Only the routes the app calls are answered;
// any other path is HMRC's 404 MATCHING_RESOURCE_NOT_FOUND.
//
// Scripted replies (tests): a JSON array of rules in "hmrc_script.json" in the data folder (or
// --hmrc-script), read again for every call. The first rule that matches answers instead of
// the sandbox:
//   "action": "request", "method": "GET", "path": "regex"   (each optional)
//   "times": n                       (the rule answers its first n matches only)
//   "http_status": 200               (the function's own HTTP status)
//   "reply": {...}                   (the whole reply object), or "status" and "data", or
//   "raw": "text"                    (a body sent as it is)
//   "delay_ms": 0                    (waited before answering, at most 60000)
// Scenario switches, rules without an answer that change the sandbox while they match:
//   "accountingType", "quarterlyPeriodType", "businesses" (a listOfBusinesses array),
//   "calculationPending": n (a new calculation answers 404 n times before it is ready),
//   "expireAccessTokens": true (every access token counts as expired).
//
// Every call is appended to "hmrc_requests.jsonl" in the data folder: the action, method,
// path, accept, fraud headers and body; never a token or a code. The log line on stderr names
// the action and path only.
namespace HmrcMtdFunction {

void setScriptPath(const QString& path);

HttpResponse handle(const FunctionService::Call& call);
// The browser's arrival from the consent page: a GET of the function's address.
HttpResponse redirect(ServerContext& context, const HttpRequest& request);
// The consent page, <base>/hmrc-stand-in/oauth/authorize.
HttpResponse consent(ServerContext& context, const HttpRequest& request);

} // namespace HmrcMtdFunction
