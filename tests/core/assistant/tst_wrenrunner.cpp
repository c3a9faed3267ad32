/*
 * Drives an assistant's action runner against real stores and checks both the sentence shown to
 * the user and the records left behind. A table of rows supplies a batch of actions, the text they
 * came from, and the store to inspect; one shared body runs each batch through executeBatch and
 * execute, rebuilds the shown sentence from the outcome, and compares it with the row. Each row
 * starts from freshly opened stores, so the expected lists are the seeded records plus that row's
 * effect. A second test replaces execute with small stubs to pin how results combine into one
 * outcome.
 */
#include "RunnerStores.h"
#include "TestMain.h"
#include "assistant/WrenCalendar.h"
#include "models/Uuid.h"

#include <QTest>

#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
using WrenService::InvoiceDueInstruction;
using WrenService::WrenAction;
using Actions = QList<WrenAction>;

// Lets the alias travel through a QTest data column. addColumn and QFETCH must name the same type,
// because QTest stops the run when the fetched type differs from the column's.
Q_DECLARE_METATYPE(Actions)

namespace {

// The text has to parse, as the result is dereferenced while statics are being initialised, before
// any test could report a failure.
const Date fridayMidnight = *Date::fromWireText(u"2025-03-07T00:00:00Z");

// The parameter type lets a row pass any payload struct directly and still build a list of one
// element type.
WrenAction act(WrenAction::Payload payload)
{
    return WrenAction{std::move(payload)};
}

// The defaults stand for an instruction with no due date and an ordinary description, so a row
// spells out only what it tests.
WrenAction invoiceFor(const QString& client, double amount,
                      std::optional<InvoiceDueInstruction> due = std::nullopt,
                      std::optional<QString> description = u"Design work"_s)
{
    // CreateInvoice takes the description before the due instruction, the reverse of this helper's
    // parameters.
    return act(WrenAction::CreateInvoice{client, amount, std::move(description), due});
}

// 200 characters whose only "**" stands at the start.
const QString bigContent = u"**Goals "_s + QString(192, u'x');

} // namespace

class TestWrenRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init and cleanup around every data row, not once per function, so no row sees
    // another's changes.
    void init();
    void cleanup();
    void actions_data();
    void actions();
    void batchOutcome();

private:
    // Null outside a running row: init fills it and cleanup empties it.
    std::unique_ptr<RunnerStores> m_stores;
};

void TestWrenRunner::init()
{
    m_stores = std::make_unique<RunnerStores>();
    // A failed QVERIFY here makes QTest skip the row, so the test body can rely on open stores.
    QVERIFY(m_stores->open());
}

void TestWrenRunner::cleanup()
{
    m_stores.reset();
}

