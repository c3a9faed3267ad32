// Filter chip, filter drop-down and search field.
#include "ListWidgetsV2.h"

#include "PaintEffects.h"
#include "SymbolButton.h"
#include "SymbolIcon.h"

#include <QAction>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The weight changes the text width, so measuring and painting have to pass the same state or the
// label won't fit its capsule.
QFont capsuleFont(bool on) { return ThemeV2::font(11, on ? QFont::DemiBold : QFont::Normal); }

// The look the chip and the drop-down share.
void paintCapsule(QPainter& p, const QWidget* w, bool on)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the hairline's width keeps the stroke within the widget; the radius below
    // is taken from this smaller height so the ends stay round.
    const QRectF capsule = QRectF(w->rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const qreal radius = capsule.height() / 2;
    p.setBrush((on ? ThemeV2::accent() : ThemeV2::ink().at(0.05)).resolved(w));
    p.setPen(on ? QPen(Qt::NoPen) : QPen(ThemeV2::line().resolved(w), 0.5));
    p.drawRoundedRect(capsule, radius, radius);
}

QColor capsuleTextColor(const QWidget* w, bool on)
{
    return (on ? ThemeV2::black() : ThemeV2::text2()).resolved(w);
}

// A QAction reads "&" as a mnemonic marker; options are shown verbatim.
QString menuText(const QString& text)
{
    // The replacement works in place, hence the copy. "R&D" becomes "R&&D", which the menu shows
    // as "R&D".
    QString out = text;
    return out.replace(u'&', u"&&"_s);
}

} // namespace

// ---- FilterChipV2 ----

FilterChipV2::FilterChipV2(const QString& label, bool isOn, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_isOn(isOn), m_action(std::move(action))
{
    ThemeV2::setPlainButtonText(this, label);
    // A fixed policy holds the chip at its size hint, so a change that affects the hint must call
    // updateGeometry, as setOn does.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    ThemeV2::activateOnEnter(this);
    // The click leaves the on state alone; the action's owner has to call setOn for the look to
    // change. The action is read at click time, so one set later takes effect without
    // reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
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
    const QFontMetricsF fm(capsuleFont(m_isOn));
    // This leaves 12 points on either side of the text and 5 above and below it.
    return {ceilToPixels(fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + 24), ceilToPixels(fm.height() + 10)};
}

void FilterChipV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCapsule(p, this, m_isOn);
    p.setFont(capsuleFont(m_isOn));
    p.setPen(capsuleTextColor(this, m_isOn));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, ThemeV2::plainButtonText(this));
    ThemeV2::paintFocusRing(p, rect(), height() / 2.0, this);
}

// ---- FilterDropdownV2 ----

namespace {
// The size hint and the painting both build on these measures; changing one place alone would push
// the chevron off its spot.
constexpr qreal chevronPoints = 7;
constexpr qreal chevronGap = 5;
// The double chevron is taller than a letter of its size.
qreal chevronBox() { return SymbolIcon::boxSize(chevronPoints) * 1.35; }
} // namespace

