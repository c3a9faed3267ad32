#pragma once

#include "stores/StoreRemote.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class Preferences;
struct DBUserSettings;

// The profile, invoice and bank details and the onboarding answers. Each setting is kept in
// the per-user defaults ("settings_<name>"), the six bank fields in the Keychain, and every
// change of a synced setting is pushed to its column of the account's "user_settings" row
// after a per-column debounce.
class SettingsStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsStore)

public:
    enum class Text
    {
        currency,
        businessName,
        invoiceFooter,
        bankName,
        accountName,
        sortCode,
        accountNumber,
        ibanNumber,
        bicSwift,
        paymentNotes,
        freelanceType,
        experienceLevel,
        growthFocus,
        tabSlot1,
        tabSlot2,
        tabSlot3,
        displayName,
        website,
        instagram,
        twitter,
        linkedin,
    };

    enum class Flag
    {
        hasCompletedOnboarding,
        hasSeenWelcome,
        onboardingCompleted,
    };

    enum class Amount
    {
        annualEarnings,
        incomeGoal,
    };

    static constexpr int pushDelayMs = 250;
    static constexpr const char16_t* table = u"user_settings";
    static constexpr const char16_t* annualIncomeGoalKey = u"mac_annual_income_goal";
    static constexpr double defaultAnnualGoal = 100000.0;
    static constexpr const char16_t* defaultCurrency = u"GBP (£)";

    // Reads every setting from its local copy; the Keychain should be preloaded first (bank
    // fields read before its preload ends are read again when it does).
    explicit SettingsStore(Preferences& preferences, QObject* parent = nullptr);
    ~SettingsStore() override;

    QString text(Text setting) const;
    bool flag(Flag setting) const;
    double amount(Amount setting) const;
    int nextInvoiceNumber() const { return m_nextInvoiceNumber; }

    // Every assignment writes the local copy and, for a synced setting, restarts its push.
    void setText(Text setting, const QString& value);
    void setFlag(Flag setting, bool value);
    // A number that is not finite is refused: false, and nothing changes.
    bool setAmount(Amount setting, double value);
    void setNextInvoiceNumber(int value);

    QString currency() const { return text(Text::currency); }
    void setCurrency(const QString& v) { setText(Text::currency, v); }
    QString businessName() const { return text(Text::businessName); }
    void setBusinessName(const QString& v) { setText(Text::businessName, v); }
    QString invoiceFooter() const { return text(Text::invoiceFooter); }
    void setInvoiceFooter(const QString& v) { setText(Text::invoiceFooter, v); }
    QString bankName() const { return text(Text::bankName); }
    void setBankName(const QString& v) { setText(Text::bankName, v); }
    QString accountName() const { return text(Text::accountName); }
    void setAccountName(const QString& v) { setText(Text::accountName, v); }
    QString sortCode() const { return text(Text::sortCode); }
    void setSortCode(const QString& v) { setText(Text::sortCode, v); }
    QString accountNumber() const { return text(Text::accountNumber); }
    void setAccountNumber(const QString& v) { setText(Text::accountNumber, v); }
    QString ibanNumber() const { return text(Text::ibanNumber); }
    void setIbanNumber(const QString& v) { setText(Text::ibanNumber, v); }
    QString bicSwift() const { return text(Text::bicSwift); }
    void setBicSwift(const QString& v) { setText(Text::bicSwift, v); }
    QString paymentNotes() const { return text(Text::paymentNotes); }
    void setPaymentNotes(const QString& v) { setText(Text::paymentNotes, v); }
    bool hasCompletedOnboarding() const { return flag(Flag::hasCompletedOnboarding); }
    void setHasCompletedOnboarding(bool v) { setFlag(Flag::hasCompletedOnboarding, v); }
    bool hasSeenWelcome() const { return flag(Flag::hasSeenWelcome); }
    void setHasSeenWelcome(bool v) { setFlag(Flag::hasSeenWelcome, v); }
    QString freelanceType() const { return text(Text::freelanceType); }
    void setFreelanceType(const QString& v) { setText(Text::freelanceType, v); }
    QString experienceLevel() const { return text(Text::experienceLevel); }
    void setExperienceLevel(const QString& v) { setText(Text::experienceLevel, v); }
    bool onboardingCompleted() const { return flag(Flag::onboardingCompleted); }
    void setOnboardingCompleted(bool v) { setFlag(Flag::onboardingCompleted, v); }
    double annualEarnings() const { return amount(Amount::annualEarnings); }
    bool setAnnualEarnings(double v) { return setAmount(Amount::annualEarnings, v); }
    double incomeGoal() const { return amount(Amount::incomeGoal); }
    bool setIncomeGoal(double v) { return setAmount(Amount::incomeGoal, v); }

    // The yearly income goal every screen shows: the per-user default annualIncomeGoalKey,
    // defaultAnnualGoal while none is stored.
    double annualGoal() const;
    // The user's new goal, above 0: stored as that default and as the profile's income goal,
    // and sent to its column, so a later sync brings back this goal and not an older one.
    // False for any other number, and nothing changes.
    bool setAnnualGoal(double goal);
    QString growthFocus() const { return text(Text::growthFocus); }
    void setGrowthFocus(const QString& v) { setText(Text::growthFocus, v); }
    QString tabSlot1() const { return text(Text::tabSlot1); }
    void setTabSlot1(const QString& v) { setText(Text::tabSlot1, v); }
    QString tabSlot2() const { return text(Text::tabSlot2); }
    void setTabSlot2(const QString& v) { setText(Text::tabSlot2, v); }
    QString tabSlot3() const { return text(Text::tabSlot3); }
    void setTabSlot3(const QString& v) { setText(Text::tabSlot3, v); }
    QString displayName() const { return text(Text::displayName); }
    void setDisplayName(const QString& v) { setText(Text::displayName, v); }
    QString website() const { return text(Text::website); }
    void setWebsite(const QString& v) { setText(Text::website, v); }
    QString instagram() const { return text(Text::instagram); }
    void setInstagram(const QString& v) { setText(Text::instagram, v); }
    QString twitter() const { return text(Text::twitter); }
    void setTwitter(const QString& v) { setText(Text::twitter, v); }
    QString linkedin() const { return text(Text::linkedin); }
    void setLinkedin(const QString& v) { setText(Text::linkedin, v); }

    // The three tab slots in order.
    QStringList activeTabIdentifiers() const;
    // "£" for "GBP (£)", "$" for "USD ($)", ...; "£" for any other text.
    QString currencySymbol() const;

    // Exactly three distinct identifiers from the allowed list; valid entries keep their place.
    static QStringList repairedMobileTabSlots(const QStringList& tabSlots);
    static QStringList allowedTabIdentifiers();
    static QStringList defaultTabSlots();

    std::optional<QUuid> userId() const { return m_userId; }
    void setUserId(const std::optional<QUuid>& userId);
    // True once a sync for the current account has finished.
    bool hasHydrated() const { return m_hasHydrated; }

    // Every setting back to its default, nothing pushed; the previous account's row is left.
    void resetForAccountSwitch();

    // Applies the account's row, or creates it when a fetch under the account's own session
    // found none (an insert that never replaces a row) and applies what the table then holds.
    QCoro::Task<> syncFromSupabase();
    QCoro::Task<> applyOnboardingAnswers(QString name, QString trade, double earnings, double goal,
                                         QString growth);

    bool hasPendingPush(const QString& column) const;
    // Runs work after a delay, on this object's thread. The default is a single-shot timer;
    // tests keep the work and run it when they choose, so debounce checks need no waiting.
    using Scheduler = std::function<void(int delayMs, std::function<void()> work)>;
    void setSchedulerForTesting(Scheduler scheduler);
    const RemoteWork& remoteWork() const { return m_remote; }

