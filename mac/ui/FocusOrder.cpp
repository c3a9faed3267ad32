/*
 * Walks a widget tree into one flat list of Tab stops, then links neighbours in that list with
 * setTabOrder. collect() and collectLayout() call each other and share the list and the set of
 * visited widgets, and collectRows() feeds an item view's row widgets into the same walk. The
 * lookup at the end follows Qt's focus chain, so it meets stops in the order followLayout() gave
 * them.
 */
#include "ui/FocusOrder.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

namespace {

void collect(QWidget* widget, QList<QWidget*>& stops, QSet<QWidget*>& seen);

void collectLayout(QLayout* layout, QList<QWidget*>& stops, QSet<QWidget*>& seen)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // A spacer item has neither a widget nor a layout and is passed over.
        if (QWidget* widget = item->widget())
            collect(widget, stops, seen);
        else if (QLayout* inner = item->layout())
            collectLayout(inner, stops, seen);
    }
}

// The widgets an item view shows over its rows (live rows, cards), in row order.
void collectRows(QAbstractItemView* view, QList<QWidget*>& stops, QSet<QWidget*>& seen)
{
    const QAbstractItemModel* model = view->model();
    // Index widgets are children of the viewport, so a view without any skips the scan over every
    // row and column.
    if (!model || view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
        return;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        for (int column = 0; column < model->columnCount(root); ++column) {
            if (QWidget* shown = view->indexWidget(model->index(row, column, root)))
                collect(shown, stops, seen);
        }
    }
}

void collect(QWidget* widget, QList<QWidget*>& stops, QSet<QWidget*>& seen)
{
    if (widget->isWindow() || seen.contains(widget))
        return;
    // The first visit fixes a widget's place; a widget in a layout is also a direct child and
    // would otherwise be listed twice.
    seen.insert(widget);
    // A widget with a focus proxy hands its focus on, so it is no stop itself; the proxy is listed
    // where the walk meets it.
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        stops.append(widget);
    // A scroll area's own parts (viewport, bars) are its business; a scroll area of widgets
    // goes on into the widget it scrolls, an item view into the widgets over its rows.
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        if (area->widget())
            collect(area->widget(), stops, seen);
        return;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        collectRows(view, stops, seen);
        return;
    }
    if (qobject_cast<QAbstractScrollArea*>(widget))
        return;
    if (QLayout* layout = widget->layout())
        collectLayout(layout, stops, seen);
    // Widgets from the layout are already in seen, so this adds the ones placed by hand.
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        collect(child, stops, seen);
}

} // namespace

namespace FocusOrder {

// Pass a widget inside a window: collect() turns back at windows, so a window given as root leaves
// the order as it was.
void followLayout(QWidget* root)
{
    QList<QWidget*> stops;
    QSet<QWidget*> seen;
    collect(root, stops, seen);
    // Stops A, B, C give the calls (A, B) and (B, C), in that order, since each call places its
    // second widget after its first. With fewer than two stops nothing is called.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

} // namespace FocusOrder

bool FocusOrder::isNamedStop(const QWidget* widget)
{
    if (!widget || !widget->isVisible() || !widget->isEnabled()
        || !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
        return false;
    QAccessibleInterface* access =
        QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
    return access && !access->text(QAccessible::Name).trimmed().isEmpty();
}

QWidget* FocusOrder::firstNamedStop(QWidget* root)
{
    if (!root)
        return nullptr;
    QWidget* w = root;
    // The focus chain is a ring, so coming back to root is the normal end; the bound ends the walk
    // if root is never met again.
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == root)
            break;
        // The chain runs through the whole window, so widgets outside root have to be skipped.
        if (root->isAncestorOf(w) && isNamedStop(w))
            return w;
    }
    return nullptr;
}