// QTest builds this table before the first init, while m_stores is still null, so rows must be
// made of plain values and can't read the stores.
void TestWrenRunner::actions_data()
{
    QTest::addColumn<Actions>("actions");
    // The user's own words. Invoice and document rows rely on them to name a project or client
    // that the action itself doesn't carry.
    QTest::addColumn<QString>("source");
    // Picks the one store whose records are listed; changes to the other stores go unchecked in
    // that row.
    QTest::addColumn<QString>("probe");
    // Order matters in this list: new records come before the seeded ones, newest first.
    QTest::addColumn<QStringList>("expectedState");
    QTest::addColumn<QString>("expectedText");

    // With no changes to report, the failure text stands alone; the refused invoice rows all share
    // it.
    const QString refused = MacWrenActionRunner::creationFailedText({});
    // Fields run number, client, status, amount, paid date, due date, terms, project and line,
    // with "-" for an absent one. "(linked)" marks a name tied to a saved record, which these
    // seeds lack.
    const QString seededInvoices[] = {
        u"#12|Acme Studio|Sent|500.00|paid=-|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s,
        u"#3|Bolt Ltd|Paid|200.00|paid=2025-02-01T09:00:00Z|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s,
        u"#112|Bolt Ltd|Draft|100.00|paid=-|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s,
    };
    const QStringList invoices(std::begin(seededInvoices), std::end(seededInvoices));
    // A task line ends in "|wren" when an action created it, so the seeds have no such ending.
    const QStringList tasks{
        u"Call Acme|open|due=-|time=-|project=-|client=-"_s,
        u"Send deck|done@2025-02-01T09:00:00Z|due=-|time=-|project=-|client=-"_s,
        u"Write proposal|open|due=-|time=-|project=-|client=-"_s,
    };

    // A task goes under a saved project or none: a name that fits none is said, never stored.
    QTest::newRow("create task: trimmed title, a project that fits none is said")
        << Actions{act(WrenAction::CreateTask{u"  Call Bolt \n"_s, fridayMidnight, std::nullopt,
                                              u"Not A Saved Project"_s})}
        << u"remind me"_s << u"tasks"_s
        << (QStringList{u"Call Bolt|open|due=2025-03-07T00:00:00Z|time=-|project=-|client=-|wren"_s}
            + tasks)
        << u"Task ready — Call Bolt. Open it to review the details. I couldn't find a project "
           u"called \"Not A Saved Project\", so I haven't filed the task \"Call Bolt\" under one."_s;
    // Case and doubled blanks are ignored in the lookup, and the saved spelling is what gets
    // stored. As the project was found, no sentence about it follows the confirmation.
    QTest::newRow("create task: the saved project's own name")
        << Actions{act(WrenAction::CreateTask{u"Call Bolt"_s, {}, {}, u"website  REDESIGN"_s})}
        << QString() << u"tasks"_s
        << (QStringList{u"Call Bolt|open|due=-|time=-|project=Website Redesign|client=-|wren"_s}
            + tasks)
        << u"Task ready — Call Bolt. Open it to review the details."_s;
    // Nothing the assistant makes gets a blank name.
    QTest::newRow("blank names make nothing")
        << Actions{act(WrenAction::CreateTask{u"   "_s, {}, {}, {}}),
                   act(WrenAction::CreateDocument{u" \n"_s, u"body"_s, u"doc"_s}),
                   act(WrenAction::CreateClient{u"\t"_s, {}, {}}),
                   act(WrenAction::CreateProject{u" "_s, {}}),
                   act(WrenAction::UpdateProject{u"Website Redesign"_s, u"  "_s})}
        << QString() << u"tasks"_s << tasks
        << u"A client can't have a blank name, so I haven't changed anything. A project can't "
           u"have a blank name, so I haven't changed anything. A project can't have a blank "
           u"name, so I haven't changed anything. I wasn't able to create the rest. Try once "
           u"more, or add it yourself and I'll pick it up."_s;
    // Both tasks are stored, yet only one confirmation is shown, the later one.
    QTest::newRow("two tasks: the second one's card")
        << Actions{act(WrenAction::CreateTask{u"First"_s, {}, {}, {}}),
                   act(WrenAction::CreateTask{u"Second"_s, {}, {}, {}})}
        << QString() << u"tasks"_s
        << (QStringList{u"Second|open|due=-|time=-|project=-|client=-|wren"_s,
                        u"First|open|due=-|time=-|project=-|client=-|wren"_s}
            + tasks)
        << u"Task ready — Second. Open it to review the details."_s;

    // Zero is outside the accepted range, not just negatives, and the invoice list must come back
    // untouched.
    QTest::newRow("invoice: amount 0 refused")
        << Actions{invoiceFor(u"Acme"_s, 0)} << QString() << u"invoices"_s << invoices << refused;
    QTest::newRow("invoice: negative amount refused")
        << Actions{invoiceFor(u"Acme"_s, -5)} << QString() << u"invoices"_s << invoices << refused;
    // Infinity passes a plain "greater than zero" test, so this row holds only if the amount is
    // also checked for being finite.
    QTest::newRow("invoice: infinite amount refused")
        << Actions{invoiceFor(u"Acme"_s, std::numeric_limits<double>::infinity())} << QString()
        << u"invoices"_s << invoices << refused;
    // NaN compares false with everything, so a check written as "amount <= 0" would let it
    // through.
    QTest::newRow("invoice: NaN amount refused")
        << Actions{invoiceFor(u"Acme"_s, std::numeric_limits<double>::quiet_NaN())} << QString()
        << u"invoices"_s << invoices << refused;
    // A client made only of spaces and tabs counts as missing, even with a valid amount.
    QTest::newRow("invoice: blank client refused")
        << Actions{invoiceFor(u" \t "_s, 100)} << QString() << u"invoices"_s << invoices << refused;
    // The number is one above the highest, 112 + 1 = 113, not the count plus one. Thirty days from
    // 4 March 10:00Z is 3 April, and 09:00Z is still 10:00 on a UK clock because summer time began
    // on 30 March.
    QTest::newRow("invoice: saved client, grounded project, Net 30 by default")
        << Actions{invoiceFor(u"acme"_s, 500)} << u"Invoice Acme for the website redesign project"_s
        << u"invoices"_s
        << (QStringList{
                u"#113|Acme Studio(linked)|Draft|500.00|paid=-|due=2025-04-03T09:00:00Z|Net 30|project=Website Redesign|line=Design work"_s}
            + invoices)
        << u"Draft ready — £500 for Acme Studio. Review it before you download or mark it as sent."_s;
    // An unmatched client is kept as typed, trailing blank included, and isn't linked. Fifteen
    // days lands on 19 March at 10:00Z, before the clocks change, and the terms become Custom. A
    // whole amount shows as £500, but 99.5 shows as £99.50.
    QTest::newRow("invoice: unknown client kept untrimmed, 15 days, blank description")
        << Actions{invoiceFor(u"Nobody Co "_s, 99.5, InvoiceDueInstruction::days15(), u"  "_s)}
        << u"bill them under brand refresh"_s << u"invoices"_s
        << (QStringList{
                u"#113|Nobody Co |Draft|99.50|paid=-|due=2025-03-19T10:00:00Z|Custom|project=Brand Refresh|line="_s}
            + invoices)
        << u"Draft ready — £99.50 for Nobody Co . Review it before you download or mark it as sent."_s;
    // Due on receipt means the current time of the test clock. A description that isn't blank
    // keeps its outer spaces, whereas the all-blank one above was stored as empty.
    QTest::newRow("invoice: due on receipt")
        << Actions{invoiceFor(u"Bolt Ltd"_s, 40, InvoiceDueInstruction::onReceipt(), u" keep "_s)}
        << QString() << u"invoices"_s
        << (QStringList{
                u"#113|Bolt Ltd(linked)|Draft|40.00|paid=-|due=2025-03-04T10:00:00Z|Custom|project=-|line= keep "_s}
            + invoices)
        << u"Draft ready — £40 for Bolt Ltd. Review it before you download or mark it as sent."_s;

    // Only the status and paid date differ from the seed; the paid date is the clock's current
    // time.
    QStringList paid12 = invoices;
    paid12[0] =
        u"#12|Acme Studio|Paid|500.00|paid=2025-03-04T10:00:00Z|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s;
    // The prefix is stripped before the lookup, and the reply pads the number to three digits, so
    // 12 reads INV-012.
    QTest::newRow("mark paid: INV- prefix")
        << Actions{act(WrenAction::MarkInvoicePaid{u"INV-12"_s})} << QString() << u"invoices"_s
        << paid12 << u"Marked invoice INV-012 as paid."_s;
    QTest::newRow("mark paid: # prefix")
        << Actions{act(WrenAction::MarkInvoicePaid{u"#12"_s})} << QString() << u"invoices"_s
        << paid12 << u"Marked invoice INV-012 as paid."_s;
    // An empty key is contained in every string, so a containing match would mark some unrelated
    // invoice as paid. The reply quotes the reference as typed, not the stripped key.
    QTest::newRow("mark paid: key empty after stripping matches nothing")
        << Actions{act(WrenAction::MarkInvoicePaid{u"#INV-"_s}),
                   act(WrenAction::MarkInvoicePaid{u"#"_s})}
        << QString() << u"invoices"_s << invoices
        << u"I couldn't find an invoice matching \"#INV-\", so I haven't marked anything as "
           u"paid. I couldn't find an invoice matching \"#\", so I haven't marked anything as "
           u"paid."_s;
    // The date must stay 1 February; paying again would otherwise overwrite it with the clock's 4
    // March.
    QTest::newRow("mark paid: an already paid invoice keeps its paid date")
        << Actions{act(WrenAction::MarkInvoicePaid{u"3"_s})} << QString() << u"invoices"_s
        << invoices << u"INV-003 is already paid."_s;
    // Just the draft, number 112, moves to Sent; its amount and dates stay.
    QStringList sent112 = invoices;
    sent112[2] =
        u"#112|Bolt Ltd|Sent|100.00|paid=-|due=2025-03-04T10:00:00Z|Net 30|project=-|line=Work"_s;
    QTest::newRow("mark sent: a # before the number finds it")
        << Actions{act(WrenAction::MarkInvoiceSent{u"#112"_s})} << QString() << u"invoices"_s
        << sent112 << u"Marked invoice INV-112 as sent."_s;

    // The due date moves to Friday while the terms still read Net 30, as an explicit date doesn't
    // rewrite them.
    QStringList updated12 = invoices;
    updated12[0] =
        u"#12|Acme Studio|Sent|750.00|paid=-|due=2025-03-07T00:00:00Z|Net 30|project=-|line=Revised"_s;
    QTest::newRow("update invoice: amount, description and due date")
        << Actions{act(WrenAction::UpdateInvoice{u"12"_s, 750.0, u"Revised"_s, fridayMidnight})}
        << QString() << u"invoices"_s << updated12
        << u"Updated invoice INV-012; it now totals £750."_s;
    // A bad amount rejects the whole update: the first action also carries a valid description and
    // due date, and neither is stored.
    QTest::newRow("update invoice: negative or infinite amount refused")
        << Actions{act(WrenAction::UpdateInvoice{u"12"_s, -1.0, u"Revised"_s, fridayMidnight}),
                   act(WrenAction::UpdateInvoice{
                       u"12"_s, std::numeric_limits<double>::infinity(), {}, {}})}
        << QString() << u"invoices"_s << invoices
        << u"That amount can't go on an invoice, so I haven't changed anything. That amount "
           u"can't go on an invoice, so I haven't changed anything."_s;
    // An invoice can be found by part of its client's name too. mid(1) drops the first seeded
    // line, Acme's.
    QTest::newRow("delete invoice")
        << Actions{act(WrenAction::DeleteInvoice{u"acme"_s})} << QString() << u"invoices"_s
        << invoices.mid(1) << u"Deleted invoice INV-012."_s;

    QStringList doneCall = tasks;
    doneCall[0] = u"Call Acme|done@2025-03-04T10:00:00Z|due=-|time=-|project=-|client=-"_s;
    // "deck" occurs only in the task that is already done, so completing it finds nothing and its
    // old completion time survives. The second action still runs after that miss.
    QTest::newRow("complete: never a completed task, then the active match")
        << Actions{act(WrenAction::CompleteTask{u"deck"_s}),
                   act(WrenAction::CompleteTask{u"CALL"_s})}
        << QString() << u"tasks"_s << doneCall
        << u"I couldn't find an open task called \"deck\", so I haven't changed anything. "
           u"Marked \"Call Acme\" as done."_s;
    // Reopening searches the completed tasks and clears the completion time along with the status.
    QStringList reopened = tasks;
    reopened[1] = u"Send deck|open|due=-|time=-|project=-|client=-"_s;
    QTest::newRow("uncomplete finds the completed task by a word of it")
        << Actions{act(WrenAction::UncompleteTask{u"DECK"_s})} << QString() << u"tasks"_s
        << reopened << u"Reopened \"Send deck\"."_s;
    // Passing no time leaves the time absent; midnight in the due date must not turn into one.
    QStringList rescheduled = tasks;
    rescheduled[2] = u"Write proposal|open|due=2025-03-07T00:00:00Z|time=-|project=-|client=-"_s;
    QTest::newRow("reschedule keeps the absent time")
        << Actions{act(WrenAction::UpdateTask{u"proposal"_s, fridayMidnight, std::nullopt})}
        << QString() << u"tasks"_s << rescheduled << u"Rescheduled \"Write proposal\"."_s;
    // A space, a newline and a null string are all treated as no name given. Since blank text
    // could match any title, a deletion here would remove an arbitrary task.
    QTest::newRow("blank fragments match nothing")
        << Actions{act(WrenAction::DeleteTask{u" "_s}), act(WrenAction::CompleteTask{u"\n"_s}),
                   act(WrenAction::DeleteTask{QString()})}
        << QString() << u"tasks"_s << tasks
        << u"I couldn't tell which one you mean, so I haven't deleted anything. I couldn't tell "
           u"which one you mean, so I haven't changed anything. I couldn't tell which one you "
           u"mean, so I haven't deleted anything."_s;
    // Deleting reaches completed tasks, unlike completing, which found nothing for the same word.
    QTest::newRow("delete a completed task")
        << Actions{act(WrenAction::DeleteTask{u"deck"_s})} << QString() << u"tasks"_s
        << QStringList{tasks.at(0), tasks.at(2)} << u"Deleted the task \"Send deck\"."_s;
    // The partial name "bolt" is stored as the client's full name. In the second action the task
    // exists but the client doesn't, so "Call Acme" stays without one.
    QStringList linked = tasks;
    linked[2] = u"Write proposal|open|due=-|time=-|project=-|client=Bolt Ltd"_s;
    QTest::newRow("link task to client, and a client that is not there")
        << Actions{act(WrenAction::LinkTaskToClient{u"proposal"_s, u"bolt"_s}),
                   act(WrenAction::LinkTaskToClient{u"call"_s, u"zzz"_s})}
        << QString() << u"tasks"_s << linked
        << u"Linked \"Write proposal\" to Bolt Ltd. I couldn't find a client called \"zzz\", so "
           u"I haven't changed anything."_s;

    // A client's trailing blank is kept, in the record and in the reply, while a task title is
    // trimmed. The duplicate check ignores case and the refusal repeats the name as typed.
    QTest::newRow("create client; a duplicate name is refused")
        << Actions{act(WrenAction::CreateClient{u"Cobalt "_s, u"c@cobalt.test"_s, {}}),
                   act(WrenAction::CreateClient{u"acme studio"_s, {}, {}})}
        << QString() << u"clients"_s
        << QStringList{u"Cobalt ||c@cobalt.test|"_s, u"Acme Studio|||"_s, u"Bolt Ltd|||"_s}
        << u"Added the client Cobalt . You already have a client called acme studio, so I "
           u"haven't added another."_s;
    // Part of a name is enough to find the client, and fields the action leaves out stay empty.
    // The lookup goes by name, so an id gets the ordinary "couldn't find" reply.
    QTest::newRow("update client by name; an id text finds nothing")
        << Actions{act(WrenAction::UpdateClient{u"acme"_s, u"hi@acme.test"_s, {}, u"Ann"_s}),
                   act(WrenAction::UpdateClient{u"E2B1"_s, u"x@y.test"_s, {}, {}})}
        << QString() << u"clients"_s
        << QStringList{u"Acme Studio|Ann|hi@acme.test|"_s, u"Bolt Ltd|||"_s}
        << u"Updated the client Acme Studio. I couldn't find a client called \"E2B1\", so I "
           u"haven't changed anything."_s;
    // Both seeded clients contain a "t", so accepting it could delete the wrong one. The full name
    // works in any case.
    QTest::newRow("delete client: a letter both names hold is no name, the exact one is")
        << Actions{act(WrenAction::DeleteClient{u"t"_s}),
                   act(WrenAction::DeleteClient{u"BOLT LTD"_s})}
        << QString() << u"clients"_s << QStringList{u"Acme Studio|||"_s}
        << u"I couldn't find a client called \"t\", so I haven't deleted anything. Deleted the "
           u"client Bolt Ltd."_s;
    // Names are matched without case or outer blanks but stored and reported exactly as given,
    // which is why the reply has a double space before "Site v2" and blanks around "Brand
    // Refresh".
    QTest::newRow("projects: add, rename, delete a padded name")
        << Actions{act(WrenAction::CreateProject{u"Podcast"_s, u"Acme"_s}),
                   act(WrenAction::UpdateProject{u"website redesign"_s, u" Site v2"_s}),
                   act(WrenAction::DeleteProject{u"brand refresh"_s})}
        << QString() << u"projects"_s << QStringList{u"Podcast"_s, u" Site v2"_s}
        << u"Added the project Podcast. Renamed the project Website Redesign to  Site v2. "
           u"Deleted the project  Brand Refresh ."_s;
    // Part of the name isn't enough for a project, although "acme" is enough for a client.
    QTest::newRow("rename project: only the exact name")
        << Actions{act(WrenAction::UpdateProject{u"website"_s, u"Site v2"_s})} << QString()
        << u"projects"_s << QStringList{u"Website Redesign"_s, u" Brand Refresh "_s}
        << u"I couldn't find a project called \"website\", so I haven't changed anything."_s;

    // The preview is cut to 120 characters before the "**" is removed, leaving 118; removing it
    // first would leave 198 and a full 120. The probe prints the length and then the first nine
    // characters. The client and project come from the source text.
    QTest::newRow("document: proposal with named client and project, preview without **")
        << Actions{act(WrenAction::CreateDocument{u" Q2 Plan "_s, bigContent, u"Proposal"_s})}
        << u"Draft a proposal for Acme Studio under Website Redesign"_s << u"documents"_s
        << QStringList{u"Q2 Plan|Proposal|preview=118:Goals xxx|client=Acme Studio|project=Website Redesign(linked)"_s,
                       u"Brand Notes|Doc|preview=0:|client=-|project=-"_s}
        << u"Draft proposal ready — Q2 Plan. Open it to add the details you want."_s;
    // The project named is the record found, by id, whatever blanks pad its saved name.
    QTest::newRow("document: quote is a plain doc; a padded saved name names its project")
        << Actions{act(WrenAction::CreateDocument{u"Q"_s, u"body"_s, u"quote"_s})}
        << u"write it up under Brand Refresh"_s << u"documents"_s
        << QStringList{u"Q|Doc|preview=4:body|client=-|project= Brand Refresh (linked)"_s,
                       u"Brand Notes|Doc|preview=0:|client=-|project=-"_s}
        << u"Draft document ready — Q. Open it to add the details you want."_s;
    // The same 200 characters give 120 here, because an update cuts the content without removing
    // the asterisks.
    QTest::newRow("update document keeps the asterisks in its preview")
        << Actions{act(WrenAction::UpdateDocument{u"brand"_s, bigContent})} << QString()
        << u"documents"_s
        << QStringList{u"Brand Notes|Doc|preview=120:**Goals x|client=-|project=-"_s}
        << u"Updated the document \"Brand Notes\"."_s;
    QTest::newRow("delete document")
        << Actions{act(WrenAction::DeleteDocument{u"NOTES"_s})} << QString() << u"documents"_s
        << QStringList{} << u"Deleted the document \"Brand Notes\"."_s;

    // The refused invoice doesn't undo the payment. The completed change is told first, and the
    // failure text then speaks of "the rest".
    QTest::newRow("failed creation beside a change says what was done")
        << Actions{act(WrenAction::MarkInvoicePaid{u"INV-12"_s}), invoiceFor(u"Acme"_s, 0)}
        << QString() << u"invoices"_s << paid12
        << u"Marked invoice INV-012 as paid. I wasn't able to create the rest. Try once more, or "
           u"add it yourself and I'll pick it up."_s;
}

