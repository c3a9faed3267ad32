/*
 * Pins down, character for character, the plain text that WrenService::buildContextSnapshot makes
 * from a workspace, and the date line made by todayString. Each test fills the inputs by hand,
 * puts a fixed clock and locale into a WrenCalendar, and compares the result with a text written
 * out in full or counts lines in it. The tests share just constants and small builders, so none
 * depends on another having run. The builders give records random ids, so those ids cannot appear
 * in an expected text.
 */
#include "TestMain.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenContextSnapshot.h"
#include "models/Uuid.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Tuesday 4 March 2025, 10:00 in London.
const Date snapshotNow = *Date::fromWireText(u"2025-03-04T10:00:00Z");
// Given to every calendar here, so the expected texts do not depend on the locale of the machine.
const QLocale british(QLocale::English, QLocale::UnitedKingdom);

// Dereferences the parse result unchecked, so pass only text that Date::fromWireText accepts.
Date at(QStringView wire)
{
    return *Date::fromWireText(wire);
}

// No project and an empty project are different inputs: the first prints nothing, the second
// prints "[Project: ]".
FreelanceTask task(const QString& title, std::optional<Date> due = std::nullopt,
                   std::optional<QString> project = std::nullopt)
{
    FreelanceTask t;
    t.id = Uuid::random();
    t.title = title;
    t.dueDate = due;
    t.project = std::move(project);
    return t;
}

Invoice invoice(int number, const QString& client, std::optional<QString> project,
                QList<double> amounts, Invoice::InvoiceStatus status)
{
    Invoice i;
    i.id = Uuid::random();
    i.invoiceNumber = number;
    i.clientName = client;
    i.project = std::move(project);
    for (double amount : amounts)
        i.lineItems.append({Uuid::random(), u"x"_s, amount});
    i.status = status;
    return i;
}

} // namespace

class TestWrenSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyWorkspace();
    void fullWorkspace();
    void completedTasksAreCapped();
    void todayString();
};

void TestWrenSnapshot::emptyWorkspace()
{
    const FixedClock clock(snapshotNow);
    const WrenCalendar calendar(clock, british);
    WrenService::ContextSnapshotInputs in;
    // A present but empty list, unlike the unset optional further down, gives the links block with
    // "None" in it.
    in.invoices = QList<Invoice>();
    const QString expected =
        u"=== ALL TASKS ===\nActive: 0 | Completed: 0\n\n"
        u"=== INTERNAL INVOICE ↔ PROJECT LINKS ===\nWorkspace metadata for Wren's reasoning only; "
        u"never include project names on client-facing invoices.\nNone\n\n"
        u"=== ALL CLIENTS (0) ===\n\n=== ALL PROJECTS (0) ===\n\n"
        u"=== ALL DOCUMENTS IN STUDIO (0) ===\n\n"
        u"=== ACTIVITY & STREAKS ===\nCurrent streak: 0 days\nEvents today: 0\n\n"
        u"=== BUSINESS INFO ===\nFreelance type: Not set\nExperience level: Not set"_s;
    QCOMPARE(WrenService::buildContextSnapshot(in, calendar), expected);

    // Without an invoice store the links block is not there at all.
    in.invoices.reset();
    // The search is case-sensitive, so it looks for the capitals of the block's heading.
    QVERIFY(!WrenService::buildContextSnapshot(in, calendar).contains(u"INVOICE"_s));
}

