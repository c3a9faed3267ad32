#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

// Children laid over one another, each filling the whole widget, stacked by z (higher in
// front whatever the order they were added in).
class LayerStack final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LayerStack)

public:
    explicit LayerStack(QWidget* parent = nullptr);
    ~LayerStack() override;

    // Takes ownership; a layer already in the stack just moves to its new z.
    void addLayer(QWidget* layer, int z);
    void removeLayer(QWidget* layer);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void restack();

    struct Layer
    {
        QWidget* widget;
        int z;
    };
    QList<Layer> m_layers;
};

// The backdrop of every full-window view: the background token with the ambient glow.
class BackdropPane : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackdropPane)

public:
    explicit BackdropPane(QWidget* parent = nullptr);
    ~BackdropPane() override;

    // Instead of the glow, one flat token (a section page's surface).
    void setFlatFill(const std::optional<ThemeColor>& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ThemeColor> m_flat;
};

// Black at an opacity over the whole window; a click on it (not on what lies above) calls back.
class DimBackdrop final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DimBackdrop)

public:
    DimBackdrop(qreal opacity, std::function<void()> onClick, QWidget* parent = nullptr);
    ~DimBackdrop() override;

    // Where the last click beside the content came, on the screen.
    QPoint lastClick() const { return m_lastClick; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Tab and Shift+Tab go round the controls above the backdrop, never to those it dims.
    bool focusNextPrevChild(bool next) override;

private:
    qreal m_opacity;
    std::function<void()> m_onClick;
    QPoint m_lastClick;
};

// A small indeterminate progress wheel in the accent colour.
class ActivitySpinner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivitySpinner)

public:
    explicit ActivitySpinner(QWidget* parent = nullptr);
    ~ActivitySpinner() override;
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    int m_step = 0;
};

// A filled rectangle 0.5 points high (or a fixed width when vertical is false and width set).
class Hairline final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Hairline)

public:
    explicit Hairline(QWidget* parent = nullptr);
    ~Hairline() override;
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The little "esc" badge: tiny text in a hairline rounded rectangle.
class KeyBadge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyBadge)

public:
    explicit KeyBadge(const QString& text, QWidget* parent = nullptr);
    ~KeyBadge() override;
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// A button drawn as plain text in a token colour (links, the gate's mode switch).
class TextLinkButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextLinkButton)

public:
    TextLinkButton(const QString& text, qreal points, QFont::Weight weight, const ThemeColor& color,
                   QWidget* parent = nullptr);
    ~TextLinkButton() override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ThemeColor m_color;
    bool m_hovering = false;
};

// Takes a layer off the screen at once and frees it once the event that asked for it has
// finished (the asking widget may be inside it). The pointer is cleared.
template <typename W>
void discardLater(W*& widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
    widget = nullptr;
}

// A plain-text label in a token colour and design size.
QLabel* themedLabel(const QString& text, qreal points, QFont::Weight weight,
                    const ThemeColor& color, QWidget* parent);

// An empty host for a screen or composer that another part of the application provides.
QWidget* screenHost(const QString& objectName, const QString& component, QWidget* parent);
