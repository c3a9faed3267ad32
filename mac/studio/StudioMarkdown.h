#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The Studio's line notation as the read view draws it: each line's kind by its leading
// characters, and the inline emphasis inside a line. Both run in time linear in their input.
namespace StudioMarkdown {

enum class LineKind
{
    blank,
    divider,
    heading1,
    heading2,
    heading3,
    doneItem,
    openItem,
    bullet,
    quote,
    paragraph,
};

struct Line
{
    LineKind kind = LineKind::blank;
    // What the line shows after its marker; the untrimmed line for a paragraph.
    QString text;

    bool operator==(const Line&) const = default;
};

// Splits at every line break character (LF, VT, FF, CR, NEL, LS, PS); a CR LF pair gives an
// empty line between its neighbours, and empty pieces are kept.
QStringList splitLines(QStringView content);
// Tabs and space separators at both ends; line breaks never occur inside a line.
QStringView trimmedLine(QStringView line);
Line classify(QStringView line);
QList<Line> parse(QStringView content);

// One run of inline text with a single style.
struct Span
{
    enum Style : quint8
    {
        plain = 0,
        strong = 1,
        emphasis = 2,
        code = 4,
        strike = 8,
    };

    QString text;
    quint8 style = plain;
    // The link's target as written; empty outside links.
    QString link;

    bool operator==(const Span&) const = default;
};

// The line read as inline-only markdown: emphasis and strong emphasis ("*", "_"), code
// spans, strikethrough ("~", "~~"), links and autolinks, backslash escapes. Whitespace is kept
// as written and block syntax is never read. Adjacent runs of the same style are merged.
// With work, also the parser's steps over the text, its stacks and its nodes: a measure of
// its cost that no clock disturbs.
QList<Span> inlineSpans(QStringView text, qsizetype* work = nullptr);
// The spans' text joined: what the line reads as.
QString spansText(const QList<Span>& spans);

// Whether a link target may be opened: http, https and mailto only.
bool isOpenableLink(const QString& target);

} // namespace StudioMarkdown
