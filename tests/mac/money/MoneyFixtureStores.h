#pragma once

// The Money section's stores taken from a section fixture, as the Money tests make the section.
#include "SectionFixture.h"
#include "money/MoneyModel.h"
#include "stores/ClientStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"

namespace MoneyTestData {

inline MoneyStores sectionStores(SectionFixture& f, MoneyAuditLog& audit)
{
    return {f.store<InvoiceStore>(),
            f.store<ClientStore>(),
            f.store<ExpenseStore>(),
            f.store<SettingsStore>(),
            f.store<RecurringInvoiceStore>(),
            f.router(),
            audit,
            f.preferences(),
            f.clock()};
}

} // namespace MoneyTestData