Q_SIGNALS:
    // A setting took a different value.
    void settingsChanged();
    void hydratedChanged();
    void userIdChanged();

private:
    struct TextInfo;
    static constexpr std::size_t textCount = 21;
    static constexpr std::size_t flagCount = 3;
    static constexpr std::size_t amountCount = 2;

    static const TextInfo& info(Text setting);
    static QString flagKey(Flag setting);
    static QString amountKey(Amount setting);

    void storeText(Text setting, const QString& value);
    void reloadBankFields();
    void setHydrated(bool value);
    void saveField(const QString& column, const QJsonValue& value);
    void cancelPendingPush(const QString& column);
    // `keepGoal`: the goal was set here while the row was on its way, so the row's is older.
    void applyRow(const DBUserSettings& row, bool keepGoal);
    QCoro::Task<> createSettingsRowIfMissing();

    Preferences& m_preferences;
    std::optional<QUuid> m_userId;
    bool m_suppressPush = false;
    bool m_hasHydrated = false;
    // Per column, which saveField() is waiting: work scheduled for a replaced or cancelled
    // push does nothing.
    QHash<QString, quint64> m_pendingFieldUpdates;
    quint64 m_lastPushSerial = 0;
    // Raised by each setAnnualGoal(), so a fetch can tell the goal changed while it ran.
    quint64 m_goalEdits = 0;
    Scheduler m_schedule;
    RemoteWork m_remote;

    std::array<QString, textCount> m_texts;
    std::array<bool, flagCount> m_flags{};
    std::array<double, amountCount> m_amounts{};
    int m_nextInvoiceNumber = 1;
    // Bank fields assigned before the Keychain preload finished keep their new value.
    std::array<bool, textCount> m_assignedBeforePreload{};
};
