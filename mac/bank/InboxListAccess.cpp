/*
 * Gives screen readers a tree of three levels over the inbox list: the list, its rows, and each
 * row's actions as buttons. Rows and actions hold a record id instead of a row number and look the
 * row up on every call, so they stay right when rows move. ListAccessible::node makes nodes on
 * demand and keeps their Qt ids in one hash, and rows and actions reach each other through it. The
 * factory must be installed before Qt first makes an interface for the view; otherwise listOf
 * finds no ListAccessible and the lookups give null.
 */
#include "bank/InboxListAccess.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Part = InboxRowGeometry::Part;

class ListAccessible;
ListAccessible* listOf(const InboxListView* view);

// What the row and action nodes share: the view and the row they stand for, by record id, so
// a node keeps to its line while rows come and go around it.
class RowPart : public QAccessibleInterface
{
public:
    RowPart(InboxListView* view, const QUuid& id)
        : m_view(view)
        , m_id(id)
    {}

    // These nodes stand for no QObject, so Qt cannot find or free them through one; ListAccessible
    // registers and deletes them by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    const QUuid& lineId() const { return m_id; }

protected:
    // Gives -1 once the view or the record is gone, which is what the validity checks below rest
    // on.
    int row() const { return m_view ? m_view->rows().rowOf(m_id) : -1; }
    // Points into the model's own rows, so use it within one call and do not keep it across a
    // change of the rows.
    const InboxRow* record() const
    {
        const int r = row();
        return r >= 0 ? &m_view->rows().recordAt(r) : nullptr;
    }
    // Only the corner is mapped and the size is kept: with the viewport's corner at (200, 100) on
    // screen, a part at (10, 40) lands at (210, 140). An empty rectangle stays empty and gets no
    // screen position.
    QRect onScreen(const QRect& inViewport) const
    {
        if (!m_view || inViewport.isEmpty())
            return {};
        return {m_view->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size()};
    }
    void hiddenOrOffscreen(QAccessible::State& state, const QRect& inViewport) const
    {
        state.invisible = !m_view || !m_view->isVisible();
        // A null rectangle intersects nothing, so a part without a place counts as offscreen.
        state.offscreen = !m_view || !m_view->viewport()->rect().intersects(inViewport);
    }

    QPointer<InboxListView> m_view;
    QUuid m_id;
};

// One action of a line: a button with the part's name and tooltip, focused while the keys
// are on it; pressing it acts as a click does.
class ActionAccessible final : public RowPart, public QAccessibleActionInterface
{
public:
    ActionAccessible(InboxListView* view, const QUuid& id, Part part)
        : RowPart(view, id)
        , m_part(part)
    {}

    // A node can outlive its action: when the record stays but its parts change, the node turns
    // invalid and prune may drop it.
    bool isValid() const override
    {
        const InboxRow* r = record();
        return r && InboxListView::partsOf(*r).contains(m_part);
    }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const InboxRow* r = record();
        if (!r)
            return {};
        if (t == QAccessible::Name)
            return InboxListView::partName(*r, m_part);
        if (t == QAccessible::Description)
            return InboxListView::partTooltip(*r, m_part);
        return {};
    }
    QRect rect() const override
    {
        return onScreen(m_view ? m_view->partRect(row(), m_part) : QRect());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        const int r = row();
        // The r >= 0 test matters: a gone record has row -1, and so does an invalid current index,
        // so the two would otherwise match.
        state.focused = m_view && m_view->hasFocus() && r >= 0 && m_view->currentIndex().row() == r
                        && m_view->currentPart() == m_part;
        hiddenOrOffscreen(state, m_view ? m_view->partRect(r, m_part) : QRect());
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the pointer turns into void*, because the action interface is
        // the second base and may lie at another address than the node.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // A client may press a node it has held for a while, so the part is checked again against
        // the line as it is now.
        if (name == pressAction() && m_view && isValid())
            m_view->trigger(m_id, m_part);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    Part part() const { return m_part; }

private:
    Part m_part;
};

// One row: a list item named by its line's texts (or a caption's), holding the line's actions.
class RowAccessible final : public RowPart
{
public:
    using RowPart::RowPart;

