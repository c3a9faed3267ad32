#pragma once

#include "classic/ClassicTheme.h"
#include "ui/MacThemeV2.h"

#include <QWidget>

// Painted pieces the money screen, its rows and its sheets share.

// A rounded card with a faint outline behind whatever its layout holds.
class FinanceCard final : public QWidget
{
public:
    FinanceCard(int radius, QWidget* parent,
                const ThemeColor& outline = ClassicTheme::border().at(0.6));

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    ThemeColor m_outline;
};
