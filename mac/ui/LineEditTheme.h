#pragma once

#include "ui/MacThemeV2.h"

class QLineEdit;

namespace ThemeV2 {
// Gives a frameless line edit the theme's colours on a painted surface: a clear base, the
// text and placeholder tokens and the accent selection, kept up to date when the appearance
// changes or the edit moves under another override. A second call replaces the first.
void bindLineEdit(QLineEdit* edit, const ThemeColor& text = text1(),
                  const ThemeColor& placeholder = text3());
} // namespace ThemeV2
