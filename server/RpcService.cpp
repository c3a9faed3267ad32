/*
 * Answers remote procedure calls by looking the name up in a table of procedures, checking the
 * argument names against it, and running the matching method for a signed-in user who still
 * exists. The methods here check their arguments first and do their writes inside a transaction.
 * The two that create invoices share one path: numberFor picks a number, insertInvoice writes the
 * row, and finishInvoice advances the user's counter, reads the row back and commits. Whatever
 * else must hold together with the new invoice has to be written before finishInvoice is called.
 */
#include "RpcService.h"

#include "PostgrestQuery.h"
#include "RestRequest.h"
#include "RestService.h"
#include "ValueCodec.h"

#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The refusal a procedure gives on its own account. P0001 is the code PostgreSQL reports for a
// plain RAISE EXCEPTION, which keeps these apart from conversion and constraint errors, as those
// carry their own codes.
PgError raise(const QString& message)
{
    return PgError{400, u"P0001"_s, message, QJsonValue::Null, QJsonValue::Null};
}

// PostgreSQL's answer to bigint arithmetic past its range; nothing is written.
HttpResponse outOfRange()
{
    return RestService::errorResponse(
        PgError{400, u"22003"_s, u"bigint out of range"_s, QJsonValue::Null, QJsonValue::Null});
}

// Given only once the procedure and its argument names have matched, so an unknown procedure is
// answered with 404 even when nobody is signed in.
PgError denied(const QString& name)
{
    return PgError{401, u"42501"_s, u"permission denied for function "_s + name, QJsonValue::Null,
                   QJsonValue::Null};
}

// The name must stay in Schema's table list: find gives null for a name it does not know, and the
// result is dereferenced at once.
const Table& invoicesTable()
{
    return *Schema::find(u"invoices");
}

// A procedure argument converted as the invoices column it fills.
std::optional<PgError> convert(const QJsonObject& args, const QString& arg, const QString& column,
                               SqlValue* out)
{
    // The column must exist in invoices, as Table::column gives null otherwise. Looking it up here
    // means an argument is judged by the type it will be stored as, so a changed column type in
    // Schema changes what the procedure accepts.
    const Column* c = invoicesTable().column(column);
    const ValueCodec::Outcome o = ValueCodec::fromJson(*c, args.value(arg));
    if (!o.ok)
        return PgError{400, o.sqlState, o.message, QJsonValue::Null, QJsonValue::Null};
    *out = o.value;
    return std::nullopt;
}

// Line items must decode on every client: objects with a uuid id, a text and a number.
bool validLineItems(const QJsonValue& value)
{
    // An empty array passes, so an invoice may have no lines, but null or a missing argument does
    // not.
    if (!value.isArray())
        return false;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject o = item.toObject();
        // One bad item refuses the whole list. An amount sent as the text "12.50" fails isDouble,
        // while the number 12.5 passes.
        if (!item.isObject() || !ValueCodec::normalizeUuid(o.value(u"id"_s).toString())
            || !o.value(u"description"_s).isString() || !o.value(u"amount"_s).isDouble())
            return false;
    }
    return true;
}

// Only these two spellings give a date, and the match is exact, so "net 30" gets none. The empty
// result for other terms is what generateRecurring turns into a null due date.
QString dueDateFor(const QString& terms, qint64 dateMicros)
{
    // A day is 86,400,000,000 microseconds, which does not fit in 32 bits, hence the LL factors.
    constexpr qint64 day = 86400LL * 1000000LL;
    if (terms == u"Net 30")
        return ValueCodec::timestampFromMicros(dateMicros + 30 * day);
    if (terms == u"Net 60")
        return ValueCodec::timestampFromMicros(dateMicros + 60 * day);
    return {};
}

// Rounds down on both sides of zero, where plain division would round towards it. For -1500000 the
// sum is 2499999, which divides to 2 and gives -2; for -1000000 it is 1999999, which gives -1, so
// whole seconds stay as they are.
qint64 floorSeconds(qint64 micros)
{
    return micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
}

