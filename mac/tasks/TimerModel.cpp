/*
 * Holds the new-timer form and turns it into calls on the time store, which owns the running
 * entry. The rate is kept as typed text and parsed afresh whenever a number is needed, both for
 * the limit check and on start. Changes to the active entry or the client list are passed on as
 * changed(), the same signal the form's setters emit. A rate that starts a timer is saved as a
 * preference, and resetForm() reads it back for the next one.
 */
#include "tasks/TimerModel.h"

#include "models/NumberFormat.h"
#include "models/Preferences.h"
#include "stores/ClientStore.h"
#include "stores/MoneyChecks.h"
#include "stores/SettingsStore.h"
#include "stores/TimeTrackingStore.h"
#include "tasks/TimeText.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// strtod in the C locale whatever the process locale is.
double strtodInCLocale(const char* text, char** end)
{
    // Created once and kept for the life of the process. Plain strtod follows the process locale;
    // under one with a decimal comma it would stop at the point and read "47.50" as 47.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text, end, cLocale);
}

} // namespace

TimerModel::TimerModel(TimeTrackingStore& time, ClientStore& clients, SettingsStore& settings,
                       Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_time(time)
    , m_clients(clients)
    , m_settings(settings)
    , m_preferences(preferences)
{
    connect(&m_time, &TimeTrackingStore::activeEntryChanged, this, &TimerModel::changed);
    connect(&m_clients, &ClientStore::clientsChanged, this, &TimerModel::changed);
}

TimerModel::~TimerModel() = default;

std::optional<double> TimerModel::parseRate(const QString& text)
{
    // A remembered rate shows every decimal it has, so that it bills as it was.
    return NumberFormat::readAmount(text, {}, NumberFormat::finestDecimals);
}

QString TimerModel::rateFieldText(double rate)
{
    if (!std::isfinite(rate))
        return {};
    if (rate == std::trunc(rate))
        return QString::asprintf("%.0f", rate);
    // Pence as pence ("47.50"); a finer rate with the fewest places that read back as it.
    for (int places = 2; places < 17; ++places) {
        const QString text = QString::asprintf("%.*f", places, rate);
        // The exact comparison is intended: a text that is merely close would change the rate once
        // parsed again.
        if (strtodInCLocale(text.toLatin1().constData(), nullptr) == rate)
            return text;
    }
    return QString::asprintf("%.17f", rate);
}

bool TimerModel::isRunning() const
{
    return m_time.activeEntry().has_value();
}

QString TimerModel::durationText() const
{
    return m_time.formattedCurrentDuration();
}

QString TimerModel::tooltip() const
{
    return isRunning() ? TimeText::timerRunning() : TimeText::startATimer();
}

QString TimerModel::buttonName() const
{
    if (!isRunning())
        return tooltip();
    // The cast drops the fraction, so 186.9 seconds is spoken as 3 minutes 6 seconds.
    const double elapsed = m_time.currentDuration();
    // Past 2^62 seconds the cast would overflow; such a value is garbage anyway.
    return TimeText::stopTheTimer(
        std::isfinite(elapsed) && std::fabs(elapsed) < 4.6e18 ? static_cast<qint64>(elapsed) : 0);
}

QString TimerModel::runningCaption() const
{
    // Joins only the parts that have text, so no stray dot appears; with neither part, or no
    // running entry, the caption is empty.
    const std::optional<TimeEntry> entry = m_time.activeEntry();
    if (!entry)
        return {};
    QStringList parts;
    if (!entry->description.isEmpty())
        parts.append(entry->description);
    if (entry->clientName && !entry->clientName->isEmpty())
        parts.append(*entry->clientName);
    return parts.join(u" \u00B7 ");
}

// Sets the fields directly rather than through the setters, so listeners get one signal after the
// whole form is consistent.
void TimerModel::resetForm()
{
    m_description.clear();
    m_clientId.reset();
    m_billable = true;
    m_rateText = rateFieldText(defaultRate());
    emit changed();
}

void TimerModel::setClientId(const std::optional<QUuid>& id)
{
    m_clientId = id;
    emit changed();
}

// Looked up on each call, so a renamed client shows its new name. An id the store does not list
// gives no name, and the menu falls back to its generic label.
std::optional<QString> TimerModel::clientName() const
{
    if (!m_clientId)
        return std::nullopt;
    for (const Client& client : m_clients.clients()) {
        if (client.id == *m_clientId)
            return client.name;
    }
    return std::nullopt;
}

QString TimerModel::clientMenuLabel() const
{
    return clientName().value_or(TimeText::client());
}

void TimerModel::setBillable(bool on)
{
    m_billable = on;
    emit changed();
}

double TimerModel::defaultRate() const
{
    const std::optional<double> stored = m_preferences.number(QString::fromUtf16(defaultRateKey));
    // Falls back to 50 when no rate is stored or the stored one is infinite or NaN.
    return stored && std::isfinite(*stored) ? *stored : 50.0;
}

const QList<Client>& TimerModel::clients() const
{
    return m_clients.clients();
}

QString TimerModel::currencySymbol() const
{
    return m_settings.currencySymbol();
}

void TimerModel::setRateText(const QString& text)
{
    // Must be read before the text is replaced. Signals only when the text crosses the limit, in
    // either direction, not on each keystroke.
    const bool wasOver = rateOverLimit();
    m_rateText = text;
    if (rateOverLimit() != wasOver)
        emit changed();
}

bool TimerModel::rateOverLimit() const
{
    const std::optional<double> rate = parseRate(m_rateText);
    // Text that does not parse as an amount counts as within the limit.
    return rate && !MoneyChecks::isSaneAmount(*rate);
}

// The refusal comes first, so a false return leaves both the preference and the store untouched.
bool TimerModel::start()
{
    // A rate beyond the limit would overflow every sum of billed time: refused while it bills,
    // and never kept as the next timer's rate.
    if (m_billable && rateOverLimit())
        return false;
    const std::optional<double> rate = parseRate(m_rateText);
    // Zero is not remembered, though it is still passed to a billable timer. A valid rate is
    // remembered even when this timer is not billable.
    if (rate && *rate > 0 && !rateOverLimit())
        m_preferences.setNumber(QString::fromUtf16(defaultRateKey), *rate);
    TimeTrackingStore::TimerStart start;
    start.description = m_description;
    start.clientId = m_clientId;
    start.clientName = clientName();
    // Time that is not billable carries no rate, whatever the field says.
    start.hourlyRate = m_billable ? rate : std::nullopt;
    start.isBillable = m_billable;
    m_time.startTimer(start);
    return true;
}

void TimerModel::stopAndSave()
{
    m_time.stopTimer();
}

void TimerModel::discard()
{
    m_time.discardTimer();
}
