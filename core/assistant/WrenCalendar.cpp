#include "assistant/WrenCalendar.h"

#include <QDateTime>

#include <array>
#include <cmath>

WrenCalendar::WrenCalendar(const Clock& clock, QLocale locale)
    : m_clock(&clock)
    , m_zone(londonZone())
    , m_locale(std::move(locale))
{}

QTimeZone WrenCalendar::londonZone()
{
    static const QTimeZone zone(QByteArrayLiteral("Europe/London"));
    return zone;
}

Date WrenCalendar::now() const
{
    return m_clock->now();
}

QDate WrenCalendar::dayOf(Date instant) const
{
    const QDateTime utc = instant.toDateTime();
    if (!utc.isValid())
        return {};
    return utc.toTimeZone(m_zone).date();
}

QDate WrenCalendar::today() const
{
    return dayOf(now());
}

Date WrenCalendar::startOfDay(QDate day) const
{
    // Midnight exists in London on every day; dateAt still copes if it did not.
    return dateAt(day, 0, 0).value_or(Date::fromDateTime(day.startOfDay(m_zone)));
}

std::optional<Date> WrenCalendar::dateAt(QDate day, int hour, int minute, int second) const
{
    if (!day.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59)
        return std::nullopt;
    const QDateTime wallAsUtc(day, QTime(hour, minute, second), QTimeZone::utc());
    const qint64 wallSeconds = wallAsUtc.toSecsSinceEpoch();

    // The offsets in force around the day; London changes at most once a day, so one of the
    // two readings of the wall time is right unless the time falls in a gap.
    const QDateTime dayStart(day, QTime(0, 0), QTimeZone::utc());
    const std::array<int, 2> offsets{
        m_zone.offsetFromUtc(dayStart.addSecs(-12 * 3600)),
        m_zone.offsetFromUtc(dayStart.addSecs(36 * 3600)),
    };
    std::optional<qint64> best;
    for (const int offset : offsets) {
        const qint64 candidate = wallSeconds - offset;
        const QDateTime local = QDateTime::fromSecsSinceEpoch(candidate, m_zone);
        if (local.date() == day && local.time() == QTime(hour, minute, second)
            && (!best || candidate < *best))
            best = candidate;
    }
    if (best)
        return Date::fromUnixSeconds(static_cast<double>(*best));

    // In a gap: the first instant after it is the transition itself.
    const QTimeZone::OffsetData transition = m_zone.nextTransition(dayStart.addSecs(-12 * 3600));
    if (!transition.atUtc.isValid() || transition.atUtc.toTimeZone(m_zone).date() != day)
        return std::nullopt;
    return Date::fromDateTime(transition.atUtc);
}

std::optional<Date> WrenCalendar::addingDays(Date instant, int days) const
{
    const QDateTime utc = instant.toDateTime();
    if (!utc.isValid())
        return std::nullopt;
    const QDateTime local = utc.toTimeZone(m_zone);
    const QDate target = local.date().addDays(days);
    const QTime time = local.time();
    const std::optional<Date> moved = dateAt(target, time.hour(), time.minute(), time.second());
    if (!moved)
        return std::nullopt;
    // Keep the instant's fraction of a second.
    const double fraction = instant.unixSeconds() - std::floor(instant.unixSeconds());
    return moved->addingSeconds(fraction);
}

int WrenCalendar::weekdayNumber(QDate day)
{
    return day.dayOfWeek() % 7 + 1;
}

QStringList WrenCalendar::weekdayNames() const
{
    QStringList names;
    for (const int qtDay : {7, 1, 2, 3, 4, 5, 6})
        names.append(m_locale.dayName(qtDay, QLocale::LongFormat));
    return names;
}
