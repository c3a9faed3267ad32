/*
 * Converts invoices, recurring invoices and expenses between the app's records and their table
 * rows, and the rows to and from JSON. For each table one list of member pairs drives the plain
 * copies in both directions, and the conversion methods then set by hand what needs translating:
 * enums stored as raw text, and a recurring invoice's lines stored as JSON text. A second list per
 * table names the JSON keys for decode and encode. A new column therefore needs an entry in the
 * key list and either a pair or a hand-written step in both conversions.
 */
#include "backend/SupabaseModels.h"

#include "backend/RowColumns.h"
#include "models/JsonFields.h"
#include "models/Uuid.h"

using namespace Qt::StringLiterals;
using JsonFields::field;

namespace {

// Shared by invoices and recurring invoices, so an unknown terms text falls back the same way in
// both.
Invoice::PaymentTerms termsFromRaw(const QString& text)
{
    return enumFromRaw<Invoice::PaymentTerms>(text).value_or(Invoice::PaymentTerms::net30);
}

// Calendar days on the wall clock of zone, so a daylight-saving change keeps the clock time.
Date addingDays(Date date, int days, const QTimeZone& zone)
{
    const QDateTime start = date.toDateTime();
    // An invalid start has no calendar day to move from, so the date goes back unchanged.
    if (!start.isValid())
        return date;
    const QDateTime local = start.toTimeZone(zone);
    const QDateTime moved = local.addDays(days);
    // msecsTo counts real elapsed time, so a change of offset is already in the difference. Where
    // the clocks go forward once within 30 days, the span is 719 hours, and 2,588,400 seconds are
    // added instead of 2,592,000.
    return date.addingSeconds(static_cast<double>(local.msecsTo(moved)) / 1000.0);
}

} // namespace

// ---- invoices ------------------------------------------------------------------------------

constexpr auto invoiceColumns = [](auto pair) {
    // status and payment_terms have no pair because they change type between enum and text; from()
    // and toModel() set them after the paired copy.
    pair(&Invoice::id, &DBInvoice::id);
    pair(&Invoice::invoiceNumber, &DBInvoice::invoice_number);
    pair(&Invoice::clientId, &DBInvoice::client_id);
    pair(&Invoice::clientName, &DBInvoice::client_name);
    pair(&Invoice::lineItems, &DBInvoice::line_items);
    pair(&Invoice::date, &DBInvoice::date);
    pair(&Invoice::paidAt, &DBInvoice::paid_at);
    pair(&Invoice::dueDate, &DBInvoice::due_date);
    pair(&Invoice::project, &DBInvoice::project);
};

// The user id and the clock are passed in because the invoice's pairs supply neither user_id nor
// updated_at.
DBInvoice DBInvoice::from(const Invoice& invoice, const QUuid& userId, const Clock& clock)
{
    DBInvoice row = RowColumns::userRow<DBInvoice>(invoice, invoiceColumns, userId, clock);
    // The texts stored here have to be the ones enumFromRaw accepts in toModel(), or a saved
    // status would come back as draft.
    row.status = rawValue(invoice.status);
    row.payment_terms = rawValue(invoice.paymentTerms);
    return row;
}

// Changes only the notes and leaves the row's values in place elsewhere. Another invoice field
// without a column would need its own line here to survive a merge that the row wins.
void keepLocalOnlyFields(Invoice& fromRow, const Invoice& local)
{
    fromRow.notes = local.notes;
}

Invoice DBInvoice::toModel(const QTimeZone& zone) const
{
    Invoice invoice = RowColumns::userRecord<Invoice>(*this, invoiceColumns);
    // For a client_name of "Acme" the line reads "Services for Acme" with the value 0.0. Its id is
    // random, so converting the same row twice gives placeholder lines with different ids.
    if (invoice.lineItems.isEmpty())
        invoice.lineItems.append({Uuid::random(), u"Services for "_s + client_name, 0.0});
    // The unknown text itself is not kept in the record: passing this invoice to from() again
    // writes the draft text.
    invoice.status =
        enumFromRaw<Invoice::InvoiceStatus>(status).value_or(Invoice::InvoiceStatus::draft);
    // Has to come before the due date step, which branches on the decoded terms. An unknown text
    // has become net30 by then, so such a row also gets a 30-day due date.
    invoice.paymentTerms = termsFromRaw(payment_terms);
    // A row without a due date has the one its terms give.
    if (!due_date) {
        // A row dated 10 January gets 9 February under net30 and, outside a leap year, 11 March
        // under net60. Other terms leave dueDate as the paired copy left it. A due date stored in
        // the row is kept even if it disagrees with the terms.
        if (invoice.paymentTerms == Invoice::PaymentTerms::net30)
            invoice.dueDate = addingDays(date, 30, zone);
        else if (invoice.paymentTerms == Invoice::PaymentTerms::net60)
            invoice.dueDate = addingDays(date, 60, zone);
    }
    return invoice;
}

