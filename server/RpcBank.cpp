// The two procedures of the reconcile inbox. Each acts on one statement line of the caller's,
// in one transaction: reconciling only a pending line, undoing only a handled one. A second call
// for the same line (a double click, a lost reply sent again) is refused and changes nothing.
#include "RpcService.h"

#include "PostgrestQuery.h"
#include "RestRequest.h"
#include "RestService.h"
#include "ValueCodec.h"

#include <sqlite3.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// P0001 is the code PostgreSQL gives an exception raised by a procedure, and PostgREST answers it
// with status 400, so clients see these refusals as they would a database function's.
PgError refused(const QString& message)
{
    return PgError{400, u"P0001"_s, message, QJsonValue::Null, QJsonValue::Null};
}

HttpResponse refusal(const QString& message)
{
    return RestService::errorResponse(refused(message));
}

// Takes its reply from the connection's failure, so it is called directly after the step or commit
// that failed, before another statement runs on the connection.
HttpResponse internal(Database& db)
{
    return RestService::errorResponse(RestRequest::writeFailure(db.failure()));
}

std::optional<QString> uuidArg(const QJsonObject& args, const QString& name)
{
    // An argument that is absent, null or not a string gives the same empty result as a malformed
    // uuid, so callers need one check only.
    const QJsonValue v = args.value(name);
    return v.isString() ? ValueCodec::normalizeUuid(v.toString()) : std::nullopt;
}

bool isExpenseCategory(const QString& text)
{
    static const QStringList categories{u"Software & Subscriptions"_s,
                                        u"Equipment"_s,
                                        u"Travel"_s,
                                        u"Office Supplies"_s,
                                        u"Marketing"_s,
                                        u"Professional Services"_s,
                                        u"Utilities"_s,
                                        u"Insurance"_s,
                                        u"Other"_s};
    // The match is exact, case included: "Travel" passes and "travel" does not.
    return categories.contains(text);
}

// A statement day as a moment: midday UTC, which is that day in every UK-ish time zone.
QString middayOf(const QString& day)
{
    // Text that does not normalize as a timestamp gives an empty string; no error is reported from
    // here.
    return ValueCodec::normalizeTimestamp(QString(day + u"T12:00:00Z")).value_or(QString());
}

// A copy of the row as it stood when the step began. The later updates do not change it, so both
// procedures can go on reading the old values from it.
struct Line
{
    QString id;
    QString date;
    QString description;
    QString merchant;
    // Negative for money out and positive for money in; the reconcile actions depend on the sign.
    double amount = 0.0;
    QString status;
    // At most one of expenseId and invoiceId is set by a reconcile; undo takes an empty one to
    // mean that there is nothing of that kind to reverse.
    QString expenseId;
    QString invoiceId;
    // The invoice's status before it was matched. "Paid" here tells undo that the match did not
    // pay the invoice.
    QString previousStatus;
    QString previousPaidAt;
};

std::optional<Line> findLine(Database& db, const QString& id, const QString& userId)
{
    // The user is part of the condition, so another user's line looks the same as one that does
    // not exist, and the reply does not reveal which it was.
    Statement st = db.prepare(
        u"SELECT id, date, description, merchant, amount, status, expense_id, invoice_id, "
        "invoice_previous_status, invoice_previous_paid_at FROM bank_transactions "
        "WHERE id = ? AND user_id = ?"_s);
    st.bind(1, id);
    st.bind(2, userId);
    if (st.step() != SQLITE_ROW)
        return std::nullopt;
    // Filled by position: the fields of Line, the columns of the SELECT and these indexes must
    // keep one order. Columns count from 0, while the bound parameters above count from 1.
    return Line{st.text(0), st.text(1), st.text(2), st.text(3), st.real(4),
                st.text(5), st.text(6), st.text(7), st.text(8), st.text(9)};
}

bool isHandled(const QString& status)
{
    // Every other status counts as not handled, so it may be reconciled and cannot be undone.
    return status == u"reconciled" || status == u"ignored";
}

