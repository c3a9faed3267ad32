#pragma once

#include "classic/ClassicControls.h"
#include "models/MoneyRecords.h"

class QAbstractButton;
class QMenu;

// One invoice of the money screen's list: client and project, the due day while unpaid, the
// amount and the status badge, and a delete button while the pointer is over it.
class MacInvoiceRow final : public ClassicRecordRow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacInvoiceRow)

public:
    MacInvoiceRow(const Invoice& invoice, const QString& currencySymbol, const QString& dueText,
                  QWidget* parent = nullptr);
    ~MacInvoiceRow() override;

    const Invoice& invoice() const { return m_invoice; }
    QAbstractButton* deleteButton() const { return m_delete; }
    QMenu* makeMenu(QWidget* parent) override;

Q_SIGNALS:
    void markPaidRequested();
    void deleteRequested();
    void openRequested();

private:
    Invoice m_invoice;
    QAbstractButton* m_delete;
};
