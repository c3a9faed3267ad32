#pragma once

#include <QString>

#include <optional>

// Reading the onboarding's free-text answers and writing amounts back as short money texts.
// Pure functions: the currency symbol comes in as an argument.
namespace OnboardingParsing {

// The five answers as the conversation keeps them.
struct Answers
{
    QString name;
    QString trade;
    double earnings = 0;
    double goal = 0;
    QString growth;
};

// "0", "£0", or a phrase such as "nothing yet" or "just starting": no earnings yet.
bool isZeroAnswer(const QString& text);

// The amount an answer names, rounded to a whole number; none when there is no positive
// amount. A number with a unit ("40k", "1.2m", "5 grand") beats a bare one; a bare number
// under 1000 counts as thousands when bareIsThousands is true.
std::optional<double> parseMoney(const QString& text, bool bareIsThousands);

// "£999", "£45k", "£45.5k": the C formats, whatever the locale.
QString money(double value, const QString& currencySymbol);

// The name answer: its first word with the first letter upper-cased.
QString nameFrom(const QString& trimmedAnswer);

} // namespace OnboardingParsing
