/*
 * Keeps one user's bank statement lines in memory, in step with a backend table. A load reads the
 * whole table, an import parses CSV text, inserts it in batches and loads again, and a reconcile
 * or undo runs a backend procedure and then reads back just its line. These are coroutines on
 * shared members, so they note m_generation before waiting and give up when configure has moved it
 * on, while a QPointer tells whether the store still exists. The changed signal announces a change
 * to the whole, lineChanged one to a single line. A free function at the end turns the lines into
 * MoneyStatementLine values, checked against the invoices that exist.
 */
#include "stores/BankFeedStore.h"

#include "backend/BankTransactionRow.h"
#include "backend/SupabaseManager.h"
#include "models/OffThread.h"
#include "models/Uuid.h"
#include "stores/MacLedger.h"
#include "stores/StatementCSV.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The list is taken by value, so sorting leaves the caller's order alone. The sort is stable
// because lines carry only a day: those of the same day keep the order they came in.
QList<BankTransaction> newestFirst(QList<BankTransaction> lines)
{
    std::stable_sort(
        lines.begin(), lines.end(),
        [](const BankTransaction& a, const BankTransaction& b) { return a.date > b.date; });
    return lines;
}

// A status this code does not know becomes pending, so such a line shows up among those still to
// be handled instead of passing for done.
BankTransaction::Status statusFromText(const QString& text)
{
    if (text == u"reconciled")
        return BankTransaction::Status::reconciled;
    if (text == u"ignored")
        return BankTransaction::Status::ignored;
    return BankTransaction::Status::pending;
}

// The rows an insert reply names: the lines the backend did not already hold.
std::optional<int> insertedCount(const QByteArray& body)
{
    // An empty array is a proper answer of 0 new rows. Nothing is returned only when the body is
    // not a JSON array, and importCSV treats that as a failed request.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return int(doc.array().size());
}

} // namespace

