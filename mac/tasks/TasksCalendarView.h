#pragma once

#include <QDate>
#include <QWidget>

class FilterChipV2;
class QPainter;
class QLabel;
class QToolButton;
class SymbolButton;
class TasksModel;

// A rounded rectangle painted in strips of device lines, to the same pixels as one
// drawRoundedRect: Qt hands an antialiased fill taller than about twenty lines to worker threads,
// and waking them costs far more than a day cell's fill. Other transforms than a whole-pixel
// translation paint it in one go.
void paintRoundedRectInStrips(QPainter& painter, const QRectF& rect, qreal radius);

// The painted days of the calendar: the fourteen-day strip or one month's grid.
class TaskDaysWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskDaysWidget)

public:
    explicit TaskDaysWidget(TasksModel& model, QWidget* parent = nullptr);
    ~TaskDaysWidget() override;

    QSize sizeHint() const override;
    // The day under a point, invalid outside every cell.
    QDate dayAt(const QPointF& point) const;
    QRectF cellRect(QDate day) const;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Cell
    {
        QDate day;
        QRectF rect;
    };
    QList<Cell> cells() const;
    qreal gridTop() const;

    TasksModel& m_model;
};

// The block at the top of the Tasks section: mode chips, "Show all" and the days.
class TasksCalendarView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TasksCalendarView)

public:
    explicit TasksCalendarView(TasksModel& model, QWidget* parent = nullptr);
    ~TasksCalendarView() override;

    void refresh();

private:
    TasksModel& m_model;
    FilterChipV2* m_week;
    FilterChipV2* m_month;
    QToolButton* m_showAll;
    QWidget* m_monthHeader;
    QLabel* m_monthTitle;
    TaskDaysWidget* m_days;
};
