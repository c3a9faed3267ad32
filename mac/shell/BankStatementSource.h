#pragma once

#include "money/MoneyStatementSource.h"

class BankFeedStore;
class InvoiceStore;

// The bank import's statement lines as the Money section counts them.
class BankStatementSource final : public MoneyStatementSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BankStatementSource)

public:
    // The invoices decide which payments count through their invoice: one deleted leaves
    // its payment counting on its own.
    BankStatementSource(BankFeedStore& feed, const InvoiceStore& invoices,
                        QObject* parent = nullptr);
    ~BankStatementSource() override;

    QList<MoneyStatementLine> statementLines() const override;
    std::optional<MoneyStatementLine> statementLine(const QUuid& id) const override;
    bool isLoaded() const override;
    void requestLoad() override;
    int pendingCount() const override;
    std::optional<MoneyStatementLine> paymentOf(const QUuid& invoiceId) const override;
    QCoro::Task<bool> keepAsOtherIncome(QUuid lineId) override;

private:
    BankFeedStore& m_feed;
    const InvoiceStore& m_invoices;
};
