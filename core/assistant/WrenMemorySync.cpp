// The memory store's sync with "wren_conversations": pull the newest rows, upload what exists
// only here, drop what the backend marks deleted, keep the newer copy of each conversation.
#include "assistant/WrenMemoryStore.h"

#include "backend/SupabaseManager.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

// Works on copies taken before the first wait, since the list, the account and the store itself
// can change during each co_await. A failed fetch ends the run with the list untouched.
QCoro::Task<> WrenMemoryStore::syncFromSupabase()
{
    if (!m_userId)
        co_return;
    const QUuid userId = *m_userId;
    const quint64 generation = m_accountGeneration;
    const QList<WrenConversation> snapshot = m_conversations;
    QPointer<WrenMemoryStore> self(this);
    // Must be asked after every wait before a member is used: the pointer is null once the store
    // is destroyed, and the generation catches a return to the same account.
    const auto stillCurrent = [&self, &userId, generation] {
        return self && self->m_userId == userId && self->m_accountGeneration == generation;
    };

    BackendResult<QList<DBWrenConversation>> rows =
        co_await SupabaseManager::fetch<DBWrenConversation>(
            QStringView(table).toString(), u"select=*&order=timestamp.desc&limit=100"_s);
    if (!rows || !stillCurrent())
        co_return;

    QSet<QUuid> deletedIds;
    QList<WrenConversation> remote;
    QSet<QUuid> remoteIds;
    for (const DBWrenConversation& row : *rows) {
        if (row.deleted_at) {
            deletedIds.insert(row.id);
            continue;
        }
        remote.append(row.toConversation());
        remoteIds.insert(row.id);
    }

    for (const WrenConversation& conversation : snapshot) {
        // A conversation the backend marks deleted is not uploaded, which could bring it back.
        if (remoteIds.contains(conversation.id) || deletedIds.contains(conversation.id))
            continue;
        if (!stillCurrent())
            co_return;
        Result<DBWrenConversation> row =
            DBWrenConversation::tryFromConversation(conversation, userId);
        // One conversation that cannot be encoded does not stop the others.
        if (!row)
            continue;
        co_await SupabaseManager::upsert(QStringView(table).toString(), std::move(row).value(),
                                         u"id"_s);
    }
    if (!stillCurrent())
        co_return;

    // The current list, not the snapshot: saves and deletes made while this run waited count.
    QList<WrenConversation> merged;
    // Maps an id to its position in merged, so a remote copy finds its local one without a search.
    // Positions stay valid because merged only grows until the sort.
    QHash<QUuid, qsizetype> index;
    for (const WrenConversation& conversation : std::as_const(m_conversations)) {
        // A deletion on the server wins even over a newer local edit.
        if (deletedIds.contains(conversation.id) || index.contains(conversation.id))
            continue;
        index.insert(conversation.id, merged.size());
        merged.append(conversation);
    }
    for (const WrenConversation& conversation : remote) {
        const auto found = index.constFind(conversation.id);
        if (found == index.constEnd()) {
            index.insert(conversation.id, merged.size());
            merged.append(conversation);
            continue;
        }
        WrenConversation& local = merged[*found];
        // The wire keeps whole seconds, so fractions would make every local copy look newer.
        const Date remoteTime = conversation.updatedAt.wholeSecond();
        const Date localTime = local.updatedAt.wholeSecond();
        // Local 10:00:05.700 against remote 10:00:05 is a tie after cutting, so the local copy
        // stays and nothing is sent. Only a difference in whole seconds replaces or uploads.
        if (remoteTime > localTime)
            local = conversation;
        else if (localTime > remoteTime)
            remoteUpdate(local);
    }
    // Newest first, so the cut below drops the oldest; equal times keep their merged order.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const WrenConversation& a, const WrenConversation& b) {
                         return a.timestamp > b.timestamp;
                     });
    if (merged.size() > maxConversations)
        merged.resize(maxConversations);

    if (!stillCurrent())
        co_return;
    setConversations(std::move(merged));
}
