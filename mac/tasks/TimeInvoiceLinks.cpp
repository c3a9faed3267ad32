/*
 * Indexes the invoice lines once, in two hashes, so that a lookup need not walk the invoices. An
 * entry is sought by line id first, then by client and amount with the description deciding. The
 * index is a snapshot, so changed invoices need a new one.
 */
#include "tasks/TimeInvoiceLinks.h"

#include "tasks/TimeText.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QByteArray clientAmountKey(const QUuid& client, double amount)
{
    // The key is the id's 16 bytes followed by the amount's raw bytes, so amounts match only when
    // bit for bit equal.
    QByteArray key = client.toRfc4122();
    char bytes[sizeof amount];
    std::memcpy(bytes, &amount, sizeof amount);
    key.append(bytes, sizeof bytes);
    return key;
}

} // namespace

TimeInvoiceLinks::TimeInvoiceLinks(const QList<Invoice>& invoices)
{
    for (const Invoice& invoice : invoices) {
        for (const InvoiceLineItem& line : invoice.lineItems) {
            m_byLine.insert(line.id, invoice.invoiceNumber);
            if (invoice.clientId)
                m_byClientAmount[clientAmountKey(*invoice.clientId, line.amount)].append(
                    Line{line.description, invoice.invoiceNumber});
        }
    }
}

std::optional<int> TimeInvoiceLinks::invoiceNumber(const TimeEntry& entry) const
{
    if (const auto found = m_byLine.constFind(entry.id); found != m_byLine.cend())
        return *found;
    if (!entry.clientId || !entry.hourlyRate)
        return std::nullopt;
    // The line's amount is the entry's worth as it was worked out when it was billed.
    const auto lines = m_byClientAmount.constFind(
        clientAmountKey(*entry.clientId, *entry.hourlyRate * (entry.duration / 3600.0)));
    if (lines == m_byClientAmount.cend())
        return std::nullopt;
    // The separator ends the match: "Call" does not find a line starting "Call back".
    const QString start =
        (entry.description.isEmpty() ? TimeText::time() : entry.description) + u" \u00B7 "_s;
    for (const Line& line : *lines) {
        if (line.description.startsWith(start))
            return line.number;
    }
    return std::nullopt;
}
