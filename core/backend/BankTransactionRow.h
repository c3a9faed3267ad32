#pragma once

#include <QString>
#include <QUuid>

#include <optional>

class JsonReader;
class JsonWriter;

// A row of bank_transactions as the bank transaction store reads it (that store names it
// BankFeedStore::DBRow). `date` stays text: the store parses it itself.
struct BankTransactionRow
{
    QUuid id;
    QString tx_key;
    QString date;
    QString description;
    std::optional<QString> merchant;
    double amount = 0.0;
    QString status;
    std::optional<QString> outcome;
    std::optional<QUuid> expense_id;
    std::optional<QUuid> invoice_id;
    std::optional<QString> income_kind;
    std::optional<QString> invoice_previous_status;
    std::optional<QString> invoice_previous_paid_at;

    // The query of the store's fetch: the newest 1,000 rows.
    static QString fetchQuery();

    static BankTransactionRow decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};
