#pragma once

#include <QColor>
#include <QFont>

class QPainter;
class QWidget;

// The capsule look the filter chip and the filter drop-down share.
namespace FilterCapsule {
QFont font(bool on);
void paint(QPainter& p, const QWidget* w, bool on);
QColor textColor(const QWidget* w, bool on);
} // namespace FilterCapsule
