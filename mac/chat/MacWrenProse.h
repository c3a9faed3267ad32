#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How the model's own words in a reply are judged before the user reads them. Only the stores
// say what changed, so prose that tells of a change, or quotes a figure beside one, gives way
// to the reply's own report.
namespace MacWrenProse {

// The text says something was or is being changed, made, deleted or set: "I've deleted ...",
// "Marked ... as done.", "... has been moved", "INV-3 is now £50", "Done!", "✅". A question
// ("Shall I delete it?") claims nothing.
bool claimsChange(const QString& text);

// The text holds a money figure in any spelling ("£150", "150 €", "GBP 150", a no-break space
// between).
bool holdsFigure(const QString& text);

// The text holds what looks like an action tag the reply could not read ("[ DELETE_TASK: x]",
// "[CREATE _TASK: x]", "[/DOC_CONTENT]", "[DELETE_CLIEN[T: x]"), a zero-width character or
// full-width brackets inside it too.
bool holdsTagText(const QString& text);

// The records a reply may speak of: their names and invoice numbers.
struct Known
{
    QStringList names;
    QList<qint64> invoiceNumbers;
};

// The text names a record or an action: a record's kind ("task", "invoice"), a known name or
// invoice number, a word of change, a figure or tag-like text. Such a reply always carries the
// app's own account of what it changed.
bool namesRecordOrAction(const QString& text, const Known& known);

// The text may tell of a change: a word of change in any form (delete, deleted, deleting,
// removal, paid, done, ...) anywhere beside a record's kind, a name, a number or a word that
// stands for one ("it", "that"), or any phrasing claimsChange knows. Only a plain question
// ("Shall I delete it?") is let through. It errs towards true: a true answer is only hidden, a
// false one would be read.
bool mayClaimChange(const QString& text, const Known& known);

} // namespace MacWrenProse
