/*
 * Small text readers that find dates, times, amounts, payment terms and e-mail addresses in a
 * user's words and hand them on much as they were written. takeWhen() cuts a time and a date out
 * of a text, and unreadable() then checks those two fields, relying on the spacing takeWhen() gave
 * them. figuresIn() works on words already split, and passes each figure through amountWritten()
 * to write out a closing "k". The functions share no changing state; their patterns are built
 * once, on first use.
 */
#include "WrenOfflineText.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace WrenOfflineText {

namespace {

// The groups inside both lists must stay non-capturing, because takeWhen() counts captures around
// them: 2 and 3 are day and month, 4 and 5 month and day.
const QString weekdays = u"monday|tuesday|wednesday|thursday|friday|saturday|sunday"_s;
const QString months =
    u"jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|"
    u"sep(?:t|tember)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?"_s;

} // namespace

QString squeeze(const QString& text)
{
    // Every blank, no-break and narrow spaces too: "Acme\u00A0£500" reads as "Acme £500".
    static const QRegularExpression blanks(u"\\s+"_s,
                                           QRegularExpression::UseUnicodePropertiesOption);
    return QString(text).replace(blanks, u" "_s).trimmed();
}

// The character after the word must not be a letter or digit, so "on" opens "on Friday" but not
// "once". The size is compared first, which keeps at() inside the text.
bool startsWithWord(QStringView text, QLatin1StringView word)
{
    return text.startsWith(word, Qt::CaseInsensitive)
           && (text.size() == word.size() || !text.at(word.size()).isLetterOrNumber());
}

bool startsWithAnyWord(QStringView text, std::span<const QLatin1StringView> words)
{
    return std::any_of(words.begin(), words.end(),
                       [text](QLatin1StringView word) { return startsWithWord(text, word); });
}

bool hasAnyWord(const QString& text, std::span<const QLatin1StringView> words)
{
    for (QStringView word : QStringView(text).split(u' ', Qt::SkipEmptyParts)) {
        if (std::any_of(words.begin(), words.end(), [word](QLatin1StringView wanted) {
                return word.compare(wanted, Qt::CaseInsensitive) == 0;
            }))
            return true;
    }
    return false;
}

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// Starts over after each word dropped, so the words may come in any order and repeat. None of them
// may be empty: an empty word would match an emptied text for ever.
QString dropIntro(QString text, std::initializer_list<QLatin1StringView> words)
{
    for (bool again = true; again;) {
        again = false;
        for (QLatin1StringView word : words) {
            if (startsWithWord(text, word)) {
                text = text.mid(word.size()).trimmed();
                again = true;
            }
        }
    }
    return text;
}

// Takes off one ending at most, the first in list order that fits. The blank before it is
// required, so a text that is nothing but the word stays whole.
QString dropEnding(QString text, std::initializer_list<QLatin1StringView> words)
{
    text = text.trimmed();
    for (QLatin1StringView word : words) {
        if (text.endsWith(u' ' + word, Qt::CaseInsensitive))
            return text.left(text.size() - word.size() - 1).trimmed();
    }
    return text;
}

QString unquoted(const QString& text)
{
    constexpr std::pair<char16_t, char16_t> quotes[] = {
        {u'"', u'"'}, {u'\'', u'\''}, {u'\u201C', u'\u201D'}, {u'\u2018', u'\u2019'}};
    // Two characters are needed, or a lone quote would count as both opening and closing. One pair
    // comes off, and the marks have to belong together.
    if (text.size() >= 2) {
        for (const auto& [opening, closing] : quotes) {
            if (text.front() == opening && text.back() == closing)
                return text.sliced(1, text.size() - 2).trimmed();
        }
    }
    return text;
}

// Leaves no bar or square bracket in a field: "[a|b]" goes on as "(a/b)".
QString tagField(QString text)
{
    text.replace(u'|', u'/').replace(u'[', u'(').replace(u']', u')');
    return squeeze(text);
}

