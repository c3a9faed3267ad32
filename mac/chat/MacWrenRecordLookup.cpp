#include "chat/MacWrenRecordLookup.h"

#include "assistant/WrenNameForm.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace MacWrenActionRunner {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The label Wren gives an invoice it lists, "INV-112 (Bolt Ltd)", in lookup form: the number
// and the client's name.
struct InvoiceLabel
{
    InvoiceNumber number;
    QString client;
};

std::optional<InvoiceLabel> invoiceLabelNamed(const QString& key)
{
    if (!key.endsWith(u')'))
        return std::nullopt;
    const qsizetype open = key.indexOf(u" ("_s);
    if (open < 0)
        return std::nullopt;
    const InvoiceNumber number = invoiceNumberNamed(key.left(open));
    if (!number.spelled)
        return std::nullopt;
    return InvoiceLabel{number, key.sliced(open + 2, key.size() - open - 3)};
}

} // namespace

QString lookupKey(const QString& text)
{
    return WrenNameForm::of(text);
}

std::optional<QString> unquotedKey(const QString& key)
{
    static constexpr std::pair<char16_t, char16_t> quotes[] = {
        {u'"', u'"'}, {u'\'', u'\''}, {u'\u201C', u'\u201D'}, {u'\u2018', u'\u2019'}};
    if (key.size() < 2)
        return std::nullopt;
    for (const auto& [opening, closing] : quotes) {
        if (key.front() == opening && key.back() == closing)
            return lookupKey(key.sliced(1, key.size() - 2));
    }
    return std::nullopt;
}

InvoiceNumber invoiceNumberNamed(const QString& identifier)
{
    const QString key = lookupKey(identifier);
    QStringView rest = key;
    while (true) {
        if (rest.startsWith(u'#') || rest.startsWith(u' '))
            rest = rest.mid(1);
        else if (rest.startsWith(u"inv-") || rest.startsWith(u"no."))
            rest = rest.mid(rest.startsWith(u"inv-") ? 4 : 3);
        else
            break;
    }
    InvoiceNumber number;
    if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), isDigit))
        return number;
    number.spelled = true;
    while (rest.size() > 1 && rest.front() == u'0')
        rest = rest.mid(1);
    bool ok = false;
    const qint64 value = rest.toLongLong(&ok);
    if (ok)
        number.value = value;
    return number;
}

Lookup<Invoice> lookUpInvoice(const QList<Invoice>& invoices, const QString& identifier)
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
    const QString key = lookupKey(identifier);
    if (key.isEmpty())
        return found;
    if (const std::optional<InvoiceLabel> label = invoiceLabelNamed(key)) {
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
