#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The settings screen's palette: every colour follows the appearance except the accent.
namespace SettingsPalette {
const ThemeColor& background();
ThemeColor card();
ThemeColor cardElevated();
ThemeColor border();
ThemeColor borderSubtle();
const ThemeColor& inputBackground();
ThemeColor inputBorder();
const ThemeColor& textPrimary();
ThemeColor textSecondary();
ThemeColor textTertiary();
ThemeColor accent();
ThemeColor systemRed();
// Links and red lines: the same hues, deeper in the light appearance where the fills' own
// shades read under 4.5:1; the dark appearance keeps them.
ThemeColor accentText();
ThemeColor systemRedText();
} // namespace SettingsPalette

// A plain-text label in a palette colour and design size.
QLabel* settingsLabel(const QString& text, qreal points, QFont::Weight weight,
                      const ThemeColor& color, QWidget* parent);
// The small upper-case label over a field or a row of choices.
QLabel* fieldLabel(const QString& text, QWidget* parent);

// A card: symbol and title over its content, 12 points apart, on a rounded translucent plate.
class SettingsCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsCard)

public:
    SettingsCard(const QString& title, const QString& symbol, QWidget* parent = nullptr);
    ~SettingsCard() override;

    QString title() const { return m_title; }
    QVBoxLayout* content() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QVBoxLayout* m_layout;
};

// A single-line field with the settings chrome: surface fill and hairline, the accent stroke
// and glow while focused, and the dimmed plate when disabled.
class SettingsLineEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsLineEdit)

public:
    explicit SettingsLineEdit(QWidget* parent = nullptr);
    ~SettingsLineEdit() override;

    // 0 unfocused to 1 focused; eases over 0.15 seconds unless animations are off.
    qreal focusLevel() const { return m_focus; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animateFocus(qreal target);

    qreal m_focus = 0;
};

// A label over a settings field, 6 points apart; the field edits nothing by itself.
class SettingsField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsField)

public:
    SettingsField(const QString& label, const QString& placeholder, QWidget* parent = nullptr);
    ~SettingsField() override;

    SettingsLineEdit* edit() const { return m_edit; }

private:
    SettingsLineEdit* m_edit;
};

// A text button on a filled plate: a capsule (radius < 0) or a rounded rectangle.
class PlateButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlateButton)

public:
    struct Look
    {
        qreal points = 11;
        QFont::Weight weight = QFont::Normal;
        ThemeColor text;
        ThemeColor fill;
        QMargins padding{12, 5, 12, 5};
        qreal radius = -1;
    };

    PlateButton(const QString& text, const Look& look, QWidget* parent = nullptr);
    ~PlateButton() override;

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    // A small spinner before the text (the delete button while it works).
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    bool m_busy = false;
};

// A small indeterminate spinner (still while animations are off).
class BusySpinner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusySpinner)

public:
    BusySpinner(const ThemeColor& color, QWidget* parent = nullptr);
    ~BusySpinner() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ThemeColor m_color;
    int m_timer = 0;
    int m_angle = 0;
};

// Paints a busy arc in the given square.
void paintBusyArc(QPainter& painter, const QRectF& box, const QColor& color, int angle);
