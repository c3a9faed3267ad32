/*
 * Checks the chat's message bubbles from markup to pixels: what ChatMarkdown makes of a message,
 * how ChatBubblePaint lays it out, and what the widgets finally draw. The parser is tested first
 * as plain functions, on exact output and on a step count for awkward input. The layout tests then
 * compare the geometry ChatBubblePaint reports with the live bubble, and the quick plain text
 * route with the rich one. The drawing tests render widgets into images and measure contrast or
 * alpha there, so they need real sizes, and those that grab a window wait until it is exposed.
 * Tests with a table take their rows from the slot of the same name ending in _data.
 */
#include "TestMain.h"

#include "AssistantScreensTestData.h"
#include "DrawnContrast.h"
#include "SectionFixture.h"
#include "chat/ChatBubbleV2.h"
#include "chat/ChatLogView.h"
#include "chat/ChatMarkdown.h"
#include "chat/MacWrenInvoiceResult.h"
#include "ui/MacThemeV2.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

// A reply of the given size, built to be hard to parse.
using Reply = std::function<QString(qsizetype)>;

// Captures what the bubble hands to the system instead of opening a browser.
class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    // Addresses in the order they arrived; the link test compares only their number with the row's
    // expectation.
    QList<QUrl> opened;

public slots:
    // Has to stay a slot taking one QUrl: QDesktopServices finds it by the name "open" given to
    // setUrlHandler, not through a compile-time connection.
    void open(const QUrl& url) { opened.append(url); }
};

// Qt Test runs the private slots in the order they are declared, calling a test once for each row
// its _data slot adds. Every test builds its own widgets and documents, so rows share no state
// through this class.
class TestChatBubble : public QObject
{
    Q_OBJECT

