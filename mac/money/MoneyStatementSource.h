#pragma once

#include "stores/MacLedger.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

// The bank statement lines the Money section counts and exports, behind a seam: the bank
// import's store stands behind it in the app, a list in tests. Its lines come from the backend
// and are loaded on demand, so the section asks for them and says while they are missing.
class MoneyStatementSource : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MoneyStatementSource)

public:
    using QObject::QObject;
    ~MoneyStatementSource() override;

    virtual QList<MoneyStatementLine> statementLines() const = 0;
    // One line by id, without copying the others where the source can.
    virtual std::optional<MoneyStatementLine> statementLine(const QUuid& id) const;
    // The lines have been fetched at least once this run.
    virtual bool isLoaded() const = 0;
    // Starts a fetch; linesChanged() follows when it lands.
    virtual void requestLoad() = 0;
    // Lines still waiting to be filed, for the Reconcile tab's label.
    virtual int pendingCount() const = 0;
    // The line tied to that invoice as its payment, if any.
    virtual std::optional<MoneyStatementLine> paymentOf(const QUuid& invoiceId) const = 0;
    // Unties the line from its invoice and books it as other income; true once both landed.
    virtual QCoro::Task<bool> keepAsOtherIncome(QUuid lineId) = 0;

Q_SIGNALS:
    void linesChanged();
    // Only this line (and the pending count) changed.
    void lineChanged(const QUuid& id);
};

// A fixed list, loaded from the start: tests and a run without a bank feed.
class FixedStatementSource final : public MoneyStatementSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FixedStatementSource)

public:
    explicit FixedStatementSource(QObject* parent = nullptr)
        : MoneyStatementSource(parent)
    {}
    ~FixedStatementSource() override;

    QList<MoneyStatementLine> statementLines() const override { return m_lines; }
    bool isLoaded() const override { return m_loaded; }
    void requestLoad() override { ++m_loadRequests; }
    int pendingCount() const override;
    std::optional<MoneyStatementLine> paymentOf(const QUuid& invoiceId) const override;
    // Rebooks the line in the list given.
    QCoro::Task<bool> keepAsOtherIncome(QUuid lineId) override;

    void setLines(const QList<MoneyStatementLine>& lines);
    void setLoaded(bool loaded);
    // Ties a line of the list to an invoice, as a match does.
    void tie(const QUuid& lineId, const QUuid& invoiceId);
    int loadRequests() const { return m_loadRequests; }

private:
    QList<MoneyStatementLine> m_lines;
    QHash<QUuid, QUuid> m_ties;
    bool m_loaded = true;
    int m_loadRequests = 0;
};
