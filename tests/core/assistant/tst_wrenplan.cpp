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

QString call(const QString& name, const QString& arguments, const QString& message)
{
    return uR"({"type":"function_call","message":")"_s + message + uR"(","calls":[{"name":")"_s
           + name + uR"(","arguments":)"_s + arguments + u"}]}";
}

const QStringList seededTasks{
    u"Call Acme|open|due=-|time=-|project=-|client=-"_s,
    u"Send deck|done@2025-02-01T09:00:00Z|due=-|time=-|project=-|client=-"_s,
    u"Write proposal|open|due=-|time=-|project=-|client=-"_s,
};

QString open(const QString& title)
{
    return title + u"|open|due=-|time=-|project=-|client=-"_s;
}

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
    void init();
    void cleanup();
    void replies_data();
    void replies();

private:
    std::optional<FreelanceTask> task(const QString& title) const;
    std::unique_ptr<RunnerStores> m_stores;
};

void TestWrenPlan::init()
{
    m_stores = std::make_unique<RunnerStores>();
    QVERIFY(m_stores->open());
}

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
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("reply");
    // What the user does while the reply is on its way: "rename A=B", "delete A", "add A".
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QString>("shown");

    const QStringList vat{u"Pay VAT Q2"_s, u"Pay VAT"_s};

    QTest::newRow("the same deletion twice deletes one record")
        << vat << u"Gone. [DELETE_TASK: Pay VAT] [DELETE_TASK: Pay VAT]"_s << QString()
        << u"tasks"_s << (QStringList{open(u"Pay VAT Q2"_s)} + seededTasks)
        << u"Gone.\n\nDeleted the task \"Pay VAT\"."_s;
    QTest::newRow("renamed meanwhile: the record named at Send, not its twin")
        << vat << u"[COMPLETE_TASK: Pay VAT]"_s << u"rename Pay VAT=Pay tax"_s << u"tasks"_s
        << (QStringList{u"Pay tax|done@2025-03-04T10:00:00Z|due=-|time=-|project=-|client=-"_s,
                        open(u"Pay VAT Q2"_s)}
            + seededTasks)
        << u"Marked \"Pay tax\" as done."_s;
    QTest::newRow("deleted meanwhile: nothing, and no twin")
        << vat << u"Deleted. [DELETE_TASK: Pay VAT]"_s << u"delete Pay VAT"_s << u"tasks"_s
        << (QStringList{open(u"Pay VAT Q2"_s)} + seededTasks)
        << u"I can't find the task \"Pay VAT\" any more, so I haven't deleted anything."_s;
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
    QTest::newRow("made meanwhile: not a record the reply can name")
        << QStringList() << u"Done. [DELETE_TASK: Pay VAT]"_s << u"add Pay VAT"_s << u"tasks"_s
        << (QStringList{open(u"Pay VAT"_s)} + seededTasks)
        << u"I couldn't find a task called \"Pay VAT\", so I haven't deleted anything."_s;

    // A task that arrives meanwhile (a sync) is no card of this reply.
    QTest::newRow("a task synced in is not shown as made")
        << QStringList() << u"Sure, on it."_s << u"add Synced"_s << u"tasks"_s
        << (QStringList{open(u"Synced"_s)} + seededTasks) << u"Sure, on it."_s;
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
    QTest::newRow("an amount the parser drops")
        << QStringList()
        << call(u"update_invoice"_s, uR"({"identifier":"12","newAmount":"-5"})"_s,
                u"Invoice 12 now asks for -£5."_s)
        << QString() << u"invoices"_s << seededInvoices
        << u"I couldn't do part of what you asked, so I haven't changed anything for it."_s;
    QTest::newRow("unknown tags")
        << QStringList()
        << u"Logged. [CREATE_EXPENSE: Train | 40] [CREATE_EVENT: Demo | friday] [LOG_TIME: "
           u"Acme | 2h] [CREATE_RECURRING: Acme | 100 | monthly] [DELETE_CLIENT: Acme Studio]"_s
        << QString() << u"clients"_s << QStringList{u"Acme Studio|||"_s, u"Bolt Ltd|||"_s}
        << u"I couldn't do part of what you asked, so I haven't changed anything for it."_s;
    QTest::newRow("a change beside an unknown tag: only the change is told")
        << QStringList() << u"All done! [DELETE_TASK: Call Acme] [ADD_EXPENSE: Train | 40]"_s
        << QString() << u"tasks"_s << seededTasks.mid(1)
        << u"Deleted the task \"Call Acme\".\nI couldn't do part of what you asked, so I haven't "
           u"changed anything for it."_s;
    QTest::newRow("a client that exists already")
        << QStringList() << u"Added Acme. [CREATE_CLIENT: acme studio]"_s << QString()
        << u"clients"_s << QStringList{u"Acme Studio|||"_s, u"Bolt Ltd|||"_s}
        << u"You already have a client called acme studio, so I haven't added another."_s;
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
    QTest::newRow("re-pricing a paid invoice")
        << QStringList()
        << call(u"update_invoice"_s, uR"({"identifier":"INV-003","newAmount":"50"})"_s,
                u"Now £50."_s)
        << QString() << u"invoices"_s << seededInvoices
        << u"INV-003 is already paid, so I haven't changed anything."_s;
    QTest::newRow("deleting a paid invoice")
        << QStringList() << call(u"delete_invoice"_s, uR"({"identifier":"#3"})"_s, u"Gone."_s)
        << QString() << u"invoices"_s << seededInvoices
        << u"INV-003 is already paid, so I haven't deleted anything."_s;

    QTest::newRow("a document update without a body")
        << QStringList() << u"Updated. [UPDATE_DOC: Brand Notes]"_s << QString() << u"documents"_s
        << QStringList{u"Brand Notes|Doc|preview=0:|client=-|project=-"_s}
        << u"I didn't get the new text for \"Brand Notes\", so I haven't changed it."_s;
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

    for (const QString& title : added) {
        FreelanceTask t;
        t.id = Uuid::random();
        t.title = title;
        m_stores->tasks->addTask(t);
    }
    const MacWrenActionRunner::Stores stores = m_stores->stores();
    const SendTimeRecords records = SendTimeRecords::of(stores);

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
        t->completedAt = RunnerStores::seededAt;
        m_stores->tasks->updateTask(*t);
    } else if (verb == u"add") {
        FreelanceTask t;
        t.id = Uuid::random();
        t.title = subject;
        m_stores->tasks->addTask(t);
    }

    const WrenCalendar calendar(*m_stores->clock,
                                QLocale(QLocale::English, QLocale::UnitedKingdom));
    const WrenService::WrenResponse response = WrenService::parseActions(reply, calendar);
    const MacWrenActionRunner::ReplyResult result =
        MacWrenActionRunner::applyReply(stores, records, response, u"tidy up"_s, u"£"_s, calendar);
    QCOMPARE(result.text, shown);
    QVERIFY(!result.artifact);
    QCOMPARE(m_stores->state(probe), state);
}

WORKLOOM_TEST_GUILESS_MAIN(TestWrenPlan)
#include "tst_wrenplan.moc"
