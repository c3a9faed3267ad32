/*
 * Measures and paints chat messages as bubbles, with an avatar beside those not from the user, and
 * animates the three dots shown while waiting. A message becomes HTML once in writeText(); the
 * label shows that HTML and geometryForWidth() lays the same HTML out in a scratch document. That
 * one geometry decides the row's height, the label's place and the painted shapes, so the three
 * agree only while label and document share font, margin and text. The free functions in
 * ChatBubblePaint take a painter or document from the caller and keep no state, apart from
 * Measurer, which reuses its document.
 */
#include "chat/ChatBubbleV2.h"

#include "chat/ChatMarkdown.h"
#include "ui/MacThemeV2.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace ChatBubblePaint {

// arg() runs on the opening tag alone, before the message is joined on, so a "%1" typed in a
// message is left as it is.
QString documentHtml(const QString& content, const QColor& linkColor)
{
    // Line spacing as added distance between lines; pre-wrap keeps the typed newlines.
    return u"<div style=\"white-space:pre-wrap; line-height:%1px; -qt-line-height-type:line-distance\">"_s
               .arg(lineSpacing)
           + ChatMarkdown::toHtml(content, linkColor) + u"</div>"_s;
}

// The same pair of colours render() binds to the label; change both together.
QColor textColor(bool isUser, const QWidget* widget)
{
    return (isUser ? ThemeV2::text1() : ThemeV2::text2()).resolved(widget);
}

QColor linkColor(const QWidget* widget)
{
    return ThemeV2::accentText().resolved(widget);
}

// The margin is zero because layout() adds the padding itself. The font has to match the one the
// constructor gives the label, or the measured lines would break in other places than the drawn
// ones.
void prepareDocument(QTextDocument& document, const QString& html)
{
    document.setDocumentMargin(0);
    document.setDefaultFont(ThemeV2::font(fontSize));
    document.setHtml(html);
}

namespace {

// Whether plain text lays out exactly as its rich text: no markup, and none of what the rich
// text's white-space handling treats otherwise (newlines at either end, carriage returns and
// other control or separator characters).
bool isPlainAsRich(const QString& content)
{
    // Answering false costs just time, since the rich path handles any text; answering true
    // wrongly would change the layout. "2*3" therefore takes the rich path because of its star.
    // Empty text passes as plain.
    if (content.startsWith(u'\n') || content.endsWith(u'\n'))
        return false;
    for (const QChar c : content) {
        switch (c.unicode()) {
        case u'*':
        case u'_':
        case u'`':
        case u'[':
        case u'~':
        case u'\\':
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
            return false;
        // Both lie below 0x20, so they need their own case ahead of the control character test.
        case u'\n':
        case u'\t':
            continue;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return false;
        }
    }
    return true;
}

} // namespace

void prepareMessageDocument(QTextDocument& document, const QString& content,
                            const QColor& linkColor)
{
    if (!isPlainAsRich(content)) {
        prepareDocument(document, documentHtml(content, linkColor));
        return;
    }
    // Text without markup: the same layout without parsing any rich text.
    document.setDocumentMargin(0);
    document.setDefaultFont(ThemeV2::font(fontSize));
    document.setPlainText(content);
    // The counterpart of the line-distance style in documentHtml(); the two have to use the same
    // spacing for both paths to give equal heights.
    QTextBlockFormat spacing;
    spacing.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(&document);
    // Comes after setPlainText(), which makes one block of each typed line; the selection takes in
    // all of them, so the spacing reaches every block.
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(spacing);
}

