/*
 * Paints a faint accent-coloured glow, either as a widget laid over other content or straight onto
 * a painter supplied by the caller. The widget and the backdrop share the same static paint
 * routine, so both show the same glow.
 */
#include "AmbientBackground.h"

#include <QPainter>
#include <QRadialGradient>

AmbientBackground::AmbientBackground(QWidget* parent) : QWidget(parent)
{
    // Lets clicks through to the widgets underneath, which this one may cover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    ThemeV2::followAppearance(this);
}

AmbientBackground::~AmbientBackground() = default;

void AmbientBackground::paint(QPainter& painter, const QRectF& rect, ColorScheme scheme)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const bool dark = scheme == ColorScheme::dark;
    const QColor accent = ThemeV2::accent().resolved(scheme);
    QColor inner = accent;
    inner.setAlphaF(dark ? 0.07f : 0.05f);
    QColor middle = accent;
    middle.setAlphaF(dark ? 0.02f : 0.015f);
    QColor outer = accent;
    outer.setAlphaF(0);

    // A rectangle of 1000 by 800 at the origin puts the centre at (500, 336), slightly above the
    // middle, with a radius of 300.
    const QPointF centre(rect.left() + rect.width() * 0.5, rect.top() + rect.height() * 0.42);
    QRadialGradient gradient(centre, rect.width() * 0.3);
    gradient.setColorAt(0.0, inner);
    gradient.setColorAt(0.5, middle);
    gradient.setColorAt(1.0, outer);
    gradient.setSpread(QGradient::PadSpread); // beyond the end radius the clear stop goes on
    painter.fillRect(rect, gradient);
}

void AmbientBackground::paintBackdrop(QPainter& painter, const QRectF& rect, ColorScheme scheme)
{
    // The fill comes first because the translucent glow has to blend over it.
    painter.fillRect(rect, ThemeV2::background().resolved(scheme));
    paint(painter, rect, scheme);
}

void AmbientBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), ThemeV2::scheme(this));
}

AmbientBackground* ThemeV2::ambient(QWidget* parent)
{
    return new AmbientBackground(parent);
}
