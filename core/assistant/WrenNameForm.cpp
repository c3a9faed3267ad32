/*
 * Brings names to a comparable form and searches one form for another at word edges. containsWords
 * compares exactly, so both its arguments must already have gone through of().
 */
#include "assistant/WrenNameForm.h"

#include "assistant/TextFolding.h"
#include "models/Graphemes.h"

#include <QChar>

namespace WrenNameForm {

namespace {

// The code point that ends just before `at`, or the one that starts there.
char32_t codePointBefore(QStringView text, qsizetype at)
{
    // Needs at to be at least 1; both callers rule out 0 first.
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

} // namespace

QString of(QStringView name)
{
    QString spaced;
    spaced.reserve(name.size());
    bool pendingSpace = false;
    TextFolding::forEachCodePoint(name, [&](char32_t c, qsizetype start, qsizetype next) {
        // Skipped before the space test, so a zero-width space between two spaces does not split
        // the run.
        if (QChar::category(c) == QChar::Other_Format)
            return;
        if (TextFolding::isWhitespaceOrNewline(c)) {
            // A space is only noted here and written before the next visible character, so leading
            // and trailing ones vanish: "  Ana  Ltd " becomes "ana ltd".
            pendingSpace = !spaced.isEmpty();
            return;
        }
        if (pendingSpace)
            spaced += u' ';
        pendingSpace = false;
        spaced += name.mid(start, next - start);
    });
    // Composing first lets the folding see whole letters; folding can leave a decomposed pair.
    return spaced.normalized(QString::NormalizationForm_C)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

bool containsWords(QStringView name, QStringView text)
{
    if (text.isEmpty())
        return false;
    // Moves on by one after a failed match: "ann" in "joann ann" fails at 2, after the "o", and
    // succeeds at 6.
    for (qsizetype at = name.indexOf(text); at >= 0; at = name.indexOf(text, at + 1)) {
        const qsizetype end = at + text.size();
        // An edge matters only between two word characters, so "(old)" is found in "house(old)"
        // although a letter precedes it.
        const bool startsWord = at == 0
                                || !Graphemes::isLetterMarkOrNumber(codePointBefore(name, at))
                                || !Graphemes::isLetterMarkOrNumber(codePointAt(text, 0));
        const bool endsWord =
            end == name.size() || !Graphemes::isLetterMarkOrNumber(codePointAt(name, end))
            || !Graphemes::isLetterMarkOrNumber(codePointBefore(text, text.size()));
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

} // namespace WrenNameForm