// Reads a layout that has already run; before that the line counts are zero and the result stays
// empty.
Lines lines(const QTextDocument& document)
{
    Lines result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const int count = layout->lineCount();
        // Counts lines within one block, so several one-line paragraphs leave this false and their
        // bubble can still shrink to the widest of them.
        result.multiline = result.multiline || count > 1;
        const QString text = block.text();
        for (int i = 0; i < count; ++i) {
            const QTextLine line = layout->lineAt(i);
            // The natural width is what the text itself takes up, not the width the line was
            // offered.
            result.widest = std::max(result.widest, line.naturalTextWidth());
            // A line that ends a paragraph or a typed line break ended where the text did.
            const int end = line.textStart() + line.textLength();
            // The last line of a block is not a wrap. For the others the final character decides:
            // a line starting at 0 with length 6 has end 6, so character 5 is checked. An end
            // below 1 would index before the text, so it is tested first.
            if (i + 1 < count && (end < 1 || text.at(end - 1) != QChar::LineSeparator))
                result.wrapped = true;
        }
    }
    return result;
}

Measurer::Measurer()
    : m_document(std::make_unique<QTextDocument>())
{
    // Nothing is ever undone here; without the stack, formats are merged without copies.
    m_document->setUndoRedoEnabled(false);
}

Measurer::~Measurer() = default;

QTextDocument& Measurer::prepare(const QString& content)
{
    // A document with a page size lays itself out again on every change; an empty page keeps
    // it from doing so until the caller sets the width it measures at.
    m_document->setPageSize(QSizeF(0, 0));
    // Only the layout is read here: the links' colour does not move it.
    prepareMessageDocument(*m_document, content, QColor());
    // The same document is handed out each time: the next call replaces the content behind any
    // reference kept from this one.
    return *m_document;
}

Geometry layout(QTextDocument& document, bool isUser, int rowWidth, bool wrapToText)
{
    // A user's row has no avatar, so nothing is set aside on its left.
    const qreal lead = isUser ? 0 : avatarSize + rowSpacing;
    // Kept at 1 or more in very narrow rows, because QTextDocument takes a width of -1 as
    // permission not to wrap at all.
    const qreal available =
        std::max<qreal>(1, rowWidth - lead - rowSpacing - minimumSpacer - 2 * horizontalPadding);
    // One layout at the widest the text may be: where no paragraph wraps, the widest line is
    // the text's own width and the height stays as it is.
    document.setTextWidth(available);
    // The layout runs lazily: finish it before reading its lines, or they are still empty.
    const qreal textHeight = std::ceil(document.size().height());
    const Lines laid = lines(document);
    // Rounded up so the text is never given less than its natural width, which would wrap it: a
    // widest line of 120.3 gives 121. With any multi-line block the bubble takes the full
    // available width.
    const qreal textWidth =
        laid.multiline ? available : std::min(available, std::ceil(laid.widest));
    // Narrows the document itself for callers that go on to use it. The height taken above still
    // holds, as no block had more than one line.
    if (wrapToText && textWidth < available)
        document.setTextWidth(textWidth);

    Geometry g;
    const qreal bubbleWidth = textWidth + 2 * horizontalPadding;
    const qreal bubbleHeight = textHeight + 2 * verticalPadding;
    // The row is at least as tall as the avatar with its bottom padding. A shorter bubble is
    // pushed down to the row's bottom edge: a height of 30 in a row of 40 starts at y 10.
    const qreal rowHeight = std::max(bubbleHeight, avatarSize + avatarBottomPadding);
    const qreal x = isUser ? rowWidth - bubbleWidth : lead;
    g.bubble = QRectF(x, rowHeight - bubbleHeight, bubbleWidth, bubbleHeight);
    g.text =
        g.bubble.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    // For the user's own messages the avatar rectangle is left as Geometry starts it.
    if (!isUser)
        g.avatar = QRectF(0, rowHeight - avatarBottomPadding - avatarSize, avatarSize, avatarSize);
    g.height = int(rowHeight);
    return g;
}

