#pragma once

#include "stores/MacLedger.h"

#include <QList>
#include <QObject>
#include <QUuid>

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

    void setLines(const QList<MoneyStatementLine>& lines);
    void setLoaded(bool loaded);
    int loadRequests() const { return m_loadRequests; }

private:
    QList<MoneyStatementLine> m_lines;
    bool m_loaded = true;
    int m_loadRequests = 0;
};
