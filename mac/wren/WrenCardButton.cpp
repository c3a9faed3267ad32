#include "wren/WrenCardButton.h"

#include "chat/MacWrenInvoiceResult.h"
#include "ui/MacThemeV2.h"
#include "wren/WrenChatPanel.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QListView>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

WrenChatPanel* panelAbove(const QWidget* widget)
{
    for (QWidget* at = widget->parentWidget(); at; at = at->parentWidget()) {
        if (auto* panel = qobject_cast<WrenChatPanel*>(at))
            return panel;
    }
    return nullptr;
}

// The panel's children for assistive tools, the cards among them.
class PanelAccessible final : public QAccessibleWidget
{
public:
    explicit PanelAccessible(WrenChatPanel* panel)
        : QAccessibleWidget(panel)
    {}

    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> all = children();
        if (index < 0 || index >= all.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(all.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        return int(children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> children() const
    {
        auto* panel = static_cast<WrenChatPanel*>(widget());
        return WrenCardButton::accessibleChildrenOf(panel, panel->listView());
    }
};

// A card is a button assistive tools can press, listed by the panel it shows in.
class CardAccessible final : public QAccessibleWidget
{
public:
    explicit CardAccessible(WrenCardButton* card)
        : QAccessibleWidget(card, QAccessible::Button)
    {}

    QAccessibleInterface* parent() const override
    {
        if (WrenChatPanel* panel = panelAbove(widget()))
            return QAccessible::queryAccessibleInterface(panel);
        return QAccessibleWidget::parent();
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction()) {
            if (widget()->isEnabled())
                static_cast<WrenCardButton*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* wrenCardAccessible(const QString& key, QObject* object)
{
    if (key == u"WrenCardButton"_s) {
        if (auto* card = qobject_cast<WrenCardButton*>(object))
            return new CardAccessible(card);
    }
    if (key == u"WrenChatPanel"_s) {
        if (auto* panel = qobject_cast<WrenChatPanel*>(object))
            return new PanelAccessible(panel);
    }
    return nullptr;
}

} // namespace

WrenCardButton::WrenCardButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_content(std::make_unique<ResultCardContent>())
{
    installAccessibility();
    setObjectName(u"resultCardButton"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ThemeV2::activateOnEnter(this);
}

WrenCardButton::~WrenCardButton() = default;

void WrenCardButton::installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(wrenCardAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

QList<QWidget*> WrenCardButton::accessibleChildrenOf(QWidget* panel, QWidget* list)
{
    QList<WrenCardButton*> cards;
    if (auto* view = qobject_cast<QAbstractItemView*>(list)) {
        const QAbstractItemModel* model = view->model();
        for (int row = 0; model && row < model->rowCount(); ++row) {
            if (QWidget* host = view->indexWidget(model->index(row, 0))) {
                if (auto* card = host->findChild<WrenCardButton*>())
                    cards.append(card);
            }
        }
    }
    QList<QWidget*> children;
    for (QObject* object : panel->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow())
            continue;
        children.append(child);
        if (child == list) {
            for (WrenCardButton* card : cards)
                children.append(card);
        }
    }
    return children;
}

const ResultCardContent& WrenCardButton::content() const
{
    return *m_content;
}

void WrenCardButton::setContent(const ResultCardContent& content)
{
    *m_content = content;
    setEnabled(content.found);
    setAccessibleName(content.accessibleName);
    // The list draws the card; a change of its record repaints it there.
    if (parentWidget())
        parentWidget()->parentWidget()->update();
}

void WrenCardButton::paintEvent(QPaintEvent*)
{
    if (!ThemeV2::showsFocusRing(this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ThemeV2::paintFocusRing(p, rect(), MacWrenResultCards::radius, this);
}
