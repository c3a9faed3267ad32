/*
 * Draws a text button as a capsule; a click leaves its state alone until the owner calls setOn,
 * and sizeHint and paintEvent take the same font for that state so the text fits.
 */
#include "ui/FilterChipV2.h"

#include "ui/FilterCapsule.h"
#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"

#include <QFontMetricsF>
#include <QPainter>

FilterChipV2::FilterChipV2(const QString& label, bool isOn, QWidget* parent)
    : QAbstractButton(parent)
    , m_isOn(isOn)
{
    ThemeV2::setPlainButtonText(this, label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
}

FilterChipV2::~FilterChipV2() = default;

void FilterChipV2::setOn(bool on)
{
    if (on == m_isOn)
        return;
    m_isOn = on;
    updateGeometry(); // semibold text is a little wider
    update();
}

QSize FilterChipV2::sizeHint() const
{
    const QFontMetricsF fm(FilterCapsule::font(m_isOn));
    // Leaves 12 either side of the centred text and 5 above and below: text 40 wide and 14 high
    // asks for 64 by 24.
    return {ceilToPixels(fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + 24),
            ceilToPixels(fm.height() + 10)};
}

void FilterChipV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    FilterCapsule::paint(p, this, m_isOn);
    p.setFont(FilterCapsule::font(m_isOn));
    p.setPen(FilterCapsule::textColor(this, m_isOn));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, ThemeV2::plainButtonText(this));
    ThemeV2::paintFocusRing(p, rect(), height() / 2.0, this);
}
