/*
 * Trims, splits and folds text by code point, so that a character held in two UTF-16 units is
 * classified and copied whole. The two trims share trimBy and differ only in their test, and
 * quotedForm builds on fold before it unifies brackets, bars and quotes. The strings returned are
 * copies, so an input view need only live for the call.
 */
#include "assistant/TextFolding.h"

#include "models/Graphemes.h"

using namespace Qt::StringLiterals;

#include <QChar>
#include <QRegularExpression>

namespace TextFolding {

namespace {

// One pass: begin is fixed at the first character to keep and end moves past each one kept, so
// blanks inside survive. "  a b " gives begin 2 and end 5, hence "a b".
template <typename Pred>
QString trimBy(QStringView text, Pred isTrimmed)
{
    qsizetype begin = -1;
    qsizetype end = 0;
    forEachCodePoint(text, [&](char32_t c, qsizetype start, qsizetype next) {
        if (isTrimmed(c))
            return;
        if (begin < 0)
            begin = start;
        end = next;
    });
    if (begin < 0)
        return {};
    return text.mid(begin, end - begin).toString();
}

} // namespace

bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isWhitespaceOrNewline(char32_t c)
{
    if (isSpaceOrTab(c))
        return true;
    // The range also takes in vertical tab and form feed. These and U+0085 are control characters,
    // which the category test below does not cover.
    if ((c >= U'\n' && c <= U'\r') || c == 0x85)
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

QString trimSpacesAndTabs(QStringView text)
{
    return trimBy(text, isSpaceOrTab);
}

QString trimWhitespaceAndNewlines(QStringView text)
{
    return trimBy(text, isWhitespaceOrNewline);
}

QStringList splitOnWhitespace(QStringView text)
{
    QStringList out;
    qsizetype pieceStart = -1;
    forEachCodePoint(text, [&](char32_t c, qsizetype start, qsizetype) {
        if (isWhitespaceOrNewline(c)) {
            if (pieceStart >= 0)
                out.append(text.mid(pieceStart, start - pieceStart).toString());
            pieceStart = -1;
        } else if (pieceStart < 0) {
            pieceStart = start;
        }
    });
    if (pieceStart >= 0)
        out.append(text.mid(pieceStart).toString());
    return out;
}

QString collapseWhitespace(QStringView text)
{
    return splitOnWhitespace(text).join(u' ');
}

QString fold(QStringView text, FoldOptions options)
{
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, qsizetype start, qsizetype next) {
        if (options.widthInsensitive) {
            const QChar::Decomposition tag = QChar::decompositionTag(c);
            if (tag == QChar::Wide || tag == QChar::Narrow) {
                out += QChar::decomposition(c);
                return;
            }
        }
        out += text.mid(start, next - start);
    });
    if (options.caseInsensitive)
        out = out.toCaseFolded();
    if (options.diacriticInsensitive) {
        const QString decomposed = out.normalized(QString::NormalizationForm_D);
        out.clear();
        forEachCodePoint(decomposed, [&](char32_t c, qsizetype start, qsizetype next) {
            // "é" is now "e" and a mark, of which only the "e" is kept. A letter without a
            // canonical decomposition, such as "ø", passes unchanged.
            if (QChar::category(c) != QChar::Mark_NonSpacing)
                out += QStringView(decomposed).mid(start, next - start);
        });
    }
    // Needed after the width step too: a half-width katakana letter and its voiced mark come out
    // as two characters, and are joined here if marks were kept.
    return out.normalized(QString::NormalizationForm_C);
}

qsizetype graphemeCount(QStringView text)
{
    return Graphemes::count(text);
}

QString leftGraphemes(QStringView text, qsizetype count)
{
    return Graphemes::left(text, count);
}

QString chopGraphemes(QStringView text, qsizetype count)
{
    return Graphemes::chop(text, count);
}

QString inertTags(QString text)
{
    text.replace(u'[', u'(').replace(u']', u')').replace(u'|', u'/');
    return text;
}

QString quotedForm(QStringView text)
{
    // Diacritics are kept, so "café" and "cafe" remain different texts.
    const QString folded = fold(text, {true, false, true});
    QString out;
    out.reserve(folded.size());
    forEachCodePoint(folded, [&](char32_t c, qsizetype start, qsizetype next) {
        if (isWhitespaceOrNewline(c))
            return;
        switch (QChar::category(c)) {
        case QChar::Punctuation_Open:
            out += u'(';
            return;
        case QChar::Punctuation_Close:
            out += u')';
            return;
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
            return;
        default:
            break;
        }
        // Straight quotes, the backtick and the acute accent are not in the quote categories
        // dropped above.
        if (c == U'"' || c == U'\'' || c == U'`' || c == U'\u00B4')
            return;
        if (c == U'|' || c == U'\u00A6')
            out += u'/';
        else
            out += QStringView(folded).sliced(start, next - start);
    });
    // A field left empty at the end of a tag is no field: "(x:a/)" is "(x:a)".
    static const QRegularExpression emptyFields(u"/+\\)"_s);
    // Runs last, since the slash and the bracket touch only once blanks are gone: "[A:b | | ]" is
    // "(a:b//)" by now and ends as "(a:b)".
    out.replace(emptyFields, u")"_s);
    return out;
}

} // namespace TextFolding
