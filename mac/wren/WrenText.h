#pragma once

#include "models/Date.h"

#include <QString>

// Every text the full-page assistant screen shows.
namespace WrenText {

QString title();
QString history();
QString noChatsYet();
QString activeNow();
QString newConversation();
// The title of a stored conversation whose summary is empty.
QString conversation();
QString deleteAction();
QString welcomeTitle();
QString welcomeSubtitle();
QString inputPlaceholder();

// The abbreviated relative time of `then` seen from `now`: "2 min. ago", "in 3 hr.".
QString relativeTime(Date then, Date now);

} // namespace WrenText
