#pragma once

// Table rows of the work, money and activity tables: one record type per backend table,
// snake_case keys, coded with wire dates (DateForm::wireText). A row made from a record
// leaves out every absent optional column (so an update never clears one) and never carries
// deleted_at; a fetched row that carries deleted_at is a tombstone and makes no record.
// A record field with no column is named by a keepLocalOnlyFields overload beside its row,
// which the store merges use to keep it when the row's copy wins.
// The conversation rows are DBWrenConversation (ConversationRecords.h); documents are in
// SupabaseDocumentModels.h and user settings in SupabaseSettingsModels.h.

#include "models/Clock.h"
#include "models/ConversationRecords.h"
#include "models/MoneyRecords.h"
#include "models/Result.h"
#include "models/WorkRecords.h"

#include <QTimeZone>

struct DBClient
{
    QUuid id;
    QUuid user_id;
    QString name;
    QString contact_name;
    QString email;
    QString address;
    QString website;
    QString notes;
    Date updated_at;
    std::optional<Date> deleted_at;

    static DBClient from(const Client& client, const QUuid& userId,
                         const Clock& clock = Clock::system());
    Client toModel() const;

    static DBClient decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

struct DBProject
{
    QUuid id;
    QUuid user_id;
    QString name;
    Date updated_at;
    std::optional<Date> deleted_at;

    static DBProject from(const Project& project, const QUuid& userId,
                          const Clock& clock = Clock::system());
    Project toModel() const;

    static DBProject decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

struct DBTask
{
    QUuid id;
    QUuid user_id;
    QString title;
    std::optional<QString> description;
    std::optional<Date> due_date;
    std::optional<Date> due_time;
    bool is_completed = false;
    std::optional<Date> completed_at;
    std::optional<QUuid> client_id;
    std::optional<QString> client_name;
    std::optional<QString> project;
    // Always written; rows made elsewhere may lack it.
    std::optional<bool> created_by_wren;
    Date updated_at;
    std::optional<Date> deleted_at;

    static DBTask from(const FreelanceTask& task, const QUuid& userId,
                       const Clock& clock = Clock::system());
    FreelanceTask toModel() const;

    static DBTask decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

struct DBCalendarEvent
{
    QUuid id;
    QUuid user_id;
    QString title;
    std::optional<QString> notes;
    Date date;
    std::optional<Date> time;
    std::optional<QUuid> client_id;
    std::optional<QString> client_name;
    std::optional<QString> project;
    std::optional<QString> recurrence;
    Date updated_at;
    std::optional<Date> deleted_at;

    static DBCalendarEvent from(const CalendarEventItem& event, const QUuid& userId,
                                const Clock& clock = Clock::system());
    // The table keeps no creation time: the event's createdAt is the time of conversion.
    CalendarEventItem toModel(const Clock& clock = Clock::system()) const;

    static DBCalendarEvent decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// The event's creation time has no column: it lives only in the local copy.
void keepLocalOnlyFields(CalendarEventItem& fromRow, const CalendarEventItem& local);

struct DBTimeEntry
{
    QUuid id;
    QUuid user_id;
    QString description;
    double duration = 0.0;
    Date date;
    std::optional<Date> start_time;
    std::optional<Date> end_time;
    std::optional<QUuid> client_id;
    std::optional<QString> client_name;
    std::optional<QUuid> project_id;
    std::optional<QString> project_name;
    std::optional<QUuid> task_id;
    std::optional<QString> task_title;
    std::optional<double> hourly_rate;
    bool is_billable = false;
    bool is_running = false;
    Date updated_at;
    std::optional<Date> deleted_at;

    static DBTimeEntry from(const TimeEntry& entry, const QUuid& userId,
                            const Clock& clock = Clock::system());
    TimeEntry toModel() const;

    static DBTimeEntry decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// Activity rows are only ever inserted: no updated_at, no tombstone.
struct DBPulseEvent
{
    QUuid id;
    QUuid user_id;
    QString type;
    QString title;
    std::optional<QString> detail;
    std::optional<double> amount;
    Date timestamp;

    static DBPulseEvent from(const PulseEvent& event, const QUuid& userId);
    PulseEvent toModel() const;

    static DBPulseEvent decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

struct DBInvoice
{
    QUuid id;
    QUuid user_id;
    int invoice_number = 0;
    std::optional<QUuid> client_id;
    QString client_name;
    QList<InvoiceLineItem> line_items;
    QString status;
    Date date;
    std::optional<Date> paid_at;
    std::optional<Date> due_date;
    QString payment_terms;
    std::optional<QString> project;
    Date updated_at;
    std::optional<Date> deleted_at;

    // The invoice's notes have no column.
    static DBInvoice from(const Invoice& invoice, const QUuid& userId,
                          const Clock& clock = Clock::system());
    // Unknown status texts give a draft, unknown terms Net 30; no lines give one placeholder
    // line; a missing due date follows from the terms (calendar days in zone).
    Invoice toModel(const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    static DBInvoice decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// The notes have no column: they live only in the local copy.
void keepLocalOnlyFields(Invoice& fromRow, const Invoice& local);

struct DBRecurringInvoice
{
    QUuid id;
    QUuid user_id;
    std::optional<QUuid> client_id;
    QString client_name;
    // The lines as JSON text (a string column, not a nested array).
    QString line_items;
    QString payment_terms;
    std::optional<QString> project;
    QString frequency;
    Date next_generate_date;
    std::optional<Date> last_generated_date;
    bool is_active = true;
    bool auto_send = false;
    Date updated_at;
    std::optional<Date> deleted_at;

    // Lines that cannot be encoded (a number that is not finite) give "[]".
    static DBRecurringInvoice from(const RecurringInvoice& recurring, const QUuid& userId,
                                   const Clock& clock = Clock::system());
    // As from(), but fails when the lines cannot be encoded: use it for a row that is sent,
    // so that the lines the server holds are never replaced by an empty list.
    static Result<DBRecurringInvoice> tryFrom(const RecurringInvoice& recurring,
                                              const QUuid& userId,
                                              const Clock& clock = Clock::system());
    RecurringInvoice toLocal() const;

    static DBRecurringInvoice decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

struct DBExpense
{
    QUuid id;
    QUuid user_id;
    QString title;
    double amount = 0.0;
    QString category;
    Date date;
    std::optional<QString> notes;
    std::optional<QString> receipt_path;
    bool is_business_expense = false;
    Date updated_at;
    std::optional<Date> deleted_at;

    static DBExpense from(const Expense& expense, const QUuid& userId,
                          const Clock& clock = Clock::system());
    // Unknown category texts give Other.
    Expense toModel() const;

    static DBExpense decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};
