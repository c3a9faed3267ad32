#pragma once

#include "ui/MacThemeV2.h"

#include <QWidget>

class QPainter;

// The faint green glow behind full-window views. It takes no clicks: they reach the
// widgets beneath it.
class AmbientBackground final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AmbientBackground)

public:
    explicit AmbientBackground(QWidget* parent = nullptr);
    ~AmbientBackground() override;

    // The glow alone, over whatever is already painted in rect.
    static void paint(QPainter& painter, const QRectF& rect, ColorScheme scheme);
    // The window background token, then the glow: the backdrop of every full-window view.
    static void paintBackdrop(QPainter& painter, const QRectF& rect, ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace ThemeV2 {
// A new ambient background for a full-window view to lay under its content.
AmbientBackground* ambient(QWidget* parent);
} // namespace ThemeV2
