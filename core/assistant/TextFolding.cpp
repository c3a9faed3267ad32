#include "TextFolding.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace TextFolding {

namespace {

template <typename Pred> QString trimBy(QStringView text, Pred isTrimmed)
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

// Boundaries of the grapheme clusters of text, starting with 0 and ending with its size.
QList<qsizetype> graphemeBoundaries(QStringView text)
{
    QList<qsizetype> out{0};
    if (text.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        out.append(next);
    }
    if (out.last() != text.size())
        out.append(text.size());
    return out;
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
    return graphemeBoundaries(text).size() - 1;
}

QString leftGraphemes(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    if (count >= bounds.size() - 1)
        return text.toString();
    return text.left(bounds.at(count)).toString();
}

QString chopGraphemes(QStringView text, qsizetype count)
{
    if (count <= 0)
        return text.toString();
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    const qsizetype clusters = bounds.size() - 1;
    if (count >= clusters)
        return {};
    return text.left(bounds.at(clusters - count)).toString();
}

} // namespace TextFolding