BankFeedStore::BankFeedStore(const Clock& clock, const QTimeZone& zone, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_zone(zone)
{}

BankFeedStore::~BankFeedStore() = default;

QList<BankTransaction> BankFeedStore::pending() const
{
    QList<BankTransaction> lines;
    for (const BankTransaction& t : m_transactions) {
        if (t.status == BankTransaction::Status::pending)
            lines.append(t);
    }
    return newestFirst(std::move(lines));
}

QList<BankTransaction> BankFeedStore::handled() const
{
    QList<BankTransaction> lines;
    for (const BankTransaction& t : m_transactions) {
        if (t.status != BankTransaction::Status::pending)
            lines.append(t);
    }
    return newestFirst(std::move(lines));
}

int BankFeedStore::pendingCount() const
{
    return int(
        std::count_if(m_transactions.cbegin(), m_transactions.cend(), [](const BankTransaction& t) {
            return t.status == BankTransaction::Status::pending;
        }));
}

// Being told the same user again changes nothing, so loaded lines survive a repeated call. Another
// user, or none, empties the store; no load is started here.
void BankFeedStore::configure(const std::optional<QUuid>& userId)
{
    if (userId == m_userId)
        return;
    // Work still waiting for the former user compares its noted number with this one and drops its
    // result, so it cannot fill the new user's list.
    ++m_generation;
    m_userId = userId;
    m_transactions.clear();
    m_errorMessage.reset();
    m_lastImportSummary.reset();
    m_loaded = false;
    m_loadFailed = false;
    m_progress.reset();
    m_busy.clear();
    Q_EMIT changed();
}

// A message set here takes the place of the last import's summary, so an old success is not shown
// beside a new error.
void BankFeedStore::setErrorMessage(const QString& message)
{
    m_errorMessage = message;
    m_lastImportSummary.reset();
    Q_EMIT changed();
}

// An empty value means that no import is sending rows.
void BankFeedStore::setProgress(std::optional<Progress> progress)
{
    m_progress = progress;
    Q_EMIT changed();
}

QCoro::Task<> BankFeedStore::loadFromCloud()
{
    co_await reload();
}

// Does nothing unless the last load failed and no reload is under way. The task is not awaited: a
// QCoro task starts running when it is called.
void BankFeedStore::retryFailedLoad()
{
    if (!m_loadFailed || m_reloading)
        return;
    loadFromCloud();
}

QCoro::Task<bool> BankFeedStore::reload()
{
    // With nobody signed in there is nothing to fetch, so the store counts as loaded and the call
    // succeeds.
    if (!m_userId) {
        m_loaded = true;
        Q_EMIT changed();
        co_return true;
    }
    const quint64 generation = m_generation;
    QPointer<BankFeedStore> self(this);
    // Every line, read whole in pages: one read is capped, and a waiting line past the cap
    // could never be reached, nor counted.
    const Date now = m_clock.now();
    m_reloading = true;
    BackendResult<QList<BankTransactionRow>> rows =
        co_await SupabaseManager::fetchAll<BankTransactionRow>(QString::fromUtf16(table),
                                                               BankTransactionRow::fetchQuery());
    // This test comes before any member is touched, since the store may have been destroyed during
    // the wait.
    if (!self)
        co_return false;
    // Cleared ahead of the generation test: a reload overtaken by a change of user would otherwise
    // leave the flag set and block retryFailedLoad.
    m_reloading = false;
    if (generation != m_generation)
        co_return false;
    // On failure the lines already held stay as they are; only the flag and the message change.
    if (!rows) {
        m_loadFailed = true;
        m_errorMessage = loadFailedText();
        Q_EMIT changed();
        co_return false;
    }
    QList<BankTransaction> lines;
    QSet<QUuid> seen;
    lines.reserve(rows->size());
    for (const BankTransactionRow& row : std::as_const(*rows)) {
        // A row that moved between two pages is shown once.
        if (!seen.contains(row.id)) {
            seen.insert(row.id);
            lines.append(fromRow(row, now, m_zone));
        }
    }
    m_loaded = true;
    m_loadFailed = false;
    m_transactions = std::move(lines);
    // Success wipes an earlier error, so a caller with a failure of its own to report has to set
    // its message after the reload, as importCSV does.
    m_errorMessage.reset();
    Q_EMIT changed();
    co_return true;
}

// The text is taken by value so that the coroutine owns it across its waits. A parse error is
// reported ahead of a missing sign-in, so a bad file is named as such even when nobody is signed
// in.
QCoro::Task<> BankFeedStore::importCSV(QString text)
{
    const quint64 generation = m_generation;
    // Every wait below may outlive the store (a closed window): nothing runs on after it.
    QPointer<BankFeedStore> self(this);
    // This import's outcome, a summary or a failure, replaces the last one's; every way out
    // below announces the change.
    m_lastImportSummary.reset();
    StatementCSV::Context context;
    context.zone = m_zone;
    // The year is the one in the statement's own zone, less 80: in 2030 this gives 1950.
    context.twoDigitYearStart = m_clock.now().toDateTime().toTimeZone(m_zone).date().year() - 80;
    StatementCSV::Result parsed;
    if (text.size() < offThreadParseSize) {
        parsed = StatementCSV::parse(text, context);
    } else {
        // A long statement reads off the main thread, so the window stays responsive. The job
        // is named: a lambda made inside the co_await expression is miscompiled by GCC 12.
        auto read = [text = std::move(text), context] {
            return StatementCSV::parse(text, context);
        };
        parsed = co_await runOffThread(this, std::move(read));
    }
    // The user changed while the text was being read, so the lines must not go into the new user's
    // table.
    if (generation != m_generation)
        co_return;
    if (parsed.error) {
        m_errorMessage = parsed.error;
        Q_EMIT changed();
        co_return;
    }
    if (!m_userId) {
        m_errorMessage = signInText();
        Q_EMIT changed();
        co_return;
    }
    m_errorMessage.reset();

    const int total = int(parsed.rows.size());
    // The pair user_id and tx_key decides what a duplicate is, so two users can each hold a line
    // with the same key. Only tx_key is asked back, which is enough to count the new rows.
    const QString path = u"/rest/v1/"_s + QString::fromUtf16(table) + u"?columns="
                         + NewBankTransactionRow::columns()
                         + u"&on_conflict=user_id,tx_key&select=tx_key";
    int sent = 0;
    int newCount = 0;
    bool failed = false;
    setProgress(Progress{0, total});
    // If a batch held 500 rows, 1200 rows would go out as 500, 500 and 200. The batches run one
    // after another, so sent always marks an unbroken stretch from the start.
    while (sent < total) {
        QList<NewBankTransactionRow> batch;
        const int end = std::min(total, sent + insertBatchSize);
        batch.reserve(end - sent);
        for (int i = sent; i < end; ++i) {
            const StatementCSV::Row& line = parsed.rows.at(i);
            // m_userId was tested above, and configure moves the generation whenever it changes
            // it, so it still holds the same user in every round. The day is written in m_zone,
            // the zone fromRow reads it back in.
            batch.append(NewBankTransactionRow{*m_userId, line.key, dayText(line.date, m_zone),
                                               line.description, line.merchant, line.amount});
        }
        const BackendResult<QByteArray> body = SupabaseManager::encodeRows(batch);
        std::optional<QNetworkRequest> request = SupabaseManager::makeRequest(path);
        // A batch that cannot be encoded, or a request that cannot be built, ends the import like
        // a refused one, so the clean-up below runs for it too.
        if (!body || !request) {
            failed = true;
            break;
        }
        // Only the lines the table did not hold come back, which is what the summary counts.
        request->setRawHeader("Prefer", "resolution=ignore-duplicates,return=representation");
        const SupabaseManager::HttpReply reply =
            co_await SupabaseManager::send(*request, "POST", *body);
        if (!self || generation != m_generation)
            co_return;
        // An accepted reply with an unreadable body is a failure as well, since the number of new
        // lines is then unknown. A count of 0 is not: the batch held only known lines.
        const std::optional<int> inserted =
            reply.accepted() ? insertedCount(reply.body) : std::nullopt;
        if (!inserted) {
            failed = true;
            break;
        }
        newCount += *inserted;
        // Moves on only once a batch is confirmed, so after a failure it tells whether any earlier
        // batch was stored.
        sent = end;
        setProgress(Progress{sent, total});
    }
    setProgress(std::nullopt);
    if (failed) {
        // Lines of earlier requests are in the table: show them, and still say it failed.
        if (sent > 0)
            co_await reload();
        if (!self || generation != m_generation)
            co_return;
        // Set after the reload, because a successful reload clears m_errorMessage.
        m_errorMessage = saveFailedText();
        Q_EMIT changed();
        co_return;
    }
    // A failed reload keeps its own message; the summary still says what the import did.
    co_await reload();
    if (!self || generation != m_generation)
        co_return;
    // What the backend did not insert, it already held: 30 rows with 12 new leave 18 skipped.
    m_lastImportSummary = summaryText(newCount, total - newCount);
    Q_EMIT changed();
}

QCoro::Task<bool> BankFeedStore::reconcile(QUuid id, QString action,
                                           std::optional<QString> category,
                                           std::optional<QUuid> invoiceID)
{
    // The optional arguments are left out of the object when absent, not sent as null.
    QJsonObject args{{u"p_transaction_id"_s, Uuid::toText(id)}, {u"p_action"_s, action}};
    if (category)
        args.insert(u"p_category"_s, *category);
    if (invoiceID)
        args.insert(u"p_invoice_id"_s, Uuid::toText(*invoiceID));
    co_return co_await runProcedure(id, u"reconcile_bank_transaction"_s,
                                    QJsonDocument(args).toJson(QJsonDocument::Compact),
                                    reconcileFailedText());
}

QCoro::Task<bool> BankFeedStore::undoReconciliation(QUuid id)
{
    const QJsonObject args{{u"p_transaction_id"_s, Uuid::toText(id)}};
    co_return co_await runProcedure(id, u"undo_bank_transaction"_s,
                                    QJsonDocument(args).toJson(QJsonDocument::Compact),
                                    undoFailedText());
}

// Shared by reconcile and undoReconciliation. The result tells whether the backend accepted the
// procedure, not whether the line could be read again afterwards.
QCoro::Task<bool> BankFeedStore::runProcedure(QUuid id, QString function, QByteArray body,
                                              QString failureText)
{
    // One action at a time for each line; a second one is turned down without a message. Other
    // lines are not held up.
    if (m_busy.contains(id))
        co_return false;
    const quint64 generation = m_generation;
    QPointer<BankFeedStore> self(this);
    m_busy.insert(id);
    Q_EMIT lineChanged(id);
    const BackendStatus status = co_await SupabaseManager::rawMutate(
        u"POST"_s, u"rpc/"_s + function, body, u"return=representation"_s);
    // The id is not removed here after a change of user: configure has emptied m_busy, and an
    // entry found now would belong to newer work.
    if (!self || generation != m_generation)
        co_return false;
    m_busy.remove(id);
    Q_EMIT lineChanged(id);
    if (!status) {
        m_errorMessage = failureText;
        Q_EMIT changed();
        co_return false;
    }
    // A procedure changes only its own line: reading years of lines again for it would keep
    // the user waiting on every action.
    co_await reloadLine(id);
    // The outcome of reloadLine is not passed on, because the procedure has already been accepted
    // by then. False here means only that the store is gone or the user has changed.
    co_return self&& generation == m_generation;
}

// Replaces one line in place and falls back on a full reload whenever that does not fit.
QCoro::Task<bool> BankFeedStore::reloadLine(QUuid id)
{
    const quint64 generation = m_generation;
    QPointer<BankFeedStore> self(this);
    // Used only to see whether the line is known. The iterator must not be kept across the wait,
    // as a reload meanwhile replaces the list.
    const auto at = std::find_if(m_transactions.cbegin(), m_transactions.cend(),
                                 [&id](const BankTransaction& t) { return t.id == id; });
    if (at == m_transactions.cend()) {
        const bool reloaded = co_await reload();
        co_return reloaded;
    }
    BackendResult<QList<BankTransactionRow>> rows =
        co_await SupabaseManager::fetch<BankTransactionRow>(QString::fromUtf16(table),
                                                            BankTransactionRow::lineQuery(id));
    if (!self || generation != m_generation)
        co_return false;
    // Anything but exactly the one row asked for, a failed read included, leaves the line's state
    // unknown, so the whole list is read again.
    if (!rows || rows->size() != 1 || rows->first().id != id) {
        const bool reloaded = co_await reload();
        co_return reloaded;
    }
    const BankTransaction fresh = fromRow(rows->first(), m_clock.now(), m_zone);
    // The list may have been reloaded meanwhile: the line is found again.
    const auto it = std::find_if(m_transactions.begin(), m_transactions.end(),
                                 [&id](const BankTransaction& t) { return t.id == id; });
    // The replacement keeps the line's position, so it is used only while the date is unchanged. A
    // line that has left the list goes through a full reload too.
    if (it == m_transactions.end() || it->date != fresh.date) {
        const bool reloaded = co_await reload();
        co_return reloaded;
    }
    *it = fresh;
    // The message belongs to the whole store, so clearing it calls for changed; otherwise the
    // narrower signal is enough.
    if (m_errorMessage) {
        m_errorMessage.reset();
        Q_EMIT changed();
    } else {
        Q_EMIT lineChanged(id);
    }
    co_return true;
}

namespace {

MoneyStatementLine moneyStatementLine(const BankTransaction& transaction)
{
    MoneyStatementLine line;
    line.id = transaction.id;
    line.date = transaction.date;
    line.descriptionText = transaction.descriptionText;
    line.merchant = transaction.merchant;
    line.amount = transaction.amount;
    switch (transaction.status) {
    case BankTransaction::Status::pending:
        line.status = MoneyStatementLine::Status::pending;
        break;
    case BankTransaction::Status::reconciled:
        line.status = MoneyStatementLine::Status::reconciled;
        break;
    case BankTransaction::Status::ignored:
        line.status = MoneyStatementLine::Status::ignored;
        break;
    }
    line.incomeKind = transaction.incomeKind;
    // This says only that the line names an invoice. Whether that invoice still exists is settled
    // in moneyStatementLines.
    line.paysInvoice = transaction.invoiceID.has_value();
    return line;
}

} // namespace

// A line whose invoice is not among the given ones no longer counts as paying an invoice, but as
// income of its own kind. The lines keep their order and number.
QList<MoneyStatementLine> moneyStatementLines(const QList<BankTransaction>& transactions,
                                              const QList<Invoice>& invoices)
{
    QSet<QUuid> held;
    for (const BankTransaction& transaction : transactions) {
        if (transaction.invoiceID)
            held.insert(*transaction.invoiceID);
    }
    if (!held.isEmpty()) {
        QSet<QUuid> present;
        for (const Invoice& invoice : invoices) {
            if (held.contains(invoice.id))
                present.insert(invoice.id);
        }
        // From here on held contains only the ids with no invoice behind them: if lines name A and
        // B and only A is present, B remains.
        held.subtract(present);
    }
    QList<MoneyStatementLine> lines;
    lines.reserve(transactions.size());
    for (const BankTransaction& transaction : transactions) {
        MoneyStatementLine& line = lines.emplace_back(moneyStatementLine(transaction));
        if (transaction.invoiceID && held.contains(*transaction.invoiceID)) {
            line.paysInvoice = false;
            // A kind already recorded is kept; "turnover" only fills the gap.
            line.incomeKind = line.incomeKind.value_or(u"turnover"_s);
        }
    }
    return lines;
}

// The zone decides the day: 23:30 UTC on 31 March is already 1 April one hour further east, and
// reads "2025-04-01" in 2025.
QString BankFeedStore::dayText(Date date, const QTimeZone& zone)
{
    const QDate day = date.toDateTime().toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

std::optional<Date> BankFeedStore::dayFromText(QStringView text, const QTimeZone& zone)
{
    // The fixed length is what allows the slices below to be taken without further bounds tests.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    bool okYear = false, okMonth = false, okDay = false;
    const int year = text.sliced(0, 4).toInt(&okYear);
    const int month = text.sliced(5, 2).toInt(&okMonth);
    const int day = text.sliced(8, 2).toInt(&okDay);
    const QDate date(year, month, day);
    // The calendar is checked as well as the digits: "2023-02-29" is refused.
    if (!okYear || !okMonth || !okDay || !date.isValid())
        return std::nullopt;
    // The first moment of the day is not midnight everywhere: where the clocks go forward at
    // midnight, startOfDay gives the first time that exists.
    const QDateTime start = date.startOfDay(zone);
    if (!start.isValid())
        return std::nullopt;
    return Date::fromDateTime(start);
}

BankTransaction BankFeedStore::fromRow(const BankTransactionRow& row, Date now,
                                       const QTimeZone& zone)
{
    BankTransaction t;
    t.id = row.id;
    t.providerID = row.tx_key;
    // A line with an unreadable date is kept and dated now, so it sorts among the newest instead
    // of vanishing.
    t.date = dayFromText(row.date, zone).value_or(now);
    t.descriptionText = row.description;
    t.merchant = row.merchant;
    t.amount = row.amount;
    t.status = statusFromText(row.status);
    t.outcome = row.outcome;
    t.expenseID = row.expense_id;
    t.invoiceID = row.invoice_id;
    t.incomeKind = row.income_kind;
    t.invoicePreviousStatus = row.invoice_previous_status;
    // There is no fallback to now here: a missing or unreadable day leaves the value empty.
    if (row.invoice_previous_paid_at)
        t.invoicePreviousPaidAt = dayFromText(*row.invoice_previous_paid_at, zone);
    return t;
}

QString BankFeedStore::loadFailedText()
{
    return u"Couldn't load your statement — check your connection."_s;
}

QString BankFeedStore::saveFailedText()
{
    return u"Couldn't save the statement — check your connection."_s;
}

QString BankFeedStore::signInText()
{
    return u"Sign in to import statements."_s;
}

QString BankFeedStore::reconcileFailedText()
{
    return u"That transaction could not be reconciled. Nothing was changed."_s;
}

QString BankFeedStore::undoFailedText()
{
    return u"That reconciliation could not be undone. Nothing was changed."_s;
}

// (12, 18) reads "Imported 12 transactions · 18 already handled", and (1, 0) reads "Imported 1
// transaction". With nothing new the skipped count stands for the whole statement.
QString BankFeedStore::summaryText(int newCount, int skippedCount)
{
    if (newCount == 0)
        return u"Nothing new — all "_s + QString::number(skippedCount)
               + u" transactions were already handled";
    QString text = u"Imported "_s + QString::number(newCount) + u" transaction"
                   + (newCount == 1 ? QString() : u"s"_s);
    if (skippedCount > 0)
        text += u" · "_s + QString::number(skippedCount) + u" already handled";
    return text;
}
