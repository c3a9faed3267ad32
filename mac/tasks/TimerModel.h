#pragma once

#include "models/WorkRecords.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class ClientStore;
class Preferences;
class SettingsStore;
class TimeTrackingStore;

// The timer button and its start popover without widgets: the start form, the rate rules,
// the texts shown while idle and running.
class TimerModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimerModel)

public:
    static constexpr const char16_t* defaultRateKey = u"timer_default_rate";

    TimerModel(TimeTrackingStore& time, ClientStore& clients, SettingsStore& settings,
               Preferences& preferences, QObject* parent = nullptr);
    ~TimerModel() override;

    // Read as every amount field reads (NumberFormat::readAmount), with every decimal a
    // remembered rate shows; too many digits read as infinity, which the limit refuses.
    static std::optional<double> parseRate(const QString& text);
    // A remembered rate as the field shows it: whole pounds bare ("50"), else with its pence
    // ("47.50") or as many places as it holds, so it reads back as the same rate.
    static QString rateFieldText(double rate);

    bool isRunning() const;
    // Wall-clock time since the start instant, as "mm:ss" or "h:mm:ss".
    QString durationText() const;
    QString tooltip() const;
    // What the timer's button is called: what pressing it is for, and while running the time.
    QString buttonName() const;
    // "Design review · Acme"; empty when neither is set.
    QString runningCaption() const;

    // The form starts again each time the popover opens, the rate prefilled.
    void resetForm();
    QString description() const { return m_description; }
    void setDescription(const QString& text) { m_description = text; }
    std::optional<QUuid> clientId() const { return m_clientId; }
    void setClientId(const std::optional<QUuid>& id);
    std::optional<QString> clientName() const;
    QString clientMenuLabel() const;
    QString rateText() const { return m_rateText; }
    void setRateText(const QString& text);
    // The rate typed is a number beyond what the money stores keep (MoneyChecks).
    bool rateOverLimit() const;
    bool billable() const { return m_billable; }
    void setBillable(bool on);
    double defaultRate() const;
    QString currencySymbol() const;
    const QList<Client>& clients() const;

    // Starts a timer; refused (false, nothing saved) while billable with a rate over the limit.
    bool start();
    void stopAndSave();
    void discard();

signals:
    // The running state or the form changed.
    void changed();

private:
    TimeTrackingStore& m_time;
    ClientStore& m_clients;
    SettingsStore& m_settings;
    Preferences& m_preferences;

    QString m_description;
    std::optional<QUuid> m_clientId;
    QString m_rateText;
    bool m_billable = true;
};
