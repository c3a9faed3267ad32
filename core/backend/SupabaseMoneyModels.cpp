#include "backend/SupabaseModels.h"

#include "models/JsonFields.h"
#include "models/Uuid.h"

using namespace Qt::StringLiterals;
using JsonFields::field;

namespace {

Invoice::PaymentTerms termsFromRaw(const QString& text)
{
    return enumFromRaw<Invoice::PaymentTerms>(text).value_or(Invoice::PaymentTerms::net30);
}

// Calendar days on the wall clock of zone, so a daylight-saving change keeps the clock time.
Date addingDays(Date date, int days, const QTimeZone& zone)
{
    const QDateTime start = date.toDateTime();
    if (!start.isValid())
        return date;
    const QDateTime local = start.toTimeZone(zone);
    const QDateTime moved = local.addDays(days);
    return date.addingSeconds(static_cast<double>(local.msecsTo(moved)) / 1000.0);
}

} // namespace

// ---- invoices ------------------------------------------------------------------------------

DBInvoice DBInvoice::from(const Invoice& invoice, const QUuid& userId, const Clock& clock)
{
    DBInvoice row;
    row.id = invoice.id;
    row.user_id = userId;
    row.invoice_number = invoice.invoiceNumber;
    row.client_id = invoice.clientId;
    row.client_name = invoice.clientName;
    row.line_items = invoice.lineItems;
    row.status = rawValue(invoice.status);
    row.date = invoice.date;
    row.paid_at = invoice.paidAt;
    row.due_date = invoice.dueDate;
    row.payment_terms = rawValue(invoice.paymentTerms);
    row.project = invoice.project;
    row.updated_at = invoice.updatedAt.value_or(clock.now());
    return row;
}

void keepLocalOnlyFields(Invoice& fromRow, const Invoice& local)
{
    fromRow.notes = local.notes;
}

Invoice DBInvoice::toModel(const QTimeZone& zone) const
{
    Invoice invoice;
    invoice.id = id;
    invoice.invoiceNumber = invoice_number;
    invoice.clientId = client_id;
    invoice.clientName = client_name;
    invoice.lineItems = line_items;
    if (invoice.lineItems.isEmpty())
        invoice.lineItems.append({Uuid::random(), u"Services for "_s + client_name, 0.0});
    invoice.status =
        enumFromRaw<Invoice::InvoiceStatus>(status).value_or(Invoice::InvoiceStatus::draft);
    invoice.date = date;
    invoice.paidAt = paid_at;
    invoice.paymentTerms = termsFromRaw(payment_terms);
    if (due_date)
        invoice.dueDate = due_date;
    else if (invoice.paymentTerms == Invoice::PaymentTerms::net30)
        invoice.dueDate = addingDays(date, 30, zone);
    else if (invoice.paymentTerms == Invoice::PaymentTerms::net60)
        invoice.dueDate = addingDays(date, 60, zone);
    invoice.project = project;
    invoice.updatedAt = updated_at;
    return invoice;
}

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

Result<DBRecurringInvoice> DBRecurringInvoice::tryFrom(const RecurringInvoice& recurring,
                                                       const QUuid& userId, const Clock& clock)
{
    // The lines travel as JSON text in the local form (they hold no dates).
    Result<QByteArray> lines = Json::encodeArrayText(recurring.lineItems);
    if (!lines)
        return lines.error();
    DBRecurringInvoice row;
    row.id = recurring.id;
    row.user_id = userId;
    row.client_id = recurring.clientId;
    row.client_name = recurring.clientName;
    row.line_items = QString::fromUtf8(lines.value());
    row.payment_terms = rawValue(recurring.paymentTerms);
    row.project = recurring.project;
    row.frequency = rawValue(recurring.frequency);
    row.next_generate_date = recurring.nextGenerateDate;
    row.last_generated_date = recurring.lastGeneratedDate;
    row.is_active = recurring.isActive;
    row.auto_send = recurring.autoSend;
    row.updated_at = recurring.updatedAt.value_or(clock.now());
    return row;
}

DBRecurringInvoice DBRecurringInvoice::from(const RecurringInvoice& recurring, const QUuid& userId,
                                            const Clock& clock)
{
    Result<DBRecurringInvoice> row = tryFrom(recurring, userId, clock);
    if (row)
        return std::move(row).value();
    RecurringInvoice withoutLines = recurring;
    withoutLines.lineItems.clear();
    return std::move(tryFrom(withoutLines, userId, clock)).value();
}

RecurringInvoice DBRecurringInvoice::toLocal() const
{
    RecurringInvoice recurring;
    recurring.id = id;
    recurring.clientId = client_id;
    recurring.clientName = client_name;
    recurring.lineItems = Json::decodeArray<InvoiceLineItem>(line_items.toUtf8())
                              .toOptional()
                              .value_or(QList<InvoiceLineItem>{});
    recurring.paymentTerms = termsFromRaw(payment_terms);
    recurring.project = project;
    recurring.frequency = enumFromRaw<RecurringInvoice::RecurringFrequency>(frequency).value_or(
        RecurringInvoice::RecurringFrequency::monthly);
    recurring.nextGenerateDate = next_generate_date;
    recurring.lastGeneratedDate = last_generated_date;
    recurring.isActive = is_active;
    recurring.autoSend = auto_send;
    recurring.updatedAt = updated_at;
    return recurring;
}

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

DBExpense DBExpense::from(const Expense& expense, const QUuid& userId, const Clock& clock)
{
    DBExpense row;
    row.id = expense.id;
    row.user_id = userId;
    row.title = expense.title;
    row.amount = expense.amount;
    row.category = rawValue(expense.category);
    row.date = expense.date;
    row.notes = expense.notes;
    row.receipt_path = expense.receiptPath;
    row.is_business_expense = expense.isBusinessExpense;
    row.updated_at = expense.updatedAt.value_or(clock.now());
    return row;
}

Expense DBExpense::toModel() const
{
    Expense expense;
    expense.id = id;
    expense.title = title;
    expense.amount = amount;
    expense.category =
        enumFromRaw<Expense::ExpenseCategory>(category).value_or(Expense::ExpenseCategory::other);
    expense.date = date;
    expense.notes = notes;
    expense.receiptPath = receipt_path;
    expense.isBusinessExpense = is_business_expense;
    expense.updatedAt = updated_at;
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
