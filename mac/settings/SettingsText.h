#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The texts of the Settings section, the update banner and the year in review, and the few
// formats they use, so tests read exactly what a user sees.
namespace SettingsText {

// Screen and cards.
QString title(); // "Settings"
QString accountCard();
QString dataCard();
QString profileCard();
QString preferencesCard();
QString appearanceCard();
QString invoicingCard();
QString paymentCard();
QString socialCard();
QString appCard(); // "Workloom for Linux": the system it runs on

// Account card. The e-mail as stored (an empty one stays empty); "Signed in" without one.
QString accountLine(const std::optional<QString>& email);
QString syncedCaption();
// Under the e-mail while changes wait in the offline queue: "3 changes waiting to be sent".
QString waitingCaption(qint64 count);
QString signOut();
// The question before a sign-out that would drop changes still queued for the server:
// "3 changes haven't reached the server yet. Sign out and discard them?"
QString unsentChangesQuestion(qint64 count);
QString deleteRowTitle(); // "Delete account"
QString deleteRowCaption();
QString deleteButton(bool deleting); // "Delete Account" or "Deleting…"

// Data & Recovery card.
QString backupCaption();
QString backupLink();

// Preferences and Appearance cards.
QString currencyLabel();
QString currencyPill(); // "£ GBP"
QString currencyCaption();
QString themeLabel();
QString appearanceChip(const QString& raw); // "System", "Light", "Dark"
QString appearanceCaption();

// Invoicing card.
QString nextInvoiceNumberLabel();
QString nextInvoiceNumberPlaceholder(); // "1"
QString accentLabel();
QString accentCaption();

// Payment Details card: where the details really live.
QString bankCaption();

// Account deletion.
QString deleteConfirmTitle(); // "Delete Account"
QString deleteConfirmText();
QString deleteConfirmLabel(); // "Delete"
QString deleteFailedTitle();  // "Account Not Deleted"
// The failure alert's text: the message, or the general one when there is none.
QString deleteFailedText(const std::optional<QString>& message);

// Version card and banner.
// "Version <short> (<build>)", each missing part an em dash.
QString appVersionLabel(const std::optional<QString>& shortVersion,
                        const std::optional<QString>& build);
QString viewRelease(const QString& version); // "View <version>"
QString viewReleaseTooltip();
QString checkingAccessible();
QString bannerTitle(const QString& version);
QString bannerCaption();
QString bannerView();    // "View update"
QString bannerDismiss(); // "Remind me next time"

// Year in review: the currency symbol and the amount grouped, no fraction digits, halves
// to even; "0" when the locale gives no text.
QString wrappedMoney(const QString& symbol, double amount, const QLocale& locale = QLocale());
// The full month name of the locale, 0 for January.
QString monthName(int index, const QLocale& locale = QLocale());
// "s", or nothing when the count is exactly 1.
QString plural(qint64 count);
QString shareFileName(int year); // "Workloom-Wrapped-<year>.png"

} // namespace SettingsText
