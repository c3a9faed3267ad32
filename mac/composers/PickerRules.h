#pragma once

#include "models/Date.h"
#include "models/WorkRecords.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What the client and project pickers compute, without widgets.
namespace PickerRules {

// Copies in plain string order of their names (scalar values after NFC, case-sensitive);
// equal names keep their store order.
QList<Client> sortedClients(const QList<Client>& clients);
QList<Project> sortedProjects(const QList<Project>& projects);

// The name of the first client in store order with that id; none for none or no match.
std::optional<QString> clientName(const QList<Client>& clients, const std::optional<QUuid>& id);

// A name can be submitted when something is left after trimming spaces and tabs.
bool canCreate(const QString& name);

struct QuickCreateInput
{
    QString name;
    // None when nothing is left after trimming.
    std::optional<QString> secondary;
};
QuickCreateInput trimmedInput(const QString& name, const QString& secondary);

Client newClient(const QString& name, const std::optional<QString>& contact, Date now);
Project newProject(const QString& name, Date now);

} // namespace PickerRules
