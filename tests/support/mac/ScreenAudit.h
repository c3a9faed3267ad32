#pragma once

#include <QStringList>

class QWidget;

// Walks the accessibility tree under root, as a screen reader sees it, and lists every shown,
// enabled control that can be operated (buttons, fields, boxes, menu and list entries) but has
// an empty name or cannot be reached from the keyboard. Empty when the screen is sound.
QStringList accessProblems(QWidget* root);

// The names of the shown menu and list entries in root's accessibility tree, in tree order.
QStringList accessibleEntries(QWidget* root);

// The controls under root that Tab can reach but that look the same with the keyboard focus
// as without it, so the focus would be invisible there; controls covered by a layer above
// them are left out. Moves the focus; root's window must be shown.
QStringList unmarkedFocus(QWidget* root);

// The shown platform scroll bars under root: the app draws its own (OverlayScrollBar).
QStringList platformScrollBars(QWidget* root);
