#pragma once

#include "models/MoneyRecords.h"
#include "names/WrenNameForm.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

// Which record an assistant action's text means, over the app's records by the one rule of names
// (WrenNameForm::match). The backend's offline reader passes on the user's own words, so the
// records here, which can be ahead of the backend's, decide.
namespace MacWrenActionRunner {

template <typename T>
struct Lookup
{
    // The records the text names outright: equal titles (with or without accents), or the
    // invoice its number spells.
    QList<T> exact;
    // The records that hold the text as whole words, in list order; empty when any is exact.
    QList<T> candidates;

    const QList<T>& matches() const { return exact.isEmpty() ? candidates : exact; }
    bool isEmpty() const { return matches().isEmpty(); }
    // Two records with equal names are as ambiguous as two that hold the text.
    bool isAmbiguous() const { return matches().size() > 1; }
    // The record an action acts on: the one match, else none.
    std::optional<T> only() const
    {
        if (matches().size() != 1)
            return std::nullopt;
        return matches().first();
    }
};

// The text in the one form names are compared in (WrenNameForm): case, composition, runs of
// white space, format characters and the inert form of tag syntax aside.
QString lookupKey(const QString& text);

// The key of a text that a name was quoted in, "\"Report\"" as Wren lists the ones it means,
// without its quotes; else nothing.
std::optional<QString> unquotedKey(const QString& key);

// Titles and names, by the one rule (WrenNameForm::match): the records whose name is the text's
// name, else those whose name is it once accents are off (both exact), else those whose name
// holds it as whole words (candidates). Blank text and a bare number that is no whole name find
// nothing.
template <typename T, typename NameOf>
Lookup<T> lookUpByName(const QList<T>& records, const QString& text, NameOf&& nameOf)
{
    QStringList names;
    names.reserve(records.size());
    for (const T& record : records)
        names.append(nameOf(record));
    const WrenNameForm::Matches matches = WrenNameForm::match(names, text);
    Lookup<T> found;
    QList<T>& into = matches.step == WrenNameForm::Step::words ? found.candidates : found.exact;
    for (const qsizetype i : matches.indices)
        into.append(records.at(i));
    return found;
}

// Whether a record's name is `name` in the one form: a second client or project of that name
// would be a twin no lookup could tell apart.
template <typename T, typename NameOf>
bool namedAlike(const QList<T>& records, const QString& name, NameOf&& nameOf)
{
    const QString form = WrenNameForm::of(name);
    return std::any_of(records.cbegin(), records.cend(),
                       [&](const T& record) { return WrenNameForm::of(nameOf(record)) == form; });
}

// What an identifier says of an invoice's number.
using InvoiceNumber = WrenNameForm::InvoiceNumber;
InvoiceNumber invoiceNumberNamed(const QString& identifier);

// Invoices: a spelled number names every invoice with that number, and no other; a label as Wren
// writes one, "INV-112 (Bolt Ltd)", names the invoices with that number whose client has that
// name. Otherwise the invoices whose client the identifier names, by the rule of names; nothing is
// taken out of the identifier.
Lookup<Invoice> lookUpInvoice(const QList<Invoice>& invoices, const QString& identifier);

} // namespace MacWrenActionRunner
