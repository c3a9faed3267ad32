#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>

class HoverProgress;
class LiftShadowEffect;
class QVBoxLayout;

// The card that frames one dashboard module: under the pointer it rises two points,
// glows green at the rim and casts a shadow. A click emits clicked(); an openable card
// (one that opens its section) also takes keyboard focus.
class DashModule final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashModule)

public:
    explicit DashModule(QWidget* content = nullptr, QWidget* parent = nullptr);
    ~DashModule() override;

    // The card takes ownership of the content.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setOpenable(bool openable);
    bool isOpenable() const { return m_openable; }

    bool isHovering() const;
    // How far the hover look has come, 0 at rest to 1 hovered (animated over 0.18 s).
    qreal hoverProgress() const;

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
    bool m_openable = false;
    HoverProgress* m_hover;
    LiftShadowEffect* m_effect;
};
// The view-environment flag for content inside a module card.
inline bool dashModuleHovered(const QWidget* widget)
{
    return DashModule::isHovered(widget);
}
