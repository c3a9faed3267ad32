#pragma once

#include "models/Clock.h"
#include "models/MoneyRecords.h"

#include <QDialog>
#include <QTimeZone>
#include <QUuid>

#include <optional>

class ClassicCapsuleButton;
class ClientStore;
class MacClientPickerMenu;
class MacProjectPickerMenu;
class ProjectStore;
class QAbstractButton;
class QDateEdit;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SettingsStore;

// The classic money screen's form for one new invoice: client, project, issue date, terms,
// status, free lines with a running total, and notes. It writes no invoice itself: it hands
// the built invoice to its presenter, raises the next invoice number and closes.
class MacNewInvoiceSheet final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacNewInvoiceSheet)

public:
    struct DraftLineItem
    {
        QUuid id;
        QString description;
        QString amountText;
        double amount() const { return amountOf(amountText); }
    };

    MacNewInvoiceSheet(ClientStore& clients, ProjectStore& projects, SettingsStore& settings,
                       const Clock& clock, const QTimeZone& zone, QWidget* parent = nullptr);
    ~MacNewInvoiceSheet() override;

    // Digits and full stops kept, the rest dropped; 0 for what does not read as a finite
    // number.
    static double amountOf(const QString& text);
    // The symbol and the total: two decimals for a fraction, the whole number otherwise.
    static QString totalText(double total, const QString& symbol);
    // "#007", "#1234".
    static QString numberLine(int number);

    QString resolvedClientName() const;
    double totalAmount() const;
    bool isComplete() const;
    Invoice buildInvoice() const;

    const QList<DraftLineItem>& lineItems() const { return m_lines; }
    void selectClient(const std::optional<QUuid>& id);
    void selectProject(const std::optional<QString>& project);
    void setIssueDate(Date date);
    void setPaymentTerms(Invoice::PaymentTerms terms);
    void setStatus(Invoice::InvoiceStatus status);
    void setNotes(const QString& notes);
    void addLine();
    void removeLine(const QUuid& id);
    void setLine(int index, const QString& description, const QString& amountText);

    QAbstractButton* createButton() const;
    QAbstractButton* createWithPdfButton() const;

Q_SIGNALS:
    // The built invoice; `withPdf` when the user also asked for its PDF.
    void created(const Invoice& invoice, bool withPdf);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void create(bool withPdf);
    void rebuildLines();
    void refresh();

    ClientStore& m_clients;
    SettingsStore& m_settings;
    const Clock& m_clock;
    QTimeZone m_zone;

    std::optional<QUuid> m_clientId;
    std::optional<QString> m_project;
    Date m_issueDate;
    Invoice::PaymentTerms m_terms = Invoice::PaymentTerms::net30;
    Invoice::InvoiceStatus m_status = Invoice::InvoiceStatus::draft;
    QString m_notes;
    QList<DraftLineItem> m_lines;

    QLabel* m_number = nullptr;
    MacClientPickerMenu* m_clientPicker = nullptr;
    MacProjectPickerMenu* m_projectPicker = nullptr;
    QDateEdit* m_date = nullptr;
    QList<ClassicCapsuleButton*> m_termChips;
    QList<ClassicCapsuleButton*> m_statusChips;
    QVBoxLayout* m_lineRows = nullptr;
    QLabel* m_total = nullptr;
    QLineEdit* m_notesField = nullptr;
    QAbstractButton* m_create = nullptr;
    QAbstractButton* m_createPdf = nullptr;
};