// One step on one of the caller's lines, in a write transaction of its own. It runs only on a
// line in the state the step starts from: pending for a reconcile, handled for an undo.
class LineStep final
{
public:
    // The transaction is opened before the line is looked up, so the check of its state and the
    // changes that follow belong to one transaction. Callers must ask refused() before anything
    // else.
    LineStep(Database& db, SpoolBudget* spool, const QString& id, const QString& userId,
             bool undoing)
        : m_db(db)
        , m_spool(spool)
        , m_tx(db, true)
        , m_id(id)
        , m_found(open(userId, undoing))
    {}

    // The reply that refuses the step, or null when it may run.
    const HttpResponse* refused() const { return std::get_if<HttpResponse>(&m_found); }
    // Only valid when refused() gave null; on a refused step std::get throws.
    const Line& line() const { return std::get<Line>(m_found); }
    const QString& now() const { return m_now; }

    // A step ends with the line's own update; the reply is the line as it now stands, once the
    // whole step holds.
    HttpResponse finish(Statement& lineUpdate)
    {
        // Called last, after any expense or invoice change, because it commits. A failure here
        // returns before the commit, so those changes are not committed without the line's.
        if (lineUpdate.step() != SQLITE_DONE)
            return internal(m_db);
        // Read back inside the transaction, after the update, so the reply shows the new values.
        // It comes before the commit because a row that cannot be kept for the reply must still be
        // able to stop the write.
        HttpResponse reply =
            RestService::rowById(m_db, m_spool, *Schema::find(u"bank_transactions"), m_id);
        if (reply.status != 200)
            return reply; // the line could not be kept for the reply: nothing is written
        if (!m_tx.commit())
            return internal(m_db);
        return reply;
    }

private:
    std::variant<Line, HttpResponse> open(const QString& userId, bool undoing)
    {
        // A transaction that did not open is answered as a database failure, before the line is
        // read.
        if (!m_tx.isOpen())
            return internal(m_db);
        const std::optional<Line> line = findLine(m_db, m_id, userId);
        if (!line)
            return refusal(u"no such bank transaction"_s);
        // One comparison serves both directions. Reconciling an ignored line compares true with
        // false and is refused; undoing that same line compares true with true and goes on;
        // undoing a pending one compares false with true and is refused.
        if (isHandled(line->status) != undoing)
            return refusal(undoing ? u"bank transaction is not reconciled"_s
                                   : u"bank transaction already reconciled"_s);
        return *line;
    }

    Database& m_db;
    SpoolBudget* m_spool;
    Transaction m_tx;
    QString m_id;
    // The order of these members matters: the initializer of m_found calls open(), which uses
    // m_db, m_tx and m_id, so they must be declared above it.
    std::variant<Line, HttpResponse> m_found;
    // Fixed once per step, so all the rows a step stamps carry the same moment.
    QString m_now = ValueCodec::nowTimestamp();
};

} // namespace

