/*
 * Runs text lookups of tasks, invoices, projects, clients and documents through
 * MacWrenActionRunner and checks both the message shown and the records left behind. Data
 * functions build rows of actions and expected results. For lookupRule and equalNames, init opens
 * and seeds real stores, shownAfter executes the one action against them, and the stores' state is
 * then compared as lists of text lines. The other three tests call the lookup functions directly
 * on values built in memory. The expected lists depend on the order in which init and
 * seedLookalikes add records, so a change to the seeding moves the row numbers used here.
 */
#include "RunnerStores.h"
#include "TestMain.h"
#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"
#include "chat/MacWrenRecordLookup.h"
#include "models/Uuid.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using WrenService::WrenAction;

// Lets a WrenAction be held in a QVariant, which is how addColumn and QFETCH carry it from a data
// row to its test. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(WrenService::WrenAction)

namespace {

// Takes the payload type itself, so a row can pass any one action struct, such as DeleteTask, and
// have it converted on the way in.
WrenAction lookupAction(WrenAction::Payload payload)
{
    return WrenAction{std::move(payload)};
}

} // namespace

// Which record an action's text names, against real stores.
class TestWrenLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row, not once per function, so a row that
    // deletes or pays something can't affect the next. The _data functions run before init, while
    // m_stores is still null, so rows may use static RunnerStores values but not the stores.
    void init();
    void cleanup();
    void lookupRule_data();
    void lookupRule();
    void equalNames_data();
    void equalNames();
    void nameForm_data();
    void nameForm();
    void invoiceNames_data();
    void invoiceNames();
    void inertFormIsTheFormSent_data();
    void inertFormIsTheFormSent();

private:
    // What the chat shows after the batch runs.
    QString shownAfter(const WrenAction& action) const;
    // Must run after open, since it adds to the stores that open has made ready.
    void seedLookalikes();

    // Set from init to cleanup and null otherwise. shownAfter is const yet can change the records,
    // because the constness of a unique_ptr doesn't extend to what it points to.
    std::unique_ptr<RunnerStores> m_stores;
};

void TestWrenLookup::init()
{
    // A failure in here, or in seedLookalikes, makes Qt Test skip the row's test function, so no
    // lookup is judged against half-filled stores.
    m_stores = std::make_unique<RunnerStores>();
    QVERIFY(m_stores->open());
    seedLookalikes();
}

void TestWrenLookup::cleanup()
{
    m_stores.reset();
}

// Records whose names contain one another, beside those above, each added so that a
// mere containing match comes before the exact one in its list.
void TestWrenLookup::seedLookalikes()
{
    // The task list shows the newest first, so adding "Report" first puts it third, behind "Report
    // draft" and "Report final". A lookup that took the first containing title would then pick the
    // wrong one.
    for (const QString& title : {u"Report"_s, u"Report final"_s, u"Report draft"_s}) {
        FreelanceTask task;
        task.id = Uuid::random();
        task.title = title;
        m_stores->tasks->addTask(task);
    }
    // The number 412 contains both 12 and 41. It tests that "12" reaches invoice 12 and that "41",
    // which no invoice has, finds nothing.
    Invoice invoice;
    invoice.id = Uuid::random();
    invoice.invoiceNumber = 412;
    invoice.clientName = u"Cobalt"_s;
    invoice.lineItems = {InvoiceLineItem{Uuid::random(), u"Work"_s, 50}};
    invoice.status = Invoice::InvoiceStatus::draft;
    invoice.date = RunnerStores::seededAt;
    invoice.dueDate = RunnerStores::now;
    QVERIFY(m_stores->invoices->addInvoice(invoice));
    // Contains the seeded project name " Brand Refresh " and is listed before it, as the expected
    // project list in lookupRule_data shows.
    m_stores->projects->addProject(Project{Uuid::random(), u"Brand Refresh Video"_s, std::nullopt});
    Client client;
    client.id = Uuid::random();
    client.name = u"Acme Ltd"_s;
    QVERIFY(m_stores->clients->addClient(client));
    // "Meeting notes" is added last so that it is listed ahead of "Notes", the exact match.
    for (const QString& title : {u"Notes"_s, u"Meeting notes"_s}) {
        StudioDocument document;
        document.id = Uuid::random();
        document.title = title;
        document.createdAt = RunnerStores::seededAt;
        document.updatedAt = RunnerStores::seededAt;
        m_stores->documents->addDocument(document);
    }
}

