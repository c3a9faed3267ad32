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
    // What the user reads: the model's words that may stand, then the account.
    QString text;
    std::optional<WrenMessageArtifact> artifact;
    // The changes the reply proposed, for the user to confirm.
    QList<Proposal> proposals;
    // The app's own account of what the reply changed, or that it changed nothing: the end of
    // text, drawn apart from the model's words.
    QString account;
};

// Sees each action of a reply with what it did, right after it ran.
using ActionObserver =
    std::function<void(const WrenService::WrenAction& action, const ActionResult& result)>;

// What the user reads comes from the app wherever a change is concerned. A reply that carried
// an action or a refusal, or that answered words asking for a change (as the offline reader's
// vocabulary reads them), shows the app's account and of the model's words only its
// questions; any other shows the model's words. Every reply ends with the account. A card
// only for a record this reply created. A change consent does not allow is made nowhere: it
// comes back as a proposal.
ReplyResult applyReply(const Stores& stores, const SendTimeRecords& records,
                       const WrenService::WrenResponse& response, const QString& sourceText,
                       const QString& currencySymbol, const WrenCalendar& calendar,
                       const Consent& consent, const ActionObserver& observe = {});

// The shown text of a reply with its change sentences under it.
QString withChanges(const QString& text, const QStringList& changes);

} // namespace MacWrenActionRunner
