/*
 * Converts the user's settings between table rows and UserSettingsValues, using separate row types
 * for the two directions. DBUserSettings carries the full set of columns and becomes settings
 * through toSettings(), which fills in defaults for absent values. DBUserSettingsWrite is built
 * from settings and a user id and has no onboarding_completed, annual_earnings, income_goal or
 * growth_focus, so a save made with it does not mention those columns. Each row type has its own
 * key list for decode and encode, and a column that is both read and saved must be in both lists.
 */
#include "backend/SupabaseSettingsModels.h"

#include "models/JsonFields.h"

using namespace Qt::StringLiterals;
using JsonFields::field;

// The row's user_id is not carried into the settings, which is why DBUserSettingsWrite::from()
// takes the user id as its own argument.
UserSettingsValues DBUserSettings::toSettings() const
{
    UserSettingsValues settings;
    // Only an empty text is replaced; other values pass through unchecked. The default then counts
    // as the user's setting, so saving these settings writes it to the currency column.
    settings.currency = currency.isEmpty() ? u"GBP (£)"_s : currency;
    settings.nextInvoiceNumber = next_invoice_number;
    settings.businessName = business_name;
    settings.invoiceFooter = invoice_footer;
    settings.paymentNotes = payment_notes;
    // The bank columns are optional in the row but plain text in the settings. After this step an
    // absent value and an empty one look the same.
    settings.bankName = bank_name.value_or(QString());
    settings.accountName = account_name.value_or(QString());
    settings.sortCode = sort_code.value_or(QString());
    settings.accountNumber = account_number.value_or(QString());
    settings.ibanNumber = iban_number.value_or(QString());
    settings.bicSwift = bic_swift.value_or(QString());
    settings.tabSlot1 = tab_slot_1;
    settings.tabSlot2 = tab_slot_2;
    settings.tabSlot3 = tab_slot_3;
    settings.displayName = display_name;
    settings.website = website;
    settings.instagram = instagram;
    settings.twitter = twitter;
    settings.linkedin = linkedin;
    settings.freelanceType = freelance_type;
    settings.experienceLevel = experience_level;
    // A row without this column counts as onboarding not completed.
    settings.onboardingCompleted = onboarding_completed.value_or(false);
    // An absent figure becomes 0.0 and can no longer be told from a stored zero; the same holds
    // for the income goal.
    settings.annualEarnings = annual_earnings.value_or(0.0);
    settings.incomeGoal = income_goal.value_or(0.0);
    settings.growthFocus = growth_focus.value_or(QString());
    return settings;
}

// Includes the four columns that the write row lacks, from onboarding_completed to growth_focus,
// so they can be read into the settings.
constexpr JsonFields::List dbUserSettingsFields{
    field(u"user_id", &DBUserSettings::user_id),
    field(u"currency", &DBUserSettings::currency),
    field(u"next_invoice_number", &DBUserSettings::next_invoice_number),
    field(u"business_name", &DBUserSettings::business_name),
    field(u"invoice_footer", &DBUserSettings::invoice_footer),
    field(u"payment_notes", &DBUserSettings::payment_notes),
    field(u"bank_name", &DBUserSettings::bank_name),
    field(u"account_name", &DBUserSettings::account_name),
    field(u"sort_code", &DBUserSettings::sort_code),
    field(u"account_number", &DBUserSettings::account_number),
    field(u"iban_number", &DBUserSettings::iban_number),
    field(u"bic_swift", &DBUserSettings::bic_swift),
    field(u"tab_slot_1", &DBUserSettings::tab_slot_1),
    field(u"tab_slot_2", &DBUserSettings::tab_slot_2),
    field(u"tab_slot_3", &DBUserSettings::tab_slot_3),
    field(u"display_name", &DBUserSettings::display_name),
    field(u"website", &DBUserSettings::website),
    field(u"instagram", &DBUserSettings::instagram),
    field(u"twitter", &DBUserSettings::twitter),
    field(u"linkedin", &DBUserSettings::linkedin),
    field(u"freelance_type", &DBUserSettings::freelance_type),
    field(u"experience_level", &DBUserSettings::experience_level),
    field(u"onboarding_completed", &DBUserSettings::onboarding_completed),
    field(u"annual_earnings", &DBUserSettings::annual_earnings),
    field(u"income_goal", &DBUserSettings::income_goal),
    field(u"growth_focus", &DBUserSettings::growth_focus),
};

