/*
 * Watches focus events through a filter on the application and scrolls the newly focused widget
 * into view on a later turn of the event loop. The filter returns false on every path, so the
 * event still reaches its widget.
 */
#include "ui/FocusScroll.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace {

bool followsReason(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    // Mouse, popup and window activation reasons end here and cause no scrolling.
    default:
        return false;
    }
}

void scrollIntoView(QWidget* focused)
{
    // Goes outwards from the parent, so an inner area has already moved the widget when an outer
    // one works out its position.
    for (QWidget* up = focused->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (area && area->widget() && area->widget()->isAncestorOf(focused))
            area->ensureWidgetVisible(focused);
    }
}

class FocusFollower final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->isWindow()
            || !followsReason(static_cast<QFocusEvent*>(event)->reason()))
            return false;
        // Once the event that moved the focus is done, so a page shown with it is laid out.
        QPointer<QWidget> focused(widget);
        // The timer is dropped if the widget dies first, and nothing scrolls if the focus has
        // moved on by then.
        QTimer::singleShot(0, widget, [focused] {
            if (focused && focused->hasFocus())
                scrollIntoView(focused);
        });
        return false;
    }
};

} // namespace

namespace FocusScroll {

void followFocus()
{
    // The static is initialised once, so later calls add no second filter; the application object
    // must exist by the first call.
    static FocusFollower* follower = [] {
        auto* f = new FocusFollower;
        f->setParent(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    Q_UNUSED(follower);
}

} // namespace FocusScroll
