#pragma once

#include "models/MoneyRecords.h"
#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QWidget>

class SettingsStore;

// The money screens' palette, aliasing the shared tokens.
namespace MoneyTheme {
ThemeColor background();
ThemeColor card();
ThemeColor cardElevated();
ThemeColor border();
ThemeColor borderSubtle();
ThemeColor textPrimary();
ThemeColor textSecondary();
ThemeColor textTertiary();
ThemeColor accent();
// Text in the accent and the red: a deeper shade where the fill's own reads faintly.
ThemeColor accentText();
ThemeColor destructive();
ThemeColor destructiveText();
ThemeColor platformBlue();
} // namespace MoneyTheme

// A plain painted button: an optional symbol and an optional title on a rounded fill.
class SheetButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SheetButton)

public:
    struct Look
    {
        qreal points = 12;
        QFont::Weight weight = QFont::Normal;
        ThemeColor text;
        ThemeColor fill;
        qreal radius = 8;
        qreal padX = 14;
        qreal padY = 7;
        QString symbol;
        // A fixed square (icon buttons); 0: sized by the content.
        qreal square = 0;
        // Stretches across the width with its content centred.
        bool wide = false;
        // Content from the left edge (after padX); a trailing symbol at the right edge.
        bool leading = false;
        QString trailingSymbol;
        ThemeColor trailingColor;
        // A 0.5-point outline; transparent: none.
        ThemeColor outline;
    };

    SheetButton(const QString& title, const Look& look, QWidget* parent = nullptr);
    ~SheetButton() override;

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setLook(const Look& look);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    Look m_look;
};

// The status text on its tinted plate.
class InvoiceStatusBadge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InvoiceStatusBadge)

public:
    InvoiceStatusBadge(Invoice::InvoiceStatus status, qreal points, qreal padX, qreal padY,
                       qreal radius, QWidget* parent = nullptr);
    ~InvoiceStatusBadge() override;

    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Invoice::InvoiceStatus m_status;
    qreal m_points;
    qreal m_padX;
    qreal m_padY;
    qreal m_radius;
};

// The A4 invoice page drawn by the PDF's own painter, scaled to the widget's height.
class InvoicePageWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InvoicePageWidget)

public:
    InvoicePageWidget(const Invoice& invoice, const SettingsStore& settings, QColor accent,
                      qreal renderedHeight, QWidget* parent = nullptr);
    ~InvoicePageWidget() override;

    qreal scale() const { return m_scale; }
    // The page alone at this widget's scale and the given pixel ratio.
    QImage renderPage(qreal devicePixelRatio) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Invoice m_invoice;
    const SettingsStore& m_settings;
    QColor m_accent;
    qreal m_scale;
};

// A rounded card: fill, optional outline; children laid out by the caller.
class CardFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardFrame)

public:
    CardFrame(const ThemeColor& fill, const ThemeColor& outline, qreal radius,
              QWidget* parent = nullptr);
    ~CardFrame() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_fill;
    ThemeColor m_outline;
    qreal m_radius;
};

// A full-width rule of the given token.
class HairlineWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HairlineWidget)

public:
    explicit HairlineWidget(const ThemeColor& color, QWidget* parent = nullptr);
    ~HairlineWidget() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_color;
};
