/*
 * Builds the query strings that read bank transactions and converts rows to and from JSON. Both
 * read queries start from one column list, and a single field table drives decoding and encoding,
 * so a new column has to go into the struct, the list and the table together. Rows to insert take
 * a separate path, written key by key.
 */
#include "backend/BankTransactionRow.h"

#include "models/JsonFields.h"
#include "models/Uuid.h"

using JsonFields::field;

namespace {

// Has no trailing `&`, so a query that extends it brings its own.
constexpr QStringView selectedColumns =
    u"select=id,tx_key,date,description,merchant,amount,status,outcome,expense_id,"
    u"invoice_id,income_kind,invoice_previous_status,invoice_previous_paid_at";

} // namespace

QString BankTransactionRow::fetchQuery()
{
    return selectedColumns + QStringLiteral("&order=date.desc,id.asc");
}

QString BankTransactionRow::lineQuery(const QUuid& id)
{
    return selectedColumns + QStringLiteral("&id=eq.") + Uuid::toText(id);
}

constexpr JsonFields::List bankTransactionRowFields{
    field(u"id", &BankTransactionRow::id),
    field(u"tx_key", &BankTransactionRow::tx_key),
    field(u"date", &BankTransactionRow::date),
    field(u"description", &BankTransactionRow::description),
    field(u"merchant", &BankTransactionRow::merchant),
    field(u"amount", &BankTransactionRow::amount),
    field(u"status", &BankTransactionRow::status),
    field(u"outcome", &BankTransactionRow::outcome),
    field(u"expense_id", &BankTransactionRow::expense_id),
    field(u"invoice_id", &BankTransactionRow::invoice_id),
    field(u"income_kind", &BankTransactionRow::income_kind),
    field(u"invoice_previous_status", &BankTransactionRow::invoice_previous_status),
    field(u"invoice_previous_paid_at", &BankTransactionRow::invoice_previous_paid_at),
};

BankTransactionRow BankTransactionRow::decode(JsonReader& in)
{
    return JsonFields::decode<bankTransactionRowFields>(in);
}

void BankTransactionRow::encode(JsonWriter& out) const
{
    JsonFields::encode<bankTransactionRowFields>(out, *this);
}

QString NewBankTransactionRow::columns()
{
    // These six names must match the keys encode() writes: PostgREST ignores a key in the body
    // that its `columns` parameter doesn't name.
    return QStringLiteral("user_id,tx_key,date,description,merchant,amount");
}

// The owner is written here, though the read query doesn't select it.
void NewBankTransactionRow::encode(JsonWriter& out) const
{
    out.setUuid(u"user_id", user_id);
    out.setString(u"tx_key", tx_key);
    out.setString(u"date", date);
    out.setString(u"description", description);
    out.setString(u"merchant", merchant);
    out.setNumber(u"amount", amount);
}
