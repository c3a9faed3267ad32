#pragma once

// The user_settings row: one per account, read whole (DBUserSettings), created whole
// (DBUserSettingsWrite, no onboarding columns), otherwise changed column by column.

#include <QString>
#include <QUuid>

#include <optional>

class JsonReader;
class JsonWriter;

// The settings that the row carries, as plain values (the settings store holds them).
struct UserSettingsValues
{
    QString currency;
    int nextInvoiceNumber = 1;
    QString businessName;
    QString invoiceFooter;
    QString paymentNotes;
    QString bankName;
    QString accountName;
    QString sortCode;
    QString accountNumber;
    QString ibanNumber;
    QString bicSwift;
    QString tabSlot1;
    QString tabSlot2;
    QString tabSlot3;
    QString displayName;
    QString website;
    QString instagram;
    QString twitter;
    QString linkedin;
    QString freelanceType;
    QString experienceLevel;
    bool onboardingCompleted = false;
    double annualEarnings = 0.0;
    double incomeGoal = 0.0;
    QString growthFocus;

    friend bool operator==(const UserSettingsValues&, const UserSettingsValues&) = default;
};

struct DBUserSettings
{
    QUuid user_id;
    QString currency;
    int next_invoice_number = 0;
    QString business_name;
    QString invoice_footer;
    QString payment_notes;
    std::optional<QString> bank_name;
    std::optional<QString> account_name;
    std::optional<QString> sort_code;
    std::optional<QString> account_number;
    std::optional<QString> iban_number;
    std::optional<QString> bic_swift;
    QString tab_slot_1;
    QString tab_slot_2;
    QString tab_slot_3;
    QString display_name;
    QString website;
    QString instagram;
    QString twitter;
    QString linkedin;
    QString freelance_type;
    QString experience_level;
    std::optional<bool> onboarding_completed;
    std::optional<double> annual_earnings;
    std::optional<double> income_goal;
    std::optional<QString> growth_focus;

    // The settings the row gives, with the defaults for what it leaves out (an empty currency
    // is "GBP (£)"). The tab slots come as stored; repairing them is the settings store's.
    UserSettingsValues toSettings() const;

    static DBUserSettings decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

struct DBUserSettingsWrite
{
    QUuid user_id;
    QString currency;
    int next_invoice_number = 0;
    QString business_name;
    QString invoice_footer;
    QString payment_notes;
    QString bank_name;
    QString account_name;
    QString sort_code;
    QString account_number;
    QString iban_number;
    QString bic_swift;
    QString tab_slot_1;
    QString tab_slot_2;
    QString tab_slot_3;
    QString display_name;
    QString website;
    QString instagram;
    QString twitter;
    QString linkedin;
    QString freelance_type;
    QString experience_level;

    static DBUserSettingsWrite from(const UserSettingsValues& settings, const QUuid& userId);

    static DBUserSettingsWrite decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};
