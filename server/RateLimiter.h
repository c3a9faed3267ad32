#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

// Token buckets by key (a client address, an account): each holds up to `perMinute` tokens
// and refills at that rate, so a short burst passes and a steady flood is held to the rate.
class RateLimiter final
{
public:
    explicit RateLimiter(int perMinute);

    // Whether `key` has a token left; takes it when `take` is set.
    bool allow(const QString& key, bool take = true);
    // Takes a token that `allow(key, false)` found earlier (a failure counted after the fact).
    void charge(const QString& key);
    int perMinute() const { return m_perMinute; }

private:
    struct Bucket
    {
        double tokens = 0;
        qint64 updatedMs = 0;
    };
    Bucket& bucket(const QString& key);
    void prune();

    int m_perMinute;
    QElapsedTimer m_clock;
    QHash<QString, Bucket> m_buckets;
};
