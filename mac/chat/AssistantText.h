#pragma once

#include <QString>
#include <QStringList>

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

// The records a held-back action's text matched, five named at most: "A", "B and C",
// "A, B, C, D, E and 2 more".
QString matchList(const QStringList& names);
// Why an action changed nothing: its text matched several records (noun: "task", "invoice",
// ...) and none exactly.
enum class HeldBack
{
    deletion,
    markingPaid
};
QString severalMatches(const QString& noun, const QString& text, const QStringList& names,
                       HeldBack action);

} // namespace AssistantText
