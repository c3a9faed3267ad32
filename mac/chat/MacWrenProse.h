#pragma once

#include <QString>

// How much of the model's own words a reply shows. What changed is the app's to say: beside
// its account the model keeps only what it asks.
namespace MacWrenProse {

// The text holds what looks like an action tag the reply could not read ("[ DELETE_TASK: x]",
// "[CREATE _TASK: x]", "[/DOC_CONTENT]", "[DELETE_CLIEN[T: x]"), a zero-width character or
// full-width brackets inside it too.
bool holdsTagText(const QString& text);

// The questions the text asks, in order, each a sentence of its own in the interrogative
// ("Shall I delete it?", "Which invoice do you mean?") or a request to say ("Tell me the
// amount."); empty when it asks nothing. Whatever else the text says is left out.
QString questions(const QString& text);

} // namespace MacWrenProse
