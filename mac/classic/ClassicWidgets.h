#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

// Small painted pieces the classic screens share.

// A round avatar with one initial: filled green with black text, or green text on a pale
// green disc.
class ClassicAvatar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicAvatar)

public:
    ClassicAvatar(int diameter, qreal fontPoints, QFont::Weight weight, QWidget* parent = nullptr);
    ~ClassicAvatar() override;

    void setInitial(const QString& initial);
    QString initial() const { return m_initial; }
    void setFilled(bool filled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initial;
    qreal m_fontPoints;
    QFont::Weight m_weight;
    bool m_filled = true;
};

// A symbol and a text on an optional capsule: the Edit and Delete buttons and the header's
// links. Its accessible name is its text.
class ClassicChipButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicChipButton)

public:
    struct Look
    {
        QString symbol;
        qreal symbolPoints = 11;
        qreal textPoints = 12;
        QFont::Weight weight = QFont::Medium;
        ThemeColor foreground;
        std::optional<ThemeColor> fill;
        std::optional<ThemeColor> outline;
        int horizontalInset = 0;
        int verticalInset = 0;
        int spacing = 5;
    };

    ClassicChipButton(const QString& text, const Look& look, QWidget* parent = nullptr);
    ~ClassicChipButton() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

// A rounded card: the card fill under a faint outline, holding a vertical stack.
class ClassicCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicCard)

public:
    explicit ClassicCard(int radius = 10, int inset = 14, QWidget* parent = nullptr);
    ~ClassicCard() override;

    QVBoxLayout* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    QVBoxLayout* m_body;
};

// A label on a token colour and a design font, plain text only.
QLabel* classicLabel(const QString& text, qreal points, QFont::Weight weight,
                     const ThemeColor& color, QWidget* parent = nullptr);

// A round symbol button of a fixed size, its name as tooltip and accessible name.
ClassicChipButton* classicCircleButton(const QString& symbol, int size, qreal points,
                                       const ThemeColor& fg, std::optional<ThemeColor> fill,
                                       const QString& name, QWidget* parent,
                                       std::optional<ThemeColor> outline = std::nullopt);

// One line of plain text that ends in an ellipsis when it has less room than it needs.
class ClassicElidedLabel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicElidedLabel)

public:
    ClassicElidedLabel(const QString& text, qreal points, QFont::Weight weight,
                       const ThemeColor& color, QWidget* parent = nullptr);
    ~ClassicElidedLabel() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setColor(const ThemeColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    ThemeColor m_color;
};

// An on/off switch with its label kept for assistive tools only.
class ClassicSwitch final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicSwitch)

public:
    explicit ClassicSwitch(const QString& accessibleName, QWidget* parent = nullptr);
    ~ClassicSwitch() override;

    QSize sizeHint() const override { return QSize(32, 19); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A 0.5-point rule in the subtle border colour, across or down.
class ClassicHairline final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicHairline)

public:
    explicit ClassicHairline(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~ClassicHairline() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class QAbstractSpinBox;

// Gives a date or time field the calendar's input look (the card fill under a faint
// outline, the primary text) in both appearances, and keeps it so when the appearance
// changes.
void bindClassicSpinBox(QAbstractSpinBox* box);
