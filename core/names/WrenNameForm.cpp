#include "names/WrenNameForm.h"

#include "names/CodePoints.h"

#include <QChar>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace WrenNameForm {

namespace {

using CodePoints::forEachCodePoint;
using CodePoints::isLetterMarkOrNumber;

bool isWhite(char32_t c)
{
    if (c == U'\t' || (c >= U'\n' && c <= U'\r') || c == 0x85)
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

// Characters that show nothing by themselves and may be dropped anywhere: format characters,
// variation selectors, the Hangul fillers and the like.
bool isInvisible(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format
           || u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// What a person can see: a letter, digit, symbol or punctuation mark. Marks alone, blanks and
// invisible characters are no name.
bool isVisible(char32_t c)
{
    if (isInvisible(c))
        return false;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// Full case folding, as Unicode's CaseFolding.txt gives it: "ß" is "ss", "ﬁ" is "fi". The dot
// that "İ" folds to beside its "i" is the small letter's own dot, so "İstanbul" is "istanbul".
QString caseFolded(const QString& text)
{
    if (text.isEmpty())
        return text;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = int32_t(text.size());
    QString folded(text.size() * 3 + 1, Qt::Uninitialized);
    UErrorCode error = U_ZERO_ERROR;
    int32_t size = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()),
                                 source, length, U_FOLD_CASE_DEFAULT, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        folded.resize(size);
        error = U_ZERO_ERROR;
        size = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()),
                             source, length, U_FOLD_CASE_DEFAULT, &error);
    }
    if (U_FAILURE(error))
        return text.toCaseFolded();
    folded.truncate(size);
    for (qsizetype at = folded.indexOf(u"i\u0307"); at >= 0; at = folded.indexOf(u"i\u0307", at))
        folded.remove(++at, 1);
    return folded;
}

bool isMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
           || category == QChar::Mark_Enclosing;
}

// A code point that normalization never joins to what comes before it: a starter that is no
// second half of a composition (marks, and Hangul's vowel and final jamo, are).
bool startsAfresh(char32_t c)
{
    if (c < 0x80)
        return true;
    if (QChar::combiningClass(c) != 0 || isMark(c))
        return false;
    return !((c >= 0x1161 && c <= 0x1175) || (c >= 0x11A8 && c <= 0x11C2));
}

// Qt normalizes a string in time that grows with the square of what it decomposes, so the text
// goes in short pieces cut where normalization cannot reach across. A run of more than 30 marks
// is cut as the stream-safe format cuts it; such a stack is no name anyone types.
QString normalized(QStringView text, QString::NormalizationForm form)
{
    constexpr qsizetype piece = 64;
    constexpr qsizetype pieceAtMost = 256;
    constexpr int marksAtMost = 30;
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    int marks = 0;
    forEachCodePoint(text, [&](char32_t c, qsizetype at, qsizetype) {
        marks = QChar::combiningClass(c) != 0 ? marks + 1 : 0;
        const qsizetype length = at - start;
        if (length > 0
            && ((length >= piece && startsAfresh(c)) || marks > marksAtMost
                || length >= pieceAtMost)) {
            out += text.sliced(start, length).toString().normalized(form);
            start = at;
            marks = std::min(marks, 1);
        }
    });
    out += text.sliced(start).toString().normalized(form);
    return out;
}

// The code point that ends just before `at`, or the one that starts there.
char32_t codePointBefore(QStringView text, qsizetype at)
{
    const char16_t last = text[at - 1].unicode();
    if (QChar::isLowSurrogate(last) && at >= 2 && QChar::isHighSurrogate(text[at - 2].unicode()))
        return QChar::surrogateToUcs4(text[at - 2].unicode(), last);
    return last;
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    const char16_t first = text[at].unicode();
    if (QChar::isHighSurrogate(first) && at + 1 < text.size()
        && QChar::isLowSurrogate(text[at + 1].unicode()))
        return QChar::surrogateToUcs4(first, text[at + 1].unicode());
    return first;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The apostrophes and dashes a keyboard or a word processor types for "'" and "-".
bool isApostrophe(char32_t c)
{
    return c == U'\u2018' || c == U'\u2019' || c == U'\u201B' || c == U'\u02BC' || c == U'\u2032'
           || c == U'\uFF07';
}

bool isDash(char32_t c)
{
    return (c >= U'\u2010' && c <= U'\u2015') || c == U'\u2212' || c == U'\uFE63' || c == U'\uFF0D';
}

} // namespace

