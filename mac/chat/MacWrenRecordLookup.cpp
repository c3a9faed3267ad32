#include "chat/MacWrenRecordLookup.h"

#include "assistant/TextFolding.h"

using namespace Qt::StringLiterals;

namespace MacWrenActionRunner {

QString lookupKey(const QString& text)
{
    return TextFolding::trimWhitespaceAndNewlines(text).toLower();
}

std::optional<int> invoiceNumberNamed(const QString& identifier)
{
    const QString trimmed = TextFolding::trimWhitespaceAndNewlines(identifier);
    QStringView rest = trimmed;
    // "#" and "INV-" in either order, each at most once.
    bool hash = false;
    bool prefix = false;
    while (true) {
        if (!hash && rest.startsWith(u'#')) {
            rest = rest.mid(1);
            hash = true;
        } else if (!prefix && rest.startsWith(u"inv-", Qt::CaseInsensitive)) {
            rest = rest.mid(4);
            prefix = true;
        } else {
            break;
        }
    }
    if (rest.isEmpty())
        return std::nullopt;
    for (const QChar c : rest) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    while (rest.size() > 1 && rest.front() == u'0')
        rest = rest.mid(1);
    // Too many digits for any invoice number names none.
    bool ok = false;
    const int number = rest.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

Lookup<Invoice> lookUpInvoice(const QList<Invoice>& invoices, const QString& identifier,
                              bool stripPrefixes)
{
    Lookup<Invoice> found;
    // A number names that invoice alone: "12" is never invoice 112.
    if (const std::optional<int> number = invoiceNumberNamed(identifier)) {
        for (const Invoice& invoice : invoices) {
            if (invoice.invoiceNumber == *number) {
                found.exact = invoice;
                break;
            }
        }
        return found;
    }
    QString key = lookupKey(identifier);
    if (stripPrefixes) {
        key.remove(u'#');
        key.remove(u"inv-"_s);
        key = lookupKey(key);
    }
    if (key.isEmpty())
        return found;
    for (const Invoice& invoice : invoices) {
        if (QString::number(invoice.invoiceNumber).contains(key)
            || invoice.clientName.toLower().contains(key))
            found.candidates.append(invoice);
    }
    return found;
}

} // namespace MacWrenActionRunner
