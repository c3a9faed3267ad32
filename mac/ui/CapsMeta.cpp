/*
 * Draws a caption in capitals and sizes the widget to fit it. sizeFor() and paint() are static and
 * share one font and the same upper-casing, so a row that draws its own captions gets the same
 * measure and look as the widget.
 */
#include "ui/CapsMeta.h"

#include "ui/PaintEffects.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QFont capsFont()
{
    return ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9);
}

} // namespace

CapsMeta::CapsMeta(const QString& text, const ThemeColor& color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
    ThemeV2::followAppearance(this);
}

CapsMeta::~CapsMeta() = default;

void CapsMeta::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size policy is fixed, so the layout must ask for the new size hint; a colour change
    // needs only a repaint.
    updateGeometry();
    update();
}

void CapsMeta::setColor(const ThemeColor& color)
{
    m_color = color;
    update();
}

QSize CapsMeta::sizeHint() const
{
    return sizeFor(m_text);
}

QSize CapsMeta::sizeFor(const QString& text)
{
    const QFontMetricsF fm(capsFont());
    const QString shown = text.toUpper();
    // An empty text takes no width but keeps the line's height.
    return {shown.isEmpty() ? 0 : ceilToPixels(fm.horizontalAdvance(shown)),
            ceilToPixels(fm.height())};
}

void CapsMeta::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, rect(), m_text, m_color.resolved(this));
}

void CapsMeta::paint(QPainter& p, const QRectF& rect, const QString& text, const QColor& color)
{
    p.setFont(capsFont());
    p.setPen(color);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text.toUpper());
}
