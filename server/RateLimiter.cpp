/*
 * Holds a bucket of tokens per key and refills it lazily: no timer runs, and bucket() credits the
 * time since the key was last looked up. allow() and charge() both fetch their bucket through it,
 * so they act on a current count.
 */
#include "RateLimiter.h"

#include <algorithm>

namespace {

constexpr qsizetype kMaxKeys = 10000;

} // namespace

RateLimiter::RateLimiter(int perMinute)
    : m_perMinute(std::max(1, perMinute))
{
    m_clock.start();
}

RateLimiter::Bucket& RateLimiter::bucket(const QString& key)
{
    const qint64 now = m_clock.elapsed();
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= kMaxKeys)
            prune();
        it = m_buckets.insert(key, Bucket{double(m_perMinute), now});
    }
    // At 60 per minute, 500 ms earn 500 * 60 / 60000 = 0.5 token; the cap below stops a long idle
    // time from saving up more.
    const double refill = double(now - it->updatedMs) * m_perMinute / 60000.0;
    it->tokens = std::min(double(m_perMinute), it->tokens + refill);
    it->updatedMs = now;
    return *it;
}

// Full buckets carry no history; dropping them bounds the table under a flood of new keys.
void RateLimiter::prune()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        const double tokens = it->tokens + double(now - it->updatedMs) * m_perMinute / 60000.0;
        it = tokens >= m_perMinute ? m_buckets.erase(it) : std::next(it);
    }
    if (m_buckets.size() >= kMaxKeys)
        m_buckets.clear();
}

bool RateLimiter::allow(const QString& key, bool take)
{
    Bucket& b = bucket(key);
    if (b.tokens < 1.0)
        return false;
    if (take)
        b.tokens -= 1.0;
    return true;
}

void RateLimiter::charge(const QString& key)
{
    Bucket& b = bucket(key);
    // Several checks with `take` unset can pass on the same token before their charges arrive, so
    // the count stops at zero.
    b.tokens = std::max(0.0, b.tokens - 1.0);
}
