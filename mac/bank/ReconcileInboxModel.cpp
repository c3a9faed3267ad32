#include "bank/ReconcileInboxModel.h"

#include "backend/AuthStore.h"
#include "bank/BankText.h"
#include "models/EnumTable.h"
#include "models/NumberFormat.h"
#include "stores/CalendarDays.h"
#include "stores/ExpenseCategoryGuess.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"

#include <QDate>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Fixed ids for the rows that are not lines.
const QUuid caughtUpId(u"00000000-0000-4000-8000-00000000c0de"_s);
const QUuid handledHeaderId(u"00000000-0000-4000-8000-00000000beef"_s);

QDate localDay(Date date)
{
    return date.toDateTime().toLocalTime().date();
}

QString dayText(Date date, const QString& pattern)
{
    return QLocale().toString(localDay(date), pattern);
}

// The invoice numbers a statement text names, as "INV 006", "INV-6" or "Invoice #006".
QSet<qint64> namedInvoiceNumbers(const QString& text)
{
    static const QRegularExpression reference(u"\\bINV(?:OICE)?\\s*[#:-]?\\s*(\\d{1,9})\\b"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    QSet<qint64> numbers;
    for (const QRegularExpressionMatch& m : reference.globalMatch(text))
        numbers.insert(m.captured(1).toLongLong());
    return numbers;
}

// Lower-case letters and digits in words one space apart: banks drop a name's punctuation.
QString plainWords(const QString& text)
{
    QString out;
    bool gap = false;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            if (gap && !out.isEmpty())
                out += u' ';
            out += c.toLower();
            gap = false;
        } else if (c != u'\'' && c != u'\u2019') {
            gap = true;
        }
    }
    return out;
}

} // namespace

