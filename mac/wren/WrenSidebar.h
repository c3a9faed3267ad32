#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QListView;
class QStackedLayout;
class WrenHistoryListModel;
class WrenScreenModel;

// A symbol in a 26-point circle on the card fill: the sidebar header's buttons.
class WrenCircleButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenCircleButton)

public:
    WrenCircleButton(const QString& symbol, bool secondary, QWidget* parent = nullptr);
    ~WrenCircleButton() override;
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_secondary;
};

// The narrow vertical tab that stands for the collapsed sidebar; a press reopens it.
class WrenCollapsedTab final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenCollapsedTab)

public:
    explicit WrenCollapsedTab(QWidget* parent = nullptr);
    ~WrenCollapsedTab() override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The 12-point strip between sidebar and chat that resizes the sidebar. The drag is followed
// through the application's events, so it stays alive when the strip itself is swapped for the
// collapsed tab under the pointer.
class WrenDragHandle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenDragHandle)

public:
    static constexpr qreal minimumDistance = 2;

    WrenDragHandle(WrenScreenModel& model, QWidget* parent = nullptr);
    ~WrenDragHandle() override;
    QSize sizeHint() const override { return {12, 12}; }
    bool isTracking() const { return m_tracking; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();

    WrenScreenModel& m_model;
    bool m_tracking = false;
    bool m_moved = false;
    QPointF m_pressGlobal;
};

// The history panel: header with the new-chat and collapse buttons, a hairline, then the
// conversation list or the empty state.
class WrenHistorySidebar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenHistorySidebar)

public:
    WrenHistorySidebar(WrenScreenModel& model, QWidget* parent = nullptr);
    ~WrenHistorySidebar() override;

    QListView* listView() const { return m_list; }
    WrenHistoryListModel* listModel() const { return m_listModel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showMenu(const QPoint& at);

    WrenScreenModel& m_model;
    WrenHistoryListModel* m_listModel;
    QListView* m_list;
    QWidget* m_listHolder;
    QWidget* m_empty;
    QStackedLayout* m_stack;
};