void TestWrenRunner::actions()
{
    QFETCH(Actions, actions);
    QFETCH(QString, source);
    QFETCH(QString, probe);
    QFETCH(QStringList, expectedState);
    QFETCH(QString, expectedText);

    // Shares the stores' clock, so due dates worked out by the runner and times stamped by the
    // stores agree. The UK locale shapes the amounts in the confirmation.
    const WrenCalendar calendar(*m_stores->clock,
                                QLocale(QLocale::English, QLocale::UnitedKingdom));
    const MacWrenActionRunner::Stores stores{*m_stores->tasks, *m_stores->invoices,
                                             *m_stores->clients, *m_stores->projects,
                                             *m_stores->documents};
    // Made once, before any action runs, and passed to every execute call in the batch.
    MacWrenActionRunner::Plan plan(MacWrenActionRunner::SendTimeRecords::of(stores), u"£"_s);
    const MacWrenActionRunner::BatchOutcome outcome =
        MacWrenActionRunner::executeBatch(actions, [&](const WrenAction& action) {
            return MacWrenActionRunner::execute(action, source, stores, plan, calendar);
        });

    // Rebuilds the full reply from the outcome's parts, since the runner returns them separately.
    // A confirmation goes before the changes, and trimming removes the blank left when there are
    // none. The failure text is used only without a card and is given the changes so that it can
    // include them.
    QString shown = outcome.changes.join(u' ');
    if (outcome.artifact)
        shown = QStringList{outcome.artifact->confirmation(u"£"_s, calendar.locale()), shown}
                    .join(u' ')
                    .trimmed();
    else if (outcome.creationFailed)
        shown = MacWrenActionRunner::creationFailedText(outcome.changes);
    // QCOMPARE returns on a mismatch, so a wrong sentence hides any difference in the stored state
    // below.
    QCOMPARE(shown, expectedText);
    QCOMPARE(m_stores->state(probe), expectedState);

    // An artifact names the stored record by its upper-case id.
    if (outcome.artifact) {
        const std::optional<QUuid> id = Uuid::fromText(outcome.artifact->id);
        // Stops here when the id doesn't parse, so the next line can dereference it.
        QVERIFY(id);
        // Parsing accepts an id, and writing it back gives the one standard spelling; a difference
        // in letter case alone fails the row.
        QCOMPARE(outcome.artifact->id, Uuid::toText(*id));
    }
}

