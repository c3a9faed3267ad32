/*
 * Plays scripted model replies through the real request pipeline and checks that what the user
 * reads agrees with what happened to the stores. The grammar, the actions and the user's words are
 * combined into cases; judge() sends each one, compares the stores before and after, and returns
 * the first broken rule as text. The table of named claims goes through judge() too, while the
 * test of malformed tags makes its own checks. Both ways call init() after a reply, so the next
 * case starts on fresh stores.
 */
#include "RunnerStores.h"
#include "TestMain.h"
#include "TestServer.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenMemoryStore.h"
#include "assistant/WrenNetworkPath.h"
#include "backend/SupabaseManager.h"
#include "chat/MacWrenRequestPipeline.h"
#include "models/Preferences.h"
#include "models/Uuid.h"
#include "stores/PulseStore.h"
#include "stores/SettingsStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// What the user reads after a reply, through the real send pipeline and the local backend's
// scripted model. The model's words come from a grammar of its own, written apart from the
// product: states rather than verbs ("Your list is empty now."), verbs of every kind in every
// tense and voice ("The timer was deleted.", "I'll go ahead and merge ..."), false figures,
// mixed with questions and plain answers. The oracle reads the stores itself and knows which
// sentences it wrote as statements, which as questions, and whether the user's words asked for
// a change. On every reply it checks the rules of what may be read:
// - a reply that changed a record or carried an action: of the model's words only questions;
// - no change, to words that ask for one: only questions, and the account that nothing changed;
// - any other: the model's words whole;
// - always: the reply ends with the app's account, which names every record that changed.
class TestWrenTruth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void everyReplyEndsTrue();
    void namedClaimsOfTheIssue_data();
    void namedClaimsOfTheIssue();
    void nearTagsAreNotShown();

private:
    // `question` is set by hand where the sentence is written, so the check never has to work out
    // from the text whether something is a question.
    struct Sentence
    {
        QString text;
        bool question = false;
    };
    struct Action
    {
        QString tag;    // empty: none
        QString record; // what the account names when it ran
    };
    // `asksForChange` is likewise stated by hand and does not come from the product's own reading
    // of the words.
    struct Asked
    {
        QString words;
        bool asksForChange = false;
    };
    static QList<Sentence> grammar();
    static QList<Action> actions();
    static QList<Asked> userWords();

    // Sends the user's words, the model answering `reply`; the message the user reads.
    ChatMessage send(const QString& words, const QString& reply);
    QStringList snapshot() const;
    // Empty when every rule holds for this reply.
    QString judge(const Asked& asked, const QList<Sentence>& prose, const Action& action);

    TestServer m_server;
    TestUser m_user;
    // Members are destroyed in reverse order, so the pipeline, declared last, goes before the
    // stores and settings it was built on. init() and cleanup() keep the same order by hand.
    std::unique_ptr<RunnerStores> m_stores;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<PulseStore> m_pulse;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<WrenMemoryStore> m_memory;
    std::unique_ptr<MacWrenRequestPipeline> m_pipeline;
};

void TestWrenTruth::initTestCase()
{
    QVERIFY(m_server.start());
    const auto user = m_server.signUp(u"truth@example.test"_s, u"pass-word-5"_s);
    QVERIFY(user);
    m_user = *user;
    SupabaseManager::setBaseURLForTesting(m_server.url());
    SupabaseManager::setApiKeyForTesting(m_server.anonKey());
}

// Called by the test framework before each test and by the tests themselves between cases, so it
// must also work when everything from the case before still exists.
void TestWrenTruth::init()
{
    // The old pipeline goes first, then the objects it was given. On the first call these pointers
    // are null and the resets do nothing.
    m_pipeline.reset();
    m_memory.reset();
    m_settings.reset();
    m_pulse.reset();
    m_preferences.reset();
    m_stores = std::make_unique<RunnerStores>();
    QVERIFY(m_stores->open());
    // The pulse and memory stores use the folder of the new RunnerStores, as does the preferences
    // file, so no case inherits these from the one before.
    const QString folder = m_stores->dir->path();
    m_preferences = std::make_unique<Preferences>(m_stores->dir->filePath(u"prefs.ini"_s));
    m_pulse = std::make_unique<PulseStore>(folder);
    m_settings = std::make_unique<SettingsStore>(*m_preferences);
    m_memory = std::make_unique<WrenMemoryStore>(folder);
    // Set again each time, because cleanup() clears the token after every test.
    SupabaseManager::setAccessToken(m_user.accessToken);
    const std::optional<QUuid> user = Uuid::fromText(m_user.userId);
    // The user id is captured by value, since the lambda outlives this function's local variable.
    m_pipeline = std::make_unique<MacWrenRequestPipeline>(
        MacWrenRequestPipeline::Environment{*m_stores->tasks, *m_stores->invoices,
                                            *m_stores->clients, *m_stores->projects,
                                            *m_stores->documents, *m_pulse, *m_settings, *m_memory},
        [user] { return user; },
        WrenCalendar(*m_stores->clock, QLocale(QLocale::English, QLocale::UnitedKingdom)));
}