QString TestWrenLookup::shownAfter(const WrenAction& action) const
{
    // The locale is fixed so that the expected texts don't depend on the settings of the machine
    // running the test, and the clock comes from the stores so that "now" is the same on each run.
    const WrenCalendar calendar(*m_stores->clock,
                                QLocale(QLocale::English, QLocale::UnitedKingdom));
    // Holds the five stores of this row, so what the action changes is what state() reports
    // afterwards.
    const MacWrenActionRunner::Stores stores{*m_stores->tasks, *m_stores->invoices,
                                             *m_stores->clients, *m_stores->projects,
                                             *m_stores->documents};
    // Built from the stores before the batch runs, so the plan starts from the records as they
    // were before the action touched them.
    MacWrenActionRunner::Plan plan(MacWrenActionRunner::SendTimeRecords::of(stores));
    // The lambda captures the stores, plan and calendar by reference, which is sound because they
    // outlive the call to executeBatch.
    const MacWrenActionRunner::BatchOutcome outcome =
        MacWrenActionRunner::executeBatch({action}, [&](const WrenAction& one) {
            return MacWrenActionRunner::execute(one, QString(), stores, plan, calendar);
        });
    // The order decides which text wins: an artifact's confirmation comes first, then the failed
    // creation's text, and otherwise the changes joined by blanks. With a single change the join
    // adds nothing, so a row's expected text is that message alone.
    if (outcome.artifact)
        return outcome.artifact->confirmation(u"£"_s, calendar.locale());
    if (outcome.creationFailed)
        return MacWrenActionRunner::creationFailedText(outcome.changes);
    return outcome.changes.join(u' ');
}