ReconcileInboxModel::ReconcileInboxModel(BankFeedStore& feed, InvoiceStore& invoices,
                                         ExpenseStore& expenses, SettingsStore& settings,
                                         AuthStore& auth, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_feed(feed)
    , m_invoices(invoices)
    , m_expenses(expenses)
    , m_settings(settings)
    , m_auth(auth)
    , m_clock(clock)
{
    connect(&m_feed, &BankFeedStore::changed, this, &ReconcileInboxModel::changed);
    connect(&m_feed, &BankFeedStore::lineChanged, this, &ReconcileInboxModel::lineChanged);
    // The rows show nothing of the invoices (the Match menu reads them when it opens), so a
    // tie's invoice update makes no rows again.
    connect(&m_settings, &SettingsStore::settingsChanged, this, &ReconcileInboxModel::changed);
}

ReconcileInboxModel::~ReconcileInboxModel() = default;

ReconcileInboxModel::State ReconcileInboxModel::state() const
{
    // A failed read shows what is in hand with its message, as before, not a wait.
    if (!m_feed.loaded() && !m_feed.loadFailed())
        return State::loading;
    return m_feed.transactions().isEmpty() ? State::empty : State::list;
}

QString ReconcileInboxModel::headerTitle() const
{
    return BankText::headerTitle(m_feed.pendingCount());
}

QString ReconcileInboxModel::headerCaption() const
{
    if (m_feed.lastImportSummary())
        return *m_feed.lastImportSummary();
    return coverage().value_or(QString());
}

std::optional<QString> ReconcileInboxModel::coverage() const
{
    const QList<BankTransaction>& lines = m_feed.transactions();
    if (lines.isEmpty())
        return std::nullopt;
    const auto [earliest, latest] = std::minmax_element(
        lines.cbegin(), lines.cend(),
        [](const BankTransaction& a, const BankTransaction& b) { return a.date < b.date; });
    return BankText::coverage(dayText(earliest->date, u"d MMM yyyy"_s),
                              dayText(latest->date, u"d MMM yyyy"_s));
}

std::optional<QString> ReconcileInboxModel::progressText() const
{
    const std::optional<BankFeedStore::Progress>& progress = m_feed.importProgress();
    if (!progress)
        return std::nullopt;
    return BankText::importProgress(whole(progress->saved), whole(progress->total));
}

InboxRow ReconcileInboxModel::lineRow(const BankTransaction& line, InboxRow::Kind kind) const
{
    InboxRow row;
    row.id = line.id;
    row.kind = kind;
    row.line = line;
    row.title = line.merchant.value_or(line.descriptionText);
    row.dateCaption =
        CalendarDays::dayMonthText(localDay(line.date), localDay(m_clock.now()), QLocale());
    row.amountText = amountText(line);
    row.busy = m_feed.isBusy(line.id);
    if (kind == InboxRow::Kind::handled)
        row.caption = line.outcome.value_or(BankText::reconciledOutcome());
    else if (!line.isMoneyIn())
        row.guess = guessExpenseCategory(line.merchant, line.descriptionText);
    return row;
}

InboxRow ReconcileInboxModel::cachedLineRow(const BankTransaction& line, InboxRow::Kind kind) const
{
    const auto known = m_rowCache.constFind(line.id);
    if (known != m_rowCache.constEnd() && known->kind == kind
        && known->busy == m_feed.isBusy(line.id) && known->line == line)
        return *known;
    InboxRow row = lineRow(line, kind);
    m_rowCache.insert(line.id, row);
    return row;
}

void ReconcileInboxModel::checkRowCache() const
{
    const QString currency = m_settings.currencySymbol();
    const QString locale = QLocale().name();
    const QDate day = localDay(m_clock.now());
    // Rows of lines gone are let go once they outnumber the lines a fair way.
    if (currency != m_rowCacheCurrency || locale != m_rowCacheLocale || day != m_rowCacheDay
        || m_rowCache.size() > 2 * m_feed.transactions().size() + 64) {
        m_rowCache.clear();
        m_rowCacheCurrency = currency;
        m_rowCacheLocale = locale;
        m_rowCacheDay = day;
    }
}

InboxRow ReconcileInboxModel::caughtUpRow()
{
    InboxRow caughtUp;
    caughtUp.id = caughtUpId;
    caughtUp.kind = InboxRow::Kind::caughtUp;
    caughtUp.caption = BankText::caughtUp();
    return caughtUp;
}

InboxRow ReconcileInboxModel::handledHeaderRow(int handled)
{
    InboxRow header;
    header.id = handledHeaderId;
    header.kind = InboxRow::Kind::handledHeader;
    header.caption = BankText::reconciledCaption(handled);
    return header;
}

QList<InboxRow> ReconcileInboxModel::rows() const
{
    const QList<BankTransaction>& lines = m_feed.transactions();
    checkRowCache();
    // The store's pending() and handled() order, newest first and stable, without copying
    // years of lines into new lists first.
    std::vector<const BankTransaction*> pending;
    std::vector<const BankTransaction*> handled;
    for (const BankTransaction& line : lines)
        (line.status == BankTransaction::Status::pending ? pending : handled).push_back(&line);
    const auto newer = [](const BankTransaction* a, const BankTransaction* b) {
        return a->date > b->date;
    };
    std::stable_sort(pending.begin(), pending.end(), newer);
    std::stable_sort(handled.begin(), handled.end(), newer);

    QList<InboxRow> rows;
    rows.reserve(qsizetype(pending.size() + handled.size() + 2));
    if (pending.empty())
        rows.append(caughtUpRow());
    for (const BankTransaction* line : pending)
        rows.append(cachedLineRow(*line, InboxRow::Kind::pending));
    if (!handled.empty()) {
        rows.append(handledHeaderRow(int(handled.size())));
        for (const BankTransaction* line : handled)
            rows.append(cachedLineRow(*line, InboxRow::Kind::handled));
    }
    return rows;
}

std::optional<ReconcileInboxModel::LinePlace> ReconcileInboxModel::linePlace(const QUuid& id) const
{
    const QList<BankTransaction>& lines = m_feed.transactions();
    const auto found = std::find_if(lines.cbegin(), lines.cend(),
                                    [&id](const BankTransaction& t) { return t.id == id; });
    if (found == lines.cend())
        return std::nullopt;
    checkRowCache();
    const auto isPending = [](const BankTransaction& t) {
        return t.status == BankTransaction::Status::pending;
    };
    const bool pending = isPending(*found);
    // Its place in its group as rows() sorts it: newest first, and after the lines of its day
    // that come before it in the store.
    int pendingCount = 0;
    int handledCount = 0;
    int ahead = 0;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        const bool itPending = isPending(*it);
        ++(itPending ? pendingCount : handledCount);
        if (itPending == pending
            && (it->date > found->date || (it->date == found->date && it < found)))
            ++ahead;
    }
    LinePlace place;
    place.row = cachedLineRow(*found, pending ? InboxRow::Kind::pending : InboxRow::Kind::handled);
    place.caughtUp = pendingCount == 0;
    if (handledCount > 0) {
        place.handledHeader = handledHeaderRow(handledCount);
        place.headerIndex = std::max(pendingCount, 1);
    }
    place.index = pending ? ahead : std::max(pendingCount, 1) + 1 + ahead;
    return place;
}

