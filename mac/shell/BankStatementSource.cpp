#include "shell/BankStatementSource.h"

#include "stores/BankFeedStore.h"

#include <QPointer>

using namespace Qt::StringLiterals;

BankStatementSource::BankStatementSource(BankFeedStore& feed, QObject* parent)
    : MoneyStatementSource(parent)
    , m_feed(feed)
{
    connect(&m_feed, &BankFeedStore::changed, this, &MoneyStatementSource::linesChanged);
    connect(&m_feed, &BankFeedStore::lineChanged, this, &MoneyStatementSource::lineChanged);
}

BankStatementSource::~BankStatementSource() = default;

QList<MoneyStatementLine> BankStatementSource::statementLines() const
{
    QList<MoneyStatementLine> lines;
    lines.reserve(m_feed.transactions().size());
    for (const BankTransaction& transaction : m_feed.transactions())
        lines.append(moneyStatementLine(transaction));
    return lines;
}

std::optional<MoneyStatementLine> BankStatementSource::statementLine(const QUuid& id) const
{
    for (const BankTransaction& transaction : m_feed.transactions()) {
        if (transaction.id == id)
            return moneyStatementLine(transaction);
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
        if (transaction.invoiceID == invoiceId
            && transaction.status == BankTransaction::Status::reconciled)
            return moneyStatementLine(transaction);
    }
    return std::nullopt;
}

QCoro::Task<bool> BankStatementSource::keepAsOtherIncome(QUuid lineId)
{
    BankFeedStore& feed = m_feed;
    QPointer<BankStatementSource> self(this);
    if (!co_await feed.undoReconciliation(lineId) || !self)
        co_return false;
    co_return co_await feed.reconcile(lineId, u"other_business_income"_s, std::nullopt,
                                      std::nullopt);
}
