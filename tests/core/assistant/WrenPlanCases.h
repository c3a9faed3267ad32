#pragma once

#include "WrenPlanProperty.h"
#include "chat/MacWrenActionRunner.h"

#include <QString>
#include <QStringList>

struct RunnerStores;

// How the property's cases are made: records with near-twin names, what the user changes
// while a reply is on its way, and the replies.
namespace WrenPlanProperty {

// Adds records to the seeded stores, often in pairs of near twins.
void seed(Choices& c, RunnerStores& s);
// Deletes, renames or pays records; touched gets the names they had at Send.
void meanwhile(Choices& c, RunnerStores& s, QStringList& touched);
// One tag, whole or malformed, of a known kind or not, perhaps with a document body.
QString tag(Choices& c, const MacWrenActionRunner::SendTimeRecords& r, const QStringList& touched);
// Two tags of which the second acts on what the first made, or both change one task.
QString ownChanges(Choices& c, const MacWrenActionRunner::SendTimeRecords& r,
                   const QStringList& touched);
// The model's words: a claim of a change ("MODEL-CLAIM"), a figure ("MODEL-FIGURE") or a
// plain note ("MODEL-NOTE").
QString prose(Choices& c);
// A function-call reply, its calls sometimes repeated, sometimes acting on what an earlier
// call made or changing one record twice; its message is prose().
QString functionCallReply(Choices& c, const MacWrenActionRunner::SendTimeRecords& r,
                          const QStringList& touched);

} // namespace WrenPlanProperty
