/*
 * Keeps the settings in arrays indexed by enum value, filled once from local storage when the
 * store is constructed and read from there by the getters. A setter updates the array, then local
 * storage, then signals a change, and for synced settings ends in saveField(), which queues a
 * delayed write of one column. The queue is a table of column to serial number, which lets newer
 * edits, cancellations and account switches disarm work that is already scheduled. While
 * m_suppressPush is raised the same setters run without queueing anything, which is how whole sets
 * of values are applied locally.
 */
#include "stores/SettingsStore.h"

#include "backend/KeychainHelper.h"
#include "models/Preferences.h"

#include <QTimer>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

struct SettingsStore::TextInfo
{
    // Under "settings_" in the defaults, or the Keychain account for a bank field.
    const char16_t* name;
    // The "user_settings" column; none for a setting that is not synced.
    const char16_t* column;
    const char16_t* defaultValue;
    // Picks the storage for both directions: the constructor's read and storeText()'s write.
    bool keychain;
    // Whether setText() queues the column. growthFocus has a column but false here, so editing it
    // stays local; applyOnboardingAnswers() sends that column itself.
    bool pushed;
};

namespace {

// The enum value is the array position, so the enumerators must stay numbered from zero without
// gaps and the count constants must match them.
constexpr std::size_t index(SettingsStore::Text setting)
{
    return static_cast<std::size_t>(setting);
}
constexpr std::size_t index(SettingsStore::Flag setting)
{
    return static_cast<std::size_t>(setting);
}
constexpr std::size_t index(SettingsStore::Amount setting)
{
    return static_cast<std::size_t>(setting);
}

// The constructor loads what is listed here. A setting missing from the list would start empty in
// each run, whatever was stored for it.
constexpr SettingsStore::Text allTexts[] = {
    SettingsStore::Text::currency,      SettingsStore::Text::businessName,
    SettingsStore::Text::invoiceFooter, SettingsStore::Text::bankName,
    SettingsStore::Text::accountName,   SettingsStore::Text::sortCode,
    SettingsStore::Text::accountNumber, SettingsStore::Text::ibanNumber,
    SettingsStore::Text::bicSwift,      SettingsStore::Text::paymentNotes,
    SettingsStore::Text::freelanceType, SettingsStore::Text::experienceLevel,
    SettingsStore::Text::growthFocus,   SettingsStore::Text::tabSlot1,
    SettingsStore::Text::tabSlot2,      SettingsStore::Text::tabSlot3,
    SettingsStore::Text::displayName,   SettingsStore::Text::website,
    SettingsStore::Text::instagram,     SettingsStore::Text::twitter,
    SettingsStore::Text::linkedin,
};

// Must name the same settings as the rows marked for the Keychain in info(), since
// reloadBankFields() rereads only these.
constexpr SettingsStore::Text bankTexts[] = {
    SettingsStore::Text::bankName,   SettingsStore::Text::accountName,
    SettingsStore::Text::sortCode,   SettingsStore::Text::accountNumber,
    SettingsStore::Text::ibanNumber, SettingsStore::Text::bicSwift,
};

QString prefKey(const char16_t* name)
{
    return u"settings_"_s + QString::fromUtf16(name);
}

} // namespace