// An exact name or number wins over names that hold the text as whole words; a deletion or a
// payment whose text several records hold, none exactly, changes nothing and names them; a part
// of a word is no name.
void TestWrenLookup::lookupRule_data()
{
    QTest::addColumn<WrenAction>("action");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QStringList>("expectedState");
    QTest::addColumn<QString>("expectedText");

    // A QString, not a builder that would refer to the argument once it is gone.
    const auto open = [](const QString& title) -> QString {
        return title + u"|open|due=-|time=-|project=-|client=-"_s;
    };
    // The done time is the same instant that the "update task" row below passes as
    // RunnerStores::now and expects back as a due date.
    const QString done = u"|done@2025-03-04T10:00:00Z|due=-|time=-|project=-|client=-"_s;
    // Listed in the store's order, newest first, because the comparison is by position. Rows below
    // refer to these positions from zero: 0 is "Report draft", 2 is "Report" and 5 is "Write
    // proposal".
    const QStringList tasks{
        open(u"Report draft"_s),
        open(u"Report final"_s),
        open(u"Report"_s),
        open(u"Call Acme"_s),
        u"Send deck|done@2025-02-01T09:00:00Z|due=-|time=-|project=-|client=-"_s,
        open(u"Write proposal"_s)};
    // The list is taken by value, so removing a line leaves the shared expectation intact for the
    // rows that follow.
    const auto without = [](QStringList lines, qsizetype row) {
        lines.removeAt(row);
        return lines;
    };
    const auto with = [](QStringList lines, qsizetype row, const QString& line) {
        lines[row] = line;
        return lines;
    };
    // Ends the message of each ambiguous deletion below, after the sentence that names the
    // candidates.
    const QString nothingDeleted = u"I haven't deleted anything; tell me which one you mean."_s;

    // The blanks and capitals of " REPORT " don't matter for the match, and the confirmation
    // quotes the stored title, not the text given.
    QTest::newRow("delete task: the exact title wins over titles containing it")
        << lookupAction(WrenAction::DeleteTask{u" REPORT "_s}) << u"tasks"_s << without(tasks, 2)
        << u"Deleted the task \"Report\"."_s;
    // Several titles holding the text as whole words are asked about in tst_wrennames.
    QTest::newRow("delete task: part of a word that three titles start with finds nothing")
        << lookupAction(WrenAction::DeleteTask{u"repo"_s}) << u"tasks"_s << tasks
        << u"I couldn't find a task called \"repo\", so I haven't deleted anything."_s;
    // Guards against plain substring matching, under which "e" would hit all six titles and give a
    // question instead of "couldn't find".
    QTest::newRow("delete task: a letter every title holds finds nothing")
        << lookupAction(WrenAction::DeleteTask{u"e"_s}) << u"tasks"_s << tasks
        << u"I couldn't find a task called \"e\", so I haven't deleted anything."_s;
    // No title equals "draft", and just one holds it as a whole word, so the lookup settles on row
    // 0 without asking.
    QTest::newRow("delete task: one containing title is enough")
        << lookupAction(WrenAction::DeleteTask{u"draft"_s}) << u"tasks"_s << without(tasks, 0)
        << u"Deleted the task \"Report draft\"."_s;
    QTest::newRow("complete task: the exact title wins")
        << lookupAction(WrenAction::CompleteTask{u"report"_s}) << u"tasks"_s
        << with(tasks, 2, u"Report"_s + done) << u"Marked \"Report\" as done."_s;
    const QString nothingChanged = u"I haven't changed anything; tell me which one you mean."_s;
    // Completing and updating speak of "an open task", while deleting speaks of "a task", so the
    // two messages can't share one string.
    const QString noRepo =
        u"I couldn't find an open task called \"repo\", so I haven't changed anything."_s;
    QTest::newRow("complete task: part of a word finds nothing")
        << lookupAction(WrenAction::CompleteTask{u"repo"_s}) << u"tasks"_s << tasks << noRepo;
    QTest::newRow("update task: part of a word finds nothing")
        << lookupAction(WrenAction::UpdateTask{u"repo"_s, RunnerStores::now, std::nullopt})
        << u"tasks"_s << tasks << noRepo;
    // The new due date appears in row 5 and the rest of that line stays as it was, which shows
    // that the absent third value changes nothing else.
    QTest::newRow("update task: one containing title")
        << lookupAction(WrenAction::UpdateTask{u"proposal"_s, RunnerStores::now, std::nullopt})
        << u"tasks"_s
        << with(tasks, 5,
                u"Write proposal|open|due=2025-03-04T10:00:00Z|time=-|project=-|client=-"_s)
        << u"Rescheduled \"Write proposal\"."_s;
    QTest::newRow("complete task: none found")
        << lookupAction(WrenAction::CompleteTask{u"four"_s}) << u"tasks"_s << tasks
        << u"I couldn't find an open task called \"four\", so I haven't changed anything."_s;
    // The message quotes the text without its outer blanks: " four " is shown as "four".
    QTest::newRow("delete task: none found")
        << lookupAction(WrenAction::DeleteTask{u" four "_s}) << u"tasks"_s << tasks
        << u"I couldn't find a task called \"four\", so I haven't deleted anything."_s;

    // Invoice 412 is first and 112 last, and both contain the digits 12. Positions are used below:
    // 0 is #412 and 1 is #12.
    const QStringList invoices{
        u"#412|Cobalt|Draft|50.00|paid=-|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s,
        u"#12|Acme Studio|Sent|500.00|paid=-|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s,
        u"#3|Bolt Ltd|Paid|200.00|paid=2025-02-01T09:00:00Z|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s,
        u"#112|Bolt Ltd|Draft|100.00|paid=-|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s,
    };
    // Paying changes two fields of the line, the status and the paid date, and leaves the amount
    // and due date alone.
    const QStringList paid12 = with(
        invoices, 1,
        u"#12|Acme Studio|Paid|500.00|paid=2025-03-04T10:00:00Z|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s);
    QTest::newRow("mark paid: invoice 12, not one whose number contains 12")
        << lookupAction(WrenAction::MarkInvoicePaid{u"12"_s}) << u"invoices"_s << paid12
        << u"Marked invoice INV-012 as paid."_s;
    // The text is read as the number 12, and the message writes it back padded to three digits, as
    // INV-012.
    QTest::newRow("mark paid: INV- and leading zeros")
        << lookupAction(WrenAction::MarkInvoicePaid{u"INV-012"_s}) << u"invoices"_s << paid12
        << u"Marked invoice INV-012 as paid."_s;
    // The %1 is filled by each row with the identifier exactly as it was spelled, prefixes and
    // inner blanks included.
    const QString no41 =
        u"I couldn't find an invoice matching \"%1\", so I haven't marked anything as paid."_s;
    QTest::newRow("mark paid: a number names only its own invoice")
        << lookupAction(WrenAction::MarkInvoicePaid{u"41"_s}) << u"invoices"_s << invoices
        << no41.arg(u"41"_s);
    // However the number is spelled, it goes by the number alone.
    for (const QString& spelling :
         {u"# 12"_s, u"INV- 12"_s, u"##12"_s, u"INV-INV-12"_s, u"#INV-#12"_s, u" inv-#0012 "_s}) {
        // addRow takes a printf-style format, so the QString has to be turned into a C string. The
        // last spelling, " inv-#0012 ", combines lower case, two prefixes, leading zeros and outer
        // blanks.
        QTest::addRow("mark paid: %s is invoice 12", qPrintable(spelling))
            << lookupAction(WrenAction::MarkInvoicePaid{spelling}) << u"invoices"_s << paid12
            << u"Marked invoice INV-012 as paid."_s;
    }
    for (const QString& spelling :
         {u"# 41"_s, u"INV- 41"_s, u"##41"_s, u"INV-INV-41"_s, u"#INV-#41"_s}) {
        // The same kinds of spelling with 41: once the prefixes are read, the number must equal an
        // invoice's in full, so 412 is not reached through its first two digits.
        QTest::addRow("mark paid: %s is no invoice 412", qPrintable(spelling))
            << lookupAction(WrenAction::MarkInvoicePaid{spelling}) << u"invoices"_s << invoices
            << no41.arg(spelling);
        QTest::addRow("delete invoice: %s is no invoice 412", qPrintable(spelling))
            << lookupAction(WrenAction::DeleteInvoice{spelling}) << u"invoices"_s << invoices
            << u"I couldn't find an invoice matching \"%1\", so I haven't deleted anything."_s.arg(
                   spelling);
    }
    // The digits begin with 412 but make a number far too large for an int. It must be neither cut
    // short nor wrapped round into a real invoice number.
    QTest::newRow("mark paid: more digits than any number finds nothing")
        << lookupAction(WrenAction::MarkInvoicePaid{u"#41200000000000000000000"_s}) << u"invoices"_s
        << invoices << no41.arg(u"#41200000000000000000000"_s);
    // The state must stay identical, which includes the paid date of 1 February: paying again
    // doesn't move it to the current time.
    QTest::newRow("mark paid: an invoice already paid")
        << lookupAction(WrenAction::MarkInvoicePaid{u"INV-003"_s}) << u"invoices"_s << invoices
        << u"INV-003 is already paid."_s;
    // A paid invoice is never re-priced or sent again because its client's name contains the
    // text.
    const QString twoBolts = u"More than one invoice matches \"Bolt\": INV-003 (Bolt Ltd) and "
                             u"INV-112 (Bolt Ltd). "_s;
    QTest::newRow("mark sent: a client with two invoices changes nothing")
        << lookupAction(WrenAction::MarkInvoiceSent{u"Bolt"_s}) << u"invoices"_s << invoices
        << twoBolts + nothingChanged;
    // Had either invoice been picked, its amount would show as 999.00 in the state. The first in
    // the list is INV-003, which is already paid.
    QTest::newRow("update invoice: a client with two invoices changes nothing")
        << lookupAction(WrenAction::UpdateInvoice{u"Bolt"_s, 999.0, std::nullopt, std::nullopt})
        << u"invoices"_s << invoices << twoBolts + nothingChanged;
    QTest::newRow("update invoice: a number no invoice has")
        << lookupAction(WrenAction::UpdateInvoice{u"# 41"_s, 999.0, std::nullopt, std::nullopt})
        << u"invoices"_s << invoices
        << u"I couldn't find an invoice matching \"# 41\", so I haven't changed anything."_s;
    QTest::newRow("mark paid: a letter three clients' names hold finds nothing")
        << lookupAction(WrenAction::MarkInvoicePaid{u"l"_s}) << u"invoices"_s << invoices
        << u"I couldn't find an invoice matching \"l\", so I haven't marked anything as paid."_s;
    // The question quotes the text as typed, "bolt", while the candidates carry their stored
    // names. A payment also has its own closing sentence, unlike the other changes.
    QTest::newRow("mark paid: a client with two invoices changes nothing")
        << lookupAction(WrenAction::MarkInvoicePaid{u"bolt"_s}) << u"invoices"_s << invoices
        << u"More than one invoice matches \"bolt\": INV-003 (Bolt Ltd) and INV-112 (Bolt Ltd). "
           u"I haven't marked anything as paid; tell me which one you mean."_s;
    QTest::newRow("delete invoice: # and the number")
        << lookupAction(WrenAction::DeleteInvoice{u"#412"_s}) << u"invoices"_s
        << without(invoices, 0) << u"Deleted invoice INV-412."_s;
    QTest::newRow("delete invoice: a client with two invoices changes nothing")
        << lookupAction(WrenAction::DeleteInvoice{u"Bolt"_s}) << u"invoices"_s << invoices
        << u"More than one invoice matches \"Bolt\": INV-003 (Bolt Ltd) and INV-112 (Bolt Ltd). "_s
               + nothingDeleted;

    // The third name is stored with blanks round it, which is what the next row relies on.
    const QStringList projects{u"Brand Refresh Video"_s, u"Website Redesign"_s,
                               u" Brand Refresh "_s};
    // The text equals the third name once trimmed and is merely contained in the first. The
    // confirmation prints the stored name with its blanks, hence the double space and the blank
    // before the full stop.
    QTest::newRow("delete project: the name equal once trimmed")
        << lookupAction(WrenAction::DeleteProject{u"brand refresh"_s}) << u"projects"_s
        << without(projects, 2) << u"Deleted the project  Brand Refresh ."_s;
    // All but "Website Redesign" hold "brand" as a whole word. Here the candidates are listed
    // trimmed, unlike in the confirmation above.
    QTest::newRow("delete project: several containing names change nothing")
        << lookupAction(WrenAction::DeleteProject{u"brand"_s}) << u"projects"_s << projects
        << u"More than one project matches \"brand\": Brand Refresh Video and Brand Refresh. "_s
               + nothingDeleted;

    const QStringList clients{u"Acme Ltd|||"_s, u"Acme Studio|||"_s, u"Bolt Ltd|||"_s};
    QTest::newRow("delete client: several containing names change nothing")
        << lookupAction(WrenAction::DeleteClient{u"acme"_s}) << u"clients"_s << clients
        << u"More than one client matches \"acme\": Acme Ltd and Acme Studio. "_s + nothingDeleted;
    QTest::newRow("delete client: the exact name among containing ones")
        << lookupAction(WrenAction::DeleteClient{u"acme ltd"_s}) << u"clients"_s
        << without(clients, 0) << u"Deleted the client Acme Ltd."_s;

    const QStringList documents{u"Meeting notes|Doc|preview=0:|client=-|project=-"_s,
                                u"Notes|Doc|preview=0:|client=-|project=-"_s,
                                u"Brand Notes|Doc|preview=0:|client=-|project=-"_s};
    // All three titles hold the word "notes", and the exact one sits between the other two, so
    // taking either the first or the last match would fail.
    QTest::newRow("delete document: the exact title wins")
        << lookupAction(WrenAction::DeleteDocument{u"notes"_s}) << u"documents"_s
        << without(documents, 1) << u"Deleted the document \"Notes\"."_s;
    // The new content "Overwritten" would show up in the state if the part word "note" were
    // accepted for any of the titles.
    QTest::newRow("update document: part of a word three titles hold finds nothing")
        << lookupAction(WrenAction::UpdateDocument{u"note"_s, u"Overwritten"_s}) << u"documents"_s
        << documents
        << u"I couldn't find a document called \"note\", so I haven't changed anything."_s;
    QTest::newRow("delete document: part of a word three titles hold finds nothing")
        << lookupAction(WrenAction::DeleteDocument{u"note"_s}) << u"documents"_s << documents
        << u"I couldn't find a document called \"note\", so I haven't deleted anything."_s;
}

// Two records whose names are equal once trimmed and lower-cased are as ambiguous as two that
// contain the text: every changing action leaves both and names them.
void TestWrenLookup::equalNames_data()
{
    // The probe does two jobs in this test: it chooses which twin equalNames adds and which
    // store's state is compared. The columns are in another order than in lookupRule_data, and
    // each row must stream its values in this order.
    QTest::addColumn<QString>("probe");
    QTest::addColumn<WrenAction>("action");
    QTest::addColumn<QString>("expectedText");

    const QString deleted = u"I haven't deleted anything; tell me which one you mean."_s;
    const QString changed = u"I haven't changed anything; tell me which one you mean."_s;
    const QString paid = u"I haven't marked anything as paid; tell me which one you mean."_s;
    // The twin "report" comes first because it was added last. "Report final" and "Report draft"
    // are absent from the list, since names that merely contain the text drop out once exact ones
    // exist.
    const QString reports = u"More than one task matches \"Report\": \"report\" and "
                            u"\"Report\". "_s;
    QTest::newRow("delete task") << u"tasks"_s << lookupAction(WrenAction::DeleteTask{u"Report"_s})
                                 << reports + deleted;
    QTest::newRow("complete task")
        << u"tasks"_s << lookupAction(WrenAction::CompleteTask{u"Report"_s}) << reports + changed;
    QTest::newRow("update task") << u"tasks"_s
                                 << lookupAction(WrenAction::UpdateTask{
                                        u"Report"_s, RunnerStores::now, std::nullopt})
                                 << reports + changed;
    QTest::newRow("delete project")
        << u"projects"_s << lookupAction(WrenAction::DeleteProject{u"brand refresh video"_s})
        << u"More than one project matches \"brand refresh video\": BRAND REFRESH VIDEO and "
           u"Brand Refresh Video. "_s
               + deleted;
    QTest::newRow("rename project")
        << u"projects"_s
        << lookupAction(WrenAction::UpdateProject{u"brand refresh video"_s, u"Promo"_s})
        << u"More than one project matches \"brand refresh video\": BRAND REFRESH VIDEO and "
           u"Brand Refresh Video. "_s
               + changed;
    // Here the twin comes second, as it is made by renaming the last client rather than by adding
    // a new one.
    QTest::newRow("delete client")
        << u"clients"_s << lookupAction(WrenAction::DeleteClient{u"Acme Ltd"_s})
        << u"More than one client matches \"Acme Ltd\": Acme Ltd and acme ltd. "_s + deleted;
    QTest::newRow("update client")
        << u"clients"_s
        << lookupAction(WrenAction::UpdateClient{u"Acme Ltd"_s, u"new@acme.test"_s, {}, {}})
        << u"More than one client matches \"Acme Ltd\": Acme Ltd and acme ltd. "_s + changed;
    QTest::newRow("delete document")
        << u"documents"_s << lookupAction(WrenAction::DeleteDocument{u"Notes"_s})
        << u"More than one document matches \"Notes\": \"notes\" and \"Notes\". "_s + deleted;
    QTest::newRow("update document")
        << u"documents"_s << lookupAction(WrenAction::UpdateDocument{u"Notes"_s, u"New"_s})
        << u"More than one document matches \"Notes\": \"notes\" and \"Notes\". "_s + changed;
    // Both candidates read INV-412, so the client's name in brackets is what tells them apart.
    const QString twoNumbers =
        u"More than one invoice matches \"412\": INV-412 (Cobalt Two) and INV-412 (Cobalt). "_s;
    QTest::newRow("mark paid") << u"invoices"_s
                               << lookupAction(WrenAction::MarkInvoicePaid{u"412"_s})
                               << twoNumbers + paid;
    QTest::newRow("mark sent") << u"invoices"_s
                               << lookupAction(WrenAction::MarkInvoiceSent{u"412"_s})
                               << twoNumbers + changed;
    QTest::newRow("update invoice")
        << u"invoices"_s
        << lookupAction(WrenAction::UpdateInvoice{u"412"_s, 999.0, std::nullopt, std::nullopt})
        << twoNumbers + changed;
    QTest::newRow("delete invoice")
        << u"invoices"_s << lookupAction(WrenAction::DeleteInvoice{u"412"_s})
        << twoNumbers + deleted;
}

// Adds the twin in the test body and not in seedLookalikes, since a twin in the shared seed would
// make the exact-match rows of lookupRule ambiguous.
void TestWrenLookup::equalNames()
{
    QFETCH(QString, probe);
    QFETCH(WrenAction, action);
    QFETCH(QString, expectedText);
    // A twin of a seeded record, its name differing only in case; added last, so first in
    // lists that show the newest first.
    if (probe == u"tasks") {
        FreelanceTask task;
        task.id = Uuid::random();
        task.title = u"report"_s;
        m_stores->tasks->addTask(task);
    } else if (probe == u"projects") {
        m_stores->projects->addProject(
            Project{Uuid::random(), u"BRAND REFRESH VIDEO"_s, std::nullopt});
    } else if (probe == u"clients") {
        // A new client may not take a name already held; a rename, or a sync, can.
        Client client = m_stores->clients->clients().last();
        // Makes sure that the client about to be renamed is the expected one, so a change in the
        // seeding fails here and not in a puzzling message later.
        QCOMPARE(client.name, u"Bolt Ltd"_s);
        client.name = u"acme ltd"_s;
        m_stores->clients->updateClient(client);
    } else if (probe == u"documents") {
        StudioDocument document;
        document.id = Uuid::random();
        document.title = u"notes"_s;
        document.createdAt = RunnerStores::seededAt;
        document.updatedAt = RunnerStores::seededAt;
        m_stores->documents->addDocument(document);
    } else {
        // Two invoices can share a number when both came from the backend.
        Invoice invoice = m_stores->invoices->invoices().first();
        QCOMPARE(invoice.invoiceNumber, 412);
        // Without a new id the copy would stand for the same record as the original. The number is
        // kept, which is what makes the two twins.
        invoice.id = Uuid::random();
        invoice.clientName = u"Cobalt Two"_s;
        QVERIFY(m_stores->invoices->applyGeneratedRemoteInvoice(invoice));
    }
    // Taken after the twin is added and before the action runs, so any difference found below
    // comes from the action itself.
    const QStringList before = m_stores->state(probe);
    QCOMPARE(shownAfter(action), expectedText);
    QCOMPARE(m_stores->state(probe), before);
}

void TestWrenLookup::lookupRule()
{
    QFETCH(WrenAction, action);
    QFETCH(QString, probe);
    QFETCH(QStringList, expectedState);
    QFETCH(QString, expectedText);
    // shownAfter is what executes the action, so it has to come before the state is read. If the
    // text differs, QCOMPARE returns at once and the state isn't compared.
    QCOMPARE(shownAfter(action), expectedText);
    QCOMPARE(m_stores->state(probe), expectedState);
}

// Names are compared in one form: what a lookup over these names finds, "=" for the names equal
// to the text, "~" for those that contain it.
void TestWrenLookup::nameForm_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The same visible word in two encodings: one code point for the accented letter here, and a
    // plain "e" followed by a combining accent in nfd.
    const QString nfc = u"Caf\u00E9"_s;
    const QString nfd = u"Cafe\u0301"_s;
    QTest::newRow("composed and decomposed are twins") << QStringList{nfc, nfd} << nfc << "=0,1";
    QTest::newRow("either spelling finds both") << QStringList{nfc, nfd} << nfd << "=0,1";
    QTest::newRow("a no-break space is a space")
        << QStringList{u"Pay VAT"_s, u"Pay\u00A0VAT"_s} << "pay vat"
        << "=0,1";
    QTest::newRow("a zero-width space is nothing")
        << QStringList{u"Pay VAT"_s, u"Pay V\u200BAT"_s} << "Pay VAT"
        << "=0,1";
    // Outer blanks go, and an inner run of blanks, tab and line break counts as one space, as does
    // the line separator in the text. Both sides become "pay vat".
    QTest::newRow("runs of blanks and line breaks")
        << QStringList{u" Pay \t\n VAT "_s} << u"pay\u2028vat"_s << "=0";
    QTest::newRow("containing, in the same form")
        << QStringList{nfd + u" menu"_s, u"Menu"_s} << nfc << "~0";
    QTest::newRow("a zero-width space in the text")
        << QStringList{u"Pay VAT Q2"_s} << u"pay v\u200Bat"_s << "~0";
    // The curly quotes round the text are disregarded, so it equals the second name. "Report"
    // isn't found, because a name must contain the text and not the other way round.
    QTest::newRow("quoted as Wren lists it")
        << QStringList{u"Report"_s, u"Report draft"_s} << u"\u201CReport draft\u201D"_s << "=1";
    // The quotes count when a name really has them: the quoted name alone is found, although
    // "Report" would equal the text without its quotes.
    QTest::newRow("a name that has the quotes")
        << QStringList{u"\"Report\""_s, u"Report"_s} << "\"report\""
        << "=0";
    // Nothing is left of this text once the format characters are dropped. An empty text must find
    // nothing, although every string contains the empty one.
    QTest::newRow("format characters only") << QStringList{u"Report"_s} << u"\u200B\u00AD"_s << "-";
}

