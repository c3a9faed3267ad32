#include "ui/SheetLayer.h"

#include "ui/FocusOrder.h"
#include "ui/MacThemeV2.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int sheetMargin = 24;
constexpr qreal sheetRadius = 12;

bool takesTab(const QWidget* w)
{
    return w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)
           && !w->focusProxy();
}

// The widgets of `layer` that Tab visits, in the window's focus order.
QList<QWidget*> tabChain(QWidget* layer)
{
    QList<QWidget*> chain;
    QWidget* w = layer;
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == layer)
            break;
        if (layer->isAncestorOf(w) && takesTab(w))
            chain.append(w);
    }
    return chain;
}

void focusFirstIn(QWidget* layer)
{
    const QList<QWidget*> chain = tabChain(layer);
    if (!chain.isEmpty())
        chain.constFirst()->setFocus(Qt::OtherFocusReason);
    else
        layer->setFocus(Qt::OtherFocusReason);
}

bool inside(const QWidget* layer, const QWidget* w)
{
    return w == layer || layer->isAncestorOf(w);
}

// The one application filter behind ModalLayer: keys and focus of a window with a held layer
// stay in its topmost one.
class KeyboardHold final : public QObject
{
public:
    static KeyboardHold& instance()
    {
        static KeyboardHold* hold = [] {
            auto* h = new KeyboardHold;
            h->setParent(qApp);
            qApp->installEventFilter(h);
            return h;
        }();
        return *hold;
    }

    void add(QWidget* layer)
    {
        m_layers.removeAll(nullptr);
        if (!m_layers.contains(layer))
            m_layers.append(layer);
    }

    void letThrough(const QKeySequence& keys)
    {
        if (!m_through.contains(keys))
            m_through.append(keys);
    }

    QWidget* holding(const QWidget* window) const
    {
        for (qsizetype i = m_layers.size() - 1; i >= 0; --i) {
            QWidget* layer = m_layers.at(i);
            if (layer && layer->isVisible() && layer->window() == window)
                return layer;
        }
        return nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress
            && type != QEvent::KeyRelease && type != QEvent::FocusIn)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->isWindow())
            return false;
        QWidget* layer = holding(widget->window());
        if (!layer)
            return false;
        switch (type) {
        case QEvent::ShortcutOverride:
            if (m_through.contains(QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination())))
                return false;
            // Claimed for the focused widget: no shortcut of the window looks at the key.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return !inside(layer, widget);
        default:
            if (!inside(layer, widget))
                QTimer::singleShot(0, layer, [layer] { focusFirstIn(layer); });
            return false;
        }
    }

private:
    QList<QPointer<QWidget>> m_layers;
    QList<QKeySequence> m_through;
};

} // namespace

// Hands the application's key events to an unasked sheet's layer.
class SheetLayer::KeyWatch final : public QObject
{
public:
    explicit KeyWatch(SheetLayer* layer)
        : QObject(layer)
        , m_layer(layer)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return m_layer->unaskedKey(watched, event);
    }

private:
    SheetLayer* m_layer;
};

namespace ModalLayer {

void holdKeyboard(QWidget* layer)
{
    KeyboardHold::instance().add(layer);
}

void letThrough(const QKeySequence& keys)
{
    KeyboardHold::instance().letThrough(keys);
}

QWidget* holding(const QWidget* window)
{
    return window ? KeyboardHold::instance().holding(window) : nullptr;
}

void returnFocus(const QWidget* layer, QWidget* opener, QWidget* fallback)
{
    const QWidget* window = layer->window();
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() == window && !inside(layer, focused))
        return;
    QWidget* above = holding(window);
    const auto reachable = [window, above](const QWidget* w) {
        return w && w->isVisible() && w->isEnabled() && w->window() == window
               && (!above || inside(above, w));
    };
    // A page or pane that merely held the focus is no control to come back to.
    QWidget* to = reachable(opener) && takesTab(opener) ? opener : nullptr;
    if (!to && fallback && reachable(fallback))
        to = FocusOrder::firstNamedStop(fallback);
    if (!to && reachable(opener))
        to = opener;
    if (to)
        to->setFocus(Qt::OtherFocusReason);
}

} // namespace ModalLayer

SheetLayer* SheetLayer::openOver(QDialog* sheet, qreal dim, bool unasked)
{
    QWidget* anchor = sheet->parentWidget();
    if (!anchor) {
        sheet->open();
        return nullptr;
    }
    return new SheetLayer(sheet, anchor->window(), dim, unasked);
}

