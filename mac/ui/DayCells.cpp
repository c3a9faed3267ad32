/*
 * Turns rectangles and dates supplied by callbacks into something that can be focused, clicked and
 * read aloud, with no child widget per cell. An event filter on the widget routes keys, mouse
 * releases and focus changes to setKeyDay() and pick(). A file-wide registry maps each widget to
 * its DayCells, and the accessibility factory and nodes find their data through it. Nothing caches
 * the cell list: each query asks the source again, so positions and days are checked against what
 * is shown now. The day of the keys is the one piece of navigation state, and keyDay() falls back
 * when that day is no longer shown.
 */
#include "ui/DayCells.h"

#include "ui/MacThemeV2.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <typeinfo>

namespace {

// Filled by the DayCells constructor and emptied by its destructor, so a widget found here has a
// living DayCells. The keys are compared as pointers and are not dereferenced.
QHash<const QObject*, DayCells*>& registry()
{
    static QHash<const QObject*, DayCells*> cells;
    return cells;
}

// Whether the cells, in reading order, are drawn leftward along a row.
bool runsLeftward(const QList<DayCells::Cell>& cells)
{
    // The first neighbours with the same top decide for the whole grid: lefts of 300 then 250 mean
    // leftward. A single column or fewer than two cells has no such pair and counts as rightward.
    for (qsizetype i = 1; i < cells.size(); ++i) {
        const QRectF& before = cells.at(i - 1).rect;
        const QRectF& after = cells.at(i).rect;
        if (qFuzzyCompare(before.top(), after.top()))
            return after.left() < before.left();
    }
    return false;
}

// Position of the day in reading order, or -1, which callers take as "not shown". If a day
// occurred twice, the first cell would win.
qsizetype indexOf(const QList<DayCells::Cell>& cells, QDate day)
{
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (cells.at(i).day == day)
            return i;
    }
    return -1;
}

class GridAccessible;