// A new invoice's columns besides its id, owner and number.
struct InvoiceFields
{
    // May be null, which is held as std::monostate here and in the other SqlValue members.
    SqlValue clientId;
    SqlValue clientName;
    // Must already have passed validLineItems or be empty, since insertInvoice writes the items
    // without looking at them again.
    QJsonArray lines;
    SqlValue status;
    SqlValue date;
    // Null on a generated invoice; createInvoice takes it from the optional p_paid_at.
    SqlValue paidAt;
    // Derived from the terms only by generateRecurring. createInvoice stores what the caller sent,
    // even null beside "Net 30".
    SqlValue dueDate;
    SqlValue terms;
    SqlValue project;
    // Has to be filled in by the caller: the column is NOT NULL and the generated table has no SQL
    // default for it.
    QString updatedAt;
};

// Writes the new invoice row; the refusal when a constraint stops it.
std::optional<HttpResponse> insertInvoice(Database& db, const QString& id, const QString& userId,
                                          qint64 number, const InvoiceFields& f)
{
    // The column list, the 13 placeholders and the values list below must keep the same order,
    // because binding goes purely by position. A new column needs a change in all three;
    // deleted_at is written as a literal NULL and takes no placeholder.
    Statement ins = db.prepare(
        u"INSERT INTO invoices (id, user_id, invoice_number, client_id, client_name, line_items, "
        "status, date, paid_at, due_date, payment_terms, project, updated_at, deleted_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)"_s);
    // The lines are stored as compact JSON text in a TEXT column.
    const QString lineItems =
        QString::fromUtf8(QJsonDocument(f.lines).toJson(QJsonDocument::Compact));
    const QList<SqlValue> values{id,        userId,    number,     f.clientId, f.clientName,
                                 lineItems, f.status,  f.date,     f.paidAt,   f.dueDate,
                                 f.terms,   f.project, f.updatedAt};
    // SQLite numbers parameters from 1 while the list counts from 0, so values.at(0), the id, goes
    // to parameter 1.
    for (int i = 0; i < values.size(); ++i)
        ins.bind(i + 1, values.at(i));
    // An INSERT that returns no rows ends in SQLITE_DONE, so any other result is a failure. The
    // extended code says which kind of constraint stopped it, for example a primary key rather
    // than a NOT NULL column.
    if (ins.step() != SQLITE_DONE)
        return RestService::errorResponse(
            RestService::constraintError(invoicesTable(), ins.extendedError()));
    return std::nullopt;
}

} // namespace

// Fills the whitelist that handle searches. The first list of each entry holds the arguments that
// must be present and the second those that may be, so a new argument has to be listed here before
// a method can receive it. The lambdas capture this, so a copied or moved service would still run
// its procedures on the original object.
RpcService::RpcService(ServerContext& context)
    : m_ctx(context)
{
    m_procedures.insert(
        u"create_workloom_invoice"_s,
        Procedure{{u"p_invoice_id"_s, u"p_requested_invoice_number"_s, u"p_client_name"_s,
                   u"p_line_items"_s, u"p_status"_s, u"p_date"_s, u"p_payment_terms"_s},
                  {u"p_client_id"_s, u"p_paid_at"_s, u"p_due_date"_s, u"p_project"_s},
                  [this](const QJsonObject& a, const Caller& c) {
                      return createInvoice(a, c);
                  }});
    m_procedures.insert(u"generate_recurring_invoice"_s,
                        Procedure{{u"p_template_id"_s, u"p_expected_next_generate_date"_s,
                                   u"p_new_next_generate_date"_s},
                                  {},
                                  [this](const QJsonObject& a, const Caller& c) {
                                      return generateRecurring(a, c);
                                  }});
    m_procedures.insert(u"reconcile_bank_transaction"_s,
                        Procedure{{u"p_transaction_id"_s, u"p_action"_s},
                                  {u"p_category"_s, u"p_invoice_id"_s},
                                  [this](const QJsonObject& a, const Caller& c) {
                                      return reconcileBankTransaction(a, c);
                                  }});
    m_procedures.insert(
        u"undo_bank_transaction"_s,
        Procedure{{u"p_transaction_id"_s}, {}, [this](const QJsonObject& a, const Caller& c) {
                      return undoBankTransaction(a, c);
                  }});
    m_procedures.insert(
        u"record_own_app_open"_s,
        Procedure{{u"p_platform"_s}, {}, [this](const QJsonObject& a, const Caller& c) {
                      return recordAppOpen(a, c);
                  }});
}

