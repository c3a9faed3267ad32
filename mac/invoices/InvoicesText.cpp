/*
 * Builds the strings that the invoice sheets and the invoice page show, from an invoice or from
 * single values. The functions keep no state between calls, so they can run in any order. An
 * invoice's amounts go through total first and formatAmount after, while numberText gives the same
 * padded number to titles and file names. The remaining functions return fixed wording or fill a
 * name or count into it.
 */
#include "invoices/InvoicesText.h"

#include "models/MoneyRecords.h"
#include "ui/OneLineText.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

using namespace Qt::StringLiterals;

namespace InvoicesText {

// The padding width counts a minus sign: 7 gives "007", 1234 stays "1234" and -5 gives "-05".
QString numberText(int invoiceNumber)
{
    return QString::asprintf("%03d", invoiceNumber);
}

QString pdfFileName(const Invoice& invoice)
{
    QString client = OneLineText::flattened(invoice.clientName);
    client.replace(u'/', u'-');
    // No two full stops in a row, nor one (or a space) where the extension's comes next:
    // "Bakery Co." gives "Bakery Co.pdf".
    static const QRegularExpression stops(u"\\.{2,}"_s);
    client.replace(stops, u"."_s);
    // The emptiness test must come first, as back() needs a character. A name of "..." shrinks to
    // "." and then to nothing, which leaves "Invoice-007-.pdf".
    while (!client.isEmpty() && (client.back() == u'.' || client.back() == u' '))
        client.chop(1);
    return u"Invoice-"_s + numberText(invoice.invoiceNumber) + u"-"_s + client + u".pdf"_s;
}

QString formatAmount(const QString& symbol, double amount)
{
    // 2^63: the first magnitude a qint64 cannot hold.
    constexpr double wholeLimit = 9223372036854775808.0;
    // 1200.0 prints as "1200" and 12.5 as "12.50". Infinity and NaN fail the first test and take
    // the last return.
    if (std::isfinite(amount) && std::fmod(amount, 1.0) == 0.0) {
        // Casting a larger double to qint64 is undefined behaviour, so those whole numbers are
        // printed from the double itself.
        if (std::fabs(amount) < wholeLimit)
            return symbol + QString::number(static_cast<qint64>(amount));
        return symbol + QString::asprintf("%.0f", amount);
    }
    return symbol + QString::asprintf("%.2f", amount);
}

QString dateText(Date date)
{
    const QDateTime at = date.toDateTime();
    // An invalid date gives an empty string, so callers show a blank.
    if (!at.isValid())
        return QString();
    return QLocale().toString(at.toTimeZone(QTimeZone::systemTimeZone()), u"d MMM yyyy"_s);
}

// An empty list gives 0.
double total(const Invoice& invoice)
{
    double sum = 0.0;
    for (const InvoiceLineItem& item : invoice.lineItems)
        sum += item.amount;
    return sum;
}

QString pageTitle()
{
    return u"INVOICE"_s;
}
QString billedTo()
{
    return u"BILLED TO"_s;
}
QString issued()
{
    return u"ISSUED"_s;
}
QString due()
{
    return u"DUE"_s;
}
QString onReceipt()
{
    return u"On receipt"_s;
}
QString descriptionHeading()
{
    return u"DESCRIPTION"_s;
}
QString amountHeading()
{
    return u"AMOUNT"_s;
}
QString totalDue()
{
    return u"TOTAL DUE"_s;
}
QString paymentDetails()
{
    return u"PAYMENT DETAILS"_s;
}
QString bankRow()
{
    return u"Bank"_s;
}
QString accountNameRow()
{
    return u"Account Name"_s;
}
QString sortCodeRow()
{
    return u"Sort Code"_s;
}
QString accountNumberRow()
{
    return u"Account No."_s;
}
QString ibanRow()
{
    return u"IBAN"_s;
}
QString bicSwiftRow()
{
    return u"BIC / SWIFT"_s;
}

QString moreItems(qsizetype count)
{
    return count == 1 ? u"…and 1 more item"_s : u"…and %1 more items"_s.arg(count);
}

QString savePanelTitle()
{
    return u"Save Invoice PDF"_s;
}
QString pdfFilter()
{
    return u"PDF (*.pdf)"_s;
}
QString writeFailedTitle()
{
    return u"Couldn't save the PDF"_s;
}
QString writeFailedText(const QString& path)
{
    return u"The invoice could not be written to %1."_s.arg(path);
}
QString noPdfText()
{
    return u"The invoice PDF could not be made."_s;
}
QString savedNotice(const QString& fileName)
{
    return u"Saved "_s + fileName;
}
QString folderNotOpenedTitle()
{
    return u"Couldn't open the folder"_s;
}
QString folderNotOpenedText(const QString& fileName, const QString& folder)
{
    // Both values go in with one arg call, so a "%2" inside the file name is not replaced by the
    // folder.
    return u"%1 is saved in %2, but that folder could not be opened. Open it from your file "
           u"manager."_s.arg(fileName, folder);
}

} // namespace InvoicesText
