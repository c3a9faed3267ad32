/*
 * Drives the store of past conversations through its list in memory, its JSON file for each user
 * and its exchange with a backend. The local tests build a store on a fresh temporary folder, with
 * a clock that moves only when told to, and compare the list, the returned conversation and the
 * bytes on disk. A user has to be set before a file can be expected, as saves without one stay in
 * memory. The last test uses several stores as separate devices and users on one test server, and
 * waits for a store's writes to be answered before another store pulls.
 */
#include "TestMain.h"
#include "TestServer.h"
#include "assistant/WrenMemoryStore.h"
#include "backend/SupabaseManager.h"
#include "models/JsonCoding.h"
#include "models/Uuid.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const Date start = *Date::fromWireText(u"2025-03-04T10:00:00Z");

// Sides alternate and the user begins: even positions get true and odd ones false, which
// memoryContext() sees as USER and WREN. The turns all take the time the clock shows now.
QList<ChatMessage> chat(const Clock& clock, const QStringList& turns)
{
    QList<ChatMessage> out;
    for (qsizetype i = 0; i < turns.size(); ++i)
        out.append(ChatMessage::make(turns.at(i), i % 2 == 0, clock));
    return out;
}

// A file that cannot be opened reads as no bytes at all, which differs from the "[]" of a saved
// empty list, so a comparison with that fails when the file is missing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits until the store's remote writes have all had their answer.
bool settle(const WrenMemoryStore& store)
{
    // Runs the event loop until the count is zero and returns false after ten seconds, so callers
    // wrap it in QVERIFY. True means that nothing is in flight, not that the server accepted the
    // writes.
    return QTest::qWaitFor([&store] { return store.remoteWork().inFlight() == 0; }, 10000);
}

} // namespace

// Qt Test calls init() before each test function, so folder and clock are new every time and no
// file passes from one test to the next.
class TestWrenMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void saveRules();
    void limits();
    void memoryContext();
    void accountChangeAndFiles();
    void diskGuard();
    void corruptFileIsKept();
    void syncBetweenDevicesAndUsers();

private:
    // Held by pointer so that init() can replace it. The old QTemporaryDir removes its folder when
    // it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FixedClock> m_clock;
    // Typed with capital hex digits, while the file names expected below spell the same id in
    // lower case.
    const QUuid m_user = *Uuid::fromText(u"0A1B2C3D-0000-4000-8000-000000000001");
};

void TestWrenMemory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_clock = std::make_unique<FixedClock>(start);
}

void TestWrenMemory::saveRules()
{
    WrenMemoryStore store(m_dir->path(), *m_clock);
    // A single message is too little to keep: the save returns nothing and the list stays empty.
    QVERIFY(!store.saveConversation(chat(*m_clock, {u"only one"_s}), std::nullopt));
    QVERIFY(store.conversations().isEmpty());

    // Without a user the list changes in memory only.
    std::optional<WrenConversation> first = store.saveConversation(
        {ChatMessage::make(u"hi"_s, false, *m_clock), ChatMessage::make(u"yo"_s, false, *m_clock)},
        std::nullopt);
    QVERIFY(first);
    // Both messages carry false, so there is no user turn to take the summary from and the fixed
    // title is used.
    QCOMPARE(first->summary, u"New Chat"_s);
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());

    // Sixty characters as a reader counts them, 1 + 58 + 1. The summary keeps the first fifty, é
    // and 49 times a, so the emoji falls beyond the cut.
    const QString sixty = u"é"_s + QString(58, u'a') + u"🎉"_s;
    m_clock->advance(10.5);
    const std::optional<WrenConversation> longOne =
        store.saveConversation(chat(*m_clock, {sixty, u"reply"_s}), std::nullopt);
    QCOMPARE(longOne->summary, u"é"_s + QString(49, u'a'));
    // The timestamp of a message goes through the save unchanged, with its half second.
    QCOMPARE(longOne->messages.at(0).timestamp, m_clock->now());

    // Saving again with the returned id updates it in place and moves it to the front.
    m_clock->advance(60);
    const std::optional<WrenConversation> again =
        store.saveConversation(chat(*m_clock, {u"hello"_s, u"there"_s, u"more"_s}), first->id);
    QCOMPARE(store.conversations().size(), 2);
    QCOMPARE(store.conversations().first().id, first->id);
    QCOMPARE(again->createdAt, first->createdAt);
    QCOMPARE(again->updatedAt, m_clock->now());
    QCOMPARE(again->summary, u"hello"_s);

    // An id that is not stored makes a new conversation with that very id.
    const QUuid given = Uuid::random();
    QCOMPARE(store.saveConversation(chat(*m_clock, {u"a"_s, u"b"_s}), given)->id, given);
    QCOMPARE(store.conversations().first().id, given);
}

