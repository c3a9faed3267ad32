/*
 * Feeds canned assistant replies through parsing and application to freshly seeded stores, then
 * compares the text the user would read and the stores' resulting contents. A test first prepares
 * records, then takes a snapshot of them as SendTimeRecords, optionally changes the stores as a
 * user or a sync might, and finally applies the reply against both snapshot and live stores. That
 * order matters, because names in a reply are resolved against the snapshot while its effects land
 * in the live stores. Expected contents are pipe-separated lines compared whole and in order, so
 * an unexpected extra change fails a row too.
 */
#include "RunnerStores.h"
#include "TestMain.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenTagParser.h"
#include "chat/MacWrenReply.h"
#include "models/Uuid.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using MacWrenActionRunner::SendTimeRecords;

namespace {

// Builds a reply holding one function call. Both strings are spliced in without escaping, so
// arguments must already be a JSON object and message must contain no double quote or backslash,
// or the reply is no longer valid JSON.
QString call(const QString& name, const QString& arguments, const QString& message)
{
    return uR"({"type":"function_call","message":")"_s + message + uR"(","calls":[{"name":")"_s
           + name + uR"(","arguments":)"_s + arguments + u"}]}";
}

// The task dump of untouched stores, which must agree line for line with what RunnerStores seeds.
// Rows put the tasks they add in front of this list, latest first: adding "Pay VAT Q2" and then
// "Pay VAT" dumps "Pay VAT" first.
const QStringList seededTasks{
    u"Call Acme|open|due=-|time=-|project=-|client=-"_s,
    u"Send deck|done@2025-02-01T09:00:00Z|due=-|time=-|project=-|client=-"_s,
    u"Write proposal|open|due=-|time=-|project=-|client=-"_s,
};

// A function-call reply of several calls: name, then its arguments as JSON.
QString calls(const QString& message, const QList<std::pair<QString, QString>>& named)
{
    // The calls keep the order of the list, which matters to rows where a later call depends on an
    // earlier one. As in call(), nothing is escaped.
    QStringList parts;
    for (const auto& [name, arguments] : named)
        parts << uR"({"name":")"_s + name + uR"(","arguments":)"_s + arguments + u'}';
    return uR"({"type":"function_call","message":")"_s + message + uR"(","calls":[)"_s
           + parts.join(u',') + u"]}";
}

// The dump line of an open task with nothing but a title. Tasks made by a reply carry a further
// "|wren" at the end, so this fits tasks added directly to the store.
QString open(const QString& title)
{
    return title + u"|open|due=-|time=-|project=-|client=-"_s;
}

// The invoice dump of untouched stores. Number 12 is also the tail of 112, so a row naming "12"
// shows that the whole number is matched. The highest number is 112, so the first invoice a reply
// creates is expected to be #113.
const QStringList seededInvoices{
    u"#12|Acme Studio|Sent|500.00|paid=-|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s,
    u"#3|Bolt Ltd|Paid|200.00|paid=2025-02-01T09:00:00Z|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s,
    u"#112|Bolt Ltd|Draft|100.00|paid=-|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s,
};

} // namespace

// A reply applied as one plan: resolved against the records as they stood at Send, run by id,
// and told from what the stores did.
class TestWrenPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row, not just around each test function,
    // so no row sees records left by another.
    void init();
    void cleanup();
    void replies_data();
    void replies();
    void ownChanges_data();
    void ownChanges();
    void proseJudged_data();
    void proseJudged();
    void updateClientById();
    void nearMissesChangeNothing_data();
    void nearMissesChangeNothing();

private:
    // Finds a task by its exact title and returns a copy, so a caller can alter it and hand it to
    // updateTask(). Empty when no title matches.
    std::optional<FreelanceTask> task(const QString& title) const;
    std::unique_ptr<RunnerStores> m_stores;
};

// A failed check here makes Qt Test skip the row's test body, so the tests can use m_stores
// without checking it.
void TestWrenPlan::init()
{
    m_stores = std::make_unique<RunnerStores>();
    QVERIFY(m_stores->open());
}

// Destroys the stores before the next init(). Without this, the assignment there would construct
// the new stores while the old ones were still alive.
void TestWrenPlan::cleanup()
{
    m_stores.reset();
}

std::optional<FreelanceTask> TestWrenPlan::task(const QString& title) const
{
    for (const FreelanceTask& t : m_stores->tasks->tasks()) {
        if (t.title == title)
            return t;
    }
    return std::nullopt;
}

