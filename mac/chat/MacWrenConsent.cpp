/*
 * Decides whether one change to one record may go ahead at once. A Consent comes from one of three
 * factories, and the source it stores picks the branch allows() takes: grant everything, look up a
 * set of confirmed keys, or read the turn's texts. For a turn, the user's own words are tried
 * first and the last reply second, both with the tag from requestKind(). An empty tag stands for a
 * creation and is granted under each source.
 */
#include "chat/MacWrenConsent.h"

#include "chat/AssistantText.h"

#include "names/WrenNameForm.h"

using namespace Qt::StringLiterals;
using WrenService::WrenAction;

namespace MacWrenActionRunner {

QString requestKind(WrenAction::Kind kind)
{
    using K = WrenAction::Kind;
    // A new kind that changes a record needs its own case: without one it ends at the empty tag
    // below, which allows() grants without asking.
    switch (kind) {
    case K::createTask:
    case K::createDocument:
    case K::createInvoice:
    case K::createClient:
    case K::createProject:
        break;
    case K::updateDocument:
        return u"UPDATE_DOC"_s;
    case K::completeTask:
        return u"COMPLETE_TASK"_s;
    case K::uncompleteTask:
        return u"UNCOMPLETE_TASK"_s;
    case K::markInvoicePaid:
        return u"MARK_PAID"_s;
    case K::markInvoiceSent:
        return u"MARK_SENT"_s;
    case K::updateTask:
        return u"UPDATE_TASK"_s;
    case K::deleteTask:
        return u"DELETE_TASK"_s;
    case K::deleteProject:
        return u"DELETE_PROJECT"_s;
    case K::updateClient:
        return u"UPDATE_CLIENT"_s;
    case K::deleteClient:
        return u"DELETE_CLIENT"_s;
    case K::updateInvoice:
        return u"UPDATE_INVOICE"_s;
    case K::deleteInvoice:
        return u"DELETE_INVOICE"_s;
    case K::deleteDocument:
        return u"DELETE_DOC"_s;
    case K::updateProject:
        return u"UPDATE_PROJECT"_s;
    case K::linkTaskToClient:
        return u"LINK_TASK"_s;
    }
    return {};
}

Consent Consent::ofTurn(QString userText, QString lastReply)
{
    Consent consent;
    consent.m_source = Source::turn;
    consent.m_userText = std::move(userText);
    // Both flags are read from the reply as written, because only its name form is kept for later
    // matching.
    consent.m_lastReplyAsked = lastReply.contains(u'?');
    consent.m_lastReplyAsksWhich = AssistantText::asksWhich(lastReply);
    consent.m_lastReply = WrenNameForm::of(lastReply);
    return consent;
}

Consent Consent::confirmed(const QList<std::pair<WrenAction::Kind, QUuid>>& changes)
{
    Consent consent;
    consent.m_source = Source::confirmed;
    for (const auto& [kind, id] : changes)
        consent.m_confirmed.insert(key(kind, id));
    return consent;
}

Consent Consent::unlimited()
{
    Consent consent;
    consent.m_source = Source::unlimited;
    return consent;
}

QString Consent::key(WrenAction::Kind kind, const QUuid& id)
{
    // The kind is part of the key, so confirming one change to a record grants no other change to
    // it.
    return QString::number(int(kind)) + u':' + id.toString(QUuid::WithoutBraces);
}

bool Consent::allows(WrenAction::Kind kind, const QUuid& id, const QStringList& names,
                     const QStringList& longerNames) const
{
    const QString request = requestKind(kind);
    switch (m_source) {
    case Source::unlimited:
        return true;
    case Source::confirmed:
        return request.isEmpty() || m_confirmed.contains(key(kind, id));
    case Source::turn:
        break;
    }
    if (request.isEmpty())
        return true;
    for (const QString& name : names) {
        if (WrenService::userAsks(request, name, m_userText, longerNames))
            return true;
    }
    // An answer to Wren's last reply grants its record only when it agrees: it asks for the
    // change, names which record was meant, or says yes to a question; never "no" or "thanks".
    if (m_lastReply.isEmpty() || WrenService::userDeclines(m_userText))
        return false;
    // A bare "yes" passes here after a reply with a question mark; after a plain statement it does
    // not pass by the assent test.
    if (!WrenService::userAsksFor(request, m_userText) && !m_lastReplyAsksWhich
        && !(m_lastReplyAsked && WrenService::userAssents(m_userText)))
        return false;
    // The last reply was about the record when it named it, and not only inside a longer name.
    QString reply = m_lastReply;
    // With "Acme Studio" as a longer name, a reply naming just that no longer contains "Acme",
    // while a separate "Acme" elsewhere in it still counts.
    for (const QString& longer : longerNames)
        reply.replace(WrenNameForm::of(longer), u"\uFFFC"_s);
    for (const QString& name : names) {
        if (WrenNameForm::containsWords(reply, WrenNameForm::of(name)))
            return true;
    }
    return false;
}

} // namespace MacWrenActionRunner
