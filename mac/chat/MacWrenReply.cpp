#include "chat/MacWrenReply.h"

#include "chat/AssistantText.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"

using namespace Qt::StringLiterals;
using WrenService::WrenAction;
using WrenService::WrenRefusal;

namespace MacWrenActionRunner {

namespace {

QString refusalText(const WrenRefusal& refusal)
{
    switch (refusal.reason) {
    case WrenRefusal::Reason::unreadableDate:
        return AssistantText::unreadableDate(refusal.text);
    case WrenRefusal::Reason::missingBody:
        return AssistantText::missingBody(refusal.text);
    case WrenRefusal::Reason::unreadableAmount:
        return AssistantText::unreadableAmount(refusal.text);
    case WrenRefusal::Reason::quoted:
        return AssistantText::quotedData();
    case WrenRefusal::Reason::malformed:
        return AssistantText::malformedAction();
    case WrenRefusal::Reason::notUnderstood:
        break;
    }
    return AssistantText::couldNotDo();
}

} // namespace

ReplyResult applyReply(const Stores& stores, const SendTimeRecords& records,
                       const WrenService::WrenResponse& response, const QString& sourceText,
                       const QString& currencySymbol, const WrenCalendar& calendar,
                       const ActionObserver& observe)
{
    Plan plan(records);
    const BatchOutcome outcome = executeBatch(response.actions, [&](const WrenAction& action) {
        ActionResult result = execute(action, sourceText, stores, plan, calendar);
        if (observe)
            observe(action, result);
        return result;
    });

    std::optional<WrenMessageArtifact> artifact = outcome.artifact;
    // The fallback task stands in for a reply that promised a task and carried no action.
    if (!artifact && response.actions.isEmpty() && response.refusals.isEmpty()) {
        if (const std::optional<WrenAction> fallback =
                fallbackTaskAction(sourceText, response.message, calendar))
            artifact = execute(*fallback, sourceText, stores, plan, calendar).artifact;
    }

    QStringList notes = outcome.changes;
    QStringList refusals;
    for (const WrenRefusal& refusal : response.refusals) {
        const QString text = refusalText(refusal);
        if (!refusals.contains(text))
            refusals.append(text);
    }
    if (!artifact && outcome.creationFailed)
        return {withChanges(creationFailedText(outcome.changes), refusals), std::nullopt};
    notes.append(refusals);

    // The model's claim is shown only when the stores bear it out in full.
    const bool heldBack = outcome.unchanged || !response.refusals.isEmpty();
    const QString text = artifact ? artifact->confirmation(currencySymbol, calendar.locale())
                                  : (heldBack ? QString() : response.message);
    return {withChanges(text, notes), artifact};
}

QString withChanges(const QString& text, const QStringList& changes)
{
    if (changes.isEmpty())
        return text;
    const QString sentences = changes.join(u'\n');
    if (TextFolding::trimWhitespaceAndNewlines(text).isEmpty())
        return sentences;
    return text + u"\n\n"_s + sentences;
}

} // namespace MacWrenActionRunner
