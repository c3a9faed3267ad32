/*
 * Works out which invoices a piece of text means, trying a spelled number first, then a number
 * with a client, then the client's name, and leaves the comparison of names to WrenNameForm.
 */
#include "chat/MacWrenRecordLookup.h"

namespace MacWrenActionRunner {

QString lookupKey(const QString& text)
{
    return WrenNameForm::of(text);
}

std::optional<QString> unquotedKey(const QString& key)
{
    return WrenNameForm::unquoted(key);
}

InvoiceNumber invoiceNumberNamed(const QString& identifier)
{
    return WrenNameForm::invoiceNumber(identifier);
}

Lookup<Invoice> lookUpInvoice(const QList<Invoice>& invoices, const QString& identifier)
{
    Lookup<Invoice> found;
    // A number names that invoice alone: "12" is never invoice 112.
    if (const InvoiceNumber number = invoiceNumberNamed(identifier); number.spelled) {
        // A number that is spelled but has no value ends the search with an empty result; it is
        // not tried again as a client name.
        if (!number.value)
            return found;
        for (const Invoice& invoice : invoices) {
            if (invoice.invoiceNumber == *number.value)
                found.exact.append(invoice);
        }
        return found;
    }
    if (const std::optional<WrenNameForm::InvoiceLabel> label =
            WrenNameForm::invoiceLabel(identifier)) {
        // "INV-112 (Bolt Ltd)" needs both the number and the client to match; otherwise the whole
        // text goes on to the name search.
        for (const Invoice& invoice : invoices) {
            if (label->number.value && invoice.invoiceNumber == *label->number.value
                && lookupKey(invoice.clientName) == label->client)
                found.exact.append(invoice);
        }
        if (!found.exact.isEmpty())
            return found;
    }
    return lookUpByName(invoices, identifier,
                        [](const Invoice& invoice) { return invoice.clientName; });
}

} // namespace MacWrenActionRunner
