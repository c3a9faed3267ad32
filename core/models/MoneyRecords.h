#pragma once

#include "models/Date.h"
#include "models/EnumTable.h"

#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <array>
#include <optional>

class JsonReader;
class JsonWriter;

// One line of an invoice or of a template; a line has no quantity or unit price.
struct InvoiceLineItem
{
    QUuid id;
    QString description;
    double amount = 0.0;

    static InvoiceLineItem decode(JsonReader& in);
    void encode(JsonWriter& out) const;
    bool operator==(const InvoiceLineItem&) const = default;
};

// A bill to a client. It stores no total: amount() sums the lines.
struct Invoice
{
    enum class InvoiceStatus
    {
        paid,
        sent,
        draft,
        overdue,
    };

    enum class PaymentTerms
    {
        net30,
        net60,
        custom,
    };

    QUuid id;
    // Shown zero-padded to three digits.
    int invoiceNumber = 0;
    std::optional<QUuid> clientId;
    QString clientName;
    QList<InvoiceLineItem> lineItems;
    InvoiceStatus status = InvoiceStatus::draft;
    Date date;
    std::optional<Date> paidAt;
    std::optional<Date> dueDate;
    PaymentTerms paymentTerms = PaymentTerms::net30;
    std::optional<QString> project;
    std::optional<QString> notes;
    std::optional<Date> updatedAt;

    double amount() const;

    // An invoice read without lines gets one placeholder line ("Services for " + clientName,
    // amount 0, a fresh id each time it is read).
    static Invoice decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

template <>
struct EnumTraits<Invoice::InvoiceStatus>
{
    using E = Invoice::InvoiceStatus;
    static constexpr std::array<EnumCase<E>, 4> cases{{
        {E::paid, u"Paid"},
        {E::sent, u"Sent"},
        {E::draft, u"Draft"},
        {E::overdue, u"Overdue"},
    }};
};

template <>
struct EnumTraits<Invoice::PaymentTerms>
{
    using E = Invoice::PaymentTerms;
    static constexpr std::array<EnumCase<E>, 3> cases{{
        {E::net30, u"Net 30"},
        {E::net60, u"Net 60"},
        {E::custom, u"Custom"},
    }};
};

// A template from which invoices are generated at a fixed frequency.
struct RecurringInvoice
{
    enum class RecurringFrequency
    {
        weekly,
        biweekly,
        monthly,
        quarterly,
        yearly,
    };

    QUuid id;
    std::optional<QUuid> clientId;
    QString clientName;
    QList<InvoiceLineItem> lineItems;
    Invoice::PaymentTerms paymentTerms = Invoice::PaymentTerms::net30;
    std::optional<QString> project;
    RecurringFrequency frequency = RecurringFrequency::monthly;
    Date nextGenerateDate;
    std::optional<Date> lastGeneratedDate;
    bool isActive = true;
    bool autoSend = false;
    std::optional<Date> updatedAt;

    // One step of frequency after from, on the wall clock of zone: the clock time is kept
    // across daylight-saving changes, and a month or year step that lands past the end of a
    // shorter month falls back to its last day. Returns from unchanged when no such date
    // exists.
    Date nextDate(Date from, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    static RecurringInvoice decode(JsonReader& in);
    void encode(JsonWriter& out) const;
    bool operator==(const RecurringInvoice&) const = default;
};

template <>
struct EnumTraits<RecurringInvoice::RecurringFrequency>
{
    using E = RecurringInvoice::RecurringFrequency;
    static constexpr std::array<EnumCase<E>, 5> cases{{
        {E::weekly, u"Weekly"},
        {E::biweekly, u"Bi-Weekly"},
        {E::monthly, u"Monthly"},
        {E::quarterly, u"Quarterly"},
        {E::yearly, u"Yearly"},
    }};
};

// Money spent.
struct Expense
{
    enum class ExpenseCategory
    {
        software,
        equipment,
        travel,
        office,
        marketing,
        professional,
        utilities,
        insurance,
        other,
    };

    QUuid id;
    QString title;
    double amount = 0.0;
    ExpenseCategory category = ExpenseCategory::other;
    Date date;
    std::optional<QString> notes;
    std::optional<QString> receiptPath;
    bool isBusinessExpense = false;
    std::optional<Date> updatedAt;

    static Expense decode(JsonReader& in);
    void encode(JsonWriter& out) const;
    bool operator==(const Expense&) const = default;
};

template <>
struct EnumTraits<Expense::ExpenseCategory>
{
    using E = Expense::ExpenseCategory;
    static constexpr std::array<EnumCase<E>, 9> cases{{
        {E::software, u"Software & Subscriptions"},
        {E::equipment, u"Equipment"},
        {E::travel, u"Travel"},
        {E::office, u"Office Supplies"},
        {E::marketing, u"Marketing"},
        {E::professional, u"Professional Services"},
        {E::utilities, u"Utilities"},
        {E::insurance, u"Insurance"},
        {E::other, u"Other"},
    }};
};