    // Nested markup is copied once a level, to the parser's cap; plain text already takes
    // every pass over the tables.
    static constexpr qsizetype kHostileToPlain = 4;

private slots:
    // The mustContain and mustNotContain columns are looked for in the HTML, while plain must
    // equal the whole plain text. The two conversions are checked together so that what is shown
    // and what is read out as text cannot drift apart.
    void markdownRendersInlineOnly_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("mustContain");
        QTest::addColumn<QString>("mustNotContain");
        QTest::newRow("bold") << u"Pay **now** please"_s << u"Pay now please"_s << u"<b>now</b>"_s
                              << u"**"_s;
        QTest::newRow("bold underscores")
            << u"__big__ day"_s << u"big day"_s << u"<b>big</b>"_s << u"__"_s;
        QTest::newRow("italics") << u"an *easy* one"_s << u"an easy one"_s << u"<i>easy</i>"_s
                                 << u"*"_s;
        // Stars inside a code span are content, so the forbidden text here is the bold tag and not
        // the stars themselves.
        QTest::newRow("code") << u"run `ls **x**`"_s << u"run ls **x**"_s
                              << u"<code>ls **x**</code>"_s << u"<b>"_s;
        QTest::newRow("strike") << u"~~old~~ new"_s << u"old new"_s << u"<s>old</s>"_s << u"~~"_s;
        QTest::newRow("https link")
            << u"see [the site](https://example.com/a?b=1)"_s << u"see the site"_s
            << u"href=\"https://example.com/a?b=1\""_s << u"]("_s;
        QTest::newRow("mail link") << u"[write](mailto:ann@example.com)"_s << u"write"_s
                                   << u"href=\"mailto:ann@example.com\""_s << u"]("_s;
        // Blanks, a tab and a newline around the target are dropped before it becomes the href;
        // only white space inside a target makes the link invalid.
        QTest::newRow("link target trimmed")
            << u"[site]( \thttps://example.com/x\n )"_s << u"site"_s
            << u"href=\"https://example.com/x\""_s << u"]("_s;
        // With a space inside the target nothing is recognised as a link, so brackets and address
        // stay exactly as typed.
        QTest::newRow("link target with a space is text")
            << u"[a](https://example.com/x y)"_s << u"[a](https://example.com/x y)"_s
            << u"[a](https://example.com/x y)"_s << u"href"_s;
        // The outer target "c d" has a space, so the outer brackets stay as text, yet the text
        // between them is still parsed and the inner link works. The outer target must not end up
        // in any href.
        QTest::newRow("refused link keeps the inner one")
            << u"[a [b](https://example.com/b)](c d)"_s << u"[a b](c d)"_s
            << u"href=\"https://example.com/b\""_s << u"(c d)\""_s;
        // A well-formed link with a refused scheme keeps its label and loses its target, unlike a
        // target with a space, which leaves the whole source showing.
        QTest::newRow("javascript link is text")
            << u"[click](javascript:alert(1))"_s << u"click"_s << u"click"_s << u"href"_s;
        QTest::newRow("file link is text")
            << u"[passwd](file:///etc/passwd)"_s << u"passwd"_s << u"passwd"_s << u"href"_s;
        // Typed tags come out escaped, so the rich text label shows them as characters and never
        // loads an image from them.
        QTest::newRow("html is text") << u"<b>hi</b><img src=x>"_s << u"<b>hi</b><img src=x>"_s
                                      << u"&lt;img src=x&gt;"_s << u"<img"_s;
        // There is no image syntax: the exclamation mark stays as text and the rest is read as an
        // ordinary link, which gives "!logo".
        QTest::newRow("image is text")
            << u"![logo](https://example.com/x.png)"_s << u"!logo"_s << u"logo"_s << u"<img"_s;
        // An underscore between letters opens no emphasis, or file and variable names would lose
        // characters.
        QTest::newRow("snake_case stays")
            << u"use my_file_name here"_s << u"use my_file_name here"_s << u"my_file_name"_s
            << u"<i>"_s;
        // A star with a space on both sides and a double star with no partner both stay as typed;
        // losing them would change the sum.
        QTest::newRow("unclosed stays")
            << u"2 * 3 = 6 and **open"_s << u"2 * 3 = 6 and **open"_s << u"**open"_s << u"<b>"_s;
        QTest::newRow("escaped") << u"\\*not\\*"_s << u"*not*"_s << u"*not*"_s << u"<i>"_s;
        // A code span closes only on a run as long as the one that opened it, so two backticks are
        // not closed by one.
        QTest::newRow("unmatched backtick run stays")
            << u"``a` b"_s << u"``a` b"_s << u"``a` b"_s << u"<code>"_s;
        // The code span claims the second star, which leaves the first without a partner. Pairing
        // the stars first would put an italic tag across the edge of the code.
        QTest::newRow("code beats emphasis")
            << u"*a `b*` c"_s << u"*a b* c"_s << u"<code>b*</code>"_s << u"<i>"_s;
        QTest::newRow("heading and list stay")
            << u"# Title\n- item"_s << u"# Title\n- item"_s << u"# Title"_s << u"<h1"_s;
    }

    void markdownRendersInlineOnly()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        QFETCH(QString, mustContain);
        QFETCH(QString, mustNotContain);
        const QString html = ChatMarkdown::toHtml(markdown, QColor());
        QVERIFY2(html.contains(mustContain), qPrintable(html));
        QVERIFY2(!html.contains(mustNotContain), qPrintable(html));
        QCOMPARE(ChatMarkdown::toPlainText(markdown), plain);
    }

    // A reply comes from outside, so no arrangement of markup may cost more than a constant
    // times rendering as much plain text: the parse runs on the GUI thread. Cost is the
    // parser's own count of steps, so a busy machine does not count.
    void markdownStaysLinearOnHostileReplies_data()
    {
        // A row holds a generator and not a text, because the test needs the same pattern at two
        // sizes.
        QTest::addColumn<Reply>("reply");
        // Repeats the unit as often as it fits whole and pads with the letter a to the exact size.
        // For " *a" at 8192 characters that is 2730 repeats, 8190 characters, and two letters of
        // padding.
        const auto fill = [](const QString& unit) -> Reply {
            return [unit](qsizetype size) -> QString {
                return unit.repeated(size / unit.size()).leftJustified(size, u'a');
            };
        };
        // About a third of the text opens emphasis, a third is one backtick run and a third is
        // padding: at 8192 characters, 910 openers take 2730, the run 2730 and the padding 2732.
        QTest::newRow("open emphasis, then a backtick run") << Reply([](qsizetype size) -> QString {
            return QString(QString(u" *a"_s).repeated(size / 9) + QString(size / 3, u'`'))
                .leftJustified(size, u'a');
        });
        // The space before and the letter after let each star open emphasis but not close it, so a
        // parser that looks ahead for a partner from every opener would rescan the rest each time.
        QTest::newRow("open stars") << fill(u" *a"_s);
        QTest::newRow("open doubles") << fill(u" **a"_s);
        QTest::newRow("open underscores") << fill(u" _a"_s);
        QTest::newRow("open strikes") << fill(u" ~~a"_s);
        QTest::newRow("open brackets") << fill(u"[a"_s);
        QTest::newRow("links with no end") << fill(u"[a]("_s);
        QTest::newRow("nested openers") << fill(u"*[_"_s);
        QTest::newRow("escapes and stars") << fill(u"\\*"_s);
        // Both units are seven characters long, so size / 14 of each fills the text. At 8192
        // characters 585 openers of each kind come first and their closers follow in reverse
        // order, nesting 1170 levels deep.
        QTest::newRow("nested emphasis") << Reply([](qsizetype size) -> QString {
            return QString(QString(u"*a **b "_s).repeated(size / 14)
                           + QString(u"c** d* "_s).repeated(size / 14))
                .leftJustified(size, u'a');
        });
        // Each link's text holds the next link, deeper than the parser's cap.
        QTest::newRow("nested links") << Reply([](qsizetype size) -> QString {
            // A link costs 15 characters, one opening bracket and 14 for its ending, so size / 16
            // of them always fit. At 8192 characters, 512 links and the inner letter take 7681 and
            // padding fills the rest.
            return QString(QString(size / 16, u'[') + u'a'
                           + QString(u"](https://a.b)"_s).repeated(size / 16))
                .leftJustified(size, u'a');
        });
        // Each link refused for the space in its target encloses the next one's.
        QTest::newRow("nested links with spaces") << Reply([](qsizetype size) -> QString {
            // Six characters open a link and one closes it, hence size / 7. The closing brackets
            // all stand at the end, so the search for a target's end can run over everything
            // nested inside.
            return QString(QString(u"[a](b "_s).repeated(size / 7) + QString(size / 7, u')'))
                .leftJustified(size, u'a');
        });
        // The same nesting with a newline as the white space in the target, in case line ends take
        // another path through the parser than spaces do.
        QTest::newRow("nested links on lines") << Reply([](qsizetype size) -> QString {
            return QString(QString(u"[a](b\n"_s).repeated(size / 7) + QString(size / 7, u')'))
                .leftJustified(size, u'a');
        });
        QTest::newRow("backtick runs of every length") << Reply([](qsizetype size) -> QString {
            QString runs;
            // Runs grow by one backtick each time, so a run finds no equal among those before it
            // until the last is cut to size. At 8192 characters 126 whole runs fill 8127, and the
            // next is cut to 65.
            for (int length = 1; runs.size() < size; ++length)
                runs += QString(length, u'`') + u'a';
            return runs.left(size);
        });
    }

    // Parsing reply(8n) takes well under 12 times the steps of reply(n): 8 for a linear
    // parser, 64 for a quadratic one; and a few times the steps of plain text as long.
    void markdownStaysLinearOnHostileReplies()
    {
        QFETCH(Reply, reply);
        // The sizes compared are 8192 and 65536 characters.
        constexpr qsizetype size = 8 * 1024;
        // Returns the parser's step count, or -1 when the HTML is less than half as long as the
        // input. Without that, a parser that dropped most of a hostile reply would look cheap.
        const auto steps = [](const QString& text) {
            qsizetype work = 0;
            const QString html = ChatMarkdown::toHtml(text, QColor(), &work);
            // Every character shows, as text or markup.
            return html.size() >= text.size() / 2 ? work : qsizetype(-1);
        };
        const QString small = reply(size);
        const QString large = reply(8 * size);
        // The generators must hit the size exactly, since the growth limit below assumes that the
        // second text is eight times the first.
        QCOMPARE(small.size(), size);
        QCOMPARE(large.size(), 8 * size);
        // The repeated phrase is 12 characters long, so one repeat more than the division gives
        // always covers the length: 5462 repeats make 65544 characters, cut to 65536.
        const qsizetype plainSteps =
            steps(QString(u"plain words "_s).repeated(large.size() / 12 + 1).left(large.size()));
        const qsizetype smallSteps = steps(small);
        const qsizetype largeSteps = steps(large);
        // At least one step per character shows that the counter was really fed; it also rejects
        // the -1 from a short result.
        QVERIFY(smallSteps >= small.size());
        // The limit leaves half as much again over linear growth: if the small reply took 20000
        // steps, the large one must stay below 240000.
        QVERIFY2(largeSteps < 12 * smallSteps,
                 qPrintable(u"%1 steps at %2 characters, %3 steps at %4"_s.arg(smallSteps)
                                .arg(small.size())
                                .arg(largeSteps)
                                .arg(large.size())));
        // Growth alone would pass a parser that is linear but slow throughout, so the large reply
        // is also held against ordinary words of the same length.
        QVERIFY2(
            largeSteps < kHostileToPlain * plainSteps,
            qPrintable(u"%1 steps against %2 for plain text"_s.arg(largeSteps).arg(plainSteps)));
    }

    void bubbleShowsFormattedSelectableText()
    {
        ChatBubbleV2 bubble(chatMessage(u"A **bold** move"_s, false));
        // No layout sets the bubble's size here, so the height has to be asked for at the chosen
        // width.
        bubble.resize(500, bubble.heightForWidth(500));
        bubble.show();
        QLabel* label = bubble.textLabel();
        QCOMPARE(label->textFormat(), Qt::RichText);
        QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QTextDocument shown;
        // The label holds HTML, so it is read back through a document to get the words a reader
        // sees.
        shown.setHtml(label->text());
        QCOMPARE(shown.toPlainText(), u"A bold move"_s);
        QCOMPARE(label->accessibleName(), u"A bold move"_s);

        // A selection holds the reader's text, not the markup.
        label->setSelection(0, 11);
        // The selection counts shown characters, and "A bold move" has eleven. Counted over the
        // HTML, eleven would end inside the sentence.
        QCOMPARE(label->selectedText(), u"A bold move"_s);
    }

    void linksOpenOnlyForWebAndMail_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << u"https://example.com"_s << true;
        QTest::newRow("http") << u"http://example.com"_s << true;
        QTest::newRow("mailto") << u"mailto:a@example.com"_s << true;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("custom scheme") << u"workloom://callback"_s << false;
        // The scheme is an accepted one but no host follows it, so checking the scheme alone would
        // not be enough.
        QTest::newRow("no host") << u"https:relative"_s << false;
    }

    void linksOpenOnlyForWebAndMail()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        UrlCatcher catcher;
        // The refused schemes are caught as well: if the bubble did pass one on, it would be
        // counted here and not handed to the system.
        for (const char* scheme : {"http", "https", "mailto", "javascript", "file", "workloom"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        ChatBubbleV2 bubble(chatMessage(u"x"_s, false));
        QSignalSpy opened(&bubble, &ChatBubbleV2::linkOpened);
        // What a crafted label would hand over, whatever the text held.
        emit bubble.textLabel()->linkActivated(link);
        // Opening the address and announcing it with linkOpened go together, so a refused link
        // must cause neither.
        QCOMPARE(catcher.opened.size(), opens ? 1 : 0);
        QCOMPARE(opened.size(), opens ? 1 : 0);
        // Handlers are registered for the whole process and point at a local object, so they are
        // removed before it goes out of scope.
        for (const char* scheme : {"http", "https", "mailto", "javascript", "file", "workloom"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void rowLayout_data()
    {
        QTest::addColumn<bool>("isUser");
        QTest::addColumn<QString>("text");
        QTest::newRow("user short") << true << u"Hi"_s;
        QTest::newRow("assistant short") << false << u"Hello there"_s;
        // Eighty repeats make 400 characters, well past the 100 that rowLayout takes as the mark
        // of a wrapping text.
        QTest::newRow("user long") << true << QString(u"word "_s).repeated(80);
        QTest::newRow("assistant long") << false << QString(u"word "_s).repeated(80);
    }

    void rowLayout()
    {
        QFETCH(bool, isUser);
        QFETCH(QString, text);
        const int width = 420;
        ChatBubbleV2 bubble(chatMessage(text, isUser));
        bubble.resize(width, bubble.heightForWidth(width));
        bubble.show();
        const ChatBubblePaint::Geometry g = bubble.geometryForWidth(width);
        // At least 60 points stay free between the bubble and the far edge (plus the 10 of
        // the row's spacing).
        if (isUser) {
            QCOMPARE(g.bubble.right(), qreal(width));
            QVERIFY(g.bubble.left() >= 70);
            QVERIFY(g.avatar.isEmpty());
        } else {
            QCOMPARE(g.avatar.size(), QSizeF(16, 16));
            // Room on the left for the avatar's glow, which the widget could not paint past
            // its edge.
            QCOMPARE(g.avatar.left(), ChatBubblePaint::avatarGlowReach);
            // The 26 is the avatar's width of 16 plus the row's spacing of 10.
            QCOMPARE(g.bubble.left(), 26.0 + ChatBubblePaint::avatarGlowReach);
            QVERIFY(g.bubble.right() <= width - 70);
            QCOMPARE(g.avatar.bottom(), g.bubble.bottom() - 4);
            // The glow fades out before the edge instead of being cut flat there.
            QImage shot(bubble.size(), QImage::Format_ARGB32_Premultiplied);
            // Starting from a clear image, and rendering without the window background, leaves in
            // each pixel's alpha only what the bubble itself painted.
            shot.fill(Qt::transparent);
            static_cast<QWidget&>(bubble).render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
            const int y = int(g.avatar.center().y());
            QVERIFY2(shot.pixelColor(0, y).alpha() < 16,
                     qPrintable(QString::number(shot.pixelColor(0, y).alpha())));
            // Two pixels outside the avatar the glow must still show; otherwise the check at the
            // edge would also pass with no glow at all.
            QVERIFY(shot.pixelColor(int(g.avatar.left()) - 2, y).alpha() > 16);
        }
        QCOMPARE(g.text, g.bubble.adjusted(14, 10, -14, -10));
        // The label takes whole pixels, rounded outwards, so it is never smaller than the area
        // measured for the text.
        QCOMPARE(bubble.textLabel()->geometry(), g.text.toAlignedRect());
        if (text.size() > 100) {
            // At a width of 420 a long text's bubble runs from 70 to the right edge for the user,
            // and ends at 350 for the assistant.
            QVERIFY(g.bubble.height() > 60); // it wrapped rather than overflowing
            // A wrapping text takes all the width it may.
            QCOMPARE(isUser ? g.bubble.left() : g.bubble.right(), isUser ? 70.0 : width - 70.0);
        } else {
            QCOMPARE(g.height, int(g.bubble.height()));
            // A short text's bubble fits the text on one line.
            const QFontMetricsF metrics(ThemeV2::font(ChatBubblePaint::fontSize));
            // Rounding down allows for a fraction of a point lost between the font's metrics and
            // the document's layout.
            QVERIFY(g.text.width() >= std::floor(metrics.horizontalAdvance(text)));
            // The 20 is the padding above and below, ten each, so a bubble under this height has
            // no room for a second line.
            QVERIFY(g.bubble.height() < 2 * metrics.lineSpacing() + 20);
        }
    }

    // Subtracting a one-line document from a two-line one leaves the height one more line adds,
    // free of whatever surrounds the text. Half of an unstyled two-line document gives the natural
    // line height. If that were 16, the added line must be at least 18.5, half a point being left
    // for rounding.
    void lineSpacingAddsThreePoints()
    {
        QTextDocument one, two;
        ChatBubblePaint::prepareDocument(one, ChatBubblePaint::documentHtml(u"line"_s, QColor()));
        ChatBubblePaint::prepareDocument(two,
                                         ChatBubblePaint::documentHtml(u"line\nline"_s, QColor()));
        one.setTextWidth(300);
        two.setTextWidth(300);
        QTextDocument bare;
        // A document has a margin by default, which would be counted in the height and make half
        // of it more than one line.
        bare.setDocumentMargin(0);
        bare.setDefaultFont(ThemeV2::font(13));
        bare.setPlainText(u"line\nline"_s);
        bare.setTextWidth(300);
        QVERIFY(two.size().height() - one.size().height() >= bare.size().height() / 2 + 2.5);
    }

    // Plain text takes a quicker way into the document, and the lists measure in one reused
    // document; both must lay out exactly as the rich text the bubble's label shows, or painted
    // rows and live rows would not line up.
    void plainTextLaysOutLikeRichText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << u"ok"_s;
        QTest::newRow("wrapping") << QString(u"a fairly long sentence "_s).repeated(12);
        QTest::newRow("lines") << u"one\ntwo\n\nfour"_s;
        // Plain HTML would fold the run of spaces and drop those at the end, so the rich route has
        // to preserve them to agree with the plain one.
        QTest::newRow("spaces kept") << u"a    b   "_s;
        QTest::newRow("html characters") << u"<b>not bold</b> & more"_s;
        QTest::newRow("newline last") << u"ends here\n"_s;
        QTest::newRow("newline first") << u"\nstarts late"_s;
        QTest::newRow("tab and return") << u"a\tb\r\nc"_s;
        // There is no place to break between words, so both routes must deal with an overlong word
        // in the same way.
        QTest::newRow("one long word") << QString(u"x"_s).repeated(200);
        QTest::newRow("entity text") << u"&nbsp; &amp; stay typed"_s;
        QTest::newRow("leading spaces") << u"   indented\n  twice"_s;
        // QTextDocument uses this character for a line break inside a paragraph, so typed text can
        // contain what the document itself treats as layout.
        QTest::newRow("line separator") << u"one\u2028two"_s;
        QTest::newRow("no-break space") << u"£1,250\u00a0net"_s;
        QTest::newRow("form feed") << u"page\fbreak"_s;
    }

    void plainTextLaysOutLikeRichText()
    {
        QFETCH(QString, text);
        for (bool isUser : {true, false}) {
            QTextDocument rich, plain;
            ChatBubblePaint::prepareDocument(rich, ChatBubblePaint::documentHtml(text, QColor()));
            ChatBubblePaint::prepareMessageDocument(plain, text, QColor());
            // The text is compared before the geometry, so a lost or altered character is reported
            // as such and not as a puzzling difference in size.
            QCOMPARE(plain.toPlainText(), rich.toPlainText());
            const ChatBubblePaint::Geometry a = ChatBubblePaint::layout(rich, isUser, 420);
            const ChatBubblePaint::Geometry b = ChatBubblePaint::layout(plain, isUser, 420, false);
            QCOMPARE(b.bubble, a.bubble);
            QCOMPARE(b.height, a.height);
            // The list's measurer reuses one document: what it held before leaves no trace.
            ChatBubblePaint::Measurer measurer;
            // The first use differs in markup, number of lines, side and width, so any font, block
            // or text width left behind would show up in the comparison with the fresh document.
            ChatBubblePaint::layout(measurer.prepare(u"**Warm** it up\nwith `other` text"_s),
                                    !isUser, 300, false);
            QTextDocument& reused = measurer.prepare(text);
            QCOMPARE(reused.toPlainText(), rich.toPlainText());
            const ChatBubblePaint::Geometry c = ChatBubblePaint::layout(reused, isUser, 420, false);
            QCOMPARE(c.bubble, a.bubble);
            QCOMPARE(c.height, a.height);
        }
    }

    // With a round corner of radius r, a point 2.5 in from both edges lies outside the shape once
    // r is more than about 8.5. One probe therefore tells the large corners from the small one.
    void smallCornerPointsToSpeaker()
    {
        const QRectF r(0, 0, 100, 40);
        for (bool isUser : {true, false}) {
            const QPainterPath path = ChatBubblePaint::bubblePath(r, isUser);
            // A point just inside the large-radius corner is outside the shape; the small
            // corner fills nearly to its tip.
            const QPointF bottomRight(r.right() - 2.5, r.bottom() - 2.5);
            const QPointF bottomLeft(r.left() + 2.5, r.bottom() - 2.5);
            QCOMPARE(path.contains(bottomRight), isUser);
            QCOMPARE(path.contains(bottomLeft), !isUser);
            // The top left corner is a large one for both speakers; only the bottom corners swap.
            QVERIFY(!path.contains(QPointF(r.left() + 2.5, r.top() + 2.5)));
        }
    }

    void dotsPulseAsTravellingWave()
    {
        // Dot i starts 0.16 seconds after the one before it and is at full strength at its own
        // start: dot 2 at 0.32.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ThinkingDotsV2::dotOpacityAt(i, i * 0.16), 1.0);
        // Each dot reaches its dimmest half a cycle after its own start.
        for (int i = 0; i < 3; ++i)
            QVERIFY(qAbs(ThinkingDotsV2::dotOpacityAt(i, i * 0.16 + 0.5) - 0.25) < 1e-6);
        // At 0.25 the first dot has been fading for 0.25 seconds and the second for only 0.09, so
        // the first is dimmer and the wave runs from first to last.
        QVERIFY(ThinkingDotsV2::dotOpacityAt(0, 0.25) < ThinkingDotsV2::dotOpacityAt(1, 0.25));
        // Starting from zero includes the moments before the later dots' own start, where the time
        // since that start is negative and the opacity must still stay in range.
        for (qreal t = 0; t < 3; t += 0.01) {
            for (int i = 0; i < 3; ++i) {
                const qreal o = ThinkingDotsV2::dotOpacityAt(i, t);
                QVERIFY(o >= 0.25 - 1e-9 && o <= 1.0);
            }
        }
        QCOMPARE(ThinkingDotsV2::dotOpacityAt(0, 1.0), 1.0); // back at full after a round trip
    }

    void dotsStartWhenShownAndStopWhenHidden()
    {
        QWidget host;
        auto* dots = new ThinkingDotsV2(&host);
        QCOMPARE(dots->sizeHint(), QSize(18, 4));
        QVERIFY(!dots->phase());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(dots->phase());
        // With animations turned off the dots still have a phase while shown, but nothing may be
        // running.
        QCOMPARE(dots->isAnimating(), ThemeV2::animationsEnabled());
        host.hide();
        // Hiding must take effect at once, with no return to the event loop, so that no animation
        // goes on for a widget nobody sees.
        QVERIFY(!dots->phase());
        QVERIFY(!dots->isAnimating());
    }

    // The result card's green "Open" reads at 4.5:1 as drawn on the card, on the chat's backdrop,
    // in both appearances.
    void resultCardOpenReadsAsDrawn_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void resultCardOpenReadsAsDrawn()
    {
        QFETCH(ColorScheme, scheme);
        QWidget host;
        ThemeV2::setSchemeOverride(&host, scheme);
        host.resize(420, 100);
        auto* card = new MacWrenResultCard(
            {u"doc.text"_s, u"Invoice #7"_s, u"North · £150"_s, u"Open invoice for North"_s, true},
            &host);
        // The host has no layout, so the card is placed by hand at the height it asks for.
        card->setGeometry(QRect(QPoint(20, 20), QSize(380, card->sizeHint().height())));
        host.show();
        QImage shot(host.size(), QImage::Format_ARGB32_Premultiplied);
        // The backdrop is painted in first because the render call leaves out the host's own
        // background; any see-through part of the card then blends as it would in the chat.
        shot.fill(ThemeV2::background().resolved(scheme));
        host.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // "Open" and its arrow at the card's right, inside its padding.
        const QRect box = card->geometry();
        // The area starts 70 from the card's right edge and is 56 wide, so it stops 14 short of
        // that edge, and it keeps 8 clear at top and bottom.
        const QRect open(box.right() - 70, box.top() + 8, 56, box.height() - 16);
        const DrawnContrast::Reading drawn = DrawnContrast::read(shot, open);
        // Equal colours mean the area held a single flat colour, so a ratio taken from it would
        // say nothing about the text.
        QVERIFY2(drawn.ink != drawn.plate, "no text drawn");
        QVERIFY2(drawn.ratio >= 4.5,
                 qPrintable(u"%1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name())
                                .arg(drawn.ratio, 0, 'f', 2)));
    }

    // A link in a reply reads at 4.5:1 as drawn on the reply's bubble in both appearances, and
    // still after the appearance changes while the reply shows: in the bubble widget and in
    // the painted transcript, which keeps its laid-out texts.
    void replyLinksReadAsDrawn_data()
    {
        QTest::addColumn<bool>("painted");
        QTest::addColumn<ColorScheme>("first");
        QTest::addColumn<ColorScheme>("then");
        const ColorScheme light = ColorScheme::light;
        const ColorScheme dark = ColorScheme::dark;
        QTest::newRow("bubble, light then dark") << false << light << dark;
        QTest::newRow("bubble, dark then light") << false << dark << light;
        QTest::newRow("transcript, light then dark") << true << light << dark;
        QTest::newRow("transcript, dark then light") << true << dark << light;
    }
    void replyLinksReadAsDrawn()
    {
        QFETCH(bool, painted);
        QFETCH(ColorScheme, first);
        QFETCH(ColorScheme, then);
        // The reply is all link, so its text is the link's.
        const ChatMessage reply =
            chatMessage(u"[Read the setup guide](https://example.com/guide)"_s, false);
        QWidget host;
        paintAsWindow(host, first);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(20, 20, 20, 20);
        ChatLogModel log;
        log.setMessages({reply});
        // Exactly one of the two pointers is set, and bubbleArea picks its way of measuring by
        // which one it is.
        ChatLogView* transcript = painted ? new ChatLogView(log) : nullptr;
        ChatBubbleV2* bubble = painted ? nullptr : new ChatBubbleV2(reply);
        layout->addWidget(painted ? static_cast<QWidget*>(transcript) : bubble);
        host.resize(480, 160);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The bubble's plate and text, in the host's coordinates.
        const auto bubbleArea = [&]() -> QRect {
            if (bubble) {
                // The bubble widget reports geometry in its own coordinates, so only a mapping to
                // the host is needed.
                const QRectF r = bubble->geometryForWidth(bubble->width()).bubble;
                return QRect(bubble->mapTo(&host, r.topLeft().toPoint()), r.size().toSize());
            }
            const auto* delegate = static_cast<ChatLogDelegate*>(transcript->itemDelegate());
            const QModelIndex index = log.index(0);
            const QRect item = transcript->visualRect(index).adjusted(
                ChatLogDelegate::sideInset, 0, -ChatLogDelegate::sideInset, 0);
            const ChatLogDelegate::RowGeometry g = delegate->rowGeometry(index, item.width());
            // The row's geometry is set against the bottom of the item, leaving any extra height
            // above it. QRect::bottom() is the last row inside, hence the 1: for an item from 0 to
            // 59 and a geometry 48 high, the offset is 59 + 1 - 48 = 12.
            const QRectF r = g.bubble.bubble.translated(item.left(), item.bottom() + 1 - g.height);
            // An item's visualRect is relative to the viewport, not to the view, so the mapping
            // starts from the viewport.
            return QRect(transcript->viewport()->mapTo(&host, r.topLeft().toPoint()),
                         r.size().toSize());
        };
        // The second pass changes the appearance on the same live widgets, so a link colour kept
        // from the first pass would be read against the new plate.
        for (const ColorScheme scheme : {first, then}) {
            paintAsWindow(host, scheme);
            QCoreApplication::processEvents();
            // Three points are taken off every side to keep the plate's softened edge and the page
            // behind it out of the reading.
            const QRect area = bubbleArea().adjusted(3, 3, -3, -3);
            // A row not yet laid out would give an empty or tiny area, and the reading would then
            // mean nothing.
            QVERIFY(area.width() > 40);
            const DrawnContrast::Reading drawn = DrawnContrast::read(host.grab().toImage(), area);
            QVERIFY2(drawn.ink != drawn.plate, "no text drawn");
            QVERIFY2(drawn.ratio >= 4.5,
                     qPrintable(u"%1 on %2, %3:1"_s.arg(drawn.ink.name(), drawn.plate.name())
                                    .arg(drawn.ratio, 0, 'f', 2)));
        }
    }

    void screenshots()
    {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            QWidget host;
            paintAsWindow(host, scheme);
            auto* layout = new QVBoxLayout(&host);
            layout->setContentsMargins(20, 20, 20, 20);
            layout->setSpacing(12);
            layout->addWidget(new ChatBubbleV2(
                chatMessage(u"What did I invoice **Northwind** last month?"_s, true)));
            layout->addWidget(new ChatBubbleV2(chatMessage(
                u"You sent *two* invoices to Northwind in February, £1,250 in all. "
                "The `#014` one is still unpaid; see [the guide](https://example.com)."_s,
                false)));
            auto* dots = new ThinkingDotsV2;
            layout->addWidget(dots);
            host.resize(480, 220);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            const QImage image = host.grab().toImage();
            const bool dark = scheme == ColorScheme::dark;
            // The page background is there and a bubble differs from it.
            QCOMPARE(image.pixelColor(5, 5).rgb(), ThemeV2::background().resolved(scheme).rgb());
            keepAssistantScreenshot(image, dark ? u"chat-bubbles-dark"_s : u"chat-bubbles-light"_s);
        }
    }
};

// Classes with Q_OBJECT in a .cpp need their generated moc code included after their definitions,
// so that include stays last.
WORKLOOM_TEST_MAIN(TestChatBubble)
#include "tst_chatbubble.moc"
