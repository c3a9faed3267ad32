#pragma once

#include "assistant/WrenAction.h"

#include <QStringList>

#include <optional>

// Compact texts of parsed actions, so a table row can spell out exactly what a reply must
// produce. Instants are written as UTC wire text, absent values as "-".
namespace ActionText {

QString instant(const std::optional<Date>& date);
QString due(const std::optional<WrenService::InvoiceDueInstruction>& due);
QString describe(const WrenService::WrenAction& action);
QStringList describe(const QList<WrenService::WrenAction>& actions);
// "refused", "refused(date \"blorp\")", "refused(no body \"Brief\")".
QString describe(const WrenService::WrenRefusal& refusal);
// The actions, then what the parser refused, in the order met.
QStringList describe(const WrenService::WrenResponse& response);

} // namespace ActionText