QString of(QStringView name)
{
    QString spaced;
    spaced.reserve(name.size());
    bool pendingSpace = false;
    bool seen = false;
    forEachCodePoint(name, [&](char32_t c, qsizetype start, qsizetype next) {
        if (isInvisible(c))
            return;
        seen = seen || isVisible(c);
        if (isWhite(c)) {
            pendingSpace = !spaced.isEmpty();
            return;
        }
        if (pendingSpace)
            spaced += u' ';
        pendingSpace = false;
        if (c == U'[')
            spaced += u'(';
        else if (c == U']')
            spaced += u')';
        else if (c == U'|')
            spaced += u'/';
        else if (isApostrophe(c))
            spaced += u'\'';
        else if (isDash(c))
            spaced += u'-';
        else
            spaced += name.sliced(start, next - start);
    });
    // A name with nothing a person can see has no form at all.
    if (!seen)
        return QString();
    // Composing first lets the folding see whole letters; folding can leave a decomposed pair.
    return normalized(caseFolded(normalized(spaced, QString::NormalizationForm_C)),
                      QString::NormalizationForm_C);
}

QString withoutMarks(QStringView form)
{
    const QString decomposed = normalized(form, QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    forEachCodePoint(decomposed, [&](char32_t c, qsizetype start, qsizetype next) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
            bare += QStringView(decomposed).sliced(start, next - start);
    });
    return normalized(bare, QString::NormalizationForm_C);
}

bool isBlank(QStringView name)
{
    return of(name).isEmpty();
}

bool containsWords(QStringView name, QStringView text)
{
    if (text.isEmpty())
        return false;
    for (qsizetype at = name.indexOf(text); at >= 0; at = name.indexOf(text, at + 1)) {
        const qsizetype end = at + text.size();
        const bool startsWord = at == 0 || !isLetterMarkOrNumber(codePointBefore(name, at))
                                || !isLetterMarkOrNumber(codePointAt(text, 0));
        const bool endsWord = end == name.size() || !isLetterMarkOrNumber(codePointAt(name, end))
                              || !isLetterMarkOrNumber(codePointBefore(text, text.size()));
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

bool isNumber(QStringView text)
{
    const QString key = of(text);
    return !key.isEmpty() && std::all_of(key.cbegin(), key.cend(), isDigit);
}

std::optional<QString> unquoted(QStringView form)
{
    static constexpr std::pair<char16_t, char16_t> quotes[] = {
        {u'"', u'"'}, {u'\'', u'\''}, {u'\u201C', u'\u201D'}, {u'\u2018', u'\u2019'}};
    if (form.size() < 2)
        return std::nullopt;
    for (const auto& [opening, closing] : quotes) {
        if (form.front() == opening && form.back() == closing)
            return of(form.sliced(1, form.size() - 2));
    }
    return std::nullopt;
}

Matches match(const QStringList& names, QStringView text)
{
    Matches found;
    QString key = of(text);
    if (key.isEmpty())
        return found;
    QStringList forms;
    forms.reserve(names.size());
    for (const QString& name : names)
        forms.append(of(name));
    if (const std::optional<QString> inner = unquoted(key); inner && !forms.contains(key))
        key = *inner;
    if (key.isEmpty())
        return found;
    const auto collect = [&](Step step, auto&& fits) {
        for (qsizetype i = 0; i < forms.size(); ++i) {
            if (fits(forms.at(i)))
                found.indices.append(i);
        }
        if (!found.indices.isEmpty())
            found.step = step;
        return !found.indices.isEmpty();
    };
    if (collect(Step::equal, [&](const QString& form) { return form == key; }))
        return found;
    const QString bare = withoutMarks(key);
    if (!bare.isEmpty() && collect(Step::equalWithoutMarks, [&](const QString& form) {
            return withoutMarks(form) == bare;
        }))
        return found;
    // "12" is no part of "Chase invoice 112", nor of "Invoice 12": a number names a record only
    // as its whole name.
    if (std::all_of(key.cbegin(), key.cend(), isDigit))
        return found;
    collect(Step::words, [&](const QString& form) { return containsWords(form, key); });
    return found;
}

InvoiceNumber invoiceNumber(QStringView text)
{
    const QString key = of(text);
    QStringView rest = key;
    while (true) {
        if (rest.startsWith(u'#') || rest.startsWith(u' '))
            rest = rest.mid(1);
        else if (rest.startsWith(u"invoice"))
            rest = rest.mid(7);
        else if (rest.startsWith(u"inv-"))
            rest = rest.mid(4);
        else if (rest.startsWith(u"inv") || rest.startsWith(u"no."))
            rest = rest.mid(3);
        else
            break;
    }
    InvoiceNumber number;
    if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), isDigit))
        return number;
    number.spelled = true;
    while (rest.size() > 1 && rest.front() == u'0')
        rest = rest.mid(1);
    bool ok = false;
    const qint64 value = rest.toLongLong(&ok);
    if (ok)
        number.value = value;
    return number;
}

std::optional<InvoiceLabel> invoiceLabel(QStringView text)
{
    const QString key = of(text);
    if (!key.endsWith(u')'))
        return std::nullopt;
    const qsizetype open = key.indexOf(u" ("_s);
    if (open < 0)
        return std::nullopt;
    const InvoiceNumber number = invoiceNumber(QStringView(key).left(open));
    if (!number.spelled)
        return std::nullopt;
    return InvoiceLabel{number, key.sliced(open + 2, key.size() - open - 3)};
}

} // namespace WrenNameForm