// line_items is a typed list here, so it travels as a nested JSON array. deleted_at is listed so
// that decode can pick up a tombstone.
constexpr JsonFields::List dbInvoiceFields{
    field(u"id", &DBInvoice::id),
    field(u"user_id", &DBInvoice::user_id),
    field(u"invoice_number", &DBInvoice::invoice_number),
    field(u"client_id", &DBInvoice::client_id),
    field(u"client_name", &DBInvoice::client_name),
    field(u"line_items", &DBInvoice::line_items),
    field(u"status", &DBInvoice::status),
    field(u"date", &DBInvoice::date),
    field(u"paid_at", &DBInvoice::paid_at),
    field(u"due_date", &DBInvoice::due_date),
    field(u"payment_terms", &DBInvoice::payment_terms),
    field(u"project", &DBInvoice::project),
    field(u"updated_at", &DBInvoice::updated_at),
    field(u"deleted_at", &DBInvoice::deleted_at),
};

DBInvoice DBInvoice::decode(JsonReader& in)
{
    return JsonFields::decode<dbInvoiceFields>(in);
}

void DBInvoice::encode(JsonWriter& out) const
{
    JsonFields::encode<dbInvoiceFields>(out, *this);
}

// ---- recurring invoices --------------------------------------------------------------------

constexpr auto recurringInvoiceColumns = [](auto pair) {
    // The lines, terms and frequency have no pair, since each is stored as text; tryFrom() and
    // toLocal() convert them.
    pair(&RecurringInvoice::id, &DBRecurringInvoice::id);
    pair(&RecurringInvoice::clientId, &DBRecurringInvoice::client_id);
    pair(&RecurringInvoice::clientName, &DBRecurringInvoice::client_name);
    pair(&RecurringInvoice::project, &DBRecurringInvoice::project);
    pair(&RecurringInvoice::nextGenerateDate, &DBRecurringInvoice::next_generate_date);
    pair(&RecurringInvoice::lastGeneratedDate, &DBRecurringInvoice::last_generated_date);
    pair(&RecurringInvoice::isActive, &DBRecurringInvoice::is_active);
    pair(&RecurringInvoice::autoSend, &DBRecurringInvoice::auto_send);
};

Result<DBRecurringInvoice> DBRecurringInvoice::tryFrom(const RecurringInvoice& recurring,
                                                       const QUuid& userId, const Clock& clock)
{
    // The lines travel as JSON text in the local form (they hold no dates).
    Result<QByteArray> lines = Json::encodeArrayText(recurring.lineItems);
    // Checked before any row is built, so a caller gets either a row with its complete lines or
    // the encoding error.
    if (!lines)
        return lines.error();
    DBRecurringInvoice row =
        RowColumns::userRow<DBRecurringInvoice>(recurring, recurringInvoiceColumns, userId, clock);
    row.line_items = QString::fromUtf8(lines.value());
    row.payment_terms = rawValue(recurring.paymentTerms);
    row.frequency = rawValue(recurring.frequency);
    return row;
}

// Tries the full conversion first and drops the lines only when that fails; the other columns
// still come from the record.
DBRecurringInvoice DBRecurringInvoice::from(const RecurringInvoice& recurring, const QUuid& userId,
                                            const Clock& clock)
{
    Result<DBRecurringInvoice> row = tryFrom(recurring, userId, clock);
    if (row)
        return std::move(row).value();
    // The caller's record is const, so the lines are cleared in a copy.
    RecurringInvoice withoutLines = recurring;
    withoutLines.lineItems.clear();
    // The result is read unchecked because encoding the lines is the only step in tryFrom() that
    // returns an error, and an empty list holds no number that could fail. A new error return
    // there would break this.
    return std::move(tryFrom(withoutLines, userId, clock)).value();
}