    bool isValid() const override { return row() >= 0; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int index) const override;
    int childCount() const override
    {
        const InboxRow* r = record();
        return r ? int(InboxListView::partsOf(*r).size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* action = dynamic_cast<const ActionAccessible*>(child);
        const InboxRow* r = record();
        // Comparing pointers works because parent() goes through the list's hash, which hands out
        // the same row node for the same id while it is kept.
        if (!action || !r || action->parent() != this)
            return -1;
        return int(InboxListView::partsOf(*r).indexOf(action->part()));
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // x and y are screen coordinates, as is each action's rect(), so they compare directly.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* c = child(i);
            if (c && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* c = child(i);
            if (c && c->state().focused)
                return c;
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const int r = row();
        if (t != QAccessible::Name || r < 0)
            return {};
        return m_view->rows().data(m_view->rows().index(r), Qt::AccessibleTextRole).toString();
    }
    QRect rect() const override
    {
        const int r = row();
        return onScreen(r >= 0 ? m_view->visualRect(m_view->rows().index(r)) : QRect());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const InboxRow* r = record();
        if (!r)
            return state;
        const int at = row();
        // The caught-up row takes the keys when no line waits; it has no action to focus.
        const bool keyed = r->isLine() || r->kind == InboxRow::Kind::caughtUp;
        state.selectable = r->isLine();
        state.focusable = keyed;
        state.selected = r->isLine() && m_view->currentIndex().row() == at;
        // A row with actions leaves the focus to the action the keys are on; a keyed row without
        // any, such as the caught-up one, reports it itself.
        state.focused = keyed && InboxListView::partsOf(*r).isEmpty() && m_view->hasFocus()
                        && m_view->currentIndex().row() == at;
        hiddenOrOffscreen(state, m_view->visualRect(m_view->rows().index(at)));
        return state;
    }
};

// The list: its rows as children, made once a row and kept until the row goes.
class ListAccessible final : public QAccessibleWidget
{
public:
    explicit ListAccessible(InboxListView* view)
        : QAccessibleWidget(view, QAccessible::List)
    {}

    // Qt does not delete these nodes along with the widget, so they are freed here by id.
    // Iterating a QHash this way yields its values, the ids.
    ~ListAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_nodes))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Counts records in place of child widgets, so the viewport and scroll bars do not appear as
    // children.
    int childCount() const override { return view()->rows().rowCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return node(view()->rows().recordAt(index).id, Part::none);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        return row ? view()->rows().rowOf(row->lineId()) : -1;
    }
    // Stops at the row; the row's own childAt finds the action under the point.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(at);
        return index.isValid() ? child(index.row()) : nullptr;
    }
    // Goes down to the focused action, and falls back to the current row when none of its actions
    // has the focus.
    QAccessibleInterface* focusChild() const override
    {
        if (!view()->hasFocus() || !view()->currentIndex().isValid())
            return nullptr;
        QAccessibleInterface* row = child(view()->currentIndex().row());
        QAccessibleInterface* action = row ? row->focusChild() : nullptr;
        return action ? action : row;
    }

    // The node of a row (Part::none) or of one of its actions.
    QAccessibleInterface* node(const QUuid& id, Part part) const
    {
        // The row's own node sits under Part::none beside its actions, so a line with three
        // actions can take four entries.
        const std::pair<QUuid, int> key(id, int(part));
        // A missing key yields 0, which is not an id Qt gives out, so 0 means the node has yet to
        // be made.
        if (const QAccessible::Id known = m_nodes.value(key))
            return QAccessible::accessibleInterface(known);
        schedulePrune();
        QAccessibleInterface* made =
            part == Part::none ? static_cast<QAccessibleInterface*>(new RowAccessible(view(), id))
                               : new ActionAccessible(view(), id, part);
        // Registering hands the node to Qt's cache, which owns it until deleteAccessibleInterface;
        // the hash keeps just the id.
        m_nodes.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

private:
    // The cast holds because listFactory makes this class for InboxListView objects alone.
    InboxListView* view() const { return static_cast<InboxListView*>(widget()); }

    // Pruning waits for the event loop: the node asking for another (a gone action for its
    // line) may be among those pruned, and must outlive its own call.
    void schedulePrune() const
    {
        // With 10 rows the limit is 4 * 10 + 64 = 104 nodes, and below that nothing is queued. The
        // flag keeps a single prune waiting at a time.
        if (m_pruneQueued || m_nodes.size() < 4 * view()->rows().rowCount() + 64)
            return;
        m_pruneQueued = true;
        QPointer<InboxListView> list(view());
        // With the view as context, the call is dropped if the view dies first. The interface is
        // looked up again because this one may be gone by then.
        QTimer::singleShot(0, list, [list] {
            if (ListAccessible* access = listOf(list))
                access->prune();
        });
    }

    // The nodes of rows that went, once they outnumber the rows a fair way.
    void prune() const
    {
        // Cleared before the early return, or no later prune could be queued. The size is tested
        // again since rows may have come meanwhile: at 20 rows the limit is 144, so 110 nodes
        // would stay.
        m_pruneQueued = false;
        if (m_nodes.size() < 4 * view()->rows().rowCount() + 64)
            return;
        for (auto it = m_nodes.begin(); it != m_nodes.end();) {
            QAccessibleInterface* iface = QAccessible::accessibleInterface(it.value());
            if (!iface || !iface->isValid()) {
                // The id is read through the iterator, so the node is deleted before its entry is
                // erased. Valid nodes keep their ids, which clients may still hold.
                QAccessible::deleteAccessibleInterface(it.value());
                it = m_nodes.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Mutable because nodes are made and pruned from the const methods of Qt's interface.
    mutable QHash<std::pair<QUuid, int>, QAccessible::Id> m_nodes;
    mutable bool m_pruneQueued = false;
};

// Qt makes the interface on the first query and returns the same one afterwards, so the hash is
// shared by all callers. Null when the view has another kind of interface.
ListAccessible* listOf(const InboxListView* view)
{
    return dynamic_cast<ListAccessible*>(
        QAccessible::queryAccessibleInterface(const_cast<InboxListView*>(view)));
}

// Defined here because it needs the whole of ListAccessible. node() does not check the id, so for
// a gone record this returns a row node that reports itself invalid.
QAccessibleInterface* ActionAccessible::parent() const
{
    ListAccessible* list = m_view ? listOf(m_view) : nullptr;
    return list ? list->node(m_id, Part::none) : nullptr;
}

QAccessibleInterface* RowAccessible::child(int index) const
{
    const InboxRow* r = record();
    ListAccessible* list = m_view ? listOf(m_view) : nullptr;
    if (!r || !list)
        return nullptr;
    const QList<Part> parts = InboxListView::partsOf(*r);
    return index >= 0 && index < parts.size() ? list->node(m_id, parts.at(index)) : nullptr;
}

QAccessibleInterface* listFactory(const QString& key, QObject* object)
{
    // Qt tries the class name and then its base classes' names, so a subclass of the view matches
    // as well. Null leaves the object to other factories.
    if (key == u"InboxListView"_s && object && object->isWidgetType())
        return new ListAccessible(static_cast<InboxListView*>(object));
    return nullptr;
}

} // namespace

namespace InboxListAccess {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessibleInterface* action(InboxListView* view, const QUuid& lineId, InboxRowGeometry::Part part)
{
    ListAccessible* list = view ? listOf(view) : nullptr;
    const int row = view ? view->rows().rowOf(lineId) : -1;
    // The row is tested before recordAt reads it, and the part before node() is asked, since
    // node() would make a button for any part given.
    if (!list || part == Part::none || row < 0
        || !InboxListView::partsOf(view->rows().recordAt(row)).contains(part))
        return nullptr;
    return list->node(lineId, part);
}

QAccessibleInterface* row(InboxListView* view, const QUuid& rowId)
{
    ListAccessible* list = view ? listOf(view) : nullptr;
    // Without this test node() would make and keep a node for an id the list does not hold.
    if (!list || view->rows().rowOf(rowId) < 0)
        return nullptr;
    return list->node(rowId, Part::none);
}

} // namespace InboxListAccess
