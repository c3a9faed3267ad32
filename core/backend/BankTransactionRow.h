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

    // The query of the store's fetch, newest first, read whole in pages. The id breaks ties of
    // a day, so pages neither skip nor repeat a row.
    static QString fetchQuery();
    // The query of the one row of that id.
    static QString lineQuery(const QUuid& id);

    static BankTransactionRow decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// A statement line as the import inserts it (BankFeedStore::NewDBRow); the backend assigns
// the id and the pending status. An absent merchant leaves its key out.
struct NewBankTransactionRow
{
    QUuid user_id;
    QString tx_key;
    QString date;
    QString description;
    std::optional<QString> merchant;
    double amount = 0.0;

    // Every key a row may carry, for the insert's `columns` parameter: with it the backend
    // takes rows whose keys differ (a merchant here and not there) in one array.
    static QString columns();

    void encode(JsonWriter& out) const;
};
