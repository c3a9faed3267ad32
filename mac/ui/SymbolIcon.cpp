/*
 * Turns symbol names into tinted pixmaps from SVG files in the application's resources. paint and
 * icon both go through pixmap, which gets a parsed SVG from renderer and keeps the finished
 * picture in Qt's global pixmap cache. So there are two caches: one parsed file per name, kept for
 * good, and one picture per name, size, colour and pixel ratio, which Qt may evict and which is
 * then drawn again. Neither is locked here, so calls belong on the GUI thread, as QPixmap expects
 * anyway.
 */
#include "ui/SymbolIcon.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <array>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

// The icons live in a static library: register them before the first lookup.
static void initSymbolResources()
{
    // This macro declares an external function and must be used outside any namespace, which is
    // why the helper stands before the anonymous one.
    Q_INIT_RESOURCE(symbols);
}

namespace {

// Every symbol the screens may ask for. Add a name here and its SVG to icons/ and symbols.qrc.
constexpr std::array<const char16_t*, 98> knownSymbols{
    u"arrow.down",
    u"arrow.down.circle.fill",
    u"arrow.down.doc",
    u"arrow.down.left",
    u"arrow.forward",
    u"arrow.up",
    u"arrow.up.circle",
    u"arrow.up.circle.fill",
    u"arrow.up.right",
    u"bold",
    u"bolt",
    u"book.closed",
    u"briefcase",
    u"bubble.left.and.bubble.right",
    u"building.columns",
    u"calendar",
    u"car",
    u"chart.bar.xaxis",
    u"checklist",
    u"checkmark",
    u"checkmark.circle",
    u"checkmark.circle.fill",
    u"checkmark.seal.fill",
    u"checkmark.square",
    u"checkmark.square.fill",
    u"chevron.down",
    u"chevron.left",
    u"chevron.left.forwardslash.chevron.right",
    u"chevron.right",
    u"chevron.up",
    u"chevron.up.chevron.down",
    u"circle",
    u"circle.lefthalf.filled",
    u"clock",
    u"clock.arrow.circlepath",
    u"creditcard",
    u"desktopcomputer",
    u"doc",
    u"doc.badge.plus",
    u"doc.on.doc",
    u"doc.plaintext",
    u"doc.richtext",
    u"doc.text",
    u"dollarsign.square",
    u"ellipsis",
    u"ellipsis.circle",
    u"envelope",
    u"envelope.open",
    u"exclamationmark.triangle",
    u"externaldrive",
    u"folder",
    u"gearshape",
    u"globe",
    u"info.circle",
    u"italic",
    u"laptopcomputer",
    u"line.3.horizontal",
    u"link",
    u"list.bullet",
    u"list.bullet.clipboard",
    u"magnifyingglass",
    u"mappin",
    u"megaphone",
    u"minus",
    u"moon",
    u"moon.zzz",
    u"note.text",
    u"paperclip",
    u"pencil",
    u"pencil.and.scribble",
    u"person",
    u"person.2",
    u"person.crop.circle",
    u"person.text.rectangle",
    u"photo",
    u"plus",
    u"rectangle.grid.2x2",
    u"shield",
    u"sidebar.left",
    u"signature",
    u"slider.horizontal.3",
    u"sparkles",
    u"square",
    u"square.and.arrow.up",
    u"square.and.pencil",
    u"square.grid.2x2",
    u"sterlingsign.circle",
    u"stop.circle",
    u"stopwatch",
    u"sun.max",
    u"text.quote",
    u"textformat.size",
    u"textformat.size.larger",
    u"textformat.size.smaller",
    u"trash",
    u"waveform",
    u"xmark",
    u"xmark.circle.fill",
};

QSvgRenderer* renderer(QStringView name)
{
    // A static initializer runs once, on the first call, so registration comes before any file is
    // opened.
    static const bool registered = (initSymbolResources(), true);
    Q_UNUSED(registered)
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const QString key = name.toString();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return it->get();
    // Unknown names are turned away without being cached, so the cache never outgrows the list of
    // known symbols.
    if (!SymbolIcon::has(name))
        return nullptr;
    auto svg = std::make_shared<QSvgRenderer>(u":/symbols/"_s + key + u".svg"_s);
    // A broken file is remembered as missing, so it is not parsed again on every paint.
    cache.insert(key, svg->isValid() ? svg : nullptr);
    // The pointer stays owned by the cache. Entries are never removed, so it remains valid for
    // callers even when the hash grows.
    return svg->isValid() ? svg.get() : nullptr;
}

} // namespace