void TestWrenMemory::limits()
{
    WrenMemoryStore store(m_dir->path(), *m_clock);
    // With a user set, every save also goes to the file, which the last check of this test reads.
    store.setUserId(m_user);
    // The first conversation saved is the one that must go at the limit, and its id is what shows
    // that it went.
    QUuid oldest;
    for (int i = 0; i < 100; ++i) {
        // One second between saves gives each conversation a date of its own, so which one is
        // oldest does not hang on a tie.
        m_clock->advance(1);
        const auto saved = store.saveConversation(
            chat(*m_clock, {u"q"_s + QString::number(i), u"a"_s}), std::nullopt);
        if (i == 0)
            oldest = saved->id;
    }
    QCOMPARE(store.conversations().size(), 100);
    // This is number 101. It takes the front place and the oldest leaves, so the count is 100
    // again.
    store.saveConversation(chat(*m_clock, {u"new"_s, u"a"_s}), std::nullopt);
    QCOMPARE(store.conversations().size(), 100);
    QCOMPARE(store.conversations().first().summary, u"new"_s);
    QVERIFY(std::none_of(store.conversations().begin(), store.conversations().end(),
                         [&](const WrenConversation& c) { return c.id == oldest; }));
    // Updating a stored one does not change the count.
    store.saveConversation(chat(*m_clock, {u"again"_s, u"a"_s}), store.conversations().last().id);
    QCOMPARE(store.conversations().size(), 100);
    QCOMPARE(Json::decodeArray<WrenConversation>(readFile(store.filePath(m_user)))->size(), 100);
}

void TestWrenMemory::memoryContext()
{
    WrenMemoryStore store(m_dir->path(), *m_clock);
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    // London is on UTC in early March, so the start time of 10:00Z appears as 10:00 am in the
    // headings.
    const QTimeZone london("Europe/London");
    // With nothing stored the text is empty; not even the header is written.
    QCOMPARE(store.getMemoryContext(25, british, london), QString());

    // Stops right before the number of conversations, so the checks can add 1 or 30 to it.
    const QString header =
        u"=== CONVERSATION MEMORY ===\nYou have PERFECT MEMORY of all past conversations. The user "
        u"expects you to remember everything they've told you.\nIf they ask \"do you remember "
        u"when I...\" — YES, you do. Search your memory below.\nTotal conversations stored: "_s;
    store.saveConversation(chat(*m_clock, {u"Invoice Acme"_s, u"Done\nwith two lines"_s}),
                           std::nullopt);
    // A line break inside a message is kept as it is, so its second line has no speaker in front.
    QCOMPARE(store.getMemoryContext(25, british, london),
             header
                 + u"1\n\n--- CONVERSATION [4 Mar 2025, 10:00 am] ---\nUSER: Invoice "
                   u"Acme\nWREN: Done\nwith two lines\n");

    // Without messages a conversation gives a heading and no lines, so the checks can simply count
    // headings.
    WrenConversation empty{Uuid::random(), u"x"_s, {}, start, start, start};
    QList<WrenConversation> list = store.conversations();
    list.prepend(empty);
    // One in front, the saved one and these 28 make 30 conversations.
    for (int i = 0; i < 28; ++i)
        list.append(empty);
    store.setConversations(list);
    const QString text = store.getMemoryContext(25, british, london);
    QVERIFY(text.startsWith(header + u"30\n\n--- CONVERSATION [4 Mar 2025, 10:00 am] ---\n\n"));
    // The limit of 25 counts conversations, not messages, and the remaining 30 - 25 = 5 appear
    // only as a number in the closing line.
    QCOMPARE(text.count(u"--- CONVERSATION ["_s), 25);
    QVERIFY(text.endsWith(u"\n\n[+ 5 older conversations in memory]"_s));
}

