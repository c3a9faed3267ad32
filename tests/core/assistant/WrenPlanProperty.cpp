/*
 * Runs one generated case of the assistant's reply handling from end to end and returns what
 * broke, or an empty string. The stores are seeded, their records taken as at Send and the stores
 * changed again; then a reply is built, parsed and applied. An observer given to applyReply
 * compares the stores before and after each action and asks the oracle which record that action
 * means. The plan, the previous capture and the lists of records made or repriced pass from one
 * call of the observer to the next. The closing checks read the final stores and the text the user
 * would see.
 */
#include "WrenPlanProperty.h"

#include "WrenPlanCases.h"
#include "WrenPlanOracle.h"

#include "RunnerStores.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenContextSnapshot.h"
#include "assistant/WrenTagParser.h"
#include "chat/MacWrenReply.h"
#include "models/JsonCoding.h"
#include "models/Uuid.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

#include <random>
#include <variant>

using namespace Qt::StringLiterals;
using MacWrenActionRunner::SendTimeRecords;
using WrenService::WrenAction;

namespace WrenPlanProperty {

namespace {

using WrenPlanOracle::Record;

// One record of the store: its content without bookkeeping, and what the oracle reads of it.
struct Row
{
    // Compared whole to tell whether a record changed, so a difference in any encoded field but
    // updatedAt counts.
    QJsonObject content;
    QString name;
    // Set only for invoices; the other kinds leave it false.
    bool paid = false;
    Record record;
    // The invoice's amount, for comparing with the figure the answer shows; 0 for the other kinds.
    double total = 0;
};
using State = QHash<QUuid, Row>;

// Takes the record by value, so that resetting updatedAt leaves the store's own record alone.
// Without the reset, a save that altered nothing else would count as a change.
template <typename T>
QJsonObject contentOf(T record)
{
    record.updatedAt = {};
    const Result<QJsonObject> encoded = Json::encode(record);
    return encoded ? *encoded : QJsonObject();
}

// Puts all five stores in one hash keyed by id, so a lookup needs no kind. This relies on ids
// differing between kinds: a second record with the same id would replace the first.
State capture(const RunnerStores& s)
{
    State state;
    using K = Record::Kind;
    for (const FreelanceTask& t : s.tasks->tasks())
        state.insert(t.id, {contentOf(t), t.title, false, {K::task, t.id, t.title, t.isCompleted}});
    // An invoice has no name of its own, so its client's name stands in for one, and the number
    // goes into the record for the oracle to match.
    for (const Invoice& i : s.invoices->invoices()) {
        const bool paid = i.status == Invoice::InvoiceStatus::paid;
        state.insert(i.id, {contentOf(i),
                            i.clientName,
                            paid,
                            {K::invoice, i.id, i.clientName, false, i.invoiceNumber, paid},
                            i.amount()});
    }
    for (const Client& c : s.clients->clients())
        state.insert(c.id, {contentOf(c), c.name, false, {K::client, c.id, c.name}});
    for (const Project& p : s.projects->projects())
        state.insert(p.id, {contentOf(p), p.name, false, {K::project, p.id, p.name}});
    for (const StudioDocument& d : s.documents->documents())
        state.insert(d.id, {contentOf(d), d.title, false, {K::document, d.id, d.title}});
    return state;
}

// Finds changed and deleted records by walking the earlier state, then new ones by walking the
// later. With A and B before, and a changed A and a new C after, the result is A, B and C.
QSet<QUuid> changedIds(const State& before, const State& after)
{
    QSet<QUuid> ids;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = after.constFind(it.key());
        if (now == after.cend() || now->content != it->content)
            ids.insert(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            ids.insert(it.key());
    }
    return ids;
}

// Names client and project creation beside isCreation(), so that those actions may add a record
// whatever isCreation() says of them. The observer's test for a missing card uses isCreation()
// alone.
bool makesRecords(const WrenAction& action)
{
    const WrenAction::Kind k = action.kind();
    return action.isCreation() || k == WrenAction::Kind::createClient
           || k == WrenAction::Kind::createProject;
}

QString failure(const QString& what, const QString& reply)
{
    return what + u"\nreply: "_s + reply;
}

// The plan at Send, in the stores' order.
QList<Record> planOf(const SendTimeRecords& r)
{
    using K = Record::Kind;
    QList<Record> plan;
    for (const FreelanceTask& t : r.tasks)
        plan.append({K::task, t.id, t.title, t.isCompleted});
    // The false fills the completed field, which comes before number and paid in Record; the order
    // of these values must follow the struct's.
    for (const Invoice& i : r.invoices)
        plan.append({K::invoice, i.id, i.clientName, false, i.invoiceNumber,
                     i.status == Invoice::InvoiceStatus::paid});
    for (const Client& c : r.clients)
        plan.append({K::client, c.id, c.name});
    for (const Project& p : r.projects)
        plan.append({K::project, p.id, p.name});
    for (const StudioDocument& d : r.documents)
        plan.append({K::document, d.id, d.title});
    return plan;
}

// The plan after an action: what it made goes first, what it changed is as stored, what it
// deleted stays, known to be deleted.
void follow(QList<Record>& plan, const State& before, const State& after)
{
    for (Record& r : plan) {
        // Not in the stores before this action: either gone since Send, or deleted by an earlier
        // action, whose deletedHere mark then stays set.
        if (!before.contains(r.id))
            continue;
        const auto now = after.constFind(r.id);
        // A record is read again from the store only when this action changed it. One renamed in
        // the stores between Send and the reply keeps its send-time name in the plan until then.
        if (now == after.cend())
            r.deletedHere = true;
        else if (now->content != before.value(r.id).content)
            r = now->record;
    }
    // Records added between Send and the reply are already in before, so they are not taken into
    // the plan.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            plan.prepend(it->record);
    }
}

// Seventeen significant digits tell any two doubles apart, so equal texts mean equal moments. No
// date gives an empty string.
QString dateText(const std::optional<Date>& date)
{
    return date ? QString::number(date->secondsSinceReference(), 'g', 17) : QString();
}

// The fields an update sets, with their values.
QList<std::pair<QString, QString>> fieldsOf(const WrenAction& action)
{
    // Kinds without a branch below give an empty list, and check() then judges a repeat by the
    // action or by its kind and record alone.
    QList<std::pair<QString, QString>> fields;
    using A = WrenAction;
    // Adds a field only when the action carries a value for it, so a field left out is not
    // mistaken for one set to empty.
    const auto put = [&fields](const QString& name, const auto& value, auto text) {
        if (value)
            fields.append({name, text(*value)});
    };
    const auto same = [](const QString& v) {
        return v;
    };
    const auto date = [](const Date& d) {
        return dateText(d);
    };
    if (const auto* task = action.as<A::UpdateTask>()) {
        put(u"date"_s, task->newDate, date);
        put(u"time"_s, task->newTime, date);
    } else if (const auto* client = action.as<A::UpdateClient>()) {
        put(u"email"_s, client->newEmail, same);
        put(u"notes"_s, client->newNotes, same);
        put(u"contact"_s, client->newContact, same);
    } else if (const auto* invoice = action.as<A::UpdateInvoice>()) {
        put(u"amount"_s, invoice->newAmount, [](double v) { return QString::number(v, 'g', 17); });
        put(u"description"_s, invoice->newDescription, same);
        put(u"due"_s, invoice->newDueDate, date);
    } else if (const auto* document = action.as<A::UpdateDocument>()) {
        fields.append({u"content"_s, document->content});
    } else if (const auto* project = action.as<A::UpdateProject>()) {
        fields.append({u"name"_s, project->newName});
    } else if (const auto* link = action.as<A::LinkTaskToClient>()) {
        // The client is kept as the text the action gives, not as the record that text finds.
        fields.append({u"client"_s, link->clientName});
    }
    return fields;
}

// An amount as the answers write it: the symbol, thousands grouped, two decimals unless whole.
QString money(double amount)
{
    // Rounded, since 0.29 * 100 falls just below 29 in a double and would be cut to 28. An amount
    // of 1234.5 becomes 123450 pence, whole is "1234", a comma goes in at 1, and the remainder 50
    // gives "£1,234.50"; 1000 gives "£1,000".
    const qint64 pence = qRound64(amount * 100);
    QString whole = QString::number(pence / 100);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u',');
    return u"£"_s + whole
           + (pence % 100 ? u'.' + QString::number(pence % 100).rightJustified(2, u'0')
                          : QString());
}