HttpResponse RpcService::reconcileBankTransaction(const QJsonObject& args, const Caller& caller)
{
    Database& db = *m_ctx.db;
    // The arguments are checked before LineStep opens its write transaction, so a malformed call
    // is refused without one.
    const std::optional<QString> id = uuidArg(args, u"p_transaction_id"_s);
    if (!id)
        return refusal(u"p_transaction_id must be a uuid"_s);
    const QString action = args.value(u"p_action"_s).toString();
    const QJsonValue categoryArg = args.value(u"p_category"_s);
    // A category that is not a string becomes empty, which is not in the list; the expense action
    // then refuses it, and the other actions do not look at it.
    const QString category = categoryArg.isString() ? categoryArg.toString() : QString();
    std::optional<QString> invoiceId;
    if (action == u"expense") {
        if (!isExpenseCategory(category))
            return refusal(u"p_category must be an expense category"_s);
    } else if (action == u"invoice") {
        invoiceId = uuidArg(args, u"p_invoice_id"_s);
        if (!invoiceId)
            return refusal(u"p_invoice_id must be a uuid"_s);
    } else if (action != u"other_business_income" && action != u"ignore") {
        // Past this point the action is one of four known words, which is why the last branch
        // below can take "ignore" without testing for it.
        return refusal(u"unknown action"_s);
    }

    LineStep step(db, m_ctx.spool, *id, caller.userId, false);
    // Every return from here until finish() leaves without a commit.
    if (const HttpResponse* refused = step.refused())
        return *refused;
    const Line& line = step.line();

    QString outcome;
    // These start with no value and each branch sets just its own. The final update writes all of
    // them, so a line keeps no link or income kind that its action did not give it.
    SqlValue expenseId = std::monostate{};
    SqlValue matchedInvoice = std::monostate{};
    SqlValue incomeKind = std::monostate{};
    SqlValue previousStatus = std::monostate{};
    SqlValue previousPaidAt = std::monostate{};
    QString status = u"reconciled"_s;
    if (action == u"expense") {
        // A line of exactly zero is refused here and by both money-in actions, which leaves only
        // "ignore" for it.
        if (line.amount >= 0)
            return refusal(u"only money out files as an expense"_s);
        const QString newId = ValueCodec::randomUuid();
        Statement ins =
            db.prepare(u"INSERT INTO expenses (id, user_id, title, amount, category, date, notes, "
                       "receipt_path, is_business_expense, updated_at, deleted_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, NULL, 1, ?, NULL)"_s);
        ins.bind(1, newId);
        ins.bind(2, caller.userId);
        // The merchant makes the title when there is one; the full description is kept in the
        // notes either way.
        ins.bind(3, line.merchant.isEmpty() ? line.description : line.merchant);
        // Expenses are stored as positive amounts: a line of -12.50 becomes an expense of 12.50.
        ins.bind(4, std::fabs(line.amount));
        ins.bind(5, category);
        ins.bind(6, middayOf(line.date));
        ins.bind(7, u"From bank statement: "_s + line.description);
        ins.bind(8, step.now());
        if (ins.step() != SQLITE_DONE)
            return internal(db);
        // Stored on the line so that undo can find the expense again.
        expenseId = newId;
        outcome = u"Expense · "_s + category;
    } else if (action == u"invoice") {
        if (line.amount <= 0)
            return refusal(u"only money in pays an invoice"_s);
        // Another user's invoice and a deleted one both give no row, and so the same refusal as an
        // unknown id.
        Statement inv = db.prepare(u"SELECT status, paid_at, invoice_number FROM invoices "
                                   "WHERE id = ? AND user_id = ? AND deleted_at IS NULL"_s);
        inv.bind(1, *invoiceId);
        inv.bind(2, caller.userId);
        if (inv.step() != SQLITE_ROW)
            return refusal(u"no such invoice"_s);
        const bool alreadyPaid = inv.text(0) == u"Paid";
        // Read before the update below sets the invoice to Paid; undo needs the earlier status to
        // put it back.
        previousStatus = inv.text(0);
        // The first ten characters are the date part of an ISO timestamp. An invoice with no
        // payment date leaves the value unset.
        if (!inv.isNull(1))
            previousPaidAt = inv.text(1).left(10);
        const qint64 number = inv.integer(2);
        if (alreadyPaid) {
            // An invoice marked paid by hand: the line only records its payment, once.
            Statement tied = db.prepare(u"SELECT 1 FROM bank_transactions WHERE invoice_id = ? "
                                        "AND user_id = ? AND status = 'reconciled'"_s);
            tied.bind(1, *invoiceId);
            tied.bind(2, caller.userId);
            // One reconciled line is enough to refuse, so a second payment cannot be tied to an
            // invoice already paid.
            if (tied.step() == SQLITE_ROW)
                return refusal(u"invoice already matched to a bank transaction"_s);
        } else {
            Statement pay = db.prepare(u"UPDATE invoices SET status = 'Paid', paid_at = ?, "
                                       "updated_at = ? WHERE id = ? AND user_id = ?"_s);
            // The invoice is dated by the day on the statement, not by the moment of the call,
            // which goes into updated_at instead.
            pay.bind(1, middayOf(line.date));
            pay.bind(2, step.now());
            pay.bind(3, *invoiceId);
            pay.bind(4, caller.userId);
            if (pay.step() != SQLITE_DONE)
                return internal(db);
        }
        // The line is the invoice's payment, which the invoice itself counts as income: it
        // gets no income kind of its own.
        matchedInvoice = *invoiceId;
        // Padded to at least three digits and never cut: 7 reads "Paid INV #007" and 1234 reads
        // "Paid INV #1234".
        outcome = u"Paid INV #"_s + QString::number(number).rightJustified(3, u'0');
    } else if (action == u"other_business_income") {
        if (line.amount <= 0)
            return refusal(u"only money in is income"_s);
        incomeKind = u"other_business_income"_s;
        outcome = u"Other income"_s;
    } else {
        // Changes no other table; the status alone makes the line handled, so an ignored line can
        // be undone like a reconciled one.
        status = u"ignored"_s;
        outcome = u"Ignored"_s;
    }

    Statement up = db.prepare(
        u"UPDATE bank_transactions SET status = ?, outcome = ?, expense_id = ?, invoice_id = ?, "
        "income_kind = ?, invoice_previous_status = ?, invoice_previous_paid_at = ? "
        "WHERE id = ? AND user_id = ?"_s);
    // In the order of the placeholders above: seven columns to set, then the id and user of the
    // condition. A column added to one must be added at the same place in the other.
    const QList<SqlValue> values{status,         outcome,    expenseId,
                                 matchedInvoice, incomeKind, previousStatus,
                                 previousPaidAt, *id,        caller.userId};
    for (int i = 0; i < values.size(); ++i)
        up.bind(i + 1, values.at(i));
    return step.finish(up);
}