const SettingsStore::TextInfo& SettingsStore::info(Text setting)
{
    // Rows are found by position, so they must follow the order of the Text enum: bankName has
    // value 3 and takes the fourth row. Swapping two rows would silently swap the keys and columns
    // of two settings.
    static const TextInfo table[textCount] = {
        {u"currency", u"currency", SettingsStore::defaultCurrency, false, true},
        {u"businessName", u"business_name", u"", false, true},
        {u"invoiceFooter", u"invoice_footer", u"", false, true},
        {u"bankName", u"bank_name", u"", true, true},
        {u"accountName", u"account_name", u"", true, true},
        {u"sortCode", u"sort_code", u"", true, true},
        {u"accountNumber", u"account_number", u"", true, true},
        {u"ibanNumber", u"iban_number", u"", true, true},
        {u"bicSwift", u"bic_swift", u"", true, true},
        {u"paymentNotes", u"payment_notes", u"", false, true},
        {u"freelanceType", u"freelance_type", u"", false, true},
        {u"experienceLevel", u"experience_level", u"", false, true},
        {u"growthFocus", u"growth_focus", u"", false, false},
        {u"tabSlot1", u"tab_slot_1", u"tasks", false, true},
        {u"tabSlot2", u"tab_slot_2", u"studio", false, true},
        {u"tabSlot3", u"tab_slot_3", u"finance", false, true},
        {u"displayName", u"display_name", u"", false, true},
        {u"website", u"website", u"", false, true},
        {u"instagram", u"instagram", u"", false, true},
        {u"twitter", u"twitter", u"", false, true},
        {u"linkedin", u"linkedin", u"", false, true},
    };
    return table[index(setting)];
}

QString SettingsStore::flagKey(Flag setting)
{
    switch (setting) {
    case Flag::hasCompletedOnboarding:
        return u"settings_hasCompletedOnboarding"_s;
    case Flag::hasSeenWelcome:
        return u"settings_hasSeenWelcome"_s;
    case Flag::onboardingCompleted:
        return u"settings_onboardingCompleted"_s;
    }
    return {};
}

QString SettingsStore::amountKey(Amount setting)
{
    switch (setting) {
    case Amount::annualEarnings:
        return u"settings_annualEarnings"_s;
    case Amount::incomeGoal:
        return u"settings_incomeGoal"_s;
    }
    return {};
}