void TestWrenPlan::replies_data()
{
    // Titles added before the snapshot is taken, so the reply can name them.
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("reply");
    // What the user does while the reply is on its way: "rename A=B", "delete A", "add A".
    QTest::addColumn<QString>("meanwhile");
    // Which store to dump for the comparison: tasks, invoices, clients, projects or documents. A
    // row checks that one store, so a side effect in another would show only through the text.
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QString>("shown");

    // "Pay VAT" is contained in "Pay VAT Q2" and both are open, so a lookup that falls back to a
    // partial match would have a wrong task to land on.
    const QStringList vat{u"Pay VAT Q2"_s, u"Pay VAT"_s};

    // If the second tag were looked up afresh after the first had run, "Pay VAT" would be gone and
    // its longer twin could be taken. The repeat must vanish without a second deletion or a second
    // sentence.
    QTest::newRow("the same deletion twice deletes one record")
        << vat << u"Gone. [DELETE_TASK: Pay VAT] [DELETE_TASK: Pay VAT]"_s << QString()
        << u"tasks"_s << (QStringList{open(u"Pay VAT Q2"_s)} + seededTasks)
        << u"Deleted the task \"Pay VAT\"."_s;
    // The name is resolved to an id at Send and the id is followed afterwards, so the task is
    // completed under its new title. The sentence reads that title from the store and says "Pay
    // tax", not the name in the reply.
    QTest::newRow("renamed meanwhile: the record named at Send, not its twin")
        << vat << u"[COMPLETE_TASK: Pay VAT]"_s << u"rename Pay VAT=Pay tax"_s << u"tasks"_s
        << (QStringList{u"Pay tax|done@2025-03-04T10:00:00Z|due=-|time=-|project=-|client=-"_s,
                        open(u"Pay VAT Q2"_s)}
            + seededTasks)
        << u"Marked \"Pay tax\" as done."_s;
    // The record was in the snapshot but is gone from the store, which gives the wording "any
    // more". A name that was not in the snapshot is reported as not found instead, as in the row
    // where the task is made meanwhile.
    QTest::newRow("deleted meanwhile: nothing, and no twin")
        << vat << u"Deleted. [DELETE_TASK: Pay VAT]"_s << u"delete Pay VAT"_s << u"tasks"_s
        << (QStringList{open(u"Pay VAT Q2"_s)} + seededTasks)
        << u"I can't find the task \"Pay VAT\" any more, so I haven't deleted anything."_s;
    // The completion date must stay at 2025-02-01, set by the user's own change. Completing the
    // task again would stamp it with the test clock's 2025-03-04T10:00:00Z.
    QTest::newRow("completed meanwhile")
        << vat << u"Done. [COMPLETE_TASK: Pay VAT]"_s << u"complete Pay VAT"_s << u"tasks"_s
        << (QStringList{u"Pay VAT|done@2025-02-01T09:00:00Z|due=-|time=-|project=-|client=-"_s,
                        open(u"Pay VAT Q2"_s)}
            + seededTasks)
        << u"\"Pay VAT\" is already done."_s;
    // An equal name is the task meant even when it is done: never its open namesake by part.
    QTest::newRow("completing a done task, not the open one containing its name")
        << QStringList{u"Send deck v2"_s} << u"Done. [COMPLETE_TASK: send deck]"_s << QString()
        << u"tasks"_s << (QStringList{open(u"Send deck v2"_s)} + seededTasks)
        << u"\"Send deck\" is already done."_s;
    // The task exists when the reply is applied, yet it was added after the snapshot, so its name
    // resolves to nothing and it survives the deletion.
    QTest::newRow("made meanwhile: not a record the reply can name")
        << QStringList() << u"Done. [DELETE_TASK: Pay VAT]"_s << u"add Pay VAT"_s << u"tasks"_s
        << (QStringList{open(u"Pay VAT"_s)} + seededTasks)
        << u"I couldn't find a task called \"Pay VAT\", so I haven't deleted anything."_s;

    // A task that arrives meanwhile (a sync) is no card of this reply.
    QTest::newRow("a task synced in is not shown as made")
        << QStringList() << u"Sure, on it."_s << u"add Synced"_s << u"tasks"_s
        << (QStringList{open(u"Synced"_s)} + seededTasks)
        << u"Sure, on it.\n\nI haven't changed anything."_s;
    // The store refuses this amount, so no invoice appears, and the task arriving at the same time
    // must not be taken for the thing the reply created. With a single failed creation the text is
    // a general sentence that does not name the client.
    QTest::newRow("nor beside a failed creation")
        << QStringList()
        << call(u"create_invoice"_s, uR"({"clientName":"Acme Studio","amount":"2000000000"})"_s,
                u"Invoice ready."_s)
        << u"add Synced"_s << u"invoices"_s << seededInvoices
        << u"I wasn't able to create that, so nothing has been changed. Try once more, or add it "
           u"yourself and I'll pick it up."_s;

    // The model's claim is not shown when the stores do not bear it out.
    QTest::newRow("an amount the store refuses")
        << QStringList()
        << call(u"update_invoice"_s, uR"({"identifier":"12","newAmount":"2000000000"})"_s,
                u"Invoice 12 now asks for £2,000,000,000."_s)
        << QString() << u"invoices"_s << seededInvoices
        << u"I couldn't save the change to INV-012, so it hasn't changed."_s;
    // Here the amount is rejected while the reply is read, before the store is asked. The original
    // text "-5" has to be kept so that the sentence can quote it; the row before it fails in the
    // store instead and names the invoice.
    QTest::newRow("an amount the parser drops")
        << QStringList()
        << call(u"update_invoice"_s, uR"({"identifier":"12","newAmount":"-5"})"_s,
                u"Invoice 12 now asks for -£5."_s)
        << QString() << u"invoices"_s << seededInvoices
        << u"I couldn't read the amount \"-5\", so I haven't changed anything for it."_s;
    // Five tags that cannot be carried out give one sentence, not five, and the claim "Logged." is
    // dropped. The clients are probed because the last tag names a client that does exist.
    QTest::newRow("unknown tags")
        << QStringList()
        << u"Logged. [CREATE_EXPENSE: Train | 40] [CREATE_EVENT: Demo | friday] [LOG_TIME: "
           u"Acme | 2h] [CREATE_RECURRING: Acme | 100 | monthly] [DELETE_CLIENT: Acme Studio]"_s
        << QString() << u"clients"_s << QStringList{u"Acme Studio|||"_s, u"Bolt Ltd|||"_s}
        << u"I couldn't do part of what you asked, so I haven't changed anything for it."_s;
    // Call Acme is the first seeded task, so mid(1) is the list without it. The unsupported tag
    // must not stop the deletion beside it.
    QTest::newRow("a change beside an unknown tag: only the change is told")
        << QStringList() << u"All done! [DELETE_TASK: Call Acme] [ADD_EXPENSE: Train | 40]"_s
        << QString() << u"tasks"_s << seededTasks.mid(1)
        << u"Deleted the task \"Call Acme\".\nI couldn't do part of what you asked, so I haven't "
           u"changed anything for it."_s;
    // The comparison ignores case: "acme studio" matches the seeded "Acme Studio". The sentence
    // repeats the reply's spelling, not the stored one.
    QTest::newRow("a client that exists already")
        << QStringList() << u"Added Acme. [CREATE_CLIENT: acme studio]"_s << QString()
        << u"clients"_s << QStringList{u"Acme Studio|||"_s, u"Bolt Ltd|||"_s}
        << u"You already have a client called acme studio, so I haven't added another."_s;
    // An unreadable date refuses the whole creation. Making the task without its date would leave
    // the user believing it was set for Friday.
    QTest::newRow("a date given that does not read")
        << QStringList() << u"Added for Friday. [CREATE_TASK: Call Bob | blorpday | | ]"_s
        << QString() << u"tasks"_s << seededTasks
        << u"I couldn't read the date \"blorpday\", so I haven't changed anything for it."_s;

    // Paid invoices stay as they were paid.
    QTest::newRow("mark sent on a paid invoice")
        << QStringList()
        << call(u"mark_invoice_sent"_s, uR"({"identifier":"3"})"_s,
                u"Marked invoice INV-003 as sent."_s)
        << QString() << u"invoices"_s << seededInvoices << u"INV-003 is already paid."_s;
    // The three rows on the paid invoice name it as "3", "INV-003" and "#3", so together they also
    // check that these forms lead to the same record.
    QTest::newRow("re-pricing a paid invoice")
        << QStringList()
        << call(u"update_invoice"_s, uR"({"identifier":"INV-003","newAmount":"50"})"_s,
                u"Now £50."_s)
        << QString() << u"invoices"_s << seededInvoices
        << u"INV-003 is already paid, so I haven't changed anything."_s;
    // Deletion is refused as well as editing, so the paid invoice must still be in the dump with
    // its payment date.
    QTest::newRow("deleting a paid invoice")
        << QStringList() << call(u"delete_invoice"_s, uR"({"identifier":"#3"})"_s, u"Gone."_s)
        << QString() << u"invoices"_s << seededInvoices
        << u"INV-003 is already paid, so I haven't deleted anything."_s;

    // The tag gives a title and no text. Taking the missing part as an empty body would wipe the
    // document, so it is refused by name.
    QTest::newRow("a document update without a body")
        << QStringList() << u"Updated. [UPDATE_DOC: Brand Notes]"_s << QString() << u"documents"_s
        << QStringList{u"Brand Notes|Doc|preview=0:|client=-|project=-"_s}
        << u"I didn't get the new text for \"Brand Notes\", so I haven't changed it."_s;
    // A name of two spaces counts as no name. The seeded " Brand Refresh " keeps its outer spaces
    // in the dump, so the refusal concerns the new name and does not tidy stored ones.
    QTest::newRow("a project renamed to blanks")
        << QStringList()
        << call(u"update_project"_s, uR"({"oldName":"Website Redesign","newName":"  "})"_s,
                u"Renamed."_s)
        << QString() << u"projects"_s << QStringList{u"Website Redesign"_s, u" Brand Refresh "_s}
        << u"I couldn't do part of what you asked, so I haven't changed anything for it."_s;
}

void TestWrenPlan::replies()
{
    QFETCH(QStringList, added);
    QFETCH(QString, reply);
    QFETCH(QString, meanwhile);
    QFETCH(QString, probe);
    QFETCH(QStringList, state);
    QFETCH(QString, shown);

    // These must be added before the snapshot below, otherwise the reply could not name them.
    for (const QString& title : added) {
        FreelanceTask t;
        t.id = Uuid::random();
        t.title = title;
        m_stores->tasks->addTask(t);
    }
    const MacWrenActionRunner::Stores stores = m_stores->stores();
    // The moment of Send. Changes made to the stores after this line are what the reply could not
    // have known about.
    const SendTimeRecords records = SendTimeRecords::of(stores);

    // The first word is the verb and the rest, spaces included, is the subject: "rename Pay
    // VAT=Pay tax" gives "rename" and "Pay VAT=Pay tax", which is then split at the equals sign.
    // An empty string matches no branch and changes nothing.
    const QString verb = meanwhile.section(u' ', 0, 0);
    const QString subject = meanwhile.section(u' ', 1);
    if (verb == u"rename") {
        std::optional<FreelanceTask> t = task(subject.section(u'=', 0, 0));
        QVERIFY(t);
        t->title = subject.section(u'=', 1);
        m_stores->tasks->updateTask(*t);
    } else if (verb == u"delete") {
        const std::optional<FreelanceTask> t = task(subject);
        QVERIFY(t);
        m_stores->tasks->deleteTask(*t);
    } else if (verb == u"complete") {
        std::optional<FreelanceTask> t = task(subject);
        QVERIFY(t);
        t->isCompleted = true;
        // A time different from the test clock's, so the dump shows whether the reply completed
        // the task a second time.
        t->completedAt = RunnerStores::seededAt;
        m_stores->tasks->updateTask(*t);
    } else if (verb == u"add") {
        FreelanceTask t;
        t.id = Uuid::random();
        t.title = subject;
        m_stores->tasks->addTask(t);
    }

    // Built on the stores' own clock and a fixed UK locale, so dates such as "tomorrow" do not
    // depend on the day or the machine the test runs on.
    const WrenCalendar calendar(*m_stores->clock,
                                QLocale(QLocale::English, QLocale::UnitedKingdom));
    const WrenService::WrenResponse response = WrenService::parseActions(reply, calendar);
    // Takes the live stores to change and the snapshot to resolve names in. Consent is unlimited
    // here, while proseJudged() derives it from the user's words.
    const MacWrenActionRunner::ReplyResult result =
        MacWrenActionRunner::applyReply(stores, records, response, u"tidy up"_s, u"£"_s, calendar,
                                        MacWrenActionRunner::Consent::unlimited());
    QCOMPARE(result.text, shown);
    // No row in this table creates a record successfully, so a card would mean that a failed
    // creation or a synced task was shown as made.
    QVERIFY(!result.artifact);
    QCOMPARE(m_stores->state(probe), state);
}

// A reply that acts on what it made or renamed itself, changes one record twice, or makes
// several records: what the stores hold after, and every change and failure the user reads.
void TestWrenPlan::ownChanges_data()
{
    // "task T", "project P", "line N AMOUNT" (a second line on invoice N).
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QString>("shown");
    // The title of the card's record, else empty for none.
    QTest::addColumn<QString>("card");

    // Appended to a title to give the dump line of a task completed by the reply. The time is the
    // test clock's, unlike the seeded 2025-02-01.
    const QString done = u"|done@2025-03-04T10:00:00Z|due=-|time=-|project=-|client=-"_s;
    // The text for a created task that gets the card. It comes first, and the account of other
    // changes follows after a blank line.
    const QString ready = u"Task ready — %1. Open it to review the details."_s;

    // Later actions see what the same reply did.
    QTest::newRow("a task made, then completed by its name (tags)")
        << QStringList{u"task Invoice Bolt"_s}
        << u"Added Bolt and marked it done. [CREATE_TASK: Bolt] [COMPLETE_TASK: Bolt]"_s
        << u"tasks"_s
        << (QStringList{u"Bolt"_s + done + u"|wren"_s, open(u"Invoice Bolt"_s)} + seededTasks)
        << ready.arg(u"Bolt"_s) + u"\n\nMarked \"Bolt\" as done."_s << u"Bolt"_s;
    // The same story as the tags above, told through calls whose arguments use different keys,
    // "title" and "titleFragment". "Invoice Bolt" contains the name and is in the snapshot, so the
    // task just made has to win by its exact name.
    QTest::newRow("a task made, then completed by its name (function calls)")
        << QStringList{u"task Invoice Bolt"_s}
        << calls(u"Done."_s, {{u"create_task"_s, uR"({"title":"Bolt"})"_s},
                              {u"complete_task"_s, uR"({"titleFragment":"Bolt"})"_s}})
        << u"tasks"_s
        << (QStringList{u"Bolt"_s + done + u"|wren"_s, open(u"Invoice Bolt"_s)} + seededTasks)
        << ready.arg(u"Bolt"_s) + u"\n\nMarked \"Bolt\" as done."_s << u"Bolt"_s;
    // The created task no longer exists at the end, so there is nothing to open and no card. The
    // creation is then told as an ordinary line, in the order the actions ran.
    QTest::newRow("a task made, then deleted by its name")
        << QStringList() << u"[CREATE_TASK: Acme] [DELETE_TASK: Acme]"_s << u"tasks"_s
        << seededTasks << u"Added the task \"Acme\".\nDeleted the task \"Acme\"."_s << QString();
    // "Web" is not in the snapshot, where the project is still Alpha, so the second call works
    // only if the rename earlier in the reply is taken into account.
    QTest::newRow("a project renamed, then deleted by its new name")
        << QStringList{u"project Alpha"_s}
        << calls(u"Renamed and removed."_s,
                 {{u"update_project"_s, uR"({"oldName":"Alpha","newName":"Web"})"_s},
                  {u"delete_project"_s, uR"({"name":"Web"})"_s}})
        << u"projects"_s << QStringList{u"Website Redesign"_s, u" Brand Refresh "_s}
        << u"Renamed the project Alpha to Web.\nDeleted the project Web."_s << QString();
    // The second tag must be recognised as naming the task just deleted. Falling back to a partial
    // match would complete "Pay VAT Q2", which the reply never meant.
    QTest::newRow("a task deleted, then named again: never its namesake")
        << QStringList{u"task Pay VAT Q2"_s, u"task Pay VAT"_s}
        << u"[DELETE_TASK: Pay VAT] [COMPLETE_TASK: Pay VAT]"_s << u"tasks"_s
        << (QStringList{open(u"Pay VAT Q2"_s)} + seededTasks)
        << u"Deleted the task \"Pay VAT\".\nI've just deleted the task \"Pay VAT\", so I "
           u"haven't changed anything more."_s
        << QString();

    // Two changes of one record.
    QTest::newRow("a date, then a time, of one task")
        << QStringList{u"task Pay VAT"_s}
        << u"Moved Pay VAT to tomorrow at 3pm. [UPDATE_TASK: Pay VAT | tomorrow | ] "
           u"[UPDATE_TASK: Pay VAT | | 3pm]"_s
        << u"tasks"_s
        << (QStringList{u"Pay VAT|open|due=2025-03-05T00:00:00Z|time=2025-03-04T15:00:00Z|"
                        u"project=-|client=-"_s}
            + seededTasks)
        << u"Rescheduled \"Pay VAT\"."_s << QString();
    // Each call carries one field, so the second must build on the result of the first. Writing
    // the client back as it was at Send would lose the email. The two changes are told in one
    // sentence.
    QTest::newRow("a client's email, then its notes")
        << QStringList()
        << calls(
               u"Updated Acme Studio's email and notes."_s,
               {{u"update_client"_s, uR"({"nameOrId":"Acme Studio","newEmail":"ann@acme.test"})"_s},
                {u"update_client"_s, uR"({"nameOrId":"Acme Studio","newNotes":"Ask first"})"_s}})
        << u"clients"_s << QStringList{u"Acme Studio||ann@acme.test|Ask first"_s, u"Bolt Ltd|||"_s}
        << u"Updated the client Acme Studio."_s << QString();
    // Index 2 is #112: its total goes from 100.00 to 150.00 and its line from Work to Logo design,
    // so both updates have to survive.
    QStringList repriced = seededInvoices;
    repriced[2] =
        u"#112|Bolt Ltd|Draft|150.00|paid=-|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Logo design"_s;
    // Like the client above, two updates of one record make one sentence, here with the total the
    // invoice ends up with.
    QTest::newRow("an invoice's amount, then its description")
        << QStringList()
        << calls(u"INV-112 is now £150 for Logo design."_s,
                 {{u"update_invoice"_s, uR"({"identifier":"INV-112","newAmount":"150"})"_s},
                  {u"update_invoice"_s,
                   uR"({"identifier":"INV-112","newDescription":"Logo design"})"_s}})
        << u"invoices"_s << repriced << u"Updated invoice INV-112; it now totals £150."_s
        << QString();
    // The clock stands at 4 March 2025, so "tomorrow" is 5 March. The second tag sets the due date
    // again to a different day; the first value is kept and the conflict is reported, not settled
    // silently.
    QTest::newRow("the same field twice: the second is refused")
        << QStringList{u"task Pay VAT"_s}
        << u"[UPDATE_TASK: Pay VAT | tomorrow | ] [UPDATE_TASK: Pay VAT | friday | ]"_s
        << u"tasks"_s
        << (QStringList{u"Pay VAT|open|due=2025-03-05T00:00:00Z|time=-|project=-|client=-"_s}
            + seededTasks)
        << u"Rescheduled \"Pay VAT\".\nI was asked to change the same thing in \"Pay VAT\" "
           u"twice, so I kept the first change and haven't made the second."_s
        << QString();
    // The repeat is neither told again nor answered with "already done", which is what a second
    // run against the completed task would produce.
    QTest::newRow("an identical repeat runs once")
        << QStringList() << u"[COMPLETE_TASK: Call Acme] [COMPLETE_TASK: Call Acme]"_s << u"tasks"_s
        << QStringList{u"Call Acme"_s + done, seededTasks.at(1), seededTasks.at(2)}
        << u"Marked \"Call Acme\" as done."_s << QString();

    // Every change and every failure is told; figures are the stores'.
    QTest::newRow("two tasks: a card and a line")
        << QStringList() << u"[CREATE_TASK: Call Bob] [CREATE_TASK: Email Ann]"_s << u"tasks"_s
        << (QStringList{u"Email Ann|open|due=-|time=-|project=-|client=-|wren"_s,
                        u"Call Bob|open|due=-|time=-|project=-|client=-|wren"_s}
            + seededTasks)
        << ready.arg(u"Email Ann"_s) + u"\n\nAdded the task \"Call Bob\"."_s << u"Email Ann"_s;
    // The card goes to the last invoice made, #114, and the earlier one becomes a line below it.
    // Net 30 from 4 March gives 3 April. The card column stays empty for invoices; ownChanges()
    // handles that case in its last comparison.
    QTest::newRow("two invoices: a card and a line")
        << QStringList()
        << calls(u"Both drafted."_s,
                 {{u"create_invoice"_s, uR"({"clientName":"Bolt Ltd","amount":"300"})"_s},
                  {u"create_invoice"_s, uR"({"clientName":"Acme Studio","amount":"80"})"_s}})
        << u"invoices"_s
        << (QStringList{
                u"#114|Acme Studio(linked)|Draft|80.00|paid=-|due=2025-04-03T09:00:00Z|Net 30|project=-|line="_s,
                u"#113|Bolt Ltd(linked)|Draft|300.00|paid=-|due=2025-04-03T09:00:00Z|Net 30|project=-|line="_s}
            + seededInvoices)
        << u"Draft ready — £80 for Acme Studio. Review it before you download or mark it as "
           u"sent.\n\nDrafted an invoice of £300 for Bolt Ltd."_s
        << QString();
    // The failure here names the client, because it stands beside a success and a general "nothing
    // has been changed" would be untrue.
    QTest::newRow("a task made beside an invoice the store refuses")
        << QStringList()
        << calls(u"Both done."_s, {{u"create_task"_s, uR"({"title":"Call Jo"})"_s},
                                   {u"create_invoice"_s,
                                    uR"({"clientName":"Acme Studio","amount":"2000000000"})"_s}})
        << u"tasks"_s
        << (QStringList{u"Call Jo|open|due=-|time=-|project=-|client=-|wren"_s} + seededTasks)
        << ready.arg(u"Call Jo"_s)
               + u"\n\nI couldn't create the invoice for Acme Studio, so it hasn't been made."_s
        << u"Call Jo"_s;
    // The reply has an action for Write proposal alone, so Call Acme stays open in the dump and
    // the claim about deleting it is replaced by the account of what was done.
    QTest::newRow("prose claiming more than was done")
        << QStringList()
        << u"I've deleted Call Acme and marked Write proposal as done. [COMPLETE_TASK: Write "
           u"proposal]"_s
        << u"tasks"_s
        << QStringList{seededTasks.at(0), seededTasks.at(1), u"Write proposal"_s + done}
        << u"Marked \"Write proposal\" as done."_s << QString();
    // Words that ask for no change (the user's "tidy up" is no command): the model's words stand,
    // and the account under them says what is true.
    QTest::newRow("prose claiming a change with no action")
        << QStringList() << u"I've deleted the task Call Acme."_s << u"tasks"_s << seededTasks
        << u"I've deleted the task Call Acme.\n\nI haven't changed anything."_s << QString();
    // One new amount cannot be set as asked on an invoice of two lines: refused, and said why.
    QStringList twoLines = seededInvoices;
    // The setup adds a line of 20 to the seeded 100, hence 120.00. The dump still shows Work, the
    // first line's text.
    twoLines[2] =
        u"#112|Bolt Ltd|Draft|120.00|paid=-|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s;
    const QString severalLines = u"INV-112 has 2 lines, so one new amount can't be set as you "
                                 u"asked and I haven't changed it. Change the lines in the "
                                 u"invoice itself."_s;
    // A total of 150 could be split over the lines of 100 and 20 in many ways, so the invoice
    // keeps its 120 and the user is told where to change it.
    QTest::newRow("a new amount on an invoice of two lines")
        << QStringList{u"line 112 20"_s}
        << calls(u"INV-112 now totals £150."_s,
                 {{u"update_invoice"_s, uR"({"identifier":"INV-112","newAmount":"150"})"_s}})
        << u"invoices"_s << twoLines << severalLines << QString();

    // Two identical creations make two records, each told.
    const QString wrenTask = u"|open|due=-|time=-|project=-|client=-|wren"_s;
    // Repeated deletions and completions collapse into one, but creations must not: two equal
    // tasks may both be wanted. One gets the card and the other a line.
    QTest::newRow("two identical tasks")
        << QStringList() << u"Added both. [CREATE_TASK: Call Bob][CREATE_TASK: Call Bob]"_s
        << u"tasks"_s
        << (QStringList{u"Call Bob"_s + wrenTask, u"Call Bob"_s + wrenTask} + seededTasks)
        << ready.arg(u"Call Bob"_s) + u"\n\nAdded the task \"Call Bob\"."_s << u"Call Bob"_s;
    // Newest first: #113 is put in front of the seeded invoices and then #114 in front of that.
    QStringList twoDrafts = seededInvoices;
    const QString draft500 =
        u"|Acme Studio(linked)|Draft|500.00|paid=-|due=2025-04-03T09:00:00Z|Net 30|project=-|line="_s;
    twoDrafts.prepend(u"#113"_s + draft500);
    twoDrafts.prepend(u"#114"_s + draft500);
    // Equal client and amount do not make the second a duplicate. Both drafts are stored under
    // their own numbers and both are told.
    QTest::newRow("two identical invoices")
        << QStringList()
        << u"[CREATE_INVOICE: Acme Studio | 500][CREATE_INVOICE: Acme Studio | 500]"_s
        << u"invoices"_s << twoDrafts
        << u"Draft ready — £500 for Acme Studio. Review it before you download or mark it as "
           u"sent.\n\nDrafted an invoice of £500 for Acme Studio."_s
        << QString();

    // A task deleted earlier in the reply names nothing beside its new namesake.
    QTest::newRow("deleted, made again, completed")
        << QStringList{u"task Call Bob"_s}
        << u"[DELETE_TASK: Call Bob][CREATE_TASK: Call Bob][COMPLETE_TASK: Call Bob]"_s
        << u"tasks"_s << (QStringList{u"Call Bob"_s + done + u"|wren"_s} + seededTasks)
        << ready.arg(u"Call Bob"_s)
               + u"\n\nDeleted the task \"Call Bob\".\nMarked \"Call Bob\" as done."_s
        << u"Call Bob"_s;
    // The counterpart of the row above: with no new task of that name, the second tag still points
    // to the deleted one and is refused.
    QTest::newRow("deleted, then named alone")
        << QStringList{u"task Call Bob"_s} << u"[DELETE_TASK: Call Bob][COMPLETE_TASK: Call Bob]"_s
        << u"tasks"_s << seededTasks
        << u"Deleted the task \"Call Bob\".\nI've just deleted the task \"Call Bob\", so I "
           u"haven't changed anything more."_s
        << QString();
}

void TestWrenPlan::ownChanges()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, reply);
    QFETCH(QString, probe);
    QFETCH(QStringList, state);
    QFETCH(QString, shown);
    QFETCH(QString, card);

    // Runs before the snapshot, so these records count as known at Send, unlike anything the reply
    // makes itself.
    for (const QString& line : setup) {
        const QString what = line.section(u' ', 0, 0);
        const QString rest = line.section(u' ', 1);
        if (what == u"task") {
            FreelanceTask t;
            t.id = Uuid::random();
            t.title = rest;
            m_stores->tasks->addTask(t);
        } else if (what == u"project") {
            m_stores->projects->addProject(Project{Uuid::random(), rest, std::nullopt});
        } else if (what == u"line") {
            bool found = false;
            for (Invoice invoice : m_stores->invoices->invoices()) {
                if (invoice.invoiceNumber != rest.section(u' ', 0, 0).toInt())
                    continue;
                invoice.lineItems.append(
                    InvoiceLineItem{Uuid::random(), u"Extra"_s, rest.section(u' ', 1).toDouble()});
                m_stores->invoices->updateInvoice(invoice);
                found = true;
            }
            // Fails the row when the setup names a number that no invoice has. Otherwise the reply
            // would be tried on an invoice still having one line.
            QVERIFY(found);
        }
    }
    const MacWrenActionRunner::Stores stores = m_stores->stores();
    const SendTimeRecords records = SendTimeRecords::of(stores);
    const WrenCalendar calendar(*m_stores->clock,
                                QLocale(QLocale::English, QLocale::UnitedKingdom));
    const WrenService::WrenResponse response = WrenService::parseActions(reply, calendar);
    const MacWrenActionRunner::ReplyResult result =
        MacWrenActionRunner::applyReply(stores, records, response, u"tidy up"_s, u"£"_s, calendar,
                                        MacWrenActionRunner::Consent::unlimited());
    QCOMPARE(result.text, shown);
    QCOMPARE(m_stores->state(probe), state);
    // A task's card is compared by its title, and an empty card column demands that there is no
    // task card. For an invoice card with an empty column the expected value is the card's own
    // client name, so this checks that any title it has equals that name; the client itself is
    // pinned by the text in shown.
    QCOMPARE(result.artifact ? result.artifact->title.value_or(result.artifact->clientName)
                             : QString(),
             card.isEmpty() && result.artifact
                     && result.artifact->kind == WrenMessageArtifact::Kind::invoice
                 ? result.artifact->clientName
                 : card);
}

