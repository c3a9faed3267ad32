#pragma once

#include "assistant/WrenAction.h"

#include <QRegularExpressionMatch>
#include <QString>

#include <optional>

class WrenCalendar;

namespace WrenService {

// Every assistant reply passes through here before it is shown. A reply body that is wholly a
// function-call reply is taken whole; otherwise it is read as a message.
WrenResponse parseActions(const QString& reply, const WrenCalendar& calendar,
                          const ReplyContext& context = {});

// A model's message: the bracket tags the instructions teach ("[CREATE_TASK: title | date |
// time | project]" and the rest) become actions and leave the text. A message that is itself a
// function-call object is text. A tag that repeats data sent with the request, a tag inside a
// tag and a near miss of one act nothing and leave the text, each with its refusal.
WrenResponse parseMessage(const QString& reply, const WrenCalendar& calendar,
                          const ReplyContext& context = {});

// Capture group index of a match over text: absent when the group took no part in the match
// (or the pattern has no such group), empty when it took part and matched nothing.
std::optional<QString> extractGroup(const QRegularExpressionMatch& match, int index,
                                    const QString& text);

} // namespace WrenService
