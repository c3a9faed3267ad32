/*
 * Assembles the English wording for the settings screen, the update banner and the year in review.
 * The functions are free-standing and keep no state: whatever varies, such as a count, an optional
 * message or a locale, comes in as an argument, apart from the system name that the app card looks
 * up itself. The literals are not passed through translation, so a locale affects only the amounts
 * and month names.
 */
#include "settings/SettingsText.h"

#include "models/NumberFormat.h"
#include "models/SystemName.h"

using namespace Qt::StringLiterals;

namespace SettingsText {

QString title()
{
    return u"Settings"_s;
}
QString accountCard()
{
    return u"Account"_s;
}
QString dataCard()
{
    return u"Data & Recovery"_s;
}
QString profileCard()
{
    return u"Profile"_s;
}
QString preferencesCard()
{
    return u"Preferences"_s;
}
QString appearanceCard()
{
    return u"Appearance"_s;
}
QString invoicingCard()
{
    return u"Invoicing"_s;
}
QString paymentCard()
{
    return u"Payment Details"_s;
}
QString socialCard()
{
    return u"Social"_s;
}
QString appCard()
{
    return u"Workloom for "_s + operatingSystemName();
}

QString accountLine(const std::optional<QString>& email)
{
    return email ? *email : u"Signed in"_s;
}
QString syncedCaption()
{
    return u"Synced with your Workloom account"_s;
}
QString waitingCaption(qint64 count)
{
    // Only exactly 1 takes the singular. Zero falls through to "0 changes waiting to be sent", so
    // a caller that wants no line for an empty queue has to decide that itself.
    if (count == 1)
        return u"1 change waiting to be sent"_s;
    return QString::number(count) + u" changes waiting to be sent"_s;
}
QString signOut()
{
    return u"Sign Out"_s;
}
QString unsentChangesQuestion(qint64 count)
{
    // Verb and pronoun change along with the noun ("hasn't", "it" against "haven't", "them"), so
    // two whole sentences are kept instead of appending plural().
    if (count == 1)
        return u"1 change hasn't reached the server yet. Sign out and discard it?"_s;
    return QString::number(count)
           + u" changes haven't reached the server yet. Sign out and discard them?"_s;
}
QString deleteRowTitle()
{
    return u"Delete account"_s;
}
QString deleteRowCaption()
{
    return u"Permanently removes your account and all synced Workloom data."_s;
}
QString deleteButton(bool deleting)
{
    return deleting ? u"Deleting…"_s : u"Delete Account"_s;
}

QString backupCaption()
{
    return u"Download a portable backup of your Workloom business data and uploaded Studio files."_s;
}
QString backupLink()
{
    return u"Download business backup"_s;
}

QString currencyLabel()
{
    return u"Currency"_s;
}
QString currencyPill()
{
    return u"£ GBP"_s;
}
QString currencyCaption()
{
    return u"Workloom is built for the UK"_s;
}
QString themeLabel()
{
    return u"Theme"_s;
}
QString appearanceChip(const QString& raw)
{
    // The match is exact and case-sensitive. Every value other than "system" and "light", an empty
    // one included, reads as "Dark", in line with the caption that calls dark the default.
    if (raw == u"system")
        return u"System"_s;
    if (raw == u"light")
        return u"Light"_s;
    return u"Dark"_s;
}
QString appearanceCaption()
{
    return u"Dark is the default. Light gives you a clean white workspace; System follows your desktop's appearance."_s;
}

QString nextInvoiceNumberLabel()
{
    return u"Next Invoice Number"_s;
}
QString nextInvoiceNumberPlaceholder()
{
    return u"1"_s;
}
QString accentLabel()
{
    return u"Invoice Accent Colour"_s;
}
QString accentCaption()
{
    return u"Used in the header, table, and totals of exported invoice PDFs."_s;
}

QString bankCaption()
{
    return u"Kept in this computer's keyring and synced with your Workloom account, so your "
           u"invoices can print them."_s;
}

QString deleteConfirmTitle()
{
    return u"Delete Account"_s;
}
QString deleteConfirmText()
{
    return u"This permanently deletes your account and all Workloom data. This cannot be undone. "
           u"If you connected Stripe for client payments, your separate Stripe account remains "
           u"and must be managed in Stripe."_s;
}
QString deleteConfirmLabel()
{
    return u"Delete"_s;
}
QString deleteFailedTitle()
{
    return u"Account Not Deleted"_s;
}
QString deleteFailedText(const std::optional<QString>& message)
{
    // Only an absent message selects the general text; a present but empty one is returned as it
    // is.
    return message ? *message : u"Your account was not deleted. Please try again."_s;
}

QString appVersionLabel(const std::optional<QString>& shortVersion,
                        const std::optional<QString>& build)
{
    // The two parts fall back separately: "2.1" without a build gives "Version 2.1 (—)".
    return u"Version "_s + shortVersion.value_or(u"—"_s) + u" ("_s + build.value_or(u"—"_s)
           + u")"_s;
}
QString viewRelease(const QString& version)
{
    return u"View "_s + version;
}
QString viewReleaseTooltip()
{
    return u"Open the official Workloom download page"_s;
}
QString checkingAccessible()
{
    return u"Checking for updates"_s;
}
QString bannerTitle(const QString& version)
{
    return u"Workloom "_s + version + u" is available"_s;
}
QString bannerCaption()
{
    return u"Opens the official download page. Nothing installs automatically."_s;
}
QString bannerView()
{
    return u"View update"_s;
}
QString bannerDismiss()
{
    return u"Remind me next time"_s;
}

QString wrappedMoney(const QString& symbol, double amount, const QLocale& locale)
{
    // With "£", 1234.5 and a British locale this gives "£1,234": the half goes to the even
    // neighbour. The symbol goes in front whatever the locale's own custom.
    const QString text = NumberFormat::formatDecimal(amount, locale, 0, 0, true);
    return symbol + (text.isEmpty() ? u"0"_s : text);
}
QString monthName(int index, const QLocale& locale)
{
    // QLocale counts months from 1, so index 11 asks for month 12, December. An index outside 0 to
    // 11 yields an empty string.
    return locale.monthName(index + 1, QLocale::LongFormat);
}
QString plural(qint64 count)
{
    // Zero takes the "s" too, as in "0 tasks".
    return count == 1 ? QString() : u"s"_s;
}
QString shareFileName(int year)
{
    // QString::number ignores the locale, so the year never gets a grouping separator in the file
    // name.
    return u"Workloom-Wrapped-"_s + QString::number(year) + u".png"_s;
}

} // namespace SettingsText