SheetLayer* SheetLayer::open(QDialog* sheet, qreal dim)
{
    return openOver(sheet, dim, false);
}

SheetLayer* SheetLayer::openUnasked(QDialog* sheet, const QList<QWidget*>& keepClear, qreal dim)
{
    SheetLayer* layer = openOver(sheet, dim, true);
    if (layer) {
        for (QWidget* widget : keepClear)
            layer->m_keepClear.append(widget);
        layer->place();
    }
    return layer;
}

SheetLayer* SheetLayer::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* layer = qobject_cast<SheetLayer*>(const_cast<QWidget*>(w)))
            return layer;
    }
    return nullptr;
}

SheetLayer::SheetLayer(QDialog* sheet, QWidget* window, qreal dim, bool unasked)
    : QWidget(window)
    , m_sheet(sheet)
    , m_anchor(sheet->parentWidget())
    , m_window(window)
    , m_dim(dim)
    , m_unasked(unasked)
{
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window)
        m_opener = focused;
    setObjectName(u"sheetLayer"_s);
    // A size given before opening is the one wanted; else the sheet's own hint.
    if (sheet->testAttribute(Qt::WA_Resized))
        m_wanted = sheet->size();
    setFocusPolicy(Qt::NoFocus);
    sheet->setParent(this, Qt::Widget);
    // A window-modal flag on a widget inside the window would block nothing and only confuse.
    sheet->setWindowModality(Qt::NonModal);
    // Inside the window the sheet is no window: its title is what assistive tools call it.
    if (sheet->accessibleName().isEmpty())
        sheet->setAccessibleName(sheet->windowTitle());
    window->installEventFilter(this);
    sheet->installEventFilter(this);
    if (m_anchor && m_anchor != window)
        connect(m_anchor, &QObject::destroyed, this, [this] { delete this; });
    connect(sheet, &QObject::destroyed, this, &QObject::deleteLater);
    setGeometry(window->rect());
    if (m_unasked) {
        // The keyboard stays with what the user is typing in; the sheet takes it once the
        // user moves in, by Tab or by a click.
        m_keyWatch = new KeyWatch(this);
        qApp->installEventFilter(m_keyWatch);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (m_unasked && m_sheet && now && inside(m_sheet, now))
                movedIn();
        });
    } else {
        ModalLayer::holdKeyboard(this);
    }
    show();
    raise();
    place();
    sheet->show();
    // The sheet's own choice of field first (set while it was built, or as it showed).
    if (!m_unasked && !sheet->isAncestorOf(QApplication::focusWidget())) {
        QWidget* chosen = sheet->focusWidget();
        if (chosen && sheet->isAncestorOf(chosen) && takesTab(chosen))
            chosen->setFocus(Qt::OtherFocusReason);
        else
            focusFirstIn(sheet);
    }
}

SheetLayer::~SheetLayer()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void SheetLayer::movedIn()
{
    m_unasked = false;
    delete m_keyWatch;
    m_keyWatch = nullptr;
    ModalLayer::holdKeyboard(this);
    // Whole now, over the backdrop, as a sheet the user opened.
    setGeometry(m_window->rect());
    place();
}

bool SheetLayer::unaskedKey(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!m_unasked || !m_sheet || !isVisible()
        || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget != QApplication::focusWidget() || widget->window() != m_window
        || inside(this, widget))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!escape && !tab)
        return false;
    // Claimed from the window's shortcuts, then acted on when it is pressed.
    event->accept();
    if (type == QEvent::KeyPress) {
        if (escape) {
            if (auto* dialog = qobject_cast<QDialog*>(m_sheet.data()))
                dialog->reject();
        } else {
            focusFirstIn(m_sheet);
        }
    }
    return true;
}

void SheetLayer::place()
{
    if (!m_sheet)
        return;
    const QRect room = rect().adjusted(sheetMargin, sheetMargin, -sheetMargin, -sheetMargin);
    QSize size = m_wanted.isValid() ? m_wanted : m_sheet->sizeHint();
    size = size.boundedTo(m_sheet->maximumSize()).boundedTo(room.size());
    if (m_sheet->hasHeightForWidth())
        size.setHeight(std::min(room.height(), m_sheet->heightForWidth(size.width())));
    // Never below its minimum: a window smaller than the sheet shows part of it.
    size = size.expandedTo(m_sheet->minimumSize());
    if (m_unasked) {
        // Only its top shows, the layer no larger than that: the rest of the window is left
        // as it was, to see and to click.
        setGeometry(peekRect(size));
        m_sheet->setGeometry(QRect(QPoint(), size));
        update();
        return;
    }
    QRect geometry(QPoint(), size);
    geometry.moveCenter(room.center());
    m_sheet->setGeometry(geometry);
    update();
}

