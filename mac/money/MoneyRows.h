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
    using RecordListModel::RecordListModel;
    ~InvoiceListModel() override;

protected:
    QVariant recordData(const Invoice& invoice, int role) const override;
    bool sameContent(const Invoice& a, const Invoice& b) const override;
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

// The Transactions rows: month headings and ledger entries.
class LedgerListModel final : public RecordListModel<LedgerListRow>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LedgerListModel)

public:
    using RecordListModel::RecordListModel;
    ~LedgerListModel() override;

protected:
    QVariant recordData(const LedgerListRow& row, int role) const override;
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
