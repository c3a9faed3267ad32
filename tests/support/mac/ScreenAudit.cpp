#include "ScreenAudit.h"

#include "ui/MacThemeV2.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QKeySequence>
#include <QMetaEnum>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

bool operable(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
        return true;
    default:
        return false;
    }
}

// The widget that carries the interface: its own, or for an entry of a list or menu the
// nearest one above it.
QWidget* carrier(QAccessibleInterface* iface)
{
    for (QAccessibleInterface* at = iface; at; at = at->parent()) {
        if (auto* widget = qobject_cast<QWidget*>(at->object()))
            return widget;
    }
    return nullptr;
}

QString describe(QAccessibleInterface* iface, QWidget* widget)
{
    QString where = widget ? QString::fromLatin1(widget->metaObject()->className()) : u"?"_s;
    if (widget && !widget->objectName().isEmpty())
        where += u" \""_s + widget->objectName() + u'"';
    const QString name = iface->text(QAccessible::Name);
    const char* role = QMetaEnum::fromType<QAccessible::Role>().valueToKey(iface->role());
    return u"%1 %2%3"_s.arg(QString::fromLatin1(role ? role : "?"))
        .arg(where, name.isEmpty() ? QString() : u" named \""_s + name + u'"');
}

bool reachable(QAccessibleInterface* iface, QWidget* widget)
{
    if (!widget || !widget->isEnabled())
        return false;
    // A menu bar's entry is reached with Alt and its mnemonic.
    if (auto* action = qobject_cast<QAction*>(iface->object()))
        return !QKeySequence::mnemonic(action->text()).isEmpty() || !action->shortcut().isEmpty()
               || widget->inherits("QMenu");
    if (widget->focusPolicy() & Qt::TabFocus)
        return true;
    // An entry of a menu is reached with the arrows once the menu is open; one of a list
    // with the arrows from the list, when the list takes the focus itself.
    if (iface->object() != widget) {
        if (widget->inherits("QMenu"))
            return true;
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            return bool(view->focusPolicy() & Qt::TabFocus);
    }
    return false;
}

void walk(QAccessibleInterface* iface, QStringList& problems, int depth)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible || state.offscreen)
        return;
    QWidget* widget = carrier(iface);
    if (widget && !widget->isVisible())
        return;
    if (operable(iface->role()) && !state.disabled && (!widget || widget->isEnabled())) {
        if (iface->text(QAccessible::Name).trimmed().isEmpty()
            && iface->role() != QAccessible::Cell)
            problems << describe(iface, widget) + u": no name"_s;
        if (!reachable(iface, widget))
            problems << describe(iface, widget) + u": no keyboard path"_s;
    }
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i)
        walk(iface->child(i), problems, depth + 1);
}

void collectEntries(QAccessibleInterface* iface, QStringList& names, int depth)
{
    if (!iface || !iface->isValid() || depth > 64 || iface->state().invisible)
        return;
    const QAccessible::Role role = iface->role();
    if (role == QAccessible::MenuItem || role == QAccessible::ListItem)
        names << iface->text(QAccessible::Name);
    for (int i = 0; i < iface->childCount(); ++i)
        collectEntries(iface->child(i), names, depth + 1);
}

// A mark a person would see: a few dozen pixels changed well beyond a faint tint.
bool visiblyDifferent(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return true;
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                          + std::abs(qBlue(p) - qBlue(q));
            changed += d >= 60 ? 1 : 0;
        }
    }
    return changed >= 12;
}

} // namespace

QStringList accessibleEntries(QWidget* root)
{
    QStringList names;
    collectEntries(QAccessible::queryAccessibleInterface(root), names, 0);
    return names;
}

QStringList accessProblems(QWidget* root)
{
    QStringList problems;
    walk(QAccessible::queryAccessibleInterface(root), problems, 0);
    return problems;
}

QStringList unmarkedFocus(QWidget* root)
{
    QStringList unmarked;
    QWidget* window = root->window();
    // Moving the focus may rebuild parts of a screen: skip what went meanwhile.
    QList<QPointer<QWidget>> widgets;
    for (QWidget* widget : root->findChildren<QWidget*>())
        widgets << widget;
    for (const QPointer<QWidget>& widget : std::as_const(widgets)) {
        if (!widget || !widget->isVisible() || !widget->isEnabled()
            || !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy()
            || widget->width() == 0)
            continue;
        // A control scrolled out of view comes into it first, as Tab brings it there.
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(widget, 8, 8);
                QCoreApplication::sendPostedEvents();
                break;
            }
        }
        // Under a modal layer (a dimmed backdrop and its card) the control is out of reach.
        const QWidget* top = window->childAt(widget->mapTo(window, widget->rect().center()));
        if (top && top != widget && !widget->isAncestorOf(top))
            continue;
        // The mark may be drawn just outside the control (a ring, a glow): compare a margin.
        // A frameless field has its ring drawn by the widget round it.
        const QWidget* ringed = ThemeV2::focusRingHost(widget);
        if (!ringed)
            ringed = widget;
        const QRect area =
            QRect(ringed->mapTo(window, QPoint()), ringed->size()).adjusted(-4, -4, 4, 4);
        window->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendPostedEvents();
        QImage before = window->grab(area).toImage();
        widget->setFocus(Qt::TabFocusReason);
        // As after a Tab key, which is what lets the controls draw their ring.
        window->setAttribute(Qt::WA_KeyboardFocusChange);
        widget->update();
        QCoreApplication::sendPostedEvents();
        QImage after = window->grab(area).toImage();
        // The caret is no mark: it blinks, and alone it is easily missed.
        if (widget && widget->testAttribute(Qt::WA_InputMethodEnabled)) {
            const QRect caret = widget->inputMethodQuery(Qt::ImCursorRectangle)
                                    .toRect()
                                    .adjusted(-2, -2, 2, 2)
                                    .translated(widget->mapTo(window, QPoint()) - area.topLeft());
            QPainter(&before).fillRect(caret, Qt::black);
            QPainter(&after).fillRect(caret, Qt::black);
        }
        if (widget && !visiblyDifferent(before, after))
            unmarked << QString::fromLatin1(widget->metaObject()->className()) + u" \""_s
                            + widget->objectName() + u"\" \""_s + widget->accessibleName() + u'"';
    }
    return unmarked;
}

QStringList platformScrollBars(QWidget* root)
{
    QStringList shown;
    for (QScrollBar* bar : root->findChildren<QScrollBar*>()) {
        if (bar->isVisible()) {
            QWidget* area = bar->parentWidget() ? bar->parentWidget()->parentWidget() : nullptr;
            shown << (area ? area->objectName() + u" ("_s
                                 + QString::fromLatin1(area->metaObject()->className()) + u')'
                           : u"a scroll bar"_s);
        }
    }
    return shown;
}