QRect SheetLayer::peekRect(const QSize& sheetSize) const
{
    const QRect window = m_window->rect();
    const QSize peek(std::min(sheetSize.width(), window.width() - 2 * sheetMargin), peekHeight);
    QList<QRect> clear;
    for (const QPointer<QWidget>& widget : m_keepClear) {
        if (widget && widget->isVisible() && widget->window() == m_window)
            clear.append(QRect(widget->mapTo(m_window, QPoint()), widget->size()));
    }
    const QList<QPoint> corners = {
        {window.right() + 1 - sheetMargin - peek.width(), sheetMargin},
        {sheetMargin, sheetMargin},
        {window.right() + 1 - sheetMargin - peek.width(),
         window.bottom() + 1 - sheetMargin - peek.height()},
        {sheetMargin, window.bottom() + 1 - sheetMargin - peek.height()},
    };
    for (const QPoint& corner : corners) {
        const QRect at(corner, peek);
        if (std::none_of(clear.cbegin(), clear.cend(),
                         [&at](const QRect& r) { return r.intersects(at); }))
            return at;
    }
    return QRect(corners.first(), peek);
}

void SheetLayer::finish()
{
    hide();
    returnFocus();
    QTimer::singleShot(0, this, [this] {
        // A dialog kept after it closes goes back to its owner, hidden, as a dialog again.
        if (m_sheet && !m_sheet->isVisible()) {
            m_sheet->removeEventFilter(this);
            m_sheet->setParent(m_anchor, Qt::Dialog);
        }
        deleteLater();
    });
}

void SheetLayer::returnFocus()
{
    // The sheet's own screen takes it when the opener was no control.
    ModalLayer::returnFocus(this, m_opener, m_anchor != m_window ? m_anchor.data() : nullptr);
}

void SheetLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_unasked) {
        QColor dim(Qt::black);
        dim.setAlphaF(float(m_dim));
        p.fillRect(rect(), dim);
    }
    if (!m_sheet || !m_sheet->isVisible())
        return;
    // Unasked, the layer is the plate: its edge drawn just inside.
    const qreal hair = ThemeV2::hairlineWidth(this);
    const QRectF plate =
        m_unasked ? QRectF(rect()).adjusted(hair, hair, -hair, -hair) : QRectF(m_sheet->geometry());
    // A soft shadow under the plate, then the plate with the hairline edge the shell uses.
    for (int ring = 1; ring <= 8; ++ring) {
        QPainterPath shadow;
        shadow.addRoundedRect(plate.adjusted(-ring, -ring + 6, ring, ring + 6), sheetRadius + ring,
                              sheetRadius + ring);
        QColor shade(Qt::black);
        shade.setAlphaF(0.035f);
        p.fillPath(shadow, shade);
    }
    QPainterPath body;
    body.addRoundedRect(plate, sheetRadius, sheetRadius);
    p.fillPath(body, ThemeV2::background().resolved(this));
    p.setPen(QPen(ThemeV2::line().resolved(this), ThemeV2::hairlineWidth(this)));
    p.drawPath(body);
}

void SheetLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_unasked && m_sheet) {
        movedIn();
        focusFirstIn(m_sheet);
    }
}

void SheetLayer::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void SheetLayer::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

bool SheetLayer::focusNextPrevChild(bool next)
{
    if (!m_sheet)
        return false;
    // Hiding: the focus is handed back once the layer has gone (see returnFocus()), not
    // moved to a field that is about to hide.
    if (!isVisible() || !m_sheet->isVisible())
        return true;
    const QList<QWidget*> chain = tabChain(m_sheet);
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype count = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool SheetLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        if (!m_unasked)
            setGeometry(m_window->rect());
        place();
    } else if (watched == m_sheet) {
        if (event->type() == QEvent::Hide && isVisible())
            finish();
        else if (event->type() == QEvent::MouseButtonPress && m_unasked) {
            // A click on the sheet's top is a move into it.
            movedIn();
            focusFirstIn(m_sheet);
        } else if (event->type() == QEvent::LayoutRequest)
            QTimer::singleShot(0, this, &SheetLayer::place);
    }
    return QWidget::eventFilter(watched, event);
}
