/*
 * Holds an account's chats as one list, mirrored to a JSON file and sent on to the backend.
 * Changes build a new list and hand it to setConversations, which saves and then signals; paths
 * that must not write a file clear the list directly. The local change comes first and the remote
 * call is started after it without waiting, so no backend answer comes back to the list here. The
 * current user decides both the file path and whether anything is sent, so setUserId has to store
 * the user before it loads.
 */
#include "assistant/WrenMemoryStore.h"

#include "assistant/TextFolding.h"
#include "backend/StorageManager.h"
#include "backend/SupabaseManager.h"
#include "models/JsonCoding.h"
#include "models/StoreFile.h"
#include "models/Uuid.h"

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Takes the body by value, as the two coroutines below take their arguments: the caller returns
// while the request is still waiting, and a reference to its locals would dangle.
QCoro::Task<> sendInsert(QByteArray body)
{
    co_await SupabaseManager::durableMutate(
        u"POST"_s, QStringView(WrenMemoryStore::table).toString(), std::move(body), std::nullopt);
}

QCoro::Task<> sendUpdate(DBWrenConversation row)
{
    co_await SupabaseManager::update(QStringView(WrenMemoryStore::table).toString(), row.id, row);
}

QCoro::Task<> sendSoftDelete(QUuid id)
{
    co_await SupabaseManager::softDelete(QStringView(WrenMemoryStore::table).toString(), id);
}

} // namespace

WrenMemoryStore::WrenMemoryStore(const QString& documentsFolder, const Clock& clock,
                                 QObject* parent)
    : QObject(parent)
    , m_documentsFolder(documentsFolder)
    , m_clock(clock)
    , m_availableSpace(&StorageManager::availableDiskSpace)
{}

WrenMemoryStore::~WrenMemoryStore() = default;

// removeAllFiles finds these files by the same prefix and ending, so the two must change together.
QString WrenMemoryStore::fileName(const QUuid& userId)
{
    return u"wren_memory_"_s + Uuid::toLowerText(userId) + u".json";
}

QString WrenMemoryStore::filePath(const QUuid& userId) const
{
    return QDir(m_documentsFolder).filePath(fileName(userId));
}

void WrenMemoryStore::setAvailableSpaceForTesting(
    std::function<std::optional<qint64>()> availableSpace)
{
    m_availableSpace = std::move(availableSpace);
}

// Saves before signalling, so listeners run after the write was tried. The list changes and the
// signal goes out even when save() skips the write.
void WrenMemoryStore::setConversations(QList<WrenConversation> conversations)
{
    m_conversations = std::move(conversations);
    save();
    Q_EMIT conversationsChanged();
}

void WrenMemoryStore::setUserId(const std::optional<QUuid>& userId)
{
    // Setting the same user again must not reload, which would replace the list in memory with the
    // file's and drop any change that was not written.
    if (userId == m_userId)
        return;
    m_userId = userId;
    // Lets a waiting sync notice a switch from one account to another and back, where comparing
    // the user id alone would find no difference.
    ++m_accountGeneration;
    Q_EMIT userIdChanged();
    load(userId);
}

void WrenMemoryStore::load(const std::optional<QUuid>& userId)
{
    // A block belongs to one load of one file, so each load starts without it.
    m_writeBlocked = false;
    if (!userId) {
        m_conversations.clear();
        Q_EMIT conversationsChanged();
        return;
    }
    const QString path = filePath(*userId);
    if (!QFile::exists(path)) {
        // A first sign-in on this device: passing the empty list through setConversations also
        // creates the file.
        setConversations({});
        return;
    }
    const std::optional<QByteArray> bytes = StoreFiles::read(path);
    if (bytes) {
        Result<QList<WrenConversation>> decoded = Json::decodeArray<WrenConversation>(*bytes);
        if (decoded) {
            setConversations(std::move(decoded).value());
            return;
        }
    }
    // The damaged file is set aside before the next change writes over it; when no copy can
    // be made, the file is left alone for this session.
    const bool kept = bytes ? StoreFiles::keepCorrupted(path, *bytes).has_value()
                            : QFile::copy(path, StoreFiles::sibling(path, u"corrupted"));
    // QFile::copy does not overwrite, so a file already holding the copy's name counts as not kept
    // and blocks writing too. The list is then cleared without setConversations, which would save
    // an empty list over the damaged file at once.
    m_writeBlocked = !kept;
    m_conversations.clear();
    Q_EMIT conversationsChanged();
}

