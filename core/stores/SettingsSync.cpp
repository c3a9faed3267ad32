// The backend side of SettingsStore: applying the account's "user_settings" row, creating it
// when the account has none, and the onboarding answers.

#include "stores/SettingsStore.h"

#include "backend/SupabaseSettingsModels.h"
#include "models/Preferences.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// The account's row of a reply: a row of another account (a reply under another session)
// is never applied.
const DBUserSettings* rowOf(const QList<DBUserSettings>& rows, const QUuid& userId)
{
    for (const DBUserSettings& row : rows) {
        if (row.user_id == userId)
            return &row;
    }
    return nullptr;
}

} // namespace

QCoro::Task<> SettingsStore::syncFromSupabase()
{
    if (!m_userId)
        co_return;
    const QUuid userId = *m_userId;
    QPointer<SettingsStore> self(this);
    // Without this account's session the backend answers an empty list whatever the table
    // holds, so only a fetch that carried it can show that the row is missing. The fetch
    // builds its request before it first suspends, with the token looked at here.
    const std::optional<SupabaseManager::AuthenticatedRequestContext> session =
        SupabaseManager::authenticatedRequestContext();
    const bool underOwnSession = session && session->userId == userId;
    const quint64 goalEdits = m_goalEdits;
    BackendResult<QList<DBUserSettings>> rows =
        co_await SupabaseManager::fetch<DBUserSettings>(QString::fromUtf16(table), u"select=*"_s);
    // A reply for an account that is no longer signed in is never applied.
    if (!self || m_userId != userId)
        co_return;
    if (rows) {
        if (const DBUserSettings* row = rowOf(*rows, userId))
            applyRow(*row, m_goalEdits != goalEdits || hasPendingPush(u"income_goal"_s));
        else if (rows->isEmpty() && underOwnSession)
            co_await createSettingsRowIfMissing();
        if (!self || m_userId != userId)
            co_return;
    }
    setHydrated(true);
}

void SettingsStore::applyRow(const DBUserSettings& row, bool keepGoal)
{
    const QStringList tabSlots =
        repairedMobileTabSlots({row.tab_slot_1, row.tab_slot_2, row.tab_slot_3});
    const bool slotsRepaired =
        tabSlots != QStringList{row.tab_slot_1, row.tab_slot_2, row.tab_slot_3};

    m_suppressPush = true;
    setCurrency(row.currency.isEmpty() ? QString::fromUtf16(defaultCurrency) : row.currency);
    setNextInvoiceNumber(row.next_invoice_number);
    setBusinessName(row.business_name);
    setInvoiceFooter(row.invoice_footer);
    setPaymentNotes(row.payment_notes);
    setBankName(row.bank_name.value_or(QString()));
    setAccountName(row.account_name.value_or(QString()));
    setSortCode(row.sort_code.value_or(QString()));
    setAccountNumber(row.account_number.value_or(QString()));
    setIbanNumber(row.iban_number.value_or(QString()));
    setBicSwift(row.bic_swift.value_or(QString()));
    setTabSlot1(tabSlots.at(0));
    setTabSlot2(tabSlots.at(1));
    setTabSlot3(tabSlots.at(2));
    setDisplayName(row.display_name);
    setWebsite(row.website);
    setInstagram(row.instagram);
    setTwitter(row.twitter);
    setLinkedin(row.linkedin);
    setFreelanceType(row.freelance_type);
    setExperienceLevel(row.experience_level);
    setOnboardingCompleted(row.onboarding_completed.value_or(false));
    setAnnualEarnings(row.annual_earnings.value_or(0.0));
    if (!keepGoal)
        setIncomeGoal(row.income_goal.value_or(0.0));
    setGrowthFocus(row.growth_focus.value_or(QString()));
    if (!keepGoal && row.income_goal && *row.income_goal > 0 && annualGoal() != *row.income_goal) {
        m_preferences.setNumber(QString::fromUtf16(annualIncomeGoalKey), *row.income_goal);
        Q_EMIT settingsChanged();
    }
    m_suppressPush = false;

    if (slotsRepaired) {
        saveField(u"tab_slot_1"_s, tabSlots.at(0));
        saveField(u"tab_slot_2"_s, tabSlots.at(1));
        saveField(u"tab_slot_3"_s, tabSlots.at(2));
    }
}

QCoro::Task<> SettingsStore::createSettingsRowIfMissing()
{
    if (m_suppressPush || !m_userId)
        co_return;
    const QUuid userId = *m_userId;
    QPointer<SettingsStore> self(this);
    const quint64 goalEdits = m_goalEdits;
    DBUserSettingsWrite row;
    row.user_id = *m_userId;
    row.currency = currency();
    row.next_invoice_number = nextInvoiceNumber();
    row.business_name = businessName();
    row.invoice_footer = invoiceFooter();
    row.payment_notes = paymentNotes();
    row.bank_name = bankName();
    row.account_name = accountName();
    row.sort_code = sortCode();
    row.account_number = accountNumber();
    row.iban_number = ibanNumber();
    row.bic_swift = bicSwift();
    row.tab_slot_1 = tabSlot1();
    row.tab_slot_2 = tabSlot2();
    row.tab_slot_3 = tabSlot3();
    row.display_name = displayName();
    row.website = website();
    row.instagram = instagram();
    row.twitter = twitter();
    row.linkedin = linkedin();
    row.freelance_type = freelanceType();
    row.experience_level = experienceLevel();
    // A row made elsewhere meanwhile stays as it is; the fetch below brings it in. Named,
    // not temporaries, for the compiler's sake (see InvoiceStore::createRemoteInvoice).
    const QString tableName = QString::fromUtf16(table);
    const BackendStatus created =
        co_await SupabaseManager::insertIgnoringDuplicate(tableName, std::move(row), u"user_id"_s);
    if (!self || m_userId != userId || !created)
        co_return;
    BackendResult<QList<DBUserSettings>> rows =
        co_await SupabaseManager::fetch<DBUserSettings>(tableName, u"select=*"_s);
    if (!self || m_userId != userId || !rows)
        co_return;
    if (const DBUserSettings* own = rowOf(*rows, userId))
        applyRow(*own, m_goalEdits != goalEdits || hasPendingPush(u"income_goal"_s));
}

QCoro::Task<> SettingsStore::applyOnboardingAnswers(QString name, QString trade, double earnings,
                                                    double goal, QString growth)
{
    cancelPendingPush(u"display_name"_s);
    cancelPendingPush(u"freelance_type"_s);

    m_suppressPush = true;
    setDisplayName(name);
    setFreelanceType(trade);
    // A number that is not finite is neither kept nor sent.
    const bool earningsKept = setAnnualEarnings(earnings);
    const bool goalKept = setIncomeGoal(goal);
    setGrowthFocus(growth);
    setOnboardingCompleted(true);
    setHasCompletedOnboarding(true);
    m_suppressPush = false;

    if (!m_userId)
        co_return;
    QJsonObject fields;
    fields.insert(u"display_name"_s, name);
    fields.insert(u"freelance_type"_s, trade);
    if (earningsKept)
        fields.insert(u"annual_earnings"_s, earnings);
    if (goalKept)
        fields.insert(u"income_goal"_s, goal);
    fields.insert(u"growth_focus"_s, growth);
    fields.insert(u"onboarding_completed"_s, true);
    co_await SupabaseManager::updateFields(QString::fromUtf16(table), *m_userId, std::move(fields));
}
