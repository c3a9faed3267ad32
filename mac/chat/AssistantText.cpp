#include "chat/AssistantText.h"

using namespace Qt::StringLiterals;

namespace AssistantText {

QString thinking()
{
    return u"Wren is thinking…"_s;
}
QString replyPlaceholder()
{
    return u"Reply to Wren…"_s;
}
QString askFieldName()
{
    return u"Ask Wren"_s;
}
QString emptyChatHint()
{
    return u"Ask Wren anything about your business."_s;
}
QString listeningHint()
{
    return u"Listening. Say what you need, then press Enter."_s;
}
QString editInvoiceTitle()
{
    return u"Edit Invoice"_s;
}
QString escapeHint()
{
    return u"esc"_s;
}

} // namespace AssistantText
