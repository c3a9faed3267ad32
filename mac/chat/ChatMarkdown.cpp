#include "chat/ChatMarkdown.h"

#include <QTextDocument>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool isAsciiPunctuation(QChar c)
{
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

void appendEscaped(QString& out, QChar c)
{
    switch (c.unicode()) {
    case u'<':
        out += u"&lt;"_s;
        break;
    case u'>':
        out += u"&gt;"_s;
        break;
    case u'&':
        out += u"&amp;"_s;
        break;
    case u'"':
        out += u"&quot;"_s;
        break;
    default:
        out += c;
    }
}

// The delimiters that open and close emphasis, doubles first.
struct Delimiter
{
    QChar c;
    int width;
};
constexpr std::array<Delimiter, 5> delimiters{
    {{u'*', 2}, {u'_', 2}, {u'~', 2}, {u'*', 1}, {u'_', 1}}};

// Replies come from outside, so no arrangement of delimiters may make rendering slow: one scan
// first finds the escapes, the code spans, the bracket and parenthesis pairs and every place a
// delimiter could close, and the parse then only reads those tables. Each character is parsed
// at one level, a link's target is read only for a link made, and the levels, whose text is
// copied into the level above, are capped.
class InlineParser
{
public:
    InlineParser(const QString& text, const QColor& linkColor)
        : m_text(text)
        , m_size(text.size())
        , m_linkColor(linkColor.name())
        , m_inert(std::size_t(m_size), false)
        , m_codeClose(std::size_t(m_size), -1)
        , m_pair(std::size_t(m_size), -1)
        , m_nextBlank(std::size_t(m_size) + 1, m_size)
    {
        scanEscapesAndCode();
        scanPairs();
        scanClosers();
        scanBlanks();
    }

    qsizetype work() const { return m_work; }

    QString parse(qsizetype from, qsizetype to, int depth = 0)
    {
        QString out;
        qsizetype i = from;
        while (i < to) {
            ++m_work;
            const QChar c = m_text.at(i);
            if (c == u'\\' && i + 1 < to && m_inert[std::size_t(i)]) {
                appendEscaped(out, m_text.at(i + 1));
                i += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype run = codeRun(i, to);
                const qsizetype end = m_codeClose[std::size_t(i)];
                if (end > 0 && end + run <= to) {
                    m_work += end - i;
                    out += u"<code>"_s + m_text.mid(i + run, end - i - run).toHtmlEscaped()
                           + u"</code>"_s;
                    i = end + run;
                } else {
                    out += QStringView(m_text).mid(i, run);
                    i += run;
                }
                continue;
            }
            if (depth < 8) {
                if (c == u'[') {
                    if (qsizetype next = link(i, to, depth, out); next > 0) {
                        i = next;
                        continue;
                    }
                }
                if ((c == u'*' || c == u'_' || c == u'~') && i + 1 < to && m_text.at(i + 1) == c) {
                    if (qsizetype end = closing(i, to, c, 2); end > 0) {
                        const QString tag = c == u'~' ? u"s"_s : u"b"_s;
                        out +=
                            u'<' + tag + u'>' + parse(i + 2, end, depth + 1) + u"</"_s + tag + u'>';
                        i = end + 2;
                        continue;
                    }
                }
                if ((c == u'*' || c == u'_') && !(i + 1 < to && m_text.at(i + 1) == c)) {
                    if (qsizetype end = closing(i, to, c, 1); end > 0) {
                        out += u"<i>"_s + parse(i + 1, end, depth + 1) + u"</i>"_s;
                        i = end + 1;
                        continue;
                    }
                }
            }
            appendEscaped(out, c);
            ++i;
        }
        // A nested level's text is copied into its parent's.
        if (depth > 0)
            m_work += out.size();
        return out;
    }

private:
    qsizetype codeRun(qsizetype at, qsizetype to)
    {
        qsizetype run = 0;
        while (at + run < to && m_text.at(at + run) == u'`')
            ++run, ++m_work;
        return run;
    }

    // A backslash before punctuation makes that character text; a run of backticks opens a
    // code span when a later run of as many closes it, and the span's content is text.
    void scanEscapesAndCode()
    {
        // Every maximal run of backticks, by length, in order.
        std::map<qsizetype, std::vector<qsizetype>> runs;
        for (qsizetype i = 0; i < m_size;) {
            ++m_work;
            const qsizetype run = codeRun(i, m_size);
            if (run > 0) {
                runs[run].push_back(i);
                i += run;
            } else {
                ++i;
            }
        }
        for (qsizetype i = 0; i < m_size;) {
            ++m_work;
            const QChar c = m_text.at(i);
            if (c == u'\\' && i + 1 < m_size && isAsciiPunctuation(m_text.at(i + 1))) {
                m_inert[std::size_t(i)] = m_inert[std::size_t(i + 1)] = true;
                i += 2;
                continue;
            }
            if (c != u'`') {
                ++i;
                continue;
            }
            const qsizetype run = codeRun(i, m_size);
            qsizetype close = -1;
            if (auto found = runs.find(run); found != runs.end()) {
                const std::vector<qsizetype>& starts = found->second;
                auto next = std::upper_bound(starts.begin(), starts.end(), i + run - 1);
                if (next != starts.end())
                    close = *next;
            }
            const qsizetype end = close < 0 ? i + run : close + run;
            m_work += end - i;
            std::fill(m_inert.begin() + i, m_inert.begin() + end, true);
            if (close >= 0)
                m_codeClose[std::size_t(i)] = close;
            i = end;
        }
    }

    // Brackets and parentheses outside code and escapes pair up as nested.
    void scanPairs()
    {
        std::vector<qsizetype> brackets;
        std::vector<qsizetype> parentheses;
        for (qsizetype i = 0; i < m_size; ++i) {
            ++m_work;
            if (m_inert[std::size_t(i)])
                continue;
            const QChar c = m_text.at(i);
            std::vector<qsizetype>* open = c == u'[' || c == u']'   ? &brackets
                                           : c == u'(' || c == u')' ? &parentheses
                                                                    : nullptr;
            if (!open)
                continue;
            if (c == u'[' || c == u'(') {
                open->push_back(i);
            } else if (!open->empty()) {
                m_pair[std::size_t(open->back())] = i;
                open->pop_back();
            }
        }
    }

    // Where each delimiter could close: outside code and escapes, after a character that is
    // not a space, a single one not half of a double, and an underscore not inside a word.
    void scanClosers()
    {
        for (std::size_t k = 0; k < delimiters.size(); ++k) {
            const auto [c, width] = delimiters[k];
            for (qsizetype j = 1; j + width <= m_size; ++j) {
                ++m_work;
                if (m_text.at(j) != c || m_inert[std::size_t(j)] || m_text.at(j - 1).isSpace())
                    continue;
                if (width == 2 && m_text.at(j + 1) != c)
                    continue;
                if (width == 1 && j + 1 < m_size && m_text.at(j + 1) == c)
                    continue;
                if (c == u'_' && j + width < m_size && m_text.at(j + width).isLetterOrNumber())
                    continue;
                m_closers[k].push_back(j);
            }
        }
    }

    // Where the next space or newline is, from each place: a link refused for one in its
    // target is refused without reading the target, which may hold the next link's.
    void scanBlanks()
    {
        for (qsizetype i = m_size - 1; i >= 0; --i) {
            ++m_work;
            const QChar c = m_text.at(i);
            m_nextBlank[std::size_t(i)] =
                c == u' ' || c == u'\n' ? i : m_nextBlank[std::size_t(i + 1)];
        }
    }

    // The closing delimiter matching the one at `at`, or 0. Underscores inside a word
    // (snake_case) are not emphasis.
    qsizetype closing(qsizetype at, qsizetype to, QChar c, int width)
    {
        // A search of a sorted table: one step, as a lookup.
        ++m_work;
        if (at + width >= m_size || m_text.at(at + width).isSpace())
            return 0;
        if (c == u'_' && at > 0 && m_text.at(at - 1).isLetterOrNumber())
            return 0;
        std::size_t k = 0;
        while (delimiters[k].c != c || delimiters[k].width != width)
            ++k;
        const std::vector<qsizetype>& closers = m_closers[k];
        auto next = std::lower_bound(closers.begin(), closers.end(), at + width + 1);
        if (next == closers.end() || *next + width > to)
            return 0;
        return *next;
    }

    // [text](url): the link's text is formatted; an unsafe target leaves only the text.
    qsizetype link(qsizetype at, qsizetype to, int depth, QString& out)
    {
        const qsizetype close = m_pair[std::size_t(at)];
        if (close < 0 || close + 1 >= to || m_text.at(close + 1) != u'(')
            return 0;
        // The destination may hold balanced parentheses.
        const qsizetype end = m_pair[std::size_t(close + 1)];
        if (end < 0 || end >= to)
            return 0;
        // Trimmed as QString::trimmed() does. Each run of white space read here follows one
        // opening parenthesis or precedes one closing, so it is read once.
        qsizetype first = close + 2;
        qsizetype last = end;
        while (first < last && m_text.at(first).isSpace())
            ++first, ++m_work;
        while (last > first && m_text.at(last - 1).isSpace())
            --last, ++m_work;
        if (first == last || m_nextBlank[std::size_t(first)] < last)
            return 0;
        // Read only for a link that is made: the parse goes on past its end.
        m_work += last - first;
        const QString target = m_text.mid(first, last - first);
        const QString label = parse(at + 1, close, depth + 1);
        const QUrl url(target, QUrl::StrictMode);
        if (url.isValid() && ChatMarkdown::isOpenableLink(url)) {
            out += u"<a href=\""_s + url.toString(QUrl::FullyEncoded).toHtmlEscaped()
                   + u"\" style=\"color:%1; text-decoration:none\">"_s.arg(m_linkColor) + label
                   + u"</a>"_s;
        } else {
            out += label;
        }
        return end + 1;
    }

    const QString& m_text;
    const qsizetype m_size;
    const QString m_linkColor;
    // Characters that are text whatever they are: escapes, code spans and unmatched backticks.
    std::vector<bool> m_inert;
    // At a code span's opening run: where its closing run starts.
    std::vector<qsizetype> m_codeClose;
    // At an opening bracket or parenthesis: its partner.
    std::vector<qsizetype> m_pair;
    // From each place, the next space or newline; the size for none.
    std::vector<qsizetype> m_nextBlank;
    std::array<std::vector<qsizetype>, delimiters.size()> m_closers;
    qsizetype m_work = 0;
};

} // namespace

namespace ChatMarkdown {

QString toHtml(const QString& markdown, const QColor& linkColor, qsizetype* work)
{
    InlineParser parser(markdown, linkColor);
    QString html = parser.parse(0, markdown.size());
    if (work)
        *work = parser.work();
    return html;
}

QString toPlainText(const QString& markdown)
{
    QTextDocument document;
    document.setHtml(u"<div style=\"white-space:pre-wrap\">"_s + toHtml(markdown, QColor())
                     + u"</div>"_s);
    return document.toPlainText();
}

bool isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto"_s)
        return !url.path().isEmpty();
    return (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

} // namespace ChatMarkdown
