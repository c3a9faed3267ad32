#pragma once

#include "money/MacMoneyRange.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;

// The white period button with its menu of the six money periods.
class CashFlowPeriodButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashFlowPeriodButton)

public:
    explicit CashFlowPeriodButton(QWidget* parent = nullptr);
    ~CashFlowPeriodButton() override;

    void setRange(MacMoneyRange range);
    MacMoneyRange range() const { return m_range; }
    QMenu* menu() const { return m_menu; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void rangeChosen(MacMoneyRange range);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MacMoneyRange m_range = MacMoneyRange::thisYear;
    QMenu* m_menu;
};

// The painted bar chart: money in above the zero line, money out below, one slot per bucket.
class CashFlowPlot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashFlowPlot)

public:
    explicit CashFlowPlot(QWidget* parent = nullptr);
    ~CashFlowPlot() override;

    void setSeries(const MacCashFlowSeries& series, const QString& symbol);
    // The slot's bucket under a point of the plot, or -1.
    int bucketAt(QPointF point) const;
    QRectF plotRect() const;

signals:
    void hovered(int bucket);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MacCashFlowSeries m_series;
    QString m_symbol;
};

// The cash-flow card: title, period menu, net and legend (a selected bucket's own figures
// while one is selected), then the plot or the empty state. The host owns the period.
class MacCashFlowChartCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacCashFlowChartCard)

public:
    explicit MacCashFlowChartCard(QWidget* parent = nullptr);
    ~MacCashFlowChartCard() override;

    // A new period clears the selection; a new series keeps it while it still has that id.
    void setData(const MacCashFlowSeries& series, MacMoneyRange range, const QString& symbol);
    void selectBucket(const std::optional<QString>& id);
    std::optional<QString> selectedBucketID() const { return m_selected; }
    double displayedReceived() const;
    double displayedSpent() const;

    CashFlowPeriodButton* periodButton() const { return m_period; }
    CashFlowPlot* plot() const { return m_plot; }
    QLabel* netLabel() const { return m_net; }

signals:
    void rangeChosen(MacMoneyRange range);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshHeader();

    MacCashFlowSeries m_series;
    std::optional<MacMoneyRange> m_range;
    QString m_symbol;
    std::optional<QString> m_selected;

    CashFlowPeriodButton* m_period;
    QLabel* m_selectedLabel;
    QLabel* m_net;
    QLabel* m_received;
    QLabel* m_spent;
    CashFlowPlot* m_plot;
    QWidget* m_empty;
};