namespace SymbolIcon {

// An exact, case-sensitive match against the list; it does not check that the SVG exists or can be
// parsed.
bool has(QStringView name)
{
    for (const char16_t* known : knownSymbols) {
        if (name == QStringView(known))
            return true;
    }
    return false;
}

QStringList knownNames()
{
    QStringList names;
    for (const char16_t* known : knownSymbols)
        names.append(QString::fromUtf16(known));
    return names;
}

// Rounds to the nearest half: 12 points give 13.2, so 13, and 13 points give 14.3, so 14.5.
qreal boxSize(qreal fontPoints)
{
    // A symbol beside text is about as tall as the text's capitals plus ascenders.
    return std::round(fontPoints * 1.1 * 2.0) / 2.0;
}

QPixmap pixmap(QStringView name, qreal size, const QColor& color, qreal devicePixelRatio)
{
    QSvgRenderer* svg = renderer(name);
    const qreal pixels = size * devicePixelRatio;
    // The finite check is needed for NaN, which would pass both comparisons. The upper bound
    // limits how large an image one call can allocate.
    if (!svg || !std::isfinite(pixels) || pixels < 1 || pixels > 4096)
        return {};
    // Lists paint the same few symbols on every row of every paint: each tint and size is
    // drawn from its SVG once.
    const QString key = u"symbol:"_s + name + u':' + QString::number(size, 'g', 17) + u':'
                        + QString::number(quint64(color.rgba64()), 16) + u':'
                        + QString::number(devicePixelRatio, 'g', 17);
    QPixmap out;
    // Size and ratio are separate parts of the key because 16 at ratio 2 and 32 at ratio 1 have
    // equal pixels but carry different ratios.
    if (QPixmapCache::find(key, &out))
        return out;
    // Rounded up to whole pixels: 14.5 at ratio 1 gives 15, at ratio 2 exactly 29.
    const int side = int(std::ceil(pixels));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg->render(&p, QRectF(0, 0, side, side));
        // SourceIn keeps the drawing's coverage and replaces its colours, so the SVG's own colours
        // do not matter. The block ends the painter before the image is converted.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    out = QPixmap::fromImage(image);
    // Set before the insert, so copies from the cache carry the ratio too.
    out.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, out);
    return out;
}

QIcon icon(QStringView name, const QColor& color, qreal size)
{
    QIcon out;
    // One picture each for standard and high-density screens, from which QIcon chooses. An unknown
    // name adds neither and leaves the icon null.
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap px = pixmap(name, size, color, ratio);
        if (!px.isNull())
            out.addPixmap(px);
    }
    return out;
}

void paint(QPainter& painter, const QRectF& rect, QStringView name, const QColor& color)
{
    // The shorter side decides: a 40 x 20 rectangle gets a 20 x 20 symbol, 10 in from the left.
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0 || color.alpha() == 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QPixmap px = pixmap(name, side, color, ratio);
    if (px.isNull())
        return;
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The source rectangle is in the pixmap's real pixels, not logical ones. Mapping all of it to
    // the target also absorbs the rounding up in pixmap.
    painter.drawPixmap(target, px, QRectF(0, 0, px.width(), px.height()));
}

} // namespace SymbolIcon