void WrenMemoryStore::removeAllFiles()
{
    const QDir folder(m_documentsFolder);
    // The damaged copies kept beside a memory file go too: they hold the same conversations.
    for (const QString& name : folder.entryList({u"wren_memory_*.json"_s}, QDir::Files))
        QFile::remove(folder.filePath(name));
    // Cleared directly, because setConversations would write the signed-in user's file again right
    // after its removal.
    m_conversations.clear();
    Q_EMIT conversationsChanged();
}

void WrenMemoryStore::discardUnsentChanges(const QUuid& userId,
                                           const QList<SyncOutbox::Op>& discarded)
{
    // Only created and edited conversations count; when the discarded changes hold neither, the
    // list and the file stay as they are.
    const SyncOutbox::QueuedChanges changes = SyncOutbox::changesOf(discarded, table);
    const QSet<QUuid> touched = changes.created + changes.edited;
    if (touched.isEmpty())
        return;
    const auto touchedOne = [&touched](const WrenConversation& conversation) {
        return touched.contains(conversation.id);
    };
    // For the signed-in account the list is the source and the file follows through
    // setConversations. Editing the file alone would be undone by the next save.
    if (m_userId == userId) {
        QList<WrenConversation> list = m_conversations;
        if (list.removeIf(touchedOne) > 0)
            setConversations(std::move(list));
        return;
    }
    // Signed out: the account's file, as the next sign-in reads it. One that cannot be read
    // is left for that load to set aside.
    const QString path = filePath(userId);
    const std::optional<QByteArray> bytes = StoreFiles::read(path);
    if (!bytes)
        return;
    Result<QList<WrenConversation>> decoded = Json::decodeArray<WrenConversation>(*bytes);
    if (!decoded)
        return;
    QList<WrenConversation> list = std::move(decoded).value();
    // The file is rewritten only when a conversation really left it.
    if (list.removeIf(touchedOne) == 0)
        return;
    if (Result<QByteArray> kept = Json::encodeArrayText(list))
        StoreFiles::writeAtomically(path, *kept);
}

// Writes the whole list or nothing: without a user, with a blocked file, on an encoding error or
// when the bytes do not fit on the disk, the file on disk keeps its earlier content.
void WrenMemoryStore::save()
{
    if (!m_userId || m_writeBlocked)
        return;
    Result<QByteArray> bytes = Json::encodeArrayText(m_conversations);
    if (!bytes)
        return;
    if (!StorageManager::fits(bytes->size(), m_availableSpace()))
        return;
    // A failed write leaves the old file; the next change writes the list again.
    StoreFiles::writeAtomically(filePath(*m_userId), *bytes);
}

std::optional<WrenConversation>
WrenMemoryStore::saveConversation(const QList<ChatMessage>& messages,
                                  const std::optional<QUuid>& conversationID)
{
    if (messages.size() < 2)
        return std::nullopt;

    // One clock reading serves the whole save, so the messages, timestamp and updatedAt agree. The
    // messages are rebuilt on every save, so their ids and times do not carry over from an earlier
    // save of the same chat.
    const Date now = m_clock.now();
    QList<WrenMemoryMessage> stored;
    stored.reserve(messages.size());
    std::optional<QString> summary;
    for (const ChatMessage& message : messages) {
        stored.append(WrenMemoryMessage{Uuid::random(), message.content, message.isUser, now,
                                        message.artifact});
        // The first user message gives the title, cut by graphemes so that an emoji or accented
        // letter is not split: one of 80 characters keeps its first 50. "New Chat" stands in only
        // when no message is the user's.
        if (!summary && message.isUser)
            summary = TextFolding::leftGraphemes(message.content, summaryLength);
    }
    const QString title = summary.value_or(u"New Chat"_s);

    QList<WrenConversation> list = m_conversations;
    if (conversationID) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).id != *conversationID)
                continue;
            // Moves the conversation to the front, keeping its id and the fields not set below.
            // Changing the list inside the loop is fine only because this branch returns.
            WrenConversation updated = list.takeAt(i);
            updated.summary = title;
            updated.messages = stored;
            updated.timestamp = now;
            updated.updatedAt = now;
            list.prepend(updated);
            setConversations(std::move(list));
            remoteUpdate(updated);
            return updated;
        }
    }

    const WrenConversation created{
        conversationID.value_or(Uuid::random()), title, stored, now, now, now};
    list.prepend(created);
    // The last entry drops out of the list and the file only; no remote delete is sent for it.
    // With 100 stored, a new chat makes 101 and the one at the end goes.
    if (list.size() > maxConversations)
        list.resize(maxConversations);
    setConversations(std::move(list));
    // An id from the caller that is not in the list still goes out as an update under that id;
    // only an id made here is sent as an insert.
    if (conversationID)
        remoteUpdate(created);
    else
        remoteInsert(created);
    return created;
}