// Needs no stores of its own: the stubs decide each result, which isolates the combining rules
// from what execute does.
void TestWrenRunner::batchOutcome()
{
    // Builds a result that holds a card and no change sentence; the title is the only part that
    // varies, so it tells which card survived.
    const auto card = [](const QString& title) {
        return MacWrenActionRunner::ActionResult{
            WrenMessageArtifact{WrenMessageArtifact::Kind::task, u"X"_s, {}, 0, {}, title, {}},
            std::nullopt};
    };
    int calls = 0;
    const Actions actions{act(WrenAction::CreateTask{u"a"_s, {}, {}, {}}),
                          act(WrenAction::MarkInvoicePaid{u"1"_s}),
                          act(WrenAction::CreateTask{u"b"_s, {}, {}, {}})};
    // Every action runs, and the last card wins over an earlier one.
    MacWrenActionRunner::BatchOutcome outcome =
        MacWrenActionRunner::executeBatch(actions, [&](const WrenAction& action) {
            ++calls;
            // "a" gets a card, and "b" gets an empty result, which is how a creation reports
            // failure. The payment falls through, as the payload lookup yields null for it.
            if (const auto* task = action.as<WrenAction::CreateTask>())
                return task->title == u"a" ? card(u"a"_s) : MacWrenActionRunner::ActionResult{};
            return MacWrenActionRunner::ActionResult{std::nullopt, u"paid"_s};
        });
    QCOMPARE(calls, 3);
    QVERIFY(outcome.artifact);
    // The failed "b" comes last but doesn't wipe out the earlier card, and while a card exists the
    // batch isn't counted as a failed creation.
    QCOMPARE(outcome.artifact->title, u"a"_s);
    QVERIFY(!outcome.creationFailed);
    QCOMPARE(outcome.changes, QStringList{u"paid"_s});

    // An empty result from an action that creates nothing must not be reported as a failed
    // creation.
    outcome = MacWrenActionRunner::executeBatch(
        {act(WrenAction::MarkInvoicePaid{u"1"_s})},
        [](const WrenAction&) { return MacWrenActionRunner::ActionResult{}; });
    QVERIFY(!outcome.artifact);
    QVERIFY(!outcome.creationFailed);

    // An empty batch asked for nothing, so it has no failure to report either.
    outcome = MacWrenActionRunner::executeBatch(
        {}, [](const WrenAction&) { return MacWrenActionRunner::ActionResult{}; });
    QVERIFY(!outcome.creationFailed);
}

// The include after this line is needed because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code from the generated .moc.
WORKLOOM_TEST_GUILESS_MAIN(TestWrenRunner)
#include "tst_wrenrunner.moc"
