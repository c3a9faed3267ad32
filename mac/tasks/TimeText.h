#pragma once

#include <QString>

// The texts of the timer button and its popover.
namespace TimeText {

QString startATimer();
QString timerRunning();
QString startHeading();
QString descriptionPlaceholder();
QString client();
QString noClient();
QString billable();
QString ratePlaceholder();
QString perHour();
QString start();
QString returnHint();
QString stopAndSave();
QString discard();

} // namespace TimeText
