#include "tasks/TimeText.h"

using namespace Qt::StringLiterals;

namespace TimeText {

QString startATimer() { return u"Start a timer"_s; }
QString timerRunning() { return u"Timer running"_s; }
QString startHeading() { return u"START A TIMER"_s; }
QString descriptionPlaceholder() { return u"What are you working on?"_s; }
QString client() { return u"Client"_s; }
QString noClient() { return u"No client"_s; }
QString billable() { return u"Billable"_s; }
QString ratePlaceholder() { return u"Hourly rate"_s; }
QString perHour() { return u"/ HOUR"_s; }
QString start() { return u"Start"_s; }
QString returnHint() { return u"\u23CE"_s; }
QString stopAndSave() { return u"Stop and save"_s; }
QString discard() { return u"Discard"_s; }

} // namespace TimeText
