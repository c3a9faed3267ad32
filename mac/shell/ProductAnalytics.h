#pragma once

#include <QString>

class JsonWriter;

// Tells the backend that the signed-in user opened the application. Fire-and-forget: never
// waits, reports, retries or queues, and a ping made for one session is never sent with
// another session's token.
namespace ProductAnalytics {

struct AppOpenPayload
{
    QString p_platform;
    void encode(JsonWriter& out) const;
};

inline constexpr QStringView procedure = u"record_own_app_open";

void recordAppOpen();

} // namespace ProductAnalytics
