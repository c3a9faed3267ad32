#pragma once

#include <QLatin1StringView>
#include <QTimeZone>
#include <QtGlobal>

class Clock;
class QSettings;

struct GreenStreakCounts
{
    qint64 current = 0;
    qint64 longest = 0;
    bool operator==(const GreenStreakCounts&) const = default;
};

// The run of calendar days with nothing overdue, and the longest run ever reached, kept in
// the preferences (shared by every account on the machine). Only a red call ends a run.
class GreenStreak final
{
public:
    static constexpr QLatin1StringView startKey{"green_streak_start"};
    static constexpr QLatin1StringView longestKey{"green_streak_longest"};

    // Today, in the user's time zone, with the application's preferences.
    static GreenStreakCounts update(bool isGreen);
    static GreenStreakCounts update(bool isGreen, QSettings& settings, const Clock& clock,
                                    const QTimeZone& zone = QTimeZone::systemTimeZone());

    GreenStreak() = delete;
};