// From "lunch on 12 May at 3 pm" the time takes "at 3 pm" and gives "3pm", the date takes "on 12
// May" and gives "12 May", and the rest is "lunch". Only the first time and the first date are
// taken; a part that is not found stays empty.
When takeWhen(const QString& text)
{
    static const QRegularExpression time(
        u"(?:\\b(?:at|by|from)\\s+)?\\b(\\d{1,2}(?::\\d{2})?\\s*(?:am|pm)|\\d{1,2}:\\d{2})\\b"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression date(
        u"(?:\\b(?:on|by|for|due|this|to)\\s+)?\\b(today|tonight|tomorrow|next week|"
        u"(?:next\\s+)?(?:"_s
            + weekdays + u")|(\\d{1,2})(?:st|nd|rd|th)?\\s+("_s + months + u")|("_s + months
            + u")\\s+(\\d{1,2})(?:st|nd|rd|th)?|\\d{1,2}/\\d{1,2})\\b"_s,
        QRegularExpression::CaseInsensitiveOption);
    When when;
    when.rest = text;
    if (const QRegularExpressionMatch match = time.match(when.rest); match.hasMatch()) {
        when.time = match.captured(1).remove(u' ');
        when.rest.remove(match.capturedStart(), match.capturedLength());
    }
    if (const QRegularExpressionMatch match = date.match(when.rest); match.hasMatch()) {
        // Day and month are put together afresh, without the ordinal ending and with one space, as
        // readsAsDate() expects: "May  5th" becomes "May 5".
        if (match.hasCaptured(2))
            when.date = match.captured(2) + u' ' + match.captured(3);
        else if (match.hasCaptured(4))
            when.date = match.captured(4) + u' ' + match.captured(5);
        else
            when.date = match.captured(1);
        if (when.date.compare(u"tonight"_s, Qt::CaseInsensitive) == 0)
            when.date = u"today"_s;
        when.rest.remove(match.capturedStart(), match.capturedLength());
    }
    // A small word the patterns did not take along would be left hanging: "lunch for 3pm" leaves
    // "lunch for", which becomes "lunch".
    when.rest = dropEnding(squeeze(when.rest), {"on"_L1, "at"_L1, "by"_L1, "for"_L1, "to"_L1});
    return when;
}

namespace {

// A day of a month in a leap year: 29 February is a date, 31 February none.
bool isDayOfMonth(int month, int day)
{
    return QDate(2000, month, day).isValid();
}

// Rejects only what has the shape of a date but is no day of the calendar, such as "31 Feb".
// Months are compared by their first three letters, so "Sept" and "September" both count as "sep".
bool readsAsDate(const QString& date)
{
    static const QRegularExpression dayMonth(u"^(\\d{1,2}) ([a-z]{3})"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression monthDay(u"^([a-z]{3})[a-z]* (\\d{1,2})$"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression slashed(u"^(\\d{1,2})/(\\d{1,2})$"_s);
    static const QStringList monthNames{u"jan"_s, u"feb"_s, u"mar"_s, u"apr"_s, u"may"_s, u"jun"_s,
                                        u"jul"_s, u"aug"_s, u"sep"_s, u"oct"_s, u"nov"_s, u"dec"_s};
    if (const QRegularExpressionMatch m = slashed.match(date); m.hasMatch()) {
        const int first = m.capturedView(1).toInt();
        const int second = m.capturedView(2).toInt();
        // Either order will do, as the user's is not known here: "31/12" and "12/31" both pass,
        // "13/13" does not.
        return isDayOfMonth(second, first) || isDayOfMonth(first, second);
    }
    QRegularExpressionMatch m = dayMonth.match(date);
    int dayGroup = 1;
    int monthGroup = 2;
    if (!m.hasMatch()) {
        m = monthDay.match(date);
        // monthDay captures the month first, so the group numbers change places with it.
        std::swap(dayGroup, monthGroup);
    }
    if (!m.hasMatch())
        return true; // a day word: today, tomorrow, next week, a weekday
    // An unknown month gives -1 from indexOf() and so 0 here, which the next line turns down.
    const int month = int(monthNames.indexOf(m.captured(monthGroup).toLower())) + 1;
    return month > 0 && isDayOfMonth(month, m.capturedView(dayGroup).toInt());
}

// The app's clock reading: "pm" anywhere moves an hour under 12 on, "12am" is midnight.
bool readsAsTime(const QString& time)
{
    static const QRegularExpression clock(u"^(\\d{1,2})(?::(\\d{2}))?(am|pm)?$"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = clock.match(time);
    if (!m.hasMatch())
        return false;
    int hour = m.capturedView(1).toInt();
    const int minute = m.hasCaptured(2) ? m.capturedView(2).toInt() : 0;
    const QString half = m.captured(3).toLower();
    if (half == u"pm" && hour < 12)
        hour += 12;
    else if (half == u"am" && hour == 12)
        hour = 0;
    // "12am" arrives as 0 and "12pm" as 12; "24:00" and "10:75" are refused.
    return hour <= 23 && minute <= 59;
}

} // namespace

// An empty result means that each part is either absent or readable. When both are wrong, only the
// date is reported.
QString unreadable(const When& when)
{
    if (!when.date.isEmpty() && !readsAsDate(when.date))
        return u"I couldn't read the date \""_s + tagField(when.date) + u'"';
    if (!when.time.isEmpty() && !readsAsTime(when.time))
        return u"I couldn't read the time \""_s + tagField(when.time) + u'"';
    return {};
}

// Writes out a figure ending in "k" and keeps whatever stands before its digits: "£2k" becomes
// "£2000". A figure with commas, such as "1,500k", does not fit the pattern and is returned as it
// came.
QString amountWritten(const QString& text, bool thousands)
{
    if (!thousands)
        return text;
    static const QRegularExpression plain(u"^(\\D*?)(\\d+)(?:\\.(\\d+))?k$"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch())
        return text;
    // The point moves three places: "2.25" thousand is "2250", "1.2345" is "1234.5".
    const QString fraction = m.captured(3);
    QString whole = m.captured(2) + fraction.left(3).leftJustified(3, u'0');
    const QString rest = fraction.mid(3);
    // "0.5k" gives "0" and "500", joined as "0500", and loses its leading zero here. The size test
    // keeps one digit, so "0k" ends as "0".
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    return m.captured(1) + whole + (rest.isEmpty() ? QString() : u'.' + rest);
}

// Finds the figures in order, each with the positions of its first and last word, so that one
// spread over several words can be handled as a unit. From "£12 500" split in two comes one figure
// covering both words.
QList<Figure> figuresIn(const QStringList& words)
{
    // A sign of any currency, so that the app, which knows the user's, can refuse another.
    static const QRegularExpression number(
        u"^((?:[CA]\\$|\\p{Sc})?)(\\d(?:[\\d.,]*\\d)?(k)?)[.,]?$"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression sign(u"^(?:[CA]\\$|\\p{Sc})$"_s,
                                         QRegularExpression::UseUnicodePropertiesOption);
    // Exactly three digits, so "£12 500" is joined while "£12 50" is not.
    static const QRegularExpression group(u"^\\d{3}(?:\\.\\d+)?[.,]?$"_s);
    QList<Figure> figures;
    for (qsizetype i = 0; i < words.size(); ++i) {
        Figure figure{i, i, {}, false};
        QString word = words.at(i);
        // "£ 500": the sign and its number, apart.
        if (sign.match(word).hasMatch() && i + 1 < words.size()) {
            word += words.at(i + 1);
            figure.last = i + 1;
        }
        const QRegularExpressionMatch m = number.match(word);
        // When a sign is followed by no number, only the sign is passed over; the next word is
        // still read by itself.
        if (!m.hasMatch())
            continue;
        figure.marked = !m.capturedView(1).isEmpty();
        // As written: "£ 500" keeps its blank, which the app reads past.
        const QString lead = figure.last > i ? words.at(i) + u' ' : m.captured(1);
        figure.written = amountWritten(lead + m.captured(2), m.hasCaptured(3));
        // Only a figure with a currency sign takes in the next group. Without one, "12 500" may be
        // two separate numbers and stays two figures.
        if (figure.marked && figure.last + 1 < words.size()
            && group.match(words.at(figure.last + 1)).hasMatch()) {
            ++figure.last;
            QString rest = words.at(figure.last);
            if (rest.endsWith(u'.') || rest.endsWith(u','))
                rest.chop(1);
            figure.written += u' ' + rest;
        }
        figures.append(figure);
        // Jumps over the words already used, or the "500" of "£ 500" would be listed a second
        // time.
        i = figure.last;
    }
    return figures;
}

// Matches terms only at the very end of the text. The whole match includes a comma or semicolon
// before them, while group 1 holds the terms alone: ", net 30" captures "net 30".
const QRegularExpression& termsPattern()
{
    static const QRegularExpression terms(
        u"[,;]?\\s*\\b((?:due\\s+)?(?:on|upon)\\s+receipt|(?:due\\s+)?immediately|net[\\s-]?\\d+|"
        u"(?:due\\s+in|due|in|within)\\s+\\d+\\s+days?|\\d+\\s+days?)\\s*$"_s,
        QRegularExpression::CaseInsensitiveOption);
    return terms;
}

// Tests the text piece by piece between blanks, commas and brackets, and returns the place of the
// first address in the original text, or a default Span when there is none.
Span findEmail(const QString& text)
{
    const auto separates = [](QChar c) {
        return c.isSpace() || c == u',' || c == u'(' || c == u')' || c == u'<' || c == u'>';
    };
    const auto isAsciiLetter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    for (qsizetype begin = 0; begin < text.size();) {
        qsizetype end = begin;
        while (end < text.size() && !separates(text.at(end)))
            ++end;
        qsizetype first = begin;
        while (first < end && !text.at(first).isLetterOrNumber())
            ++first;
        qsizetype last = end;
        // An address has to end in an ASCII letter, so a closing full stop, quote or digit is left
        // outside the span.
        while (last > first && !isAsciiLetter(text.at(last - 1)))
            --last;
        const QStringView word = QStringView(text).sliced(first, last - first);
        const qsizetype at = word.indexOf(u'@');
        const qsizetype dot = word.lastIndexOf(u'.');
        // There must be exactly one "@" with something before it, at least one character between
        // it and the last dot, and two or more ASCII letters after that dot.
        if (at > 0 && word.indexOf(u'@', at + 1) < 0 && dot > at + 1 && word.size() - dot > 2
            && std::all_of(word.begin() + dot + 1, word.end(), isAsciiLetter))
            return {first, last - first};
        begin = end + 1;
    }
    return {};
}

} // namespace WrenOfflineText