// One cell: a button named for its day, focused while the keys are on it, pressed as a click.
class DayAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // The node holds a position and not a day: after a page turn, index 3 speaks for whatever day
    // is fourth now.
    DayAccessible(QWidget* widget, int index)
        : m_widget(widget)
        , m_index(index)
    {}

    // Tested against the current list, so the node at index 10 turns invalid when only 7 cells
    // remain, and valid again when the list grows back.
    bool isValid() const override { return cells() && m_index < cells()->cells().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return m_widget ? m_widget->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return m_widget ? QAccessible::queryAccessibleInterface(m_widget) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const std::optional<DayCells::Cell> c = cell();
        if (!c || t != QAccessible::Name)
            return {};
        return cells()->name(c->day);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const std::optional<DayCells::Cell> c = cell();
        if (!c)
            return {};
        // Rounds outward to whole pixels: a cell from x 10.4 to 30.6 is reported as 10 to 31, so
        // no edge of it is cut off.
        const QRect inWidget = c->rect.toAlignedRect();
        return {m_widget->mapToGlobal(inWidget.topLeft()), inWidget.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const std::optional<DayCells::Cell> c = cell();
        if (!c) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        // Both halves are needed: the keys have a day even while the focus is elsewhere, and the
        // widget's focus alone does not tell which cell has it.
        state.focused = m_widget->hasFocus() && cells()->keyDay() == c->day;
        state.invisible = !m_widget->isVisible();
        // Measured against the bounding box of the visible region, so a cell counts as on screen
        // if it overlaps that box at all.
        state.offscreen =
            m_widget->visibleRegion().boundingRect().intersected(c->rect.toAlignedRect()).isEmpty();
        if (cells()->isPicked(c->day)) {
            state.checkable = true;
            state.checked = true;
        }
        return state;
    }
    // The result is a void pointer, so the cast to the action base must be made here: with two
    // base classes, that base may lie at another address than the object itself.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& action) override
    {
        const std::optional<DayCells::Cell> c = cell();
        if (!c)
            return;
        if (action == pressAction()) {
            cells()->pick(c->day);
        } else if (action == setFocusAction()) {
            // The day is set before the focus moves, so the focus-in handler announces this day.
            // The reason given is neither Tab nor Backtab, and so does not reset it.
            cells()->setKeyDay(c->day);
            m_widget->setFocus(Qt::OtherFocusReason);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Looked up on each call, so a node that outlives the widget or its DayCells gets null and
    // answers as invalid.
    DayCells* cells() const { return m_widget ? DayCells::of(m_widget) : nullptr; }
    std::optional<DayCells::Cell> cell() const
    {
        DayCells* owner = cells();
        if (!owner)
            return std::nullopt;
        const QList<DayCells::Cell> all = owner->cells();
        if (m_index >= all.size())
            return std::nullopt;
        return all.at(m_index);
    }

    QPointer<QWidget> m_widget;
    int m_index;
};

// The group of cells; its children stand for the cells by position, so the tree keeps its
// nodes as the month or the week changes under them.
class GridAccessible final : public QAccessibleWidget
{
public:
    explicit GridAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Grouping)
    {}
    ~GridAccessible() override
    {
        // The children were registered by ID in child(), so they are released through the same
        // cache and not deleted directly.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        DayCells* cells = DayCells::of(widget());
        return cells ? int(cells->cells().size()) : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Nodes are made on demand and without gaps: asking first for index 3 creates 0 to 3,
        // which keeps list position and cell index equal. Nodes past a shrunken grid stay for when
        // it grows again.
        while (m_children.size() <= index)
            m_children.append(QAccessible::registerAccessibleInterface(
                new DayAccessible(widget(), int(m_children.size()))));
        return QAccessible::accessibleInterface(m_children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A child past the cells shown stands for no cell.
        const qsizetype shown = std::min<qsizetype>(m_children.size(), childCount());
        for (qsizetype i = 0; i < shown; ++i) {
            if (QAccessible::accessibleInterface(m_children.at(i)) == child)
                return int(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        DayCells* cells = DayCells::of(widget());
        if (!cells)
            return nullptr;
        // Assistive tools pass screen coordinates, while the cell rectangles are in the widget's
        // own.
        const QPointF point = widget()->mapFromGlobal(QPoint(x, y));
        const QList<DayCells::Cell> all = cells->cells();
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all.at(i).rect.contains(point))
                return child(int(i));
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        DayCells* cells = DayCells::of(widget());
        if (!cells || !widget()->hasFocus())
            return nullptr;
        const qsizetype index = indexOf(cells->cells(), cells->keyDay());
        return index >= 0 ? child(int(index)) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        DayCells* cells = DayCells::of(widget());
        // A name set on the widget itself wins over the source's title.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty() && cells)
            return cells->title();
        return QAccessibleWidget::text(t);
    }

private:
    mutable QList<QAccessible::Id> m_children;
};

// Qt may offer any object here. Null leaves it to the other factories, and a registry hit proves
// the object is a widget, which the static cast relies on.
QAccessibleInterface* gridAccessible(const QString&, QObject* object)
{
    if (!registry().contains(object))
        return nullptr;
    return new GridAccessible(static_cast<QWidget*>(object));
}

} // namespace

// The type recorded is the dynamic one at this moment, which is why the call belongs in the
// constructor of the final class: from a base constructor it would name the base, and live() would
// be false once construction went on.
DayCells::DayCells(QWidget* widget, Source source)
    : QObject(widget)
    , m_widget(widget)
    , m_source(std::move(source))
    , m_class(&typeid(*widget))
{
    static const bool factory = [] {
        QAccessible::installFactory(gridAccessible);
        return true;
    }();
    Q_UNUSED(factory);
    // One DayCells per widget: a second insert would replace the first, and either destructor
    // would remove the shared entry.
    registry().insert(widget, this);
    // Reached by Tab; a click picks a day and leaves the focus where it was, so typing in a
    // search field goes on after a day narrowed what it finds.
    widget->setFocusPolicy(Qt::TabFocus);
    widget->installEventFilter(this);
}

DayCells::~DayCells()
{
    // The pointer serves as a key and is not followed, since the widget may already be in its own
    // destructor when it deletes this child.
    registry().remove(m_widget);
}

DayCells* DayCells::of(const QObject* widget)
{
    return registry().value(widget, nullptr);
}

QWidget* DayCells::widget() const
{
    return m_widget;
}

bool DayCells::live() const
{
    // Once the widget's own destructor has run its type reads as a plain widget's, and the
    // sources would read what that destructor took away.
    return typeid(*m_widget) == *m_class;
}

QList<DayCells::Cell> DayCells::cells() const
{
    return live() ? m_source.cells() : QList<Cell>();
}

QString DayCells::name(QDate day) const
{
    return live() ? m_source.name(day) : QString();
}

QString DayCells::title() const
{
    // The title, picked and start callbacks may be left empty and are tested before use. The
    // cells, name and pick callbacks are called untested and must be set.
    return live() && m_source.title ? m_source.title() : QString();
}

bool DayCells::isPicked(QDate day) const
{
    return live() && m_source.picked && m_source.picked(day);
}

QDate DayCells::keyDay() const
{
    const QList<Cell> all = cells();
    if (all.isEmpty())
        return {};
    // The order is the stored day if shown, then the source's start, then the first cell. With 1
    // to 7 June shown, a stored 20 May and a start of 3 June, the answer is 3 June. The stored day
    // is not overwritten, so it counts again when its page returns.
    if (indexOf(all, m_keyDay) >= 0)
        return m_keyDay;
    const QDate start = m_source.start ? m_source.start() : QDate();
    return indexOf(all, start) >= 0 ? start : all.first().day;
}

void DayCells::setKeyDay(QDate day)
{
    // Compared with the effective day, so naming the fallback day changes nothing and leaves it
    // unstored. After the widget's class is destroyed the list is empty, and this returns here
    // too.
    if (indexOf(cells(), day) < 0 || day == keyDay())
        return;
    m_keyDay = day;
    m_widget->update();
    announceFocus();
}

void DayCells::pick(QDate day)
{
    if (indexOf(cells(), day) < 0)
        return;
    // Stored before the callback runs, so code called from it that asks for keyDay() already sees
    // the picked day, if it is still shown.
    m_keyDay = day;
    m_source.pick(day);
}

void DayCells::paintRing(QPainter& painter, QDate day, const QRectF& rect, qreal radius) const
{
    // m_ringDay is set by the event filter just before the widget's paint handler runs. The
    // validity test keeps an unset ring from matching an invalid day.
    if (m_ringDay.isValid() && day == m_ringDay)
        ThemeV2::paintFocusRing(painter, rect, radius, m_widget);
}

bool DayCells::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        // Looked up once a paint, not once a cell.
        m_ringDay = ThemeV2::showsFocusRing(m_widget) ? keyDay() : QDate();
        break;
    case QEvent::KeyPress:
        return keyPress(static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // A local copy, so the cell in hand stays valid even if the pick changes the source's
        // list. A hit consumes the release; a miss goes on to the widget.
        const QList<Cell> all = cells();
        for (const Cell& cell : all) {
            if (cell.rect.contains(mouse->position())) {
                pick(cell.day);
                return true;
            }
        }
        break;
    }
    case QEvent::FocusIn: {
        // Tab starts on the day the widget stands for (the anchor, the picked day); focus
        // given back by a closing sheet keeps the day the keys were on.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            m_keyDay = QDate();
        m_widget->update();
        // After Qt's own focus news of the widget, so the reader lands on the day.
        QTimer::singleShot(0, this, [this] { announceFocus(); });
        break;
    }
    case QEvent::FocusOut:
        m_widget->update();
        break;
    default:
        break;
    }
    return false;
}