HttpResponse RpcService::undoBankTransaction(const QJsonObject& args, const Caller& caller)
{
    Database& db = *m_ctx.db;
    const std::optional<QString> id = uuidArg(args, u"p_transaction_id"_s);
    if (!id)
        return refusal(u"p_transaction_id must be a uuid"_s);
    LineStep step(db, m_ctx.spool, *id, caller.userId, true);
    if (const HttpResponse* refused = step.refused())
        return *refused;
    const Line& line = step.line();

    // A line that was ignored or filed as other income has neither link, so both blocks are passed
    // over and only the line's own update runs.
    if (!line.expenseId.isEmpty()) {
        // A tombstone, so every device's next sync drops the expense.
        Statement del = db.prepare(u"UPDATE expenses SET deleted_at = ?, updated_at = ? "
                                   "WHERE id = ? AND user_id = ? AND deleted_at IS NULL"_s);
        del.bind(1, step.now());
        del.bind(2, step.now());
        del.bind(3, line.expenseId);
        del.bind(4, caller.userId);
        // An expense the user has already deleted matches no row, yet the step still ends in
        // SQLITE_DONE. It keeps its first deletion time and the undo goes on.
        if (del.step() != SQLITE_DONE)
            return internal(db);
    }
    // A line tied to an invoice that was paid before the match leaves the invoice as it is.
    if (!line.invoiceId.isEmpty() && line.previousStatus != u"Paid") {
        static const QStringList statuses{u"Sent"_s, u"Draft"_s, u"Overdue"_s};
        // Only these three statuses are put back: "Overdue" returns as "Overdue", while an empty
        // or unlisted one becomes "Sent".
        const QString previous =
            statuses.contains(line.previousStatus) ? line.previousStatus : u"Sent"_s;
        Statement back = db.prepare(u"UPDATE invoices SET status = ?, paid_at = NULL, "
                                    "updated_at = ? WHERE id = ? AND user_id = ?"_s);
        back.bind(1, previous);
        back.bind(2, step.now());
        back.bind(3, line.invoiceId);
        back.bind(4, caller.userId);
        if (back.step() != SQLITE_DONE)
            return internal(db);
    }
    // Clearing the links along with the status makes the line as it was before the reconcile. It
    // can be filed again in another way, and a second undo finds it pending and is refused.
    Statement up = db.prepare(
        u"UPDATE bank_transactions SET status = 'pending', outcome = NULL, expense_id = NULL, "
        "invoice_id = NULL, income_kind = NULL, invoice_previous_status = NULL, "
        "invoice_previous_paid_at = NULL WHERE id = ? AND user_id = ?"_s);
    up.bind(1, *id);
    up.bind(2, caller.userId);
    return step.finish(up);
}