FilterDropdownV2::FilterDropdownV2(const QString& label, bool isActive, const QStringList& options,
                                   const QString& clearLabel, OnSelect onSelect, QWidget* parent)
    : QAbstractButton(parent), m_isActive(isActive), m_options(options), m_clearLabel(clearLabel),
      m_onSelect(std::move(onSelect)), m_menu(new QMenu(this))
{
    ThemeV2::setPlainButtonText(this, label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_menu->setObjectName(u"filterMenu"_s);
    ThemeV2::activateOnEnter(this);
    // The menu is filled from the options and clear label stored by the initialiser list, so it is
    // complete before the first click.
    rebuildMenu();
    connect(this, &QAbstractButton::clicked, this, &FilterDropdownV2::popUp);
    ThemeV2::followAppearance(this);
}

FilterDropdownV2::~FilterDropdownV2() = default;

void FilterDropdownV2::setLabel(const QString& label)
{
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
    // Clearing deletes the actions the menu owns and their connections with them, so repeated
    // rebuilds don't pile up handlers.
    m_menu->clear();
    QAction* clear = m_menu->addAction(menuText(m_clearLabel));
    connect(clear, &QAction::triggered, this, [this] {
        // An absent value means no filter, which keeps it distinct from an option that happens to
        // be an empty string.
        if (m_onSelect)
            m_onSelect(std::nullopt);
    });
    m_menu->addSeparator();
    for (const QString& option : std::as_const(m_options)) {
        QAction* item = m_menu->addAction(menuText(option));
        // The option is captured by value because the loop's reference would not outlive this
        // call. The callback is looked up when the item is triggered, so setOnSelect needs no
        // rebuild.
        connect(item, &QAction::triggered, this, [this, option] {
            if (m_onSelect)
                m_onSelect(option);
        });
    }
}

void FilterDropdownV2::popUp()
{
    // The menu follows the appearance the drop-down is drawn in.
    QPalette palette = m_menu->palette();
    // A palette stores plain colours that don't follow a later change of appearance, so they are
    // resolved again at each opening.
    palette.setColor(QPalette::Window, ThemeV2::surface().resolved(this));
    palette.setColor(QPalette::Base, ThemeV2::surface().resolved(this));
    palette.setColor(QPalette::WindowText, ThemeV2::text1().resolved(this));
    palette.setColor(QPalette::Text, ThemeV2::text1().resolved(this));
    palette.setColor(QPalette::ButtonText, ThemeV2::text1().resolved(this));
    palette.setColor(QPalette::Highlight, ThemeV2::accent().resolved(this));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    m_menu->setPalette(palette);
    m_menu->setFont(ThemeV2::font(12));
    // The menu opens 4 points below the left bottom corner. The call returns at once, and the
    // choice arrives later through the handlers set in rebuildMenu.
    m_menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}

QSize FilterDropdownV2::sizeHint() const
{
    const QFontMetricsF fm(capsuleFont(m_isActive));
    const qreal chevron = chevronBox();
    // The 22 is 11 points of padding at each end, matching the 11 where paintEvent starts the
    // text. With text 40 wide and a chevron box of 12, the width is 79 and the chevron spans 56 to
    // 68, leaving 11 free.
    const qreal width = fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + chevronGap + chevron + 22;
    return {ceilToPixels(width), ceilToPixels(std::max(fm.height(), chevron) + 10)};
}

void FilterDropdownV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCapsule(p, this, m_isActive);
    const QFontMetricsF fm(capsuleFont(m_isActive));
    const qreal textWidth = fm.horizontalAdvance(ThemeV2::plainButtonText(this));
    p.setFont(capsuleFont(m_isActive));
    p.setPen(capsuleTextColor(this, m_isActive));
    // The extra point of width leaves slack for fractional text measurements.
    p.drawText(QRectF(11, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ThemeV2::plainButtonText(this));
    const qreal chevron = chevronBox();
    const QColor chevronColor = (m_isActive ? ThemeV2::black().at(0.6) : ThemeV2::text3()).resolved(this);
    SymbolIcon::paint(p, QRectF(11 + textWidth + chevronGap, (height() - chevron) / 2, chevron, chevron),
                      u"chevron.up.chevron.down", chevronColor);
    ThemeV2::paintFocusRing(p, rect(), height() / 2.0, this);
}

// ---- SearchFieldV2 ----

SearchFieldV2::SearchFieldV2(const QString& placeholder, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)),
      m_clear(new SymbolButton(u"xmark.circle.fill"_s, 11, ThemeV2::text3(), this)),
      m_icon(new SymbolView(u"magnifyingglass"_s, 11, ThemeV2::text3(), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    // The edit alone has a stretch factor, so it takes the width left by the icon and the clear
    // button.
    row->addWidget(m_edit, 1, Qt::AlignVCenter);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_edit->setObjectName(u"searchLineEdit"_s);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(ThemeV2::font(12.5));
    m_edit->setTextMargins(0, 0, 0, 0);
    // The native focus frame is turned off because the edit sits inside a box this widget paints
    // itself.
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_clear->setObjectName(u"clearButton"_s);
    m_clear->setAccessibleName(tr("Clear search"));
    m_clear->setToolTip(tr("Clear"));
    // Tab can reach the button, but a mouse click on it doesn't take the focus.
    m_clear->setFocusPolicy(Qt::TabFocus);
    // The edit starts empty and reports changes only, so the initial hidden state has to be set by
    // hand.
    m_clear->setVisible(false);
    m_icon->setObjectName(u"searchIcon"_s);

    // Typing, setText and the clear button all come through here, which keeps the button's
    // visibility and the outgoing signal in step with the text.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        // Clearing emits the change signal, which hides the button and informs the owner before
        // the focus returns to the edit.
        m_edit->clear();
        m_edit->setFocus(Qt::OtherFocusReason);
    });
    connect(&MacAppearance::shared(), &MacAppearance::changed, this, &SearchFieldV2::applyTheme);
    applyTheme();
}

SearchFieldV2::~SearchFieldV2() = default;

QString SearchFieldV2::text() const
{
    return m_edit->text();
}

void SearchFieldV2::setText(const QString& text)
{
    // An owner that writes back the text it was just told about would otherwise move the cursor to
    // the end while the user types in the middle.
    if (text != m_edit->text())
        m_edit->setText(text);
}

void SearchFieldV2::setPlaceholder(const QString& placeholder)
{
    m_edit->setPlaceholderText(placeholder);
}

void SearchFieldV2::applyTheme()
{
    QPalette palette = m_edit->palette();
    // The transparent base lets the rounded box from paintEvent show through the edit.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, ThemeV2::text1().resolved(this));
    palette.setColor(QPalette::PlaceholderText, ThemeV2::text3().resolved(this));
    palette.setColor(QPalette::Highlight, ThemeV2::accent().at(0.35).resolved(this));
    palette.setColor(QPalette::HighlightedText, ThemeV2::text1().resolved(this));
    m_edit->setPalette(palette);
    // The palette reaches only the edit; the box around it is painted by this widget and needs its
    // own repaint.
    update();
}

void SearchFieldV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setBrush(ThemeV2::ink().at(0.05).resolved(this));
    p.setPen(QPen(ThemeV2::line().resolved(this), 0.5));
    p.drawRoundedRect(box, 8, 8);
}

void SearchFieldV2::changeEvent(QEvent* event)
{
    // A new parent may draw in another appearance.
    if (event->type() == QEvent::ParentChange)
        applyTheme();
    QWidget::changeEvent(event);
}
