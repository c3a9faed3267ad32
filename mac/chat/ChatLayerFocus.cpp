#include "chat/ChatLayerFocus.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace {

bool takesTab(const QWidget* widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
           && !widget->focusProxy();
}

bool inside(const QWidget* layer, const QWidget* widget)
{
    return widget && (widget == layer || layer->isAncestorOf(widget));
}

// The opener a widget stands for: its own layer's opener when it lies in a layer over the chat.
QWidget* openerFor(QWidget* focused)
{
    for (QWidget* at = focused; at; at = at->parentWidget()) {
        if (auto* layer = at->findChild<ChatLayerFocus*>(QString(), Qt::FindDirectChildrenOnly))
            return layer->opener();
    }
    return focused;
}

} // namespace

ChatLayerFocus::ChatLayerFocus(QWidget* layer, QWidget* part, QWidget* first)
    : QObject(layer)
    , m_layer(layer)
    , m_part(part)
    , m_first(first)
{
    layer->installEventFilter(this);
    if (part)
        part->installEventFilter(this);
}

ChatLayerFocus::~ChatLayerFocus() = default;

bool ChatLayerFocus::eventFilter(QObject* watched, QEvent* event)
{
    // A window minimised or restored hides and shows its widgets too; only the layer's own
    // showing and hiding count.
    if (!event->spontaneous()) {
        if (watched == m_layer && event->type() == QEvent::Show)
            taken();
        else if ((watched == m_layer || watched == m_part) && event->type() == QEvent::Hide)
            given();
    }
    return QObject::eventFilter(watched, event);
}

void ChatLayerFocus::taken()
{
    QWidget* focused = QApplication::focusWidget();
    if (inside(m_layer, focused))
        return;
    m_opener = focused && focused->window() == m_layer->window() ? openerFor(focused) : nullptr;
    // The control named to start on, else the layer's own choice, else its first Tab stop.
    QWidget* chosen = m_first && inside(m_layer, m_first) && takesTab(m_first)
                          ? m_first.data()
                          : m_layer->focusWidget();
    if (!chosen || !inside(m_layer, chosen) || !takesTab(chosen)) {
        chosen = nullptr;
        for (QWidget* w = m_layer->nextInFocusChain(); w && w != m_layer;
             w = w->nextInFocusChain()) {
            if (m_layer->isAncestorOf(w) && takesTab(w)) {
                chosen = w;
                break;
            }
        }
    }
    (chosen ? chosen : m_layer)->setFocus(Qt::OtherFocusReason);
}

void ChatLayerFocus::given()
{
    // Only while the focus is still inside: an action that put it elsewhere keeps it there.
    if (!inside(m_layer, QApplication::focusWidget()))
        return;
    QWidget* const opener = std::exchange(m_opener, nullptr);
    if (!opener || opener->window() != m_layer->window())
        return;
    QWidget* target = opener;
    for (int guard = 0; guard < 10000 && (inside(m_layer, target) || !takesTab(target)); ++guard) {
        target = target->nextInFocusChain();
        if (!target || target == opener)
            return;
    }
    target->setFocus(Qt::OtherFocusReason);
}
