#pragma once

#include "assistant/WrenAction.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The property's own reading of which record an action's text means, written from the name
// rule's words and not from the code that applies it: names compare in one form (case,
// composition, runs of white space and format characters aside, and "[", "]", "|" alike with
// "(", ")", "/"); equal forms first, else forms equal once accents are removed, else names that
// hold the text as whole words, never for digits alone, which name only a record called so;
// each step refused when it fits several. Invoices go by a number
// when the text spells only one, by a label "INV-112 (Bolt Ltd)", else by their client's name.
namespace WrenPlanOracle {

// One record of the plan as the oracle keeps it: the send-time records plus what the reply has
// made, changed and deleted so far.
struct Record
{
    enum class Kind
    {
        task,
        invoice,
        client,
        project,
        document
    };
    Kind kind = Kind::task;
    QUuid id;
    QString name; // title, name, or an invoice's client name
    bool completed = false;
    qint64 number = 0;
    bool paid = false;
    // Deleted by an earlier action of this reply.
    bool deletedHere = false;
};

struct Meaning
{
    enum class Found
    {
        none,
        several,
        one
    };
    Found found = Found::none;
    QUuid id;
    // Found by an equal name or number, not by words the name holds.
    bool exact = false;
    bool operator==(const Meaning& other) const { return found == other.found && id == other.id; }
};

// The record kind an action acts on, when it acts on one by name.
std::optional<Record::Kind> targetKind(const WrenService::WrenAction& action);

// What the action's text means among the plan's records, by the rule above (newRule) or by
// plain containment of the form, the rule the lookup followed before whole words (false). A
// record deleted earlier in the reply is meant only when no live record is named as closely.
Meaning meant(const WrenService::WrenAction& action, const QList<Record>& plan, bool newRule);

// The name form and the whole-word test, for the generator's own use.
QString form(const QString& text);
bool holdsWords(const QString& nameForm, const QString& textForm);

} // namespace WrenPlanOracle
