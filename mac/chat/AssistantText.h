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
// Why an action changed nothing, with what it would have done.
enum class HeldBack
{
    deletion,
    markingPaid,
    change
};
// Its text matched several records (noun: "task", "invoice", ...) and none alone.
QString severalMatches(const QString& noun, const QString& text, const QStringList& names,
                       HeldBack action);
// Its text matched none: what it looked for is "a task called", "an invoice matching", ...
QString notFound(const QString& lookedFor, const QString& text, HeldBack action);
// "INV-003 is already paid."
QString alreadyPaid(const QString& invoiceLabel);
// An update that brought nothing to change ("Call Jo" is the record, quoted).
QString nothingToChange(const QString& record);
// An amount no invoice can have.
QString invalidAmount();

} // namespace AssistantText
