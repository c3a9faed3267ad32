#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>

#include <optional>

class LiftShadowEffect;

// The application's push button: a raised rounded plate, primary (green) or secondary
// (translucent), with an optional keyboard-hint badge. It lights up under the pointer and
// sinks one point while pressed. The badge is text only: the button owns no shortcut.
class SturdyButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SturdyButton)

public:
    SturdyButton(const QString& label, const std::optional<QString>& kbdHint, bool primary,
                 QWidget* parent = nullptr);
    ~SturdyButton() override;

    QString label() const { return ThemeV2::plainButtonText(this); }
    void setLabel(const QString& label);
    std::optional<QString> kbdHint() const { return m_kbdHint; }
    void setKbdHint(const std::optional<QString>& hint);
    bool isPrimary() const { return m_primary; }
    void setPrimary(bool primary);
    // The whole button at an opacity (a form that cannot be sent yet shows it at half);
    // it stays clickable.
    void setOpacity(qreal opacity);
    qreal opacity() const;

    bool isHovering() const { return m_hovering; }
    // Down from the first contact until the pointer's button goes up, wherever it is then.
    bool isPressed() const { return m_mousePressed || isDown(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshEffect();

    std::optional<QString> m_kbdHint;
    bool m_primary;
    bool m_hovering = false;
    bool m_mousePressed = false;
    LiftShadowEffect* m_effect;
};
