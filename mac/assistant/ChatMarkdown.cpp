/*
 * Turns a small subset of Markdown into HTML for chat messages, and into plain text by way of that
 * HTML. InlineParser scans left to right: at each special character it looks ahead for a matching
 * end, emits the tag and recurses into the inside, or else falls back to writing the character
 * itself. Text is HTML-escaped on its way out, so markup typed in a message shows as text. Link
 * targets pass isOpenableLink() before they become anchors.
 */
#include "assistant/ChatMarkdown.h"

#include "ui/MacThemeV2.h"

#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

bool isAsciiPunctuation(QChar c)
{
    // Both tests are needed, as Unicode classes characters such as + and $ as symbols, not
    // punctuation.
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

class InlineParser
{
public:
    explicit InlineParser(const QString& text)
        : m_text(text)
    {}

    // Formats the half-open range [from, to). Nested calls work on index ranges of the same
    // string, so the look-behind checks still see characters outside the range.
    QString parse(qsizetype from, qsizetype to, int depth = 0)
    {
        QString out;
        qsizetype i = from;
        while (i < to) {
            const QChar c = m_text.at(i);
            // A backslash before a letter is not an escape and is printed as it stands.
            if (c == u'\\' && i + 1 < to && isAsciiPunctuation(m_text.at(i + 1))) {
                out += QString(m_text.at(i + 1)).toHtmlEscaped();
                i += 2;
                continue;
            }
            if (c == u'`') {
                // The inside of a code span is escaped but not parsed. With no matching run, one
                // backtick is printed and the scan goes on, so two backticks, a and one backtick
                // give a literal backtick followed by a code span holding a.
                if (qsizetype end = codeEnd(i, to); end > 0) {
                    const qsizetype run = codeRun(i, to);
                    out += u"<code>"_s + m_text.mid(i + run, end - i - run).toHtmlEscaped()
                           + u"</code>"_s;
                    i = end + run;
                    continue;
                }
            }
            // Bounds the recursion. At depth 8 emphasis and links are left as literal text, while
            // escapes and code spans still work.
            if (depth < 8) {
                if (c == u'[') {
                    if (qsizetype next = link(i, to, depth, out); next > 0) {
                        i = next;
                        continue;
                    }
                }
                // Doubled delimiters are tried before single ones. A single ~ has no meaning and
                // is printed.
                if ((c == u'*' || c == u'_' || c == u'~') && i + 1 < to && m_text.at(i + 1) == c) {
                    const QString delimiter = QString(2, c);
                    if (qsizetype end = closing(i, to, delimiter); end > 0) {
                        const QString tag = c == u'~' ? u"s"_s : u"b"_s;
                        out +=
                            u'<' + tag + u'>' + parse(i + 2, end, depth + 1) + u"</"_s + tag + u'>';
                        i = end + 2;
                        continue;
                    }
                }
                if ((c == u'*' || c == u'_') && !(i + 1 < to && m_text.at(i + 1) == c)) {
                    if (qsizetype end = closing(i, to, QString(c)); end > 0) {
                        out += u"<i>"_s + parse(i + 1, end, depth + 1) + u"</i>"_s;
                        i = end + 1;
                        continue;
                    }
                }
            }
            out += QString(c).toHtmlEscaped();
            ++i;
        }
        return out;
    }

private:
    qsizetype codeRun(qsizetype at, qsizetype to) const
    {
        qsizetype run = 0;
        while (at + run < to && m_text.at(at + run) == u'`')
            ++run;
        return run;
    }

    // The start of the closing run of as many backticks, or 0.
    qsizetype codeEnd(qsizetype at, qsizetype to) const
    {
        const qsizetype run = codeRun(at, to);
        for (qsizetype j = at + run; j < to; ++j) {
            if (m_text.at(j) != u'`')
                continue;
            const qsizetype other = codeRun(j, to);
            if (other == run && j > at + run)
                return j;
            // Steps over a run of another length as a whole, so part of a longer run is never
            // taken as the end.
            j += other - 1;
        }
        return 0;
    }

    // Checks the character on the inner side of a delimiter: the one after an opening, the one
    // before a closing. It must exist and not be a space, which keeps "2 * 3 * 4" literal.
    bool flanks(qsizetype at, bool opening) const
    {
        const qsizetype neighbour = opening ? at : at - 1;
        if (neighbour < 0 || neighbour >= m_text.size())
            return false;
        return !m_text.at(neighbour).isSpace();
    }

    // The closing delimiter matching the one at `at`, or 0. Underscores inside a word
    // (snake_case) are not emphasis.
    qsizetype closing(qsizetype at, qsizetype to, const QString& delimiter) const
    {
        const qsizetype width = delimiter.size();
        if (!flanks(at + width, true))
            return 0;
        const bool underscore = delimiter.at(0) == u'_';
        if (underscore && at > 0 && m_text.at(at - 1).isLetterOrNumber())
            return 0;
        // Starting one past the first inner character means empty emphasis cannot match.
        for (qsizetype j = at + width + 1; j + width <= to; ++j) {
            if (m_text.at(j) == u'\\') {
                ++j;
                continue;
            }
            // Delimiters inside a code span do not count; the search resumes after the span.
            if (m_text.at(j) == u'`') {
                if (qsizetype end = codeEnd(j, to); end > 0) {
                    j = end + codeRun(end, to) - 1;
                    continue;
                }
            }
            if (QStringView(m_text).mid(j, width) != delimiter || !flanks(j, false))
                continue;
            // A single delimiter must not be half of a double one.
            if (width == 1 && j + 1 < to && m_text.at(j + 1) == delimiter.at(0))
                continue;
            if (underscore && j + width < m_text.size() && m_text.at(j + width).isLetterOrNumber())
                continue;
            return j;
        }
        return 0;
    }

    // [text](url): the link's text is formatted; an unsafe target leaves only the text.
    qsizetype link(qsizetype at, qsizetype to, int depth, QString& out)
    {
        // Counts inner brackets, so in "[a [b] c](url)" the label ends at the last bracket.
        int nesting = 0;
        qsizetype close = -1;
        for (qsizetype j = at + 1; j < to; ++j) {
            const QChar c = m_text.at(j);
            if (c == u'\\') {
                ++j;
            } else if (c == u'[') {
                ++nesting;
            } else if (c == u']') {
                if (nesting == 0) {
                    close = j;
                    break;
                }
                --nesting;
            }
        }
        if (close < 0 || close + 1 >= to || m_text.at(close + 1) != u'(')
            return 0;
        // The destination may hold balanced parentheses.
        qsizetype end = -1;
        int depthInside = 0;
        for (qsizetype j = close + 2; j < to; ++j) {
            if (m_text.at(j) == u'(') {
                ++depthInside;
            } else if (m_text.at(j) == u')') {
                if (depthInside == 0) {
                    end = j;
                    break;
                }
                --depthInside;
            }
        }
        if (end < 0)
            return 0;
        const QString target = m_text.mid(close + 2, end - close - 2).trimmed();
        // A target with a space or line break inside is no link, so the source text stays visible
        // as typed.
        if (target.isEmpty() || target.contains(u' ') || target.contains(u'\n'))
            return 0;
        const QString label = parse(at + 1, close, depth + 1);
        const QUrl url(target, QUrl::StrictMode);
        if (url.isValid() && ChatMarkdown::isOpenableLink(url)) {
            // The colour is filled in on the style literal alone, before the joining, so a percent
            // sequence such as %20 in the address or label is not mistaken for a placeholder.
            // Escaping after the URL encoding turns & into &amp; for the attribute.
            out += u"<a href=\""_s + url.toString(QUrl::FullyEncoded).toHtmlEscaped()
                   + u"\" style=\"color:%1; text-decoration:none\">"_s.arg(
                       ThemeV2::accent().light().name())
                   + label + u"</a>"_s;
        } else {
            out += label;
        }
        return end + 1;
    }

    const QString& m_text;
};

} // namespace

namespace ChatMarkdown {

QString toHtml(const QString& markdown)
{
    return InlineParser(markdown).parse(0, markdown.size());
}

// Going through the HTML keeps both outputs in step: "**Hi**" gives "Hi". Without pre-wrap the
// document would collapse line breaks and repeated spaces.
QString toPlainText(const QString& markdown)
{
    QTextDocument document;
    document.setHtml(u"<div style=\"white-space:pre-wrap\">"_s + toHtml(markdown) + u"</div>"_s);
    return document.toPlainText();
}

// Accepts web addresses with a host, and mailto, which carries its address in the path and has no
// host to test. Other schemes are refused, and link() then keeps the label alone.
bool isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto"_s)
        return !url.path().isEmpty();
    return (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

} // namespace ChatMarkdown
