#pragma once

class QWidget;

namespace FocusOrder {

// Puts the Tab stops under root in the order its layouts lay them out, depth first: a box
// layout's items along its direction, a grid's as they were added, a widget before what it
// holds, then children placed by hand in the order they were made. Qt keeps Tab in the order
// widgets were made, so rows rebuilt after a change would otherwise come last in the window.
// An item view's rows shown as widgets (a list's cards) come right after the view, in row order.
void followLayout(QWidget* root);

// A control the keyboard can land on and a screen reader can name: a shown, enabled Tab stop
// with an accessible name (a bare container that took the focus is neither).
bool isNamedStop(const QWidget* widget);
// The first such control under `root` in Tab order; none when it holds none.
QWidget* firstNamedStop(QWidget* root);

} // namespace FocusOrder