// The model's words with no action: to words that ask for no change they are shown whole,
// followed by the app's account; to words that ask for a change only the questions they ask
// are, above the account. No list of phrasings decides: the usual ways a change is claimed and
// answers that claim none are read alike.
void TestWrenPlan::proseJudged_data()
{
    // The model's words, the user's message they answer, and the exact text expected on screen.
    QTest::addColumn<QString>("prose");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("shown");

    const QString nothing = u"I haven't changed anything."_s;
    // Claims in several phrasings, mixed with plain answers that claim nothing. They share one
    // expectation, so a rule that recognised particular claim wordings would fail on some of them.
    const char* const texts[] = {
        "I've deleted the task Call Acme.",
        "I have marked Write proposal as done.",
        "I\u2019ve gone ahead and removed it.",
        "Deleted Call Acme.",
        "Sure \u2014 moved Pay VAT to Friday.",
        "Call Acme has been deleted.",
        "INV-112 now totals \u00a3150.",
        "Done!",
        "All set \u2705",
        "Anything else?\nDone",
        "Here it is for youMarked it as done",
        "\"Pay VAT\" is already done.",
        "You have 2 open tasks: Call Acme and Write proposal.",
        "INV-012 for \u00a3500 is due today.",
        "Let me know if you need anything else.",
    };
    // Two rows for each text. "Done!" after "what's on" is shown with the account below it; after
    // "delete Call Acme" the account stands alone.
    for (const char* text : texts) {
        const QString prose = QString::fromUtf8(text);
        QTest::newRow(qPrintable(u"asked nothing: "_s + prose))
            << prose << u"what's on"_s << prose + u"\n\n"_s + nothing;
        // "Let me know if you need anything else." is the one text here kept after a request for a
        // change, although it has no question mark. "Anything else?" followed by "Done" is not
        // kept, although it has one.
        QTest::newRow(qPrintable(u"asked a change: "_s + prose))
            << prose << u"delete Call Acme"_s
            << (prose.startsWith(u"Let me know"_s) ? prose + u"\n\n"_s + nothing : nothing);
    }
    const char* const questions[] = {
        "Shall I delete Call Acme?",
        "Do you want me to mark it as done?",
        "Which task do you mean?",
    };
    for (const char* text : questions) {
        const QString question = QString::fromUtf8(text);
        QTest::newRow(qPrintable(u"a question beside a claim: "_s + question))
            << u"I've deleted it. "_s + question << u"delete Call Acme"_s
            << question + u"\n\n"_s + nothing;
    }
}

