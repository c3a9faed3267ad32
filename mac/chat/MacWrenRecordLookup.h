#pragma once

#include "models/MoneyRecords.h"

#include <QList>
#include <QString>

#include <optional>

// How an assistant action finds the record it names. An exact match wins over records that
// merely contain the text; the backend's offline reader picks records by the same rule and
// then names them in full, so both sides land on the same record.
namespace MacWrenActionRunner {

template <typename T>
struct Lookup
{
    std::optional<T> exact;
    // The records that contain the text, in list order; empty when there is an exact match.
    QList<T> candidates;

    // What an action that only edits takes: the exact match, else the first candidate.
    std::optional<T> first() const
    {
        if (exact)
            return exact;
        if (candidates.isEmpty())
            return std::nullopt;
        return candidates.first();
    }

    // What a destructive or money action takes: the exact match, else the only candidate.
    std::optional<T> only() const
    {
        if (exact)
            return exact;
        if (candidates.size() != 1)
            return std::nullopt;
        return candidates.first();
    }

    bool isAmbiguous() const { return !exact && candidates.size() > 1; }
};

// The text trimmed of white space and line breaks, lower-cased.
QString lookupKey(const QString& text);

// Titles and names: equal once both are trimmed and lower-cased is exact; otherwise every
// record whose lower-cased name contains the trimmed, lower-cased text. Blank text finds nothing.
template <typename T, typename NameOf>
Lookup<T> lookUpByName(const QList<T>& records, const QString& text, NameOf&& nameOf)
{
    Lookup<T> found;
    const QString key = lookupKey(text);
    if (key.isEmpty())
        return found;
    for (const T& record : records) {
        const QString name = nameOf(record);
        if (lookupKey(name) == key) {
            found.exact = record;
            found.candidates.clear();
            return found;
        }
        if (name.toLower().contains(key))
            found.candidates.append(record);
    }
    return found;
}

// The invoice number an identifier spells: "12", "#12", "INV-012", "#inv-0012" all give 12.
std::optional<int> invoiceNumberNamed(const QString& identifier);

// Invoices: the number an identifier spells is exact, and names no other invoice; otherwise
// every invoice whose number's decimal text or lower-cased client name contains the key. For
// marking paid the key also loses every "#" and "inv-".
Lookup<Invoice> lookUpInvoice(const QList<Invoice>& invoices, const QString& identifier,
                              bool stripPrefixes);

} // namespace MacWrenActionRunner
