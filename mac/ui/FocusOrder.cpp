#include "ui/FocusOrder.h"

#include <QAbstractItemView>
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
        if (QWidget* widget = item->widget())
            collect(widget, stops, seen);
        else if (QLayout* inner = item->layout())
            collectLayout(inner, stops, seen);
    }
}

void collect(QWidget* widget, QList<QWidget*>& stops, QSet<QWidget*>& seen)
{
    if (widget->isWindow() || seen.contains(widget))
        return;
    seen.insert(widget);
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        stops.append(widget);
    // A scroll area's own parts (viewport, bars) are its business; a scroll area of widgets
    // goes on into the widget it scrolls.
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        if (area->widget())
            collect(area->widget(), stops, seen);
        return;
    }
    if (qobject_cast<QAbstractScrollArea*>(widget))
        return;
    if (QLayout* layout = widget->layout())
        collectLayout(layout, stops, seen);
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        collect(child, stops, seen);
}

} // namespace

namespace FocusOrder {

void followLayout(QWidget* root)
{
    QList<QWidget*> stops;
    QSet<QWidget*> seen;
    collect(root, stops, seen);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

} // namespace FocusOrder
