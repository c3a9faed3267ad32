#pragma once

#include <QList>

class QAbstractButton;
class QAbstractItemView;
class QWidget;

// Result cards lie over a message list's rows as widgets, which the list does not show to
// assistive tools: the widget holding the list lists them right after it, each a button that
// can be pressed, in row order.
namespace ResultCardAccess {

// Makes `card` a result card for assistive tools: a button with a press action, met inside
// the widget that lists the cards of its list. Call it before anything reads the card.
void markCard(QAbstractButton* card);
// Makes `container`, which holds `list`, list the cards over `list`'s rows right after it.
void listCards(QWidget* container, QAbstractItemView* list);
// What `container` lists for assistive tools: its own child widgets, with the cards of its
// list in row order right after the list.
QList<QWidget*> accessibleChildren(const QWidget* container);

} // namespace ResultCardAccess
