#include "ui/InWindowMenu.h"

#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int separatorHeight = 9;
constexpr int separatorAboveRole = Qt::UserRole + 1;
constexpr int entryHeight = 26;
constexpr int layerInset = 4;

// Entries on the theme's menu look; a separator of the menu as a hairline above the entry
// that follows it.
class EntryDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QWidget* view = option.widget;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QRect entry = option.rect;
        // A separator of the menu is drawn as a hairline above the entry that follows it.
        if (index.data(separatorAboveRole).toBool()) {
            const qreal y = entry.top() + separatorHeight / 2.0;
            painter->setPen(QPen(ThemeV2::line().resolved(view), ThemeV2::hairlineWidth(view)));
            painter->drawLine(QPointF(entry.left() + 6, y), QPointF(entry.right() - 6, y));
            entry.setTop(entry.top() + separatorHeight);
        }
        const bool lit = option.state.testFlag(QStyle::State_Selected)
                         || option.state.testFlag(QStyle::State_MouseOver);
        if (lit) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ThemeV2::accent().at(0.16).resolved(view));
            painter->drawRoundedRect(QRectF(entry).adjusted(0, 1, 0, -1), 5, 5);
        }
        QRect text = entry.adjusted(10, 0, -10, 0);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            const QRect box(text.left(), text.center().y() - 6, 12, 12);
            icon.paint(painter, box);
            text.setLeft(box.right() + 8);
        }
        painter->setFont(ThemeV2::font(13));
        painter->setPen(ThemeV2::text1().resolved(view));
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int above = index.data(separatorAboveRole).toBool() ? separatorHeight : 0;
        const int width = QFontMetrics(ThemeV2::font(13)).horizontalAdvance(index.data().toString())
                          + 20 + (index.data(Qt::DecorationRole).value<QIcon>().isNull() ? 0 : 20);
        Q_UNUSED(option);
        return {width, entryHeight + above};
    }
};

