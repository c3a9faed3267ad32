#pragma once

#include "classic/ClassicDashboardModel.h"

#include <QAbstractButton>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class ClassicChipButton;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;

// The pieces of the classic dashboard. It always sits on black, so they draw in white at
// the design's opacities in either appearance.

// One figure: its value over its title on a faint rounded card.
class DashKPI final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashKPI)

public:
    explicit DashKPI(QWidget* parent = nullptr);
    ~DashKPI() override;

    void setFigure(const DashKPIValue& figure);
    QString title() const { return m_figure.title; }
    QString value() const { return m_figure.value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DashKPIValue m_figure;
};

// A card of up to three rows under a header with the section's symbol, title and a "+" that
// opens the section. A row runs its own action, or opens the section when it has none.
class DashboardPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardPanel)

public:
    using Navigate = std::function<void(const QString&)>;

    DashboardPanel(const QString& title, const QString& sectionTag, const QString& icon,
                   Navigate navigate, QWidget* parent = nullptr);
    ~DashboardPanel() override;

    void setRows(const QList<DashRow>& rows);
    const QList<DashRow>& rows() const { return m_rows; }
    QString sectionTag() const { return m_sectionTag; }
    ClassicChipButton* addButton() const { return m_add; }
    QList<QAbstractButton*> rowButtons() const;

    const std::optional<QUuid>& hoveredRow() const { return m_hovered; }
    void setHoveredRow(const std::optional<QUuid>& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void activate(const DashRow& row);

    QString m_title;
    QString m_sectionTag;
    QString m_icon;
    Navigate m_navigate;
    QList<DashRow> m_rows;
    std::optional<QUuid> m_hovered;
    ClassicChipButton* m_add;
    QVBoxLayout* m_rowsBox;
};

// One alert at a time with a dot per alert. Every period it fades the text out, moves to the
// next alert and fades it back in. The widget owns its one timer: it runs while the ticker
// is shown and stops when it is hidden, however often it comes and goes.
class DashboardAlertTicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardAlertTicker)

public:
    using Source = std::function<QList<DashAlert>()>;
    static constexpr std::chrono::milliseconds defaultPeriod{4000};
    static constexpr int fadeMs = 250;
    static constexpr int swapDelayMs = 300;
    static constexpr int dotsMs = 200;

    explicit DashboardAlertTicker(Source alerts, QWidget* parent = nullptr);
    ~DashboardAlertTicker() override;

    // Tests shorten it rather than wait four seconds.
    void setPeriod(std::chrono::milliseconds period);
    std::chrono::milliseconds period() const;
    bool isCycling() const;

    // The alerts changed: recompute them and keep the position within the list.
    void refresh();
    const QList<DashAlert>& alerts() const { return m_alerts; }
    // The position shown, always inside the current list.
    int current() const;
    qreal textOpacity() const { return m_opacity; }
    // What one tick of the timer does.
    void advance();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The shown position moved on.
    void advanced(int current);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void swap();
    void fadeTo(qreal opacity, bool easeOut);

    Source m_source;
    QList<DashAlert> m_alerts;
    int m_current = 0;
    int m_previous = 0;
    int m_countAtTick = 0;
    qreal m_opacity = 1.0;
    qreal m_dotProgress = 1.0;
    QTimer* m_cycle;
    QTimer* m_swap;
    QVariantAnimation* m_fade;
    QVariantAnimation* m_dots;
};

// The wide prompt-like button that opens the assistant.
class DashWrenBar final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashWrenBar)

public:
    explicit DashWrenBar(QWidget* parent = nullptr);
    ~DashWrenBar() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
