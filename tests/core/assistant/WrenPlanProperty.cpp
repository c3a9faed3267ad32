#include "WrenPlanProperty.h"

#include "WrenPlanCases.h"

#include "RunnerStores.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenContextSnapshot.h"
#include "assistant/WrenTagParser.h"
#include "chat/MacWrenReply.h"
#include "models/JsonCoding.h"
#include "models/Uuid.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <random>
#include <utility>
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

// The oracle's own reading of names, written apart from the app's rule and never calling it: a
// name is its tokens (runs of letters, marks and digits, and single other signs) after format
// characters go, blanks are squeezed, the tag syntax is shown inert, and case and composition are
// folded by Qt on the whole text.
QString plainForm(const QString& name)
{
    QString out;
    for (const char32_t c : name.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Format)
            continue;
        if (category == QChar::Separator_Space || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || (c >= U'\t' && c <= U'\r') || c == 0x85)
            out += u' ';
        else if (c == U'[')
            out += u'(';
        else if (c == U']')
            out += u')';
        else if (c == U'|')
            out += u'/';
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out.simplified()
        .normalized(QString::NormalizationForm_C)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

bool blankName(const QString& name)
{
    return plainForm(name).isEmpty();
}

bool isWordPart(char32_t c)
{
    const int category = QChar::category(c);
    return (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
           || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
}

QStringList tokens(const QString& form)
{
    QStringList out;
    QString word;
    for (const char32_t c : form.toUcs4()) {
        if (isWordPart(c)) {
            word += QString::fromUcs4(&c, 1);
            continue;
        }
        if (!word.isEmpty())
            out.append(std::exchange(word, QString()));
        if (c != U' ')
            out.append(QString::fromUcs4(&c, 1));
    }
    if (!word.isEmpty())
        out.append(word);
    return out;
}

QString unaccented(const QString& form)
{
    QString out;
    for (const char32_t c : form.normalized(QString::NormalizationForm_D).toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
            out += QString::fromUcs4(&c, 1);
    }
    return out.normalized(QString::NormalizationForm_C);
}

// The indexes of the names a text names: equal, else equal unaccented, else the text's tokens
// running unbroken among the name's (never for a bare number, nor when only equal names count);
// several are no one record.
QList<qsizetype> namedAmong(const QStringList& names, const QString& text, bool words)
{
    QString key = plainForm(text);
    QStringList forms;
    for (const QString& name : names)
        forms.append(plainForm(name));
    static const QRegularExpression quoted(u"^([\"'\u201C\u2018])(.*)([\"'\u201D\u2019])$"_s);
    if (const QRegularExpressionMatch m = quoted.match(key); m.hasMatch() && !forms.contains(key)) {
        const QString open = m.captured(1);
        const QString close = m.captured(3);
        const bool pair = (open == u"\"" && close == u"\"") || (open == u"'" && close == u"'")
                          || (open == u"\u201C" && close == u"\u201D")
                          || (open == u"\u2018" && close == u"\u2019");
        if (pair)
            key = plainForm(m.captured(2));
    }
    QList<qsizetype> found;
    if (key.isEmpty())
        return found;
    for (qsizetype i = 0; i < forms.size(); ++i) {
        if (forms.at(i) == key)
            found.append(i);
    }
    if (!found.isEmpty())
        return found;
    for (qsizetype i = 0; i < forms.size(); ++i) {
        if (!unaccented(key).isEmpty() && unaccented(forms.at(i)) == unaccented(key))
            found.append(i);
    }
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    if (!found.isEmpty() || !words || digits.match(key).hasMatch())
        return found;
    const QStringList wanted = tokens(key);
    for (qsizetype i = 0; i < forms.size(); ++i) {
        const QStringList have = tokens(forms.at(i));
        for (qsizetype at = 0; at + wanted.size() <= have.size(); ++at) {
            if (have.mid(at, wanted.size()) == wanted) {
                found.append(i);
                break;
            }
        }
    }
    return found;
}

template <typename T, typename NameOf>
void addOnly(QSet<QUuid>& ids, const QList<T>& records, const QString& text, NameOf&& nameOf,
             bool words = true)
{
    QStringList names;
    for (const T& record : records)
        names.append(nameOf(record));
    if (const QList<qsizetype> found = namedAmong(names, text, words); found.size() == 1)
        ids.insert(records.at(found.first()).id);
}

// An invoice by the number its identifier spells ("#INV-012"), by the label Wren lists it by
// ("INV-112 (Bolt Ltd)"), else by its client's name.
void addInvoice(QSet<QUuid>& ids, const QList<Invoice>& invoices, const QString& identifier)
{
    static const QRegularExpression number(u"^(?:#|inv-|no\\.| )*([0-9]+)$"_s);
    static const QRegularExpression label(u"^(.*?) \\((.*)\\)$"_s);
    const QString key = plainForm(identifier);
    const auto byNumber = [&](const QString& digits, const auto& also) {
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        QList<Invoice> found;
        for (const Invoice& invoice : invoices) {
            if (ok && invoice.invoiceNumber == value && also(invoice))
                found.append(invoice);
        }
        return found;
    };
    if (const QRegularExpressionMatch m = number.match(key); m.hasMatch()) {
        const QList<Invoice> found = byNumber(m.captured(1), [](const Invoice&) { return true; });
        if (found.size() == 1)
            ids.insert(found.first().id);
        return;
    }
    if (const QRegularExpressionMatch m = label.match(key); m.hasMatch()) {
        if (const QRegularExpressionMatch n = number.match(m.captured(1)); n.hasMatch()) {
            const QString client = m.captured(2);
            const QList<Invoice> found = byNumber(n.captured(1), [&](const Invoice& invoice) {
                return plainForm(invoice.clientName) == client;
            });
            if (found.size() == 1)
                ids.insert(found.first().id);
            if (!found.isEmpty())
                return;
        }
    }
    addOnly(ids, invoices, identifier, [](const Invoice& i) { return i.clientName; });
}

// The records an action names by the oracle's reading among the send-time records.
QSet<QUuid> named(const WrenAction& action, const SendTimeRecords& r)
{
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
            // A done task is neither completed again nor moved.
            if constexpr (std::is_same_v<T, A::CompleteTask> || std::is_same_v<T, A::UpdateTask>)
                addOnly(ids, tasks(false), p.titleFragment, title);
            else if constexpr (std::is_same_v<T, A::UncompleteTask>)
                addOnly(ids, tasks(true), p.titleFragment, title);
            else if constexpr (std::is_same_v<T, A::DeleteTask>)
                addOnly(ids, r.tasks, p.titleFragment, title);
            else if constexpr (std::is_same_v<T, A::LinkTaskToClient>)
                addOnly(ids, r.tasks, p.taskTitleFragment, title);
            else if constexpr (std::is_same_v<T, A::DeleteProject>)
                addOnly(ids, r.projects, p.name, name);
            // A rename takes only the project named exactly.
            else if constexpr (std::is_same_v<T, A::UpdateProject>)
                addOnly(ids, r.projects, p.oldName, name, false);
            else if constexpr (std::is_same_v<T, A::UpdateClient>)
                addOnly(ids, r.clients, p.nameOrId, name);
            else if constexpr (std::is_same_v<T, A::DeleteClient>)
                addOnly(ids, r.clients, p.name, name);
            else if constexpr (std::is_same_v<
                                   T, A::UpdateDocument> || std::is_same_v<T, A::DeleteDocument>)
                addOnly(ids, r.documents, p.titleFragment, docTitle);
            else if constexpr (
                std::is_same_v<
                    T,
                    A::MarkInvoicePaid> || std::is_same_v<T, A::MarkInvoiceSent> || std::is_same_v<T, A::UpdateInvoice> || std::is_same_v<T, A::DeleteInvoice>)
                addInvoice(ids, r.invoices, p.identifier);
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
        if (blankName(it->name) && !initial.contains(it.key()))
            return failure(u"a blank name"_s, reply);
        if (blankName(it->name) && !blankName(initial.value(it.key()).name))
            return failure(u"a name made blank"_s, reply);
    }
    heldBack = heldBack || (askedToCreate && !created);
    if (heldBack && result.text.contains(u"MODEL-CLAIM"_s))
        return failure(u"the model's claim shown beside what was not done: "_s + result.text,
                       reply);
    return {};
}

} // namespace WrenPlanProperty