#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QStringList>
#include <QStringView>

class QPainter;

// The design's symbol names drawn from our own bundled stroke icons, tinted on demand.
// A name without an icon draws nothing; the known names are listed in SymbolIcon.cpp.
namespace SymbolIcon {

bool has(QStringView name);
QStringList knownNames();

// The square a symbol takes beside text of the given design size.
qreal boxSize(qreal fontPoints);

// Tinted pixmap of size x size logical pixels; null for an unknown name.
QPixmap pixmap(QStringView name, qreal size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon icon(QStringView name, const QColor& color, qreal size = 16);

// Paints the symbol centred in rect, as large as fits.
void paint(QPainter& painter, const QRectF& rect, QStringView name, const QColor& color);

} // namespace SymbolIcon