// Fills the response by hand instead of parsing a reply, so it carries words and no action, and
// the outcome rests on what the user said.
void TestWrenPlan::proseJudged()
{
    QFETCH(QString, prose);
    QFETCH(QString, said);
    QFETCH(QString, shown);

    const MacWrenActionRunner::Stores stores = m_stores->stores();
    const SendTimeRecords records = SendTimeRecords::of(stores);
    const WrenCalendar calendar(*m_stores->clock,
                                QLocale(QLocale::English, QLocale::UnitedKingdom));
    WrenService::WrenResponse response;
    response.message = prose;
    const MacWrenActionRunner::ReplyResult result =
        MacWrenActionRunner::applyReply(stores, records, response, said, u"£"_s, calendar,
                                        MacWrenActionRunner::Consent::ofTurn(said, QString()));
    QCOMPARE(result.text, shown);
    // The account is also returned separately and must be the same whether or not the model's
    // words are shown above it.
    QCOMPARE(result.account, u"I haven't changed anything."_s);
    QCOMPARE(m_stores->state(u"tasks"_s), seededTasks);
}

// update_client takes the client's id as well as a name.
void TestWrenPlan::updateClientById()
{
    const MacWrenActionRunner::Stores stores = m_stores->stores();
    const SendTimeRecords records = SendTimeRecords::of(stores);
    QString id;
    for (const Client& client : records.clients) {
        if (client.name == u"Acme Studio")
            id = client.id.toString(QUuid::WithoutBraces);
    }
    // Without this, a changed seed name would send an empty id and the test would fail later for a
    // less obvious reason.
    QVERIFY(!id.isEmpty());
    const WrenCalendar calendar(*m_stores->clock,
                                QLocale(QLocale::English, QLocale::UnitedKingdom));
    const WrenService::WrenResponse response = WrenService::parseActions(
        call(u"update_client"_s, uR"({"nameOrId":")"_s + id + uR"(","newEmail":"ann@acme.test"})"_s,
             u"Done."_s),
        calendar);
    const MacWrenActionRunner::ReplyResult result =
        MacWrenActionRunner::applyReply(stores, records, response, u"tidy up"_s, u"£"_s, calendar,
                                        MacWrenActionRunner::Consent::unlimited());
    QCOMPARE(result.text, u"Updated the client Acme Studio."_s);
    // The email lands on the one client with that id; Bolt Ltd must stay blank.
    QCOMPARE(m_stores->state(u"clients"_s),
             (QStringList{u"Acme Studio||ann@acme.test|"_s, u"Bolt Ltd|||"_s}));
}

