#pragma once

#include "models/MoneyRecords.h"

#include <QList>
#include <QString>

#include <optional>

// Which record an assistant action's text means: the one place that decides it. The backend's
// offline reader passes on the user's own words, so the records here, which can be ahead of the
// backend's, decide.
namespace MacWrenActionRunner {

template <typename T>
struct Lookup
{
    // The records the text names outright: equal titles, or the invoice its number spells.
    QList<T> exact;
    // The records that contain the text, in list order; empty when any is exact.
    QList<T> candidates;

    const QList<T>& matches() const { return exact.isEmpty() ? candidates : exact; }
    bool isEmpty() const { return matches().isEmpty(); }
    // Two records with equal names are as ambiguous as two that contain the text.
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
// white space and format characters aside.
QString lookupKey(const QString& text);

// The key of a text that a name was quoted in, "\"Report\"" as Wren lists the ones it means,
// without its quotes; else nothing.
std::optional<QString> unquotedKey(const QString& key);

// Titles and names: every record whose name is the text's name (equal forms); else every record
// whose name's form contains the text's form. A text in quotes, as Wren lists names, is the name
// inside them unless a record is called with the quotes. Blank text finds nothing.
template <typename T, typename NameOf>
Lookup<T> lookUpByName(const QList<T>& records, const QString& text, NameOf&& nameOf)
{
    Lookup<T> found;
    QString key = lookupKey(text);
    if (key.isEmpty())
        return found;
    const std::optional<QString> inner = unquotedKey(key);
    QList<QString> names;
    names.reserve(records.size());
    for (const T& record : records)
        names.append(lookupKey(nameOf(record)));
    if (inner && !names.contains(key))
        key = *inner;
    if (key.isEmpty())
        return found;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (names.at(i) == key)
            found.exact.append(records.at(i));
        else if (found.exact.isEmpty() && names.at(i).contains(key))
            found.candidates.append(records.at(i));
    }
    if (!found.exact.isEmpty())
        found.candidates.clear();
    return found;
}

// What an identifier says of an invoice's number.
struct InvoiceNumber
{
    // The whole identifier spells a number: "#", "INV-" and "no." and blanks, in any number and
    // order, then digits and nothing after: "12", "# 12", "INV- 012", "No. 12", "#INV-#12". Such an
    // identifier goes by the number alone, never by text it contains; "12#", "#1#2" and
    // "Studio #9" spell none.
    bool spelled = false;
    // The number, when it fits one; too many digits name no invoice.
    std::optional<qint64> value;
};
InvoiceNumber invoiceNumberNamed(const QString& identifier);

// Invoices: a spelled number names every invoice with that number, and no other; a label as Wren
// writes one, "INV-112 (Bolt Ltd)", names the invoices with that number whose client has that
// name. Otherwise the invoices whose client's name is the identifier's, else those whose client's
// name contains it; nothing is taken out of the identifier.
Lookup<Invoice> lookUpInvoice(const QList<Invoice>& invoices, const QString& identifier);

} // namespace MacWrenActionRunner
