#pragma once

#include "assistant/WrenAction.h"
#include "assistant/WrenClientMatching.h"
#include "models/AssistantRecords.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QHash>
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

// One reply's plan: the send-time records plus what the reply itself has changed so far, in
// the reply's order. A later action sees a record the reply created, renamed or deleted (by id),
// and nothing else changes between one action and the next.
class Plan
{
public:
    explicit Plan(SendTimeRecords records, QString currencySymbol = QString())
        : m_records(std::move(records))
        , m_currencySymbol(std::move(currencySymbol))
    {}

    // The records an action may name: those of Send and those the reply made, less the ones it
    // deleted.
    const SendTimeRecords& records() const { return m_records; }
    // The records the reply deleted: they name nothing beside a live record, but a later action
    // that names one of them alone is told, never handed on to a namesake.
    const SendTimeRecords& deletedRecords() const { return m_gone; }
    // The user's currency, for the figures an answer reads from the stores.
    const QString& currencySymbol() const { return m_currencySymbol; }
    // False when an action of this kind already took the record in this reply.
    bool claim(WrenService::WrenAction::Kind kind, const QUuid& id);

    // Takes in the record an action of the reply changed, as the store now holds it: added,
    // changed or, when the store no longer holds it, deleted by this reply.
    void follow(const Stores& stores, WrenService::WrenAction::Kind kind, const QUuid& id);
    // The reply deleted this record: it still answers to its name, so a later action naming it
    // is told, and never falls through to a namesake.
    bool deletedHere(const QUuid& id) const { return m_deleted.contains(id); }

    // The fields (name and value) one update of a record sets, against what earlier updates of
    // the reply set: all set before with the same values (a repeat), one set before with
    // another value (a conflict), or none.
    enum class Overlap
    {
        none,
        repeat,
        conflict
    };
    using Fields = QList<std::pair<QString, QString>>;
    Overlap overlap(const QUuid& id, const Fields& fields) const;
    void setFields(const QUuid& id, const Fields& fields);

private:
    SendTimeRecords m_records;
    SendTimeRecords m_gone;
    QString m_currencySymbol;
    QSet<QString> m_claimed;
    QSet<QUuid> m_deleted;
    QHash<QString, QString> m_fields;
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
    // The record the action changed, made or deleted.
    std::optional<QUuid> record = std::nullopt;
    // A task, document or invoice was asked for and not made; change says which.
    bool notCreated = false;
    // The action's text named several records and it asked which one, or it asked for what
    // the record lacked; change asks.
    bool askedWhich = false;
};

struct BatchOutcome
{
    // The last artifact any action produced.
    std::optional<WrenMessageArtifact> artifact;
    // What every action that made a task, document or invoice produced, in order.
    QList<WrenMessageArtifact> artifacts;
    // A task, document or invoice was asked for and nothing was created.
    bool creationFailed = false;
    // What the other actions changed, and what they could not, in order.
    QStringList changes;
    // The creations that failed, one sentence each.
    QStringList notCreated;
    // An action changed nothing it was asked to change.
    bool unchanged = false;
    // An action changed, made or deleted a record.
    bool changedRecords = false;
    // An action asked which of several records its text meant.
    bool askedWhich = false;
};

// The user's message (sourceText) grounds a document's client and an invoice's or document's
// project; "now" and the due days come from the calendar.
ActionResult execute(const WrenService::WrenAction& action, const QString& sourceText,
                     const Stores& stores, Plan& plan, const WrenCalendar& calendar);

// Runs every action in order; one equal to an earlier action of the reply runs once, but for a
// creation, which makes a record each time; a repeated one adds nothing.
BatchOutcome executeBatch(const QList<WrenService::WrenAction>& actions,
                          const std::function<ActionResult(const WrenService::WrenAction&)>& run);

// The sentence a chat shows when the batch created nothing: the fixed failure sentence, or,
// when other actions did change records, what they did followed by what failed.
QString creationFailedText(const QStringList& changes);

} // namespace MacWrenActionRunner
