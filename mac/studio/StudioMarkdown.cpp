/*
 * Splits a document into lines, finds each line's kind from its leading marker, and turns inline
 * markup into styled spans. parse() does the first two steps; inlineSpans() is a separate entry
 * that gives its text to a fresh InlineParser. That parser reads left to right and builds a flat
 * list of nodes, while its stacks of emphasis delimiters and open brackets point to nodes by
 * index. Emphasis is paired when a link closes and again at the end of the text, after which the
 * nodes are merged into spans. Markers without a partner stay in their nodes as literal text.
 */
#include "studio/StudioMarkdown.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace StudioMarkdown {

namespace {

bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Separator_Space takes in the no-break space and the other Unicode spaces, but not the line and
// paragraph separators, which have categories of their own.
bool isLineSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

// The text after the last break is always appended, so there is at least one entry: empty content
// gives one empty line, and "a\n" gives "a" and "".
QStringList splitLines(QStringView content)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (isLineBreak(content.at(i).unicode())) {
            lines.append(content.mid(start, i - start).toString());
            start = i + 1;
        }
    }
    lines.append(content.mid(start).toString());
    return lines;
}

// The result is a view into the caller's characters and must not outlive them. A line of spaces
// only gives an empty view.
QStringView trimmedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isLineSpace(line.at(start)))
        ++start;
    while (end > start && isLineSpace(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

// Markers are looked for in the trimmed line, so indentation does not change the kind. Trimming
// also takes the space off a marker with nothing after it: "# " is read as a paragraph, and "- [x]
// " as a bullet with the text "[x]".
Line classify(QStringView line)
{
    const QStringView t = trimmedLine(line);
    struct Prefix
    {
        QStringView marker;
        LineKind kind;
    };
    // Longer markers first: "### " before "# ", checklists before bullets.
    static constexpr std::array<Prefix, 8> prefixes{{
        {u"### ", LineKind::heading3},
        {u"## ", LineKind::heading2},
        {u"# ", LineKind::heading1},
        {u"- [x] ", LineKind::doneItem},
        {u"- [X] ", LineKind::doneItem},
        {u"- [ ] ", LineKind::openItem},
        {u"- ", LineKind::bullet},
        {u"\u2022 ", LineKind::bullet},
    }};
    if (t.isEmpty())
        return {LineKind::blank, {}};
    // Exactly three hyphens make a divider; "----" falls through to a paragraph.
    if (t == u"---")
        return {LineKind::divider, {}};
    for (const Prefix& p : prefixes) {
        if (t.startsWith(p.marker))
            return {p.kind, t.mid(p.marker.size()).toString()};
    }
    if (t.startsWith(u"> "))
        return {LineKind::quote, t.mid(2).toString()};
    return {LineKind::paragraph, line.toString()};
}

// Gives one Line per piece, blank ones included, so an index here is also the index in
// splitLines(content).
QList<Line> parse(QStringView content)
{
    QList<Line> lines;
    const QStringList pieces = splitLines(content);
    lines.reserve(pieces.size());
    for (const QString& piece : pieces)
        lines.append(classify(piece));
    return lines;
}

QString spansText(const QList<Span>& spans)
{
    QString text;
    for (const Span& span : spans)
        text += span.text;
    return text;
}

// A relative target has no scheme and is refused, as are "https:" without a host and "mailto:"
// without an address.
bool isOpenableLink(const QString& target)
{
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto"_s)
        return !url.path().isEmpty();
    return (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

namespace {

// The inline parser: CommonMark's delimiter-stack algorithm over a flat list of nodes. Styles
// are recorded as ranges over node indices and summed once at the end, so deep nesting costs
// no more than flat text.
class InlineParser
{
public:
    // Only the view is kept, so the text must stay alive until run() returns. The members are not
    // reset between runs: use one parser for one text, once.
    explicit InlineParser(QStringView text)
        : m_s(text)
    {}

    QList<Span> run();
    qsizetype work() const { return m_work; }

private:
    struct Node
    {
        QString text;
        quint8 style = 0; // code only; the rest comes from the ranges
        // An index into m_links, -1 outside links. All the nodes of one link share the index.
        int link = -1;
    };
    // An entry of the delimiter stack, a list linked through indices into m_delims. Removed
    // entries are unlinked but stay in the vector, so indices held elsewhere, such as
    // Bracket::delimiterTop, remain valid.
    struct Delimiter
    {
        int node;
        char16_t ch;
        int count;
        // The run's length as written. count shrinks as markers are used up, but the rule of three
        // in processEmphasis() needs the first length.
        int original;
        bool canOpen;
        bool canClose;
        int prev;
        int next;
        bool removed = false;
    };
    struct Bracket
    {
        int node;
        int delimiterTop; // last delimiter before the bracket, -1 for none
    };

    // Code spans find their closer through the runs of each length, scanned once.
    struct BacktickRuns
    {
        // Start positions by run length, in ascending order.
        QHash<int, std::vector<qsizetype>> starts;
        // By run length, the index of the first start that has not been passed yet.
        QHash<int, size_t> cursor;
    };

    static bool isPunctuation(QChar c) { return c.isPunct() || c.isSymbol(); }
    // What a backslash escapes: every ASCII punctuation character, "`", "~", "<" and "$" too
    // (Qt files those under symbols, not punctuation).
    static bool isEscapable(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`')
               || (u >= u'{' && u <= u'~');
    }
    static QString unescaped(QStringView text);
    // Positions outside the text read as a space, so a delimiter at either end of the text counts
    // as standing next to whitespace.
    QChar at(qsizetype i) const { return i >= 0 && i < m_s.size() ? m_s.at(i) : QChar(u' '); }

    void addText(QStringView text);
    int addNode(const QString& text);
    void scanBacktickRuns();
    qsizetype codeSpan(qsizetype i);
    qsizetype delimiterRun(qsizetype i);
    qsizetype closeBracket(qsizetype i);
    qsizetype autolink(qsizetype i);
    // Length of "(destination)" at i, 0 when there is none.
    qsizetype linkTail(qsizetype i, QString& destination) const;
    void processEmphasis(int bottom);
    void removeDelimiter(int d);
    void markRange(int firstNode, int endNode, quint8 style);

    QStringView m_s;
    std::vector<Node> m_nodes;
    std::vector<Delimiter> m_delims;
    int m_top = -1; // the newest delimiter on the stack
    std::vector<Bracket> m_brackets;
    // Brackets below this index are inactive: a link was made after they opened.
    size_t m_activeFrom = 0;
    QStringList m_links;
    BacktickRuns m_runs;
    bool m_runsScanned = false;
    // Style ranges: [first, end) of node indices.
    struct Range
    {
        int first;
        int end;
        quint8 style;
    };
    std::vector<Range> m_ranges;
    // Mutable because linkTail() is const and still counts its steps.
    mutable qsizetype m_work = 0;
};

int InlineParser::addNode(const QString& text)
{
    m_nodes.push_back(Node{text, 0, -1});
    return int(m_nodes.size()) - 1;
}

void InlineParser::addText(QStringView text)
{
    if (text.isEmpty())
        return;
    // Runs of plain text join their predecessor while it is plain text too.
    if (!m_nodes.empty()) {
        Node& last = m_nodes.back();
        // A node that is still a live delimiter or an open bracket must hold its marker alone:
        // processEmphasis() chops used markers off the end of the text, and closeBracket() clears
        // the whole node. Text joined to it would be lost.
        const bool lastIsDelimiter =
            m_top >= 0 && m_delims[size_t(m_top)].node == int(m_nodes.size()) - 1;
        const bool lastIsBracket =
            !m_brackets.empty() && m_brackets.back().node == int(m_nodes.size()) - 1;
        if (last.style == 0 && last.link < 0 && !lastIsDelimiter && !lastIsBracket) {
            last.text += text;
            return;
        }
    }
    addNode(text.toString());
}

void InlineParser::scanBacktickRuns()
{
    m_runsScanned = true;
    for (qsizetype i = 0; i < m_s.size();) {
        ++m_work;
        if (m_s.at(i) != u'`') {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < m_s.size() && m_s.at(j) == u'`')
            ++j, ++m_work;
        m_runs.starts[int(j - i)].push_back(i);
        i = j;
    }
}

// Looks for the next run of exactly the same length as the one at i and returns the position after
// it. In "`a``b`" the runs start at 0, 2 and 5 with lengths 1, 2 and 1, so the span closes at 5
// and holds "a``b". Backslashes inside are kept as written.
qsizetype InlineParser::codeSpan(qsizetype i)
{
    if (!m_runsScanned)
        scanBacktickRuns();
    qsizetype j = i;
    while (j < m_s.size() && m_s.at(j) == u'`')
        ++j, ++m_work;
    const int length = int(j - i);
    auto found = m_runs.starts.find(length);
    size_t& cursor = m_runs.cursor[length];
    qsizetype closer = -1;
    if (found != m_runs.starts.end()) {
        const std::vector<qsizetype>& starts = found.value();
        // The cursor only moves forward, which is right because run() calls this with growing
        // positions: a start at or before i can't close a later span either.
        while (cursor < starts.size() && starts[cursor] <= i)
            ++cursor, ++m_work;
        if (cursor < starts.size())
            closer = starts[cursor];
    }
    // Without a closer the backticks are literal, and parsing goes on right behind them, so markup
    // further on still works.
    if (closer < 0) {
        addText(m_s.mid(i, length));
        return j;
    }
    QString content = m_s.mid(j, closer - j).toString();
    // One space is taken off each side, so that "`` `a` ``" can show a code span that begins and
    // ends with a backtick. Content of nothing but whitespace is left alone.
    if (content.size() >= 2 && content.front() == u' ' && content.back() == u' '
        && content.trimmed().size() > 0)
        content = content.mid(1, content.size() - 2);
    const int node = addNode(content);
    m_nodes[size_t(node)].style = Span::code;
    return closer + length;
}

// Adds the run as a node of its own and puts it on the stack if it can open or close emphasis. The
// characters on either side decide that; the pairing comes later, in processEmphasis().
qsizetype InlineParser::delimiterRun(qsizetype i)
{
    const char16_t ch = m_s.at(i).unicode();
    qsizetype j = i;
    while (j < m_s.size() && m_s.at(j) == ch)
        ++j, ++m_work;
    const int count = int(j - i);
    if (ch == u'~' && count > 2) {
        addText(m_s.mid(i, count));
        return j;
    }
    const QChar before = at(i - 1);
    const QChar after = at(j);
    // A run leans on the text after it when no space follows. If punctuation follows, there must
    // also be a space or punctuation before the run. rightFlanking is the mirror image.
    const bool leftFlanking =
        !after.isSpace() && (!isPunctuation(after) || before.isSpace() || isPunctuation(before));
    const bool rightFlanking =
        !before.isSpace() && (!isPunctuation(before) || after.isSpace() || isPunctuation(after));
    bool canOpen = leftFlanking;
    bool canClose = rightFlanking;
    // Underscores inside words must stay literal. In "snake_case" the run flanks both ways with
    // letters around it, so it can neither open nor close, while an asterisk in the same place
    // could do both.
    if (ch == u'_') {
        canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
        canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
    }
    const int node = addNode(QString(count, QChar(ch)));
    if (!canOpen && !canClose)
        return j;
    m_delims.push_back(Delimiter{node, ch, count, count, canOpen, canClose, m_top, -1});
    const int d = int(m_delims.size()) - 1;
    if (m_top >= 0)
        m_delims[size_t(m_top)].next = d;
    m_top = d;
    return j;
}

// Unlinks the entry but leaves its own prev and next untouched. A second call does nothing.
void InlineParser::removeDelimiter(int d)
{
    Delimiter& del = m_delims[size_t(d)];
    if (del.removed)
        return;
    del.removed = true;
    if (del.prev >= 0)
        m_delims[size_t(del.prev)].next = del.next;
    if (del.next >= 0)
        m_delims[size_t(del.next)].prev = del.prev;
    if (m_top == d)
        m_top = del.prev;
}

void InlineParser::markRange(int firstNode, int endNode, quint8 style)
{
    if (firstNode < endNode)
        m_ranges.push_back(Range{firstNode, endNode, style});
}

// Pairs the delimiters above bottom, an index into m_delims or -1 for the whole stack, and leaves
// the stack cut back to bottom. It walks the closers from oldest to newest and searches backwards
// from each for the nearest fitting opener, so inner pairs are made before outer ones.
void InlineParser::processEmphasis(int bottom)
{
    // openersBottom[type][closer can open][original length % 3]
    std::array<std::array<std::array<int, 3>, 2>, 3> openersBottom{};
    for (auto& a : openersBottom)
        for (auto& b : a)
            b.fill(bottom);
    auto typeOf = [](char16_t ch) {
        return ch == u'*' ? 0 : ch == u'_' ? 1 : 2;
    };

    // The first delimiter above bottom.
    int closer = m_top == bottom ? -1 : m_top;
    while (closer >= 0 && m_delims[size_t(closer)].prev != bottom)
        closer = m_delims[size_t(closer)].prev, ++m_work;

    while (closer >= 0) {
        ++m_work;
        Delimiter& c = m_delims[size_t(closer)];
        if (!c.canClose) {
            closer = c.next;
            continue;
        }
        // Remembers how far down a search for this sort of closer has already failed, so that
        // later closers of the same sort do not search the same openers again.
        int& floor = openersBottom[size_t(typeOf(c.ch))][c.canOpen ? 1 : 0][size_t(c.original % 3)];
        int opener = c.prev;
        bool found = false;
        while (opener >= 0 && opener != bottom && opener != floor) {
            ++m_work;
            const Delimiter& o = m_delims[size_t(opener)];
            if (o.ch == c.ch && o.canOpen) {
                // Tildes pair only with a run of equal length: "~a~~" has no strikethrough.
                if (c.ch == u'~') {
                    found = o.count == c.count;
                } else {
                    // The rule of three: if either run could both open and close, their first
                    // lengths must not add up to a multiple of 3, unless both are multiples
                    // themselves. In "*a**b*" the middle run fits neither neighbour (1 + 2 = 3),
                    // so the outer asterisks pair and "a**b" is emphasized.
                    const bool oddMatch = (o.canClose || c.canOpen)
                                          && (o.original + c.original) % 3 == 0
                                          && !(o.original % 3 == 0 && c.original % 3 == 0);
                    found = !oddMatch;
                }
                if (found)
                    break;
            }
            opener = o.prev;
        }
        if (!found) {
            const int next = c.next;
            floor = c.prev;
            // A run that found no opener may still open emphasis for a later closer, so it leaves
            // the stack only if it can't.
            if (!c.canOpen)
                removeDelimiter(closer);
            closer = next;
            continue;
        }
        Delimiter& o = m_delims[size_t(opener)];
        // Two markers are used when both runs have them, otherwise one. "***a***" first makes a
        // strong pair with 2 from each side, then the same closer comes round again and makes an
        // emphasis pair with the 1 left.
        const int use = c.ch == u'~' ? c.count : (c.count >= 2 && o.count >= 2 ? 2 : 1);
        const quint8 style = c.ch == u'~' ? Span::strike : use == 2 ? Span::strong : Span::emphasis;
        o.count -= use;
        c.count -= use;
        // Used markers vanish from the shown text and the rest stay literal: "**a*" shows a plain
        // "*" before the emphasized "a".
        m_nodes[size_t(o.node)].text.chop(use);
        m_nodes[size_t(c.node)].text.chop(use);
        markRange(o.node + 1, c.node, style);
        // Delimiters between the pair can no longer match anything.
        for (int d = c.prev; d >= 0 && d != opener;) {
            ++m_work;
            const int prev = m_delims[size_t(d)].prev;
            removeDelimiter(d);
            d = prev;
        }
        if (o.count == 0)
            removeDelimiter(opener);
        // A closer with markers left stays current and looks for another opener in the next round.
        if (c.count == 0) {
            const int next = c.next;
            removeDelimiter(closer);
            closer = next;
        }
    }
    while (m_top >= 0 && m_top != bottom)
        removeDelimiter(m_top), ++m_work;
}

// Drops a backslash only before ASCII punctuation; in "\a" or at the end of the text it stays.
QString InlineParser::unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text.at(k) == u'\\' && k + 1 < text.size() && isEscapable(text.at(k + 1)))
            ++k;
        out.append(text.at(k));
    }
    return out;
}

// Reads a destination in angle brackets, which may hold spaces, or a bare one, which ends at
// whitespace. Only spaces and tabs may stand between it and the closing parenthesis, so a link
// with a title is not recognized. "()" is accepted with an empty destination and returns 2. The
// caller may use destination only if the result is not 0.
qsizetype InlineParser::linkTail(qsizetype i, QString& destination) const
{
    // Long targets are not links; the cap keeps a run of unclosed brackets linear.
    constexpr qsizetype maxDestination = 2048;
    if (at(i) != u'(' || i >= m_s.size())
        return 0;
    qsizetype j = i + 1;
    while (j < m_s.size() && (m_s.at(j) == u' ' || m_s.at(j) == u'\t'))
        ++j, ++m_work;
    const qsizetype start = j;
    if (j < m_s.size() && m_s.at(j) == u'<') {
        ++j;
        while (j < m_s.size() && m_s.at(j) != u'>' && m_s.at(j) != u'<'
               && j - start < maxDestination) {
            // Steps over the escaped character, so "\>" does not end the destination. This can
            // carry j past the end of the text, which the check after the loop catches.
            if (m_s.at(j) == u'\\')
                ++j;
            ++j, ++m_work;
        }
        if (j >= m_s.size() || m_s.at(j) != u'>')
            return 0;
        destination = unescaped(m_s.mid(start + 1, j - start - 1));
        ++j;
    } else {
        // Balanced parentheses belong to a bare destination: "(a(b)c)" gives "a(b)c" and the
        // length 7, since only a ")" at depth 0 ends it.
        int depth = 0;
        while (j < m_s.size() && j - start < maxDestination) {
            const QChar c = m_s.at(j);
            if (c.isSpace() || c.unicode() < 0x20)
                break;
            if (c == u'\\' && j + 1 < m_s.size() && isEscapable(m_s.at(j + 1))) {
                j += 2, ++m_work;
                continue;
            }
            if (c == u'(') {
                if (++depth > 32)
                    return 0;
            } else if (c == u')') {
                if (depth == 0)
                    break;
                --depth;
            }
            ++j, ++m_work;
        }
        if (depth != 0)
            return 0;
        destination = unescaped(m_s.mid(start, j - start));
    }
    while (j < m_s.size() && (m_s.at(j) == u' ' || m_s.at(j) == u'\t'))
        ++j, ++m_work;
    if (j >= m_s.size() || m_s.at(j) != u')')
        return 0;
    return j + 1 - i;
}

// Matches "]" with the newest open bracket and makes a link if that bracket is active and a
// destination follows. Otherwise both brackets stay as text, and the bracket is off the stack
// either way.
qsizetype InlineParser::closeBracket(qsizetype i)
{
    if (m_brackets.empty()) {
        addText(u"]");
        return i + 1;
    }
    const Bracket opener = m_brackets.back();
    m_brackets.pop_back();
    // After the pop, the size is the index the bracket had. In "[a [b](u) c](v)" the inner link
    // sets m_activeFrom to 1, so the outer bracket, at index 0, is inactive and its "(v)" stays
    // text.
    const bool active = m_brackets.size() >= m_activeFrom;
    m_activeFrom = std::min(m_activeFrom, m_brackets.size());
    QString destination;
    const qsizetype tail = active ? linkTail(i + 1, destination) : 0;
    if (tail == 0) {
        addText(u"]");
        return i + 1;
    }
    // Emphasis inside the link text is settled before the link is made, and its leftover
    // delimiters leave the stack. In "*a [b*](u)" the inner asterisk therefore can't pair with the
    // one outside.
    processEmphasis(opener.delimiterTop);
    m_links.append(destination);
    const int link = int(m_links.size()) - 1;
    m_nodes[size_t(opener.node)].text.clear();
    // Each node is linked once at most: the brackets that could enclose it become inactive.
    for (size_t n = size_t(opener.node) + 1; n < m_nodes.size(); ++n)
        m_nodes[n].link = link, ++m_work;
    // No links inside links: every bracket still open becomes inactive, in one step.
    m_activeFrom = m_brackets.size();
    // The next text must not join the link's last node.
    addNode(QString());
    return i + 1 + tail;
}

// Reads "<...>" as a link if the inside starts with a URI scheme or is an email address, which
// gets "mailto:" in front. The shown text is the inside as written, without unescaping. On failure
// only the "<" is consumed and the rest is parsed as usual.
qsizetype InlineParser::autolink(qsizetype i)
{
    qsizetype j = i + 1;
    while (j < m_s.size() && m_s.at(j) != u'>' && m_s.at(j) != u'<' && !m_s.at(j).isSpace()
           && m_s.at(j).unicode() >= 0x20)
        ++j, ++m_work;
    if (j >= m_s.size() || m_s.at(j) != u'>') {
        addText(u"<");
        return i + 1;
    }
    const QString inner = m_s.mid(i + 1, j - i - 1).toString();
    // Static, so each pattern is built once for all parsers. This one checks only the scheme, 2 to
    // 32 characters and a colon, and accepts whatever follows.
    static const QRegularExpression uri(u"^[A-Za-z][A-Za-z0-9+.\\-]{1,31}:"_s);
    static const QRegularExpression email(
        u"^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?"
        u"(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?)*$"_s);
    QString target;
    if (uri.match(inner).hasMatch())
        target = inner;
    else if (email.match(inner).hasMatch())
        target = u"mailto:"_s + inner;
    if (target.isEmpty()) {
        addText(u"<");
        return i + 1;
    }
    m_links.append(target);
    const int node = addNode(inner);
    m_nodes[size_t(node)].link = int(m_links.size()) - 1;
    addNode(QString());
    return j + 1;
}

QList<Span> InlineParser::run()
{
    qsizetype i = 0;
    qsizetype textStart = 0;
    auto flush = [&](qsizetype end) {
        addText(m_s.mid(textStart, end - textStart));
    };
    while (i < m_s.size()) {
        ++m_work;
        const QChar c = m_s.at(i);
        const char16_t u = c.unicode();
        if (u != u'\\' && u != u'`' && u != u'*' && u != u'_' && u != u'~' && u != u'[' && u != u']'
            && u != u'<') {
            ++i;
            continue;
        }
        // Pending plain text must become a node before the marker is handled, because ranges and
        // links go by the order of the nodes.
        flush(i);
        if (u == u'\\') {
            if (i + 1 < m_s.size() && isEscapable(m_s.at(i + 1))) {
                addText(m_s.mid(i + 1, 1));
                i += 2;
            } else {
                addText(u"\\");
                ++i;
            }
        } else if (u == u'`') {
            i = codeSpan(i);
        } else if (u == u'*' || u == u'_' || u == u'~') {
            i = delimiterRun(i);
        } else if (u == u'[') {
            const int node = addNode(u"["_s);
            m_brackets.push_back(Bracket{node, m_top});
            ++i;
        } else if (u == u']') {
            i = closeBracket(i);
        } else {
            i = autolink(i);
        }
        textStart = i;
    }
    flush(i);
    // Pairs what is left outside links. It must come before the summing below, which reads the
    // finished ranges and the chopped texts.
    processEmphasis(-1);

    // Sum the style ranges over the nodes: +1 where a range starts, -1 where it ends.
    const size_t n = m_nodes.size();
    // In "**a*b*c**" the nodes 0 to 6 give strong [1, 6) and emphasis [3, 4). The running sums
    // make "a" and "c" strong, and "b" both strong and emphasized.
    std::vector<std::array<int, 3>> delta(n + 1, {0, 0, 0});
    for (const Range& r : m_ranges) {
        ++m_work;
        const size_t k = r.style == Span::strong ? 0 : r.style == Span::emphasis ? 1 : 2;
        delta[size_t(r.first)][k] += 1;
        delta[size_t(r.end)][k] -= 1;
    }
    QList<Span> spans;
    std::array<int, 3> depth{0, 0, 0};
    for (size_t k = 0; k < n; ++k) {
        ++m_work;
        for (size_t s = 0; s < 3; ++s)
            depth[s] += delta[k][s];
        const Node& node = m_nodes[k];
        // Used-up markers, cleared brackets and separator nodes are empty. The depths are updated
        // before this skip, since a range may start or end at such a node.
        if (node.text.isEmpty())
            continue;
        quint8 style = node.style;
        if (depth[0] > 0)
            style |= Span::strong;
        if (depth[1] > 0)
            style |= Span::emphasis;
        if (depth[2] > 0)
            style |= Span::strike;
        const QString link = node.link >= 0 ? m_links.at(node.link) : QString();
        if (!spans.isEmpty() && spans.back().style == style && spans.back().link == link)
            spans.back().text += node.text;
        else
            spans.append(Span{node.text, style, link});
    }
    return spans;
}

} // namespace

// The count replaces the value in work and is not added to it. The spans hold their own strings,
// so they may outlive text.
QList<Span> inlineSpans(QStringView text, qsizetype* work)
{
    InlineParser parser(text);
    QList<Span> spans = parser.run();
    if (work)
        *work = parser.work();
    return spans;
}

} // namespace StudioMarkdown
