#pragma once

#include "ui/DialogService.h"

#include "models/MoneyRecords.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class DialogService;
class Preferences;
class QLabel;
class QVBoxLayout;
class SettingsStore;
class SheetButton;
class StripeConnect;

// One invoice in full with everything the Money section can do to it. It changes no store:
// each change is a signal for the presenter; the PDF goes through the exporter and payment
// links through the payment-link service.
class MacInvoiceDetailSheet final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacInvoiceDetailSheet)

public:
    struct Services
    {
        SettingsStore& settings;
        const Preferences& preferences;
        StripeConnect& stripe;
        DialogService& dialogs;
    };

    MacInvoiceDetailSheet(const Invoice& invoice, const QString& currencySymbol,
                          const Services& services, QWidget* parent = nullptr);
    ~MacInvoiceDetailSheet() override;

    const Invoice& invoice() const { return m_invoice; }
    std::optional<QString> payLinkURL() const { return m_payLinkURL; }
    bool generatingLink() const { return m_generatingLink; }
    // Where "share" writes; tests point it at a folder of their own.
    void setShareFolder(const QString& folder) { m_shareFolder = folder; }
    // The delete question asked in place of the plain one (a bank payment is tied to it).
    void setDeleteQuestion(const ConfirmRequest& question) { m_deleteQuestion = question; }
    void reject() override;

    // "Invoice #042 · North"
    static QString paymentDescription(const Invoice& invoice);

Q_SIGNALS:
    void markPaidRequested();
    void markSentRequested();
    void deleteRequested();
    void openClientRequested();
    void editRequested();
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void refreshLinkSection();
    void confirmDelete();
    QCoro::Task<> checkPaid(quint64 appearance);
    QCoro::Task<> createLink();
    static void copyToClipboard(const QString& text);

    Invoice m_invoice;
    QString m_symbol;
    Services m_services;
    QString m_shareFolder;
    std::optional<ConfirmRequest> m_deleteQuestion;
    std::optional<QString> m_payLinkURL;
    bool m_generatingLink = false;
    // Raised each time the sheet leaves the screen: a paid check of an earlier appearance
    // ends without acting.
    quint64 m_appearance = 0;

    QWidget* m_linkSection = nullptr;
    SheetButton* m_linkButton = nullptr;
    QLabel* m_linkError = nullptr;
    QWidget* m_linkShown = nullptr;
    QLabel* m_linkLabel = nullptr;
};
