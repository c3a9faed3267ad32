#pragma once

#include <QString>
#include <QStringList>

class QLocale;

// The assistant screens' own texts.
namespace AssistantText {

QString thinking();
QString replyPlaceholder();
// The ask box's name for assistive tools: its placeholder rotates, the name stays.
QString askFieldName();
// The transcript's name for assistive tools: "Conversation".
QString conversationName();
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
    change,
    invoicing // an invoice to make
};
// Its text matched several records (noun: "task", "invoice", ...) and none alone.
QString severalMatches(const QString& noun, const QString& text, const QStringList& names,
                       HeldBack action);
// Its words may only describe a record ("the new task") and name none exactly.
QString whichTask();
// An invoice for the client whose name took in every number of the words: "Tell me the amount
// for the invoice to Studio 54, like "Invoice Studio 54 £500"."
QString invoiceAmountMissing(const QString& client);
QString whichProject();
// Its text matched none: what it looked for is "a task called", "an invoice matching", ...
QString notFound(const QString& lookedFor, const QString& text, HeldBack action);
// "INV-003 is already paid."
QString alreadyPaid(const QString& invoiceLabel);
// An update that brought nothing to change ("Call Jo" is the record, quoted).
QString nothingToChange(const QString& record);
// An amount no invoice can have.
QString invalidAmount();
// A new amount for an invoice of several lines, which one amount cannot set as asked.
QString severalLines(const QString& invoiceLabel, qsizetype lines);
// The record an action named when the user pressed Send has gone since ("the task \"Pay
// VAT\"").
QString gone(const QString& record, HeldBack action);
// The store kept the record as it was.
QString notSaved(const QString& record);
// The record already is what the action asked for.
QString nothingNeeded(const QString& record);
// A paid invoice is never changed or deleted by the assistant.
QString paidKept(const QString& invoiceLabel, HeldBack action);
// A document update that brought no text.
QString missingBody(const QString& title);
// A record of that kind ("task", "project") may not be given a blank name.
QString blankName(const QString& noun);
// A client of that name is saved already.
QString clientExists(const QString& name);
// A project of that name (in the one name form) is saved already.
QString projectExists(const QString& name);
// A rename of the project `record` onto the name of another saved project.
QString projectExistsForRename(const QString& name, const QString& record);
// A record made without the project it was asked to go under ("the task \"Call Bob\""): no
// saved project has that name; several fit (the asked-for text, empty when the user's message
// named them); or the project has gone since.
QString projectNotFound(const QString& name, const QString& record);
QString severalProjects(const QString& text, const QStringList& names, const QString& record);
QString projectGone(const QString& name, const QString& record);
// Part of a reply was no action the assistant can take.
QString couldNotDo();
// A date, time or due term given in a form that does not read.
QString unreadableDate(const QString& text);
// An amount given in a form that does not read in the user's currency.
QString unreadableAmount(const QString& text);
// A part of a reply that repeated the user's own data, which is never an instruction.
QString quotedData();
// A part of a reply shaped nearly as an action, or an action inside another.
QString malformedAction();

// An earlier action of the same reply deleted the record ("the task \"Pay VAT\"").
QString deletedEarlier(const QString& record, HeldBack action);
// A second change of a field the same reply already changed to something else.
QString changedTwice(const QString& record);
// A task, document or invoice the reply asked for was not made ("the task \"Call Jo\"").
QString notCreated(const QString& record);
// An invoice changed, with its total as the store now holds it.
QString invoiceUpdated(const QString& invoiceLabel, double total, const QString& currencySymbol,
                       const QLocale& locale);
// A record the reply made, beside the one its card shows.
QString madeTask(const QString& title);
QString madeDocument(const QString& kind, const QString& title);
QString madeInvoice(double amount, const QString& clientName, const QString& currencySymbol,
                    const QLocale& locale);
// The model said it changed something and nothing changed.
QString nothingChanged();

} // namespace AssistantText
