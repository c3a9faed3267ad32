#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

class QLayout;
class QMenu;

// A capsule with a text and, for a dropdown, a trailing chevron: accent with black semibold
// text when active, a faint card with secondary text otherwise. Its accessible name is its
// text.
class ClassicCapsuleButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicCapsuleButton)

public:
    ClassicCapsuleButton(const QString& text, qreal points, int hInset, int vInset, bool chevron,
                         QWidget* parent = nullptr);
    ~ClassicCapsuleButton() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setLabel(const QString& text);
    // The idle fill's opacity over the card colour.
    void setIdleOpacity(qreal opacity) { m_idleOpacity = opacity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    qreal m_points;
    int m_hInset;
    int m_vInset;
    bool m_chevron;
    bool m_active = false;
    qreal m_idleOpacity = 0.6;
};

// Holds one widget at most `maxWidth` wide, centred between side insets, with room above
// and below.
class ClassicCentredColumn final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicCentredColumn)

public:
    ClassicCentredColumn(QWidget* inner, int maxWidth, int sideInset, int top, int bottom,
                         QWidget* parent = nullptr);
    ~ClassicCentredColumn() override;

    QWidget* inner() const { return m_inner; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize around(QSize inner) const;
    void place();

    QWidget* m_inner;
    int m_maxWidth;
    int m_side;
    int m_top;
    int m_bottom;
};

// A header's count on a card capsule.
class ClassicCountBadge final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicCountBadge)

public:
    explicit ClassicCountBadge(QWidget* parent = nullptr);
    ~ClassicCountBadge() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The plain background of the classic sheets: white, or near black in the dark.
const ThemeColor& classicSheetBackground();

// A record row of the classic lists: its delete button shows while the pointer is over the
// row, a click on the row emits `activated`, and a secondary click opens the row's menu as a
// list laid in the window.
class ClassicRecordRow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicRecordRow)

public:
    using QWidget::QWidget;
    ~ClassicRecordRow() override;

    // The secondary-click menu, made afresh for each opening.
    virtual QMenu* makeMenu(QWidget* parent) = 0;

    // Empties a list of rows. A row may have sent the click that led here, so the old rows
    // are hidden, marked as gone and deleted later rather than at once.
    static void retireAll(QLayout* list);

    // The rows of `Row` under `host` that are not waiting to be deleted.
    template <typename Row>
    static QList<Row*> liveRows(const QWidget* host)
    {
        QList<Row*> found;
        for (Row* row : host->findChildren<Row*>())
            if (!row->m_retired)
                found.append(row);
        return found;
    }

Q_SIGNALS:
    void activated();

protected:
    // The button that shows only while the row is hovered.
    void setHoverButton(QAbstractButton* button) { m_hoverButton = button; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QAbstractButton* m_hoverButton = nullptr;
    bool m_retired = false;
};
