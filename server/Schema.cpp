/*
 * Holds the description of the data tables in one list and derives the rest from it: column
 * lookups, key checks and the CREATE statements. Tables for accounts, sessions, storage and app
 * opens are written out as SQL instead and cannot be found through the list. createStatements has
 * to run before migrate, because migrate alters and updates tables that must already exist. CREATE
 * TABLE IF NOT EXISTS leaves an existing table alone, so a column added to a description reaches
 * older databases only through a step in migrate.
 */
#include "Schema.h"

#include "Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

// The comparison is exact and case-sensitive, and -1 means there is no such column.
int Table::indexOf(QStringView column) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name == column)
            return i;
    }
    return -1;
}

// The pointer leads into this table's own column list, so it is valid only while that list is
// unchanged. Null means the name is unknown, and callers have to expect it for names that come
// from outside.
const Column* Table::column(QStringView columnName) const
{
    const int i = indexOf(columnName);
    return i < 0 ? nullptr : &columns.at(i);
}

// Tells whether the wanted columns are exactly the primary key or one of the unique keys, in any
// order. For bank_transactions, tx_key with user_id matches, while tx_key alone does not.
bool Table::hasUniqueKey(const QStringList& wanted) const
{
    auto same = [&](const QStringList& key) {
        // With equal sizes and no repeated column in a key, finding each key column in wanted is
        // enough to show that both hold the same set.
        if (key.size() != wanted.size())
            return false;
        for (const QString& c : key) {
            if (!wanted.contains(c))
                return false;
        }
        return true;
    };
    if (same(primaryKey))
        return true;
    for (const QStringList& key : uniqueKeys) {
        if (same(key))
            return true;
    }
    return false;
}

