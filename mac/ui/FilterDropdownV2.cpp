/*
 * Draws a capsule button with a label and a double chevron, and opens a menu of choices when
 * clicked. The stored options and clear label are the source from which rebuildMenu makes the
 * entries, and picking one only emits selected. The label and active state stay as they are until
 * the owner sets them.
 */
#include "ui/FilterDropdownV2.h"

#include "ui/FilterCapsule.h"
#include "ui/InWindowMenu.h"
#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"
#include "ui/SymbolIcon.h"

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal chevronPoints = 7;
constexpr qreal chevronGap = 5;
// The double chevron is taller than a letter of its size.
qreal chevronBox()
{
    return SymbolIcon::boxSize(chevronPoints) * 1.35;
}
} // namespace

FilterDropdownV2::FilterDropdownV2(const QString& label, bool isActive, const QStringList& options,
                                   const QString& clearLabel, QWidget* parent)
    : QAbstractButton(parent)
    , m_isActive(isActive)
    , m_options(options)
    , m_clearLabel(clearLabel)
    , m_menu(new QMenu(this))
{
    ThemeV2::setPlainButtonText(this, label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_menu->setObjectName(u"filterMenu"_s);
    ThemeV2::activateOnEnter(this);
    // Needs the menu, options and clear label in place, which the initialiser list has seen to by
    // now.
    rebuildMenu();
    connect(this, &QAbstractButton::clicked, this, &FilterDropdownV2::popUp);
    ThemeV2::followAppearance(this);
}

FilterDropdownV2::~FilterDropdownV2() = default;

void FilterDropdownV2::setLabel(const QString& label)
{
    // The menu takes its accessible name from this text at each opening, so it needs no update
    // here.
    ThemeV2::setPlainButtonText(this, label);
    updateGeometry();
    update();
}

void FilterDropdownV2::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    updateGeometry();
    update();
}

void FilterDropdownV2::setOptions(const QStringList& options)
{
    // Screens pass their options again on every change (each search key): a menu made again
    // each time costs assistive technology a walk of every entry.
    if (options == m_options)
        return;
    m_options = options;
    rebuildMenu();
}

void FilterDropdownV2::setClearLabel(const QString& clearLabel)
{
    m_clearLabel = clearLabel;
    rebuildMenu();
}

void FilterDropdownV2::rebuildMenu()
{
    // The menu owns the actions made below, so clearing deletes them with their connections and an
    // earlier option can't be emitted any more.
    m_menu->clear();
    QAction* clear = m_menu->addAction(ThemeV2::menuText(m_clearLabel));
    connect(clear, &QAction::triggered, this, [this] { emit selected(std::nullopt); });
    m_menu->addSeparator();
    for (const QString& option : std::as_const(m_options)) {
        QAction* item = m_menu->addAction(ThemeV2::menuText(option));
        // The lambda keeps its own copy of the option and emits that, not the text prepared for
        // the menu, so the owner gets back the string it passed in.
        connect(item, &QAction::triggered, this, [this, option] { emit selected(option); });
    }
}

void FilterDropdownV2::popUp()
{
    // In the window rather than a popup of its own, so assistive tools reach the entries.
    m_menu->setAccessibleName(ThemeV2::plainButtonText(this));
    showMenuInWindow(m_menu, this, true);
}

QSize FilterDropdownV2::sizeHint() const
{
    const QFontMetricsF fm(FilterCapsule::font(m_isActive));
    const qreal chevron = chevronBox();
    // The 22 is 11 on each side: text 60 wide with a chevron 10 wide asks for 60 + 5 + 10 + 22 =
    // 97, and paintEvent then draws the chevron from 76 to 86, leaving 11.
    const qreal width =
        fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + chevronGap + chevron + 22;
    return {ceilToPixels(width), ceilToPixels(std::max(fm.height(), chevron) + 10)};
}

void FilterDropdownV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    FilterCapsule::paint(p, this, m_isActive);
    const QFontMetricsF fm(FilterCapsule::font(m_isActive));
    const qreal textWidth = fm.horizontalAdvance(ThemeV2::plainButtonText(this));
    p.setFont(FilterCapsule::font(m_isActive));
    p.setPen(FilterCapsule::textColor(this, m_isActive));
    // The extra 1 is slack for the text box alone; the chevron is placed from textWidth without
    // it.
    p.drawText(QRectF(11, 0, textWidth + 1, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               ThemeV2::plainButtonText(this));
    const qreal chevron = chevronBox();
    const QColor chevronColor =
        (m_isActive ? ThemeV2::black().at(0.6) : ThemeV2::text3()).resolved(this);
    SymbolIcon::paint(
        p, QRectF(11 + textWidth + chevronGap, (height() - chevron) / 2, chevron, chevron),
        u"chevron.up.chevron.down", chevronColor);
    ThemeV2::paintFocusRing(p, rect(), height() / 2.0, this);
}
