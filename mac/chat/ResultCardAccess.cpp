/*
 * Gives assistive tools a view of the cards that differs from the widget tree. Two dynamic
 * properties carry the state: one marks a button as a card, the other stores the list on the
 * widget that holds it. The factory reads these marks when Qt asks for an interface and makes a
 * card or container interface, whose parent and child answers both follow accessibleChildren().
 * The marks have to be set first, because Qt keeps the interface it once made for an object.
 */
#include "chat/ResultCardAccess.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>

namespace {

constexpr const char* cardProperty = "workloomResultCard";
constexpr const char* listProperty = "workloomResultCardList";

// Null for a widget without the property, so this also serves as the test for being a container.
QAbstractItemView* listOf(const QWidget* container)
{
    return qobject_cast<QAbstractItemView*>(container->property(listProperty).value<QObject*>());
}

bool isCard(const QObject* object)
{
    return object->property(cardProperty).toBool();
}

// The search starts at the parent and goes upwards, so with nested containers the innermost one
// wins.
QWidget* containerAbove(const QWidget* widget)
{
    for (QWidget* at = widget->parentWidget(); at; at = at->parentWidget()) {
        if (listOf(at))
            return at;
    }
    return nullptr;
}

// The holder of the list, with the cards among its children.
class ContainerAccessible final : public QAccessibleWidget
{
public:
    explicit ContainerAccessible(QWidget* container)
        : QAccessibleWidget(container)
    {}

    // The children are gathered anew on each call, so an index holds only until the list's rows or
    // cards change.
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
        // An object that is not a widget casts to null, which the list never holds, so the answer
        // is -1.
        return int(children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> children() const { return ResultCardAccess::accessibleChildren(widget()); }
};

// A card is a button assistive tools can press, listed by the holder of its list.
class CardAccessible final : public QAccessibleWidget
{
public:
    explicit CardAccessible(QAbstractButton* card)
        : QAccessibleWidget(card, QAccessible::Button)
    {}

    // Has to agree with ContainerAccessible::child(): the widget parent lies inside the list, and
    // answering with it would break the way back up from a card.
    QAccessibleInterface* parent() const override
    {
        if (QWidget* container = containerAbove(widget()))
            return QAccessible::queryAccessibleInterface(container);
        return QAccessibleWidget::parent();
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction()) {
            // A press on a disabled card ends here without a click and is not handed to the base
            // class.
            if (widget()->isEnabled())
                static_cast<QAbstractButton*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// Asked with the most derived class name first, so the marks decide before any generic
// widget interface is made.
QAccessibleInterface* resultCardAccessible(const QString& key, QObject* object)
{
    if (!object || !object->isWidgetType()
        || key != QLatin1StringView(object->metaObject()->className()))
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (isCard(widget)) {
        if (auto* card = qobject_cast<QAbstractButton*>(widget))
            return new CardAccessible(card);
    }
    if (listOf(widget))
        return new ContainerAccessible(widget);
    return nullptr;
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(resultCardAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

namespace ResultCardAccess {

void markCard(QAbstractButton* card)
{
    installFactory();
    card->setProperty(cardProperty, true);
}

void listCards(QWidget* container, QAbstractItemView* list)
{
    installFactory();
    container->setProperty(listProperty, QVariant::fromValue<QObject*>(list));
    // Clears the stored pointer when the list dies, so listOf() never casts a dangling one. With
    // the container as context, the connection ends if the container goes first.
    QObject::connect(list, &QObject::destroyed, container,
                     [container] { container->setProperty(listProperty, QVariant()); });
}

// With child widgets header, list and input, and rows holding cards A and B, the result is header,
// list, A, B, input. The cards are placed only where the list is itself a direct child of the
// container.
QList<QWidget*> accessibleChildren(const QWidget* container)
{
    QAbstractItemView* list = listOf(container);
    QList<QWidget*> cards;
    if (list) {
        const QAbstractItemModel* model = list->model();
        for (int row = 0; model && row < model->rowCount(); ++row) {
            QWidget* host = list->indexWidget(model->index(row, 0));
            // Rows without a widget over them have no card to offer.
            if (!host)
                continue;
            for (QAbstractButton* button : host->findChildren<QAbstractButton*>()) {
                if (isCard(button))
                    cards.append(button);
            }
        }
    }
    QList<QWidget*> children;
    for (QObject* object : container->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow())
            continue;
        children.append(child);
        if (child == list)
            children.append(cards);
    }
    return children;
}

} // namespace ResultCardAccess
