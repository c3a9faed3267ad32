#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>

class QPainter;

enum class PillStyle
{
    project,
    client,
    paid,
    sent,
    overdue,
    draft
};

namespace PillStyles {
ThemeColor text(PillStyle style);
ThemeColor background(PillStyle style);
} // namespace PillStyles

// A small capital status or tag capsule; clickable (emitting clicked()) only when set so.
class PillV2 final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PillV2)

public:
    PillV2(const QString& text, PillStyle style, QWidget* parent = nullptr);
    ~PillV2() override;

    PillStyle style() const { return m_style; }
    void setStyle(PillStyle style);
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    bool isHovering() const { return m_hovering; }

    // The colours in force now (hover changes them only when it is clickable).
    QColor currentTextColor() const;
    QColor currentFillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // A pill of this text as drawn on widget: its size, and the capsule with its text (a row
    // drawing its parts itself paints its pills so too).
    static QSize sizeFor(const QString& text);
    static void paint(QPainter& painter, const QRectF& capsule, const QString& text,
                      const QColor& textColor, const QColor& fill, const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    PillStyle m_style;
    bool m_clickable = false;
    bool m_hovering = false;
};
