/*
 * Gives filter controls a shared look; font, capsule and text colour must be asked for with the
 * same on flag to match.
 */
#include "ui/FilterCapsule.h"

#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"

#include <QPainter>
#include <QWidget>

namespace FilterCapsule {

QFont font(bool on)
{
    return ThemeV2::font(11, on ? QFont::DemiBold : QFont::Normal);
}

void paint(QPainter& p, const QWidget* w, bool on)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The 0.5 wide hairline is centred on the edge, so a 0.25 inset keeps its outer half inside
    // the widget.
    const QRectF capsule = QRectF(w->rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const qreal radius = capsule.height() / 2;
    p.setBrush((on ? ThemeV2::accent() : ThemeV2::ink().at(0.05)).resolved(w));
    p.setPen(on ? QPen(Qt::NoPen) : QPen(ThemeV2::line().resolved(w), 0.5));
    PaintEffects::roundedRectInStrips(p, capsule, radius, radius);
}

QColor textColor(const QWidget* w, bool on)
{
    return (on ? ThemeV2::black() : ThemeV2::text2()).resolved(w);
}

} // namespace FilterCapsule
