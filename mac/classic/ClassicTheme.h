#pragma once

#include "ui/MacThemeV2.h"

// The classic screens' palette: the base roles over the main window's tokens, and the
// application green in both appearances.
namespace ClassicTheme {
const ThemeColor& background();
const ThemeColor& textPrimary();
const ThemeColor& card();
const ThemeColor& cardElevated();
const ThemeColor& border();
const ThemeColor& borderSubtle();
const ThemeColor& textSecondary();
const ThemeColor& textTertiary();
const ThemeColor& accent();
const ThemeColor& destructive();
// Text in the accent or the destructive red: deeper in the light appearance, where the fills'
// own shades read under 4.5:1; the dark appearance keeps them.
// `darkOpacity` keeps a text's softer shade in the dark appearance.
ThemeColor accentText(qreal darkOpacity = 1.0);
ThemeColor destructiveText(qreal darkOpacity = 1.0);
const ThemeColor& orange();
const ThemeColor& blue();
// The platform's own green and yellow, for the dashboard's dots and alerts.
const ThemeColor& green();
const ThemeColor& yellow();
} // namespace ClassicTheme
