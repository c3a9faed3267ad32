#pragma once

#include "chat/MacWrenActionRunner.h"
#include "models/Clock.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The real stores an action-runner test works on, in a folder of their own, seeded with the
// records every runner test starts from.
struct RunnerStores
{
    // Tuesday 4 March 2025, 10:00 in London (GMT; the clocks go forward on 30 March).
    static const Date now;
    // When the seeded records were made, and the paid one paid.
    static const Date seededAt;

    // False when the folder or a seeded record could not be made. The folder is made in parent,
    // else in the system's temporary folder.
    bool open(const QString& parent = QString());
    MacWrenActionRunner::Stores stores() const;
    // One line a record, in list order: what a table row expects a store to hold.
    QStringList state(const QString& probe) const;

    // Declared so that the stores go before their folder.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<TaskStore> tasks;
    std::unique_ptr<InvoiceStore> invoices;
    std::unique_ptr<ClientStore> clients;
    std::unique_ptr<ProjectStore> projects;
    std::unique_ptr<DocumentStore> documents;
};
