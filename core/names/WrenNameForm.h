#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The one form in which names of records are compared, and the one rule that says which
// records a text names. The stores, the assistant's actions and the backend's offline reader
// all read names here.
namespace WrenNameForm {

// Invisible characters (Unicode Cf and the default ignorables: zero-width spaces and joiners,
// soft hyphens, marks of direction, variation selectors, Hangul fillers) dropped; every run of
// white space, no-break spaces and line breaks included, one space; the ends trimmed; the tag
// syntax in the inert form data is shown to the assistant in ("[", "]" and "|" as "(", ")" and
// "/"), so a name the assistant saw is named as it saw it; typographic apostrophes and dashes
// as "'" and "-" ("O’Neil" is "o'neil", "e–mail" is "e-mail"); fully case-folded ("Straße" is
// "strasse", "ﬁ" is "fi", "İ" is "i"); Unicode NFC. A name with no letter, digit, symbol or
// punctuation mark has the empty form. Linear in the length of the name, however many marks it
// stacks.
QString of(QStringView name);

// A form (of()) with its accents and other non-spacing marks taken off: "cafe" for "café".
QString withoutMarks(QStringView form);

// A name with nothing a person can see, so nothing left in its form: empty, or only blanks,
// invisible characters and marks with no letter to sit on.
bool isBlank(QStringView name);

// Whether the form `text` occurs in the form `name` as whole words: neither the character before
// it nor the one after it is a letter, mark or digit. An empty text occurs nowhere.
bool containsWords(QStringView name, QStringView text);

// The whole text is a number: digits alone, once in form.
bool isNumber(QStringView text);

// The form of a text that a name was quoted in, "\"Report\"" as Wren lists names, without its
// quotes; else nothing.
std::optional<QString> unquoted(QStringView form);

// How a text named the records it names.
enum class Step
{
    none,              // it names none
    equal,             // their names are the text, in form
    equalWithoutMarks, // their names are the text once marks are taken off both
    words,             // their names hold the text as whole words
};

struct Matches
{
    Step step = Step::none;
    QList<qsizetype> indices; // into the names, in their order; several means "which one?"
};

// Which of `names` a text names: the names equal to it in form; else, when none is, the names
// equal to it once marks are off; else the names that hold it as whole words. The first step
// that fits any name decides, and when it fits several they are all returned, for the caller to
// ask which one is meant. A blank text names nothing; a number is no part of a name, so it names
// only a name that is that number. A text in quotes is the name inside them unless a name is
// the quoted text itself.
Matches match(const QStringList& names, QStringView text);

// What a text says of an invoice's number.
struct InvoiceNumber
{
    // The whole text spells a number: "#", "invoice", "INV-", "INV" and "no." and blanks, in any
    // number and order, then digits and nothing after: "12", "# 12", "invoice 12", "INV 012",
    // "INV- 012", "No. 12", "#INV-#12". Such a text
    // goes by the number alone, never by a name it could be part of; "12#", "#1#2" and
    // "Studio #9" spell none.
    bool spelled = false;
    // The number, when it fits one; too many digits name no invoice.
    std::optional<qint64> value;
};
InvoiceNumber invoiceNumber(QStringView text);

// The label Wren lists an invoice by, "INV-112 (Bolt Ltd)": its number and its client's name in
// form.
struct InvoiceLabel
{
    InvoiceNumber number;
    QString client;
};
std::optional<InvoiceLabel> invoiceLabel(QStringView text);

} // namespace WrenNameForm
