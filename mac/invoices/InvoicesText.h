#pragma once

#include "models/Date.h"

#include <QString>

struct Invoice;

// The texts of the invoice sheets and the invoice page, so tests read what a user sees.
namespace InvoicesText {

// The accent key and its default.
inline constexpr const char16_t* accentKey = u"mac_invoice_accent";
inline constexpr const char16_t* defaultAccent = u"#2F6BFF";

// "%03d": at least three digits, zero-padded.
QString numberText(int invoiceNumber);
// "Invoice-007-A-B Ltd.pdf": every "/" of the client name becomes "-", each line break or
// other control character a space, a run of full stops one, and full stops and spaces at its
// end go, so the name never holds "..".
QString pdfFileName(const Invoice& invoice);
// The symbol, then the whole number in plain digits, or "%.2f" when there is a fraction or the
// value is not finite. No grouping; a minus sign comes after the symbol.
QString formatAmount(const QString& symbol, double amount);
// "d MMM yyyy" in the current locale and the system time zone.
QString dateText(Date date);
// The sum of the line items' amounts in list order, from 0.
double total(const Invoice& invoice);

// The page.
QString pageTitle(); // "INVOICE"
QString billedTo();  // "BILLED TO"
QString issued();    // "ISSUED"
QString due();       // "DUE"
QString onReceipt(); // "On receipt"
QString descriptionHeading();
QString amountHeading();
QString totalDue();
QString paymentDetails();
QString bankRow();
QString accountNameRow();
QString sortCodeRow();
QString accountNumberRow();
QString ibanRow();
QString bicSwiftRow();
// The last row of a table too long for the page: the items left out, with their sum.
QString moreItems(qsizetype count);

// Export.
QString savePanelTitle();
QString pdfFilter();
QString writeFailedTitle();
QString writeFailedText(const QString& path);
QString noPdfText();
QString savedNotice(const QString& fileName); // "Saved Invoice-007-North.pdf"
QString folderNotOpenedTitle();               // "Couldn't open the folder"
QString folderNotOpenedText(const QString& fileName, const QString& folder);

} // namespace InvoicesText
