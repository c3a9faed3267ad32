#pragma once

#include "models/Date.h"

#include <QString>

struct Expense;
struct Invoice;
struct InvoiceLineItem;
struct RecurringInvoice;

// What the money stores let into their files. A number that is not finite cannot be written
// as JSON (one such record would make every later save of the file fail), and an absurd one
// would overflow every conversion to pence or to an integer further on; both are refused
// when a record is added or changed, and rows carrying them are left out of a sync.
namespace MoneyChecks {

// One billion pounds: beyond any freelancer's invoice line or expense.
inline constexpr double maxAmount = 1.0e9;

bool isSaneAmount(double amount);
// Finite and inside the range a calendar date can show.
bool isSaneDate(Date date);

bool isSane(const InvoiceLineItem& line);
bool isSane(const Invoice& invoice);
bool isSane(const RecurringInvoice& recurring);
bool isSane(const Expense& expense);

} // namespace MoneyChecks
