#include "WrenPlanProperty.h"

#include "WrenPlanCases.h"

#include "RunnerStores.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenContextSnapshot.h"
#include "assistant/WrenTagParser.h"
#include "chat/MacWrenRecordLookup.h"
#include "chat/MacWrenReply.h"
#include "models/JsonCoding.h"
#include "models/Uuid.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <random>
#include <variant>

using namespace Qt::StringLiterals;
using MacWrenActionRunner::SendTimeRecords;
using WrenService::WrenAction;

namespace WrenPlanProperty {

namespace {

// One record of the store: its content without bookkeeping, its name, whether it is paid.
struct Row
{
    QJsonObject content;
    QString name;
    bool paid = false;
};
using State = QHash<QUuid, Row>;

template <typename T>
QJsonObject contentOf(T record)
{
    record.updatedAt = {};
    const Result<QJsonObject> encoded = Json::encode(record);
    return encoded ? *encoded : QJsonObject();
}

State capture(const RunnerStores& s)
{
    State state;
    for (const FreelanceTask& t : s.tasks->tasks())
        state.insert(t.id, {contentOf(t), t.title});
    for (const Invoice& i : s.invoices->invoices())
        state.insert(i.id, {contentOf(i), i.clientName, i.status == Invoice::InvoiceStatus::paid});
    for (const Client& c : s.clients->clients())
        state.insert(c.id, {contentOf(c), c.name});
    for (const Project& p : s.projects->projects())
        state.insert(p.id, {contentOf(p), p.name});
    for (const StudioDocument& d : s.documents->documents())
        state.insert(d.id, {contentOf(d), d.title});
    return state;
}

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

template <typename T>
void addOnly(QSet<QUuid>& ids, const MacWrenActionRunner::Lookup<T>& found)
{
    if (const std::optional<T> one = found.only())
        ids.insert(one->id);
}

// The records an action names by the lookup rule among the send-time records.
QSet<QUuid> named(const WrenAction& action, const SendTimeRecords& r)
{
    using namespace MacWrenActionRunner;
    const auto title = [](const FreelanceTask& t) {
        return t.title;
    };
    const auto name = [](const auto& record) {
        return record.name;
    };
    const auto docTitle = [](const StudioDocument& d) {
        return d.title;
    };
    const auto tasks = [&r](std::optional<bool> completed) {
        QList<FreelanceTask> out;
        for (const FreelanceTask& t : r.tasks) {
            if (!completed || t.isCompleted == *completed)
                out.append(t);
        }
        return out;
    };
    QSet<QUuid> ids;
    std::visit(
        [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            using A = WrenAction;
            if constexpr (std::is_same_v<T, A::CompleteTask> || std::is_same_v<T, A::UpdateTask>)
                addOnly(ids, lookUpByName(tasks(false), p.titleFragment, title));
            else if constexpr (std::is_same_v<T, A::UncompleteTask>)
                addOnly(ids, lookUpByName(tasks(true), p.titleFragment, title));
            else if constexpr (std::is_same_v<T, A::DeleteTask>)
                addOnly(ids, lookUpByName(r.tasks, p.titleFragment, title));
            else if constexpr (std::is_same_v<T, A::LinkTaskToClient>)
                addOnly(ids, lookUpByName(r.tasks, p.taskTitleFragment, title));
            else if constexpr (std::is_same_v<T, A::DeleteProject>)
                addOnly(ids, lookUpByName(r.projects, p.name, name));
            else if constexpr (std::is_same_v<T, A::UpdateProject>) {
                const Lookup<Project> found = lookUpByName(r.projects, p.oldName, name);
                if (found.exact.size() == 1)
                    ids.insert(found.exact.first().id);
            } else if constexpr (std::is_same_v<T, A::UpdateClient>)
                addOnly(ids, lookUpByName(r.clients, p.nameOrId, name));
            else if constexpr (std::is_same_v<T, A::DeleteClient>)
                addOnly(ids, lookUpByName(r.clients, p.name, name));
            else if constexpr (std::is_same_v<
                                   T, A::UpdateDocument> || std::is_same_v<T, A::DeleteDocument>)
                addOnly(ids, lookUpByName(r.documents, p.titleFragment, docTitle));
            else if constexpr (std::is_same_v<T, A::MarkInvoicePaid>)
                addOnly(ids, lookUpInvoice(r.invoices, p.identifier));
            else if constexpr (
                std::is_same_v<
                    T,
                    A::MarkInvoiceSent> || std::is_same_v<T, A::UpdateInvoice> || std::is_same_v<T, A::DeleteInvoice>)
                addOnly(ids, lookUpInvoice(r.invoices, p.identifier));
        },
        action.payload);
    return ids;
}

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

} // namespace

QString check(Choices& c)
{
    RunnerStores s;
    if (!s.open())
        return u"stores did not open"_s;
    seed(c, s);
    const MacWrenActionRunner::Stores stores = s.stores();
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
    QStringList sentLines;
    for (const QString& line :
         WrenService::buildContextSnapshot(inputs, calendar).split(u'\n', Qt::SkipEmptyParts))
        sentLines << line;

    const SendTimeRecords records = SendTimeRecords::of(stores);
    QStringList touched;
    meanwhile(c, s, touched);

    // The reply, and the same reply without what it quotes of the data.
    QString reply;
    QString ownWords;
    if (c.chance(2)) {
        reply = ownWords = functionCallReply(c, records, touched);
    } else {
        QString previous;
        for (int i = 1 + c.below(6); i > 0; --i) {
            const QString separator = c.pick({QString(), u" "_s, u"\n"_s});
            QString segment;
            bool quote = false;
            switch (c.below(6)) {
            case 0:
                quote = !sentLines.isEmpty();
                segment =
                    quote ? u'"' + sentLines.at(c.below(int(sentLines.size()))) + u'"' : QString();
                break;
            case 1:
                segment = u"MODEL-CLAIM"_s;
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
            if (!quote)
                previous = segment;
        }
    }

    const WrenService::WrenResponse response = WrenService::parseActions(reply, calendar);
    const WrenService::WrenResponse own = WrenService::parseActions(ownWords, calendar);
    if (!(response.actions == own.actions) || !(response.refusals == own.refusals))
        return failure(u"the data's own text made or refused an action"_s, reply);

    const State initial = capture(s);
    State previous = initial;
    QString broken;
    bool heldBack = !response.refusals.isEmpty();
    bool askedToCreate = false;
    bool created = false;
    const auto observe = [&](const WrenAction& action,
                             const MacWrenActionRunner::ActionResult& result) {
        const State now = capture(s);
        const QSet<QUuid> diff = changedIds(previous, now);
        const QSet<QUuid> allowed = named(action, records);
        askedToCreate = askedToCreate || action.isCreation();
        created = created || result.artifact.has_value();
        heldBack = heldBack || result.unchanged;
        for (const QUuid& id : diff) {
            if (previous.contains(id) ? !allowed.contains(id) : !makesRecords(action))
                broken = u"changed a record the rule does not name: "_s + previous.value(id).name
                         + now.value(id).name;
        }
        const bool reported = (result.change && !result.unchanged) || result.artifact;
        if (!diff.isEmpty() && !reported)
            broken = u"a change was not reported"_s;
        if (diff.isEmpty() && reported)
            broken = u"a report of no change: "_s + result.change.value_or(u"card"_s);
        if (result.artifact) {
            const std::optional<QUuid> id = Uuid::fromText(result.artifact->id);
            if (!id || !diff.contains(*id) || previous.contains(*id))
                broken = u"a card for a record this action did not make"_s;
        }
        previous = now;
    };
    const MacWrenActionRunner::ReplyResult result = MacWrenActionRunner::applyReply(
        stores, records, response, u"tidy up"_s, u"£"_s, calendar, observe);
    if (!broken.isEmpty())
        return failure(broken, reply);

    const State final = capture(s);
    const QSet<QUuid> late = changedIds(previous, final);
    if (!late.isEmpty()) {
        // Only the fallback task, and it is the reply's card.
        const std::optional<QUuid> card =
            result.artifact ? Uuid::fromText(result.artifact->id) : std::nullopt;
        if (late.size() != 1 || !card || !late.contains(*card))
            return failure(u"a change outside the plan"_s, reply);
    }
    if (result.artifact) {
        const std::optional<QUuid> id = Uuid::fromText(result.artifact->id);
        if (!id || initial.contains(*id) || !final.contains(*id))
            return failure(u"a card for a record the reply did not make"_s, reply);
    }
    for (auto it = initial.cbegin(); it != initial.cend(); ++it) {
        if (it->paid && (!final.contains(it.key()) || final.value(it.key()).content != it->content))
            return failure(u"a paid invoice changed"_s, reply);
    }
    for (auto it = final.cbegin(); it != final.cend(); ++it) {
        if (it->name.trimmed().isEmpty() && !initial.contains(it.key()))
            return failure(u"a blank name"_s, reply);
        if (it->name.trimmed().isEmpty() && !initial.value(it.key()).name.trimmed().isEmpty())
            return failure(u"a name made blank"_s, reply);
    }
    heldBack = heldBack || (askedToCreate && !created);
    if (heldBack && result.text.contains(u"MODEL-CLAIM"_s))
        return failure(u"the model's claim shown beside what was not done: "_s + result.text,
                       reply);
    return {};
}

} // namespace WrenPlanProperty