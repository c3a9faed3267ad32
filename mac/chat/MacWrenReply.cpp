#include "chat/MacWrenReply.h"

#include "chat/AssistantText.h"
#include "chat/MacWrenActionEdits.h"
#include "chat/MacWrenProse.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"
#include "models/Uuid.h"
#include "server/WrenOfflineCommands.h"

#include <algorithm>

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

namespace {

// The line that names a record the reply made beside the one its card shows.
QString madeLine(const WrenMessageArtifact& artifact, const QString& currencySymbol,
                 const QLocale& locale)
{
    switch (artifact.kind) {
    case WrenMessageArtifact::Kind::task:
        return AssistantText::madeTask(artifact.title.value_or(QString()));
    case WrenMessageArtifact::Kind::document: {
        const QString type = artifact.documentType.value_or(QString()).toLower();
        const bool named = type == u"brief" || type == u"proposal" || type == u"contract";
        return AssistantText::madeDocument(named ? type : u"document"_s,
                                           artifact.title.value_or(QString()));
    }
    case WrenMessageArtifact::Kind::invoice:
        break;
    }
    return AssistantText::madeInvoice(artifact.amount, artifact.clientName, currencySymbol, locale);
}

// Whether the record an artifact names is stored now.
bool stillStored(const WrenMessageArtifact& artifact, const Stores& stores)
{
    const std::optional<QUuid> id = Uuid::fromText(artifact.id);
    if (!id)
        return false;
    switch (artifact.kind) {
    case WrenMessageArtifact::Kind::task:
        return liveRecord(stores.taskStore.tasks(), *id).has_value();
    case WrenMessageArtifact::Kind::document:
        return liveRecord(stores.documentStore.documents(), *id).has_value();
    case WrenMessageArtifact::Kind::invoice:
        break;
    }
    return liveRecord(stores.invoiceStore.invoices(), *id).has_value();
}

} // namespace

ReplyResult applyReply(const Stores& stores, const SendTimeRecords& records,
                       const WrenService::WrenResponse& response, const QString& sourceText,
                       const QString& currencySymbol, const WrenCalendar& calendar,
                       const Consent& consent, const ActionObserver& observe)
{
    Plan plan(records, currencySymbol, consent);
    const BatchOutcome outcome = executeBatch(response.actions, [&](const WrenAction& action) {
        ActionResult result = execute(action, sourceText, stores, plan, calendar);
        if (observe)
            observe(action, result);
        return result;
    });

    QList<WrenMessageArtifact> made = outcome.artifacts;
    // The fallback task stands in for a reply that promised a task and carried no action.
    if (made.isEmpty() && response.actions.isEmpty() && response.refusals.isEmpty()) {
        if (const std::optional<WrenAction> fallback =
                fallbackTaskAction(sourceText, response.message, calendar)) {
            if (std::optional<WrenMessageArtifact> task =
                    execute(*fallback, sourceText, stores, plan, calendar).artifact)
                made.append(std::move(*task));
        }
    }

    QStringList refusals;
    for (const WrenRefusal& refusal : response.refusals) {
        const QString text = refusalText(refusal);
        if (!refusals.contains(text))
            refusals.append(text);
    }
    // The model's words stand only where no change is concerned: a reply that acted, refused,
    // held tag-like text or answered words asking for a change keeps only what it asks.
    const QString& prose = response.message;
    const bool tagText = MacWrenProse::holdsTagText(prose);
    // A tag repeated from the user's own data is data, not a change the reply asked for: it is
    // refused and said, and the words around it are read as any answer's.
    const bool refused =
        std::any_of(response.refusals.cbegin(), response.refusals.cend(),
                    [](const WrenRefusal& r) { return r.reason != WrenRefusal::Reason::quoted; });
    const bool acted = !response.actions.isEmpty() || refused || !made.isEmpty() || tagText;
    const bool asked = WrenOfflineCommands::asksForChange(sourceText);
    // The app's own reading of the user's words, which the local backend answers with when no
    // model is connected, is no model's statement: it says why nothing was done.
    const auto ownReading = [&] {
        const std::optional<QString> read = WrenOfflineCommands::reply(sourceText);
        return (read && *read == prose) || prose == WrenOfflineCommands::fallbackReply();
    };
    const bool modelWordsStand = !acted && (!asked || ownReading());
    const QString words = modelWordsStand ? prose : MacWrenProse::questions(prose);
    const auto reply = [&words, &outcome](QString told,
                                          std::optional<WrenMessageArtifact> card) -> ReplyResult {
        if (TextFolding::trimWhitespaceAndNewlines(told).isEmpty())
            told = AssistantText::nothingChanged();
        return {withChanges(words, {told}), std::move(card), outcome.proposals, told};
    };

    if (made.isEmpty() && outcome.creationFailed)
        return reply(withChanges(creationFailedText(outcome.changes), refusals), std::nullopt);

    // One card, for the last record made that is still stored; a line for each of the others.
    std::optional<WrenMessageArtifact> artifact;
    for (qsizetype i = made.size() - 1; i >= 0 && !artifact; --i) {
        if (stillStored(made.at(i), stores))
            artifact = made.at(i);
    }
    const QLocale locale = calendar.locale();
    QStringList notes;
    for (const WrenMessageArtifact& other : made) {
        if (!artifact || other.id != artifact->id)
            notes.append(madeLine(other, currencySymbol, locale));
    }
    notes.append(outcome.changes);
    notes.append(outcome.notCreated);
    notes.append(refusals);
    // Text shaped as a tag the reply could not read did nothing, and is said to have done so.
    if (tagText && notes.isEmpty() && !artifact)
        notes.append(AssistantText::malformedAction());
    const QString card = artifact ? artifact->confirmation(currencySymbol, locale) : QString();
    return reply(withChanges(card, notes), artifact);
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
