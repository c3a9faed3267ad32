/*
 * Checks the markdown parser behind the read view without any widget. Text is split into lines,
 * classify() gives a line its kind and its text without the marker, and inlineSpans() turns such
 * text into styled runs; tables of examples fix the result of each step. The remaining tests feed
 * the inline parser long, awkward and random input, and judge its cost by the step count it
 * reports through an optional argument.
 */
#include "TestMain.h"

#include "studio/StudioMarkdown.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;
using namespace StudioMarkdown;
using K = LineKind;
using S = Span::Style;

// Test data columns store values through Qt's meta types, and lineKinds_data() has a column of
// this one.
Q_DECLARE_METATYPE(StudioMarkdown::LineKind)

// The read view's notation: line kinds by their markers, inline emphasis by CommonMark's
// rules, and both linear in their input however it is built.
class TestStudioMarkdown : public QObject
{
    Q_OBJECT

    // Parsing input(8n) takes well under 12 times the steps of input(n): 8 for a linear
    // parser, 64 for a quadratic one. Steps, not time, so that the machine does not count.
    static void expectLinear(const std::function<QString(int)>& input, int n)
    {
        // The input grows eightfold, and the limit of 12 sits between 8 and 64, with room for
        // fixed costs. A failed check returns from this function only, so a caller's later calls
        // still run.
        const QString small = input(n);
        const QString large = input(8 * n);
        qsizetype smallWork = 0;
        qsizetype largeWork = 0;
        // Reading the text back shows that the parser gave a result and did not keep its count low
        // by giving up.
        QVERIFY(!spansText(inlineSpans(small, &smallWork)).isEmpty());
        QVERIFY(!spansText(inlineSpans(large, &largeWork)).isEmpty());
        // At least one step per character: a counter that stayed at zero would pass the comparison
        // below.
        QVERIFY(smallWork >= small.size());
        QVERIFY2(largeWork < smallWork * 12,
                 qPrintable(u"%1 steps at %2 characters, %3 steps at %4"_s.arg(smallWork)
                                .arg(small.size())
                                .arg(largeWork)
                                .arg(large.size())));
    }

private slots:
    // Markers are looked for in the trimmed line, but a paragraph gives back its text untrimmed.
    // The rows come in pairs, a marker that counts and a near miss that stays a paragraph.
    void lineKinds_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<LineKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << u""_s << K::blank << u""_s;
        QTest::newRow("spaces and tabs") << u"  \t "_s << K::blank << u""_s;
        QTest::newRow("divider") << u"---"_s << K::divider << u""_s;
        QTest::newRow("padded divider") << u"  ---\t"_s << K::divider << u""_s;
        // A divider is exactly three dashes; neither a fourth dash nor another character will do.
        QTest::newRow("four dashes") << u"----"_s << K::paragraph << u"----"_s;
        QTest::newRow("three stars") << u"***"_s << K::paragraph << u"***"_s;
        QTest::newRow("h1") << u"# Title"_s << K::heading1 << u"Title"_s;
        QTest::newRow("h2") << u"## Part"_s << K::heading2 << u"Part"_s;
        // "###" also begins with "#", so a test for the shorter marker alone must not claim it.
        QTest::newRow("h3 before h1") << u"### Sub"_s << K::heading3 << u"Sub"_s;
        QTest::newRow("four hashes") << u"#### Deep"_s << K::paragraph << u"#### Deep"_s;
        QTest::newRow("hash tag") << u"#tag"_s << K::paragraph << u"#tag"_s;
        // The marker is the hash and one space. Of the three spaces here, two belong to the text.
        QTest::newRow("heading keeps inner spaces") << u"#   Wide"_s << K::heading1 << u"  Wide"_s;
        QTest::newRow("done lower") << u"- [x] Ship"_s << K::doneItem << u"Ship"_s;
        QTest::newRow("done upper") << u"- [X] Ship"_s << K::doneItem << u"Ship"_s;
        QTest::newRow("open") << u"- [ ] Draft"_s << K::openItem << u"Draft"_s;
        // Trimming takes the last space, and "- [ ]" lacks the space that ends the box marker. The
        // bullet marker still fits, so the box is left as its text.
        QTest::newRow("bare open box is a bullet") << u"- [ ] "_s << K::bullet << u"[ ]"_s;
        // Trimmed, this is a bare "-" with no space after it, so no marker matches and the line is
        // shown as typed, final space included.
        QTest::newRow("lone dash") << u"- "_s << K::paragraph << u"- "_s;
        QTest::newRow("lone hash") << u"# "_s << K::paragraph << u"# "_s;
        QTest::newRow("lone quote") << u"> "_s << K::paragraph << u"> "_s;
        QTest::newRow("bullet") << u"- item"_s << K::bullet << u"item"_s;
        QTest::newRow("dot bullet") << u"\u2022 item"_s << K::bullet << u"item"_s;
        QTest::newRow("dot word") << u"\u2022item"_s << K::paragraph << u"\u2022item"_s;
        QTest::newRow("dash word") << u"-item"_s << K::paragraph << u"-item"_s;
        QTest::newRow("indented bullet") << u"   - item"_s << K::bullet << u"item"_s;
        QTest::newRow("indented sentence keeps spaces")
            << u"   said so"_s << K::paragraph << u"   said so"_s;
        QTest::newRow("quote") << u"> wise"_s << K::quote << u"wise"_s;
        // Trimming covers Unicode spaces, so text pasted with a no-break space in front is still a
        // heading.
        QTest::newRow("no-break space trims") << u"\u00a0# T"_s << K::heading1 << u"T"_s;
    }
    void lineKinds()
    {
        QFETCH(QString, line);
        QFETCH(LineKind, kind);
        QFETCH(QString, text);
        const Line parsed = classify(line);
        QCOMPARE(parsed.kind, kind);
        QCOMPARE(parsed.text, text);
    }

    void splitting()
    {
        // Empty text is one empty line, not none.
        QCOMPARE(splitLines(u""_s), QStringList{u""_s});
        // Carriage return and line feed each end a line, so the pair leaves an empty line between
        // "a" and "b".
        QCOMPARE(splitLines(u"a\r\nb"_s), (QStringList{u"a"_s, u""_s, u"b"_s}));
        // The Unicode line and paragraph separators, next line, vertical tab and form feed break
        // lines too. One at the very end leaves an empty last line.
        QCOMPARE(splitLines(u"a\u2028b\u0085c\vd\fe\u2029"_s),
                 (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u""_s}));
        // The blank line in the middle is kept as a line of its own, so three come back.
        QCOMPARE(parse(u"# T\n\n- x"_s).size(), 3);
    }

    void inlineStyles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Span>>("spans");
        // Builds an expected run; the style defaults to plain and the link to none.
        auto sp = [](const QString& t, quint8 style = S::plain, const QString& link = {}) {
            return Span{t, style, link};
        };
        QTest::newRow("plain keeps spaces")
            << u"  two  spaces "_s << QList<Span>{sp(u"  two  spaces "_s)};
        QTest::newRow("strong") << u"a **b** c"_s
                                << QList<Span>{sp(u"a "_s), sp(u"b"_s, S::strong), sp(u" c"_s)};
        QTest::newRow("emphasis") << u"*it*"_s << QList<Span>{sp(u"it"_s, S::emphasis)};
        QTest::newRow("underscore") << u"_it_"_s << QList<Span>{sp(u"it"_s, S::emphasis)};
        // An underscore between letters is not emphasis. The result is one run, not three, so
        // neighbouring pieces of the same style must be joined.
        QTest::newRow("intraword underscore stays")
            << u"snake_case_name"_s << QList<Span>{sp(u"snake_case_name"_s)};
        QTest::newRow("both") << u"***both***"_s
                              << QList<Span>{sp(u"both"_s, S::strong | S::emphasis)};
        // Styles are bits that add up: inside both pairs of stars "b" is emphasis and strong, and
        // the text around it stays emphasis.
        QTest::newRow("nested") << u"*a **b** c*"_s
                                << QList<Span>{sp(u"a "_s, S::emphasis),
                                               sp(u"b"_s, S::emphasis | S::strong),
                                               sp(u" c"_s, S::emphasis)};
        QTest::newRow("code") << u"run `ls -la` now"_s
                              << QList<Span>{sp(u"run "_s), sp(u"ls -la"_s, S::code),
                                             sp(u" now"_s)};
        QTest::newRow("code hides stars") << u"`**x**`"_s << QList<Span>{sp(u"**x**"_s, S::code)};
        // A code run ends at as many backticks as it began with, so the single one inside is text.
        QTest::newRow("double backticks") << u"``a`b``"_s << QList<Span>{sp(u"a`b"_s, S::code)};
        QTest::newRow("code strips one space") << u"` a `"_s << QList<Span>{sp(u"a"_s, S::code)};
        QTest::newRow("strike") << u"~~old~~ new"_s
                                << QList<Span>{sp(u"old"_s, S::strike), sp(u" new"_s)};
        QTest::newRow("single tilde strike") << u"~old~"_s << QList<Span>{sp(u"old"_s, S::strike)};
        // One or two tildes strike text out, three do not, and then they are shown.
        QTest::newRow("three tildes stay") << u"~~~x~~~"_s << QList<Span>{sp(u"~~~x~~~"_s)};
        QTest::newRow("link") << u"see [site](https://example.com)."_s
                              << QList<Span>{sp(u"see "_s),
                                             sp(u"site"_s, S::plain, u"https://example.com"_s),
                                             sp(u"."_s)};
        // Style and link are kept apart in a run, so a link can be strong.
        QTest::newRow("strong link text") << u"[**b**](http://x.test)"_s
                                          << QList<Span>{sp(u"b"_s, S::strong, u"http://x.test"_s)};
        QTest::newRow("autolink") << u"<https://a.test/x>"_s
                                  << QList<Span>{sp(u"https://a.test/x"_s, S::plain,
                                                    u"https://a.test/x"_s)};
        // The address is shown as typed; "mailto:" is added to the link alone.
        QTest::newRow("email autolink")
            << u"<ada@example.com>"_s
            << QList<Span>{sp(u"ada@example.com"_s, S::plain, u"mailto:ada@example.com"_s)};
        QTest::newRow("not a link") << u"[a] (b)"_s << QList<Span>{sp(u"[a] (b)"_s)};
        QTest::newRow("escape") << u"\\*not\\*"_s << QList<Span>{sp(u"*not*"_s)};
        // Every ASCII punctuation character escapes, those Qt calls symbols too.
        QTest::newRow("escaped backticks")
            << u"\\`not code\\`"_s << QList<Span>{sp(u"`not code`"_s)};
        QTest::newRow("escaped tildes")
            << u"\\~not struck\\~"_s << QList<Span>{sp(u"~not struck~"_s)};
        QTest::newRow("escaped symbols")
            << u"\\<\\$\\+\\=\\>\\^\\|"_s << QList<Span>{sp(u"<$+=>^|"_s)};
        QTest::newRow("escaped autolink")
            << u"\\<https://a.test/x>"_s << QList<Span>{sp(u"<https://a.test/x>"_s)};
        QTest::newRow("other characters keep the backslash")
            << u"\\a \\\u00e9 \\\u2018"_s << QList<Span>{sp(u"\\a \\\u00e9 \\\u2018"_s)};
        // An escaped bracket does not end the destination, and the backslashes are removed from
        // the address.
        QTest::newRow("escapes in a destination")
            << u"[a](https://x.test/a\\_b\\)\\~c)"_s
            << QList<Span>{sp(u"a"_s, S::plain, u"https://x.test/a_b)~c"_s)};
        // Between angle brackets an escaped ">" does not close either, while "\q" keeps its
        // backslash because q is no punctuation.
        QTest::newRow("escapes in an angle destination")
            << u"[a](<https://x.test/a\\>b\\q>)"_s
            << QList<Span>{sp(u"a"_s, S::plain, u"https://x.test/a>b\\q"_s)};
        QTest::newRow("unbalanced shown as typed")
            << u"**bold *it"_s << QList<Span>{sp(u"**bold *it"_s)};
        QTest::newRow("unclosed code") << u"a `b"_s << QList<Span>{sp(u"a `b"_s)};
        QTest::newRow("lone less-than") << u"1 < 2"_s << QList<Span>{sp(u"1 < 2"_s)};
        // A star with a space after it cannot open emphasis, and one with a space before it cannot
        // close it.
        QTest::newRow("space inside stars") << u"* a *"_s << QList<Span>{sp(u"* a *"_s)};
    }
    void inlineStyles()
    {
        QFETCH(QString, text);
        QFETCH(QList<Span>, spans);
        QCOMPARE(inlineSpans(text), spans);
    }

    void openableLinks_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << u"https://example.com/a"_s << true;
        // Schemes are compared without regard to case.
        QTest::newRow("http upper") << u"HTTP://example.com"_s << true;
        QTest::newRow("mailto") << u"mailto:ada@example.com"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("relative") << u"notes/a.md"_s << false;
        QTest::newRow("custom scheme") << u"workloom://open"_s << false;
        // A web address needs a host, and three slashes leave it empty. A mailto link has none by
        // nature and passes.
        QTest::newRow("http without host") << u"http:///x"_s << false;
    }
    void openableLinks()
    {
        QFETCH(QString, target);
        QFETCH(bool, openable);
        QCOMPARE(isOpenableLink(target), openable);
    }

    // Runs built to make a naive parser rescan grow in cost with their length, not faster.
    void adversarialInputStaysLinear_data()
    {
        // A unit is repeated to the full length. Most leave markers open, so a parser that
        // searched ahead again for each one would take quadratic steps.
        QTest::addColumn<QString>("unit");
        QTest::newRow("openers") << u"*a "_s;
        QTest::newRow("nesting") << u"*a **b "_s;
        QTest::newRow("underscores") << u"_a __b "_s;
        QTest::newRow("backticks") << u"` `` ``` "_s;
        QTest::newRow("brackets") << u"[](x "_s;
        QTest::newRow("link heads") << u"[a](("_s;
        QTest::newRow("angles") << u"<a:b "_s;
        QTest::newRow("tildes") << u"~a ~~b "_s;
        QTest::newRow("escapes") << u"\\*\\"_s;
    }
    void adversarialInputStaysLinear()
    {
        QFETCH(QString, unit);
        // One repeat more than the division gives, so the text is never shorter than asked: for 3
        // characters and 8192 that is 2731 repeats, or 8193 characters.
        expectLinear([&](int length) { return unit.repeated(length / unit.size() + 1); }, 8 * 1024);
        // Whole lines too: nested closers at the far end, and links after many open brackets
        // (each link makes every bracket still open inactive).
        expectLinear(
            [](int pairs) -> QString {
                // The argument counts pairs here, not characters: 1000 pairs make 6000 characters
                // and the larger run 48000.
                return QString(u"*a "_s).repeated(pairs) + QString(u"b* "_s).repeated(pairs);
            },
            1000);
        expectLinear(
            [](int pairs) -> QString {
                // 1000 pairs make 8000 characters. Marking the open brackets again after each link
                // would cost pairs times pairs.
                return QString(u"["_s).repeated(pairs) + QString(u"[a](b) "_s).repeated(pairs);
            },
            1000);
    }

    // A link made inside brackets still open leaves them plain text, however many there are.
    void openBracketsAroundLinks()
    {
        // The link on "a" turns off the two brackets before it, so the later "](c)" has nothing to
        // close and stays text. The bracket of "d" opens afterwards and makes a link as usual.
        const QList<Span> spans = inlineSpans(u"[[x [a](b)](c) [d](e)"_s);
        const QList<Span> expected{Span{u"[[x "_s, 0, QString()}, Span{u"a"_s, 0, u"b"_s},
                                   Span{u"](c) "_s, 0, QString()}, Span{u"d"_s, 0, u"e"_s}};
        QCOMPARE(spans, expected);
    }

    // Random text from the notation's own characters, from a fixed seed: never a crash,
    // and the shown text never grows beyond the input.
    void fuzz()
    {
        static constexpr char16_t alphabet[] = u"*_~`[]()<>\\!#- :/@.ax \u00e9\U0001F600";
        // The array's size includes the closing null, which must not be drawn. The emoji takes two
        // code units, drawn one at a time, so lone surrogates turn up in the text as well.
        const qsizetype letters = qsizetype(std::size(alphabet)) - 1;
        // The same seed gives the same texts on each run, so a failure can be repeated; the
        // message shows the text that caused it.
        QRandomGenerator random(20260310);
        for (int run = 0; run < 20000; ++run) {
            QString text;
            const int length = random.bounded(1, 200);
            for (int i = 0; i < length; ++i)
                text += QChar(alphabet[random.bounded(int(letters))]);
            const QList<Span> spans = inlineSpans(text);
            QVERIFY2(spansText(spans).size() <= text.size() + 8, qPrintable(text));
            // Markers may vanish from the text, but they must not leave an empty run behind.
            for (const Span& span : spans)
                QVERIFY(!span.text.isEmpty());
            // The same text goes through the line step, where removing a marker can shorten it but
            // nothing may be added.
            const Line line = classify(text);
            QVERIFY(line.text.size() <= text.size());
        }
    }
};

WORKLOOM_TEST_MAIN(TestStudioMarkdown)
#include "tst_studiomarkdown.moc"
