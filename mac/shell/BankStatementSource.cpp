/*
 * Presents the bank feed's transactions as statement lines, converting them on demand instead of
 * keeping a copy. Feed signals are passed on as they are, and invoice changes are turned into a
 * signal when they can matter. Both stores are held by reference and must outlive this object.
 */
#include "shell/BankStatementSource.h"

#include "stores/BankFeedStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MacLedger.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

BankStatementSource::BankStatementSource(BankFeedStore& feed, const InvoiceStore& invoices,
                                         QObject* parent)
    : MoneyStatementSource(parent)
    , m_feed(feed)
    , m_invoices(invoices)
{
    connect(&m_feed, &BankFeedStore::changed, this, &MoneyStatementSource::linesChanged);
    connect(&m_feed, &BankFeedStore::lineChanged, this, &MoneyStatementSource::lineChanged);
    // An invoice a line pays may have gone: how that line counts changes with it.
    connect(&m_invoices, &InvoiceStore::invoicesChanged, this, [this] {
        // Without a line linked to an invoice, an invoice change cannot alter how lines count, so
        // no signal is sent.
        const QList<BankTransaction>& lines = m_feed.transactions();
        if (std::any_of(lines.cbegin(), lines.cend(),
                        [](const BankTransaction& t) { return t.invoiceID.has_value(); }))
            Q_EMIT linesChanged();
    });
}

BankStatementSource::~BankStatementSource() = default;

QList<MoneyStatementLine> BankStatementSource::statementLines() const
{
    return moneyStatementLines(m_feed.transactions(), m_invoices.invoices());
}

std::optional<MoneyStatementLine> BankStatementSource::statementLine(const QUuid& id) const
{
    // A single transaction goes through the same conversion as the full list, so the same rules
    // decide how it counts; first() relies on a line coming back for it.
    for (const BankTransaction& transaction : m_feed.transactions()) {
        if (transaction.id == id)
            return moneyStatementLines({transaction}, m_invoices.invoices()).first();
    }
    return std::nullopt;
}

bool BankStatementSource::isLoaded() const
{
    // After a failed read the lines in hand are stale: a booking made since is not among them.
    return m_feed.loaded() && !m_feed.loadFailed();
}

void BankStatementSource::requestLoad()
{
    // The store drops a reply that arrives for another user, and reports the change itself.
    m_feed.loadFromCloud();
}

int BankStatementSource::pendingCount() const
{
    return m_feed.pendingCount();
}

std::optional<MoneyStatementLine> BankStatementSource::paymentOf(const QUuid& invoiceId) const
{
    for (const BankTransaction& transaction : m_feed.transactions()) {
        // A link alone is not enough: the line must also be reconciled. The first match in feed
        // order is returned.
        if (transaction.invoiceID == invoiceId
            && transaction.status == BankTransaction::Status::reconciled)
            return moneyStatementLines({transaction}, m_invoices.invoices()).first();
    }
    return std::nullopt;
}

QCoro::Task<bool> BankStatementSource::keepAsOtherIncome(QUuid lineId)
{
    BankFeedStore& feed = m_feed;
    // An undo that fails, or this object going during it, stops before the second step. The result
    // is the second step's, so false can follow an undo that succeeded.
    QPointer<BankStatementSource> self(this);
    if (!co_await feed.undoReconciliation(lineId) || !self)
        co_return false;
    co_return co_await feed.reconcile(lineId, u"other_business_income"_s, std::nullopt,
                                      std::nullopt);
}
