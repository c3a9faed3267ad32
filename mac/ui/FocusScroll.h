#pragma once

namespace FocusScroll {

// From now on, a control that takes the keyboard focus inside a scroll area of widgets is
// scrolled into view, in every scroll area it lies in, innermost first. Qt does that only for
// Tab between two controls of the same area: a control reached from outside the area (the
// bar above a page) or given the focus by the program stays where it was, out of sight.
// Focus from a click is left alone: what was clicked is already in view. Safe to call again.
void followFocus();

} // namespace FocusScroll
