#pragma once

#include "FunctionService.h"

class ChatForwarder;

#include <QString>

// The assistant function "wren--chat". It checks the caller and the request, then answers from
// a scripted reply file (tests), else from the language model the server was started with,
// else from the common commands it reads itself (WrenOfflineCommands). A model's tool calls,
// and nothing else, become the function-call reply; its message goes on as a completion, which
// the app reads as text whatever it looks like.
//
// The script is a JSON array of rules, tried in order against the content of the request's
// last user turn; the first that matches answers:
//   {"contains": "text"} or {"regex": "pattern"}   (neither: matches every request)
//   "status": 200                                   (HTTP status, 100-599)
//   "content": "reply text"                         (sent in the chat-completion shape), or
//   "body": "raw text", or "body_base64": "..."     (sent as it is)
//   "delay_ms": 0                                   (0-60000, waited before answering)
// The file is read again for every request, so a test may rewrite it between requests.
namespace WrenChatFunction {

// The script file; empty: "wren_script.json" in the data folder, when it exists.
void setScriptPath(const QString& path);

// The language model requests go to; null: none configured.
void setChatForwarder(ChatForwarder* forwarder);

HttpResponse handle(const FunctionService::Call& call);

// The reply when no model is configured and the message is no common command.
QString defaultReply();

} // namespace WrenChatFunction
