#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <span>

class QRegularExpression;
class QRegularExpressionMatch;

// The text of an offline command, read without knowing the commands: blanks, whole words at its
// start and end, the quotes round a name, and the dates, times, amounts and addresses written in
// it. Words compare without case; what is taken out is kept as the user wrote it.
namespace WrenOfflineText {

QString squeeze(const QString& text);
bool startsWithWord(QStringView text, QLatin1StringView word);
bool startsWithAnyWord(QStringView text, std::span<const QLatin1StringView> words);
bool hasAnyWord(const QString& text, std::span<const QLatin1StringView> words);
QString capitalised(QString text);
// Leading words that only introduce the name: "called Brand Refresh", "the task …".
QString dropIntro(QString text, std::initializer_list<QLatin1StringView> words);
QString dropEnding(QString text, std::initializer_list<QLatin1StringView> words);
// "send proofs" from ‘"send proofs"’: the quotes a user puts round a name are not part of it.
QString unquoted(const QString& text);
// A field of an action tag: the tag's own separators would end it early, so they become their
// look-alikes, and blanks are squeezed.
QString tagField(QString text);

struct When
{
    QString rest; // the text with the date and time taken out
    QString date; // as written, for the app to read
    QString time;
};

// The first time and the first date in the text ("friday 10am", "3rd March"), taken out of it.
When takeWhen(const QString& text);

// Why a date or time taken out cannot be read as the app reads it ("31 feb", "30pm"):
// "I couldn't read the date "31 feb"". Empty when both read, or were not given.
QString unreadable(const When& when);

// The amount as the user wrote it, for the app to read by its one rule: "£1,500", "12,50" and
// "€100" pass as they are; a "k" is written out ("£2.5k" is "£2500") when the number before it
// is plain digits, and stays otherwise, for the app to refuse.
QString amountWritten(const QString& text, bool thousands);
// A number written as a word of an invoice command, an amount or a count: "£500", "£ 500",
// "1,250", "2.5k", "3" of "3 logos". A full stop or comma after it ends the sentence, not the
// number.
struct Figure
{
    qsizetype first = 0; // the words it takes: one, or a sign and its number
    qsizetype last = 0;
    QString written;     // as written, its "k" written out (amountWritten)
    bool marked = false; // a currency sign first
};

// The figures among the words, in order. A marked amount with a blank inside ("£1 250") is
// written with the group after the blank, for the app, which reads no such amount, to refuse.
QList<Figure> figuresIn(const QStringList& words);
// Payment terms at the end of an invoice command, passed on as written for the app to read:
// "net 30", "due on receipt", "in 14 days".
const QRegularExpression& termsPattern();

struct Span
{
    qsizetype start = -1;
    qsizetype size = 0;
};

// The first e-mail address: a word of the form local@domain.tld between blanks, commas and
// brackets, read in one pass.
Span findEmail(const QString& text);

} // namespace WrenOfflineText
