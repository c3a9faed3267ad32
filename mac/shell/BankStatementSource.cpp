#include "shell/BankStatementSource.h"

#include "stores/BankFeedStore.h"

BankStatementSource::BankStatementSource(BankFeedStore& feed, QObject* parent)
    : MoneyStatementSource(parent)
    , m_feed(feed)
{
    connect(&m_feed, &BankFeedStore::changed, this, &MoneyStatementSource::linesChanged);
    connect(&m_feed, &BankFeedStore::lineChanged, this, &MoneyStatementSource::lineChanged);
}

BankStatementSource::~BankStatementSource() = default;

namespace {

MoneyStatementLine statementLineOf(const BankTransaction& transaction)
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
    line.paysInvoice = transaction.invoiceID.has_value();
    return line;
}

} // namespace

QList<MoneyStatementLine> BankStatementSource::statementLines() const
{
    QList<MoneyStatementLine> lines;
    lines.reserve(m_feed.transactions().size());
    for (const BankTransaction& transaction : m_feed.transactions())
        lines.append(statementLineOf(transaction));
    return lines;
}

std::optional<MoneyStatementLine> BankStatementSource::statementLine(const QUuid& id) const
{
    for (const BankTransaction& transaction : m_feed.transactions()) {
        if (transaction.id == id)
            return statementLineOf(transaction);
    }
    return std::nullopt;
}

bool BankStatementSource::isLoaded() const
{
    return m_feed.loaded();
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
