#pragma once

#include <QString>
#include <QStringList>

namespace OnboardingParsing {
struct Answers;
}

// The onboarding conversation's own words: Wren's lines, the quick answers and the footer.
namespace OnboardingText {

// The five steps, in the order Wren asks them.
const QStringList& keys();
// The quick answers of the "growth" step, in order.
const QStringList& growthChips();

QString opener();
// The question of one step; the "trade" question greets the name given. Empty for an
// unknown key.
QString question(const QString& key, const QString& name);
// Said when an amount cannot be read.
QString reAsk();

QString placeholder();
QString finishLabel();
QString savingLabel();

// Wren's summary of the five answers, amounts in the given currency symbol.
QString closeText(const OnboardingParsing::Answers& answers, const QString& currencySymbol);

} // namespace OnboardingText
