/*
 * Turns a hover on/off state into a value that glides between 0 and 1. Animated steps and direct
 * jumps both pass through apply(), which stores the value before emitting it.
 */
#include "ui/HoverProgress.h"

#include "ui/MacThemeV2.h"

#include <QVariantAnimation>

HoverProgress::HoverProgress(int durationMs, QObject* parent)
    : QObject(parent)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { apply(value.toReal()); });
}

HoverProgress::~HoverProgress() = default;

bool HoverProgress::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return false;
    m_hovering = hovering;
    m_animation->stop();
    const qreal target = hovering ? 1.0 : 0.0;
    if (ThemeV2::animationsEnabled()) {
        // Starting from the current value avoids a jump on reversal: leaving at 0.6 runs from 0.6
        // down to 0, again over the full duration.
        m_animation->setStartValue(m_value);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        apply(target);
    }
    return true;
}

void HoverProgress::apply(qreal value)
{
    m_value = value;
    emit valueChanged(value);
}
