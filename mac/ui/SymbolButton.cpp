/*
 * Shows a single tinted symbol, either as a passive view or as a clickable button. Both widgets
 * take their size from symbolSize and draw through paintSymbol, which centres the symbol and
 * leaves the drawing to SymbolIcon. Setters only store a value and repaint: the size depends on
 * the point size alone, which is fixed at construction.
 */
#include "ui/SymbolButton.h"

#include "ui/SymbolIcon.h"

#include <QPainter>

#include <cmath>

namespace {

QSize symbolSize(qreal points)
{
    const qreal side = SymbolIcon::boxSize(points);
    // Converting a non-finite or huge value to int is undefined, so those sizes become 0 x 0. For
    // 13 points the box is 14.5 and the widget 15 wide.
    const int s = std::isfinite(side) && side > 0 && side < 1000 ? int(std::ceil(side)) : 0;
    return {s, s};
}

void paintSymbol(QWidget* widget, const QString& symbol, qreal points, const QColor& color,
                 qreal opacity)
{
    if (opacity <= 0)
        return;
    QPainter p(widget);
    // The box may have a fractional side or position, so the pixmap is often resampled.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(opacity);
    const qreal side = SymbolIcon::boxSize(points);
    const QRectF box(widget->width() / 2.0 - side / 2, widget->height() / 2.0 - side / 2, side,
                     side);
    SymbolIcon::paint(p, box, symbol, color);
}

} // namespace

SymbolView::SymbolView(const QString& symbol, qreal fontPoints, const ThemeColor& color,
                       QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_points(fontPoints)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ThemeV2::followAppearance(this);
}

SymbolView::~SymbolView() = default;

void SymbolView::setColor(const ThemeColor& color)
{
    m_color = color;
    update();
}

QSize SymbolView::sizeHint() const
{
    return symbolSize(m_points);
}

void SymbolView::paintEvent(QPaintEvent*)
{
    paintSymbol(this, m_symbol, m_points, m_color.resolved(this), 1.0);
}

SymbolButton::SymbolButton(const QString& symbol, qreal fontPoints, const ThemeColor& color,
                           QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_points(fontPoints)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
}

SymbolButton::~SymbolButton() = default;

void SymbolButton::setColor(const ThemeColor& color)
{
    m_color = color;
    update();
}

void SymbolButton::setDrawOpacity(qreal opacity)
{
    // Stored as given; QPainter limits it to 0 to 1 when painting, so drawOpacity() can return a
    // value outside that range.
    m_opacity = opacity;
    update();
}

QSize SymbolButton::sizeHint() const
{
    return symbolSize(m_points);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    // Keyboard focus always shows the symbol, even where it is faded out at rest.
    const bool ring = ThemeV2::showsFocusRing(this);
    paintSymbol(this, m_symbol, m_points, m_color.resolved(this), ring ? 1.0 : m_opacity);
    if (ring) {
        // The painter inside paintSymbol has ended by now; a widget may have only one active
        // painter at a time.
        QPainter p(this);
        ThemeV2::paintFocusRing(p, rect(), 5, this);
    }
}
