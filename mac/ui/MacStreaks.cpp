#include "ui/MacStreaks.h"

#include "models/Clock.h"

#include <QDateTime>
#include <QSettings>
#include <QVariant>

GreenStreakCounts GreenStreak::update(bool isGreen)
{
    QSettings settings;
    return update(isGreen, settings, Clock::system());
}

GreenStreakCounts GreenStreak::update(bool isGreen, QSettings& settings, const Clock& clock,
                                      const QTimeZone& zone)
{
    qint64 longest = settings.value(longestKey).toLongLong();
    if (!isGreen) {
        settings.remove(startKey);
        return {0, longest};
    }

    const QDate today = clock.now().toDateTime().toTimeZone(zone).date();
    const QVariant stored = settings.value(startKey);
    QDate startDay;
    if (stored.metaType().id() == QMetaType::QDateTime && stored.toDateTime().isValid())
        startDay = stored.toDateTime().toTimeZone(zone).date();
    if (!startDay.isValid() && today.isValid()) {
        startDay = today;
        settings.setValue(startKey, today.startOfDay(zone));
    }

    // Calendar days, not elapsed hours: a day across a clock change still counts once.
    // A start after today (the clock was set back) gives 0 or less, returned as it is.
    const qint64 days = (startDay.isValid() && today.isValid()) ? startDay.daysTo(today) : 0;
    const qint64 current = days + 1;
    if (current > longest) {
        settings.setValue(longestKey, current);
        longest = current;
    }
    return {current, longest};
}
