#include "chat/MacWrenReply.h"

#include "chat/AssistantText.h"
#include "chat/MacWrenActionEdits.h"
#include "chat/MacWrenProse.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"
#include "models/Uuid.h"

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

// What a reply may speak of: the records as they stood at Send and those it made.
MacWrenProse::Known knownRecords(const SendTimeRecords& records,
                                 const QList<WrenMessageArtifact>& made)
{
    MacWrenProse::Known known;
    for (const FreelanceTask& task : records.tasks)
        known.names.append(task.title);
    for (const Invoice& invoice : records.invoices) {
        known.names.append(invoice.clientName);
        known.invoiceNumbers.append(invoice.invoiceNumber);
    }
    for (const Client& client : records.clients)
        known.names.append(client.name);
    for (const Project& project : records.projects)
        known.names.append(project.name);
    for (const StudioDocument& document : records.documents)
        known.names.append(document.title);
    for (const WrenMessageArtifact& artifact : made)
        known.names << artifact.title.value_or(QString()) << artifact.clientName;
    return known;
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
    if (made.isEmpty() && outcome.creationFailed)
        return {withChanges(creationFailedText(outcome.changes), refusals), std::nullopt,
                outcome.proposals};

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

    if (artifact)
        return {withChanges(artifact->confirmation(currencySymbol, locale), notes), artifact,
                outcome.proposals};

    // Only the stores tell what changed. A reply that names a record or an action always
    // carries the app's own account of what it changed, or that it changed nothing; the model's
    // words go beside it only when everything it asked for was done (a part refused as quoted
    // data aside) and they may tell of no change, quote no figure beside one, and hold no tag.
    const QString& prose = response.message;
    const MacWrenProse::Known known = knownRecords(records, made);
    const bool claims = MacWrenProse::mayClaimChange(prose, known);
    const bool tagText = MacWrenProse::holdsTagText(prose);
    const bool figure = MacWrenProse::holdsFigure(prose);
    const bool accounted = !response.actions.isEmpty() || !response.refusals.isEmpty()
                           || !made.isEmpty() || claims || tagText
                           || MacWrenProse::namesRecordOrAction(prose, known);
    if (!accounted)
        return {prose, std::nullopt, outcome.proposals};
    const bool refusedOtherThanQuoted =
        std::any_of(response.refusals.cbegin(), response.refusals.cend(),
                    [](const WrenRefusal& r) { return r.reason != WrenRefusal::Reason::quoted; });
    const bool heldBack = outcome.unchanged || refusedOtherThanQuoted
                          || !outcome.notCreated.isEmpty() || claims || tagText
                          || ((outcome.changedRecords || !made.isEmpty()) && figure);
    if (notes.isEmpty())
        notes.append(AssistantText::nothingChanged());
    return {withChanges(heldBack ? QString() : prose, notes), std::nullopt, outcome.proposals};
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
