/*
 * Lays out Markdown text as a read-only rich-text page that is as tall as its content, so
 * scrolling is left to whatever holds it. render() turns each source line into one text block and
 * stores the line's kind on it; paintEvent() reads the kind back and draws the dots, boxes, bars
 * and rules that are not part of the text. The colours are written into the document, so a new
 * text or appearance means a full rebuild, and m_builtScheme remembers which scheme the page was
 * made with. Height follows width: a resize or a rebuild leads to fitHeight().
 */
#include "studio/MacStudioMarkdownReadView.h"

#include "studio/StudioMarkdown.h"
#include "studio/StudioWidgets.h"
#include "ui/SymbolIcon.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::StringLiterals;
using StudioMarkdown::LineKind;

namespace {

// The line kind, kept on each block for the painted markers.
constexpr int kindProperty = QTextFormat::UserProperty + 1;

QFont readFont(qreal points, QFont::Weight weight, bool italic = false, bool serif = false)
{
    QFont font = ThemeV2::font(points, weight);
    if (serif) {
        font.setFamilies({u"Georgia"_s, u"Noto Serif"_s, u"DejaVu Serif"_s, u"serif"_s});
        font.setStyleHint(QFont::Serif);
    }
    font.setItalic(italic);
    return font;
}

// The kind travels as an int under kindProperty, which paintEvent() casts back to LineKind; a
// block made without this property gets no marker.
QTextBlockFormat blockFormat(LineKind kind, qreal top, qreal bottom, qreal left = 0)
{
    QTextBlockFormat f;
    f.setTopMargin(top);
    f.setBottomMargin(bottom);
    f.setLeftMargin(left);
    f.setProperty(kindProperty, int(kind));
    return f;
}

} // namespace