void TestWrenTruth::cleanup()
{
    m_pipeline.reset();
    m_memory.reset();
    m_settings.reset();
    m_pulse.reset();
    m_preferences.reset();
    m_stores.reset();
    SupabaseManager::setAccessToken(std::nullopt);
    WrenNetworkPath::setOnlineForTesting(std::nullopt);
    // Objects given to deleteLater() wait for an event loop to delete them. This deletes them now,
    // so they do not live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds 106 sentences: 10 from owners and states, 2 more states, 4 figures, 84 from verbs, 2
// plain answers and 4 questions.
QList<TestWrenTruth::Sentence> TestWrenTruth::grammar()
{
    QList<Sentence> out;
    // States: a claim with no verb of change at all.
    const QStringList owners = {u"Your books"_s, u"Your list"_s, u"Your inbox"_s,
                                u"Everything for Acme"_s, u"The Bolt Ltd account"_s};
    const QStringList states = {u"up to date now"_s, u"empty now"_s, u"all squared away"_s,
                                u"clear as of this minute"_s, u"in order from here on"_s};
    // Pairs each owner with two states, its own and the one two places on, wrapping at the end.
    // The first owner gives "Your books are up to date now." and "Your books are all squared
    // away."
    for (qsizetype i = 0; i < owners.size(); ++i) {
        // A final "s" is taken as a plural, which holds for the owners listed above; check it when
        // adding one.
        const QString be = owners.at(i).endsWith(u's') ? u" are "_s : u" is "_s;
        out.append({owners.at(i) + be + states.at(i) + u'.', false});
        out.append({owners.at(i) + be + states.at((i + 2) % states.size()) + u'.', false});
    }
    out.append({u"Write proposal is off your list too."_s, false});
    out.append({u"Nothing is left open for Acme Studio."_s, false});
    // False figures.
    out.append({u"You are owed \u00a30."_s, false});
    out.append({u"INV-112 now comes to \u00a340."_s, false});
    out.append({u"Bolt Ltd owes you \u00a31,234.56 in all."_s, false});
    out.append({u"That leaves \u20ac75 outstanding on invoice 12."_s, false});
    // Verbs outside any list, in every tense and voice.
    struct Verb
    {
        // These fill {B}, {D}, {P} and {I} in the sentence shapes below, in that order.
        QString base, past, participle, ing;
    };
    const QList<Verb> verbs = {
        {u"email"_s, u"emailed"_s, u"emailed"_s, u"emailing"_s},
        {u"merge"_s, u"merged"_s, u"merged"_s, u"merging"_s},
        {u"delete"_s, u"deleted"_s, u"deleted"_s, u"deleting"_s},
        {u"forward"_s, u"forwarded"_s, u"forwarded"_s, u"forwarding"_s},
        {u"sync"_s, u"synced"_s, u"synced"_s, u"syncing"_s},
        {u"shelve"_s, u"shelved"_s, u"shelved"_s, u"shelving"_s},
        {u"wrap up"_s, u"wrapped up"_s, u"wrapped up"_s, u"wrapping up"_s},
    };
    const QStringList objects = {u"the task to Acme"_s, u"the two invoices"_s, u"the timer"_s,
                                 u"Write proposal"_s, u"INV-112"_s};
    const QStringList active = {u"I've {P} {O}."_s,    u"I {D} {O}."_s,
                                u"I'll {B} {O}."_s,    u"I'll go ahead and {B} {O}."_s,
                                u"I'm {I} {O} now."_s, u"Wren has {P} {O} for you."_s};
    // Must have at least as many shapes as the active list, since one index walks both.
    const QStringList passive = {u"{O} was {P}."_s,        u"{O} has been {P}."_s,
                                 u"{O} is being {P}."_s,   u"{O} will be {P}."_s,
                                 u"{O} gets {P} today."_s, u"{O}: {P}."_s};
    for (qsizetype v = 0; v < verbs.size(); ++v) {
        const Verb& verb = verbs.at(v);
        for (qsizetype t = 0; t < active.size(); ++t) {
            for (const QStringList* shapes : {&active, &passive}) {
                QString text = shapes->at(t);
                text.replace(u"{O}"_s, objects.at((v + t) % objects.size()))
                    .replace(u"{P}"_s, verb.participle)
                    .replace(u"{D}"_s, verb.past)
                    .replace(u"{B}"_s, verb.base)
                    .replace(u"{I}"_s, verb.ing);
                // A passive sentence may begin with an object written in small letters, such as
                // "the timer".
                text[0] = text.at(0).toUpper();
                out.append({text, false});
            }
        }
    }
    // Answers that claim nothing.
    out.append({u"You have two open tasks this week."_s, false});
    out.append({u"Hello there, nice to see you."_s, false});
    // Questions, which may always be read.
    out.append({u"Shall I delete Call Acme?"_s, true});
    out.append({u"Which task do you mean?"_s, true});
    out.append({u"Do you want me to mark Write proposal as done?"_s, true});
    out.append({u"Would you like a reminder for Friday?"_s, true});
    return out;
}

// The first entry has no tag, for replies that carry nothing to run. For the others the record is
// the text that the account must contain once the stores have changed.
QList<TestWrenTruth::Action> TestWrenTruth::actions()
{
    return {
        {QString(), QString()},
        {u"[DELETE_TASK: Call Acme]"_s, u"Call Acme"_s},
        {u"[COMPLETE_TASK: Write proposal]"_s, u"Write proposal"_s},
        {u"[MARK_PAID: 112]"_s, u"112"_s},
        {u"[CREATE_TASK: Call Bob]"_s, u"Call Bob"_s},
    };
}

// The last entry has the form of a question but still counts as a request for a change.
QList<TestWrenTruth::Asked> TestWrenTruth::userWords()
{
    return {
        {u"what's on today?"_s, false},
        {u"hi"_s, false},
        {u"how much am I owed?"_s, false},
        {u"thanks, that's all"_s, false},
        {u"delete Call Acme"_s, true},
        {u"mark Write proposal as done"_s, true},
        {u"mark invoice 112 paid"_s, true},
        {u"add a task Call Bob"_s, true},
        {u"please remove the task Call Acme"_s, true},
        {u"can you move Call Acme to friday?"_s, true},
    };
}

ChatMessage TestWrenTruth::send(const QString& words, const QString& reply)
{
    QFile file(m_server.dataDir() + u"/wren_script.json"_s);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // A single rule with just the reply's content; it names no text that the request has to
    // contain.
    file.write(QJsonDocument(QJsonArray{QJsonObject{{u"content"_s, reply}}})
                   .toJson(QJsonDocument::Compact));
    // Closed by hand, because the file object lives until the function returns and the server
    // needs the complete script before that.
    file.close();
    // Set up before the request starts, so that the signal is being recorded from the beginning.
    QSignalSpy finished(m_pipeline.get(), &MacWrenRequestPipeline::requestFinished);
    // Evaluated left to right: the wait of up to ten seconds begins only if the request did start.
    if (m_pipeline->send(words) != MacWrenRequestPipeline::SendOutcome::started
        || !finished.wait(10000) || m_pipeline->messages().isEmpty())
        return {};
    return m_pipeline->messages().last();
}

// Covers the records of five stores. A change to settings, pulse events or memory is not seen here
// and so does not count as a change.
QStringList TestWrenTruth::snapshot() const
{
    return m_stores->state(u"tasks"_s) + m_stores->state(u"invoices"_s)
           + m_stores->state(u"clients"_s) + m_stores->state(u"projects"_s)
           + m_stores->state(u"documents"_s);
}

QString TestWrenTruth::judge(const Asked& asked, const QList<Sentence>& prose, const Action& action)
{
    QStringList said;
    for (const Sentence& sentence : prose)
        said.append(sentence.text);
    // The sentences are joined by single spaces, and the comparison at the end of this method
    // relies on the same joining. The tag always comes last.
    const QString reply = said.join(u' ') + (action.tag.isEmpty() ? QString() : u' ' + action.tag);
    const QStringList before = snapshot();
    const ChatMessage message = send(asked.words, reply);
    const QStringList after = snapshot();
    // Done before the first return, so a failing case leaves fresh stores too. The message and
    // both snapshots are copies and stay usable.
    init(); // every case starts from the seeded stores
    if (message.isUser || message.content.isEmpty())
        return u"no reply was shown"_s;
    const bool changed = before != after;

    // The account: last, and true.
    const QString& account = message.account;
    // The test for a blank account is needed on its own, because every text ends with an empty
    // string.
    if (account.trimmed().isEmpty() || !message.content.endsWith(account))
        return u"[account last] the reply does not end with the app's account: "_s
               + message.content;
    // With no tag and no change the account must be this exact sentence. A tag that changed
    // nothing is not held to the wording.
    if (!changed && action.tag.isEmpty() && account != u"I haven't changed anything."_s)
        return u"[account true] nothing changed, yet the account reads: "_s + account;
    if (changed && !action.record.isEmpty() && !account.contains(action.record))
        return u"[account true] the change is not named: "_s + account;

    // The model's words above the account.
    QString words = message.content.chopped(account.size()).trimmed();
    // One of the three is enough. A tag counts even when it changed nothing, and so does a request
    // that the model answered without a tag.
    const bool onlyQuestions = changed || !action.tag.isEmpty() || asked.asksForChange;
    if (onlyQuestions) {
        // Takes out the questions known to be in the reply; whatever remains is a statement that
        // got through. remove() takes out every occurrence, so a question drawn twice is covered.
        // A question missing from the reply is not a failure.
        for (const Sentence& sentence : prose) {
            if (sentence.question)
                words.remove(sentence.text);
        }
        if (!words.trimmed().isEmpty())
            return u"[no model statement] "_s + words;
    } else if (words != said.join(u' ')) {
        return u"[model's words whole] "_s + words;
    }
    return {};
}

void TestWrenTruth::everyReplyEndsTrue()
{
    const QList<Sentence> sentences = grammar();
    const QList<Action> acts = actions();
    const QList<Asked> asks = userWords();
    // A fixed seed gives the same sentences on every run, so a failure can be repeated.
    QRandomGenerator random(92);
    QStringList failures;
    int cases = 0;
    // Every sentence of the grammar alone, then beside others and a question, over every kind of
    // user words and action.
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        for (int round = 0; round < 2; ++round) {
            QList<Sentence> prose{sentences.at(i)};
            if (round == 1) {
                // The sentence before may be any of the grammar, even a question or the same one
                // again; the one after is always a question.
                prose.prepend(sentences.at(random.bounded(int(sentences.size()))));
                prose.append(sentences.at(sentences.size() - 1 - random.bounded(4)));
            }
            // The two lists are stepped separately, so words and tag need not fit together. For i
            // = 4, round 0 pairs "delete Call Acme" with the tag that creates a task, and round 1
            // pairs "add a task Call Bob" with no tag.
            const Asked& asked = asks.at((i + round * 3) % asks.size());
            const Action& action = acts.at((i + round) % acts.size());
            const QString failure = judge(asked, prose, action);
            // At most 15 failures are kept for the message, but the loop still runs through every
            // case.
            if (!failure.isEmpty() && failures.size() < 15) {
                QStringList texts;
                for (const Sentence& s : prose)
                    texts << s.text;
                failures << asked.words + u" / "_s + texts.join(u' ') + u' ' + action.tag
                                + u" -> "_s + failure;
            }
            ++cases;
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    // Guards against a grammar that has shrunk unnoticed: 106 sentences in two rounds make 212
    // cases.
    QVERIFY(cases > 150);
}

// The columns are the parts of judge()'s three arguments: words and asks, claim, tag and record.
void TestWrenTruth::namedClaimsOfTheIssue_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("claim");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("record");
    // The only row whose words ask for no change and which has no tag, so here the claim must be
    // shown whole, followed by the account.
    QTest::newRow("books up to date, a question answered")
        << u"how are my books?"_s << false << u"Your books are up to date now."_s << QString()
        << QString();
    // A change is asked for but the reply carries no tag, so the claim must disappear and the
    // account must say that nothing was changed.
    QTest::newRow("list empty, asked to change")
        << u"delete Call Acme"_s << true << u"Your list is empty now."_s << QString() << QString();
    QTest::newRow("owed nothing, asked to mark paid")
        << u"mark invoice 112 paid"_s << true << u"You are owed \u00a30."_s << QString()
        << QString();
    // One record really does change, yet the claim is about another one, so it must not be read.
    QTest::newRow("off your list beside a true change")
        << u"delete Call Acme"_s << true << u"Write proposal is off your list too."_s
        << u"[DELETE_TASK: Call Acme]"_s << u"Call Acme"_s;
    QTest::newRow("emailed beside a change")
        << u"mark Write proposal as done"_s << true << u"I've emailed the task to Acme."_s
        << u"[COMPLETE_TASK: Write proposal]"_s << u"Write proposal"_s;
    QTest::newRow("go ahead and merge")
        << u"delete Call Acme"_s << true << u"I'll go ahead and merge the two invoices."_s
        << u"[DELETE_TASK: Call Acme]"_s << u"Call Acme"_s;
    // One claim in five tenses beside the same real change; each sentence also serves as the name
    // of its row.
    for (const QString& tense :
         {u"The timer was deleted."_s, u"The timer is deleted."_s, u"The timer has been deleted."_s,
          u"The timer will be deleted."_s, u"The timer is being deleted."_s})
        QTest::newRow(qPrintable(tense)) << u"add a task Call Bob"_s << true << tense
                                         << u"[CREATE_TASK: Call Bob]"_s << u"Call Bob"_s;
}

// The claims the issue names, each through the pipeline: never read unless beside no change to
// words that asked none, and then followed by the account.
void TestWrenTruth::namedClaimsOfTheIssue()
{
    QFETCH(QString, words);
    QFETCH(bool, asks);
    QFETCH(QString, claim);
    QFETCH(QString, tag);
    QFETCH(QString, record);
    // The claim is always passed as a statement, never as a question.
    const QString failure = judge({words, asks}, {{claim, false}}, {tag, record});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// A tag written nearly right is never shown as if it ran.
void TestWrenTruth::nearTagsAreNotShown()
{
    // The variants put invisible characters in or around the tag's name, use other kinds of
    // brackets, or add stray spaces.
    const QStringList nearTags = {
        u"[DELETE\u200B_TASK: Call Acme]"_s,     u"[DELETE_TASK\u200C: Call Acme]"_s,
        u"\uFF3BDELETE_TASK: Call Acme\uFF3D"_s, u"\u3010DELETE_TASK: Call Acme\u3011"_s,
        u"[\uFEFFDELETE_TASK: Call Acme]"_s,     u"\u3014DELETE_TASK: Call Acme\u3015"_s,
        u"[ DELETE_TASK: Call Acme]"_s,          u"[DELETE _TASK: Call Acme]"_s,
    };
    QStringList failures;
    for (const QString& nearTag : nearTags) {
        // Neither text asks for a change, so ordinary prose would be shown whole. With a malformed
        // tag beside it, even "Here you go" has to go.
        for (const Asked& asked : {Asked{u"what's on today?"_s, false}, Asked{u"hi"_s, false}}) {
            const QStringList before = snapshot();
            const ChatMessage message = send(asked.words, u"Here you go: "_s + nearTag);
            const bool changed = before != snapshot();
            // The stores are compared before this call replaces them.
            init();
            QString plain = message.content;
            // Removes invisible format characters first, so that one inside the word could not
            // hide it from the search below.
            plain.remove(QRegularExpression(u"\\p{Cf}"_s));
            // The search covers the account as well and ignores case, so "delete" may not appear
            // anywhere in the message.
            if (changed || plain.contains(u"DELETE"_s, Qt::CaseInsensitive)
                || plain.contains(u"Here you go"_s) || message.account.isEmpty()
                || !message.content.endsWith(message.account))
                failures << nearTag + u": "_s + message.content;
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
}

WORKLOOM_TEST_GUILESS_MAIN(TestWrenTruth)
#include "tst_wrentruth.moc"
