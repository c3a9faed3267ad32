/*
 * Turns a year's figures into display data in two steps: the list of slides worth showing, then
 * the texts of one slide at a time. The conditions that list a slide are not repeated when it is
 * built, so callers should build the slides that were listed. Bar heights and month initials are
 * separate lists of twelve that share the January-first order.
 */
#include "settings/WrappedSlides.h"

#include "settings/SettingsText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace WrappedSlides {

namespace {

Element caption(const QString& text)
{
    return Element{text, 8.5, QFont::DemiBold, Tone::caption, 0};
}

} // namespace

QList<Kind> kinds(const WrappedStats* stats)
{
    // A null pointer means no figures at all and gives the intro alone; figures that are all zero
    // still give the intro and the closer.
    if (!stats)
        return {Kind::intro};
    QList<Kind> list{Kind::intro};
    if (stats->collected > 0)
        list << Kind::money << Kind::months;
    if (stats->topClientName)
        list << Kind::client;
    if (stats->tasksDone > 0 || stats->docsCreated > 0)
        list << Kind::output;
    if (stats->expensesTotal > 0)
        list << Kind::costs;
    // Two is the lowest run that fits the slide's fixed wording of "%1 days".
    if (stats->longestGreenRun >= 2)
        list << Kind::streak;
    list << Kind::closer;
    return list;
}

Slide slide(Kind kind, const WrappedStats& s, const QString& symbol, const QLocale& locale)
{
    auto money = [&](double amount) {
        return SettingsText::wrappedMoney(symbol, amount, locale);
    };
    // Income or finished tasks decide this; documents and expenses do not. It picks the intro's
    // sentence and whether the closer offers the share card.
    const bool anything = s.collected > 0 || s.tasksDone > 0;
    Slide out;
    out.kind = kind;
    QList<Element>& e = out.elements;
    switch (kind) {
    case Kind::intro:
        e << caption(u"Wrapped · your year so far"_s)
          << Element{QString::number(s.year), 96, QFont::Black, Tone::primary, 0}
          << Element{anything ? u"Here's what running your own show actually looks like."_s
                              : u"Nothing to wrap yet. The story starts with your first paid "
                                u"invoice."_s,
                     15, QFont::Normal, Tone::secondary, 0};
        break;
    case Kind::money:
        e << caption(u"Money in"_s)
          << Element{money(s.collected), 76, QFont::Black, Tone::accent, 0}
          << Element{u"collected across %1 paid invoice%2"_s.arg(s.paidCount)
                         .arg(SettingsText::plural(s.paidCount)),
                     15, QFont::Normal, Tone::secondary, 0};
        if (s.biggestAmount > 0)
            e << Element{u"Biggest single invoice: %1 from %2"_s.arg(money(s.biggestAmount),
                                                                     s.biggestClient),
                         13, QFont::Normal, Tone::tertiary, 0};
        break;
    case Kind::months:
        e << caption(u"The shape of the year"_s);
        // Without a best month the slide still has its caption and chart.
        if (s.bestMonthIndex) {
            e << Element{SettingsText::monthName(*s.bestMonthIndex, locale)
                             + u" was your best month"_s,
                         32, QFont::Bold, Tone::primary, 0}
              << Element{money(s.monthTotals.value(*s.bestMonthIndex)), 20, QFont::DemiBold,
                         Tone::accent, 0};
        }
        out.monthBars = true;
        break;
    case Kind::client:
        // The marker takes the number and the second percent sign stays as text: a share of 42
        // reads "42% of everything you collected this year".
        e << caption(u"The one to keep close"_s)
          << Element{s.topClientName.value_or(QString()), 56, QFont::Black, Tone::primary, 0}
          << Element{u"%1% of everything you collected this year"_s.arg(s.topClientShare), 15,
                     QFont::Normal, Tone::secondary, 0};
        break;
    case Kind::output: {
        // Documents alone list this slide too: with 0 tasks and 3 documents it shows a large 0
        // above a line that also names the 3 documents.
        QString line = u"tasks done"_s;
        if (s.docsCreated > 0)
            line += u", %1 document%2 written"_s.arg(s.docsCreated)
                        .arg(SettingsText::plural(s.docsCreated));
        e << caption(u"The work itself"_s)
          << Element{QString::number(s.tasksDone), 88, QFont::Black, Tone::primary, 0}
          << Element{line, 15, QFont::Normal, Tone::secondary, 0};
        if (s.busiestMonthIndex)
            e << Element{SettingsText::monthName(*s.busiestMonthIndex, locale)
                             + u" was your busiest month"_s,
                         13, QFont::Normal, Tone::tertiary, 0};
        break;
    }
    case Kind::costs:
        e << caption(u"Running costs"_s)
          << Element{money(s.expensesTotal), 76, QFont::Black, Tone::primary, 0}
          << Element{u"spent keeping the machine running, across %1 expense%2"_s.arg(s.expenseCount)
                         .arg(SettingsText::plural(s.expenseCount)),
                     15, QFont::Normal, Tone::secondary, 0}
          << Element{u"Every one of them logged is money off the tax bill."_s, 13, QFont::Normal,
                     Tone::tertiary, 0};
        break;
    case Kind::streak:
        e << caption(u"Defender of the dot"_s)
          << Element{u"%1 days"_s.arg(s.longestGreenRun), 76, QFont::Black, Tone::accent, 0}
          << Element{u"your longest green run: nothing overdue, nothing slipping"_s, 15,
                     QFont::Normal, Tone::secondary, 0};
        break;
    case Kind::closer:
        e << Element{u"Keep it green."_s, 44, QFont::Black, Tone::primary, 0};
        out.offersShareCard = anything;
        break;
    }
    return out;
}

QList<qreal> barHeights(const WrappedStats& s)
{
    // Starting at 1 keeps the division below defined when no month has income.
    double peak = 1;
    for (const double total : s.monthTotals)
        peak = std::max(peak, total);
    QList<qreal> heights;
    // Each bar is its share of the peak times 110, and never under 4: with a peak of 5000, a month
    // of 1250 gives 27.5, while one of 100 gives 2.2 and is raised to 4. A month absent from the
    // totals counts as 0, so twelve heights come out whatever the list holds.
    for (int m = 0; m < 12; ++m)
        heights.append(std::max(s.monthTotals.value(m) * 110.0 / peak, 4.0));
    return heights;
}

QStringList monthInitials()
{
    return {u"J"_s, u"F"_s, u"M"_s, u"A"_s, u"M"_s, u"J"_s,
            u"J"_s, u"A"_s, u"S"_s, u"O"_s, u"N"_s, u"D"_s};
}

} // namespace WrappedSlides