void TestWrenMemory::accountChangeAndFiles()
{
    WrenMemoryStore store(m_dir->path(), *m_clock);
    // The spy has to exist before the first setUserId(), or that signal would go uncounted.
    QSignalSpy userChanges(&store, &WrenMemoryStore::userIdChanged);
    store.setUserId(m_user);
    QCOMPARE(store.accountGeneration(), 1u);
    const QString path =
        m_dir->filePath(u"wren_memory_0a1b2c3d-0000-4000-8000-000000000001.json"_s);
    QCOMPARE(store.filePath(m_user), path);
    // Setting a user writes a file with an empty list at once, before anything is saved.
    QCOMPARE(readFile(path), QByteArray("[]"));

    // The same user again is no account change, so neither the generation nor the number of
    // signals moves.
    store.setUserId(m_user);
    QCOMPARE(store.accountGeneration(), 1u);
    QCOMPARE(userChanges.count(), 1);

    const auto saved = store.saveConversation(chat(*m_clock, {u"a"_s, u"b"_s}), std::nullopt);
    store.setUserId(std::nullopt);
    QVERIFY(store.conversations().isEmpty());
    store.setUserId(m_user);
    // Leaving the account and coming back are two more changes, 1 + 2 = 3. The list was empty in
    // between, so the conversation has come back from the file.
    QCOMPARE(store.accountGeneration(), 3u);
    QCOMPARE(store.conversations().size(), 1);
    QCOMPARE(store.conversations().first().id, saved->id);

    // Deleting something that is not stored still rewrites the file unchanged.
    const QByteArray before = readFile(path);
    store.deleteConversation(WrenConversation{Uuid::random(), {}, {}, {}, {}, {}});
    QCOMPARE(readFile(path), before);
    store.deleteConversation(*saved);
    QCOMPARE(readFile(path), QByteArray("[]"));
}

void TestWrenMemory::diskGuard()
{
    WrenMemoryStore store(m_dir->path(), *m_clock);
    store.setUserId(m_user);
    // The store is told that 100,000,010 bytes are free. The save then stays in memory and the
    // file keeps its "[]", so ten bytes past the round hundred million are too little room for
    // this list.
    store.setAvailableSpaceForTesting([] { return std::optional<qint64>(100'000'010); });
    store.saveConversation(chat(*m_clock, {u"too big for the room"_s, u"b"_s}), std::nullopt);
    QCOMPARE(store.conversations().size(), 1);
    QCOMPARE(readFile(store.filePath(m_user)), QByteArray("[]"));
    // Not knowing the free space does not stop a write. The whole list is written each time, so
    // the conversation held back before reaches the disk too and the count is 2.
    store.setAvailableSpaceForTesting([] { return std::nullopt; });
    store.saveConversation(chat(*m_clock, {u"c"_s, u"d"_s}), std::nullopt);
    QCOMPARE(Json::decodeArray<WrenConversation>(readFile(store.filePath(m_user)))->size(), 2);
}

void TestWrenMemory::corruptFileIsKept()
{
    const QString path = m_dir->filePath(WrenMemoryStore::fileName(m_user));
    const QString copy =
        m_dir->filePath(u"wren_memory_0a1b2c3d-0000-4000-8000-000000000001.corrupted.json"_s);
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("[{\"id\": broken");
    // Closing puts the bytes on disk before a store reads them.
    damaged.close();

    {
        // The block ends the life of this store before the file is damaged again, so the later
        // store meets the new damage when it loads.
        WrenMemoryStore store(m_dir->path(), *m_clock);
        store.setUserId(m_user);
        QVERIFY(store.conversations().isEmpty());
        // The damaged bytes are set aside exactly as found. The user begins with an empty list,
        // and the next save writes a file that decodes again.
        QCOMPARE(readFile(copy), QByteArray("[{\"id\": broken"));
        store.saveConversation(chat(*m_clock, {u"a"_s, u"b"_s}), std::nullopt);
        QCOMPARE(Json::decodeArray<WrenConversation>(readFile(path))->size(), 1);
    }
    // A later, different failure does not overwrite the first copy.
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not json");
    damaged.close();
    WrenMemoryStore store(m_dir->path(), *m_clock);
    store.setUserId(m_user);
    QCOMPARE(readFile(copy), QByteArray("[{\"id\": broken"));
    QCOMPARE(readFile(m_dir->filePath(
                 u"wren_memory_0a1b2c3d-0000-4000-8000-000000000001.corrupted-2.json"_s)),
             QByteArray("not json"));
}