QSet<QUuid> ReconcileInboxModel::tiedInvoices() const
{
    QSet<QUuid> tied;
    for (const BankTransaction& other : m_feed.transactions()) {
        if (other.invoiceID && other.status == BankTransaction::Status::reconciled)
            tied.insert(*other.invoiceID);
    }
    return tied;
}

QList<Invoice> ReconcileInboxModel::matchingInvoices(const BankTransaction& line) const
{
    const QList<Invoice>& invoices = m_invoices.invoices();
    return matchingInvoices(invoices, line.amount) + paidMatches(invoices, line, tiedInvoices());
}

std::optional<Invoice> ReconcileInboxModel::paidInvoiceFor(const BankTransaction& line) const
{
    const QList<Invoice> paid = paidMatches(m_invoices.invoices(), line, tiedInvoices());
    return paid.isEmpty() ? std::nullopt : std::optional(paid.first());
}

QList<Invoice> ReconcileInboxModel::paidMatches(const QList<Invoice>& invoices,
                                                const BankTransaction& line,
                                                const QSet<QUuid>& tied)
{
    // Every paid invoice of the amount, however long ago it was marked paid: a payment can
    // come weeks after. The tied ones only tell which clients and numbers the line names.
    QList<Invoice> ofAmount;
    for (const Invoice& invoice : invoices) {
        if (invoice.status == Invoice::InvoiceStatus::paid
            && std::fabs(invoice.amount() - line.amount) <= 0.01)
            ofAmount.append(invoice);
    }
    const QString text = line.merchant.value_or(QString()) + u' ' + line.descriptionText;
    const QSet<qint64> numbers = namedInvoiceNumbers(text);
    const QString words = u' ' + plainWords(text) + u' ';
    const auto namesClient = [&words](const Invoice& invoice) {
        const QString client = plainWords(invoice.clientName);
        return !client.isEmpty() && words.contains(u' ' + client + u' ');
    };
    // A line that names invoice numbers, or else a client, is the payment of those only.
    const bool namesAClient = std::any_of(ofAmount.cbegin(), ofAmount.cend(), namesClient);
    QList<Invoice> kept;
    for (const Invoice& invoice : std::as_const(ofAmount)) {
        if (tied.contains(invoice.id))
            continue;
        if (!numbers.isEmpty() ? numbers.contains(invoice.invoiceNumber)
                               : !namesAClient || namesClient(invoice))
            kept.append(invoice);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Invoice& a, const Invoice& b) { return a.date > b.date; });
    return kept;
}

QList<Invoice> ReconcileInboxModel::matchingInvoices(const QList<Invoice>& invoices, double amount)
{
    QList<Invoice> kept;
    for (const Invoice& invoice : invoices) {
        // Within a penny, on the stored doubles: no rounding to pence first.
        if (invoice.status != Invoice::InvoiceStatus::paid
            && std::fabs(invoice.amount() - amount) <= 0.01)
            kept.append(invoice);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Invoice& a, const Invoice& b) { return a.date > b.date; });
    return kept;
}

QString ReconcileInboxModel::invoiceEntry(const Invoice& invoice) const
{
    const QString entry =
        BankText::invoiceEntry(invoice.invoiceNumber, invoice.clientName,
                               m_settings.currencySymbol() + whole(invoice.amount()));
    if (invoice.status != Invoice::InvoiceStatus::paid)
        return entry;
    return BankText::paidInvoiceEntry(
        entry,
        invoice.paidAt ? std::optional(dayText(*invoice.paidAt, u"d MMM yyyy"_s)) : std::nullopt);
}

QString ReconcileInboxModel::amountText(const BankTransaction& line) const
{
    const QString sign = line.amount < 0 ? u"\u2212"_s : u"+"_s;
    return sign + m_settings.currencySymbol() + whole(std::fabs(line.amount));
}

