#pragma once

#include <QString>

// The assistant screens' own texts.
namespace AssistantText {

QString thinking();
QString replyPlaceholder();
// The ask box's name for assistive tools: its placeholder rotates, the name stays.
QString askFieldName();
QString emptyChatHint();
QString listeningHint();
QString editInvoiceTitle();
QString escapeHint();

} // namespace AssistantText