MacStudioMarkdownReadView::MacStudioMarkdownReadView(const QString& content, QWidget* parent)
    : QTextBrowser(parent)
    , m_content(content)
    , m_openLink([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(u"markdownReadView"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click then emits anchorClicked without loading the link into this view, and openAnchor()
    // decides what happens.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                            | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QTextBrowser { background: transparent; }"_s);
    // Markers are painted from x = 0, so the left margins of the text must count from that same
    // edge.
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this, &MacStudioMarkdownReadView::openAnchor);
    connect(&MacAppearance::shared(), &MacAppearance::changed, this,
            &MacStudioMarkdownReadView::rebuild);
    rebuild();
}

MacStudioMarkdownReadView::~MacStudioMarkdownReadView() = default;

void MacStudioMarkdownReadView::setContent(const QString& content)
{
    // Rendering clears the document and with it the reader's selection, so an unchanged text is
    // left alone.
    if (content == m_content)
        return;
    m_content = content;
    rebuild();
}

void MacStudioMarkdownReadView::rebuild()
{
    const ColorScheme scheme = ThemeV2::scheme(this);
    m_builtScheme = scheme;
    render(*document(), m_content, scheme);
    fitHeight();
    viewport()->update();
}

void MacStudioMarkdownReadView::showEvent(QShowEvent* event)
{
    // An appearance override set after construction reaches the page here.
    if (m_builtScheme != ThemeV2::scheme(this))
        rebuild();
    QTextBrowser::showEvent(event);
}

// Tests the link again at the click, though inlineText() already makes no anchor for a link that
// fails the same test. With an empty m_openLink nothing happens.
void MacStudioMarkdownReadView::openAnchor(const QUrl& url)
{
    if (StudioMarkdown::isOpenableLink(url.toString()) && m_openLink)
        m_openLink(url);
}

// Inserts one line's text at the cursor, span by span. Each span starts from the line's base
// format and adds its styles, which are bit flags: a strong and emphasised span in a done item
// comes out bold, italic and still struck through. When work is given, it grows by what the parser
// reports plus 1 + length per span, so spans of 5 and 3 characters add 6 + 4 = 10.
void MacStudioMarkdownReadView::inlineText(QTextCursor& cursor, QStringView text,
                                           const QTextCharFormat& base, ColorScheme scheme,
                                           qsizetype* work)
{
    using StudioMarkdown::Span;
    qsizetype parsed = 0;
    const QList<Span> spans = StudioMarkdown::inlineSpans(text, &parsed);
    if (work)
        *work += parsed;
    for (const Span& span : spans) {
        if (work)
            *work += 1 + span.text.size();
        QTextCharFormat f = base;
        if (span.style & Span::strong)
            f.setFontWeight(QFont::Bold);
        if (span.style & Span::emphasis)
            f.setFontItalic(true);
        if (span.style & Span::strike)
            f.setFontStrikeOut(true);
        if (span.style & Span::code) {
            static const QStringList mono =
                QFontDatabase::systemFont(QFontDatabase::FixedFont).families();
            f.setFontFamilies(mono);
            f.setFontFixedPitch(true);
        }
        if (!span.link.isEmpty() && StudioMarkdown::isOpenableLink(span.link)) {
            f.setAnchor(true);
            f.setAnchorHref(span.link);
            f.setForeground(StudioWorkspaceTheme::accentText().resolved(scheme));
            f.setFontUnderline(true);
        }
        cursor.insertText(span.text, f);
    }
}

// Replaces the whole content of the document. When given, work receives the step count: one per
// loop pass, the length of each line and what inlineText() adds. Two lines of 2 characters with
// one break between them take 6 passes and 4 characters before their inline text is counted.
void MacStudioMarkdownReadView::render(QTextDocument& document, QStringView content,
                                       ColorScheme scheme, qsizetype* work)
{
    qsizetype steps = 0;
    const QColor text1 = ThemeV2::text1().resolved(scheme);
    const QColor text2 = ThemeV2::text2().resolved(scheme);
    const QColor text3 = ThemeV2::text3().resolved(scheme);

    // Formats made once per page; each line only picks one.
    auto charFormat = [](const QFont& font, const QColor& color) {
        QTextCharFormat f;
        f.setFont(font, QTextCharFormat::FontPropertiesAll);
        f.setForeground(color);
        return f;
    };
    QFont h1Font = readFont(29, QFont::Bold);
    h1Font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    const QTextCharFormat h1 = charFormat(h1Font, text1);
    const QTextCharFormat h2 = charFormat(readFont(23, QFont::Bold), text1);
    const QTextCharFormat h3 = charFormat(readFont(18, QFont::DemiBold), text1);
    const QTextCharFormat body = charFormat(readFont(15, QFont::Normal), text2);
    QTextCharFormat done = charFormat(readFont(15, QFont::Normal), text3);
    done.setFontStrikeOut(true);
    const QTextCharFormat quote = charFormat(readFont(15, QFont::Normal, true, true), text2);
    QTextCharFormat empty = body;
    empty.setFontPointSize(1);

    QTextBlockFormat blank = blockFormat(LineKind::blank, 0, 0);
    blank.setLineHeight(13, QTextBlockFormat::FixedHeight);
    QTextBlockFormat divider = blockFormat(LineKind::divider, 14, 14);
    divider.setLineHeight(1, QTextBlockFormat::FixedHeight);
    const QTextBlockFormat heading1 = blockFormat(LineKind::heading1, 22, 10);
    const QTextBlockFormat heading2 = blockFormat(LineKind::heading2, 20, 8);
    const QTextBlockFormat heading3 = blockFormat(LineKind::heading3, 14, 7);
    // The left margins leave room for the painted markers: 23 for a box 14 wide, 18 for a dot that
    // ends at 7, 16 for a bar 3 wide.
    const QTextBlockFormat doneItem = blockFormat(LineKind::doneItem, 4, 4, 23);
    const QTextBlockFormat openItem = blockFormat(LineKind::openItem, 4, 4, 23);
    QTextBlockFormat bullet = blockFormat(LineKind::bullet, 4, 4, 18);
    bullet.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
    QTextBlockFormat quoteBlock = blockFormat(LineKind::quote, 8, 8, 16);
    quoteBlock.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
    QTextBlockFormat paragraph = blockFormat(LineKind::paragraph, 3, 3);
    paragraph.setLineHeight(6, QTextBlockFormat::LineDistanceHeight);

    document.clear();
    QTextCursor cursor(&document);
    // One edit block around all the insertions lets the layout update once, at endEditBlock().
    cursor.beginEditBlock();
    bool first = true;
    qsizetype start = 0;
    const qsizetype size = content.size();
    // Runs one step past the last character, so the end of the text closes the last line as a
    // break would. For the letter a, two breaks and the letter b, lines end at i = 1, 2 and 4,
    // giving a, an empty line and b; an empty text still gives one line.
    for (qsizetype i = 0; i <= size; ++i) {
        ++steps;
        const bool atEnd = i == size;
        if (!atEnd) {
            const char16_t c = content.at(i).unicode();
            if (!((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029))
                continue;
        }
        const StudioMarkdown::Line line = StudioMarkdown::classify(content.mid(start, i - start));
        // Trimmed and copied once.
        steps += i - start;
        start = i + 1;
        const QTextBlockFormat* block = &paragraph;
        const QTextCharFormat* chars = &body;
        switch (line.kind) {
        case LineKind::blank:
            block = &blank;
            chars = &empty;
            break;
        case LineKind::divider:
            block = &divider;
            chars = &empty;
            break;
        case LineKind::heading1:
            block = &heading1;
            chars = &h1;
            break;
        case LineKind::heading2:
            block = &heading2;
            chars = &h2;
            break;
        case LineKind::heading3:
            block = &heading3;
            chars = &h3;
            break;
        case LineKind::doneItem:
            block = &doneItem;
            chars = &done;
            break;
        case LineKind::openItem:
            block = &openItem;
            break;
        case LineKind::bullet:
            block = &bullet;
            break;
        case LineKind::quote:
            block = &quoteBlock;
            chars = &quote;
            break;
        case LineKind::paragraph:
            break;
        }
        // A cleared document already holds one empty block. The first line takes it over;
        // inserting a block there would leave an empty one at the top.
        if (first) {
            cursor.setBlockFormat(*block);
            cursor.setBlockCharFormat(*chars);
            first = false;
        } else {
            cursor.insertBlock(*block, *chars);
        }
        if (!line.text.isEmpty())
            inlineText(cursor, line.text, *chars, scheme, &steps);
    }
    cursor.endEditBlock();
    if (work)
        *work = steps;
}

// Sets the text width on the document although the method is const, and skips that when it is
// unchanged to spare a new layout. Rounding up keeps the last line whole: a height of 100.2 gives
// 101.
int MacStudioMarkdownReadView::heightForWidth(int width) const
{
    QTextDocument* doc = document();
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
    return int(std::ceil(doc->documentLayout()->documentSize().height()));
}

QSize MacStudioMarkdownReadView::sizeHint() const
{
    const int width = viewport()->width() > 0 ? viewport()->width() : 760;
    return {width, heightForWidth(width)};
}

void MacStudioMarkdownReadView::fitHeight()
{
    const int width = viewport()->width() > 0 ? viewport()->width() : 760;
    const int height = heightForWidth(width);
    // setFixedHeight() resizes the view, which leads back here through resizeEvent(); the
    // comparison ends that loop. The minimum is tested too, because a view that has the right
    // height by chance is not yet fixed to it.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void MacStudioMarkdownReadView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

void MacStudioMarkdownReadView::paintEvent(QPaintEvent* event)
{
    QTextBrowser::paintEvent(event);
    // The markers take the scheme the text was built with, so the two match even if the appearance
    // has changed since.
    const ColorScheme scheme = m_builtScheme.value_or(ThemeV2::scheme(this));
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // The painter works in document coordinates from here on. At a vertical scroll value of 40 the
    // offset is -40, and an exposed top of 0 in the viewport becomes 40 in the document.
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    p.translate(offset);
    const QRectF exposed = QRectF(event->rect()).translated(-offset);
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const int position = layout->hitTest(QPointF(0, exposed.top()), Qt::FuzzyHit);
    QTextBlock block = document()->findBlock(std::max(0, position));
    // A block can start above the exposed area; step back one so its marker still shows.
    if (block.previous().isValid())
        block = block.previous();
    const QColor accent = StudioWorkspaceTheme::accent().resolved(scheme);
    const QColor border = StudioWorkspaceTheme::border().resolved(scheme);
    const QColor text3 = ThemeV2::text3().resolved(scheme);
    for (; block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        if (box.top() > exposed.bottom())
            break;
        const QVariant kindValue = block.blockFormat().property(kindProperty);
        if (!kindValue.isValid())
            continue;
        const auto kind = LineKind(kindValue.toInt());
        // Markers follow the laid-out lines, whatever margins the block has.
        QTextLayout* lines = block.layout();
        if (!lines || lines->lineCount() == 0)
            continue;
        const qreal origin = lines->position().y();
        const QTextLine first = lines->lineAt(0);
        const QTextLine last = lines->lineAt(lines->lineCount() - 1);
        const qreal top = origin + first.y();
        // Takes in the wrapped lines as well, which lets the bar of a quote run along its whole
        // height.
        const qreal bottom = origin + last.y() + last.height();
        const QRectF content(box.left(), top, box.width(), bottom - top);
        // Places a dot or box by the first line alone, however many lines the item wraps to. With
        // an ascent of 15 the point lies 9.3 below the top, so the dot spans 6.8 to 11.8 and the
        // box 2.3 to 16.3.
        const qreal firstLineMiddle = top + first.ascent() * 0.62;
        switch (kind) {
        case LineKind::divider:
            p.fillRect(QRectF(0, content.center().y(), box.width(), 0.5), border);
            break;
        case LineKind::bullet:
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(QRectF(2, firstLineMiddle - 2.5, 5, 5));
            break;
        case LineKind::doneItem:
        case LineKind::openItem: {
            const bool completed = kind == LineKind::doneItem;
            SymbolIcon::paint(p, QRectF(0, firstLineMiddle - 7, 14, 14),
                              completed ? u"checkmark.square.fill" : u"square",
                              completed ? accent : text3);
            break;
        }
        case LineKind::quote: {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(0, content.top(), 3, content.height()), 2, 2);
            p.fillPath(bar, accent);
            break;
        }
        default:
            break;
        }
    }
}
