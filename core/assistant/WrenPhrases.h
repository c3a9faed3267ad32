#pragma once

#include "assistant/WrenAction.h"
#include "models/Date.h"

#include <QString>

#include <optional>

class WrenCalendar;

// Dates, times and invoice terms as the assistant writes them in free text. Unreadable text
// gives an absent value, never an error.
namespace WrenService {

// The start of a day: "today", "tomorrow", anything containing "next week" or a weekday name,
// or a day and month ("15 March", "March 15", "5/6") on its next occurrence from today.
std::optional<Date> parseDate(const std::optional<QString>& text, const WrenCalendar& calendar);

// A clock time ("2pm", "3:30 PM", "14:00") as an instant on today's date.
std::optional<Date> parseTime(const std::optional<QString>& text, const WrenCalendar& calendar);

// "on receipt", terms of a number of days ("net 7", "20 days"; 15, 30 and 60 days are terms of
// their own, any other count is due that many days from now), or a specific date.
std::optional<InvoiceDueInstruction> parseInvoiceDueInstruction(const std::optional<QString>& text,
                                                                const WrenCalendar& calendar);

// A due day as an invoice's date is written: an ISO date or internet date-time, a day in words
// or anything parseDate() reads, after "due", "due date", "by" or "on".
std::optional<Date> parseDueDate(const std::optional<QString>& text, const WrenCalendar& calendar);

} // namespace WrenService
