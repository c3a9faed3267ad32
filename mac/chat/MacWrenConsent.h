#pragma once

#include "assistant/WrenAction.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

// Which records a reply may change at once. A change to any other record is never made by the
// reply itself: it is held for the user to confirm. Creations need no consent.
namespace MacWrenActionRunner {

class Consent
{
public:
    // What a turn grants: a change the user's own words of the turn ask for by the record's name,
    // and a change to a record Wren's last reply was about when that reply asked a question or
    // the user's words ask for that kind of change ("yes, delete it").
    static Consent ofTurn(QString userText, QString lastReply);
    // The changes the user confirmed on a card: each kind of change of each record by id.
    static Consent confirmed(const QList<std::pair<WrenService::WrenAction::Kind, QUuid>>& changes);
    // Every change: for a caller that has the user's word for the reply as a whole.
    static Consent unlimited();

    // Whether a change of this kind may be made at once to the record with this id, known by
    // names; longerNames are the other records' names of its kind that hold one of them.
    bool allows(WrenService::WrenAction::Kind kind, const QUuid& id, const QStringList& names,
                const QStringList& longerNames) const;

private:
    enum class Source
    {
        turn,
        confirmed,
        unlimited
    };
    static QString key(WrenService::WrenAction::Kind kind, const QUuid& id);

    Source m_source = Source::turn;
    QString m_userText;
    QString m_lastReply;
    bool m_lastReplyAsked = false;
    bool m_lastReplyAsksWhich = false;
    QSet<QString> m_confirmed;
};

// The tag kind whose verbs ask for a change of this kind ("DELETE_TASK"); empty for creations.
QString requestKind(WrenService::WrenAction::Kind kind);

} // namespace MacWrenActionRunner
