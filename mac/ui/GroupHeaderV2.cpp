/*
 * Paints an upper-case title and a thin rule from there to the right edge. sizeHint() and
 * paintEvent() measure with the same font and spacing constants, so a change to the layout in one
 * has to be matched in the other.
 */
#include "ui/GroupHeaderV2.h"

#include "ui/PaintEffects.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QFont groupFont()
{
    return ThemeV2::trackedFont(10, QFont::DemiBold, 1.4);
}

constexpr int groupSpacing = 8;
constexpr int groupBottom = 6;

} // namespace

GroupHeaderV2::GroupHeaderV2(const QString& title, const ThemeColor& tint, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_tint(tint)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(title);
    ThemeV2::followAppearance(this);
}

GroupHeaderV2::~GroupHeaderV2() = default;

void GroupHeaderV2::setTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(title);
    // The title's width feeds sizeHint(), so the layout has to ask again; a new tint needs only a
    // repaint.
    updateGeometry();
    update();
}

void GroupHeaderV2::setTint(const ThemeColor& tint)
{
    m_tint = tint;
    update();
}

ThemeColor GroupHeaderV2::ruleColor() const
{
    return m_tint == ThemeV2::text3() ? ThemeV2::line() : m_tint.at(0.2);
}

QSize GroupHeaderV2::sizeHint() const
{
    const QFontMetricsF fm(groupFont());
    // The 24 is the rule's length at the preferred width: a title 60 wide gives 60 + 8 + 24 = 92,
    // with the rule running from 68 to 92.
    return {ceilToPixels(fm.horizontalAdvance(displayTitle()) + groupSpacing + 24),
            ceilToPixels(fm.height() + groupBottom)};
}

QSize GroupHeaderV2::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the header below its title, while the height stays fixed.
    return {0, sizeHint().height()};
}

void GroupHeaderV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetricsF fm(groupFont());
    const qreal lineHeight = height() - groupBottom;
    const QString shown = displayTitle();
    const qreal titleWidth = fm.horizontalAdvance(shown);
    p.setFont(groupFont());
    p.setPen(m_tint.resolved(this));
    p.drawText(QRectF(0, 0, titleWidth + 1, lineHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    const qreal ruleLeft = titleWidth + groupSpacing;
    // The rule is centred on the title's line: with a lineHeight of 14 it covers 6.75 to 7.25. It
    // is left out when the title fills the width.
    if (width() > ruleLeft)
        p.fillRect(QRectF(ruleLeft, lineHeight / 2 - 0.25, width() - ruleLeft, 0.5),
                   ruleColor().resolved(this));
}
