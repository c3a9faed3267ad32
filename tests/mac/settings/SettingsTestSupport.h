/*
 * Shared helpers for the settings tests: screenshots, a Keychain service name of their own, a set
 * of stores for account deletion and an update checker's bundle. A Rig owns one fixture plus the
 * session, queue and memory stores, and stores() hands them over as one value. The functions are
 * inline because several test sources can include this header.
 */
#pragma once

#include "SectionFixture.h"
#include "assistant/WrenMemoryStore.h"
#include "backend/AuthStore.h"
#include "backend/KeychainHelper.h"
#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "settings/MacAccountDeletion.h"
#include "settings/MacUpdateChecker.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/PulseStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "stores/TimeTrackingStore.h"
#include "ui/MacThemeV2.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QWidget>

#include <memory>

namespace SettingsTest {

inline QString shotPath(const QString& name)
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    // Creates missing parent folders too, and succeeds when the folder exists.
    QDir().mkpath(folder);
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

inline QImage shoot(QWidget* widget, const QString& name)
{
    // Runs pending layout and paint events, so the image shows the widget's current state.
    QCoreApplication::processEvents();
    const QImage image = widget->grab().toImage();
    image.save(shotPath(name));
    return image;
}

// A Keychain service of the test's own, read afresh, so bank fields start empty.
inline void freshKeychain()
{
    // Process id and random number together keep parallel runs, and repeated calls within one run,
    // on different names; process 4711 might get "workloom-settings-test-4711-90210".
    KeychainHelper::setServiceNameForTesting(QStringLiteral("workloom-settings-test-%1-%2")
                                                 .arg(QCoreApplication::applicationPid())
                                                 .arg(QRandomGenerator::global()->generate()));
    // Comes after the new name is set, so the reset happens under that name.
    KeychainHelper::resetForTesting();
}

// Every store a deletion wipes, over one fixture, with a session store and a queue of its own.
struct Rig
{
    // Must stay the first member: outbox and memory take their path, folder and clock from it, and
    // members are built in this order and destroyed in reverse.
    SectionFixture f;
    AuthStore auth;
    SyncOutbox outbox{f.path(QStringLiteral("sync_outbox.json"))};
    WrenMemoryStore memory{f.folder(), f.clock()};

    AccountDeletionStores stores()
    {
        // The entries are matched by position, so their order has to follow AccountDeletionStores;
        // a store added there needs its place here.
        return AccountDeletionStores{auth,
                                     f.store<TaskStore>(),
                                     f.store<ClientStore>(),
                                     f.store<ProjectStore>(),
                                     f.store<DocumentStore>(),
                                     f.store<InvoiceStore>(),
                                     f.store<PulseStore>(),
                                     f.store<ExpenseStore>(),
                                     f.store<TimeTrackingStore>(),
                                     f.store<RecurringInvoiceStore>(),
                                     f.store<CalendarEventStore>(),
                                     memory,
                                     f.store<SettingsStore>(),
                                     f.preferences(),
                                     outbox};
    }
};

// An update checker over an information dictionary, in a folder of its own.
inline MacUpdateChecker::Bundle bundle(QVariantMap info, const QString& location = QString())
{
    // info is taken by value and moved on, so the caller's map is left as it was. Without a
    // location the bundle gets a null string.
    return MacUpdateChecker::Bundle{std::move(info), location};
}

} // namespace SettingsTest
