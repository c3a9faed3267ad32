#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QRectF>

#include <functional>
#include <typeinfo>

class QKeyEvent;
class QPainter;
class QWidget;

// The painted day cells of a calendar widget, as the keys, the mouse and assistive tools meet
// them: the arrows move a day of the keys among the cells (a day across, the way the cells are
// drawn, or a week up and down), Space or Return picks it as a click on it does, and a screen
// reader finds one button per cell, named for its day. The widget paints the cells and asks
// paintRing() for the ring of the keys' day.
class DayCells final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DayCells)

public:
    struct Cell
    {
        QDate day;
        QRectF rect; // in the widget
    };
    struct Source
    {
        // The cells in reading order.
        std::function<QList<Cell>()> cells;
        // What a reader says for a cell: the day and what the cell shows of it.
        std::function<QString(QDate)> name;
        // The day the keys start on when they arrive, if it is shown.
        std::function<QDate()> start;
        std::function<void(QDate)> pick;
        // A cell shown as picked (a checked button); none when absent.
        std::function<bool(QDate)> picked;
        // The name of the whole group of cells.
        std::function<QString()> title;
    };

    // Owned by the widget, which becomes a Tab stop (not a click one). Made in the constructor
    // of the widget's own final class: once that class's destructor has run, the sources are
    // not asked again.
    DayCells(QWidget* widget, Source source);
    ~DayCells() override;

    static DayCells* of(const QObject* widget);

    QWidget* widget() const;
    QList<Cell> cells() const;
    QString name(QDate day) const;
    QString title() const;
    bool isPicked(QDate day) const;
    // The day the keys are on: one of the cells, or none when there are none.
    QDate keyDay() const;
    void setKeyDay(QDate day);
    void pick(QDate day);

    // The keyboard's ring round the keys' day, while the focus came from the keys.
    void paintRing(QPainter& painter, QDate day, const QRectF& rect, qreal radius) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool live() const;
    bool keyPress(QKeyEvent* event);
    void announceFocus() const;

    QWidget* m_widget;
    Source m_source;
    const std::type_info* m_class;
    QDate m_keyDay;
    // The day ringed by the paint under way; none while the ring is not shown.
    QDate m_ringDay;
};
