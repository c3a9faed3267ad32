#include "chat/MacWrenRecordLookup.h"

#include "assistant/TextFolding.h"

using namespace Qt::StringLiterals;

namespace MacWrenActionRunner {

QString lookupKey(const QString& text)
{
    return TextFolding::trimWhitespaceAndNewlines(text).toLower();
}

InvoiceNumber invoiceNumberNamed(const QString& identifier)
{
    QStringView rest = identifier;
    const auto dropBlanks = [&rest] {
        while (!rest.isEmpty() && rest.front().isSpace())
            rest = rest.mid(1);
    };
    dropBlanks();
    while (true) {
        if (rest.startsWith(u'#'))
            rest = rest.mid(1);
        else if (rest.startsWith(u"inv-", Qt::CaseInsensitive))
            rest = rest.mid(4);
        else
            break;
        dropBlanks();
    }
    while (!rest.isEmpty() && rest.back().isSpace())
        rest.chop(1);
    InvoiceNumber number;
    if (rest.isEmpty())
        return number;
    for (const QChar c : rest) {
        if (c < u'0' || c > u'9')
            return number;
    }
    number.spelled = true;
    while (rest.size() > 1 && rest.front() == u'0')
        rest = rest.mid(1);
    bool ok = false;
    const qint64 value = rest.toLongLong(&ok);
    if (ok)
        number.value = value;
    return number;
}

Lookup<Invoice> lookUpInvoice(const QList<Invoice>& invoices, const QString& identifier,
                              bool stripPrefixes)
{
    Lookup<Invoice> found;
    // A number names that invoice alone: "12" is never invoice 112.
    if (const InvoiceNumber number = invoiceNumberNamed(identifier); number.spelled) {
        if (!number.value)
            return found;
        for (const Invoice& invoice : invoices) {
            if (invoice.invoiceNumber == *number.value)
                found.exact.append(invoice);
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
