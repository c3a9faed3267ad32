#include "backend/SupabaseSettingsModels.h"

#include "models/JsonCoding.h"

using namespace Qt::StringLiterals;

UserSettingsValues DBUserSettings::toSettings() const
{
    UserSettingsValues settings;
    settings.currency = currency.isEmpty() ? u"GBP (£)"_s : currency;
    settings.nextInvoiceNumber = next_invoice_number;
    settings.businessName = business_name;
    settings.invoiceFooter = invoice_footer;
    settings.paymentNotes = payment_notes;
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
    settings.onboardingCompleted = onboarding_completed.value_or(false);
    settings.annualEarnings = annual_earnings.value_or(0.0);
    settings.incomeGoal = income_goal.value_or(0.0);
    settings.growthFocus = growth_focus.value_or(QString());
    return settings;
}

DBUserSettings DBUserSettings::decode(JsonReader& in)
{
    DBUserSettings row;
    row.user_id = in.uuid(u"user_id");
    row.currency = in.string(u"currency");
    row.next_invoice_number = in.int32(u"next_invoice_number");
    row.business_name = in.string(u"business_name");
    row.invoice_footer = in.string(u"invoice_footer");
    row.payment_notes = in.string(u"payment_notes");
    row.bank_name = in.optionalString(u"bank_name");
    row.account_name = in.optionalString(u"account_name");
    row.sort_code = in.optionalString(u"sort_code");
    row.account_number = in.optionalString(u"account_number");
    row.iban_number = in.optionalString(u"iban_number");
    row.bic_swift = in.optionalString(u"bic_swift");
    row.tab_slot_1 = in.string(u"tab_slot_1");
    row.tab_slot_2 = in.string(u"tab_slot_2");
    row.tab_slot_3 = in.string(u"tab_slot_3");
    row.display_name = in.string(u"display_name");
    row.website = in.string(u"website");
    row.instagram = in.string(u"instagram");
    row.twitter = in.string(u"twitter");
    row.linkedin = in.string(u"linkedin");
    row.freelance_type = in.string(u"freelance_type");
    row.experience_level = in.string(u"experience_level");
    row.onboarding_completed = in.optionalBoolean(u"onboarding_completed");
    row.annual_earnings = in.optionalNumber(u"annual_earnings");
    row.income_goal = in.optionalNumber(u"income_goal");
    row.growth_focus = in.optionalString(u"growth_focus");
    return row;
}

void DBUserSettings::encode(JsonWriter& out) const
{
    out.setUuid(u"user_id", user_id);
    out.setString(u"currency", currency);
    out.setInteger(u"next_invoice_number", next_invoice_number);
    out.setString(u"business_name", business_name);
    out.setString(u"invoice_footer", invoice_footer);
    out.setString(u"payment_notes", payment_notes);
    out.setString(u"bank_name", bank_name);
    out.setString(u"account_name", account_name);
    out.setString(u"sort_code", sort_code);
    out.setString(u"account_number", account_number);
    out.setString(u"iban_number", iban_number);
    out.setString(u"bic_swift", bic_swift);
    out.setString(u"tab_slot_1", tab_slot_1);
    out.setString(u"tab_slot_2", tab_slot_2);
    out.setString(u"tab_slot_3", tab_slot_3);
    out.setString(u"display_name", display_name);
    out.setString(u"website", website);
    out.setString(u"instagram", instagram);
    out.setString(u"twitter", twitter);
    out.setString(u"linkedin", linkedin);
    out.setString(u"freelance_type", freelance_type);
    out.setString(u"experience_level", experience_level);
    out.setBoolean(u"onboarding_completed", onboarding_completed);
    out.setNumber(u"annual_earnings", annual_earnings);
    out.setNumber(u"income_goal", income_goal);
    out.setString(u"growth_focus", growth_focus);
}

DBUserSettingsWrite DBUserSettingsWrite::from(const UserSettingsValues& settings,
                                              const QUuid& userId)
{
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

DBUserSettingsWrite DBUserSettingsWrite::decode(JsonReader& in)
{
    DBUserSettingsWrite row;
    row.user_id = in.uuid(u"user_id");
    row.currency = in.string(u"currency");
    row.next_invoice_number = in.int32(u"next_invoice_number");
    row.business_name = in.string(u"business_name");
    row.invoice_footer = in.string(u"invoice_footer");
    row.payment_notes = in.string(u"payment_notes");
    row.bank_name = in.string(u"bank_name");
    row.account_name = in.string(u"account_name");
    row.sort_code = in.string(u"sort_code");
    row.account_number = in.string(u"account_number");
    row.iban_number = in.string(u"iban_number");
    row.bic_swift = in.string(u"bic_swift");
    row.tab_slot_1 = in.string(u"tab_slot_1");
    row.tab_slot_2 = in.string(u"tab_slot_2");
    row.tab_slot_3 = in.string(u"tab_slot_3");
    row.display_name = in.string(u"display_name");
    row.website = in.string(u"website");
    row.instagram = in.string(u"instagram");
    row.twitter = in.string(u"twitter");
    row.linkedin = in.string(u"linkedin");
    row.freelance_type = in.string(u"freelance_type");
    row.experience_level = in.string(u"experience_level");
    return row;
}

void DBUserSettingsWrite::encode(JsonWriter& out) const
{
    out.setUuid(u"user_id", user_id);
    out.setString(u"currency", currency);
    out.setInteger(u"next_invoice_number", next_invoice_number);
    out.setString(u"business_name", business_name);
    out.setString(u"invoice_footer", invoice_footer);
    out.setString(u"payment_notes", payment_notes);
    out.setString(u"bank_name", bank_name);
    out.setString(u"account_name", account_name);
    out.setString(u"sort_code", sort_code);
    out.setString(u"account_number", account_number);
    out.setString(u"iban_number", iban_number);
    out.setString(u"bic_swift", bic_swift);
    out.setString(u"tab_slot_1", tab_slot_1);
    out.setString(u"tab_slot_2", tab_slot_2);
    out.setString(u"tab_slot_3", tab_slot_3);
    out.setString(u"display_name", display_name);
    out.setString(u"website", website);
    out.setString(u"instagram", instagram);
    out.setString(u"twitter", twitter);
    out.setString(u"linkedin", linkedin);
    out.setString(u"freelance_type", freelance_type);
    out.setString(u"experience_level", experience_level);
}