// Runs clockwise from the top left. Qt measures arc angles anticlockwise from three o'clock, so
// each corner sweeps -90. The small corner is at the bottom on the sender's side: right for the
// user, left otherwise. The rectangle should be at least two large radii wide, or the arcs
// overlap.
QPainterPath bubblePath(const QRectF& r, bool isUser)
{
    const qreal tl = largeRadius, tr = largeRadius;
    const qreal br = isUser ? smallRadius : largeRadius;
    const qreal bl = isUser ? largeRadius : smallRadius;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void paintBubble(QPainter& painter, const QRectF& rect, bool isUser, const QWidget* widget)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = bubblePath(rect, isUser);
    painter.fillPath(path, ThemeV2::ink().at(isUser ? 0.09 : 0.055).resolved(widget));
    const QColor border =
        isUser ? ThemeV2::ink().at(0.14).resolved(widget) : ThemeV2::line().resolved(widget);
    // The stroke is centred on the path, so half the hairline falls outside the rectangle.
    painter.strokePath(path, QPen(border, ThemeV2::hairlineWidth(widget)));
    painter.restore();
}

QFont accountFont()
{
    return ThemeV2::font(accountFontSize);
}

QColor accountColor(const QWidget* widget)
{
    return ThemeV2::text2().resolved(widget);
}

// The height of 1e6 leaves the text room to wrap freely, so the width alone decides the result.
// The font and word wrap have to stay the same as in paintAccount(), or the text would not fit the
// height reserved for it.
qreal accountHeight(const QString& account, qreal width)
{
    if (account.isEmpty())
        return 0;
    const QFontMetricsF metrics(accountFont());
    return std::ceil(metrics
                         .boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 1e6),
                                       Qt::AlignLeft | Qt::TextWordWrap, account)
                         .height());
}

void paintAccount(QPainter& painter, const QRectF& rect, const QString& account,
                  const QWidget* widget)
{
    if (account.isEmpty())
        return;
    painter.save();
    painter.setFont(accountFont());
    painter.setPen(accountColor(widget));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, account);
    painter.restore();
}

// The glow reaches avatarGlowReach beyond the rectangle on all sides, so the caller has to leave
// that much room.
void paintAvatar(QPainter& painter, const QRectF& rect, const QWidget* widget)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The glow: the accent at half strength fading out over the shadow's radius.
    const QPointF centre = rect.center();
    const qreal radius = rect.width() / 2;
    const qreal glowRadius = radius + avatarGlowReach;
    QRadialGradient glow(centre, glowRadius);
    QColor glowColor = ThemeV2::accent().at(0.5).resolved(widget);
    // The same colour with zero alpha, so the fade changes the strength and not the hue.
    QColor clear = glowColor;
    clear.setAlphaF(0);
    glow.setColorAt(0, glowColor);
    // Full strength lasts to the avatar's edge and fades from there: a radius of 12 with a reach
    // of 8 puts this stop at 0.6.
    glow.setColorAt(radius / glowRadius, glowColor);
    glow.setColorAt(1, clear);
    painter.setBrush(glow);
    painter.drawEllipse(centre, glowRadius, glowRadius);

    // Centred a little above the middle, which places the light spot there. It is drawn after the
    // glow, so the disc covers the glow's inner part.
    QRadialGradient fill(
        QPointF(rect.left() + rect.width() * 0.5, rect.top() + rect.height() * 0.4), 9);
    fill.setColorAt(0, QColor::fromRgbF(0.886f, 0.973f, 0.902f));
    fill.setColorAt(0.5, ThemeV2::accent().resolved(widget));
    fill.setColorAt(1, ThemeV2::accentDeep().at(0.6).resolved(widget));
    painter.setBrush(fill);
    painter.drawEllipse(rect);
    painter.restore();
}

} // namespace ChatBubblePaint

ChatBubbleV2::ChatBubbleV2(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    setObjectName(u"chatBubble"_s);
    m_label->setObjectName(u"chatBubbleTextLabel"_s);
    m_label->setTextFormat(Qt::RichText);
    m_label->setWordWrap(true);
    // Clicks must arrive as linkActivated and pass the checks in openLink(); with this on, the
    // label would open links itself.
    m_label->setOpenExternalLinks(false);
    // Selectable with the mouse and copied with the keyboard, without a caret in the bubble.
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                     | Qt::LinksAccessibleByKeyboard);
    m_label->setFont(ThemeV2::font(ChatBubblePaint::fontSize));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(m_label, &QLabel::linkActivated, this, &ChatBubbleV2::openLink);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The row's height depends on how the text wraps, so layouts have to ask heightForWidth()
    // rather than rely on the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&MacAppearance::shared(), &MacAppearance::changed, this, &ChatBubbleV2::render);
    render();
}