void TestWrenSnapshot::fullWorkspace()
{
    const FixedClock clock(snapshotNow);
    const WrenCalendar calendar(clock, british);
    WrenService::ContextSnapshotInputs in;

    // The day printed comes from dueDate and the hour from dueTime, whose own date is ignored:
    // "due 10 Mar" and "at 2:30 pm", although dueTime falls on 4 March.
    FreelanceTask timed = task(u"Pitch"_s, at(u"2025-03-10T00:00:00Z"), u""_s);
    timed.dueTime = at(u"2025-03-04T14:30:00Z");
    // A time without a date counts as no due date. It is neither overdue, though 09:00 has passed,
    // nor printed with its hour.
    FreelanceTask timeOnly = task(u"Stretch"_s);
    timeOnly.dueTime = at(u"2025-03-04T09:00:00Z");
    // The edge of overdue: one second before now is overdue, exactly now is still upcoming.
    // "Pitch" is given before "Right now" but expected after it, because upcoming tasks are listed
    // by due date.
    in.activeTasks = {task(u"Late today"_s, at(u"2025-03-04T09:59:59Z"), u"Site"_s), timed,
                      task(u"Right now"_s, snapshotNow), timeOnly};
    FreelanceTask done = task(u"Filed VAT"_s);
    done.isCompleted = true;
    done.completedAt = at(u"2025-03-01T12:00:00Z");
    in.completedTasks = {done};

    // " web " is trimmed, and the invoice whose project is only spaces is left out. "app" moves to
    // the front from last place, and "web" and "Web" stand together despite their case. Numbers
    // are padded to three digits, so 2 becomes INV-002 while 1234 stays as it is.
    in.invoices = QList<Invoice>{
        invoice(1234, u"Bolt"_s, u" web "_s, {100, 50.5}, Invoice::InvoiceStatus::paid),
        invoice(7, u"Acme"_s, u"Web"_s, {}, Invoice::InvoiceStatus::draft),
        invoice(9, u"Acme"_s, u"   "_s, {10}, Invoice::InvoiceStatus::sent),
        invoice(2, u"Cobalt"_s, u"app"_s, {10}, Invoice::InvoiceStatus::overdue),
    };

    Client acme;
    acme.id = Uuid::random();
    acme.name = u"Acme"_s;
    acme.email = u"hi@acme.test"_s;
    // Blank notes are still printed, unlike a blank project on an invoice.
    acme.notes = u" "_s;
    in.clients = {acme};
    in.projects = {Project{Uuid::random(), u"Site"_s, std::nullopt}};

    StudioDocument doc;
    // Fixed ids, because the document's text prints them. The project id is expected in capitals
    // though it is given in small letters.
    doc.id = *Uuid::fromText(u"11111111-2222-3333-4444-555555555555");
    doc.title = u"Plan"_s;
    doc.type = StudioDocument::DocumentType::sessionNotes;
    doc.createdByWren = true;
    doc.updatedAt = at(u"2025-02-28T23:30:00Z");
    doc.clientName = u"Acme"_s;
    doc.project = u"Site"_s;
    doc.projectId = *Uuid::fromText(u"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
    in.documents = {doc};
    // The link is tied to the document through doc.id and printed as target type and record id.
    in.businessLinks = {
        DocumentBusinessLink{Uuid::random(), doc.id, DocumentBusinessTarget::bankTransaction,
                             *Uuid::fromText(u"99999999-8888-7777-6666-555555555555"), u"user"_s}};

    in.currentStreak = 3;
    in.eventsTodayCount = 1;
    in.topClient = u"Acme"_s;
    // Five events more than the 20 expected. They share one timestamp, so the expected order is
    // simply the order given.
    for (int i = 0; i < 25; ++i) {
        PulseEvent event;
        event.id = Uuid::random();
        event.title = u"Event "_s + QString::number(i);
        event.timestamp = at(u"2025-03-03T08:00:00Z");
        in.events.append(event);
    }
    in.currencySymbol = u"£"_s;
    in.displayName = u"Sam Smith"_s;
    in.freelanceType = u"Designer"_s;
    // The fraction is cut off, not rounded: £45000, where rounding would give £45001.
    in.annualEarnings = 45000.7;
    // A goal of zero adds no line to the expected business block.
    in.incomeGoal = 0;
    in.growthFocus = u"Pricing"_s;

    QString events;
    for (int i = 0; i < 20; ++i)
        events += u"\n• [3 Mar] Event "_s + QString::number(i);
    const QString expected =
        u"=== ALL TASKS ===\nActive: 4 | Completed: 1"
        u"\n\n**Overdue:**\n• Late today [Project: Site] (was due 4 Mar)"
        u"\n\n**Upcoming:**\n• Right now (due 4 Mar)\n• Pitch [Project: ] (due 10 Mar) at 2:30 pm"
        u"\n\n**No due date:**\n• Stretch"
        u"\n\n**Recently Completed:**\n• ✓ Filed VAT (completed 1 Mar)"
        u"\n\n=== INTERNAL INVOICE ↔ PROJECT LINKS ===\nWorkspace metadata for Wren's reasoning "
        u"only; never include project names on client-facing invoices."
        u"\n• Project: app | INV-002 | Client: Cobalt | Status: Overdue | Amount: £10.00"
        u"\n• Project: web | INV-1234 | Client: Bolt | Status: Paid | Amount: £150.50"
        u"\n• Project: Web | INV-007 | Client: Acme | Status: Draft | Amount: £0.00"
        u"\n\n=== ALL CLIENTS (1) ===\n\n**Acme**\n  Email: hi@acme.test\n  Notes:  "
        u"\n\n=== ALL PROJECTS (1) ===\n• Site"
        u"\n\n=== ALL DOCUMENTS IN STUDIO (1) ===\n\n**Plan** [Session Notes] (created by Wren) | "
        u"Last updated: 28 Feb 25 | ID: 11111111-2222-3333-4444-555555555555 | Client: Acme | "
        u"Project: Site [AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE]\n  Connected record IDs: "
        u"bank_transaction:99999999-8888-7777-6666-555555555555\n---\n(empty document)\n---"
        u"\n\n=== ACTIVITY & STREAKS ===\nCurrent streak: 3 days\nEvents today: 1\nMost active "
        u"client: Acme\n\n**Recent Activity:**"_s
        + events
        + u"\n\n=== BUSINESS INFO ===\nUser name: Sam Smith\nFreelance type: Designer\nExperience "
          u"level: Not set\nAnnual earnings (self-reported): £45000\nMost wants help with: Pricing";
    QCOMPARE(WrenService::buildContextSnapshot(in, calendar), expected);
}

// Checks both sides of the cap: 31 completed tasks give 30 lines and a line counting the one left
// over, 30 give no such line.
void TestWrenSnapshot::completedTasksAreCapped()
{
    const FixedClock clock(snapshotNow);
    const WrenCalendar calendar(clock, british);
    WrenService::ContextSnapshotInputs in;
    for (int i = 0; i < 31; ++i) {
        FreelanceTask t = task(u"Done "_s + QString::number(i));
        t.isCompleted = true;
        in.completedTasks.append(t);
    }
    QString text = WrenService::buildContextSnapshot(in, calendar);
    QCOMPARE(text.count(u"• ✓"_s), 30);
    // "Done 29" is the thirtieth task, so the first 30 are kept in the order given. These tasks
    // have no completion date, so nothing follows the title.
    QVERIFY(text.contains(u"\n• ✓ Done 29\n...and 1 more completed tasks\n\n"_s));
    in.completedTasks.removeLast();
    text = WrenService::buildContextSnapshot(in, calendar);
    QCOMPARE(text.count(u"• ✓"_s), 30);
    QVERIFY(!text.contains(u"more completed"_s));
}

void TestWrenSnapshot::todayString()
{
    // 23:30 UTC plus the hour of summer time is 00:30 the next day; a string made from the UTC
    // date would read Sunday, 30 March.
    const FixedClock clock(at(u"2025-03-30T23:30:00Z")); // already 31 March in London (BST)
    QCOMPARE(WrenService::todayString(WrenCalendar(clock, british)), u"Monday, 31 March 2025"_s);
}

WORKLOOM_TEST_APPLESS_MAIN(TestWrenSnapshot)
#include "tst_wrensnapshot.moc"