void TestWrenMemory::syncBetweenDevicesAndUsers()
{
    TestServer server;
    QVERIFY(server.start());
    // Address, key and access token are set on SupabaseManager and not on a store. All stores here
    // share them, so a change of user needs a new token as well as setUserId().
    SupabaseManager::setBaseURLForTesting(server.url());
    SupabaseManager::setApiKeyForTesting(server.anonKey());
    const std::optional<TestUser> ann = server.signUp(u"ann@example.test"_s, u"pass-word-1"_s);
    const std::optional<TestUser> bob = server.signUp(u"bob@example.test"_s, u"pass-word-2"_s);
    QVERIFY(ann && bob);
    const QUuid annId = *Uuid::fromText(ann->userId);
    const QUuid bobId = *Uuid::fromText(bob->userId);

    // Two folders make two devices: they share the user but no file, so a conversation can pass
    // between them only through the server.
    QTemporaryDir laptopDir;
    QTemporaryDir desktopDir;
    WrenMemoryStore laptop(laptopDir.path(), *m_clock);
    WrenMemoryStore desktop(desktopDir.path(), *m_clock);

    // Ann saves on her laptop; the row goes up with the save.
    SupabaseManager::setAccessToken(ann->accessToken);
    laptop.setUserId(annId);
    m_clock->advance(0.7); // a fraction the wire drops: must not count as newer
    const auto onLaptop =
        laptop.saveConversation(chat(*m_clock, {u"laptop chat"_s, u"ok"_s}), std::nullopt);
    QVERIFY(settle(laptop));

    // Her desktop, with a conversation of its own, pulls the laptop's and uploads its own.
    desktop.setUserId(annId);
    m_clock->advance(5);
    const auto onDesktop =
        desktop.saveConversation(chat(*m_clock, {u"desktop chat"_s, u"ok"_s}), std::nullopt);
    QVERIFY(settle(desktop));
    QCoro::waitFor(desktop.syncFromSupabase());
    QVERIFY(settle(desktop));
    QCOMPARE(desktop.conversations().size(), 2);
    // The newest comes first, and the desktop's own conversation was saved five seconds after the
    // laptop's.
    QCOMPARE(desktop.conversations().at(0).id, onDesktop->id);
    QCOMPARE(desktop.conversations().at(1).id, onLaptop->id);
    QCOMPARE(desktop.conversations().at(1).messages.at(0).content, u"laptop chat"_s);
    // Writes started are compared, not writes in flight, since one that began and ended during the
    // sync would leave no trace in the latter.
    const int pushedBefore = laptop.remoteWork().started();
    QCoro::waitFor(laptop.syncFromSupabase());
    QVERIFY(settle(laptop));
    QCOMPARE(laptop.conversations().size(), 2);
    // Its own copy equals the row to the second: nothing is pushed back.
    QCOMPARE(laptop.remoteWork().started(), pushedBefore);

    // A later edit on the desktop wins on the laptop; a delete there removes it here.
    m_clock->advance(30);
    // Saving under the laptop's id edits that conversation. Thirty seconds put its date well past
    // the laptop's copy, more than the dropped fraction could hide.
    desktop.saveConversation(chat(*m_clock, {u"laptop chat, edited"_s, u"ok"_s}), onLaptop->id);
    desktop.deleteConversation(*onDesktop);
    QVERIFY(settle(desktop));
    QCoro::waitFor(laptop.syncFromSupabase());
    QCOMPARE(laptop.conversations().size(), 1);
    QCOMPARE(laptop.conversations().first().summary, u"laptop chat, edited"_s);

    // Bob sees none of Ann's rows, and his own stay his.
    SupabaseManager::setAccessToken(bob->accessToken);
    // Bob's store opens the desktop's folder, where Ann's file already lies, so users are kept
    // apart on disk as well as on the server.
    WrenMemoryStore bobStore(desktopDir.path(), *m_clock);
    bobStore.setUserId(bobId);
    bobStore.saveConversation(chat(*m_clock, {u"bob only"_s, u"ok"_s}), std::nullopt);
    QVERIFY(settle(bobStore));
    QCoro::waitFor(bobStore.syncFromSupabase());
    QCOMPARE(bobStore.conversations().size(), 1);
    QCOMPARE(bobStore.conversations().first().summary, u"bob only"_s);
    SupabaseManager::setAccessToken(ann->accessToken);
    QCoro::waitFor(laptop.syncFromSupabase());
    QCOMPARE(laptop.conversations().size(), 1);

    // An account change while the fetch waits drops the result.
    auto task = laptop.syncFromSupabase();
    // The fetch has begun for Ann and waits on the network when the user becomes Bob. He has no
    // file in this folder, so a list that is not empty would mean that Ann's rows had landed with
    // him.
    laptop.setUserId(bobId);
    QCoro::waitFor(std::move(task));
    QCOMPARE(laptop.conversations().size(), 0);
    // The token belongs to no store and would outlast them all, so it is cleared by hand.
    SupabaseManager::setAccessToken(std::nullopt);
}

WORKLOOM_TEST_GUILESS_MAIN(TestWrenMemory)
#include "tst_wrenmemory.moc"
