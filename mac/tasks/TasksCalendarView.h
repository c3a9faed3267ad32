#pragma once

#include "ui/DayCells.h"

#include <QDate>
#include <QWidget>

class FilterChipV2;
class QLabel;
class QToolButton;
class SymbolButton;
class TasksModel;

// The painted days of the calendar: the fourteen-day strip or one month's grid.
class TaskDaysWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskDaysWidget)

public:
    explicit TaskDaysWidget(TasksModel& model, QWidget* parent = nullptr);
    ~TaskDaysWidget() override;

    QSize sizeHint() const override;
    QRectF cellRect(QDate day) const;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<DayCells::Cell> cells() const;
    qreal gridTop() const;

    TasksModel& m_model;
    DayCells* m_cells = nullptr;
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