QString ReconcileInboxModel::whole(double value, const QLocale& locale)
{
    // The app's one rounding to whole pounds; the integer is grouped by the locale.
    const std::optional<qint64> rounded = NumberFormat::wholeNumber(value);
    if (!rounded || std::fabs(value) >= 9.0e15)
        return QString::asprintf("%.0f", std::isfinite(value) ? std::trunc(value) : 0.0);
    return locale.toString(*rounded);
}

QString ReconcileInboxModel::categoryText(Expense::ExpenseCategory category)
{
    return rawValue(category);
}

QString ReconcileInboxModel::categorySymbol(Expense::ExpenseCategory category)
{
    using C = Expense::ExpenseCategory;
    switch (category) {
    case C::software:
        return u"laptopcomputer"_s;
    case C::equipment:
        return u"desktopcomputer"_s;
    case C::travel:
        return u"car"_s;
    case C::office:
        return u"paperclip"_s;
    case C::marketing:
        return u"megaphone"_s;
    case C::professional:
        return u"briefcase"_s;
    case C::utilities:
        return u"bolt"_s;
    case C::insurance:
        return u"shield"_s;
    case C::other:
        return u"ellipsis.circle"_s;
    }
    return {};
}

QCoro::Task<> ReconcileInboxModel::appear()
{
    m_feed.configure(m_auth.currentUserId());
    co_await m_feed.loadFromCloud();
}

QCoro::Task<> ReconcileInboxModel::matchInvoice(BankTransaction line, QUuid invoiceId)
{
    QPointer<ReconcileInboxModel> self(this);
    InvoiceStore& invoices = m_invoices;
    // A paid invoice keeps its own paid date: the line only records that payment.
    const std::optional<Invoice> before = invoices.invoice(invoiceId);
    const bool wasPaid = before && before->status == Invoice::InvoiceStatus::paid;
    if (!co_await m_feed.reconcile(line.id, u"invoice"_s, std::nullopt, invoiceId) || !self
        || wasPaid)
        co_return;
    invoices.applyReconciledStatus(invoiceId, Invoice::InvoiceStatus::paid, line.date);
}

QCoro::Task<> ReconcileInboxModel::bookOtherIncome(BankTransaction line)
{
    co_await m_feed.reconcile(line.id, u"other_business_income"_s, std::nullopt, std::nullopt);
}

QCoro::Task<> ReconcileInboxModel::ignore(BankTransaction line)
{
    co_await m_feed.reconcile(line.id, u"ignore"_s, std::nullopt, std::nullopt);
}

QCoro::Task<> ReconcileInboxModel::categorise(Expense::ExpenseCategory category,
                                              BankTransaction line)
{
    QPointer<ReconcileInboxModel> self(this);
    ExpenseStore& expenses = m_expenses;
    if (!co_await m_feed.reconcile(line.id, u"expense"_s, rawValue(category), std::nullopt)
        || !self)
        co_return;
    co_await expenses.syncFromSupabase();
}

QCoro::Task<> ReconcileInboxModel::undo(BankTransaction line)
{
    QPointer<ReconcileInboxModel> self(this);
    ExpenseStore& expenses = m_expenses;
    InvoiceStore& invoices = m_invoices;
    if (!co_await m_feed.undoReconciliation(line.id) || !self)
        co_return;
    if (line.expenseID)
        co_await expenses.syncFromSupabase();
    // A line tied to an invoice already paid before the match leaves the invoice as it is.
    if (line.invoiceID && self && line.invoicePreviousStatus != u"Paid"_s) {
        const Invoice::InvoiceStatus previous =
            enumFromRaw<Invoice::InvoiceStatus>(line.invoicePreviousStatus.value_or(u"Sent"_s))
                .value_or(Invoice::InvoiceStatus::sent);
        invoices.applyReconciledStatus(*line.invoiceID, previous, line.invoicePreviousPaidAt);
    }
}

QCoro::Task<> ReconcileInboxModel::importFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_feed.setErrorMessage(BankText::fileReadFailed());
        co_return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // A NUL byte marks a file that is not text (a PDF or a spreadsheet chosen by mistake).
    if (file.error() != QFileDevice::NoError || bytes.contains('\0')) {
        m_feed.setErrorMessage(BankText::fileReadFailed());
        co_return;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    co_await m_feed.importCSV(std::move(text));
}

void ReconcileInboxModel::fileOpenFailed(const QString& reason)
{
    m_feed.setErrorMessage(BankText::fileOpenFailed(reason));
}
