#pragma once

#include <QString>

// The assistant screens' own texts.
namespace AssistantText {

QString thinking();
QString replyPlaceholder();
QString emptyChatHint();
QString listeningHint();
QString editInvoiceTitle();
QString escapeHint();

} // namespace AssistantText
