#pragma once

#include "chat/MacWrenActionRunner.h"

#include <QString>

#include <functional>
#include <optional>

// One reply applied as one plan: its actions resolved against the records as they stood when
// the user pressed Send, run by id, and the text the user reads made from what the stores did.
namespace MacWrenActionRunner {

// What a reply leaves in the conversation once its actions have run.
struct ReplyResult
{
    QString text;
    std::optional<WrenMessageArtifact> artifact;
    // The changes the reply proposed, for the user to confirm.
    QList<Proposal> proposals;
};

// Sees each action of a reply with what it did, right after it ran.
using ActionObserver =
    std::function<void(const WrenService::WrenAction& action, const ActionResult& result)>;

// The model's own text is shown only when every action did what it was asked and nothing of
// the reply was left unread; a card only for a record this reply created. A change consent does
// not allow is made nowhere: it comes back as a proposal.
ReplyResult applyReply(const Stores& stores, const SendTimeRecords& records,
                       const WrenService::WrenResponse& response, const QString& sourceText,
                       const QString& currencySymbol, const WrenCalendar& calendar,
                       const Consent& consent, const ActionObserver& observe = {});

// The shown text of a reply with its change sentences under it.
QString withChanges(const QString& text, const QStringList& changes);

} // namespace MacWrenActionRunner
