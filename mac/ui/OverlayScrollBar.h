#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;
class QScrollBar;

// The one scroll bar of the app: a thin handle laid over the right edge of a scroll area, in
// the theme's colours, with no arrows and no track. It shows while the content scrolls and
// while the pointer is over the area, and can be dragged; the area's own bar stays hidden and
// keeps the position, so wheel and keys scroll as before.
class OverlayScrollBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayScrollBar)

public:
    // Lays the bar over the area (once; a second call returns the first bar).
    static OverlayScrollBar* attach(QAbstractScrollArea* area);
    static OverlayScrollBar* of(const QAbstractScrollArea* area);
    ~OverlayScrollBar() override;

    // How long the bar stays after the content last moved, with the pointer away.
    static constexpr int lingerMs = 900;
    static constexpr int hitWidth = 12;

    // The handle in this widget's coordinates; empty when the content fits.
    QRect handleRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    explicit OverlayScrollBar(QAbstractScrollArea* area);
    void place();
    void refresh();
    void flash();
    bool scrolls() const;
    int valueAt(int handleTop) const;

    QAbstractScrollArea* m_area;
    QPointer<QScrollBar> m_bar;
    QTimer m_linger;
    bool m_areaHovered = false;
    bool m_selfHovered = false;
    bool m_recent = false;
    std::optional<int> m_dragOffset;
};