QString WrenMemoryStore::getMemoryContext(int limit, const QLocale& locale,
                                          const QTimeZone& zone) const
{
    if (m_conversations.isEmpty())
        return {};
    // A negative limit shows no conversation, and one above the list's size shows them all. The
    // total in the text below counts the whole list either way.
    const qsizetype shown = std::clamp<qsizetype>(limit, 0, m_conversations.size());
    QString text =
        u"=== CONVERSATION MEMORY ===\nYou have PERFECT MEMORY of all past conversations. The "
        u"user expects you to remember everything they've told you.\nIf they ask \"do you "
        u"remember when I...\" — YES, you do. Search your memory below.\nTotal conversations "
        u"stored: "_s
        + QString::number(m_conversations.size()) + u'\n';
    for (qsizetype i = 0; i < shown; ++i) {
        const WrenConversation& conversation = m_conversations.at(i);
        const QDateTime moment = conversation.timestamp.toDateTime();
        const QString when = moment.isValid()
                                 ? locale.toString(moment.toTimeZone(zone), u"d MMM yyyy, h:mm Ap")
                                 : QString();
        text += u"\n--- CONVERSATION [" + when + u"] ---";
        for (const WrenMemoryMessage& message : conversation.messages)
            text += (message.isUser ? u"\nUSER: "_s : u"\nWREN: "_s)
                    + TextFolding::inertTags(message.content);
        text += u'\n';
    }
    // With 30 stored and a limit of 25, this adds "[+ 5 older conversations in memory]".
    if (m_conversations.size() > shown)
        text += u"\n[+ " + QString::number(m_conversations.size() - shown)
                + u" older conversations in memory]";
    return text;
}

void WrenMemoryStore::deleteConversation(const WrenConversation& conversation)
{
    const QUuid id = conversation.id;
    QList<WrenConversation> list = m_conversations;
    // Matches by id alone, so a caller's outdated copy still removes the stored conversation.
    list.removeIf([&id](const WrenConversation& stored) { return stored.id == id; });
    setConversations(std::move(list));
    remoteDelete(id);
}

void WrenMemoryStore::remoteInsert(const WrenConversation& conversation)
{
    if (!m_userId)
        return;
    // A row whose messages cannot be encoded is not sent at all: it would store "[]".
    Result<DBWrenConversation> row =
        DBWrenConversation::tryFromConversation(conversation, *m_userId);
    if (!row)
        return;
    BackendResult<QByteArray> body = SupabaseManager::encodeRow(*row);
    if (!body)
        return;
    m_remote.start(sendInsert(std::move(*body)));
}

// Also called by syncFromSupabase for local copies newer than the server's.
void WrenMemoryStore::remoteUpdate(const WrenConversation& conversation)
{
    if (!m_userId)
        return;
    Result<DBWrenConversation> row =
        DBWrenConversation::tryFromConversation(conversation, *m_userId);
    if (!row)
        return;
    m_remote.start(sendUpdate(std::move(row).value()));
}

void WrenMemoryStore::remoteDelete(const QUuid& id)
{
    if (!m_userId)
        return;
    m_remote.start(sendSoftDelete(id));
}