bool DayCells::keyPress(QKeyEvent* event)
{
    // The arrow keys carry the keypad modifier on macOS, so it must be let through. Other
    // combinations, such as with Command, are left to the widget.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    const QDate day = keyDay();
    if (!day.isValid())
        return false;
    // Drawn leftward, Left moves forward in time: from the 10th it goes to the 11th, and Right to
    // the 9th.
    const int across = runsLeftward(cells()) ? -1 : 1;
    QDate next;
    switch (event->key()) {
    case Qt::Key_Left:
        next = day.addDays(-across);
        break;
    case Qt::Key_Right:
        next = day.addDays(across);
        break;
    case Qt::Key_Up:
        next = day.addDays(-7);
        break;
    case Qt::Key_Down:
        next = day.addDays(7);
        break;
    case Qt::Key_Home:
        // The list has a first cell here, because keyDay() gives no valid day for an empty one.
        next = cells().first().day;
        break;
    case Qt::Key_End:
        next = cells().last().day;
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pick(day);
        return true;
    default:
        return false;
    }
    // A day past the cells shown stays where it is: the header's buttons turn the page.
    setKeyDay(next);
    // Consumed even when the day did not move, so an arrow at the edge does not reach the widget's
    // own key handling.
    return true;
}

void DayCells::announceFocus() const
{
    if (!m_widget->hasFocus())
        return;
    const qsizetype index = indexOf(cells(), keyDay());
    if (index < 0)
        return;
    QAccessibleEvent event(m_widget, QAccessible::Focus);
    // The child number is the cell's position, the same index GridAccessible::child() takes, so
    // the focus lands on that cell's node and not on the group.
    event.setChild(int(index));
    QAccessible::updateAccessibility(&event);
}