DBUserSettings DBUserSettings::decode(JsonReader& in)
{
    return JsonFields::decode<dbUserSettingsFields>(in);
}

// Uses the full key list, so unlike DBUserSettingsWrite::encode() it also covers the onboarding,
// earnings, goal and growth columns.
void DBUserSettings::encode(JsonWriter& out) const
{
    JsonFields::encode<dbUserSettingsFields>(out, *this);
}

DBUserSettingsWrite DBUserSettingsWrite::from(const UserSettingsValues& settings,
                                              const QUuid& userId)
{
    // Values are matched by position, so their order must follow the members of
    // DBUserSettingsWrite. Two neighbours of the same type, such as sortCode and accountNumber,
    // would still compile if swapped, and each would be saved in the other's column. A new member
    // has to be inserted at the same place here.
    return {userId,
            settings.currency,
            settings.nextInvoiceNumber,
            settings.businessName,
            settings.invoiceFooter,
            settings.paymentNotes,
            settings.bankName,
            settings.accountName,
            settings.sortCode,
            settings.accountNumber,
            settings.ibanNumber,
            settings.bicSwift,
            settings.tabSlot1,
            settings.tabSlot2,
            settings.tabSlot3,
            settings.displayName,
            settings.website,
            settings.instagram,
            settings.twitter,
            settings.linkedin,
            settings.freelanceType,
            settings.experienceLevel};
}

// Keys are tied to members by name, so the order here does not affect which value goes where,
// unlike in from(). A column added to this list is written by each save that uses this row, so it
// also needs a value in from().
constexpr JsonFields::List dbUserSettingsWriteFields{
    field(u"user_id", &DBUserSettingsWrite::user_id),
    field(u"currency", &DBUserSettingsWrite::currency),
    field(u"next_invoice_number", &DBUserSettingsWrite::next_invoice_number),
    field(u"business_name", &DBUserSettingsWrite::business_name),
    field(u"invoice_footer", &DBUserSettingsWrite::invoice_footer),
    field(u"payment_notes", &DBUserSettingsWrite::payment_notes),
    field(u"bank_name", &DBUserSettingsWrite::bank_name),
    field(u"account_name", &DBUserSettingsWrite::account_name),
    field(u"sort_code", &DBUserSettingsWrite::sort_code),
    field(u"account_number", &DBUserSettingsWrite::account_number),
    field(u"iban_number", &DBUserSettingsWrite::iban_number),
    field(u"bic_swift", &DBUserSettingsWrite::bic_swift),
    field(u"tab_slot_1", &DBUserSettingsWrite::tab_slot_1),
    field(u"tab_slot_2", &DBUserSettingsWrite::tab_slot_2),
    field(u"tab_slot_3", &DBUserSettingsWrite::tab_slot_3),
    field(u"display_name", &DBUserSettingsWrite::display_name),
    field(u"website", &DBUserSettingsWrite::website),
    field(u"instagram", &DBUserSettingsWrite::instagram),
    field(u"twitter", &DBUserSettingsWrite::twitter),
    field(u"linkedin", &DBUserSettingsWrite::linkedin),
    field(u"freelance_type", &DBUserSettingsWrite::freelance_type),
    field(u"experience_level", &DBUserSettingsWrite::experience_level),
};

// Reads back the same keys that encode() writes; the four columns outside the list have no member
// to go to.
DBUserSettingsWrite DBUserSettingsWrite::decode(JsonReader& in)
{
    return JsonFields::decode<dbUserSettingsWriteFields>(in);
}

void DBUserSettingsWrite::encode(JsonWriter& out) const
{
    JsonFields::encode<dbUserSettingsWriteFields>(out, *this);
}
