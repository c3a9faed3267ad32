/*
 * Draws the rounded card surface, resolving its fill and outline colours afresh at each paint, so
 * a repaint is enough to pick up a change of appearance.
 */
#include "classic/ClassicFinanceWidgets.h"

#include <QPainter>

FinanceCard::FinanceCard(int radius, QWidget* parent, const ThemeColor& outline)
    : QWidget(parent)
    , m_radius(radius)
    , m_outline(outline)
{
    ThemeV2::followAppearance(this);
}

void FinanceCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The small inset keeps the outline's stroke, which is centred on the path, from being clipped
    // at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(m_outline.resolved(this), ThemeV2::hairlineWidth(this)));
    painter.setBrush(ClassicTheme::card().resolved(this));
    painter.drawRoundedRect(frame, m_radius, m_radius);
}