namespace {

using T = ColumnType;
using D = ColumnDefault;

// A NOT NULL column. The default is only recorded in the description: tableDdl writes no DEFAULT
// clause, so SQLite refuses a plain INSERT that leaves the column out.
Column req(const QString& name, ColumnType type, ColumnDefault def = D::None)
{
    return Column{name, type, true, def};
}

// A nullable column, which may still carry a default, as created_by_wren does.
Column opt(const QString& name, ColumnType type, ColumnDefault def = D::None)
{
    return Column{name, type, false, def};
}

Column idCol(ColumnDefault def = D::RandomUuid)
{
    return req(u"id"_s, T::Uuid, def);
}

// The column that ties a row to its user. Tables that have it get an index on it in
// createStatements, unless it is already their primary key.
Column owner()
{
    return req(u"user_id"_s, T::Uuid, D::AuthUid);
}

// The default covers only a row's creation. No trigger refreshes the value, so statements that
// change a row set it themselves, as those in RpcService do.
Column updatedAt()
{
    return req(u"updated_at"_s, T::Timestamptz, D::Now);
}

// Null marks a live row. Deleted rows stay in the table, so each query must decide about them:
// generateRecurring skips deleted templates, while numberFor counts deleted invoices.
Column deletedAt()
{
    return opt(u"deleted_at"_s, T::Timestamptz);
}

// Most tables are keyed by id and have no further unique key, so only user_settings and
// bank_transactions pass these arguments.
Table table(const QString& name, QList<Column> columns, QStringList key = {u"id"_s},
            QList<QStringList> unique = {})
{
    return Table{name, std::move(columns), std::move(key), std::move(unique)};
}

// Builds the list that tables() keeps. The column order here is the order in the CREATE statement.
// References such as client_id or document_id are plain columns without foreign keys, so the
// database itself does not stop one that points to nothing.
QList<Table> buildTables()
{
    QList<Table> t;
    t << table(u"clients"_s,
               {idCol(), owner(), req(u"name"_s, T::Text),
                req(u"contact_name"_s, T::Text, D::EmptyText),
                req(u"email"_s, T::Text, D::EmptyText), req(u"address"_s, T::Text, D::EmptyText),
                req(u"website"_s, T::Text, D::EmptyText), req(u"notes"_s, T::Text, D::EmptyText),
                updatedAt(), deletedAt()});
    t << table(u"projects"_s,
               {idCol(), owner(), req(u"name"_s, T::Text), updatedAt(), deletedAt()});
    t << table(u"tasks"_s,
               {idCol(), owner(), req(u"title"_s, T::Text), opt(u"description"_s, T::Text),
                opt(u"due_date"_s, T::Timestamptz), opt(u"due_time"_s, T::Timestamptz),
                req(u"is_completed"_s, T::Bool, D::False), opt(u"completed_at"_s, T::Timestamptz),
                opt(u"client_id"_s, T::Uuid), opt(u"client_name"_s, T::Text),
                opt(u"project"_s, T::Text), opt(u"created_by_wren"_s, T::Bool, D::False),
                updatedAt(), deletedAt()});
    t << table(u"calendar_events"_s, {idCol(), owner(), req(u"title"_s, T::Text),
                                      opt(u"notes"_s, T::Text), req(u"date"_s, T::Timestamptz),
                                      opt(u"time"_s, T::Timestamptz), opt(u"client_id"_s, T::Uuid),
                                      opt(u"client_name"_s, T::Text), opt(u"project"_s, T::Text),
                                      opt(u"recurrence"_s, T::Text), updatedAt(), deletedAt()});
    // Only duration and date are required; start_time and end_time may both be null, so code
    // reading an entry cannot rely on them.
    t << table(u"time_entries"_s,
               {idCol(), owner(), req(u"description"_s, T::Text, D::EmptyText),
                req(u"duration"_s, T::Float), req(u"date"_s, T::Timestamptz),
                opt(u"start_time"_s, T::Timestamptz), opt(u"end_time"_s, T::Timestamptz),
                opt(u"client_id"_s, T::Uuid), opt(u"client_name"_s, T::Text),
                opt(u"project_id"_s, T::Uuid), opt(u"project_name"_s, T::Text),
                opt(u"task_id"_s, T::Uuid), opt(u"task_title"_s, T::Text),
                opt(u"hourly_rate"_s, T::Float), req(u"is_billable"_s, T::Bool, D::False),
                req(u"is_running"_s, T::Bool, D::False), updatedAt(), deletedAt()});
    t << table(u"pulse_events"_s,
               {idCol(), owner(), req(u"type"_s, T::Text), req(u"title"_s, T::Text, D::EmptyText),
                opt(u"detail"_s, T::Text), opt(u"amount"_s, T::Float),
                req(u"timestamp"_s, T::Timestamptz, D::Now)});
    // There is no unique key on user_id and invoice_number, so it is numberFor, run inside the
    // inserting transaction, that keeps numbers apart. line_items is Jsonb here but stored as TEXT
    // like the others.
    t << table(u"invoices"_s,
               {idCol(), owner(), req(u"invoice_number"_s, T::Int), opt(u"client_id"_s, T::Uuid),
                req(u"client_name"_s, T::Text, D::EmptyText), req(u"line_items"_s, T::Jsonb),
                req(u"status"_s, T::Text), req(u"date"_s, T::Timestamptz),
                opt(u"paid_at"_s, T::Timestamptz), opt(u"due_date"_s, T::Timestamptz),
                req(u"payment_terms"_s, T::Text), opt(u"project"_s, T::Text), updatedAt(),
                deletedAt()});
    // Unlike in invoices, line_items is Text: a string that happens to hold JSON.
    // generateRecurring therefore parses it before copying the lines to an invoice.
    t << table(u"recurring_invoices"_s,
               {idCol(), owner(), opt(u"client_id"_s, T::Uuid),
                req(u"client_name"_s, T::Text, D::EmptyText), req(u"line_items"_s, T::Text),
                req(u"payment_terms"_s, T::Text), opt(u"project"_s, T::Text),
                req(u"frequency"_s, T::Text), req(u"next_generate_date"_s, T::Timestamptz),
                opt(u"last_generated_date"_s, T::Timestamptz),
                req(u"is_active"_s, T::Bool, D::False), req(u"auto_send"_s, T::Bool, D::False),
                updatedAt(), deletedAt()});
    t << table(u"expenses"_s,
               {idCol(), owner(), req(u"title"_s, T::Text), req(u"amount"_s, T::Float),
                req(u"category"_s, T::Text), req(u"date"_s, T::Timestamptz),
                opt(u"notes"_s, T::Text), opt(u"receipt_path"_s, T::Text),
                req(u"is_business_expense"_s, T::Bool, D::False), updatedAt(), deletedAt()});
    t << table(u"wren_conversations"_s,
               {idCol(), owner(), req(u"summary"_s, T::Text, D::EmptyText),
                req(u"messages_json"_s, T::Text), req(u"timestamp"_s, T::Timestamptz, D::Now),
                req(u"created_at"_s, T::Timestamptz, D::Now), updatedAt(), deletedAt()});
    t << table(u"documents"_s,
               {idCol(), owner(), req(u"title"_s, T::Text),
                req(u"content"_s, T::Text, D::EmptyText), req(u"preview"_s, T::Text, D::EmptyText),
                opt(u"created_at"_s, T::Timestamptz, D::Now), updatedAt(), req(u"type"_s, T::Text),
                opt(u"project"_s, T::Text), opt(u"project_id"_s, T::Uuid),
                opt(u"client_id"_s, T::Uuid), opt(u"client_name"_s, T::Text),
                opt(u"invoice_id"_s, T::Uuid), opt(u"created_by_wren"_s, T::Bool, D::False),
                opt(u"structured_data"_s, T::Text), deletedAt()});
    // Has neither updated_at nor deleted_at, so code that handles all tables alike must not assume
    // those columns exist.
    t << table(u"document_revisions"_s,
               {idCol(), owner(), req(u"document_id"_s, T::Uuid), req(u"title"_s, T::Text),
                req(u"content"_s, T::Text, D::EmptyText), opt(u"structured_data"_s, T::Text),
                opt(u"client_id"_s, T::Uuid), opt(u"project_id"_s, T::Uuid),
                req(u"change_source"_s, T::Text), opt(u"change_summary"_s, T::Text),
                req(u"created_at"_s, T::Timestamptz, D::Now)});
    t << table(u"document_assets"_s,
               {idCol(), owner(), req(u"document_id"_s, T::Uuid), req(u"storage_path"_s, T::Text),
                req(u"original_name"_s, T::Text), req(u"mime_type"_s, T::Text),
                req(u"size_bytes"_s, T::Int), opt(u"created_at"_s, T::Timestamptz, D::Now)});
    t << table(u"document_links"_s,
               {idCol(), owner(), req(u"document_id"_s, T::Uuid), req(u"target_type"_s, T::Text),
                req(u"target_id"_s, T::Uuid), req(u"created_by"_s, T::Text),
                opt(u"created_at"_s, T::Timestamptz, D::Now)});
    // Keyed by user_id instead of id, so a user has at most one row. next_invoice_number starts at
    // 1 and is moved forward by RpcService as invoices are created.
    t << table(u"user_settings"_s,
               {owner(),
                req(u"currency"_s, T::Text, D::EmptyText),
                req(u"next_invoice_number"_s, T::Int, D::One),
                req(u"business_name"_s, T::Text, D::EmptyText),
                req(u"invoice_footer"_s, T::Text, D::EmptyText),
                req(u"payment_notes"_s, T::Text, D::EmptyText),
                opt(u"bank_name"_s, T::Text),
                opt(u"account_name"_s, T::Text),
                opt(u"sort_code"_s, T::Text),
                opt(u"account_number"_s, T::Text),
                opt(u"iban_number"_s, T::Text),
                opt(u"bic_swift"_s, T::Text),
                req(u"tab_slot_1"_s, T::Text, D::EmptyText),
                req(u"tab_slot_2"_s, T::Text, D::EmptyText),
                req(u"tab_slot_3"_s, T::Text, D::EmptyText),
                req(u"display_name"_s, T::Text, D::EmptyText),
                req(u"website"_s, T::Text, D::EmptyText),
                req(u"instagram"_s, T::Text, D::EmptyText),
                req(u"twitter"_s, T::Text, D::EmptyText),
                req(u"linkedin"_s, T::Text, D::EmptyText),
                req(u"freelance_type"_s, T::Text, D::EmptyText),
                req(u"experience_level"_s, T::Text, D::EmptyText),
                opt(u"onboarding_completed"_s, T::Bool),
                opt(u"annual_earnings"_s, T::Float),
                opt(u"income_goal"_s, T::Float),
                opt(u"growth_focus"_s, T::Text),
                req(u"updated_at"_s, T::Timestamptz, D::Now)},
               {u"user_id"_s});
    // The unique key lets two users hold the same tx_key but refuses it twice for one user. The
    // date is Text here, not a timestamp as in most other tables. A row with an invoice_id should
    // have no income_kind, the rule that the update in migrate restores for older rows.
    t << table(
        u"bank_transactions"_s,
        {idCol(), owner(), req(u"tx_key"_s, T::Text), req(u"date"_s, T::Text),
         req(u"description"_s, T::Text, D::EmptyText), opt(u"merchant"_s, T::Text),
         req(u"amount"_s, T::Float), req(u"status"_s, T::Text, D::Pending),
         opt(u"outcome"_s, T::Text), opt(u"expense_id"_s, T::Uuid), opt(u"invoice_id"_s, T::Uuid),
         opt(u"income_kind"_s, T::Text), opt(u"invoice_previous_status"_s, T::Text),
         opt(u"invoice_previous_paid_at"_s, T::Text), req(u"created_at"_s, T::Timestamptz, D::Now)},
        {u"id"_s}, {{u"user_id"_s, u"tx_key"_s}});
    // The fingerprint has no unique key, so reports with the same one are kept as separate rows.
    t << table(u"client_issue_reports"_s,
               {idCol(), owner(), req(u"platform"_s, T::Text), req(u"kind"_s, T::Text),
                req(u"fingerprint"_s, T::Text), opt(u"app_version"_s, T::Text),
                opt(u"build_number"_s, T::Text), opt(u"os_version"_s, T::Text),
                opt(u"route"_s, T::Text), opt(u"message"_s, T::Text), opt(u"stack"_s, T::Text),
                req(u"created_at"_s, T::Timestamptz, D::Now)});
    return t;
}

// Maps to SQLite's storage types. Booleans become INTEGER, so they are read as 0 or 1. Uuid,
// timestamp and JSON columns fall to TEXT through the default branch, and so would a newly added
// type until it gets a case of its own.
QString sqliteType(ColumnType type)
{
    switch (type) {
    case T::Bool:
    case T::Int:
        return u"INTEGER"_s;
    case T::Float:
        return u"REAL"_s;
    default:
        return u"TEXT"_s;
    }
}

// Quoting lets names such as date, timestamp or type stand as identifiers whether or not SQLite
// treats them as keywords. The name itself must not contain a double quote.
QString quoted(const QString& name)
{
    return u'"' + name + u'"';
}

// Turns one description into its CREATE statement. A required Float named amount becomes "amount"
// REAL NOT NULL, and an optional Text named notes becomes "notes" TEXT. Column defaults are not
// written.
QString tableDdl(const Table& table)
{
    QStringList parts;
    for (const Column& c : table.columns)
        parts << quoted(c.name) + u' ' + sqliteType(c.type)
                     + (c.notNull ? u" NOT NULL"_s : QString());
    QStringList key;
    for (const QString& k : table.primaryKey)
        key << quoted(k);
    // The key must not be empty, as PRIMARY KEY () is a syntax error. SQLite lets a TEXT primary
    // key hold nulls, so the NOT NULL on the key column above is what keeps them out.
    parts << u"PRIMARY KEY ("_s + key.join(u", ") + u')';
    for (const QStringList& unique : table.uniqueKeys) {
        QStringList cols;
        for (const QString& k : unique)
            cols << quoted(k);
        // Written as a table constraint, so a key may span columns: bank_transactions ends in
        // UNIQUE ("user_id", "tx_key").
        parts << u"UNIQUE ("_s + cols.join(u", ") + u')';
    }
    return u"CREATE TABLE IF NOT EXISTS "_s + quoted(table.name) + u" (" + parts.join(u", ") + u')';
}

} // namespace

