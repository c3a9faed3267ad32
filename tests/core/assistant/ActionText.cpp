/*
 * Turns parsed assistant actions, refusals and whole responses into short strings that tests can
 * compare. An action becomes its name with its fields in brackets: describe picks the payload by
 * kind, small helpers give each field its form, and call joins them. Required texts are quoted and
 * absent optional values become a bare dash. The overload for a response builds on those for an
 * action list and a refusal. Nothing is kept between calls, so a result depends on its argument
 * alone.
 */
#include "ActionText.h"

using namespace Qt::StringLiterals;
using WrenService::WrenAction;

namespace ActionText {

namespace {

// The dash for an absent value has no quotes, which keeps it apart from an empty text ("") and
// from a text that is itself a dash ("-"). Quotes inside the value are not escaped.
QString text(const std::optional<QString>& value)
{
    return value ? u'"' + *value + u'"' : u"-"_s;
}

QString quoted(const QString& value)
{
    return u'"' + value + u'"';
}

// Seventeen significant digits keep any two different doubles apart, so a slightly wrong amount
// shows. Expected rows must allow for it: 1500 and 12.5 print as they are, but 0.1 prints as
// 0.10000000000000001.
QString number(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'g', 17) : u"-"_s;
}

// Expects fields that already have their final form, and only joins them: the name deleteClient
// with the one field "Acme" gives deleteClient("Acme").
QString call(const char* name, const QStringList& fields)
{
    return QLatin1StringView(name) + u'(' + fields.join(u", ") + u')';
}

// The offline reader's note on words that may be no name, when the action carries one.
QStringList noted(QStringList fields, const std::optional<QString>& otherwise)
{
    // An absent note adds no field at all, not even a dash, so the row stays completeTask("send
    // proofs"). With a note it ends in `, otherwise "..."`.
    if (otherwise)
        fields.append(u"otherwise "_s + quoted(*otherwise));
    return fields;
}

} // namespace

// Serves dates and times of day alike, since the actions hold both as an optional Date.
QString instant(const std::optional<Date>& date)
{
    return date ? date->toWireText() : u"-"_s;
}

// No instruction at all gives "-", while a specificDate whose date is absent gives "on -", so the
// two can be told apart in a row.
QString due(const std::optional<WrenService::InvoiceDueInstruction>& value)
{
    using Kind = WrenService::InvoiceDueInstruction::Kind;
    if (!value)
        return u"-"_s;
    switch (value->kind()) {
    case Kind::specificDate:
        return u"on " + instant(value->date());
    case Kind::onReceipt:
        return u"onReceipt"_s;
    case Kind::days15:
        return u"days15"_s;
    case Kind::days30:
        return u"days30"_s;
    case Kind::days60:
        return u"days60"_s;
    }
    // Reached only by a kind that no case names; the field then comes out empty.
    return {};
}

