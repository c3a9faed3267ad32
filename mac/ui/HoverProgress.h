#pragma once

#include <QObject>

class QVariantAnimation;

// How far a hover look has come, 0 at rest to 1 hovered, eased over a duration; it jumps
// when animations are off. Cards and rows that light up under the pointer share it.
class HoverProgress final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoverProgress)

public:
    explicit HoverProgress(int durationMs, QObject* parent = nullptr);
    ~HoverProgress() override;

    bool isHovering() const { return m_hovering; }
    qreal value() const { return m_value; }
    // Starts the move towards 1 or 0; false when already hovering (or not) as asked.
    bool setHovering(bool hovering);

signals:
    void valueChanged(qreal value);

private:
    void apply(qreal value);

    QVariantAnimation* m_animation;
    bool m_hovering = false;
    qreal m_value = 0;
};
