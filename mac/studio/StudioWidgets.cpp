/*
 * Small painted widgets and the colors they share: a button drawn from a look, a thin rule, a
 * rounded panel, a plain label and a helper that shortens text at a word. Colors are held as
 * ThemeColor and resolved against the widget at paint time, so a repaint picks up the current
 * appearance. The button measures its text in sizeHint with the same font that paintEvent draws
 * with, and the two must stay in step for the content to fit.
 */
#include "studio/StudioWidgets.h"

#include "ui/SymbolIcon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace StudioWorkspaceTheme {
const ThemeColor& accent()
{
    static const ThemeColor c = ThemeColor::fixed(QColor::fromRgbF(0.114f, 0.725f, 0.329f));
    return c;
}
const ThemeColor& accentText()
{
    return ThemeV2::accentText();
}
const ThemeColor& panel()
{
    // Kept in a static because the function returns a reference; the temporary that at() yields
    // would be gone by the time the caller used it. The library colors further down return by
    // value instead.
    static const ThemeColor c = ThemeV2::ink().at(0.045);
    return c;
}
const ThemeColor& panelStrong()
{
    static const ThemeColor c = ThemeV2::ink().at(0.075);
    return c;
}
const ThemeColor& border()
{
    return ThemeV2::line();
}
} // namespace StudioWorkspaceTheme

namespace StudioLibraryTheme {
ThemeColor card()
{
    return ThemeV2::ink().at(0.045);
}
ThemeColor cardElevated()
{
    return ThemeV2::ink().at(0.06);
}
ThemeColor border()
{
    return ThemeV2::ink().at(0.12);
}
ThemeColor borderSubtle()
{
    return ThemeV2::ink().at(0.08);
}
ThemeColor textSecondary()
{
    return ThemeV2::ink().at(0.65);
}
ThemeColor textTertiary()
{
    return ThemeV2::text3();
}
} // namespace StudioLibraryTheme

StudioButton::StudioButton(const StudioButtonLook& look, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
    if (!tooltip.isEmpty())
        setToolTip(tooltip);
    ThemeV2::setPlainButtonText(this, look.text);
    // After the text, which names the button too; an icon button takes its tooltip's words.
    setAccessibleName(look.text.isEmpty() ? tooltip : look.text);
    setAttribute(Qt::WA_Hover);
}

StudioButton::~StudioButton() = default;

// Replaces the whole look. The size hint depends on it, so the layout is told as well as the
// painting. Without text the tooltip becomes the accessible name again, so an icon button needs a
// tooltip to have one.
void StudioButton::setLook(const StudioButtonLook& look)
{
    m_look = look;
    ThemeV2::setPlainButtonText(this, look.text);
    if (look.text.isEmpty())
        setAccessibleName(toolTip());
    updateGeometry();
    update();
}

QSize StudioButton::sizeHint() const
{
    if (m_look.size)
        return *m_look.size;
    int width = 2 * m_look.sideInset;
    if (!m_look.text.isEmpty())
        width += int(std::ceil(QFontMetricsF(ThemeV2::font(m_look.textPoints, m_look.weight))
                                   .horizontalAdvance(m_look.text)));
    if (!m_look.symbol.isEmpty())
        width += int(std::ceil(SymbolIcon::boxSize(m_look.symbolPoints)))
                 + (m_look.text.isEmpty() ? 0 : m_look.spacing);
    return {width, m_look.height};
}

void StudioButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    // A negative radius stands for fully rounded ends: half the height, so 14 on a button 28 high.
    const qreal radius = m_look.radius < 0 ? frame.height() / 2 : m_look.radius;
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    QColor fill = m_look.fill.resolved(this);
    // Feedback scales the fill's own opacity: 0.06 becomes 0.075 under the pointer and 0.09 when
    // pressed. A fully transparent fill stays transparent, and a fully opaque one shows no change.
    if (m_hovering || isDown())
        fill.setAlphaF(std::min<float>(1.0f, fill.alphaF() * (isDown() ? 1.5f : 1.25f)));
    p.fillPath(shape, fill);
    if (const QColor outline = m_look.outline.resolved(this);
        outline.isValid() && outline.alpha() > 0) {
        p.setPen(QPen(outline, ThemeV2::hairlineWidth(this)));
        p.drawPath(shape);
    }
    const QColor fg = m_look.foreground.resolved(this);
    const QFont font = ThemeV2::font(m_look.textPoints, m_look.weight);
    const qreal symbolBox = m_look.symbol.isEmpty() ? 0 : SymbolIcon::boxSize(m_look.symbolPoints);
    const qreal textWidth =
        m_look.text.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(m_look.text);
    const qreal contentWidth =
        symbolBox + textWidth + (symbolBox > 0 && textWidth > 0 ? m_look.spacing : 0);
    // Symbol, spacing and text are centered as one group, so x starts at the group's left edge and
    // moves right as each part is drawn.
    qreal x = frame.center().x() - contentWidth / 2;
    if (symbolBox > 0) {
        SymbolIcon::paint(p, QRectF(x, frame.center().y() - symbolBox / 2, symbolBox, symbolBox),
                          m_look.symbol, fg);
        x += symbolBox + m_look.spacing;
    }
    if (textWidth > 0) {
        p.setFont(font);
        p.setPen(fg);
        p.drawText(QRectF(x, frame.top(), textWidth + 1, frame.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_look.text);
    }
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, frame, radius, this);
}

void StudioButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StudioButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Vertical only when both sizes are given and the width is the smaller. Without a height the rule
// is 1 high.
StudioRule::StudioRule(const ThemeColor& color, QWidget* parent, int fixedWidth, int fixedHeight)
    : QWidget(parent)
    , m_color(color)
    , m_vertical(fixedWidth > 0 && fixedHeight > 0 && fixedWidth < fixedHeight)
{
    ThemeV2::followAppearance(this);
    if (fixedWidth > 0)
        setFixedWidth(fixedWidth);
    if (fixedHeight > 0)
        setFixedHeight(fixedHeight);
    else
        setFixedHeight(1);
}

StudioRule::~StudioRule() = default;

void StudioRule::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal line = ThemeV2::hairlineWidth(this);
    if (m_vertical)
        p.fillRect(QRectF(0, 0, width(), height()), m_color.resolved(this));
    else
        p.fillRect(QRectF(0, 0, width(), std::max<qreal>(line, height() > 1 ? height() : line)),
                   m_color.resolved(this));
}

QLabel* studioLabel(const QString& text, qreal points, QFont::Weight weight,
                    const ThemeColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Left to itself, QLabel guesses whether a string is rich text; this way a document title
    // containing tags is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, color);
    return label;
}

StudioPanel::StudioPanel(const ThemeColor& fill, const ThemeColor& outline, qreal radius,
                         QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_outline(outline)
    , m_radius(radius)
{
    ThemeV2::followAppearance(this);
}

StudioPanel::~StudioPanel() = default;

void StudioPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A stroke is centered on its path, so half of it falls outside. The inset of 0.25 holds a
    // line of up to 0.5 fully within the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
    p.fillPath(shape, m_fill.resolved(this));
    if (const QColor outline = m_outline.resolved(this); outline.isValid() && outline.alpha() > 0) {
        p.setPen(QPen(outline, ThemeV2::hairlineWidth(this)));
        p.drawPath(shape);
    }
}

QString elidedAtWord(const QFontMetricsF& metrics, const QString& text, qreal width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis = u"\u2026"_s;
    // Each space ends a run of whole words; the longest that fits with the ellipsis wins.
    for (qsizetype end = text.lastIndexOf(u' '); end > 0; end = text.lastIndexOf(u' ', end - 1)) {
        qsizetype cut = end;
        // Closing marks and spaces go before the ellipsis, as in StudioRules::shownPreview: "Warm
        // palette, soft light" cut after the comma gives "Warm palette…".
        while (cut > 0
               && (text.at(cut - 1).isSpace() || QStringView(u".,;:").contains(text.at(cut - 1))))
            --cut;
        if (cut == 0)
            break;
        QString candidate = text.left(cut);
        // Text already shortened may have its own ellipsis at the cut; removing it avoids two in a
        // row.
        if (candidate.endsWith(ellipsis))
            candidate.chop(ellipsis.size());
        candidate += ellipsis;
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    // Reached when no whole-word cut fits, for instance with one long word; the text is then cut
    // between characters.
    return metrics.elidedText(text, Qt::ElideRight, width);
}