// Whether the lookup follows the rule of whole words. Were it set back to false, the cases where
// the rule and a plain containment of the text differ would be left out and counted, so that a
// failure is the plan's and not the name rule's.
constexpr bool lookupFollowsNewRule = true;

} // namespace

// Adds up over all calls to check() in the process. It stays at 0 while lookupFollowsNewRule is
// true, because no action is then disputed.
int nameRuleCases = 0;

namespace {

// A folder in memory where there is one: thousands of cases each save five stores.
QString casesFolder()
{
    // Worked out once per process. Where /dev/shm is missing or not writable, the result is an
    // empty string.
    static const QString folder = [] {
        const QFileInfo shm(u"/dev/shm"_s);
        return shm.isDir() && shm.isWritable() ? shm.absoluteFilePath() : QString();
    }();
    return folder;
}

} // namespace

// The case depends on the order in which choices are drawn from c: adding or moving a draw changes
// which case the same bytes or seed stand for.
QString check(Choices& c)
{
    RunnerStores s;
    if (!s.open(casesFolder()))
        return u"stores did not open"_s;
    seed(c, s);
    const MacWrenActionRunner::Stores stores = s.stores();
    // The locale is named here so that the machine's own settings play no part in how the calendar
    // reads and writes dates.
    const WrenCalendar calendar(*s.clock, QLocale(QLocale::English, QLocale::UnitedKingdom));

    // What the app sends: the records, with tag syntax made inert.
    WrenService::ContextSnapshotInputs inputs;
    inputs.activeTasks = s.tasks->activeTasks();
    for (const FreelanceTask& t : s.tasks->tasks()) {
        if (t.isCompleted)
            inputs.completedTasks.append(t);
    }
    inputs.invoices = s.invoices->invoices();
    inputs.clients = s.clients->clients();
    inputs.projects = s.projects->projects();
    inputs.documents = s.documents->documents();
    // Built before meanwhile() runs, so what the reply quotes is the data as it stood at Send.
    QStringList sentLines;
    for (const QString& line :
         WrenService::buildContextSnapshot(inputs, calendar).split(u'\n', Qt::SkipEmptyParts))
        sentLines << line;

    // Must be taken before meanwhile() changes the stores: the reply is then applied with records
    // that may no longer match what is stored.
    const SendTimeRecords records = SendTimeRecords::of(stores);
    QStringList touched;
    meanwhile(c, s, touched);

    // The reply, and the same reply without what it quotes of the data.
    QString reply;
    // Keeps the separators and every segment but the quoted ones, so a difference between the two
    // parses can come only from quoted data.
    QString ownWords;
    if (c.chance(2)) {
        reply = ownWords = functionCallReply(c, records, touched);
    } else {
        QString previous;
        // One to six segments. The empty separator lets two tags run together with nothing between
        // them.
        for (int i = 1 + c.below(6); i > 0; --i) {
            const QString separator = c.pick({QString(), u" "_s, u"\n"_s});
            QString segment;
            bool quote = false;
            // One draw in six quotes a sent line, one gives the reply's own changes or prose, one
            // repeats the last segment, and the other three give a fresh tag.
            switch (c.below(6)) {
            case 0:
                quote = !sentLines.isEmpty();
                segment =
                    quote ? u'"' + sentLines.at(c.below(int(sentLines.size()))) + u'"' : QString();
                break;
            case 1:
                segment = c.chance(3) ? ownChanges(c, records, touched) : prose(c);
                break;
            case 2:
                segment = previous.isEmpty() ? tag(c, records, touched) : previous;
                break;
            default:
                segment = tag(c, records, touched);
                break;
            }
            reply += separator + segment;
            ownWords += separator + (quote ? QString() : segment);
            // A quoted line is not kept for repeating. Repeated, it would go into ownWords as the
            // reply's own text, and the comparison of the two parses would no longer single out
            // the data.
            if (!quote)
                previous = segment;
        }
    }

    const WrenService::WrenResponse response = WrenService::parseActions(reply, calendar);
    const WrenService::WrenResponse own = WrenService::parseActions(ownWords, calendar);
    if (!(response.actions == own.actions) || !(response.refusals == own.refusals))
        return failure(u"the data's own text made or refused an action"_s, reply);

    // Captured after meanwhile(), so what changed since Send is not put down to the reply. The
    // plan below still starts from the send-time records, as those are what the action's text is
    // matched against.
    const State initial = capture(s);
    State previous = initial;
    QList<Record> plan = planOf(records);
    QString broken;
    bool nameRuleCase = false;
    bool askedToCreate = false;
    bool created = false;
    // A part refused as quoted data leaves the rest of the answer to be shown.
    bool failedSome = std::any_of(response.refusals.cbegin(), response.refusals.cend(),
                                  [](const WrenService::WrenRefusal& r) {
                                      return r.reason != WrenService::WrenRefusal::Reason::quoted;
                                  });
    bool changedAny = false;
    QStringList saidBack; // sentences of actions that changed nothing
    QStringList made;     // names of the records the reply made
    QList<QUuid> madeIds;
    QSet<QUuid> repriced;              // invoices an update changed
    QSet<QString> tookOnce;            // "kind:id" of the actions that set a state once
    QHash<QString, QString> fieldsSet; // "id:field" to the value an update gave it
    QList<WrenAction> seen;
    int failedCreations = 0;
    // Has to run after each action and before the next, because the whole difference from the
    // previous capture is put down to this one action. A broken rule is only noted here, a later
    // one replacing an earlier, and is returned once applyReply is done.
    const auto observe = [&](const WrenAction& action,
                             const MacWrenActionRunner::ActionResult& result) {
        const State now = capture(s);
        const QSet<QUuid> diff = changedIds(previous, now);
        askedToCreate = askedToCreate || action.isCreation();
        created = created || result.artifact.has_value();

        // The record the action means, by the rule's words, among the plan so far.
        const WrenPlanOracle::Meaning meaning = WrenPlanOracle::meant(action, plan, true);
        const bool disputed =
            !lookupFollowsNewRule && !(meaning == WrenPlanOracle::meant(action, plan, false));
        nameRuleCase = nameRuleCase || disputed;
        // Stays empty when the text fits no record or several, and then a change to any existing
        // record breaks the rule.
        QSet<QUuid> allowed;
        if (meaning.found == WrenPlanOracle::Meaning::Found::one)
            allowed.insert(meaning.id);
        // Points into plan, so it must not be used after follow() at the end, which may rewrite or
        // move the records.
        const Record* target = nullptr;
        for (const Record& r : plan) {
            if (allowed.contains(r.id))
                target = &r;
        }
        if (!disputed) {
            for (const QUuid& id : diff) {
                // A record that existed before must be the one meant; a new one needs only an
                // action that makes records.
                if (previous.contains(id) ? !allowed.contains(id) : !makesRecords(action))
                    broken = u"changed a record the rule does not name: "_s
                             + previous.value(id).name + u" / " + now.value(id).name;
            }
            // A deletion of the one record meant, live and not deleted or paid, deletes it.
            const WrenAction::Kind k = action.kind();
            const bool deletion =
                k == WrenAction::Kind::deleteTask || k == WrenAction::Kind::deleteProject
                || k == WrenAction::Kind::deleteClient || k == WrenAction::Kind::deleteDocument
                || k == WrenAction::Kind::deleteInvoice;
            // Paid as the store holds it now: the user may have paid it since Send.
            if (deletion && target && !target->deletedHere && previous.contains(target->id)
                && !previous.value(target->id).paid && now.contains(target->id))
                broken = u"the record meant was not deleted: "_s + target->name;
            // Kind and id together, so that having completed a task does not make a later deletion
            // of it look like a repeat.
            const QString once = QString::number(int(k)) + u':' + meaning.id.toString();
            if (k == WrenAction::Kind::completeTask && target && !target->completed
                && !target->deletedHere && previous.contains(target->id) && !tookOnce.contains(once)
                && !now.value(target->id).record.completed)
                broken = u"the open task meant was not completed: "_s + target->name;
            // Every action on one live record is done or said; only a repeat of what the reply
            // already did may pass in silence.
            const QList<std::pair<QString, QString>> fields = fieldsOf(action);
            bool repeat = seen.contains(action) || tookOnce.contains(once);
            // For an update, an earlier action of the same kind on the record is not enough to be
            // a repeat, as it may have set another value. It repeats when the same action was
            // seen, or when each field already has this value from the reply. After an update of
            // email and notes, one giving the same email alone is a repeat.
            if (!fields.isEmpty() && k != WrenAction::Kind::linkTaskToClient) {
                repeat = seen.contains(action);
                bool all = true;
                for (const auto& [field, value] : fields) {
                    const QString key = meaning.id.toString() + u':' + field;
                    // The fallback is a marker rather than an empty string, so that a field the
                    // reply has not set does not seem to match an update that sets it to empty.
                    all = all && fieldsSet.value(key, u"\x01"_s) == value;
                }
                repeat = repeat || all;
            }
            if (target && !target->deletedHere && previous.contains(target->id) && !repeat
                && diff.isEmpty() && !(result.unchanged && result.change))
                broken = u"an action neither done nor said: "_s + target->name;
            // Values are noted only when the record did change, so an update that was refused does
            // not make a later one with the same fields pass as done.
            if (target && diff.contains(target->id)) {
                for (const auto& [field, value] : fields)
                    fieldsSet.insert(meaning.id.toString() + u':' + field, value);
            }
            // Noted even when nothing changed: an action already answered with a refusal may pass
            // in silence the second time.
            if (target)
                tookOnce.insert(once);
        }
        // Added after the checks above, or every action would find itself in the list and count as
        // a repeat.
        seen.append(action);
        if (action.isCreation() && !result.artifact)
            ++failedCreations;
        if (result.unchanged || (action.isCreation() && !result.artifact))
            failedSome = true;
        if (result.unchanged && result.change)
            saidBack.append(*result.change);
        // Either a sentence about a change or a card. The two tests below make this hold exactly
        // when the stores differ, so neither a silent change nor an empty claim gets through.
        const bool reported = (result.change && !result.unchanged) || result.artifact;
        if (!diff.isEmpty() && !reported)
            broken = u"a change was not reported"_s;
        if (diff.isEmpty() && reported)
            broken = u"a report of no change: "_s + result.change.value_or(u"card"_s);
        // The card's id must parse, be among this action's changes and be absent before it; a card
        // for a record that was merely updated fails.
        if (result.artifact) {
            const std::optional<QUuid> id = Uuid::fromText(result.artifact->id);
            if (!id || !diff.contains(*id) || previous.contains(*id))
                broken = u"a card for a record this action did not make"_s;
        }
        for (const QUuid& id : diff) {
            changedAny = true;
            // made and madeIds grow together, and the check on the shown text reads them by the
            // same index.
            if (!previous.contains(id)) {
                made.append(now.value(id).name);
                madeIds.append(id);
            }
            if (action.kind() == WrenAction::Kind::updateInvoice && now.contains(id))
                repriced.insert(id);
        }
        // follow() needs the state from before the action, so previous may be replaced only after
        // it.
        follow(plan, previous, now);
        previous = now;
    };
    const MacWrenActionRunner::ReplyResult result =
        MacWrenActionRunner::applyReply(stores, records, response, u"tidy up"_s, u"£"_s, calendar,
                                        MacWrenActionRunner::Consent::unlimited(), observe);
    if (!broken.isEmpty())
        return failure(broken, reply);

    const State final = capture(s);
    // What changed after the last observed action, or since the start when no action was observed.
    const QSet<QUuid> late = changedIds(previous, final);
    if (!late.isEmpty()) {
        // Only the fallback task, and it is the reply's card.
        const std::optional<QUuid> card =
            result.artifact ? Uuid::fromText(result.artifact->id) : std::nullopt;
        if (late.size() != 1 || !card || !late.contains(*card))
            return failure(u"a change outside the plan"_s, reply);
    }
    if (result.artifact) {
        // Compared with the state before the whole reply, so the card may show a record made by
        // any of its actions.
        const std::optional<QUuid> id = Uuid::fromText(result.artifact->id);
        if (!id || initial.contains(*id) || !final.contains(*id))
            return failure(u"a card for a record the reply did not make"_s, reply);
    }
    // Paid as the stores had it when the reply came to be applied, which covers invoices paid
    // since Send. The whole content must match, not only the status.
    for (auto it = initial.cbegin(); it != initial.cend(); ++it) {
        if (it->paid && (!final.contains(it.key()) || final.value(it.key()).content != it->content))
            return failure(u"a paid invoice changed"_s, reply);
    }
    // A blank name that was there from the start is let through; a new record with one, or an old
    // record that lost its name, is not.
    for (auto it = final.cbegin(); it != final.cend(); ++it) {
        if (it->name.trimmed().isEmpty() && !initial.contains(it.key()))
            return failure(u"a blank name"_s, reply);
        if (it->name.trimmed().isEmpty() && !initial.value(it.key()).name.trimmed().isEmpty())
            return failure(u"a name made blank"_s, reply);
    }
    // What the user reads: every record made named, every action that changed nothing said,
    // no claim the stores do not bear out, no figure but the stores'.
    const QString& text = result.text;
    const std::optional<QUuid> card =
        result.artifact ? Uuid::fromText(result.artifact->id) : std::nullopt;
    for (qsizetype i = 0; i < made.size(); ++i) {
        // The record on the reply's card need not be named in the text. With no card, the empty
        // optional differs from every id, so each record made must be named.
        if (card != madeIds.at(i) && !text.contains(made.at(i).trimmed()))
            return failure(u"a record made and not named: "_s + made.at(i) + u"\nshown: " + text,
                           reply);
    }
    // When no action made a card, one sentence saying nothing could be created may stand in for
    // the separate refusals. The fallback task does not count here, since only the observer sets
    // created.
    const bool nothingMade = !created;
    const QString allFailed = u"I wasn't able to create"_s;
    for (const QString& sentence : saidBack) {
        if (!text.contains(sentence) && !(nothingMade && text.contains(allFailed)))
            return failure(u"a refusal not said: "_s + sentence + u"\nshown: " + text, reply);
    }
    if (failedCreations > 0 && !text.contains(u"I couldn't create"_s) && !text.contains(allFailed))
        return failure(u"a creation that failed was not said\nshown: "_s + text, reply);
    // The model's words stand only beside no action and no change ("tidy up" asks for none),
    // and then under the account that nothing changed.
    const bool acted = !response.actions.isEmpty() || !response.refusals.isEmpty() || changedAny
                       || !late.isEmpty();
    if (text.contains(u"MODEL-CLAIM"_s)
        && (acted || !text.endsWith(u"\n\nI haven't changed anything."_s)))
        return failure(u"the model's claim shown: "_s + text, reply);
    if (changedAny && text.contains(u"MODEL-FIGURE"_s))
        return failure(u"the model's figure shown beside a change: "_s + text, reply);
    if (failedSome && text.contains(u"MODEL-NOTE"_s))
        return failure(u"the model's words shown beside what was not done: "_s + text, reply);
    // Uses the final total, so after two updates of one invoice the text must hold the last
    // figure. An invoice deleted later in the reply is passed over.
    for (const QUuid& id : repriced) {
        if (final.contains(id) && !text.contains(money(final.value(id).total)))
            return failure(u"an invoice's total not as stored: "_s + money(final.value(id).total)
                               + u"\nshown: " + text,
                           reply);
    }
    if (nameRuleCase)
        ++nameRuleCases;
    return {};
}

} // namespace WrenPlanProperty
