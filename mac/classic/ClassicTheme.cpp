/*
 * Builds the classic palette from the main window's tokens plus a few colours of its own.
 * Surfaces, borders and secondary text are the ink token at different opacities, so they follow it
 * in both appearances. Colours returned by reference are either ThemeV2's or function-local
 * statics, made on the first call and kept until the program ends; callers may hold the reference
 * and resolve it against a widget when painting.
 */
#include "classic/ClassicTheme.h"

namespace ClassicTheme {

const ThemeColor& background()
{
    return ThemeV2::background();
}
const ThemeColor& textPrimary()
{
    return ThemeV2::text1();
}
const ThemeColor& card()
{
    static const ThemeColor color = ThemeV2::ink().at(0.045);
    return color;
}
const ThemeColor& cardElevated()
{
    static const ThemeColor color = ThemeV2::ink().at(0.06);
    return color;
}
const ThemeColor& border()
{
    static const ThemeColor color = ThemeV2::ink().at(0.12);
    return color;
}
const ThemeColor& borderSubtle()
{
    static const ThemeColor color = ThemeV2::ink().at(0.08);
    return color;
}
const ThemeColor& textSecondary()
{
    static const ThemeColor color = ThemeV2::ink().at(0.65);
    return color;
}
const ThemeColor& textTertiary()
{
    return ThemeV2::text3();
}
const ThemeColor& accent()
{
    // One value for both appearances; as 8-bit channels it comes to about 29, 185, 84.
    static const ThemeColor color = ThemeColor::fixed(QColor::fromRgbF(0.114f, 0.725f, 0.329f));
    return color;
}
const ThemeColor& destructive()
{
    // The first colour is for the light appearance, the second for the dark one.
    static const ThemeColor color(QColor(255, 59, 48), QColor(255, 69, 58));
    return color;
}
// Returned by value because the result depends on the argument. The opacity touches only the dark
// half: accentText(0.9) keeps the light shade whole and takes the dark one from the accent at 0.9.
ThemeColor accentText(qreal darkOpacity)
{
    return ThemeColor(ThemeV2::accentText().light(), accent().at(darkOpacity).dark());
}
ThemeColor destructiveText(qreal darkOpacity)
{
    return ThemeColor(ThemeV2::redText().light(), destructive().at(darkOpacity).dark());
}
const ThemeColor& orange()
{
    static const ThemeColor color(QColor(255, 149, 0), QColor(255, 159, 10));
    return color;
}
const ThemeColor& blue()
{
    static const ThemeColor color(QColor(0, 122, 255), QColor(10, 132, 255));
    return color;
}

const ThemeColor& green()
{
    static const ThemeColor color(QColor(52, 199, 89), QColor(48, 209, 88));
    return color;
}
const ThemeColor& yellow()
{
    static const ThemeColor color(QColor(255, 204, 0), QColor(255, 214, 10));
    return color;
}

} // namespace ClassicTheme