void TestWrenLookup::nameForm()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The last argument tells the lookup how to get a name from an item; the items are the names
    // themselves, so it returns its argument.
    const MacWrenActionRunner::Lookup<QString> found =
        MacWrenActionRunner::lookUpByName(names, text, [](const QString& name) { return name; });
    QStringList rows;
    // indexOf gives the first equal string, so the names within a row must differ as QStrings. The
    // composed and decomposed spellings do, since QString compares code units without normalising.
    for (const QString& name : found.matches())
        rows.append(QString::number(names.indexOf(name)));
    // Builds the compact form of the rows: matches at 0 and 1 with exact hits give "=0,1", one
    // containing match at 0 gives "~0", and no match gives "-".
    const QString got =
        rows.isEmpty() ? u"-"_s : (found.exact.isEmpty() ? u"~"_s : u"="_s) + rows.join(u',');
    QCOMPARE(got, expected);
    QCOMPARE(found.isAmbiguous(), rows.size() > 1);
}

// A number is read only where the whole identifier spells one; nothing is taken out of a name.
void TestWrenLookup::invoiceNames_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("expected");

    // The "#9" inside the name is neither read as invoice 9 nor removed, so the text equals the
    // client of 509 and doesn't reach "Studio 9 Ltd".
    QTest::newRow("# inside a client's name") << "Studio #9"
                                              << "509";
    QTest::newRow("the name without its #") << "studio 9"
                                            << "502";
    QTest::newRow("C# Guild") << "c# guild"
                              << "88";
    QTest::newRow("INV- leading a client's name") << "INV-Tech"
                                                  << "90";
    // "INV-Tech" holds "tech" as a word of its own after the hyphen, while in "Fintech Ltd" it is
    // only the end of a word.
    QTest::newRow("Tech, a whole word of one name only") << "tech"
                                                         << "90";
    QTest::newRow("# after the digits") << "12#"
                                        << "-";
    // The digits on either side of the inner # must not be joined into 12, which is an invoice in
    // the list.
    QTest::newRow("# between the digits") << "#1#2"
                                          << "-";
    QTest::newRow("no. and the number") << "no. 12"
                                        << "12";
    QTest::newRow("No. with no blank") << "No.12"
                                       << "12";
    QTest::newRow("# and a blank") << "# 12"
                                   << "12";
    QTest::newRow("no-break space and leading zeros") << u"INV-\u00A0012"_s << "12";
    // This is the form in which an ambiguous lookup lists its candidates, so the answer to that
    // question can be given back as it stands. It picks one of the two Bolt Ltd invoices.
    QTest::newRow("the label Wren lists") << "INV-112 (Bolt Ltd)"
                                          << "112";
    QTest::newRow("the label in another case and spacing")
        << u"inv-112  (BOLT\u00A0LTD)"_s << "112";
    // Number and client must agree. Invoice 112 belongs to Bolt Ltd and Acme has invoice 12, so
    // neither is found.
    QTest::newRow("a label whose client is not the invoice's") << "INV-112 (Acme)"
                                                               << "-";
    QTest::newRow("a client's equal name over names containing it") << "Bolt"
                                                                    << "7";
    // The matches keep the order of the list given, where 112 stands before 3; they aren't sorted
    // by number.
    QTest::newRow("a client with two invoices") << "bolt ltd"
                                                << "112,3";
}

