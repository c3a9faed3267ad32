/*
 * Draws a series of numbers as a smoothed accent-coloured line with a fading band beneath it.
 * setValues stores the series and asks for a repaint; paintEvent then turns it into points for the
 * widget's current size and builds both line and band from them, so the two share one edge. No
 * geometry is kept between paints, so a resize needs no extra step.
 */
#include "ui/SparklineV2.h"

#include "ui/MacThemeV2.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

SparklineV2::SparklineV2(const QList<double>& values, QWidget* parent)
    : QWidget(parent)
    , m_values(values)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ThemeV2::followAppearance(this);
}

SparklineV2::~SparklineV2() = default;

void SparklineV2::setValues(const QList<double>& values)
{
    m_values = values;
    update();
}

QList<QPointF> SparklineV2::points(const QList<double>& values, QSizeF size)
{
    const qsizetype n = values.size();
    auto valueAt = [&](qsizetype i) {
        return std::isfinite(values[i]) ? values[i] : 0.0;
    };
    // Starting at 1 keeps an all-zero series flat on the baseline and the division below away from
    // zero. For {0, 5, 10} in 120 x 36, m is 10 and the points are (0, 34), (60, 18.7) and (120,
    // 3.4).
    double m = 1.0;
    for (qsizetype i = 0; i < n; ++i)
        m = std::max(m, valueAt(i));
    const double d = n >= 2 ? double(n - 1) : 1.0;
    QList<QPointF> out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double x = size.width() * double(i) / d;
        const double y = (1.0 - 0.85 * valueAt(i) / m) * size.height() - 2.0;
        out.append({x, y});
    }
    return out;
}

QPainterPath SparklineV2::linePath(const QList<QPointF>& pts)
{
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    path.moveTo(pts.first());
    for (qsizetype i = 1; i < pts.size(); ++i) {
        const QPointF mid = (pts[i - 1] + pts[i]) / 2.0;
        // Each inner point is a control point, so the curve bends towards it and passes through
        // the midpoints; only the first and last points are touched.
        path.quadTo(pts[i - 1], mid);
    }
    path.lineTo(pts.last());
    return path;
}

QPainterPath SparklineV2::fillPath(const QList<QPointF>& pts, qreal height)
{
    QPainterPath path = linePath(pts);
    if (pts.isEmpty())
        return path;
    path.lineTo(pts.last().x(), height);
    path.lineTo(pts.first().x(), height);
    path.closeSubpath();
    return path;
}

void SparklineV2::paintEvent(QPaintEvent*)
{
    if (m_values.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QPointF> pts = points(m_values, size());

    QPen pen(ThemeV2::accent().at(0.8).resolved(this), 1.6, Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    pen.setMiterLimit(5); // Qt counts the limit from the join point: half the usual ratio of 10
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(linePath(pts));

    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, ThemeV2::accent().at(0.22).resolved(this));
    band.setColorAt(1, ThemeV2::accent().at(0).resolved(this));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawPath(fillPath(pts, height()));
}