// Delegates first, so the label and its connections exist before the message is set.
ChatBubbleV2::ChatBubbleV2(const ChatMessage& message, QWidget* parent)
    : ChatBubbleV2(parent)
{
    setMessage(message);
}

ChatBubbleV2::~ChatBubbleV2() = default;

void ChatBubbleV2::setMessage(const ChatMessage& message)
{
    // Compared before m_message is overwritten. Other fields are stored too, but a change in them
    // alone redraws nothing.
    const bool textChanged =
        message.content != m_message.content || message.isUser != m_message.isUser;
    m_message = message;
    if (!textChanged)
        return;
    // Has to come before the geometry calls below, which measure m_html and not the message.
    writeText();
    m_label->setAccessibleName(ChatMarkdown::toPlainText(m_message.content));
    render();
    updateGeometry();
    // Needed even after updateGeometry(): if the row keeps its size, no resize event comes to move
    // the label.
    placeLabel();
}

void ChatBubbleV2::render()
{
    ThemeV2::bindForeground(m_label, m_message.isUser ? ThemeV2::text1() : ThemeV2::text2());
    // The links' colour is written into the text: another appearance writes it again.
    if (!m_html.isEmpty())
        writeText();
    update();
}

void ChatBubbleV2::writeText()
{
    const QString html =
        ChatBubblePaint::documentHtml(m_message.content, ChatBubblePaint::linkColor(this));
    // render() runs on every show and appearance change; identical HTML leaves the label alone.
    if (html == m_html)
        return;
    m_html = html;
    m_label->setText(m_html);
}

// Lays out in a new document on each call, so it is correct for any width asked about and leaves
// the label untouched.
ChatBubblePaint::Geometry ChatBubbleV2::geometryForWidth(int width) const
{
    QTextDocument document;
    ChatBubblePaint::prepareDocument(document, m_html);
    if (m_message.isUser)
        return ChatBubblePaint::layout(document, true, width);
    // A widget paints only inside itself: the row keeps room on its left for the avatar's glow,
    // which would otherwise be cut flat there.
    const qreal reach = ChatBubblePaint::avatarGlowReach;
    // The reach is taken off the width first and added back as a shift: a width of 400 with a
    // reach of 10 is laid out in 390 and moved right by 10. The shift is horizontal, so the height
    // needs no change.
    ChatBubblePaint::Geometry g =
        ChatBubblePaint::layout(document, false, std::max(1, width - int(reach)));
    for (QRectF* part : {&g.bubble, &g.text, &g.avatar})
        part->translate(reach, 0);
    return g;
}

int ChatBubbleV2::heightForWidth(int width) const
{
    return geometryForWidth(width).height;
}

QSize ChatBubbleV2::sizeHint() const
{
    // Before its first layout the widget may be very narrow; measuring at 200 or more avoids a
    // needlessly tall hint.
    const int width = std::max(200, this->width());
    return {width, heightForWidth(width)};
}

// Room for the avatar, the gaps, the padding and 20 pixels of text, whoever sent the message.
QSize ChatBubbleV2::minimumSizeHint() const
{
    return {int(ChatBubblePaint::minimumSpacer + 2 * ChatBubblePaint::horizontalPadding
                + ChatBubblePaint::avatarSize + 2 * ChatBubblePaint::rowSpacing + 20),
            int(ChatBubblePaint::avatarSize + ChatBubblePaint::avatarBottomPadding)};
}

void ChatBubbleV2::placeLabel()
{
    const ChatBubblePaint::Geometry g = geometryForWidth(width());
    // Rounds outwards, so the label is not narrower than the measured text and does not wrap a
    // word the measurement kept on the line.
    m_label->setGeometry(g.text.toAlignedRect());
}

