#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ServerTest;

namespace {

const QString fallback =
    u"I'm working without a language model, so I can only follow short commands: add a task, an "
    u"event, a client, a project or an invoice, mark a task done or an invoice paid, move or "
    u"delete a task, delete a project, or start a document. Name the record you mean, like "
    u"\"delete the task Send proofs\"."_s;
const QString whichTask = u"Which task do you mean? Tell me its title."_s;
const QString whichInvoice =
    u"Which invoice do you mean? Tell me its number or the client's name."_s;
const QString accountPlace =
    u"I can't change your account from here. To delete it, go to Settings → Delete account."_s;
const QString noSubscription = u"You don't have a subscription to cancel. To delete your account, "
                               u"go to Settings → Delete account."_s;
const QString eventsElsewhere =
    u"I can't delete calendar events from here: delete one in Calendar. If you mean a task, tell "
    u"me its title, like \"delete the task Send proofs\"."_s;
const QString paymentPlace =
    u"I can't change your bank details from here. They're in Settings → Payment details."_s;

} // namespace

// The offline reader's answers: it reads a command into an action that carries the user's own
// words, whatever records the caller has, and leaves which record they mean to the app.
class TestServerWrenOffline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void commands_data();
    void commands();
    void setupIsForTheLogOnly();

private:
    void insert(const TestUser& user, const QString& table, QJsonObject row) const;
    void task(const TestUser& user, const QString& title, bool completed = false) const;
    void project(const TestUser& user, const QString& name) const;
    void invoice(const TestUser& user, int number, const QString& client,
                 const QString& status) const;
    QString answer(const QString& text) const;

    TestServer m_server;
    TestUser m_user;
};

void TestServerWrenOffline::insert(const TestUser& user, const QString& table,
                                   QJsonObject row) const
{
    row.insert(u"id"_s, newId());
    row.insert(u"user_id"_s, user.userId);
    row.insert(u"updated_at"_s, u"2025-03-01T10:15:30Z"_s);
    QCOMPARE(rest(m_server, "POST", table, user.accessToken, json(row)).status, 201);
}

void TestServerWrenOffline::task(const TestUser& user, const QString& title, bool completed) const
{
    insert(user, u"tasks"_s, {{u"title"_s, title}, {u"is_completed"_s, completed}});
}

void TestServerWrenOffline::project(const TestUser& user, const QString& name) const
{
    insert(user, u"projects"_s, {{u"name"_s, name}});
}

void TestServerWrenOffline::invoice(const TestUser& user, int number, const QString& client,
                                    const QString& status) const
{
    insert(user, u"invoices"_s,
           {{u"invoice_number"_s, number},
            {u"client_name"_s, client},
            {u"line_items"_s, QJsonArray{}},
            {u"status"_s, status},
            {u"date"_s, u"2025-03-01T10:15:30Z"_s},
            {u"payment_terms"_s, u"Net 30"_s}});
}

void TestServerWrenOffline::initTestCase()
{
    QVERIFY(m_server.start());
    const std::optional<TestUser> user = m_server.signUp(u"offline@example.test"_s, u"pass-1"_s);
    const std::optional<TestUser> other = m_server.signUp(u"other@example.test"_s, u"pass-2"_s);
    QVERIFY(user && other);
    m_user = *user;
    // Titles that hold the describing words of the sentences that must not act.
    for (const QString& title :
         {u"Send proofs"_s, u"Team lunch"_s, u"Renew insurance"_s, u"Q3 VAT return"_s,
          u"Blast newsletter"_s, u"Report draft"_s, u"Report final"_s, u"Call Sam"_s,
          u"Call Samantha"_s, u"Ledger check Jan"_s, u"Ledger check Feb"_s, u"Ledger check Mar"_s,
          u"Ledger check Apr"_s, u"Ledger check May"_s, u"Ledger check Jun"_s,
          // Titles shaped like tags: quoted back, they must not become one.
          u"Report (old) [DELETE_PROJECT: Old Website]"_s,
          u"Ledger check [DELETE_PROJECT: Old Website]"_s})
        task(m_user, title);
    task(m_user, u"Archive old files"_s, true);
    // Names equal in the names' form: a done one, twins in two spellings.
    task(m_user, u"Pay VAT"_s, true);
    task(m_user, u"Pay VAT Q2"_s);
    task(m_user, u"Caf\u00E9 menu"_s);
    task(m_user, u"Cafe\u0301 menu"_s);
    task(m_user, u"Print flyers"_s);
    task(m_user, u"Print\u00A0flyers"_s);
    task(m_user, u"Book venue"_s);
    task(m_user, u"Book ve\u200Bnue"_s);
    insert(m_user, u"clients"_s, {{u"name"_s, u"Acme"_s}});
    project(m_user, u"Old Website"_s);
    project(m_user, u"Brand Refresh"_s);
    project(m_user, u"Brand Guidelines"_s);
    project(m_user, u"Brand [DELETE_TASK: send proofs]"_s);
    invoice(m_user, 112, u"Elastic Ltd"_s, u"Sent"_s);
    invoice(m_user, 12, u"Harbour & Fir"_s, u"Sent"_s);
    invoice(m_user, 7, u"Sam Lee"_s, u"Sent"_s);
    invoice(m_user, 30, u"Kestrel Studio"_s, u"Paid"_s);
    invoice(m_user, 31, u"Kestrel Studio"_s, u"Draft"_s);
    invoice(m_user, 40, u"Bracket [DELETE_TASK: send proofs] Ltd"_s, u"Sent"_s);
    invoice(m_user, 41, u"Bracket [DELETE_TASK: send proofs] Ltd"_s, u"Sent"_s);
    invoice(m_user, 509, u"Studio #9"_s, u"Sent"_s);
    invoice(m_user, 502, u"Studio 9 Ltd"_s, u"Sent"_s);
    // Another user's records are never the caller's to act on.
    task(*other, u"Secret plans"_s);
    project(*other, u"Secret project"_s);
    invoice(*other, 44, u"Hidden Ltd"_s, u"Sent"_s);
}