// The kind and the payload must agree: std::get throws std::bad_variant_access when the payload
// holds another type, so a mismatch fails the test instead of giving a misleading text. A new kind
// needs a case here, or it is described as an empty string.
QString describe(const WrenAction& action)
{
    using K = WrenAction::Kind;
    const auto& p = action.payload;
    switch (action.kind()) {
    case K::createTask: {
        const auto& a = std::get<WrenAction::CreateTask>(p);
        // Fields are told apart by position only, so absent ones keep their place: a bare title
        // gives createTask("send proofs", -, -, -).
        return call("createTask",
                    {quoted(a.title), instant(a.date), instant(a.time), text(a.project)});
    }
    case K::createDocument: {
        const auto& a = std::get<WrenAction::CreateDocument>(p);
        return call("createDocument", {quoted(a.title), quoted(a.content), quoted(a.type)});
    }
    case K::updateDocument: {
        const auto& a = std::get<WrenAction::UpdateDocument>(p);
        return call("updateDocument", {quoted(a.titleFragment), quoted(a.content)});
    }
    case K::createInvoice: {
        const auto& a = std::get<WrenAction::CreateInvoice>(p);
        QStringList fields{quoted(a.client), number(a.amount), text(a.description), due(a.due)};
        // The offline reader's longer readings, when it gave any.
        for (const WrenAction::LongerClient& longer : a.longerClients)
            fields.append(quoted(longer.client) + u' ' + number(longer.amount) + u' '
                          + text(longer.description));
        return call("createInvoice", fields);
    }
    case K::createClient: {
        const auto& a = std::get<WrenAction::CreateClient>(p);
        return call("createClient", {quoted(a.name), text(a.email), text(a.notes)});
    }
    case K::createProject: {
        const auto& a = std::get<WrenAction::CreateProject>(p);
        return call("createProject", {quoted(a.name), text(a.client)});
    }
    case K::completeTask: {
        const auto& a = std::get<WrenAction::CompleteTask>(p);
        return call("completeTask", noted({quoted(a.titleFragment)}, a.otherwise));
    }
    case K::uncompleteTask:
        return call("uncompleteTask",
                    {quoted(std::get<WrenAction::UncompleteTask>(p).titleFragment)});
    case K::markInvoicePaid:
        return call("markInvoicePaid",
                    {quoted(std::get<WrenAction::MarkInvoicePaid>(p).identifier)});
    case K::markInvoiceSent:
        return call("markInvoiceSent",
                    {quoted(std::get<WrenAction::MarkInvoiceSent>(p).identifier)});
    case K::updateTask: {
        const auto& a = std::get<WrenAction::UpdateTask>(p);
        // The order is title, date, time, then the note if there is one. A change of time alone
        // reads as a dash followed by the instant.
        return call(
            "updateTask",
            noted({quoted(a.titleFragment), instant(a.newDate), instant(a.newTime)}, a.otherwise));
    }
    case K::deleteTask: {
        const auto& a = std::get<WrenAction::DeleteTask>(p);
        return call("deleteTask", noted({quoted(a.titleFragment)}, a.otherwise));
    }
    case K::deleteProject: {
        const auto& a = std::get<WrenAction::DeleteProject>(p);
        return call("deleteProject", noted({quoted(a.name)}, a.otherwise));
    }
    case K::updateClient: {
        const auto& a = std::get<WrenAction::UpdateClient>(p);
        return call("updateClient",
                    {quoted(a.nameOrId), text(a.newEmail), text(a.newNotes), text(a.newContact)});
    }
    case K::deleteClient:
        return call("deleteClient", {quoted(std::get<WrenAction::DeleteClient>(p).name)});
    case K::updateInvoice: {
        const auto& a = std::get<WrenAction::UpdateInvoice>(p);
        return call("updateInvoice", {quoted(a.identifier), number(a.newAmount),
                                      text(a.newDescription), instant(a.newDueDate)});
    }
    case K::deleteInvoice:
        return call("deleteInvoice", {quoted(std::get<WrenAction::DeleteInvoice>(p).identifier)});
    case K::deleteDocument:
        return call("deleteDocument",
                    {quoted(std::get<WrenAction::DeleteDocument>(p).titleFragment)});
    case K::updateProject: {
        const auto& a = std::get<WrenAction::UpdateProject>(p);
        return call("updateProject", {quoted(a.oldName), quoted(a.newName)});
    }
    case K::linkTaskToClient: {
        const auto& a = std::get<WrenAction::LinkTaskToClient>(p);
        return call("linkTaskToClient", {quoted(a.taskTitleFragment), quoted(a.clientName)});
    }
    }
    return {};
}

// Gives one string per action in the same order; an empty list gives an empty list.
QStringList describe(const QList<WrenAction>& actions)
{
    QStringList out;
    for (const WrenAction& action : actions)
        out.append(describe(action));
    return out;
}

QString describe(const WrenService::WrenRefusal& refusal)
{
    using R = WrenService::WrenRefusal::Reason;
    switch (refusal.reason) {
    case R::unreadableDate:
        return u"refused(date "_s + quoted(refusal.text) + u')';
    case R::missingBody:
        return u"refused(no body "_s + quoted(refusal.text) + u')';
    case R::unreadableAmount:
        return u"refused(amount "_s + quoted(refusal.text) + u')';
    // The refusal's text is left out for this reason and for malformed, so a row cannot check it
    // there.
    case R::quoted:
        return u"refused(quoted)"_s;
    case R::malformed:
        return u"refused(malformed)"_s;
    // Leaves the switch for the plain "refused" below, which a reason without a case would get
    // too.
    case R::notUnderstood:
        break;
    }
    return u"refused"_s;
}

// Actions and refusals form two separate runs, so the result does not show how they were
// interleaved in the reply. A response with neither gives an empty list.
QStringList describe(const WrenService::WrenResponse& response)
{
    QStringList out = describe(response.actions);
    for (const WrenService::WrenRefusal& refusal : response.refusals)
        out.append(describe(refusal));
    return out;
}

} // namespace ActionText
