/*
 * Turns typed answers into values and amounts into short texts, keeping no state between calls.
 * OnboardingModel tries isZeroAnswer() on the earnings answer before parseMoney(), because
 * parseMoney() reports zero as no amount. money() is the way back, used for the closing summary.
 */
#include "onboarding/OnboardingParsing.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace OnboardingParsing {

// The digit forms must be the entire text, so "40k" is not taken for zero; the phrases may stand
// anywhere in it.
bool isZeroAnswer(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == u"0" || lower == u"£0")
        return true;
    static const QStringList phrases{u"zero"_s, u"nothing"_s, u"none"_s, u"not earning"_s,
                                     u"just starting"_s};
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const QString& phrase) { return lower.contains(phrase); });
}

// Collects every number in the text, scales each one, then picks the largest. "about 40k, maybe
// 45" gives 40000 with a unit and 45000 without, and the unit wins: 40000. "40 to 50" has no
// units, so with bareIsThousands it gives 50000.
std::optional<double> parseMoney(const QString& text, bool bareIsThousands)
{
    QString cleaned = text.toLower();
    cleaned.remove(u'£');
    cleaned.remove(u',');

    // The lookahead rejects a unit that runs on into a word: "5 months" yields a bare 5, not five
    // million.
    const QRegularExpression pattern(
        uR"((\d+(?:\.\d+)?)\s*(?:(k|grand|million|mil|m)(?![a-z]))?)"_s);
    if (!pattern.isValid())
        return std::nullopt;

    struct Candidate
    {
        double value;
        bool hasUnit;
    };
    QList<Candidate> candidates;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(cleaned);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!match.hasCaptured(1))
            continue;
        bool ok = false;
        const double n = match.captured(1).toDouble(&ok);
        if (!ok || !std::isfinite(n))
            continue;
        const QString unit = match.captured(2);
        Candidate candidate{n, false};
        if (unit == u"k" || unit == u"grand")
            candidate = {n * 1000, true};
        else if (unit == u"m" || unit == u"mil" || unit == u"million")
            candidate = {n * 1000000, true};
        else if (bareIsThousands && n < 1000)
            candidate = {n * 1000, false};
        // Digits by the hundred overflow to infinity: no amount to keep.
        if (std::isfinite(candidate.value))
            candidates.append(candidate);
    }
    if (candidates.isEmpty())
        return std::nullopt;

    const bool anyUnit = std::any_of(candidates.begin(), candidates.end(),
                                     [](const Candidate& c) { return c.hasUnit; });
    std::optional<double> largest;
    for (const Candidate& candidate : std::as_const(candidates)) {
        if (anyUnit && !candidate.hasUnit)
            continue;
        if (!largest || candidate.value > *largest)
            largest = candidate.value;
    }
    if (!largest)
        return std::nullopt;
    // Rounded before the check, so "0.1" is no amount rather than £0; std::round takes
    // halves away from zero.
    const double pounds = std::round(*largest);
    if (!(pounds > 0))
        return std::nullopt;
    return pounds;
}

// Whole thousands drop the decimal. There is no step above k, so 1500000 becomes "1500k".
QString money(double value, const QString& currencySymbol)
{
    if (value < 1000)
        return currencySymbol + QString::asprintf("%.0f", value);
    const double k = value / 1000;
    const bool whole = std::fmod(k, 1.0) == 0;
    return currencySymbol + QString::asprintf(whole ? "%.0f" : "%.1f", k) + u'k';
}

// Only the first letter changes, so "mcKay jones" gives "McKay". An answer of nothing but spaces
// gives an empty string.
QString nameFrom(const QString& trimmedAnswer)
{
    const QString word = trimmedAnswer.section(u' ', 0, 0, QString::SectionSkipEmpty);
    if (word.isEmpty())
        return word;
    // The first character is a whole code point, so a letter outside the BMP stays whole.
    const qsizetype firstLength = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
    return word.left(firstLength).toUpper() + word.mid(firstLength);
}

} // namespace OnboardingParsing
