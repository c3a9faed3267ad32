#pragma once

#include "assistant/WrenAction.h"
#include "assistant/WrenClientMatching.h"
#include "models/AssistantRecords.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class ClientStore;
class DocumentStore;
class InvoiceStore;
class ProjectStore;
class TaskStore;
class WrenCalendar;

// Applies the actions of an assistant reply to the user's stores, one store call per action,
// and reports what was created as a result card's artifact. Both chat screens use it the same
// way. Records are found by the rule of MacWrenRecordLookup.h among the records as they stood
// when the user pressed Send, then acted on by id; an action that finds no one record, or whose
// record has gone since, changes nothing and says so.
namespace MacWrenActionRunner {

struct Stores
{
    TaskStore& taskStore;
    InvoiceStore& invoiceStore;
    ClientStore& clientStore;
    ProjectStore& projectStore;
    DocumentStore& documentStore;
};

// The records a reply may act on, as they stood when the user pressed Send.
struct SendTimeRecords
{
    QList<FreelanceTask> tasks;
    QList<Invoice> invoices;
    QList<Client> clients;
    QList<Project> projects;
    QList<StudioDocument> documents;

    static SendTimeRecords of(const Stores& stores);
};

// One reply's plan: each action names its records among the send-time records, and one kind of
// action acts on one record once, however often the reply repeats it.
class Plan
{
public:
    explicit Plan(SendTimeRecords records)
        : m_records(std::move(records))
    {}

    const SendTimeRecords& records() const { return m_records; }
    // False when an action of this kind already took the record in this reply.
    bool claim(WrenService::WrenAction::Kind kind, const QUuid& id);

private:
    SendTimeRecords m_records;
    QSet<QString> m_claimed;
};

// What one action did: the artifact of a created task, document or invoice, or a sentence
// saying what an action without a card changed.
struct ActionResult
{
    std::optional<WrenMessageArtifact> artifact;
    std::optional<QString> change;
    // The action was to change a record and changed nothing: its text matched no record or
    // several, or there was nothing to change; change says which.
    bool unchanged = false;
    // An earlier action of the reply already did this to the same record: nothing to say.
    bool repeated = false;
};

struct BatchOutcome
{
    // The last artifact any action produced.
    std::optional<WrenMessageArtifact> artifact;
    // A task, document or invoice was asked for and nothing was created.
    bool creationFailed = false;
    // What the other actions changed, in order.
    QStringList changes;
    // An action changed nothing it was asked to change.
    bool unchanged = false;
};

// The user's message (sourceText) grounds a document's client and an invoice's or document's
// project; "now" and the due days come from the calendar.
ActionResult execute(const WrenService::WrenAction& action, const QString& sourceText,
                     const Stores& stores, Plan& plan, const WrenCalendar& calendar);

// Runs every action in order, none skipped; a repeated one adds nothing.
BatchOutcome executeBatch(const QList<WrenService::WrenAction>& actions,
                          const std::function<ActionResult(const WrenService::WrenAction&)>& run);

// The sentence a chat shows when the batch created nothing: the fixed failure sentence, or,
// when other actions did change records, what they did followed by what failed.
QString creationFailedText(const QStringList& changes);

} // namespace MacWrenActionRunner
