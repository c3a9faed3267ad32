#include "ui/AmbientBackground.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The glow is a few percent of green: in 8 bits that is a dozen levels over hundreds of
// pixels, which shows as rings. Each pixel is worked out in floating point and rounded
// against an ordered-dither threshold, so the levels mix finely instead of stepping.
constexpr std::array<std::array<int, 8>, 8> bayer{{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

float threshold(int x, int y)
{
    return (float(bayer[size_t(y & 7)][size_t(x & 7)]) + 0.5f) / 64.0f;
}

int dithered(float value, float t)
{
    return std::clamp(int(std::floor(value + t)), 0, 255);
}

struct Glow
{
    QPointF centre; // in device pixels, relative to the image
    qreal radius = 0;
    float inner = 0;
    float middle = 0;

    // The gradient's opacity at a distance: three evenly spaced stops, clear past the end.
    float alphaAt(qreal distance) const
    {
        const float t = float(distance / radius);
        if (t >= 1)
            return 0;
        if (t <= 0.5f)
            return inner + (middle - inner) * (t / 0.5f);
        return middle * (1 - (t - 0.5f) / 0.5f);
    }
};

enum class Kind
{
    overlay,
    backdrop
};

// The part of rect the glow reaches, in device pixels, drawn as an image: either the glow
// alone (premultiplied, over whatever lies beneath) or the background with the glow on it.
QImage renderGlow(QSize deviceSize, qreal dpr, ColorScheme scheme, Kind kind, QPoint* origin)
{
    const bool dark = scheme == ColorScheme::dark;
    Glow glow;
    glow.centre = QPointF(deviceSize.width() * 0.5, deviceSize.height() * 0.42);
    glow.radius = deviceSize.width() * 0.3;
    glow.inner = dark ? 0.07f : 0.05f;
    glow.middle = dark ? 0.02f : 0.015f;
    const QRect reach = QRectF(glow.centre.x() - glow.radius, glow.centre.y() - glow.radius,
                               2 * glow.radius, 2 * glow.radius)
                            .toAlignedRect()
                            .intersected(QRect(QPoint(), deviceSize));
    *origin = reach.topLeft();
    if (reach.isEmpty() || glow.radius <= 0)
        return {};

    const QColor accent = ThemeV2::accent().resolved(scheme);
    const QColor background = ThemeV2::background().resolved(scheme);
    const float a[3] = {float(accent.redF() * 255), float(accent.greenF() * 255),
                        float(accent.blueF() * 255)};
    const float b[3] = {float(background.redF() * 255), float(background.greenF() * 255),
                        float(background.blueF() * 255)};
    QImage image(reach.size(), kind == Kind::backdrop ? QImage::Format_RGB32
                                                      : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (int y = 0; y < reach.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const qreal dy = reach.top() + y + 0.5 - glow.centre.y();
        for (int x = 0; x < reach.width(); ++x) {
            const qreal dx = reach.left() + x + 0.5 - glow.centre.x();
            const float alpha = glow.alphaAt(std::sqrt(dx * dx + dy * dy));
            const float t = threshold(reach.left() + x, reach.top() + y);
            if (kind == Kind::backdrop) {
                row[x] = qRgb(dithered(b[0] + (a[0] - b[0]) * alpha, t),
                              dithered(b[1] + (a[1] - b[1]) * alpha, t),
                              dithered(b[2] + (a[2] - b[2]) * alpha, t));
            } else {
                const int al = dithered(alpha * 255, t);
                const float k = float(al) / 255.0f;
                row[x] = qRgba(std::min(al, int(std::lround(a[0] * k))),
                               std::min(al, int(std::lround(a[1] * k))),
                               std::min(al, int(std::lround(a[2] * k))), al);
            }
        }
    }
    return image;
}

// The last few renderings: the backdrop is repainted under every moving child (the orb
// breathes over it), and a window has only a handful of backdrop sizes at a time.
struct CacheEntry
{
    QSize deviceSize;
    qreal dpr;
    ColorScheme scheme;
    Kind kind;
    QPoint origin;
    QImage image;
};

const CacheEntry& cachedGlow(QSize deviceSize, qreal dpr, ColorScheme scheme, Kind kind)
{
    static std::array<CacheEntry, 4> cache{};
    static size_t next = 0;
    for (const CacheEntry& entry : cache) {
        if (entry.deviceSize == deviceSize && entry.dpr == dpr && entry.scheme == scheme
            && entry.kind == kind && !entry.deviceSize.isEmpty())
            return entry;
    }
    CacheEntry& entry = cache[next];
    next = (next + 1) % cache.size();
    entry.deviceSize = deviceSize;
    entry.dpr = dpr;
    entry.scheme = scheme;
    entry.kind = kind;
    entry.image = renderGlow(deviceSize, dpr, scheme, kind, &entry.origin);
    return entry;
}

void drawGlow(QPainter& painter, const QRectF& rect, ColorScheme scheme, Kind kind)
{
    if (!(rect.width() > 0 && rect.height() > 0 && rect.width() < 1e5 && rect.height() < 1e5))
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QSize deviceSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr)));
    const CacheEntry& entry = cachedGlow(deviceSize, dpr, scheme, kind);
    if (entry.image.isNull())
        return;
    painter.drawImage(rect.topLeft() + QPointF(entry.origin) / dpr, entry.image);
}

} // namespace

AmbientBackground::AmbientBackground(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    ThemeV2::followAppearance(this);
}

AmbientBackground::~AmbientBackground() = default;

void AmbientBackground::paint(QPainter& painter, const QRectF& rect, ColorScheme scheme)
{
    drawGlow(painter, rect, scheme, Kind::overlay);
}

void AmbientBackground::paintBackdrop(QPainter& painter, const QRectF& rect, ColorScheme scheme)
{
    painter.fillRect(rect, ThemeV2::background().resolved(scheme));
    drawGlow(painter, rect, scheme, Kind::backdrop);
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
