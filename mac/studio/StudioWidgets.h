#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <optional>

// The Studio workspace's palette over the shared tokens, and the library's own.
namespace StudioWorkspaceTheme {
const ThemeColor& accent();
// Text in the accent: deeper in the light appearance, where the accent reads at 2.4:1.
const ThemeColor& accentText();
const ThemeColor& panel();
const ThemeColor& panelStrong();
const ThemeColor& border();
} // namespace StudioWorkspaceTheme

namespace StudioLibraryTheme {
ThemeColor card();
ThemeColor cardElevated();
ThemeColor border();
ThemeColor borderSubtle();
ThemeColor textSecondary();
ThemeColor textTertiary();
} // namespace StudioLibraryTheme

// How one of the Studio's painted buttons looks: a symbol and/or a text on a filled shape.
struct StudioButtonLook
{
    QString symbol;
    qreal symbolPoints = 11;
    QString text;
    qreal textPoints = 12;
    QFont::Weight weight = QFont::Medium;
    ThemeColor foreground;
    ThemeColor fill;
    ThemeColor outline;
    // Corner radius; a negative one draws a capsule.
    qreal radius = 8;
    // A fixed frame, or else the text's width with these side insets and this height.
    std::optional<QSize> size;
    int sideInset = 12;
    int height = 32;
    int spacing = 7;
    bool shadow = false;
};

class StudioButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioButton)

public:
    StudioButton(const StudioButtonLook& look, const QString& tooltip, QWidget* parent = nullptr);
    ~StudioButton() override;

    const StudioButtonLook& look() const { return m_look; }
    void setLook(const StudioButtonLook& look);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    StudioButtonLook m_look;
    bool m_hovering = false;
};

// A rule of a themed colour, 0.5 points thick (a vertical one when given a width).
class StudioRule final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioRule)

public:
    StudioRule(const ThemeColor& color, QWidget* parent = nullptr, int fixedWidth = 0,
               int fixedHeight = 0);
    ~StudioRule() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_color;
    bool m_vertical;
};

// The text as it fits in width: whole, or its longest run of whole words with "…" (a first
// word too long on its own is cut where it must be).
QString elidedAtWord(const QFontMetricsF& metrics, const QString& text, qreal width);

// A plain-text label in the design's type and a themed colour.
QLabel* studioLabel(const QString& text, qreal points, QFont::Weight weight,
                    const ThemeColor& color, QWidget* parent);

// A rounded panel: a fill and a hairline outline behind its children.
class StudioPanel : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioPanel)

public:
    StudioPanel(const ThemeColor& fill, const ThemeColor& outline, qreal radius,
                QWidget* parent = nullptr);
    ~StudioPanel() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_fill;
    ThemeColor m_outline;
    qreal m_radius;
};