void TestWrenLookup::invoiceNames()
{
    QFETCH(QString, identifier);
    QFETCH(QString, expected);
    QList<Invoice> invoices;
    // A list of its own, apart from the seeded stores, so that the awkward client names don't
    // disturb other tests. The order matters to the row that expects "112,3".
    for (const auto& [number, client] : QList<std::pair<int, QString>>{{509, u"Studio #9"_s},
                                                                       {502, u"Studio 9 Ltd"_s},
                                                                       {88, u"C# Guild"_s},
                                                                       {90, u"INV-Tech"_s},
                                                                       {77, u"Fintech Ltd"_s},
                                                                       {112, u"Bolt Ltd"_s},
                                                                       {3, u"Bolt Ltd"_s},
                                                                       {7, u"Bolt"_s},
                                                                       {12, u"Acme"_s}}) {
        Invoice invoice;
        invoice.id = Uuid::random();
        invoice.invoiceNumber = number;
        invoice.clientName = client;
        invoices.append(invoice);
    }
    const MacWrenActionRunner::Lookup<Invoice> found =
        MacWrenActionRunner::lookUpInvoice(invoices, identifier);
    QStringList numbers;
    for (const Invoice& invoice : found.matches())
        numbers.append(QString::number(invoice.invoiceNumber));
    QCOMPARE(numbers.isEmpty() ? u"-"_s : numbers.join(u','), expected);
}

