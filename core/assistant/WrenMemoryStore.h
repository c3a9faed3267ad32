#pragma once

#include "models/AssistantRecords.h"
#include "models/Clock.h"
#include "models/ConversationRecords.h"
#include "stores/StoreRemote.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QTimeZone>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>

// The assistant's memory of past conversations for the signed-in account: one JSON file per
// user in the Documents folder ("wren_memory_<id>.json"), written whole after every change,
// and one row per conversation in "wren_conversations". Without a user nothing is read or
// written anywhere; changes then live in memory until the next account change.
class WrenMemoryStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenMemoryStore)

public:
    static constexpr const char16_t* table = u"wren_conversations";
    static constexpr qsizetype maxConversations = 100;
    static constexpr int memoryContextLimit = 25;
    static constexpr qsizetype summaryLength = 50;

    explicit WrenMemoryStore(const QString& documentsFolder, const Clock& clock = Clock::system(),
                             QObject* parent = nullptr);
    ~WrenMemoryStore() override;

    const QList<WrenConversation>& conversations() const { return m_conversations; }
    // Every assignment writes the memory file.
    void setConversations(QList<WrenConversation> conversations);

    std::optional<QUuid> userId() const { return m_userId; }
    // A different value raises the account generation and reloads the list for it.
    void setUserId(const std::optional<QUuid>& userId);
    quint64 accountGeneration() const { return m_accountGeneration; }

    // Stores a chat of at least two messages, as a new conversation or over the stored one
    // with that id; nothing for fewer messages.
    std::optional<WrenConversation> saveConversation(const QList<ChatMessage>& messages,
                                                     const std::optional<QUuid>& conversationID);

    // The memory block of the system message: the first `limit` conversations with every
    // message, dates in the locale and zone given. Empty when nothing is stored.
    QString getMemoryContext(int limit, const QLocale& locale = QLocale(),
                             const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    void deleteConversation(const WrenConversation& conversation);

    // Merges the account's rows with the list (WrenMemorySync.cpp); a change of account while
    // it waits drops its result.
    QCoro::Task<> syncFromSupabase();

    // Every account's memory file in the folder gone (an account switch), the list emptied.
    void removeAllFiles();
    // "Sign out and discard" of the account's queued changes: the conversations they created
    // or edited leave its memory (its file, when the account is signed out by now), so the
    // next sync brings back the server's copy of those it holds and nothing of the others.
    void discardUnsentChanges(const QUuid& userId, const QList<SyncOutbox::Op>& discarded);

    static QString fileName(const QUuid& userId);
    QString filePath(const QUuid& userId) const;

    // Test hook: the free space the disk guard sees (nothing: unknown).
    void setAvailableSpaceForTesting(std::function<std::optional<qint64>()> availableSpace);

    const RemoteWork& remoteWork() const { return m_remote; }

Q_SIGNALS:
    void conversationsChanged();
    void userIdChanged();

private:
    void save();
    void load(const std::optional<QUuid>& userId);
    void remoteInsert(const WrenConversation& conversation);
    void remoteUpdate(const WrenConversation& conversation);
    void remoteDelete(const QUuid& id);

    const QString m_documentsFolder;
    const Clock& m_clock;
    std::function<std::optional<qint64>()> m_availableSpace;
    RemoteWork m_remote;
    QList<WrenConversation> m_conversations;
    std::optional<QUuid> m_userId;
    quint64 m_accountGeneration = 0;
    // The user's file failed to load and could not be set aside: it is not written over.
    bool m_writeBlocked = false;
};
