#pragma once

#include "models/MoneyRecords.h"

#include <QString>

#include <optional>

// The expense category a money-out statement line most likely belongs to, from the words the
// bank printed; none when no keyword matches ("Other" is never suggested).
std::optional<Expense::ExpenseCategory> guessExpenseCategory(const std::optional<QString>& merchant,
                                                             const QString& description);
