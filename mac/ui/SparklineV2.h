#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

// A small smoothed line chart of a series, oldest first, with a green band beneath.
class SparklineV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SparklineV2)

public:
    explicit SparklineV2(const QList<double>& values = {}, QWidget* parent = nullptr);
    ~SparklineV2() override;

    QList<double> values() const { return m_values; }
    void setValues(const QList<double>& values);

    // The chart's geometry in a size: points, the smoothed line and the closed band.
    // Values that are not finite count as 0.
    static QList<QPointF> points(const QList<double>& values, QSizeF size);
    static QPainterPath linePath(const QList<QPointF>& points);
    static QPainterPath fillPath(const QList<QPointF>& points, qreal height);

    QSize sizeHint() const override { return {120, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_values;
};
