#pragma once

#include "MacThemeV2.h"

#include <QAbstractButton>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <functional>

class LiftShadowEffect;
class QVBoxLayout;
class QVariantAnimation;

// The card that frames one dashboard module: under the pointer it rises two points,
// glows green at the rim and casts a shadow; a click opens the module's section.
class DashModule final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashModule)

public:
    explicit DashModule(QWidget* content = nullptr, std::function<void()> onOpen = {}, QWidget* parent = nullptr);
    ~DashModule() override;

    // The card takes ownership of the content.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setOnOpen(std::function<void()> onOpen);

    bool isHovering() const { return m_hovering; }
    // How far the hover look has come, 0 at rest to 1 hovered (animated over 0.18 s).
    qreal hoverProgress() const { return m_progress; }

    // Whether the nearest module card around widget is hovered; false outside any card.
    static bool isHovered(const QWidget* widget);

signals:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void applyProgress(qreal progress);

    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout;
    std::function<void()> m_onOpen;
    bool m_hovering = false;
    qreal m_progress = 0;
    QVariantAnimation* m_animation;
    LiftShadowEffect* m_effect;
};

// The view-environment flag for content inside a module card.
inline bool dashModuleHovered(const QWidget* widget)
{
    return DashModule::isHovered(widget);
}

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
