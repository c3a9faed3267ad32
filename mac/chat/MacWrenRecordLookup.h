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

// The text trimmed of white space and line breaks, lower-cased.
QString lookupKey(const QString& text);

// Titles and names: every record equal to the text once both are trimmed and lower-cased;
// else every record whose lower-cased name contains the trimmed, lower-cased text. Blank text
// finds nothing.
template <typename T, typename NameOf>
Lookup<T> lookUpByName(const QList<T>& records, const QString& text, NameOf&& nameOf)
{
    Lookup<T> found;
    const QString key = lookupKey(text);
    if (key.isEmpty())
        return found;
    for (const T& record : records) {
        const QString name = nameOf(record);
        if (lookupKey(name) == key)
            found.exact.append(record);
        else if (found.exact.isEmpty() && name.toLower().contains(key))
            found.candidates.append(record);
    }
    if (!found.exact.isEmpty())
        found.candidates.clear();
    return found;
}

// What an identifier says of an invoice's number.
struct InvoiceNumber
{
    // The identifier is digits once its "#" and "INV-" prefixes and blanks are taken off, in
    // any number and order: "12", "# 12", "INV- 012", "#INV-#12". Such a name goes by the number
    // alone, never by text it contains.
    bool spelled = false;
    // The number, when it fits one; too many digits name no invoice.
    std::optional<qint64> value;
};
InvoiceNumber invoiceNumberNamed(const QString& identifier);

// Invoices: a number names every invoice with that number, and no other; otherwise every invoice
// whose number's decimal text or lower-cased client name contains the key. For marking paid the
// key also loses every "#" and "inv-".
Lookup<Invoice> lookUpInvoice(const QList<Invoice>& invoices, const QString& identifier,
                              bool stripPrefixes);

} // namespace MacWrenActionRunner