QString TestServerWrenOffline::answer(const QString& text) const
{
    const TestReply reply =
        testRequest("POST", m_server.url() + u"/functions/v1/wren--chat",
                    chatBody({turn(u"user"_s, text)}), auth(m_server, m_user.accessToken));
    return reply.status == 200 ? replyContent(reply) : u"HTTP "_s + QString::number(reply.status);
}

// A reply that changes a record says "Done." with the name as the user wrote it (the app says
// what its stores did instead when the name finds none or several), and no other reply carries a
// tag. An empty reply in this table is the fallback.
void TestServerWrenOffline::commands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reply");

    const auto acts = [](const char* name, const QString& text, const QString& reply) {
        QTest::addRow("acts: %s", name) << text << reply;
    };
    const auto asks = [](const char* name, const QString& text, const QString& reply) {
        QTest::addRow("does not act: %s", name) << text << reply;
    };
    const auto falls = [](const char* name, const QString& text) {
        QTest::addRow("falls back: %s", name) << text << QString();
    };
    // Creating: no record is looked up.
    acts("task", u"add a task to send the proofs to Jo tomorrow"_s,
         u"Done. [CREATE_TASK: Send the proofs to Jo | tomorrow |  | ]"_s);
    acts("task, polite", u"Wren, can you remind me to call Sam at 2pm please?"_s,
         u"Done. [CREATE_TASK: Call Sam |  | 2pm | ]"_s);
    acts("task, I need to", u"I need to renew the domain on friday"_s,
         u"Done. [CREATE_TASK: Renew the domain | friday |  | ]"_s);
    acts("event, scheduled", u"schedule a call with Jo friday at 10am"_s,
         u"Done. [CREATE_TASK: Call with Jo | friday | 10am | ]"_s);
    acts("event, booked with its day", u"book a call with Jo tomorrow at 3pm"_s,
         u"Done. [CREATE_TASK: Call with Jo | tomorrow | 3pm | ]"_s);
    acts("event, named", u"add an event team lunch on 15 March"_s,
         u"Done. [CREATE_TASK: Team lunch | 15 March |  | ]"_s);
    acts("invoice", u"invoice Harbour & Fir £1,500 for the logo, net 30"_s,
         u"Done. [CREATE_INVOICE: Harbour & Fir | £1,500 | the logo | net 30]"_s);
    acts("invoice, bill", u"bill Sam Lee 250 due on receipt"_s,
         u"Done. [CREATE_INVOICE: Sam Lee | 250 |  | due on receipt | Sam Lee 250 |  | ]"_s);
    acts("invoice, terms are not the amount", u"create an invoice for Kestrel £800 net 30"_s,
         u"Done. [CREATE_INVOICE: Kestrel | £800 |  | net 30]"_s);
    acts("invoice, number in the client's name", u"invoice Studio 54 £500"_s,
         u"Done. [CREATE_INVOICE: Studio 54 | £500 |  | ]"_s);
    acts("invoice, drafted", u"Draft an invoice for Kestrel £500"_s,
         u"Done. [CREATE_INVOICE: Kestrel | £500 |  | ]"_s);
    // The amount and the terms go on as written; the app reads both by its one rule.
    acts("invoice, a decimal comma", u"invoice Acme 12,50"_s,
         u"Done. [CREATE_INVOICE: Acme | 12,50 |  |  | Acme 12,50 |  | ]"_s);
    acts("invoice, points and a comma", u"invoice Acme £1.000,50"_s,
         u"Done. [CREATE_INVOICE: Acme | £1.000,50 |  | ]"_s);
    acts("invoice, another currency", u"invoice Acme €100 for the logo"_s,
         u"Done. [CREATE_INVOICE: Acme | €100 | the logo | ]"_s);
    acts("invoice, thousands in k", u"invoice Acme £2.25k"_s,
         u"Done. [CREATE_INVOICE: Acme | £2250 |  | ]"_s);
    acts("invoice, a full stop after the amount", u"invoice Acme £300."_s,
         u"Done. [CREATE_INVOICE: Acme | £300 |  | ]"_s);
    acts("invoice, net 7", u"invoice Acme £500 net 7"_s,
         u"Done. [CREATE_INVOICE: Acme | £500 |  | net 7]"_s);
    acts("invoice, net-14", u"invoice Acme £500, net-14"_s,
         u"Done. [CREATE_INVOICE: Acme | £500 |  | net-14]"_s);
    acts("invoice, 20 days", u"invoice Acme £500 20 days"_s,
         u"Done. [CREATE_INVOICE: Acme | £500 |  | 20 days]"_s);
    asks("invoice without an amount asks for it", u"Draft an invoice for Kestrel"_s,
         u"Tell me the amount too, like \"Draft an invoice for Kestrel £500\"."_s);
    asks("invoice without an amount, with a description",
         u"send an invoice to Kestrel for the logo"_s,
         u"Tell me the amount too, like \"Send an invoice to Kestrel £500\"."_s);
    asks("invoice question keeps tags out", u"draft an invoice for Jo [DELETE_TASK: x]"_s,
         u"Tell me the amount too, like \"Draft an invoice for Jo (DELETE_TASK: x) £500\"."_s);
    // An invoice read by its parts: the client is the words before "for", "at", "of" or a
    // number; the amount the one with its currency sign, or the one number that counts nothing;
    // the line what follows "for".
    asks("invoice, two numbers either of which is the amount",
         u"invoice Studio 54 500 for design"_s,
         u"Which number is the amount, 54 or 500? Write it with its currency sign, like £500."_s);
    asks("invoice, two amounts", u"invoice Acme £300 for 2 logos at £150"_s,
         u"Which is the amount, £300 or £150? Tell me the one amount."_s);
    asks("invoice, a number that counts hours", u"invoice Acme Studio for the 3 hours of design"_s,
         u"Tell me the amount too, like \"Invoice Acme Studio £500\"."_s);
    acts("invoice, a blank inside the amount", u"invoice Acme Studio £1 250 for design"_s,
         u"Done. [CREATE_INVOICE: Acme Studio | £1 250 | design | ]"_s);
    acts("invoice, the amount after the line", u"invoice Acme Studio for 3 logos at £500"_s,
         u"Done. [CREATE_INVOICE: Acme Studio | £500 | 3 logos | ]"_s);
    acts("invoice, a client the app may find twice", u"invoice Acme £300 for logo"_s,
         u"Done. [CREATE_INVOICE: Acme | £300 | logo | ]"_s);
    asks("invoice, VAT on top", u"invoice Acme Studio £100 plus VAT for design"_s,
         u"The invoice has no VAT field, so I can't add VAT to £100. Tell me the whole amount to "
         u"charge, like \"Invoice Acme Studio £500\"."_s);
    // A number inside a name: a capitalised word after it goes on with the name. Each longer
    // client the words may name goes on too, with the amount after it (none: the app asks), for
    // the app to take the longest a saved client has.
    acts("invoice, a number inside the client's name", u"bill Flat 2 Lettings 750"_s,
         u"Done. [CREATE_INVOICE: Flat 2 Lettings | 750 |  |  | Flat 2 Lettings 750 |  | ]"_s);
    acts("invoice, a number inside the client's name, with terms",
         u"invoice Unit 7 Ltd 300 net 30"_s,
         u"Done. [CREATE_INVOICE: Unit 7 Ltd | 300 |  | net 30 | Unit 7 Ltd 300 |  | ]"_s);
    acts("invoice, the client's name may hold the number", u"invoice Studio 54 for the logo"_s,
         u"Done. [CREATE_INVOICE: Studio | 54 | the logo |  | Studio 54 |  | the logo]"_s);
    acts("invoice, a comma after the name's number", u"invoice Studio 54, for the logo"_s,
         u"Done. [CREATE_INVOICE: Studio | 54 | the logo |  | Studio 54 |  | the logo]"_s);
    asks("invoice, VAT on top in brackets", u"invoice Acme Studio £100 (plus VAT)"_s,
         u"The invoice has no VAT field, so I can't add VAT to £100. Tell me the whole amount to "
         u"charge, like \"Invoice Acme Studio £500\"."_s);
    acts("invoice, the client's name may run on", u"bill flat 2 lettings 750"_s,
         u"Done. [CREATE_INVOICE: flat | 750 |  |  | flat 2 | 750 |  | flat 2 lettings | 750 |  | "
         u"flat 2 lettings 750 |  | ]"_s);
    acts("invoice, no-break spaces", u"create an\u00A0invoice for\u00A0Acme\u202F£500"_s,
         u"Done. [CREATE_INVOICE: Acme | £500 |  | ]"_s);
    acts("invoice, the amount after for", u"bill Acme for 500"_s,
         u"Done. [CREATE_INVOICE: Acme | 500 |  | ]"_s);
    acts("invoice, a sign apart from its number", u"invoice Acme £ 500 for the logo"_s,
         u"Done. [CREATE_INVOICE: Acme | £ 500 | the logo | ]"_s);
    // Two commands in one sentence: both, in order; one this reader cannot carry out goes on as
    // a tag the app knows none of, so the app says it was not done.
    acts("two commands, the second on the task just made",
         u"add a task Call Bob and mark it done"_s,
         u"Done. [CREATE_TASK: Call Bob |  |  | ] [COMPLETE_TASK: Call Bob]"_s);
    acts("two commands on two tasks", u"add a task Call Bob and delete the task Pay VAT"_s,
         u"Done. [CREATE_TASK: Call Bob |  |  | ] [DELETE_TASK: Pay VAT]"_s);
    acts("two commands joined by then", u"add a task Call Bob, then move it to friday"_s,
         u"Done. [CREATE_TASK: Call Bob |  |  | ] [UPDATE_TASK: Call Bob | friday | ]"_s);
    acts("two commands, the second on a task named whole",
         u"add task Call Bob and mark Call Acme as done"_s,
         u"Done. [CREATE_TASK: Call Bob |  |  | ] [COMPLETE_TASK: Call Acme | ]"_s);
    acts("a day's word with the day", u"add a task pack the van and move the boxes to friday"_s,
         u"Done. [CREATE_TASK: Pack the van and move the boxes | friday |  | ]"_s);
    acts("one command with and in it", u"remind me to call Bob and email Sam"_s,
         u"Done. [CREATE_TASK: Call Bob and email Sam |  |  | ]"_s);
    acts("a second command that needs a question",
         u"add a task Call Bob and mark my last invoice as paid"_s,
         u"Done. [CREATE_TASK: Call Bob |  |  | ] [NOT_DONE: mark my last invoice as paid]"_s);
    acts("a second command on an invoice just made", u"invoice Acme £300 and mark it paid"_s,
         u"Done. [CREATE_INVOICE: Acme | £300 |  | ] [NOT_DONE: mark it paid]"_s);
    asks("a first command that needs a question",
         u"mark my last invoice as paid and add a task Call Bob"_s,
         u"Which invoice do you mean? Tell me its number or the client's name. I haven't done the "
         u"rest of what you asked either."_s);
    acts("client", u"add a client Harbour & Fir, hello@harbour.example"_s,
         u"Done. [CREATE_CLIENT: Harbour & Fir | hello@harbour.example | ]"_s);
    acts("client, address in brackets", u"add a client Sam Lee (sam@lee.example)"_s,
         u"Done. [CREATE_CLIENT: Sam Lee | sam@lee.example | ]"_s);
    acts("project", u"create a project called Brand Refresh for Harbour & Fir"_s,
         u"Done. [CREATE_PROJECT: Brand Refresh | Harbour & Fir]"_s);
    acts("document", u"new document called Launch plan"_s,
         u"Done. [CREATE_DOC: Launch plan | doc]"_s);
    acts("a brief for a client", u"brief for cafe nord"_s,
         u"Done. [CREATE_DOC: Brief for cafe nord | brief]"_s);

    // Completing, with the task's whole title.
    acts("mark the task done", u"mark the task send proofs done"_s,
         u"Done. [COMPLETE_TASK: send proofs]"_s);
    acts("mark the … task as complete", u"mark the send proofs task as complete"_s,
         u"Done. [COMPLETE_TASK: send proofs]"_s);
    acts("complete task", u"complete task send proofs"_s, u"Done. [COMPLETE_TASK: send proofs]"_s);
    acts("I finished the … task", u"I finished the send proofs task"_s,
         u"Done. [COMPLETE_TASK: send proofs]"_s);
    acts("tick off the task called", u"tick off the task called send proofs"_s,
         u"Done. [COMPLETE_TASK: send proofs]"_s);
    acts("part of the one title", u"complete task proofs"_s, u"Done. [COMPLETE_TASK: proofs]"_s);
    // Paying, with the invoice's number.
    acts("mark invoice #12 paid", u"mark invoice #12 paid"_s, u"Done. [MARK_PAID: #12]"_s);
    acts("invoice 12, not 112", u"mark invoice 12 paid"_s, u"Done. [MARK_PAID: 12]"_s);
    acts("leading zeros", u"mark #012 as paid"_s, u"Done. [MARK_PAID: #012]"_s);
    acts("mark the … invoice as paid", u"mark the Harbour invoice as paid"_s,
         u"Done. [MARK_PAID: Harbour]"_s);
    acts("mark the invoice for … as paid", u"mark the invoice for Harbour as paid"_s,
         u"Done. [MARK_PAID: Harbour]"_s);
    acts("mark an invoice number paid", u"mark INV-012 as paid"_s, u"Done. [MARK_PAID: INV-012]"_s);
    acts("got paid for invoice", u"I got paid for invoice 7"_s, u"Done. [MARK_PAID: 7]"_s);
    acts("invoice has been paid", u"invoice 7 has been paid"_s, u"Done. [MARK_PAID: 7]"_s);
    acts("the … invoice was paid", u"the Harbour & Fir invoice was paid"_s,
         u"Done. [MARK_PAID: Harbour & Fir]"_s);
    // Rescheduling.
    acts("move the task", u"move the task send proofs to monday at 3pm"_s,
         u"Done. [UPDATE_TASK: send proofs | monday | 3pm]"_s);
    acts("push the … task", u"push the send proofs task to tomorrow"_s,
         u"Done. [UPDATE_TASK: send proofs | tomorrow | ]"_s);
    acts("reschedule the event", u"reschedule the event team lunch to friday"_s,
         u"Done. [UPDATE_TASK: team lunch | friday | ]"_s);
    // Deleting.
    acts("delete the task", u"delete the task send proofs"_s,
         u"Done. [DELETE_TASK: send proofs]"_s);
    acts("delete task", u"delete task send proofs"_s, u"Done. [DELETE_TASK: send proofs]"_s);
    acts("remove the task called", u"remove the task called \"send proofs\""_s,
         u"Done. [DELETE_TASK: send proofs]"_s);
    // An event is never a task to delete; a time or a count is no task's title.
    asks("cancel the event", u"cancel the event team lunch"_s, eventsElsewhere);
    asks("delete my calendar event", u"delete my calendar event"_s, eventsElsewhere);
    asks("cancel my 3pm event", u"cancel my 3pm event"_s, eventsElsewhere);
    asks("cancel the event tomorrow", u"cancel the event tomorrow"_s, eventsElsewhere);
    asks("delete the old event", u"delete the old event"_s, eventsElsewhere);
    falls("mark my calendar event as done", u"mark my calendar event as done"_s);
    falls("complete the calendar event", u"complete the calendar event"_s);
    falls("move my calendar event", u"move my calendar event to friday"_s);
    acts("a calendar event named", u"complete the dentist calendar event"_s,
         u"Done. [COMPLETE_TASK: dentist]"_s);
    asks("cancel the next event", u"cancel the next event"_s, eventsElsewhere);
    asks("delete the task tomorrow", u"delete the task tomorrow"_s, whichTask);
    asks("delete task 3", u"delete task 3"_s, whichTask);
    asks("mark task 10:30 done", u"mark task 10:30 done"_s, whichTask);
    // A task's exact name without its noun: it names only a task of that very name.
    acts("a task's name, its noun left out", u"delete the New Year plan"_s,
         u"Done. [DELETE_TASK: New Year plan | ]"_s);
    acts("delete, kind not named", u"delete send proofs"_s,
         u"Done. [DELETE_TASK: send proofs | ]"_s);
    acts("cancel, kind not named", u"cancel the proofs"_s, u"Done. [DELETE_TASK: proofs | ]"_s);
    acts("mark done, kind not named", u"mark send proofs as done"_s,
         u"Done. [COMPLETE_TASK: send proofs | ]"_s);
    acts("an exact title over a longer one", u"delete the task call sam"_s,
         u"Done. [DELETE_TASK: call sam]"_s);
    acts("a completed task", u"delete the task archive old files"_s,
         u"Done. [DELETE_TASK: archive old files]"_s);
    acts("delete the project", u"delete the project Old Website"_s,
         u"Done. [DELETE_PROJECT: Old Website]"_s);
    acts("remove the project called", u"remove the project called old website"_s,
         u"Done. [DELETE_PROJECT: old website]"_s);
    acts("part of one project's name", u"delete the project refresh"_s,
         u"Done. [DELETE_PROJECT: refresh]"_s);

    // A describing word may be a record's exact name ("Weekly", "2025"): the words go on with the
    // note that they may only describe one, and no other words to look up, for the app to act on
    // a record of that exact name or ask which one. "Renew insurance", "Q3 VAT return" and "Blast
    // newsletter" hold some of them and are not meant.
    const std::pair<QString, QString> described[] = {
        {u"delete the new task"_s, u"DELETE_TASK: new"_s},
        {u"delete my new task"_s, u"DELETE_TASK: new"_s},
        {u"delete the last task"_s, u"DELETE_TASK: last"_s},
        {u"remove the first task"_s, u"DELETE_TASK: first"_s},
        {u"delete the other task"_s, u"DELETE_TASK: other"_s},
        {u"delete the wrong task"_s, u"DELETE_TASK: wrong"_s},
        {u"delete my duplicate task"_s, u"DELETE_TASK: duplicate"_s},
        {u"delete the completed task"_s, u"DELETE_TASK: completed"_s},
        {u"delete the overdue task"_s, u"DELETE_TASK: overdue"_s},
        {u"delete the 3rd task"_s, u"DELETE_TASK: 3rd"_s},
        {u"delete the next new task"_s, u"DELETE_TASK: next new"_s},
        {u"mark the last task as done"_s, u"COMPLETE_TASK: last"_s},
        {u"move the next task to friday"_s, u"UPDATE_TASK: next | friday | "_s},
        {u"complete the task Weekly"_s, u"COMPLETE_TASK: Weekly"_s},
        {u"mark the task Final draft as done"_s, u"COMPLETE_TASK: Final draft"_s},
        {u"delete the task New Year"_s, u"DELETE_TASK: New Year"_s},
        {u"delete the project 2025"_s, u"DELETE_PROJECT: 2025"_s},
        {u"delete the project old"_s, u"DELETE_PROJECT: old"_s},
    };
    for (const auto& [text, tag] : described)
        QTest::addRow("may describe: %s", qPrintable(text))
            << text << u"Done. ["_s + tag + u" | ]"_s;
    // A closing "please" may be part of the name: the whole words are tried as an exact name
    // first, then the words without it.
    acts("a please that may be part of the name", u"delete the task Say please"_s,
         u"Done. [DELETE_TASK: Say please | Say]"_s);
    acts("a please after a comma", u"delete the task send proofs, please"_s,
         u"Done. [DELETE_TASK: send proofs, please | send proofs]"_s);
    acts("a please after a project", u"delete the project Old Website please"_s,
         u"Done. [DELETE_PROJECT: Old Website please | Old Website]"_s);
    acts("a please after a describing word", u"delete the task new please"_s,
         u"Done. [DELETE_TASK: new please | ]"_s);
    for (const QString& text :
         {u"mark my last invoice as paid"_s, u"the last invoice has been paid"_s,
          u"mark the latest invoice as paid"_s})
        QTest::addRow("does not act: %s", qPrintable(text)) << text << whichInvoice;
    // Which record the words mean is the app's to decide: it holds every record, those the
    // backend has not received yet too. The rows here, which several of these words fit, none,
    // only another user's, or a done or paid one, change nothing of what the reader passes on.
    acts("words three tasks hold", u"delete the report task"_s, u"Done. [DELETE_TASK: report]"_s);
    acts("words seven tasks hold", u"delete the ledger task"_s, u"Done. [DELETE_TASK: ledger]"_s);
    acts("words three projects hold", u"delete the project brand"_s,
         u"Done. [DELETE_PROJECT: brand]"_s);
    acts("a client with two invoices", u"mark the Kestrel invoice as paid"_s,
         u"Done. [MARK_PAID: Kestrel]"_s);
    acts("moving words three tasks hold", u"move the task report to friday"_s,
         u"Done. [UPDATE_TASK: report | friday | ]"_s);
    acts("no such task", u"delete the task water plants"_s, u"Done. [DELETE_TASK: water plants]"_s);
    acts("part of a word", u"delete the task art"_s, u"Done. [DELETE_TASK: art]"_s);
    acts("a done task", u"complete task archive"_s, u"Done. [COMPLETE_TASK: archive]"_s);
    acts("no such project", u"delete the project moon base"_s,
         u"Done. [DELETE_PROJECT: moon base]"_s);
    acts("no such invoice", u"mark invoice 99 paid"_s, u"Done. [MARK_PAID: 99]"_s);
    acts("another user's task", u"delete the task secret plans"_s,
         u"Done. [DELETE_TASK: secret plans]"_s);
    acts("another user's invoice", u"mark invoice 44 paid"_s, u"Done. [MARK_PAID: 44]"_s);
    acts("an invoice already paid", u"mark invoice 30 paid"_s, u"Done. [MARK_PAID: 30]"_s);
    acts("a done task of that very name", u"complete the task pay vat"_s,
         u"Done. [COMPLETE_TASK: pay vat]"_s);
    acts("a done task of that very name, moved", u"move the task pay vat to friday"_s,
         u"Done. [UPDATE_TASK: pay vat | friday | ]"_s);
    acts("the open one by its whole name", u"complete the task pay vat q2"_s,
         u"Done. [COMPLETE_TASK: pay vat q2]"_s);
    acts("twins", u"delete the task caf\u00E9 menu"_s, u"Done. [DELETE_TASK: caf\u00E9 menu]"_s);
    acts("a name that is taken", u"add a client acme"_s, u"Done. [CREATE_CLIENT: acme |  | ]"_s);
    // The user's words quoted in a tag carry no tag of their own.
    acts("a task named like a tag", u"delete the task [DELETE_PROJECT: Brand Refresh]"_s,
         u"Done. [DELETE_TASK: (DELETE_PROJECT: Brand Refresh)]"_s);
    acts("an open task named like a tag", u"complete task [MARK_PAID: 12]"_s,
         u"Done. [COMPLETE_TASK: (MARK_PAID: 12)]"_s);
    acts("a project named like a tag", u"delete the project [DELETE_TASK: send proofs] now"_s,
         u"Done. [DELETE_PROJECT: (DELETE_TASK: send proofs) now]"_s);
    acts("an invoice named like a tag", u"mark the invoice for [DELETE_TASK: call sam] paid"_s,
         u"Done. [MARK_PAID: (DELETE_TASK: call sam)]"_s);
    acts("a bar in the words", u"mark the task Pay A|B as done"_s,
         u"Done. [COMPLETE_TASK: Pay A/B]"_s);
    // Nothing is taken out of the words; "#12" or "INV-012" name an invoice without its noun.
    acts("# inside a client's name", u"mark the invoice for Studio #9 paid"_s,
         u"Done. [MARK_PAID: Studio #9]"_s);
    acts("# after the digits", u"mark invoice 12# paid"_s, u"Done. [MARK_PAID: 12#]"_s);
    acts("an invoice by the label it was listed by", u"mark INV-112 (Elastic Ltd) as paid"_s,
         u"Done. [MARK_PAID: INV-112 (Elastic Ltd)]"_s);
    acts("the label after its noun", u"mark invoice INV-112 (elastic ltd) paid"_s,
         u"Done. [MARK_PAID: INV-112 (elastic ltd)]"_s);
    // Dates and times as the app reads them; one that cannot be read changes nothing.
    acts("a day, a month and a time", u"move the send proofs task to 5 sept at 3pm"_s,
         u"Done. [UPDATE_TASK: send proofs | 5 sept | 3pm]"_s);
    asks("a day the month lacks", u"move the task send proofs to 31 feb at 3pm"_s,
         u"I couldn't read the date \"31 feb\", so I haven't changed anything."_s);
    asks("an hour the clock lacks", u"move the task send proofs to 5 sept at 30pm"_s,
         u"I couldn't read the time \"30pm\", so I haven't changed anything."_s);
    asks("a new task on a day the month lacks", u"add a task to call Jo on 30 february"_s,
         u"I couldn't read the date \"30 february\", so I haven't added anything."_s);
    asks("an event on a day no month has", u"schedule a call with Jo on 12/40"_s,
         u"I couldn't read the date \"12/40\", so I haven't added anything."_s);

    // Account and bank details: where they are changed, never an action.
    asks("delete my account", u"delete my account"_s, accountPlace);
    asks("cancel my subscription", u"cancel my subscription"_s, noSubscription);
    asks("cancel the Workloom membership", u"Cancel the Workloom membership"_s, noSubscription);
    asks("close my account, polite", u"please close my Workloom account."_s, accountPlace);
    asks("remove my bank details", u"remove my bank details"_s, paymentPlace);
    asks("update my payment details", u"Wren, update my payment details"_s, paymentPlace);

    // Deleting something that is not a task or project.
    falls("delete a client", u"delete the client Harbour"_s);
    falls("delete the task list", u"delete my task list"_s);
    falls("delete every task", u"delete all tasks"_s);
    falls("remove a task from a project", u"remove the task from the project"_s);
    falls("delete the project files", u"delete the project files"_s);
    falls("remove a project from a client", u"remove the project from Harbour"_s);
    // Completing something that is not a task.
    falls("mark my account done", u"mark my account as done"_s);
    falls("mark an invoice done", u"mark invoice 7 as done"_s);
    falls("complete my tax return", u"complete my tax return"_s);
    falls("finished my coffee", u"I finished my coffee"_s);
    falls("done with you", u"I'm done with you"_s);
    falls("tick off a person", u"tick off Jo"_s);
    // Paying something that is not an invoice.
    falls("mark a task paid", u"mark the task send proofs as paid"_s);
    falls("mark a client paid", u"mark Harbour as paid"_s);
    falls("a client has been paid", u"Harbour & Fir has been paid"_s);
    falls("rent is paid", u"my rent is paid"_s);
    falls("got paid by a client", u"I got paid by Harbour"_s);
    falls("got paid for work", u"I got paid for the logo"_s);
    // Moving something that is not a task.
    falls("move, kind not named", u"move send proofs to monday"_s);
    falls("move money", u"move my money to savings on friday"_s);
    falls("push a flight", u"push my flight to tomorrow"_s);
    falls("reschedule an invoice", u"reschedule the invoice to friday"_s);
    falls("move without a date", u"move the call to Jo"_s);
    falls("move to a month word the app cannot read", u"move the task send proofs to 5 sepember"_s);
    // Adding that names no new record.
    falls("add a task to a list", u"add a task to my list"_s);
    falls("add an event to a calendar", u"add an event to my calendar"_s);
    falls("add a reminder to a phone", u"add a reminder to my phone"_s);
    falls("new task list", u"new task list"_s);
    falls("new project ideas", u"new project ideas"_s);
    falls("add client details", u"add client details to invoice 7"_s);
    falls("add a project for a client", u"add a project for Harbour"_s);
    falls("add a client to a project", u"add a client to the project"_s);
    falls("book, no day", u"book a table for 2"_s);
    falls("bill, a statement", u"bill for the electricity is 80"_s);
    falls("invoice, a statement", u"invoice total is 500"_s);
    falls("invoice without an amount, bare verb", u"invoice Harbour for the logo"_s);
    falls("invoice question, no client", u"draft an invoice for the logo"_s);
    // Not commands.
    falls("question", u"how do I add a task?"_s);
    falls("bare verb", u"delete"_s);
    falls("too long", u"add a task "_s + QString(300, u'x'));
}

void TestServerWrenOffline::commands()
{
    QFETCH(QString, text);
    QFETCH(QString, reply);
    const QString got = answer(text);
    QCOMPARE(got, reply.isEmpty() ? fallback : reply);
    QCOMPARE(got.startsWith(u"Done. ["_s), got.contains(u'['));
}

// How to connect a model is in the server's log, once, and never in what the user reads.
void TestServerWrenOffline::setupIsForTheLogOnly()
{
    for (const QString& text : {u"hello"_s, u"what can you do?"_s}) {
        const QString got = answer(text);
        QCOMPARE(got, fallback);
        QVERIFY(!got.contains(u"WORKLOOM_"_s) && !got.contains(u"make run"_s));
    }
    QFile log(m_server.dataDir() + u"/server.log"_s);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QCOMPARE(text.count("set WORKLOOM_CHAT_URL and WORKLOOM_CHAT_MODEL"), 1);
}

WORKLOOM_TEST_GUILESS_MAIN(TestServerWrenOffline)
#include "tst_server_wrenoffline.moc"
