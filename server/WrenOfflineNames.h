#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How the offline reader compares the names of records, by the app's rule (the server shares no
// code with the app, so it keeps its own copy): the same form, and the same spellings of an
// invoice's number.
namespace WrenOfflineNames {

// Format characters dropped, every run of white space (no-break spaces included) one space, the
// ends trimmed, case-folded, NFC.
QString form(QStringView name);

struct Number
{
    bool spelled = false;        // the whole text is a number's spelling
    std::optional<qint64> value; // absent when it has too many digits
};

// "#", "INV-", "no." and blanks in any number and order, then digits and nothing after:
// "# 12", "INV-012", "No. 12". "12#", "#1#2" and "INV-Tech" are no number.
Number invoiceNumber(QStringView text);

struct Label
{
    Number number;
    QString client; // in form
};

// "INV-112 (Bolt Ltd)", as the reader lists an invoice.
std::optional<Label> invoiceLabel(QStringView text);

} // namespace WrenOfflineNames
