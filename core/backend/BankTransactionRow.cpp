#include "backend/BankTransactionRow.h"

#include "models/JsonCoding.h"

QString BankTransactionRow::fetchQuery()
{
    return QStringLiteral(
        "select=id,tx_key,date,description,merchant,amount,status,outcome,expense_id,invoice_id,"
        "income_kind,invoice_previous_status,invoice_previous_paid_at&order=date.desc&limit=1000");
}

BankTransactionRow BankTransactionRow::decode(JsonReader& in)
{
    BankTransactionRow row;
    row.id = in.uuid(u"id");
    row.tx_key = in.string(u"tx_key");
    row.date = in.string(u"date");
    row.description = in.string(u"description");
    row.merchant = in.optionalString(u"merchant");
    row.amount = in.number(u"amount");
    row.status = in.string(u"status");
    row.outcome = in.optionalString(u"outcome");
    row.expense_id = in.optionalUuid(u"expense_id");
    row.invoice_id = in.optionalUuid(u"invoice_id");
    row.income_kind = in.optionalString(u"income_kind");
    row.invoice_previous_status = in.optionalString(u"invoice_previous_status");
    row.invoice_previous_paid_at = in.optionalString(u"invoice_previous_paid_at");
    return row;
}

void BankTransactionRow::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"tx_key", tx_key);
    out.setString(u"date", date);
    out.setString(u"description", description);
    out.setString(u"merchant", merchant);
    out.setNumber(u"amount", amount);
    out.setString(u"status", status);
    out.setString(u"outcome", outcome);
    out.setUuid(u"expense_id", expense_id);
    out.setUuid(u"invoice_id", invoice_id);
    out.setString(u"income_kind", income_kind);
    out.setString(u"invoice_previous_status", invoice_previous_status);
    out.setString(u"invoice_previous_paid_at", invoice_previous_paid_at);
}

QString NewBankTransactionRow::columns()
{
    return QStringLiteral("user_id,tx_key,date,description,merchant,amount");
}

void NewBankTransactionRow::encode(JsonWriter& out) const
{
    out.setUuid(u"user_id", user_id);
    out.setString(u"tx_key", tx_key);
    out.setString(u"date", date);
    out.setString(u"description", description);
    out.setString(u"merchant", merchant);
    out.setNumber(u"amount", amount);
}