namespace Schema {

// Built on the first call and kept for the life of the program. As the list is const and never
// rebuilt, the pointers handed out by find and Table::column stay valid.
const QList<Table>& tables()
{
    static const QList<Table> all = buildTables();
    return all;
}

// Null for a name that is not in the list, which includes tables such as auth_users and app_opens
// that exist only as SQL below.
const Table* find(QStringView name)
{
    for (const Table& t : tables()) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

// Each statement carries IF NOT EXISTS, so the whole list can be run at every start. Indexes
// follow the table they belong to, so the order must be kept.
QStringList createStatements()
{
    QStringList out;
    // provider_password_hash stands last, where ALTER TABLE in migrate also puts it, so new and
    // upgraded databases have the same column order.
    out << u"CREATE TABLE IF NOT EXISTS auth_users (id TEXT PRIMARY KEY, email TEXT NOT NULL "
           u"UNIQUE, "
           "password_hash TEXT, provider TEXT NOT NULL, providers TEXT NOT NULL, "
           "user_metadata TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
           "last_sign_in_at TEXT, provider_password_hash TEXT)"_s;
    out << u"CREATE TABLE IF NOT EXISTS auth_sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
           "created_at TEXT NOT NULL)"_s;
    // revoked_at is nullable because rows written before the column existed have no value for it.
    out << u"CREATE TABLE IF NOT EXISTS auth_refresh_tokens (token_hash TEXT PRIMARY KEY, "
           "session_id TEXT NOT NULL, user_id TEXT NOT NULL, revoked INTEGER NOT NULL DEFAULT 0, "
           "created_at TEXT NOT NULL, revoked_at INTEGER)"_s;
    // An object is identified by bucket and name together, so the same name may appear in two
    // buckets but only once in each. The separate id is unique across all of them.
    out << u"CREATE TABLE IF NOT EXISTS storage_objects (id TEXT NOT NULL UNIQUE, "
           "bucket_id TEXT NOT NULL, name TEXT NOT NULL, owner_id TEXT NOT NULL, "
           "mimetype TEXT NOT NULL, size INTEGER NOT NULL, etag TEXT NOT NULL, "
           "cache_control TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
           "PRIMARY KEY (bucket_id, name))"_s;
    // When each name last lost its object, so a date validator is not taken for an object
    // uploaded anew within the same second.
    out << u"CREATE TABLE IF NOT EXISTS storage_deletions (bucket_id TEXT NOT NULL, "
           "name TEXT NOT NULL, deleted_at INTEGER NOT NULL, PRIMARY KEY (bucket_id, name))"_s;
    out << u"CREATE TABLE IF NOT EXISTS app_opens (user_id TEXT NOT NULL, platform TEXT NOT NULL, "
           "opened_at TEXT NOT NULL)"_s;
    for (const Table& t : tables()) {
        out << tableDdl(t);
        // user_settings is passed over because its primary key already provides an index on
        // user_id. The others get one named after the table, such as invoices_user_idx.
        if (t.userIdIndex() >= 0 && t.primaryKey != QStringList{u"user_id"_s})
            out << u"CREATE INDEX IF NOT EXISTS "_s + quoted(t.name + u"_user_idx") + u" ON "
                       + quoted(t.name) + u" (user_id)";
    }
    return out;
}

// Brings an existing database up to date in two stages: missing columns first, then one-time
// changes to rows. It returns false at the first failure. Running it again is harmless to finished
// steps, since columns are looked up and row changes are counted.
bool migrate(Database& db)
{
    // Columns added after the first release; data folders made before them gain them here.
    struct Added
    {
        const char* table;
        const char* column;
        const char* ddl;
    };
    // A column listed here must also be in the CREATE statement above, or a new database would get
    // it only by way of ALTER TABLE. SQLite adds a NOT NULL column only with a non-null default,
    // and these two are nullable.
    static constexpr Added added[] = {
        {"auth_users", "provider_password_hash",
         "ALTER TABLE auth_users ADD COLUMN provider_password_hash TEXT"},
        {"auth_refresh_tokens", "revoked_at",
         "ALTER TABLE auth_refresh_tokens ADD COLUMN revoked_at INTEGER"},
    };
    for (const Added& a : added) {
        Statement has = db.prepareTransient(u"SELECT 1 FROM pragma_table_info(?) WHERE name = ?"_s);
        has.bind(1, QString::fromLatin1(a.table));
        has.bind(2, QString::fromLatin1(a.column));
        const int rc = has.step();
        if (rc == SQLITE_ROW)
            continue;
        // SQLITE_DONE means the lookup worked and found no such column; any other code is an error
        // and must not lead to the ALTER.
        if (rc != SQLITE_DONE || !db.exec(a.ddl))
            return false;
    }

    // One-time mends of rows written by earlier releases, in order; the file's user_version
    // counts those already applied, so each runs once.
    static constexpr const char* mends[] = {
        // A line matched to an invoice is that invoice's payment, not income of its own: the
        // reconcile procedure used to book it as turnover as well, counting it twice.
        "UPDATE bank_transactions SET income_kind = NULL "
        "WHERE invoice_id IS NOT NULL AND income_kind IS NOT NULL",
    };
    // Doubles as the version number of an up-to-date file, so entries may only be appended. A file
    // at version 1 with two entries runs just mends[1]; an entry inserted before it or removed
    // would make files skip or repeat the wrong one.
    constexpr qint64 mendCount = qint64(std::size(mends));
    qint64 applied = 0;
    {
        // The braces end the statement's life before the transaction below begins. A new database
        // reports version 0, so it runs the updates too, where they find no rows.
        Statement version = db.prepareTransient(u"PRAGMA user_version"_s);
        if (version.step() != SQLITE_ROW)
            return false;
        applied = version.integer(0);
    }
    // Also true for a file whose version is higher than this program knows; it is accepted and its
    // version is not lowered.
    if (applied >= mendCount)
        return true;
    // The row changes and the new version are committed together. If one failed after the other
    // was stored, a change would be repeated or lost at the next start.
    Transaction tx(db, true);
    if (!tx.isOpen())
        return false;
    // user_version is a signed number, so a negative one is raised to 0 before it is used as an
    // index.
    for (qint64 i = std::max<qint64>(applied, 0); i < mendCount; ++i) {
        if (!db.exec(mends[i]))
            return false;
    }
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(mendCount);
    // The commit is tried only if the version was set, so row changes are not committed without
    // it.
    return db.exec(setVersion.constData()) && tx.commit();
}

// Gives the PostgreSQL name of a type, as opposed to the SQLite storage type from sqliteType: Bool
// is boolean here and INTEGER there. The switch has no default branch, so a compiler can warn when
// a new type lacks a case.
QString typeName(ColumnType type)
{
    switch (type) {
    case T::Uuid:
        return u"uuid"_s;
    case T::Text:
        return u"text"_s;
    case T::Bool:
        return u"boolean"_s;
    case T::Int:
        return u"bigint"_s;
    case T::Float:
        return u"double precision"_s;
    case T::Timestamptz:
        return u"timestamp with time zone"_s;
    case T::Jsonb:
        return u"jsonb"_s;
    }
    return u"text"_s;
}

} // namespace Schema