// The menu's entries as a list laid in the window. Return or a click triggers the entry's
// action; Escape, a press elsewhere or the focus leaving closes the layer.
class MenuLayer final : public QFrame
{
public:
    MenuLayer(QMenu* menu, QWidget* anchor, QWidget* host, bool keepMenu, std::optional<QPoint> at)
        : QFrame(host)
        , m_menu(menu)
        , m_keepMenu(keepMenu)
        , m_at(at)
        , m_anchor(anchor)
        , m_list(new QListWidget(this))
    {
        setObjectName(u"menuLayer"_s);
        setAccessibleName(menu->accessibleName().isEmpty() ? menu->title()
                                                           : menu->accessibleName());
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(layerInset, layerInset, layerInset, layerInset);
        column->addWidget(m_list);
        m_list->setObjectName(u"menuLayerList"_s);
        m_list->setAccessibleName(accessibleName());
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A window too short for every entry scrolls the list under the app's own bar.
        OverlayScrollBar::attach(m_list);
        m_list->setMouseTracking(true);
        m_list->setAttribute(Qt::WA_Hover);
        m_list->viewport()->setAutoFillBackground(false);
        m_list->setItemDelegate(new EntryDelegate(m_list));
        m_list->setFocusPolicy(Qt::StrongFocus);
        // Only entries become rows, so assistive tools list nothing but what can be chosen.
        bool separatorPending = false;
        for (QAction* action : menu->actions()) {
            if (!action->isVisible())
                continue;
            if (action->isSeparator()) {
                separatorPending = m_list->count() > 0;
                continue;
            }
            auto* item = new QListWidgetItem(m_list);
            // The menu text escapes an ampersand; the entry shows it plainly.
            item->setText(action->iconText());
            item->setIcon(action->icon());
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(action)));
            item->setData(separatorAboveRole, std::exchange(separatorPending, false));
            item->setFlags(action->isEnabled() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                               : Qt::NoItemFlags);
        }
        connect(m_list, &QListWidget::itemActivated, this, &MenuLayer::choose);
        connect(m_list, &QListWidget::itemClicked, this, &MenuLayer::choose);
        // A trigger from elsewhere (a test, a shortcut) closes the layer too.
        connect(menu, &QMenu::triggered, this, [this] { close(); });
        // So does the menu going away: its owner opened another in its place.
        // It may be going with its anchor, so neither is touched then.
        connect(menu, &QObject::destroyed, this, [this] {
            m_menu.clear();
            m_anchor.clear();
            close();
        });
        m_list->installEventFilter(this);
        qApp->installEventFilter(this);
        ThemeV2::followAppearance(this);
    }

    ~MenuLayer() override { qApp->removeEventFilter(this); }

    void open()
    {
        int width = 0;
        int height = 0;
        for (int row = 0; row < m_list->count(); ++row) {
            const QSize hint = m_list->sizeHintForIndex(m_list->model()->index(row, 0));
            width = std::max(width, hint.width());
            height += hint.height();
        }
        QWidget* host = parentWidget();
        // A menu dropped from a button is at least as wide as it; one opened at a point (a
        // list's row) is as wide as its widest entry.
        const int least = m_at ? 0 : m_anchor->width();
        const int w = std::clamp(std::max(width, least) + 2 * layerInset, 0, host->width());
        const int h = std::min(height + 2 * layerInset, host->height());
        QPoint at = m_anchor->mapTo(host, m_at.value_or(QPoint(0, m_anchor->height() + 4)));
        if (at.y() + h > host->height()) {
            const int above = m_at ? at.y() : m_anchor->mapTo(host, QPoint()).y() - 4;
            at.setY(std::max(0, above - h));
        }
        at.setX(std::clamp(at.x(), 0, std::max(0, host->width() - w)));
        setGeometry(QRect(at, QSize(w, h)));
        show();
        raise();
        for (int row = 0; row < m_list->count(); ++row) {
            if (m_list->item(row)->flags().testFlag(Qt::ItemIsSelectable)) {
                m_list->setCurrentRow(row);
                break;
            }
        }
        m_list->setFocus(Qt::PopupFocusReason);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal pen = ThemeV2::hairlineWidth(this);
        p.setPen(QPen(ThemeV2::line().resolved(this), pen));
        p.setBrush(ThemeV2::sheet().resolved(this));
        p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 8, 8);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // The window's Escape closes its top layer: here that is this menu.
            if (watched == m_list
                && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (watched == m_list) {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->matches(QKeySequence::Cancel)) {
                    close();
                    return true;
                }
                if (key->key() == Qt::Key_Space) {
                    choose(m_list->currentItem());
                    return true;
                }
                if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                    close();
                    return true;
                }
            }
            break;
        case QEvent::MouseButtonPress: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget != this && !isAncestorOf(widget)) {
                close();
                // A press on the anchor only closes the menu, as on a popup's button.
                return widget == m_anchor || (m_anchor && m_anchor->isAncestorOf(widget));
            }
            break;
        }
        case QEvent::FocusOut:
            if (watched == m_list) {
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                    close();
            }
            break;
        default:
            break;
        }
        return QFrame::eventFilter(watched, event);
    }

private:
    void choose(QListWidgetItem* item)
    {
        if (!item || !item->flags().testFlag(Qt::ItemIsEnabled))
            return;
        QPointer<QAction> action =
            qobject_cast<QAction*>(item->data(Qt::UserRole).value<QObject*>());
        close();
        if (action)
            action->trigger();
    }

    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        hide();
        if (m_anchor && m_anchor->isVisible())
            m_anchor->setFocus(Qt::PopupFocusReason);
        if (m_menu && !m_keepMenu)
            m_menu->deleteLater();
        deleteLater();
    }

    QPointer<QMenu> m_menu;
    bool m_keepMenu;
    std::optional<QPoint> m_at;
    QPointer<QWidget> m_anchor;
    QListWidget* m_list;
    bool m_closed = false;
};

} // namespace

QWidget* showMenuInWindow(QMenu* menu, QWidget* anchor, bool keepMenu, std::optional<QPoint> at)
{
    auto* layer = new MenuLayer(menu, anchor, anchor->window(), keepMenu, at);
    layer->open();
    return layer;
}
