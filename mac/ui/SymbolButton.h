#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QWidget>

// A symbol shown at a design font size, in a themed colour; takes no clicks.
class SymbolView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolView)

public:
    SymbolView(const QString& symbol, qreal fontPoints, const ThemeColor& color,
               QWidget* parent = nullptr);
    ~SymbolView() override;

    QString symbol() const { return m_symbol; }
    void setColor(const ThemeColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_points;
    ThemeColor m_color;
};

// A plain button whose whole look is one symbol, centred in its frame.
class SymbolButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolButton)

public:
    SymbolButton(const QString& symbol, qreal fontPoints, const ThemeColor& color,
                 QWidget* parent = nullptr);
    ~SymbolButton() override;

    QString symbol() const { return m_symbol; }
    void setColor(const ThemeColor& color);
    // Drawn opacity; a fully transparent button still takes its clicks.
    void setDrawOpacity(qreal opacity);
    qreal drawOpacity() const { return m_opacity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_points;
    ThemeColor m_color;
    qreal m_opacity = 1.0;
};
