# The money and profile stores: expenses, invoices (numbered by the server), recurring
# templates and their generator, settings with their typed preferences, and activity.
target_sources(core_stores PRIVATE
    ExpenseStore.cpp ExpenseStore.h
    InvoiceStore.cpp InvoiceStore.h InvoiceStoreSync.cpp
    MoneyChecks.cpp MoneyChecks.h
    PulseStore.cpp PulseStore.h
    RecurringInvoiceStore.cpp RecurringInvoiceStore.h RecurringInvoiceGenerator.cpp
    SettingsStore.cpp SettingsStore.h SettingsSync.cpp
)
target_link_libraries(core_stores PUBLIC core_backend)
workloom_use_pch(core_stores NETWORK QCORO)
