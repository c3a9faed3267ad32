/*
 * Builds the English sentences the assistant's screens show: fixed labels and hints, and replies
 * put together from record names, amounts and counts. Nothing is stored; each call returns a new
 * string made from its arguments alone. Replies that name the action held back take a HeldBack
 * value and get the matching clause from unchanged(), lists of names go through matchList(), and
 * sums go through money(). Names and phrases are inserted exactly as passed, so callers hand them
 * over ready to stand in the middle of a sentence.
 */
#include "chat/AssistantText.h"

#include "models/NumberFormat.h"

#include <QLocale>

#include <cmath>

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

QString conversationName()
{
    return u"Conversation"_s;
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

QString matchList(const QStringList& names)
{
    constexpr qsizetype named = 5;
    // mid() stops at the end of a shorter list, so fewer than five names need no check here.
    const QStringList shown = names.mid(0, named);
    // Six names end in "and 1 more": the count is what is left after the five shown.
    if (names.size() > named)
        return shown.join(u", "_s) + u" and "_s + QString::number(names.size() - named)
               + u" more"_s;
    // No names give an empty string and one gives the bare name. This has to come before the line
    // below, where last() needs a list that is not empty.
    if (shown.size() < 2)
        return shown.join(QString());
    // Three names give "A, B and C", with no comma before the "and".
    return shown.mid(0, shown.size() - 1).join(u", "_s) + u" and "_s + shown.last();
}

namespace {

// The clause has no full stop and starts with "I", a capital anywhere, so it fits after "so" as
// well as at the start of a sentence, as in severalMatches().
QString unchanged(HeldBack action)
{
    switch (action) {
    case HeldBack::deletion:
        return u"I haven't deleted anything"_s;
    case HeldBack::markingPaid:
        return u"I haven't marked anything as paid"_s;
    case HeldBack::invoicing:
        return u"I haven't made the invoice"_s;
    // Falls to the general wording after the switch, which also covers a value outside the enum.
    // With no default case, compilers can warn about a new enumerator that is not handled.
    case HeldBack::change:
        break;
    }
    return u"I haven't changed anything"_s;
}

} // namespace

QString notFound(const QString& lookedFor, const QString& text, HeldBack action)
{
    if (text.isEmpty())
        return u"I couldn't tell which one you mean, so "_s + unchanged(action) + u'.';
    return u"I couldn't find "_s + lookedFor + u" \""_s + text + u"\", so "_s + unchanged(action)
           + u'.';
}

QString whichTask()
{
    return u"Which task do you mean? Tell me its title."_s;
}

QString invoiceAmountMissing(const QString& client)
{
    return u"Tell me the amount for the invoice to "_s + client + u", like \"Invoice "_s + client
           + u" £500\"."_s;
}

QString whichProject()
{
    return u"Which project do you mean? Tell me its name."_s;
}

QString alreadyPaid(const QString& invoiceLabel)
{
    return invoiceLabel + u" is already paid."_s;
}

QString nothingToChange(const QString& record)
{
    return u"I couldn't tell what to change in "_s + record + u", so I haven't changed it."_s;
}

QString invalidAmount()
{
    return u"That amount can't go on an invoice, so I haven't changed anything."_s;
}

// The wording is plural, so it suits counts of two or more.
QString severalLines(const QString& invoiceLabel, qsizetype lines)
{
    return invoiceLabel + u" has "_s + QString::number(lines)
           + u" lines, so one new amount can't be set as you asked and I haven't changed it. "
             u"Change the lines in the invoice itself."_s;
}

// The record arrives as a finished phrase with any quotes already in it, so none are added here.
QString gone(const QString& record, HeldBack action)
{
    return u"I can't find "_s + record + u" any more, so "_s + unchanged(action) + u'.';
}

QString notSaved(const QString& record)
{
    return u"I couldn't save the change to "_s + record + u", so it hasn't changed."_s;
}

QString nothingNeeded(const QString& record)
{
    return u"Nothing in "_s + record + u" needed changing, so I haven't changed it."_s;
}

// Where alreadyPaid() just states the fact, this also says which action was held back because of
// it.
QString paidKept(const QString& invoiceLabel, HeldBack action)
{
    return invoiceLabel + u" is already paid, so "_s + unchanged(action) + u'.';
}

// The title comes bare and gets its quotes here, unlike the record phrases other replies take.
QString missingBody(const QString& title)
{
    return u"I didn't get the new text for \""_s + title + u"\", so I haven't changed it."_s;
}

// The article is fixed as "A", so the noun has to start with a consonant sound, as "task" and
// "project" do.
QString blankName(const QString& noun)
{
    return u"A "_s + noun + u" can't have a blank name, so I haven't changed anything."_s;
}

QString clientExists(const QString& name)
{
    return u"You already have a client called "_s + name + u", so I haven't added another."_s;
}

QString projectExists(const QString& name)
{
    return u"You already have a project called "_s + name + u", so I haven't added another."_s;
}

QString projectExistsForRename(const QString& name, const QString& record)
{
    return u"You already have a project called "_s + name + u", so I haven't renamed the project "_s
           + record + u'.';
}

QString projectNotFound(const QString& name, const QString& record)
{
    return u"I couldn't find a project called \""_s + name + u"\", so I haven't filed "_s + record
           + u" under one."_s;
}

QString severalProjects(const QString& text, const QStringList& names, const QString& record)
{
    // An empty text means there are no words to quote, so the sentence speaks of the user's
    // message instead of showing a pair of empty quotes.
    const QString which = text.isEmpty() ? u"More than one project fits your message: "_s
                                         : u"More than one project matches \""_s + text + u"\": "_s;
    return which + matchList(names) + u", so I haven't filed "_s + record + u" under one."_s;
}

QString projectGone(const QString& name, const QString& record)
{
    return u"I can't find the project "_s + name + u" any more, so I haven't filed "_s + record
           + u" under it."_s;
}

QString couldNotDo()
{
    return u"I couldn't do part of what you asked, so I haven't changed anything for it."_s;
}

QString unreadableDate(const QString& text)
{
    return u"I couldn't read the date \""_s + text + u"\", so I haven't changed anything for it."_s;
}

QString unreadableAmount(const QString& text)
{
    return u"I couldn't read the amount \""_s + text
           + u"\", so I haven't changed anything for it."_s;
}

// Says that text was repeated without showing it again.
QString quotedData()
{
    return u"Part of my reply repeated text from your own data, so I haven't acted on it."_s;
}

QString malformedAction()
{
    return u"Part of my reply was an action written wrongly, so I haven't changed anything for "
           u"it."_s;
}

// The list closes its own sentence, and the clause from unchanged() opens the next one.
QString severalMatches(const QString& noun, const QString& text, const QStringList& names,
                       HeldBack action)
{
    return u"More than one "_s + noun + u" matches \""_s + text + u"\": "_s + matchList(names)
           + u". "_s + unchanged(action) + u"; tell me which one you mean."_s;
}

QString deletedEarlier(const QString& record, HeldBack action)
{
    return u"I've just deleted "_s + record + u", so "_s + unchanged(action) + u" more."_s;
}

QString changedTwice(const QString& record)
{
    return u"I was asked to change the same thing in "_s + record
           + u" twice, so I kept the first change and haven't made the second."_s;
}

QString notCreated(const QString& record)
{
    return u"I couldn't create "_s + record + u", so it hasn't been made."_s;
}

namespace {

// The symbol and the amount in the locale's decimal style: no fraction for a whole amount.
QString money(double amount, const QString& currencySymbol, const QLocale& locale)
{
    // The finite check is needed because infinity equals its own rounding and would pass as whole;
    // NaN already fails the comparison.
    const bool whole = std::isfinite(amount) && std::round(amount) == amount;
    // Both digit arguments get the same value, so 500 asks for no decimals and 499.5 for exactly
    // two.
    QString text = NumberFormat::formatDecimal(amount, locale, whole ? 0 : 2, whole ? 0 : 2, true);
    // If the formatter returns nothing, the amount is still shown, with two decimals and a dot
    // whatever the locale.
    if (text.isEmpty())
        text = QString::asprintf("%.2f", amount);
    // The symbol goes directly in front, without a space, in every locale.
    return currencySymbol + text;
}

} // namespace

QString invoiceUpdated(const QString& invoiceLabel, double total, const QString& currencySymbol,
                       const QLocale& locale)
{
    return u"Updated "_s + invoiceLabel + u"; it now totals "_s
           + money(total, currencySymbol, locale) + u'.';
}

QString madeTask(const QString& title)
{
    return u"Added the task \""_s + title + u"\"."_s;
}

QString madeDocument(const QString& kind, const QString& title)
{
    return u"Drafted the "_s + kind + u" \""_s + title + u"\"."_s;
}

QString madeInvoice(double amount, const QString& clientName, const QString& currencySymbol,
                    const QLocale& locale)
{
    return u"Drafted an invoice of "_s + money(amount, currencySymbol, locale) + u" for "_s
           + clientName + u'.';
}

// The same words unchanged() gives for HeldBack::change, here as a whole sentence.
QString nothingChanged()
{
    return u"I haven't changed anything."_s;
}

} // namespace AssistantText
