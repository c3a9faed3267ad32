#include "names/WrenNameForm.h"

#include "names/CodePoints.h"

#include <QChar>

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

} // namespace

QString of(QStringView name)
{
    QString spaced;
    spaced.reserve(name.size());
    bool pendingSpace = false;
    forEachCodePoint(name, [&](char32_t c, qsizetype start, qsizetype next) {
        if (QChar::category(c) == QChar::Other_Format)
            return;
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
        else
            spaced += name.sliced(start, next - start);
    });
    // Composing first lets the folding see whole letters; folding can leave a decomposed pair.
    return normalized(normalized(spaced, QString::NormalizationForm_C).toCaseFolded(),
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
        else if (rest.startsWith(u"inv-") || rest.startsWith(u"no."))
            rest = rest.mid(rest.startsWith(u"inv-") ? 4 : 3);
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