HttpResponse RpcService::handle(const HttpRequest& request, const QString& name,
                                const Caller& caller)
{
    // A blank POST body leaves this empty and counts as a call without arguments. Each registered
    // procedure requires at least one, so such a call ends in the 404 below.
    QJsonObject args;
    if (request.method == "POST") {
        if (!request.body.trimmed().isEmpty()) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                return RestService::errorResponse(PgError{400, u"PGRST102"_s,
                                                          u"Empty or invalid json"_s,
                                                          QJsonValue::Null, QJsonValue::Null});
            args = doc.object();
        }
    } else {
        // These procedures change data, so they are not callable with GET.
        return RestService::errorResponse(PgError{
            405, u"PGRST101"_s, u"Cannot use the GET method on RPC to call a volatile function."_s,
            QJsonValue::Null, QJsonValue::Null});
    }
    // The match looks at argument names only, as PostgREST does when it resolves a function: each
    // required name must be present and no unlisted name may appear. A null value still counts as
    // present, so the procedures check for nulls themselves.
    const auto it = m_procedures.constFind(name);
    bool matches = it != m_procedures.constEnd();
    if (matches) {
        for (const QString& r : it->required)
            matches = matches && args.contains(r);
        // Catches the surplus argument: record_own_app_open called with p_platform and p_extra is
        // not found, although p_platform alone would match.
        for (auto a = args.constBegin(); a != args.constEnd(); ++a)
            matches = matches && (it->required.contains(a.key()) || it->optional.contains(a.key()));
    }
    if (!matches) {
        // The reply names what was asked for, not what exists. Calling undo_bank_transaction with
        // p_transaction_id and p_action reports public.undo_bank_transaction(p_action,
        // p_transaction_id).
        QStringList keys = args.keys();
        std::sort(keys.begin(), keys.end());
        const QString signature = u"public."_s + name + u'(' + keys.join(u", ") + u')';
        return RestService::errorResponse(
            PgError{404, u"PGRST202"_s,
                    u"Could not find the function "_s + signature + u" in the schema cache",
                    QString(u"Searched for the function public."_s + name + u" with parameter"
                            + (keys.size() == 1 ? u""_s : u"s"_s) + u' ' + keys.join(u", ")
                            + u" or with a single unnamed json/jsonb parameter, but no matches "
                              u"were found in the schema cache."),
                    QJsonValue::Null});
    }
    // Must come before the user lookup and the procedure, which both rely on caller.userId.
    if (!caller.authenticated)
        return RestService::errorResponse(denied(name));
    // Every procedure writes; a deleted user's token, still unexpired, writes nothing.
    if (!RestService::userExists(*m_ctx.db, caller.userId))
        return RestService::errorResponse(RestService::missingUserError(
            name == u"record_own_app_open" ? u"app_opens"_s : u"invoices"_s, caller.userId));
    return it->run(args, caller);
}

HttpResponse RpcService::finishInvoice(Transaction& tx, const QString& userId, qint64 number,
                                       const QString& invoiceId)
{
    // Runs inside the caller's transaction, so the counter and the invoice are committed together.
    bumpNextInvoiceNumber(userId, number);
    // Reads through the same database object that made the insert, so the row is visible before
    // the commit.
    HttpResponse r = RestService::rowById(*m_ctx.db, m_ctx.spool, invoicesTable(), invoiceId);
    // A reply that cannot be kept is told before anything commits, never after.
    if (r.status != 200)
        return r;
    if (!tx.commit())
        return RestService::errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    return r;
}

