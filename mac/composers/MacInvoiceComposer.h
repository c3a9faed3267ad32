#pragma once

#include "models/MoneyRecords.h"
#include "models/WorkRecords.h"
#include "ui/UnsavedWork.h"

#include <QTimeZone>
#include <QWidget>

#include <optional>

class Clock;
class ClientStore;
class ComposerChip;
class ComposerFooter;
class ComposerNoteField;
class InvoiceStore;
class MacClientPickerMenu;
class MacComposerTitleFieldV2;
class MacNavRouter;
class MacProjectPickerMenu;
class ProjectStore;
class QAbstractButton;
class QLabel;
class QLineEdit;
class RecurringInvoiceStore;
class SettingsStore;

struct InvoiceComposerStores
{
    InvoiceStore& invoices;
    ClientStore& clients;
    ProjectStore& projects;
    SettingsStore& settings;
    RecurringInvoiceStore& recurring;
    MacNavRouter& router;
    const Clock& clock;
};

// A one-line draft invoice, optionally with a recurring template beside it; or an existing
// invoice edited in the same form, which changes its first line and keeps the others.
class MacInvoiceComposer final : public QWidget, public UnsavedWork
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacInvoiceComposer)

public:
    MacInvoiceComposer(const InvoiceComposerStores& stores, std::optional<Invoice> editing,
                       const QTimeZone& zone = QTimeZone::systemTimeZone(),
                       QWidget* parent = nullptr);
    ~MacInvoiceComposer() override;

    // Text typed since the form was filled.
    bool hasUnsavedWork() const override { return m_typed.changed(this); }

    bool isEditing() const { return m_editing.has_value(); }
    double amount() const;
    bool canCreate() const;
    void create();

    Invoice::PaymentTerms terms() const { return m_terms; }
    void setTerms(Invoice::PaymentTerms terms);
    bool isRecurring() const { return m_recurring; }
    void setRecurring(bool recurring);
    RecurringInvoice::RecurringFrequency frequency() const { return m_frequency; }
    void setFrequency(RecurringInvoice::RecurringFrequency frequency);

signals:
    // After the record was stored (or deleted): the host closes the composer.
    void done();
    // Cancel: the host closes the composer once the user agrees to drop what was typed.
    void cancelRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void prefill();
    void refresh();
    void createNew(const Client& client, const QString& description);
    void saveEdit(const std::optional<Client>& client, const QString& name,
                  const QString& description);
    std::optional<Date> dueFrom(Date from) const;
    // What the form's line comes to: the edited line's own amount while the field is as filled.
    double firstLineAmount() const;
    // The lines of an invoice of several that the form keeps as they are.
    double keptLinesAmount() const;

    InvoiceComposerStores m_stores;
    std::optional<Invoice> m_editing;
    QTimeZone m_zone;
    Invoice::PaymentTerms m_terms = Invoice::PaymentTerms::net30;
    bool m_recurring = false;
    RecurringInvoice::RecurringFrequency m_frequency =
        RecurringInvoice::RecurringFrequency::monthly;
    // What prefill wrote, so a save can tell whether the user changed the amount or detail.
    QString m_prefilledAmount;
    QString m_prefilledDetail;

    MacComposerTitleFieldV2* m_amount = nullptr;
    QLabel* m_amountError = nullptr;
    ComposerNoteField* m_detail = nullptr;
    QLabel* m_otherLines = nullptr;
    MacClientPickerMenu* m_client = nullptr;
    MacProjectPickerMenu* m_project = nullptr;
    QLineEdit* m_clientName = nullptr;
    QWidget* m_clientNameHolder = nullptr;
    ComposerChip* m_termChips[3] = {};
    QAbstractButton* m_repeatSwitch = nullptr;
    QLabel* m_repeatLabel = nullptr;
    QAbstractButton* m_frequencyButton = nullptr;
    ComposerFooter* m_footer = nullptr;
    TypedTextBaseline m_typed;
};
