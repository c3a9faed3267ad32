#pragma once

#include <QString>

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

// "£1,500", "1500.00", "2k": the amount as a plain number, or nothing.
std::optional<double> amountOf(QString text, bool thousands);
QString amountText(double value);
// The amount of an invoice command: one with a currency sign first, so "Studio 54 £500" is
// £500 for Studio 54. Group 1 is the amount, group 2 its "k".
QRegularExpressionMatch amountIn(const QString& text);
// Payment terms at the end of an invoice command: "net 30", "due on receipt".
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
