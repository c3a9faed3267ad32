#pragma once

#include <QString>

// The texts the composers and pickers show.
namespace ComposersText {

// Pickers
QString noClient();
QString noProject();
QString selectClient();
QString selectProject();
QString createNewClient();
QString createNewProject();
QString newClientTitle();
QString clientNameLabel();
QString clientNamePlaceholder();
QString contactNameLabel();
QString contactNamePlaceholder();
QString newProjectTitle();
QString projectNameLabel();
QString projectNamePlaceholder();
QString create();
// A refused duplicate: the store keeps one client per name, ignoring case.
QString duplicateClient(const QString& name);

} // namespace ComposersText