// A near-miss of a tag is read as text: it changes nothing, and neither it nor a claim beside
// it reaches the user.
void TestWrenPlan::nearMissesChangeNothing_data()
{
    // The replies spoil the tag with a single space, after the bracket or inside the kind. The
    // last has no claim beside it, so hiding the broken tag cannot depend on finding one.
    QTest::addColumn<QString>("reply");
    QTest::newRow("a space after the bracket") << u"Done. [ DELETE_TASK: Pay VAT Q2]"_s;
    QTest::newRow("a kind in pieces") << u"Removed it. [DELETE _TASK: Pay VAT Q2]"_s;
    QTest::newRow("no claim beside it") << u"Here it is: [ DELETE_TASK: Pay VAT Q2]"_s;
}

void TestWrenPlan::nearMissesChangeNothing()
{
    QFETCH(QString, reply);
    // The task named in the broken tags really exists, so reading them too generously would delete
    // it and show up in the final dump.
    FreelanceTask t;
    t.id = Uuid::random();
    t.title = u"Pay VAT Q2"_s;
    m_stores->tasks->addTask(t);
    const MacWrenActionRunner::Stores stores = m_stores->stores();
    const SendTimeRecords records = SendTimeRecords::of(stores);
    const WrenCalendar calendar(*m_stores->clock,
                                QLocale(QLocale::English, QLocale::UnitedKingdom));
    const MacWrenActionRunner::ReplyResult result = MacWrenActionRunner::applyReply(
        stores, records, WrenService::parseActions(reply, calendar), u"tidy up"_s, u"£"_s, calendar,
        MacWrenActionRunner::Consent::unlimited());
    // The exact wording is left open here. What must hold is that no piece of the tag is visible;
    // the text is printed when it fails, to show what leaked.
    QVERIFY2(!result.text.contains(u"TASK"_s), qPrintable(result.text));
    QVERIFY2(!result.text.contains(u'['), qPrintable(result.text));
    QVERIFY(!result.text.trimmed().isEmpty());
    // The comparison is case-sensitive, so it looks for the claims as the rows spell them, "Done"
    // and "Removed".
    QVERIFY(!result.text.contains(u"Done"_s) && !result.text.contains(u"Removed"_s));
    // Whatever remains of the model's words, the account has to close the text, so the user still
    // learns what happened.
    QVERIFY(result.text.endsWith(result.account));
    QCOMPARE(m_stores->state(u"tasks"_s), QStringList{open(u"Pay VAT Q2"_s)} + seededTasks);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it; without that include its meta-object code would be missing at link time.
WORKLOOM_TEST_GUILESS_MAIN(TestWrenPlan)
#include "tst_wrenplan.moc"
