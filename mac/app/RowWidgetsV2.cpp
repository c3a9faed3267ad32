// Group header and flat list row.
#include "ListWidgetsV2.h"

#include "PaintEffects.h"
#include "SymbolButton.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QFont groupFont() { return ThemeV2::trackedFont(10, QFont::DemiBold, 1.4); }

constexpr int groupSpacing = 8;
constexpr int groupBottom = 6;

} // namespace

// ---- GroupHeaderV2 ----

GroupHeaderV2::GroupHeaderV2(const QString& title, const ThemeColor& tint, QWidget* parent)
    : QWidget(parent), m_title(title), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Assistive tools get the title as written, while the painted one is in capitals.
    setAccessibleName(title);
    ThemeV2::followAppearance(this);
}

GroupHeaderV2::~GroupHeaderV2() = default;

void GroupHeaderV2::setTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void GroupHeaderV2::setTint(const ThemeColor& tint)
{
    m_tint = tint;
    // The tint doesn't affect the size, so unlike setTitle this needs no new layout.
    update();
}

ThemeColor GroupHeaderV2::ruleColor() const
{
    return m_tint == ThemeV2::text3() ? ThemeV2::line() : m_tint.at(0.2);
}

QSize GroupHeaderV2::sizeHint() const
{
    const QFontMetricsF fm(groupFont());
    // The 24 reserves a short stretch of rule, so at the preferred width the title is still
    // followed by a visible line.
    return {ceilToPixels(fm.horizontalAdvance(displayTitle()) + groupSpacing + 24), ceilToPixels(fm.height() + groupBottom)};
}

QSize GroupHeaderV2::minimumSizeHint() const
{
    // A zero minimum width lets a narrow list shrink the header, while the height stays that of
    // the hint.
    return {0, sizeHint().height()};
}

void GroupHeaderV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetricsF fm(groupFont());
    // The bottom 6 points stay empty as a gap to the rows below; title and rule are both centred
    // in what remains.
    const qreal lineHeight = height() - groupBottom;
    const QString shown = displayTitle();
    const qreal titleWidth = fm.horizontalAdvance(shown);
    p.setFont(groupFont());
    p.setPen(m_tint.resolved(this));
    p.drawText(QRectF(0, 0, titleWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    const qreal ruleLeft = titleWidth + groupSpacing;
    // In a header narrower than its title plus the gap, the rule would have a negative width, so
    // it is left out.
    if (width() > ruleLeft)
        p.fillRect(QRectF(ruleLeft, lineHeight / 2 - 0.25, width() - ruleLeft, 0.5), ruleColor().resolved(this));
}

// ---- FlatRowV2 ----

FlatRowV2::FlatRowV2(QWidget* leading, QWidget* trailing, std::function<void()> action,
                     std::function<void()> onDelete, QWidget* parent)
    : QAbstractButton(parent), m_layout(new QHBoxLayout(this)), m_leading(leading), m_trailing(trailing),
      m_action(std::move(action)), m_animation(new QVariantAnimation(this))
{
    m_layout->setContentsMargins(12, 9, 12, 9);
    m_layout->setSpacing(12);
    if (m_leading)
        m_layout->addWidget(m_leading, 0, Qt::AlignVCenter);
    // The expanding spacer pushes the trailing widget to the far edge, and asks for a gap of 8
    // points. It is added even when one of the two widgets is null.
    m_layout->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (m_trailing)
        m_layout->addWidget(m_trailing, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ThemeV2::activateOnEnter(this);
    ThemeV2::useWindowRoles(this);

    m_animation->setDuration(120);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyProgress(value.toReal()); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    ThemeV2::followAppearance(this);
    // This comes last because the delete button is appended to the layout and has to end up after
    // the trailing widget.
    setOnDelete(std::move(onDelete));
}

FlatRowV2::~FlatRowV2() = default;

void FlatRowV2::setOnDelete(std::function<void()> onDelete)
{
    m_onDelete = std::move(onDelete);
    // Swapping one callback for another keeps the existing button, since its handler reads the
    // member at click time. Only going from none to some, or back, creates or deletes it.
    if (m_onDelete && !m_delete) {
        auto* button = new SymbolButton(u"trash"_s, 11, ThemeV2::red().at(0.85), this);
        button->setObjectName(u"deleteButton"_s);
        button->setFixedSize(22, 22);
        button->setToolTip(tr("Delete"));
        button->setAccessibleName(tr("Delete"));
        // A button added while the row is hovered starts at the current opacity. At rest it is
        // drawn with opacity 0 but keeps its place in the layout, so the row's content doesn't
        // shift sideways to make room for it.
        button->setDrawOpacity(m_progress);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (m_onDelete)
                m_onDelete();
        });
        m_layout->addWidget(button, 0, Qt::AlignVCenter);
        m_delete = button;
    } else if (!m_onDelete && m_delete) {
        // Deleting the widget also takes it out of the layout, which gives its space back. The
        // pointer must be reset afterwards, as applyProgress and the next call test it.
        delete m_delete;
        m_delete = nullptr;
    }
}

void FlatRowV2::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void FlatRowV2::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void FlatRowV2::focusInEvent(QFocusEvent* event)
{
    // The row's highlight depends on the focus as well as on hovering, and a focus change alone
    // doesn't run applyProgress.
    update();
    QAbstractButton::focusInEvent(event);
}

void FlatRowV2::focusOutEvent(QFocusEvent* event)
{
    update();
    QAbstractButton::focusOutEvent(event);
}

void FlatRowV2::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_animation->stop();
    const qreal target = hovering ? 1.0 : 0.0;
    if (ThemeV2::animationsEnabled()) {
        // The animation picks up from the current progress, so a pointer that crosses the row
        // quickly causes no jump.
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        applyProgress(target);
    }
}

void FlatRowV2::applyProgress(qreal progress)
{
    m_progress = progress;
    // The content slides 4 points towards the trailing side under the pointer.
    const int leadingPad = int(std::lround(12.0 + 4.0 * std::clamp(progress, 0.0, 1.0)));
    // Margins are whole numbers, so the slide moves in steps from 12 to 16; progress 0.5 gives 14.
    // The clamp in the line above keeps the margin in that range.
    m_layout->setContentsMargins(leadingPad, 9, 12, 9);
    if (auto* button = qobject_cast<SymbolButton*>(m_delete))
        button->setDrawOpacity(progress);
    update();
}

void FlatRowV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row = rect();
    // Keyboard focus lights the row to at least 0.6, giving a fill opacity of 0.042 against 0.07
    // when fully hovered. Hovering takes over once its progress passes 0.6.
    const qreal lit = ThemeV2::showsFocusRing(this) ? std::max(m_progress, 0.6) : m_progress;
    if (lit > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeV2::accent().at(0.07 * lit).resolved(this));
        p.drawRoundedRect(row, 9, 9);
        // The bar on the left edge uses the full lit value, so it stands out against the much
        // fainter fill.
        p.setBrush(ThemeV2::accent().at(lit).resolved(this));
        p.drawRoundedRect(QRectF(row.left(), row.top(), 2, row.height()), 1, 1);
    }
}