// Fills the arrays directly instead of through the setters, so loading neither signals nor queues
// a push.
SettingsStore::SettingsStore(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_schedule([this](int delay, std::function<void()> work) {
        // Passing this as the context object makes Qt drop the call if the store is destroyed
        // first, so the work never runs on a dead store.
        QTimer::singleShot(delay, this, std::move(work));
    })
{
    // The stored currency is never read back: every launch starts in pounds.
    m_texts[index(Text::currency)] = QString::fromUtf16(defaultCurrency);
    m_preferences.setString(prefKey(u"currency"), QString::fromUtf16(defaultCurrency));

    const std::optional<qint64> number = m_preferences.integer(prefKey(u"nextInvoiceNumber"));
    // The stored number has 64 bits and the member is an int. A missing or out-of-range value,
    // such as 3000000000, becomes 1 instead of being cut down to some other number.
    m_nextInvoiceNumber = number && *number >= std::numeric_limits<int>::min()
                                  && *number <= std::numeric_limits<int>::max()
                              ? static_cast<int>(*number)
                              : 1;

    for (const Text setting : allTexts) {
        if (setting == Text::currency)
            continue;
        const TextInfo& i = info(setting);
        const QString key = prefKey(i.name);
        std::optional<QString> stored =
            i.keychain ? KeychainHelper::loadProtected(key) : m_preferences.string(key);
        // The default replaces only an absent value; a stored text that is empty is kept as it is.
        m_texts[index(setting)] = stored.value_or(QString::fromUtf16(i.defaultValue));
    }
    for (const Flag setting :
         {Flag::hasCompletedOnboarding, Flag::hasSeenWelcome, Flag::onboardingCompleted})
        m_flags[index(setting)] = m_preferences.boolean(flagKey(setting)).value_or(false);
    for (const Amount setting : {Amount::annualEarnings, Amount::incomeGoal})
        m_amounts[index(setting)] = m_preferences.number(amountKey(setting)).value_or(0.0);

    // The slots are loaded one by one above, so only here can duplicates among them be found. The
    // repaired values are written back, so storage and memory agree.
    const QStringList tabSlots =
        repairedMobileTabSlots({m_texts[index(Text::tabSlot1)], m_texts[index(Text::tabSlot2)],
                                m_texts[index(Text::tabSlot3)]});
    const Text slotSettings[] = {Text::tabSlot1, Text::tabSlot2, Text::tabSlot3};
    for (int i = 0; i < 3; ++i) {
        m_texts[index(slotSettings[i])] = tabSlots.at(i);
        m_preferences.setString(prefKey(info(slotSettings[i]).name), tabSlots.at(i));
    }

    // Before the preload ends, the bank fields read above may be incomplete, so they are read once
    // more when it finishes. The single-shot connection removes itself after that one call.
    if (!KeychainHelper::isPreloaded()) {
        connect(&KeychainHelper::instance(), &KeychainHelper::preloadFinished, this,
                &SettingsStore::reloadBankFields, Qt::SingleShotConnection);
    }
}

SettingsStore::~SettingsStore()
{
    m_preferences.sync();
}

// Writes the array directly, not through setText(): the values come from the Keychain, so they
// need neither saving there again nor pushing.
void SettingsStore::reloadBankFields()
{
    bool changed = false;
    for (const Text setting : bankTexts) {
        // The Keychain read must not overwrite what was assigned while the preload was still
        // running.
        if (m_assignedBeforePreload[index(setting)])
            continue;
        const QString value =
            KeychainHelper::loadProtected(prefKey(info(setting).name)).value_or(QString());
        if (m_texts[index(setting)] != value) {
            m_texts[index(setting)] = value;
            changed = true;
        }
    }
    // One signal covers all the fields, sent after the loop so that listeners see the complete
    // set.
    if (changed)
        Q_EMIT settingsChanged();
}

QString SettingsStore::text(Text setting) const
{
    return m_texts[index(setting)];
}

bool SettingsStore::flag(Flag setting) const
{
    return m_flags[index(setting)];
}

double SettingsStore::amount(Amount setting) const
{
    return m_amounts[index(setting)];
}

void SettingsStore::storeText(Text setting, const QString& value)
{
    const TextInfo& i = info(setting);
    const QString key = prefKey(i.name);
    if (i.keychain) {
        // Marks the field for reloadBankFields(). Once the preload is done no reload follows, so
        // the mark is no longer needed.
        if (!KeychainHelper::isPreloaded())
            m_assignedBeforePreload[index(setting)] = true;
        KeychainHelper::saveProtected(value, key);
    } else {
        m_preferences.setString(key, value);
    }
}

// The comparison comes before the assignment, and the signal after both copies are written, so
// listeners read the new value. An equal value gives no signal but is still stored and pushed.
void SettingsStore::setText(Text setting, const QString& value)
{
    const bool changed = m_texts[index(setting)] != value;
    m_texts[index(setting)] = value;
    storeText(setting, value);
    if (changed)
        Q_EMIT settingsChanged();
    const TextInfo& i = info(setting);
    if (i.pushed)
        saveField(QString::fromUtf16(i.column), value);
}

// Local only: no column is queued for a flag. applyOnboardingAnswers() sends onboarding_completed
// itself.
void SettingsStore::setFlag(Flag setting, bool value)
{
    const bool changed = m_flags[index(setting)] != value;
    m_flags[index(setting)] = value;
    m_preferences.setBoolean(flagKey(setting), value);
    if (changed)
        Q_EMIT settingsChanged();
}

// Stores locally and queues nothing. Setting incomeGoal here leaves the separate value behind
// annualGoal() alone; setAnnualGoal() writes both.
bool SettingsStore::setAmount(Amount setting, double value)
{
    // Not-a-number differs even from itself, so if it were kept, each later assignment would count
    // as a change.
    if (!std::isfinite(value))
        return false;
    const bool changed = m_amounts[index(setting)] != value;
    m_amounts[index(setting)] = value;
    m_preferences.setNumber(amountKey(setting), value);
    if (changed)
        Q_EMIT settingsChanged();
    return true;
}

// Read from the preferences on each call, not cached, so the direct write in applyRow() and the
// removal in resetForAccountSwitch() take effect at once.
double SettingsStore::annualGoal() const
{
    return m_preferences.number(QString::fromUtf16(annualIncomeGoalKey))
        .value_or(defaultAnnualGoal);
}

bool SettingsStore::setAnnualGoal(double goal)
{
    if (!std::isfinite(goal) || !(goal > 0.0))
        return false;
    const std::size_t i = index(Amount::incomeGoal);
    // Compared before either copy is written, and a difference in one is enough. With no stored
    // goal and a profile goal of 0, setting 100000 equals the default annualGoal() returns, yet
    // still signals because the profile goal changes.
    const bool changed = annualGoal() != goal || m_amounts[i] != goal;
    m_preferences.setNumber(QString::fromUtf16(annualIncomeGoalKey), goal);
    m_amounts[i] = goal;
    m_preferences.setNumber(amountKey(Amount::incomeGoal), goal);
    // Counts even an unchanged goal. The pending entry disappears once its push starts, so this
    // counter is what tells a fetch still running that its row may hold an older goal.
    ++m_goalEdits;
    if (changed)
        Q_EMIT settingsChanged();
    saveField(u"income_goal"_s, goal);
    return true;
}

void SettingsStore::setNextInvoiceNumber(int value)
{
    const bool changed = m_nextInvoiceNumber != value;
    m_nextInvoiceNumber = value;
    m_preferences.setInteger(prefKey(u"nextInvoiceNumber"), value);
    if (changed)
        Q_EMIT settingsChanged();
    saveField(u"next_invoice_number"_s, value);
}

QStringList SettingsStore::activeTabIdentifiers() const
{
    return {tabSlot1(), tabSlot2(), tabSlot3()};
}

// Matches the whole label, so "USD" without its sign falls through to the pound.
QString SettingsStore::currencySymbol() const
{
    const QString& c = m_texts[index(Text::currency)];
    if (c == u"USD ($)"_s)
        return u"$"_s;
    if (c == u"EUR (€)"_s)
        return u"€"_s;
    if (c == u"CAD (C$)"_s)
        return u"C$"_s;
    if (c == u"AUD (A$)"_s)
        return u"A$"_s;
    return u"£"_s;
}

// The order matters: repairedMobileTabSlots() takes the first unused identifier from this list.
QStringList SettingsStore::allowedTabIdentifiers()
{
    return {u"tasks"_s, u"studio"_s, u"finance"_s, u"clients"_s, u"calendar"_s, u"marketing"_s};
}

// Needs three distinct entries, all of them allowed, because the repair reads one per slot
// position.
QStringList SettingsStore::defaultTabSlots()
{
    return {u"tasks"_s, u"studio"_s, u"finance"_s};
}

// Two passes: the first marks the entries to keep, the second fills the rest. {finance, finance,
// bogus} keeps the first finance; slot two gets its default, studio; slot three finds its default
// finance taken and gets tasks, the first free allowed identifier.
QStringList SettingsStore::repairedMobileTabSlots(const QStringList& tabSlots)
{
    const QStringList allowed = allowedTabIdentifiers();
    const QStringList defaults = defaultTabSlots();
    // Extra entries are dropped and missing ones padded with defaults, which are then checked like
    // the others: {studio} is padded to {studio, studio, finance} and ends as {studio, tasks,
    // finance}.
    QStringList entries = tabSlots.mid(0, 3);
    for (qsizetype i = entries.size(); i < 3; ++i)
        entries.append(defaults.at(i));

    // Valid entries claim their identifiers first, so an invalid entry before a valid one
    // cannot take its place.
    QStringList used;
    bool valid[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        if (allowed.contains(entries.at(i)) && !used.contains(entries.at(i))) {
            valid[i] = true;
            used.append(entries.at(i));
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (valid[i])
            continue;
        QString replacement = defaults.at(i);
        // The slot's own default is tried first. Six identifiers are allowed and at most two are
        // taken by other slots, so the search always finds a free one.
        const QStringList candidates = QStringList{defaults.at(i)} + allowed;
        for (const QString& candidate : candidates) {
            if (!used.contains(candidate)) {
                replacement = candidate;
                break;
            }
        }
        entries[i] = replacement;
        used.append(replacement);
    }
    return entries;
}

void SettingsStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
}

void SettingsStore::setHydrated(bool value)
{
    if (m_hasHydrated == value)
        return;
    m_hasHydrated = value;
    Q_EMIT hydratedChanged();
}

// True only during the delay: saveField()'s work removes the entry before the request starts.
bool SettingsStore::hasPendingPush(const QString& column) const
{
    return m_pendingFieldUpdates.contains(column);
}

void SettingsStore::setSchedulerForTesting(Scheduler scheduler)
{
    m_schedule = std::move(scheduler);
}

// The scheduled work itself still runs, but finds no entry for its column and returns.
void SettingsStore::cancelPendingPush(const QString& column)
{
    m_pendingFieldUpdates.remove(column);
}

// Each call replaces the column's serial, so only the latest edit is sent. Two edits of website
// inside 250 ms might get serials 1 and 2: the first work finds 2 waiting and stops, the second
// sends its value.
void SettingsStore::saveField(const QString& column, const QJsonValue& value)
{
    if (m_suppressPush || !m_userId)
        return;
    const QUuid userId = *m_userId;
    // One counter serves all columns and is never reset, so work left over from before a cancel or
    // clear cannot match a later entry.
    const quint64 serial = ++m_lastPushSerial;
    m_pendingFieldUpdates.insert(column, serial);
    m_schedule(pushDelayMs, [this, userId, column, value, serial] {
        const auto waiting = m_pendingFieldUpdates.constFind(column);
        if (waiting == m_pendingFieldUpdates.cend() || *waiting != serial)
            return;
        // Removed before the account check, so a push dropped there does not leave its column
        // looking pending.
        m_pendingFieldUpdates.erase(waiting);
        // A change made for an account that is no longer signed in is not sent under
        // another session.
        if (m_userId != userId)
            return;
        QJsonObject fields;
        fields.insert(column, value);
        m_remote.start(SupabaseManager::updateFields(QString::fromUtf16(table), userId, fields));
    });
}

void SettingsStore::resetForAccountSwitch()
{
    // Edits still waiting for the previous account are dropped; the suppression below only stops
    // new ones from being queued.
    m_pendingFieldUpdates.clear();

    // The setters signal synchronously, so this also holds back pushes from setters that directly
    // connected slots call during the reset.
    m_suppressPush = true;
    setCurrency(QString::fromUtf16(defaultCurrency));
    setNextInvoiceNumber(1);
    for (const Text setting : {Text::businessName, Text::invoiceFooter, Text::paymentNotes})
        setText(setting, QString());
    for (const Text setting : bankTexts)
        setText(setting, QString());
    setTabSlot1(u"tasks"_s);
    setTabSlot2(u"studio"_s);
    setTabSlot3(u"finance"_s);
    for (const Text setting : {Text::displayName, Text::website, Text::instagram, Text::twitter,
                               Text::linkedin, Text::freelanceType, Text::experienceLevel})
        setText(setting, QString());
    setOnboardingCompleted(false);
    setAnnualEarnings(0);
    setIncomeGoal(0);
    setGrowthFocus(QString());
    setHasCompletedOnboarding(false);
    setHasSeenWelcome(false);
    m_suppressPush = false;

    setHydrated(false);
    // This key is not one of the Amount settings, so setIncomeGoal(0) leaves it in place. Without
    // it annualGoal() returns 100000 again.
    m_preferences.remove(QString::fromUtf16(annualIncomeGoalKey));
}
