/*
 * Sorts, looks up, checks and builds the records behind the client and project pickers. The
 * functions share no state: lists come back as sorted copies, and new records are returned for the
 * caller to store.
 */
#include "composers/PickerRules.h"

#include "assistant/TextFolding.h"
#include "stores/StoreMerge.h"

using namespace Qt::StringLiterals;

namespace PickerRules {

QList<Client> sortedClients(const QList<Client>& clients)
{
    QList<Client> copy = clients;
    // Sorting detaches the copy from the caller's list, which keeps its own order.
    StoreMerge::sortByName(copy, [](const Client& c) -> const QString& { return c.name; });
    return copy;
}

QList<Project> sortedProjects(const QList<Project>& projects)
{
    QList<Project> copy = projects;
    StoreMerge::sortByName(copy, [](const Project& p) -> const QString& { return p.name; });
    return copy;
}

std::optional<QString> clientName(const QList<Client>& clients, const std::optional<QUuid>& id)
{
    if (!id)
        return std::nullopt;
    for (const Client& client : clients) {
        if (client.id == *id)
            return client.name;
    }
    return std::nullopt;
}

bool canCreate(const QString& name)
{
    return !TextFolding::trimSpacesAndTabs(name).isEmpty();
}

QuickCreateInput trimmedInput(const QString& name, const QString& secondary)
{
    QuickCreateInput input;
    const QString second = TextFolding::trimSpacesAndTabs(secondary);
    input.name = TextFolding::trimSpacesAndTabs(name);
    if (!second.isEmpty())
        input.secondary = second;
    return input;
}

// The name is taken as given, neither trimmed nor checked, so canCreate() and trimmedInput()
// belong before this call. A missing contact becomes an empty string, because contactName is
// filled either way.
Client newClient(const QString& name, const std::optional<QString>& contact, Date now)
{
    Client client;
    client.id = QUuid::createUuid();
    client.name = name;
    client.contactName = contact.value_or(QString());
    client.updatedAt = now;
    return client;
}

Project newProject(const QString& name, Date now)
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = name;
    project.updatedAt = now;
    return project;
}

} // namespace PickerRules
