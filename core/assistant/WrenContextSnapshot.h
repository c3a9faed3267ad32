#pragma once

#include "backend/SupabaseDocumentModels.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QList>
#include <QString>

#include <optional>

class ClientStore;
class DocumentStore;
class InvoiceStore;
class ProjectStore;
class PulseStore;
class SettingsStore;
class TaskStore;
class WrenCalendar;

// The plain-text picture of the user's workspace that every assistant request carries, so the
// model can answer about the user's work and name records by their ids. Rebuilt from scratch
// for every request; written for the model, not for the user.
namespace WrenService {

// What the snapshot reads, as plain lists in store order.
struct ContextSnapshotInputs
{
    QList<FreelanceTask> activeTasks;
    QList<FreelanceTask> completedTasks;
    // Absent: no invoice store was given, and the links block is left out.
    std::optional<QList<Invoice>> invoices;
    QList<Client> clients;
    QList<Project> projects;
    QList<StudioDocument> documents;
    QList<DocumentBusinessLink> businessLinks;

    int currentStreak = 0;
    qsizetype eventsTodayCount = 0;
    std::optional<QString> topClient;
    QList<PulseEvent> events;

    QString currencySymbol;
    QString businessName;
    QString displayName;
    QString freelanceType;
    QString experienceLevel;
    double annualEarnings = 0.0;
    double incomeGoal = 0.0;
    QString growthFocus;
};

// Dates are written in the calendar's locale and zone; "now" is the calendar's.
QString buildContextSnapshot(const ContextSnapshotInputs& inputs, const WrenCalendar& calendar);

// The same over the live stores; a null invoice store leaves the links block out.
QString buildContextSnapshot(const TaskStore& taskStore, const InvoiceStore* invoiceStore,
                             const ClientStore& clientStore, const ProjectStore& projectStore,
                             const DocumentStore& documentStore, const PulseStore& pulseStore,
                             const SettingsStore& settingsStore, const WrenCalendar& calendar);

// Today as a weekday, the day, the full month and the year ("Tuesday, 4 March 2025").
QString todayString(const WrenCalendar& calendar);

} // namespace WrenService
