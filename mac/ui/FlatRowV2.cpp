#include "ui/FlatRowV2.h"

#include "ui/CapsMeta.h"
#include "ui/HoverProgress.h"
#include "ui/MacThemeV2.h"
#include "ui/PillV2.h"
#include "ui/SymbolButton.h"
#include "ui/SymbolIcon.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Marks without a letter or digit (a circle, a dot) say nothing.
bool saysSomething(const QString& said)
{
    return std::any_of(said.cbegin(), said.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A row is read as what it shows: the texts of its parts that say something, in order.
QString readAs(const QStringList& said)
{
    QStringList words;
    for (const QString& text : said)
        if (saysSomething(text))
            words.append(text.simplified());
    return words.join(u", "_s);
}

// What a part of a row says, read in order: the names of its parts, or their texts.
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
    if (saysSomething(said)) {
        words.append(said);
        return;
    }
    for (const QWidget* child : part->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        collectWords(child, words);
}

// A side with nothing on it still takes its place, as an empty widget would.
class EmptySide final : public QSpacerItem
{
public:
    EmptySide()
        : QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed)
    {}
    bool isEmpty() const override { return false; }
};

// What a part says: a caption and a pill read as their text, not in the capitals drawn.
QString partSays(const FlatRowPart& part)
{
    return part.spoken ? part.text : QString();
}

// A text is measured and drawn as a plain label does: aligned by its own direction, tabs
// expanded, measured without the direction forced, drawn with it.
Qt::LayoutDirection directionOf(const QString& text)
{
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

int labelAlignment(const QString& text)
{
    return int(QStyle::visualAlignment(directionOf(text), Qt::AlignLeft | Qt::AlignVCenter))
           | Qt::TextExpandTabs;
}

int labelFlags(const QString& text)
{
    return labelAlignment(text)
           | (directionOf(text) == Qt::LeftToRight ? Qt::TextForceLeftToRight
                                                   : Qt::TextForceRightToLeft);
}

} // namespace

FlatRowPart FlatRowPart::label(const QString& text, qreal points, QFont::Weight weight,
                               const ThemeColor& color)
{
    FlatRowPart part;
    part.text = text;
    part.color = color;
    part.font = ThemeV2::font(points, weight);
    return part;
}

FlatRowPart FlatRowPart::mark(const QString& glyph, qreal points, const ThemeColor& color)
{
    FlatRowPart part = label(glyph, points, QFont::Normal, color);
    part.spoken = false;
    return part;
}

FlatRowPart FlatRowPart::caps(const QString& text, const ThemeColor& color)
{
    FlatRowPart part;
    part.kind = Kind::caps;
    part.text = text;
    part.color = color;
    return part;
}

FlatRowPart FlatRowPart::pillOf(const QString& text, PillStyle style)
{
    FlatRowPart part;
    part.kind = Kind::pill;
    part.text = text;
    part.pill = style;
    return part;
}

FlatRowPart FlatRowPart::symbol(const QString& name, qreal points, const ThemeColor& color,
                                QSize box)
{
    FlatRowPart part;
    part.kind = Kind::symbol;
    part.text = name;
    part.color = color;
    part.symbolPoints = points;
    part.box = box;
    part.spoken = false;
    return part;
}

// A drawn part in the row's layout: it takes the room the widget of its kind would (a label
// may grow, a caption, pill or symbol keeps its size, centred) and is drawn where it lies.
class FlatRowV2::PartItem final : public QLayoutItem
{
public:
    PartItem(FlatRowV2* row, const FlatRowPart& part)
        : m_row(row)
        , m_part(part)
    {
        measure();
    }

    const FlatRowPart& part() const { return m_part; }

    // A label's font is its own over the row's, as a label's over its parent's; a caption's
    // and a pill's follow the application's. Measured again whenever either changes.
    void measure()
    {
        m_font = m_part.font.resolve(m_row->font());
        m_size = sizeOf(m_part, m_font);
    }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSize() const override { return m_size; }
    QSize maximumSize() const override
    {
        return m_part.kind == FlatRowPart::Kind::text ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)
                                                      : m_size;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    QRect geometry() const override { return m_rect; }
    void setGeometry(const QRect& r) override
    {
        const QSize s = r.size().boundedTo(maximumSize());
        const QRect placed(r.x() + (r.width() - s.width()) / 2,
                           r.y() + (r.height() - s.height()) / 2, s.width(), s.height());
        if (placed != m_rect) {
            m_rect = placed;
            m_row->update();
        }
    }

    void paint(QPainter& p) const
    {
        const QRectF area(m_rect);
        p.save();
        // A widget draws nothing outside itself: nor does a part (a glyph's edge may reach out).
        p.setClipRect(m_rect, Qt::IntersectClip);
        switch (m_part.kind) {
        case FlatRowPart::Kind::text:
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setFont(m_font);
            p.setPen(m_part.color.resolved(m_row));
            p.drawText(m_rect, labelFlags(m_part.text), m_part.text);
            break;
        case FlatRowPart::Kind::caps:
            p.setRenderHint(QPainter::Antialiasing, false);
            CapsMeta::paint(p, area, m_part.text, m_part.color.resolved(m_row));
            break;
        case FlatRowPart::Kind::pill:
            p.setRenderHint(QPainter::Antialiasing);
            PillV2::paint(p, area, m_part.text, PillStyles::text(m_part.pill).resolved(m_row),
                          PillStyles::background(m_part.pill).at(1.0).resolved(m_row), m_row);
            break;
        case FlatRowPart::Kind::symbol: {
            p.setRenderHint(QPainter::Antialiasing);
            const qreal side = SymbolIcon::boxSize(m_part.symbolPoints);
            const QRectF target(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            SymbolIcon::paint(p, target, m_part.text, m_part.color.resolved(m_row));
            break;
        }
        }
        p.restore();
    }

private:
    static QSize sizeOf(const FlatRowPart& part, const QFont& font)
    {
        switch (part.kind) {
        case FlatRowPart::Kind::text: {
            const QFontMetrics fm(font);
            // An empty label keeps the room of one average letter, a line high.
            if (part.text.isEmpty())
                return {fm.averageCharWidth(), fm.lineSpacing()};
            return fm
                .boundingRect(QRect(0, 0, 2000, 2000),
                              labelAlignment(part.text) & ~(Qt::AlignVCenter | Qt::AlignHCenter),
                              part.text)
                .size();
        }
        case FlatRowPart::Kind::caps:
            return CapsMeta::sizeFor(part.text);
        case FlatRowPart::Kind::pill:
            return PillV2::sizeFor(part.text);
        case FlatRowPart::Kind::symbol:
            return part.box;
        }
        return {};
    }

    FlatRowV2* m_row;
    FlatRowPart m_part;
    QFont m_font;
    QSize m_size;
    QRect m_rect;
};

namespace {

// A drawn part as assistive tools meet it: a text of the row, where it is drawn.
class RowPartAccessible final : public QAccessibleInterface
{
public:
    RowPartAccessible(FlatRowV2* row, int index)
        : m_row(row)
        , m_index(index)
    {}

    bool isValid() const override { return m_row && m_index < m_row->partCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_row ? m_row->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_row ? QAccessible::queryAccessibleInterface(m_row) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return partSays(m_row->part(m_index));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_row->partRect(m_index);
        return QRect(m_row->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_row || !m_row->isVisible();
        state.readOnly = true;
        return state;
    }

private:
    QPointer<FlatRowV2> m_row;
    int m_index;
};

// A row drawing its parts is a button whose texts are its children, then its delete button.
class FlatRowAccessible final : public QAccessibleWidget
{
public:
    explicit FlatRowAccessible(FlatRowV2* row)
        : QAccessibleWidget(row, QAccessible::Button)
        , m_spoken(row->spokenParts())
    {}
    ~FlatRowAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        return int(m_spoken.size()) + QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index >= m_spoken.size())
            return QAccessibleWidget::child(index - int(m_spoken.size()));
        if (m_ids.isEmpty())
            m_ids.resize(m_spoken.size(), 0);
        if (!m_ids.at(index))
            m_ids[index] = QAccessible::registerAccessibleInterface(
                new RowPartAccessible(row(), m_spoken.at(index)));
        return QAccessible::accessibleInterface(m_ids.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < m_ids.size(); ++i)
            if (m_ids.at(i) && QAccessible::accessibleInterface(m_ids.at(i)) == child)
                return i;
        const int widgetIndex = QAccessibleWidget::indexOfChild(child);
        return widgetIndex < 0 ? -1 : widgetIndex + int(m_spoken.size());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < m_spoken.size(); ++i)
            if (QAccessibleInterface* part = child(i); part->rect().contains(x, y))
                return part;
        return QAccessibleWidget::childAt(x, y);
    }
    // Read as what it shows, its texts in order; a caller may name it otherwise.
    QString text(QAccessible::Text t) const override
    {
        const QString set = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !set.isEmpty())
            return set;
        QStringList said;
        for (const int index : m_spoken)
            said.append(partSays(row()->part(index)));
        return readAs(said);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = row()->isDown();
        return state;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            row()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    FlatRowV2* row() const { return static_cast<FlatRowV2*>(widget()); }

    QList<int> m_spoken;
    mutable QList<QAccessible::Id> m_ids;
};

QAccessibleInterface* rowAccessible(const QString& key, QObject* object)
{
    if (key == u"FlatRowV2"_s) {
        if (auto* row = qobject_cast<FlatRowV2*>(object); row && row->partCount() > 0)
            return new FlatRowAccessible(row);
    }
    return nullptr;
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
    // Read as what it shows; a caller may name it otherwise.
    QStringList words;
    collectWords(m_leading, words);
    collectWords(m_trailing, words);
    setAccessibleName(readAs(words));
    setUp();
}

// Made without a parent, and given it last: assistive tools meet it whole, as a row of parts.
FlatRowV2::FlatRowV2(const QList<FlatRowPart>& leading, const QList<FlatRowPart>& trailing,
                     QWidget* parent)
    : QAbstractButton(nullptr)
    , m_layout(new QHBoxLayout(this))
    , m_leading(nullptr)
    , m_trailing(nullptr)
    , m_hover(new HoverProgress(120, this))
{
    static const bool factory = [] {
        QAccessible::installFactory(rowAccessible);
        return true;
    }();
    Q_UNUSED(factory);
    m_layout->setContentsMargins(12, 9, 12, 9);
    m_layout->setSpacing(12);
    // Each side lies as the box of widgets it stands for would: its parts 8 apart, centred
    // in the row's height.
    auto side = [this](const QList<FlatRowPart>& parts) {
        auto* box = new QHBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(8);
        for (const FlatRowPart& part : parts) {
            auto* item = new PartItem(this, part);
            m_painted.append(item);
            box->addItem(item);
        }
        if (parts.isEmpty())
            box->addItem(new EmptySide);
        m_layout->addLayout(box);
        m_layout->setAlignment(box, Qt::AlignVCenter);
    };
    side(leading);
    m_layout->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    side(trailing);
    // Named by its accessible interface, from its parts, when first asked: a name set here
    // would be told to assistive tools before the row is even shown.
    setUp();
    setParent(parent);
}

void FlatRowV2::setUp()
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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

const FlatRowPart& FlatRowV2::part(int index) const
{
    return m_painted.at(index)->part();
}

QRect FlatRowV2::partRect(int index) const
{
    return m_painted.at(index)->geometry();
}

QList<int> FlatRowV2::spokenParts() const
{
    QList<int> spoken;
    for (int i = 0; i < m_painted.size(); ++i)
        if (!partSays(m_painted.at(i)->part()).simplified().isEmpty())
            spoken.append(i);
    return spoken;
}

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

void FlatRowV2::changeEvent(QEvent* event)
{
    // A new font for the application or an ancestor: its widgets would measure themselves
    // again, and so do the parts drawn in their place.
    if (event->type() == QEvent::FontChange && !m_painted.isEmpty()) {
        for (PartItem* part : std::as_const(m_painted))
            part->measure();
        // Each side's box keeps its sizes until told.
        for (int i = 0; i < m_layout->count(); ++i)
            m_layout->itemAt(i)->invalidate();
        m_layout->invalidate();
    }
    QAbstractButton::changeEvent(event);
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
    for (const PartItem* part : std::as_const(m_painted))
        part->paint(p);
}