RecurringInvoice DBRecurringInvoice::toLocal() const
{
    RecurringInvoice recurring =
        RowColumns::userRecord<RecurringInvoice>(*this, recurringInvoiceColumns);
    // Text that does not decode gives an empty list, and no placeholder line is added, unlike in
    // DBInvoice::toModel().
    recurring.lineItems = Json::decodeArray<InvoiceLineItem>(line_items.toUtf8())
                              .toOptional()
                              .value_or(QList<InvoiceLineItem>{});
    recurring.paymentTerms = termsFromRaw(payment_terms);
    // An unknown frequency becomes monthly, while next_generate_date stays as stored and is not
    // recalculated from it.
    recurring.frequency = enumFromRaw<RecurringInvoice::RecurringFrequency>(frequency).value_or(
        RecurringInvoice::RecurringFrequency::monthly);
    return recurring;
}

// line_items is a string member here, so an empty list is sent as the text "[]" in quotes, not as
// a JSON array.
constexpr JsonFields::List dbRecurringInvoiceFields{
    field(u"id", &DBRecurringInvoice::id),
    field(u"user_id", &DBRecurringInvoice::user_id),
    field(u"client_id", &DBRecurringInvoice::client_id),
    field(u"client_name", &DBRecurringInvoice::client_name),
    field(u"line_items", &DBRecurringInvoice::line_items),
    field(u"payment_terms", &DBRecurringInvoice::payment_terms),
    field(u"project", &DBRecurringInvoice::project),
    field(u"frequency", &DBRecurringInvoice::frequency),
    field(u"next_generate_date", &DBRecurringInvoice::next_generate_date),
    field(u"last_generated_date", &DBRecurringInvoice::last_generated_date),
    field(u"is_active", &DBRecurringInvoice::is_active),
    field(u"auto_send", &DBRecurringInvoice::auto_send),
    field(u"updated_at", &DBRecurringInvoice::updated_at),
    field(u"deleted_at", &DBRecurringInvoice::deleted_at),
};

DBRecurringInvoice DBRecurringInvoice::decode(JsonReader& in)
{
    return JsonFields::decode<dbRecurringInvoiceFields>(in);
}

void DBRecurringInvoice::encode(JsonWriter& out) const
{
    JsonFields::encode<dbRecurringInvoiceFields>(out, *this);
}

// ---- expenses ------------------------------------------------------------------------------

constexpr auto expenseColumns = [](auto pair) {
    // category has no pair, because it is an enum in the record and text in the row.
    pair(&Expense::id, &DBExpense::id);
    pair(&Expense::title, &DBExpense::title);
    pair(&Expense::amount, &DBExpense::amount);
    pair(&Expense::date, &DBExpense::date);
    pair(&Expense::notes, &DBExpense::notes);
    pair(&Expense::receiptPath, &DBExpense::receipt_path);
    pair(&Expense::isBusinessExpense, &DBExpense::is_business_expense);
};

DBExpense DBExpense::from(const Expense& expense, const QUuid& userId, const Clock& clock)
{
    DBExpense row = RowColumns::userRow<DBExpense>(expense, expenseColumns, userId, clock);
    row.category = rawValue(expense.category);
    return row;
}

// Copies the paired columns, then decodes the category, so an unrecognised text still yields a
// usable expense.
Expense DBExpense::toModel() const
{
    Expense expense = RowColumns::userRecord<Expense>(*this, expenseColumns);
    expense.category =
        enumFromRaw<Expense::ExpenseCategory>(category).value_or(Expense::ExpenseCategory::other);
    return expense;
}

constexpr JsonFields::List dbExpenseFields{
    field(u"id", &DBExpense::id),
    field(u"user_id", &DBExpense::user_id),
    field(u"title", &DBExpense::title),
    field(u"amount", &DBExpense::amount),
    field(u"category", &DBExpense::category),
    field(u"date", &DBExpense::date),
    field(u"notes", &DBExpense::notes),
    field(u"receipt_path", &DBExpense::receipt_path),
    field(u"is_business_expense", &DBExpense::is_business_expense),
    field(u"updated_at", &DBExpense::updated_at),
    field(u"deleted_at", &DBExpense::deleted_at),
};

DBExpense DBExpense::decode(JsonReader& in)
{
    return JsonFields::decode<dbExpenseFields>(in);
}

void DBExpense::encode(JsonWriter& out) const
{
    JsonFields::encode<dbExpenseFields>(out, *this);
}
