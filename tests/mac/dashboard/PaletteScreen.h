#pragma once

#include "SectionFixture.h"
#include "dashboard/MacCommandPalette.h"
#include "dashboard/PaletteResults.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"

// The command palette over a fixture's stores and router, at the window's minimum size.
// Declared after the parent it is given, so it goes first.
struct PaletteScreen
{
    explicit PaletteScreen(SectionFixture& f, QWidget* parent = nullptr)
        : model(f.store<TaskStore>(), f.store<ClientStore>(), f.store<InvoiceStore>(),
                f.store<DocumentStore>(), f.store<CalendarEventStore>(), f.store<SettingsStore>(),
                f.router(), f.clock())
        , palette(model, parent)
    {
        palette.resize(1100, 750);
    }
    PaletteModel model;
    MacCommandPalette palette;
};
