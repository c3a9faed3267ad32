#pragma once

#include <QPoint>

#include <optional>

class QMenu;
class QWidget;

// Shows a menu's entries as a list laid inside the anchor's window, under the anchor or at a
// point of it (a context menu), above when the window has no room below, instead of as a popup
// window of its own: assistive tools then reach the entries through the window's tree as list
// items, and the keys work as in a menu (the arrows move, Return or Space chooses, Escape closes).
// The menu itself stays hidden and holds the actions. Choosing an entry, Escape, Tab, a click
// elsewhere or the focus leaving closes the list and hands the focus back to the anchor; the menu
// is deleted then unless keepMenu (a menu the anchor keeps for its next opening). Returns the
// layer, shown until the list closes, for an owner that tells whether its menu is still open.
QWidget* showMenuInWindow(QMenu* menu, QWidget* anchor, bool keepMenu = false,
                          std::optional<QPoint> at = std::nullopt);
