#pragma once

#include "names/CodePoints.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

// Text rules shared by the assistant's parsers and matchers. Each trim names exactly which
// characters it removes; QString::trimmed() matches neither of them.
namespace TextFolding {

using CodePoints::forEachCodePoint;

// Tab or a space separator (Unicode Zs): white space without line breaks.
bool isSpaceOrTab(char32_t c);
// isSpaceOrTab, line and paragraph separators, and the control line breaks
// (U+000A to U+000D, U+0085).
bool isWhitespaceOrNewline(char32_t c);

QString trimSpacesAndTabs(QStringView text);
QString trimWhitespaceAndNewlines(QStringView text);

// The pieces between runs of white space and line breaks, empty pieces dropped.
QStringList splitOnWhitespace(QStringView text);
// splitOnWhitespace joined by single spaces.
QString collapseWhitespace(QStringView text);

struct FoldOptions
{
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
    bool widthInsensitive = false;
};

// Folds text so that comparisons ignore what the flags name: letter case (case folding),
// diacritics (canonical decomposition with the non-spacing marks dropped) and width
// (full-width and half-width forms become their ordinary forms). The result is NFC.
QString fold(QStringView text, FoldOptions options);

// User-perceived characters (grapheme clusters).
qsizetype graphemeCount(QStringView text);
// The first count grapheme clusters of text (all of it when it has fewer).
QString leftGraphemes(QStringView text, qsizetype count);
// text without its last count grapheme clusters (empty when it has no more than that).
QString chopGraphemes(QStringView text, qsizetype count);

// User data on its way to the assistant, with the reply-tag syntax made inert ("[" and "]"
// become parentheses, "|" a slash), so that text quoted back can never act as a tag.
QString inertTags(QString text);

// The one form in which text quoted back is compared with the data sent: letter case and width
// folded, every bracket as "(" or ")" ("[", "［", "【" alike), "|" as "/", quotes and blanks
// dropped, and fields left empty at the end of a tag ("| ]") dropped.
QString quotedForm(QStringView text);

} // namespace TextFolding
