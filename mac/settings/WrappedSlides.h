#pragma once

#include "stores/WrappedStats.h"

#include <QFont>
#include <QList>
#include <QLocale>
#include <QString>

// What the year in review says, slide by slide, without widgets: the slides that apply to a
// year's figures in their fixed order, and each slide's texts with their sizes and colours.
namespace WrappedSlides {

enum class Kind
{
    intro,
    money,
    months,
    client,
    output,
    costs,
    streak,
    closer,
};

enum class Tone
{
    caption, // the small upper-case caption in text3
    primary, // text1
    secondary,
    tertiary,
    accent,
};

struct Element
{
    QString text;
    qreal points = 15;
    QFont::Weight weight = QFont::Normal;
    Tone tone = Tone::secondary;
    // Extra space above the element.
    int spaceAbove = 0;
};

struct Slide
{
    Kind kind = Kind::intro;
    QList<Element> elements;
    // The months slide draws its bar chart after its texts.
    bool monthBars = false;
    // The closing slide: its share and done buttons.
    bool offersShareCard = false;
};

// The slides of the year, intro first and closer last (the intro alone without figures).
QList<Kind> kinds(const WrappedStats* stats);
Slide slide(Kind kind, const WrappedStats& stats, const QString& currencySymbol,
            const QLocale& locale = QLocale());

// The month bar heights in points: the peak month 110, a month without income 4.
QList<qreal> barHeights(const WrappedStats& stats);
// The month initials, January first.
QStringList monthInitials();

} // namespace WrappedSlides
