#pragma once

#include "stores/SettingsStore.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class AuthStore;
class DialogService;
class MacAccountDeletion;
class MacUpdateChecker;
class PlateButton;
class Preferences;
class QAbstractButton;
class QLabel;
class QHBoxLayout;
class QScrollArea;
class SettingsCard;
class SettingsLineEdit;
class SyncOutbox;

struct SettingsScreenServices
{
    SettingsStore& settings;
    AuthStore& auth;
    // Where the invoice accent colour is kept.
    Preferences& preferences;
    MacAccountDeletion& deletion;
    MacUpdateChecker& checker;
    DialogService& dialogs;
    // The web account-settings page that offers the backup.
    QUrl accountSettingsURL;
    // Opens an address in the browser; none: the desktop's handler.
    std::function<void(const QUrl&)> openUrl;
    // The offline queue, whose waiting changes the account card counts; none: not shown.
    SyncOutbox* outbox = nullptr;
};

// The Settings section: one centred column of cards for the account, the backup page, the
// profile, currency and appearance, invoicing, payment details, social links and the version.
// Fields write the settings store only when the user edits them; a change that arrives from a
// sync is shown and never written back.
class MacSettingsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacSettingsScreen)

public:
    static constexpr int columnWidth = 620;
    static constexpr QLatin1StringView accentKey{"mac_invoice_accent"};
    static constexpr QLatin1StringView defaultAccent{"#2F6BFF"};

    struct Swatch
    {
        const char16_t* name;
        const char16_t* hex;
    };
    static const QList<Swatch>& swatches();

    explicit MacSettingsScreen(SettingsScreenServices services, QWidget* parent = nullptr);
    ~MacSettingsScreen() override;

    QList<SettingsCard*> cards() const { return m_cards; }
    SettingsLineEdit* field(SettingsStore::Text setting) const { return m_fields.value(setting); }
    SettingsLineEdit* nextInvoiceNumberField() const { return m_nextNumber; }
    QString invoiceAccentHex() const;
    QString statusText() const;
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildAccount(SettingsCard* card);
    void buildData(SettingsCard* card);
    void buildProfile(SettingsCard* card);
    void buildPreferences(SettingsCard* card);
    void buildAppearance(SettingsCard* card);
    void buildInvoicing(SettingsCard* card);
    void buildPayment(SettingsCard* card);
    void buildSocial(SettingsCard* card);
    void buildApp(SettingsCard* card);
    QWidget* field(SettingsStore::Text setting, const QString& label, const QString& placeholder,
                   QWidget* parent);
    QHBoxLayout* pair(QWidget* first, QWidget* second);

    void refreshFields();
    void refreshAccount();
    void refreshSyncCaption();
    void refreshDeletion();
    void refreshChoices();
    void refreshApp();
    void confirmDeletion();
    void showDeletionFailure();
    void commitNextInvoiceNumber();
    void openUrl(const QUrl& url);

    SettingsScreenServices m_services;
    QScrollArea* m_scroll;
    QList<SettingsCard*> m_cards;
    QHash<SettingsStore::Text, SettingsLineEdit*> m_fields;
    SettingsLineEdit* m_nextNumber = nullptr;
    QLabel* m_email = nullptr;
    QLabel* m_syncCaption = nullptr;
    // The queue may go first (a test makes it anew).
    QPointer<SyncOutbox> m_outbox;
    PlateButton* m_deleteButton = nullptr;
    QList<QAbstractButton*> m_chips;
    QList<QAbstractButton*> m_swatches;
    QLabel* m_version = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_trailing = nullptr;
    QHBoxLayout* m_appRow = nullptr;
    bool m_showingFailure = false;
};
