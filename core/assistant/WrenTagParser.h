#pragma once

#include "assistant/WrenAction.h"

#include <QRegularExpressionMatch>
#include <QString>

#include <optional>

class WrenCalendar;

namespace WrenService {

// Every assistant reply passes through here before it is shown. A function-call reply is taken
// whole; otherwise the bracket tags the instructions teach ("[CREATE_TASK: title | date | time
// | project]" and the rest) become actions and leave the text.
WrenResponse parseActions(const QString& reply, const WrenCalendar& calendar);

// Capture group index of a match over text: absent when the group took no part in the match
// (or the pattern has no such group), empty when it took part and matched nothing.
std::optional<QString> extractGroup(const QRegularExpressionMatch& match, int index,
                                    const QString& text);

} // namespace WrenService
