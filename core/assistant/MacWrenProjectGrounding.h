#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Decides whether the user's own message names one of the saved projects in one of a few
// fixed phrasings ("under X", "against the X", "project X", "for the X project"). Invoices
// and documents the assistant creates carry a project only when exactly one is named.
namespace MacWrenProjectGrounding {

// The trimmed saved name of the single project the message names, or nothing. Saved names in
// store order; names whose words coincide (such as "Web Site" and "web-site") can never be
// chosen.
std::optional<QString> explicitlyNamedSavedProject(const QString& message,
                                                   const QStringList& savedProjectNames);

// Every saved project the message names in an accepted phrasing, as indices into the saved
// names in their order, twins included; when several are, those whose names stand in the
// message as they are written (case, blanks and invisible characters aside) go first, and only
// they are returned.
QList<qsizetype> namedSavedProjects(const QString& message, const QStringList& savedProjectNames);

// The lower-case words of a text, with case, accents and width folded away and "&" read as
// "and".
QStringList evidenceTokens(const QString& text);

// Whether the message's tokens name the project's tokens in an accepted phrasing.
bool commandExplicitlyNames(const QStringList& projectTokens, const QStringList& messageTokens);

} // namespace MacWrenProjectGrounding
