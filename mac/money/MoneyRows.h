#pragma once

#include "money/MoneyModel.h"
#include "ui/RecordListModel.h"
#include "ui/RecordRowDelegate.h"

// The Overview's invoice rows, diffed by id.
class InvoiceListModel final : public RecordListModel<Invoice>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InvoiceListModel)

public:
    explicit InvoiceListModel(const MoneyModel& model, QObject* parent = nullptr)
        : RecordListModel(parent)
        , m_model(model)
    {}
    ~InvoiceListModel() override;

protected:
    QVariant recordData(const Invoice& invoice, int role) const override;
    bool sameContent(const Invoice& a, const Invoice& b) const override;

private:
    const MoneyModel& m_model;
};

// Paints one invoice row: number and client, then project, status, due caption and amount.
class InvoiceRowDelegate final : public RecordRowDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InvoiceRowDelegate)

public:
    static constexpr int rowHeight = 44;
    InvoiceRowDelegate(const MoneyModel& model, QObject* parent = nullptr);
    ~InvoiceRowDelegate() override;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void rowClicked(const QUuid& invoiceId);

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;

private:
    const MoneyModel& m_model;
};

// The Transactions rows: month headings and ledger entries, as slots of the rows' table.
// Rows from the same table keep their order, so a filter's change is found in one pass over
// both lists; rows from another table (the ledger changed) are matched by id. Either way the
// view hears of only the rows removed, moved, inserted or changed.
class LedgerListModel final : public RecordListModelBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LedgerListModel)

public:
    using RecordListModelBase::RecordListModelBase;
    ~LedgerListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The list view asks for every row's index when it lays out; this answers without the
    // general checks' virtual calls.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Shows these rows; of rows sharing an id only the first is shown.
    void setRows(const LedgerRows& rows);
    const LedgerListRow& recordAt(int row) const;

private:
    qint32 slotAt(int row) const;
    const LedgerListRow& rowOfSlot(qint32 slot) const;
    void takeInOrder(const std::vector<qint32>& next);
    void takeAsOneLayout(const std::vector<qint32>& next);
    void takeById(const std::shared_ptr<const LedgerRowTable>& table,
                  const std::vector<qint32>& next);

    std::shared_ptr<const LedgerRowTable> m_table;
    // While rows of another table come in: the table the kept rows still read, as ~slot.
    std::shared_ptr<const LedgerRowTable> m_previous;
    // The shown slots: m_rows, then m_tail from its back, which holds rows only during an
    // update, so each step moves only the rows it passes.
    std::vector<qint32> m_rows;
    std::vector<qint32> m_tail;
    // The slots ascend.
    bool m_ascending = true;
};

// Where a ledger row's receipt button sits, shared by painting and clicks.
QRectF ledgerReceiptRect(const LedgerListRow& row, const QRectF& rect);

class LedgerRowDelegate final : public RecordRowDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LedgerRowDelegate)

public:
    static constexpr int rowHeight = 48;
    explicit LedgerRowDelegate(QObject* parent = nullptr);
    ~LedgerRowDelegate() override;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void rowClicked(const QUuid& recordId, bool isIncome);
    void receiptClicked(const QString& path);

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;
};
