#pragma once

#include <QString>

// How the model's own words in a reply are judged before the user reads them. Only the stores
// say what changed, so prose that tells of a change, or quotes a figure beside one, gives way
// to the reply's own report.
namespace MacWrenProse {

// The text says something was or is being changed, made, deleted or set: "I've deleted ...",
// "Marked ... as done.", "... has been moved", "INV-3 is now £50", "Done!", "✅". A question
// ("Shall I delete it?") claims nothing.
bool claimsChange(const QString& text);

// The text holds a money figure ("£150", "150 GBP").
bool holdsFigure(const QString& text);

// The text holds what looks like an action tag the reply could not read ("[ DELETE_TASK: x]",
// "[CREATE _TASK: x]", "[/DOC_CONTENT]", "[DELETE_CLIEN[T: x]").
bool holdsTagText(const QString& text);

} // namespace MacWrenProse