std::optional<qint64> RpcService::numberFor(const QString& userId, qint64 requested)
{
    // Numbers start at 1, so a requested 0 or -5 is treated as 1.
    const qint64 n = std::max<qint64>(requested, 1);
    Statement taken =
        m_ctx.db->prepare(u"SELECT 1 FROM invoices WHERE user_id = ? AND invoice_number = ?"_s);
    taken.bind(1, userId);
    taken.bind(2, n);
    // No row means the number is free, and it is used even if it leaves a gap. With invoices 1 to
    // 9, a request for 12 gives 12, while a request for 5 gives 10.
    if (taken.step() != SQLITE_ROW)
        return n;
    // Taken: one past the highest, deleted invoices included, so numbers only run forward and
    // never fill a gap behind later invoices.
    Statement highest =
        m_ctx.db->prepare(u"SELECT max(invoice_number) FROM invoices WHERE user_id = ?"_s);
    highest.bind(1, userId);
    if (highest.step() != SQLITE_ROW)
        return n;
    // Adding one to the largest qint64 would be signed overflow, so this test has to precede the
    // addition.
    if (highest.integer(0) == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return highest.integer(0) + 1;
}

// Keeps the counter ahead of the numbers in use without ever moving it back.
void RpcService::bumpNextInvoiceNumber(const QString& userId, qint64 used)
{
    // The largest number has no next one; the counter stays where it is.
    if (used == std::numeric_limits<qint64>::max())
        return;
    // The last condition makes this a forward-only move. After invoice 7, a counter of 5 becomes
    // 8, while a counter of 10 matches no row and stays. A user without a settings row is likewise
    // left without one.
    Statement st =
        m_ctx.db->prepare(u"UPDATE user_settings SET next_invoice_number = ?, updated_at = ? "
                          "WHERE user_id = ? AND next_invoice_number <= ?"_s);
    st.bind(1, used + 1);
    st.bind(2, ValueCodec::nowTimestamp());
    st.bind(3, userId);
    st.bind(4, used);
    st.step();
}

// Creates an invoice under an id chosen by the client, which is what makes a repeated call
// recognisable. All argument checks come before the transaction, so a malformed call never opens
// one.
HttpResponse RpcService::createInvoice(const QJsonObject& args, const Caller& caller)
{
    SqlValue id, requested, clientId, clientName, status, date, paidAt, dueDate, terms, project;
    // Pairs each argument with the invoices column that decides its type and the variable that
    // receives it. p_line_items is left out because it is checked as JSON further down.
    const QList<std::tuple<QString, QString, SqlValue*>> fields{
        {u"p_invoice_id"_s, u"id"_s, &id},
        {u"p_requested_invoice_number"_s, u"invoice_number"_s, &requested},
        {u"p_client_id"_s, u"client_id"_s, &clientId},
        {u"p_client_name"_s, u"client_name"_s, &clientName},
        {u"p_status"_s, u"status"_s, &status},
        {u"p_date"_s, u"date"_s, &date},
        {u"p_paid_at"_s, u"paid_at"_s, &paidAt},
        {u"p_due_date"_s, u"due_date"_s, &dueDate},
        {u"p_payment_terms"_s, u"payment_terms"_s, &terms},
        {u"p_project"_s, u"project"_s, &project}};
    // The first argument that fails to convert, in the order of the list, decides the error.
    for (const auto& [arg, column, out] : fields) {
        if (auto e = convert(args, arg, column, out))
            return RestService::errorResponse(*e);
    }
    // A required argument may still arrive as null, as handle checks only that its name is there.
    // Client id, paid date, due date and project are not in this list and may be null.
    for (const SqlValue* v : {&id, &requested, &clientName, &status, &date, &terms}) {
        if (std::holds_alternative<std::monostate>(*v))
            return RestService::errorResponse(raise(
                u"invoice id, number, client name, status, date and payment terms are required"_s));
    }
    const QJsonValue lines = args.value(u"p_line_items"_s);
    if (!validLineItems(lines))
        return RestService::errorResponse(
            raise(u"p_line_items must be an array of objects with id, description and amount"_s));
    // std::get throws when the variant holds another type, so this has to follow the null check
    // above.
    const QString invoiceId = std::get<QString>(id);

    // Opened before the lookups so that the duplicate check, the choice of number and the insert
    // form one unit.
    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return RestService::errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    // handle asked the same before the transaction began; asking again inside it covers a user
    // deleted in between.
    if (!RestService::userExists(*m_ctx.db, caller.userId))
        return RestService::errorResponse(
            RestService::missingUserError(invoicesTable(), caller.userId));
    // Searches by id alone, across all users and deleted invoices too, because the primary key is
    // just as wide.
    Statement existing = m_ctx.db->prepare(u"SELECT user_id FROM invoices WHERE id = ?"_s);
    existing.bind(1, invoiceId);
    if (existing.step() == SQLITE_ROW) {
        // An id held by another user is answered like a primary key conflict, without returning
        // that user's row.
        if (existing.text(0) != caller.userId)
            return RestService::errorResponse(
                RestService::constraintError(invoicesTable(), SQLITE_CONSTRAINT_PRIMARYKEY,
                                             u"Key (id)=("_s + invoiceId + u") already exists."));
        // A repeated call after a lost reply: the invoice keeps the number it was given.
        HttpResponse r = RestService::rowById(*m_ctx.db, m_ctx.spool, invoicesTable(), invoiceId);
        tx.commit();
        return r;
    }
    // Nothing in the table makes a user's invoice numbers unique, so this has to stay in the same
    // transaction as the insert.
    const std::optional<qint64> number = numberFor(caller.userId, std::get<qint64>(requested));
    if (!number)
        return outOfRange();
    const InvoiceFields invoice{.clientId = clientId,
                                .clientName = clientName,
                                .lines = lines.toArray(),
                                .status = status,
                                .date = date,
                                .paidAt = paidAt,
                                .dueDate = dueDate,
                                .terms = terms,
                                .project = project,
                                .updatedAt = ValueCodec::nowTimestamp()};
    if (auto refused = insertInvoice(*m_ctx.db, invoiceId, caller.userId, *number, invoice))
        return *refused;
    return finishInvoice(tx, caller.userId, *number, invoiceId);
}

// Makes one invoice from a recurring template and moves the template to its next date in the same
// transaction. An empty array with status 200 means nothing was generated: the template is
// missing, deleted, inactive or another user's, or its date is not the expected one.
HttpResponse RpcService::generateRecurring(const QJsonObject& args, const Caller& caller)
{
    // These arguments fill no invoices column, so columns are made up on the spot to tell fromJson
    // which type to expect.
    const Column uuidColumn{u"p_template_id"_s, ColumnType::Uuid, true, ColumnDefault::None};
    const Column timeColumn{u"date"_s, ColumnType::Timestamptz, true, ColumnDefault::None};
    const ValueCodec::Outcome templateId =
        ValueCodec::fromJson(uuidColumn, args.value(u"p_template_id"_s));
    const ValueCodec::Outcome expected =
        ValueCodec::fromJson(timeColumn, args.value(u"p_expected_next_generate_date"_s));
    const ValueCodec::Outcome next =
        ValueCodec::fromJson(timeColumn, args.value(u"p_new_next_generate_date"_s));
    for (const ValueCodec::Outcome* o : {&templateId, &expected, &next}) {
        if (!o->ok)
            return RestService::errorResponse(
                PgError{400, o->sqlState, o->message, QJsonValue::Null, QJsonValue::Null});
        if (std::holds_alternative<std::monostate>(o->value))
            return RestService::errorResponse(raise(u"every argument is required"_s));
    }

    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return RestService::errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    // The reads below go by position, counted from 0: next_generate_date is 5, is_active 6 and
    // auto_send 7. A column added in the middle would shift them.
    Statement t = m_ctx.db->prepare(
        u"SELECT client_id, client_name, line_items, payment_terms, project, next_generate_date, "
        "is_active, auto_send FROM recurring_invoices WHERE id = ? AND user_id = ? "
        "AND deleted_at IS NULL"_s);
    t.bind(1, std::get<QString>(templateId.value));
    t.bind(2, caller.userId);
    if (t.step() != SQLITE_ROW || t.integer(6) == 0)
        return HttpResponse::json(200, "[]");
    // Compare-and-set on the date the caller expects, at whole seconds (the wire's resolution):
    // another device or an earlier call that already generated this period gets no row.
    const auto held = ValueCodec::timestampMicros(t.text(5));
    const auto wanted = ValueCodec::timestampMicros(std::get<QString>(expected.value));
    // Times of 10.2 and 10.9 seconds both floor to 10 and count as equal, while 10.9 and 11.0 do
    // not. A stored or expected date that cannot be read generates nothing.
    if (!held || !wanted || floorSeconds(*held) != floorSeconds(*wanted))
        return HttpResponse::json(200, "[]");
    const SqlValue clientId = t.value(0);
    const QString clientName = t.text(1);
    const QString terms = t.text(3);
    const SqlValue project = t.value(4);
    const bool autoSend = t.integer(7) != 0;
    QJsonArray lines;
    // The template keeps its lines as JSON text, so they are parsed here. Text that holds no valid
    // array of items gives an invoice with an empty list.
    const QJsonValue parsed = QJsonDocument::fromJson(t.text(2).toUtf8()).array();
    if (validLineItems(parsed)) {
        for (const QJsonValue& line : parsed.toArray()) {
            QJsonObject o = line.toObject();
            o.insert(u"id"_s, ValueCodec::randomUuid()); // each invoice gets lines of its own
            lines.append(o);
        }
    }

    // Starting point for a user who has no settings row yet.
    qint64 from = 1;
    Statement settings =
        m_ctx.db->prepare(u"SELECT next_invoice_number FROM user_settings WHERE user_id = ?"_s);
    settings.bind(1, caller.userId);
    if (settings.step() == SQLITE_ROW)
        from = settings.integer(0);
    // The counter is only a suggestion. If it says 7 but 7 is taken and the highest invoice is 9,
    // the invoice gets 10 and finishInvoice moves the counter to 11.
    const std::optional<qint64> number = numberFor(caller.userId, from);
    if (!number)
        return outOfRange();
    const QString invoiceId = ValueCodec::randomUuid();
    const QString now = ValueCodec::nowTimestamp();
    const qint64 nowMicros = ValueCodec::timestampMicros(now).value_or(0);
    const QString due = dueDateFor(terms, nowMicros);
    // The invoice is dated at the moment of generation, not at the template's scheduled date, and
    // a due date is counted from that same moment.
    const InvoiceFields invoice{.clientId = clientId,
                                .clientName = clientName,
                                .lines = lines,
                                .status = autoSend ? u"Sent"_s : u"Draft"_s,
                                .date = now,
                                .paidAt = std::monostate{},
                                .dueDate =
                                    due.isEmpty() ? SqlValue(std::monostate{}) : SqlValue(due),
                                .terms = terms,
                                .project = project,
                                .updatedAt = now};
    if (auto refused = insertInvoice(*m_ctx.db, invoiceId, caller.userId, *number, invoice))
        return *refused;
    // Has to run before finishInvoice commits. Once the stored date has moved to another second, a
    // repeat of this call no longer matches its expected date and generates nothing.
    Statement move = m_ctx.db->prepare(
        u"UPDATE recurring_invoices SET next_generate_date = ?, last_generated_date = ?, "
        "updated_at = ? WHERE id = ? AND user_id = ?"_s);
    move.bind(1, std::get<QString>(next.value));
    move.bind(2, now);
    move.bind(3, now);
    move.bind(4, std::get<QString>(templateId.value));
    move.bind(5, caller.userId);
    move.step();
    return finishInvoice(tx, caller.userId, *number, invoiceId);
}

// Adds a row on every call; app_opens has no key, so repeated opens are all kept.
HttpResponse RpcService::recordAppOpen(const QJsonObject& args, const Caller& caller)
{
    const QJsonValue platform = args.value(u"p_platform"_s);
    // The length is counted in UTF-16 units, as QString does: 64 passes and 65 is refused.
    if (!platform.isString() || platform.toString().isEmpty() || platform.toString().size() > 64)
        return RestService::errorResponse(raise(u"p_platform must be a short text"_s));
    Transaction tx(*m_ctx.db, true);
    if (!tx.isOpen())
        return RestService::errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    Statement st = m_ctx.db->prepare(
        u"INSERT INTO app_opens (user_id, platform, opened_at) VALUES (?, ?, ?)"_s);
    st.bind(1, caller.userId);
    st.bind(2, platform.toString());
    st.bind(3, ValueCodec::nowTimestamp());
    if (st.step() != SQLITE_DONE)
        return RestService::errorResponse(RestRequest::writeFailure(st.extendedError()));
    if (!tx.commit())
        return RestService::errorResponse(RestRequest::writeFailure(m_ctx.db->failure()));
    return HttpResponse::empty(204);
}
