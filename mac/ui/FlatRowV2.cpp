#include "ui/FlatRowV2.h"

#include "ui/HoverProgress.h"
#include "ui/MacThemeV2.h"
#include "ui/SymbolButton.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// What a part of a row says, read in order: the names of its parts, or their texts; marks
// without a letter or digit (a circle, a dot) are left out.
void collectWords(const QWidget* part, QStringList& words)
{
    if (!part)
        return;
    QString said = part->accessibleName();
    if (said.isEmpty()) {
        if (const auto* label = qobject_cast<const QLabel*>(part))
            said = label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(part))
            said = ThemeV2::plainButtonText(button);
    }
    if (std::any_of(said.cbegin(), said.cend(), [](QChar c) { return c.isLetterOrNumber(); })) {
        words.append(said.simplified());
        return;
    }
    for (const QWidget* child : part->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        collectWords(child, words);
}

} // namespace

FlatRowV2::FlatRowV2(QWidget* leading, QWidget* trailing, QWidget* parent)
    : QAbstractButton(parent)
    , m_layout(new QHBoxLayout(this))
    , m_leading(leading)
    , m_trailing(trailing)
    , m_hover(new HoverProgress(120, this))
{
    m_layout->setContentsMargins(12, 9, 12, 9);
    m_layout->setSpacing(12);
    if (m_leading)
        m_layout->addWidget(m_leading, 0, Qt::AlignVCenter);
    m_layout->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (m_trailing)
        m_layout->addWidget(m_trailing, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Read as what it shows; a caller may name it otherwise.
    QStringList words;
    collectWords(m_leading, words);
    collectWords(m_trailing, words);
    setAccessibleName(words.join(u", "_s));
    // Its parts were made before it: Tab reaches the row first, then what it holds.
    QWidget* previous = this;
    for (QWidget* part : {m_leading, m_trailing}) {
        if (!part)
            continue;
        QList<QWidget*> inside{part};
        inside += part->findChildren<QWidget*>();
        for (QWidget* w : std::as_const(inside)) {
            if (w->focusPolicy() & Qt::TabFocus) {
                setTabOrder(previous, w);
                previous = w;
            }
        }
    }
    ThemeV2::activateOnEnter(this);
    ThemeV2::useWindowRoles(this);

    connect(m_hover, &HoverProgress::valueChanged, this, &FlatRowV2::applyProgress);
    ThemeV2::followAppearance(this);
}

FlatRowV2::~FlatRowV2() = default;

bool FlatRowV2::isHovering() const
{
    return m_hover->isHovering();
}

qreal FlatRowV2::hoverProgress() const
{
    return m_hover->value();
}

void FlatRowV2::setDeletable(bool deletable)
{
    if (deletable && !m_delete) {
        auto* button = new SymbolButton(u"trash"_s, 11, ThemeV2::red().at(0.85), this);
        button->setObjectName(u"deleteButton"_s);
        button->setFixedSize(22, 22);
        button->setToolTip(tr("Delete"));
        button->setAccessibleName(tr("Delete"));
        button->setDrawOpacity(m_hover->value());
        connect(button, &QAbstractButton::clicked, this, &FlatRowV2::deleteRequested);
        m_layout->addWidget(button, 0, Qt::AlignVCenter);
        m_delete = button;
    } else if (!deletable && m_delete) {
        delete m_delete;
        m_delete = nullptr;
    }
}

void FlatRowV2::enterEvent(QEnterEvent* event)
{
    m_hover->setHovering(true);
    QAbstractButton::enterEvent(event);
}

void FlatRowV2::leaveEvent(QEvent* event)
{
    m_hover->setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void FlatRowV2::focusInEvent(QFocusEvent* event)
{
    update();
    QAbstractButton::focusInEvent(event);
}

void FlatRowV2::focusOutEvent(QFocusEvent* event)
{
    update();
    QAbstractButton::focusOutEvent(event);
}

void FlatRowV2::applyProgress(qreal progress)
{
    // The content slides 4 points towards the trailing side under the pointer.
    const int leadingPad = int(std::lround(12.0 + 4.0 * std::clamp(progress, 0.0, 1.0)));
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
    const qreal lit =
        ThemeV2::showsFocusRing(this) ? std::max(m_hover->value(), 0.6) : m_hover->value();
    if (lit > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeV2::accent().at(0.07 * lit).resolved(this));
        p.drawRoundedRect(row, 9, 9);
        p.setBrush(ThemeV2::accent().at(lit).resolved(this));
        p.drawRoundedRect(QRectF(row.left(), row.top(), 2, row.height()), 1, 1);
    }
}
