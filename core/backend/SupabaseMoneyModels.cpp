#include "backend/SupabaseModels.h"

#include "models/JsonCoding.h"
#include "models/Uuid.h"

using namespace Qt::StringLiterals;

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

DBInvoice DBInvoice::decode(JsonReader& in)
{
    DBInvoice row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.invoice_number = in.int32(u"invoice_number");
    row.client_id = in.optionalUuid(u"client_id");
    row.client_name = in.string(u"client_name");
    row.line_items = in.array<InvoiceLineItem>(u"line_items");
    row.status = in.string(u"status");
    row.date = in.date(u"date");
    row.paid_at = in.optionalDate(u"paid_at");
    row.due_date = in.optionalDate(u"due_date");
    row.payment_terms = in.string(u"payment_terms");
    row.project = in.optionalString(u"project");
    row.updated_at = in.date(u"updated_at");
    row.deleted_at = in.optionalDate(u"deleted_at");
    return row;
}

void DBInvoice::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setInteger(u"invoice_number", invoice_number);
    out.setUuid(u"client_id", client_id);
    out.setString(u"client_name", client_name);
    out.setArray(u"line_items", line_items);
    out.setString(u"status", status);
    out.setDate(u"date", date);
    out.setDate(u"paid_at", paid_at);
    out.setDate(u"due_date", due_date);
    out.setString(u"payment_terms", payment_terms);
    out.setString(u"project", project);
    out.setDate(u"updated_at", updated_at);
    out.setDate(u"deleted_at", deleted_at);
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

DBRecurringInvoice DBRecurringInvoice::decode(JsonReader& in)
{
    DBRecurringInvoice row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.client_id = in.optionalUuid(u"client_id");
    row.client_name = in.string(u"client_name");
    row.line_items = in.string(u"line_items");
    row.payment_terms = in.string(u"payment_terms");
    row.project = in.optionalString(u"project");
    row.frequency = in.string(u"frequency");
    row.next_generate_date = in.date(u"next_generate_date");
    row.last_generated_date = in.optionalDate(u"last_generated_date");
    row.is_active = in.boolean(u"is_active");
    row.auto_send = in.boolean(u"auto_send");
    row.updated_at = in.date(u"updated_at");
    row.deleted_at = in.optionalDate(u"deleted_at");
    return row;
}

void DBRecurringInvoice::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setUuid(u"client_id", client_id);
    out.setString(u"client_name", client_name);
    out.setString(u"line_items", line_items);
    out.setString(u"payment_terms", payment_terms);
    out.setString(u"project", project);
    out.setString(u"frequency", frequency);
    out.setDate(u"next_generate_date", next_generate_date);
    out.setDate(u"last_generated_date", last_generated_date);
    out.setBoolean(u"is_active", is_active);
    out.setBoolean(u"auto_send", auto_send);
    out.setDate(u"updated_at", updated_at);
    out.setDate(u"deleted_at", deleted_at);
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

DBExpense DBExpense::decode(JsonReader& in)
{
    DBExpense row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.title = in.string(u"title");
    row.amount = in.number(u"amount");
    row.category = in.string(u"category");
    row.date = in.date(u"date");
    row.notes = in.optionalString(u"notes");
    row.receipt_path = in.optionalString(u"receipt_path");
    row.is_business_expense = in.boolean(u"is_business_expense");
    row.updated_at = in.date(u"updated_at");
    row.deleted_at = in.optionalDate(u"deleted_at");
    return row;
}

void DBExpense::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setString(u"title", title);
    out.setNumber(u"amount", amount);
    out.setString(u"category", category);
    out.setDate(u"date", date);
    out.setString(u"notes", notes);
    out.setString(u"receipt_path", receipt_path);
    out.setBoolean(u"is_business_expense", is_business_expense);
    out.setDate(u"updated_at", updated_at);
    out.setDate(u"deleted_at", deleted_at);
}
