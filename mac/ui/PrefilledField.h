#pragma once

class QLineEdit;

// A field that opens holding a value the user most often replaces (a prefilled rate, amount
// or number): it selects the whole value when it takes the focus, by a click, by Tab or as its
// form opens with the keyboard in it, so what is typed next replaces it rather than running on
// from it.
namespace PrefilledField {

// From now on edit selects its value on taking the focus. Safe to call again.
void selectOnFocus(QLineEdit* edit);

} // namespace PrefilledField
