#pragma once

#include <QDateTime>
#include <QString>

#include <compare>
#include <optional>

// A point in time as the local files hold it: seconds since 2001-01-01T00:00:00Z, fractions
// kept. QDateTime would round to milliseconds, so records keep this double instead.
class Date
{
public:
    // Seconds between the Unix epoch and the 2001 reference date.
    static constexpr double referenceOffset = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReference)
        : m_seconds(secondsSinceReference)
    {}

    static constexpr Date fromUnixSeconds(double seconds)
    {
        return Date(seconds - referenceOffset);
    }
    static Date fromDateTime(const QDateTime& dateTime);

    constexpr double secondsSinceReference() const { return m_seconds; }
    constexpr double unixSeconds() const { return m_seconds + referenceOffset; }
    bool isFinite() const;

    // Millisecond precision; an invalid QDateTime for a value outside QDateTime's range.
    QDateTime toDateTime() const;

    constexpr Date addingSeconds(double seconds) const { return Date(m_seconds + seconds); }
    constexpr double secondsSince(Date other) const { return m_seconds - other.m_seconds; }

    // The same instant cut to a whole second (toward the past), as the wire carries it.
    Date wholeSecond() const;

    constexpr auto operator<=>(const Date&) const = default;

    // Wire form: "yyyy-MM-ddTHH:mm:ssZ" in UTC, fraction of a second cut off; empty for an
    // instant outside the years 1 to 9999, which the form cannot carry.
    QString toWireText() const;

    // Wire form in: an internet date-time with or without fraction and with "Z" or an
    // offset, or a plain "yyyy-MM-dd" read as midnight UTC. Nothing else.
    static std::optional<Date> fromWireText(QStringView text);

private:
    double m_seconds = 0.0;
};