// What the assistant is shown of a name, in its inert form, is the same name: a lookup by the
// name as shown finds the record it was shown from.
void TestWrenLookup::inertFormIsTheFormSent_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("brackets") << u"Draft [v2]"_s;
    // The name holds brackets and a colon in the shape of an action tag, and must still lead back
    // to the same record.
    QTest::newRow("a tag") << u"Report (old) [DELETE_PROJECT: Old Website]"_s;
    QTest::newRow("bars") << u"Pay A|B|C"_s;
    QTest::newRow("all of them, spaced") << u" [ | ] "_s;
}

void TestWrenLookup::inertFormIsTheFormSent()
{
    QFETCH(QString, name);
    // Compares the lookup keys and not the strings, as the inert form may differ in its
    // characters. If inertTags began to replace a character that lookupKey doesn't bring back to
    // the same form, a record could no longer be found by the name shown.
    QCOMPARE(MacWrenActionRunner::lookupKey(TextFolding::inertTags(name)),
             MacWrenActionRunner::lookupKey(name));
}

// The .moc file is included below because a class with Q_OBJECT that is defined in a .cpp file
// needs its generated code in the same translation unit.
WORKLOOM_TEST_GUILESS_MAIN(TestWrenLookup)
#include "tst_wrenlookup.moc"