void ChatBubbleV2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLabel();
}

void ChatBubbleV2::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeLabel();
    // Placed under another window, the bubble may be drawn in another appearance.
    if (event->type() == QEvent::ParentChange)
        render();
}

// Writes the colours again on showing, as the appearance they resolve to may differ from the one
// at the last render.
void ChatBubbleV2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    render();
}

void ChatBubbleV2::paintEvent(QPaintEvent*)
{
    // Worked out from the current width just as placeLabel() does, so the bubble surrounds the
    // label, which paints the text itself as a child on top.
    const ChatBubblePaint::Geometry g = geometryForWidth(width());
    QPainter painter(this);
    ChatBubblePaint::paintBubble(painter, g.bubble, m_message.isUser, this);
    if (!m_message.isUser)
        ChatBubblePaint::paintAvatar(painter, g.avatar, this);
}

void ChatBubbleV2::openLink(const QString& link)
{
    // Strict parsing makes malformed links invalid instead of repairing them; a valid one must
    // still be of a kind ChatMarkdown allows.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || !ChatMarkdown::isOpenableLink(url))
        return;
    QDesktopServices::openUrl(url);
    emit linkOpened(url);
}

ThinkingDotsV2::ThinkingDotsV2(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(u"thinkingDots"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // About 30 repaints a second. The timer is started in showEvent(), not here.
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    ThemeV2::followAppearance(this);
}

ThinkingDotsV2::~ThinkingDotsV2() = default;

QSize ThinkingDotsV2::sizeHint() const
{
    return {int(3 * dotSize + 2 * dotGap), int(dotSize)};
}

// Works from the time alone, without reading the widget's state. Each dot starts staggerSeconds
// after the one before and stays fully opaque until then.
qreal ThinkingDotsV2::dotOpacityAt(int index, qreal seconds)
{
    const qreal local = seconds - index * staggerSeconds;
    if (!std::isfinite(local) || local <= 0)
        return 1.0;
    // Forward then back, 0.5 s each way, eased at both ends.
    const qreal cycle = std::fmod(local, 2 * halfCycleSeconds);
    // Rises from 0 to 1 in the first half and falls back in the second: 0.25 s and 0.75 s into the
    // cycle both give 0.5, halfway between opaque and dimOpacity.
    const qreal t =
        cycle < halfCycleSeconds ? cycle / halfCycleSeconds : 2 - cycle / halfCycleSeconds;
    const qreal eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
    return 1.0 + (dimOpacity - 1.0) * eased;
}

qreal ThinkingDotsV2::dotOpacity(int index) const
{
    // Opaque until shown. With animations off, the dots rest at the dim value instead of pulsing.
    if (!m_phase)
        return 1.0;
    if (!ThemeV2::animationsEnabled() || !m_clock.isValid())
        return dimOpacity;
    return dotOpacityAt(index, m_clock.nsecsElapsed() / 1e9);
}

bool ThinkingDotsV2::isAnimating() const
{
    return m_timer->isActive();
}

void ThinkingDotsV2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_phase = true;
    // Restarts from zero on each showing, so the pulse begins with all dots opaque.
    m_clock.start();
    // Without animations no timer runs, and the update below paints the still dots.
    if (ThemeV2::animationsEnabled())
        m_timer->start();
    update();
}

void ThinkingDotsV2::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden widget needs no repaints; clearing the phase and the clock returns dotOpacity() to
    // its value before showing.
    m_timer->stop();
    m_phase = false;
    m_clock.invalidate();
}

void ThinkingDotsV2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor colour = ThemeV2::accent().at(0.7).resolved(this);
    const qreal top = (height() - dotSize) / 2;
    for (int i = 0; i < 3; ++i) {
        // The painter's opacity multiplies with the colour's own alpha, so the pulse dims an
        // already softened accent.
        painter.setOpacity(dotOpacity(i));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(i * (dotSize + dotGap), top, dotSize, dotSize));
    }
}
