#include "assistant/TextFolding.h"

#include "models/Graphemes.h"

#include <QChar>

namespace TextFolding {

namespace {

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
            if (QChar::category(c) != QChar::Mark_NonSpacing)
                out += QStringView(decomposed).mid(start, next - start);
        });
    }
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

} // namespace TextFolding
