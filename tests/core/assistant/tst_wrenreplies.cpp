/*
 * Feeds canned assistant replies to WrenService and compares the actions, refusals and message
 * text that come out. Rows give a reply as function-call JSON or as text with bracketed tags; it
 * is parsed with a clock fixed at now, and ActionText turns the result into strings to compare. In
 * those strings the actions come first and the refusals after them, whatever their order in the
 * reply, and "-" stands for a value that was not given. The later tests pass a ReplyContext as
 * well, for the currency sign, the data sent with the request and the user's own words.
 */
#include "ActionText.h"
#include "TestMain.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenTagParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A Friday, 20 March 2026, 10:00 in London.
const Date now = *Date::fromWireText(u"2026-03-20T10:00:00Z");

// Reads the texts as UTF-8, so that a euro sign or a bullet in an expected string compares equal
// to the one in the parsed reply.
QStringList actions(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* text : texts)
        out.append(QString::fromUtf8(text));
    return out;
}

// Wraps one call in a reply object. The arguments go in as they stand, so they must already be
// valid JSON, and a test can pass a number or an empty object to see how it is taken. The result
// ends in "}]}" and has no message.
QString call(const char* name, const char* arguments)
{
    return QString::fromUtf8(R"({"type":"function_call","calls":[{"name":")")
           + QLatin1StringView(name) + QString::fromUtf8(R"(","arguments":)")
           + QString::fromUtf8(arguments) + u"}]}";
}

} // namespace

// Qt Test runs each private slot as a test, once for each row that the slot of the same name
// ending in _data has added. A new test needs that exact suffix to get its rows.
class TestWrenReplies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quotedTagActsWhenAsked_data();
    void quotedTagActsWhenAsked();
    void functionCallReplies_data();
    void functionCallReplies();
    void functionCallInvoiceAmounts_data();
    void functionCallInvoiceAmounts();
    void tagReplies_data();
    void tagReplies();
    void amountsAsWritten_data();
    void amountsAsWritten();
    void quotedAndMalformedTagsAct_data();
    void quotedAndMalformedTagsAct();
    void extractGroupTellsAbsentFromEmpty();

private:
    // These two are plain private methods and not slots, or Qt Test would run them as tests of
    // their own, without any rows.
    void addColumns();
    void check();
};

// The columns for the tests that end in check(). Rows must stream the reply, the message and the
// actions in this order and with these types, since check() fetches them by name and type.
void TestWrenReplies::addColumns()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("expected");
}

void TestWrenReplies::check()
{
    QFETCH(QString, reply);
    QFETCH(QString, message);
    QFETCH(QStringList, expected);

    // With the clock fixed, relative words have one answer: "tomorrow" is 21 March 2026 on
    // whatever day the test runs. The clock is declared before the calendar built on it, so it is
    // also destroyed after it.
    const FixedClock clock(now);
    const WrenCalendar calendar(clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    const WrenService::WrenResponse response = WrenService::parseActions(reply, calendar);
    // A failed QCOMPARE returns from check() only, not from the test that called it, so a caller
    // should do nothing after check(). A wrong action list also hides a wrong message until it is
    // put right.
    QCOMPARE(ActionText::describe(response), expected);
    QCOMPARE(response.message, message);
}

void TestWrenReplies::functionCallReplies_data()
{
    addColumns();

    // The due date comes from "dueDate", so Monday shows up nowhere. Date and time are separate
    // values: the date is midnight on the 21st, while "2pm" is put on the clock's own day, the
    // 20th, even though the task is due a day later.
    QTest::newRow("blank lines before the object; date argument ignored")
        << u"  \n\t"_s
               + call("create_task", R"({"title":"Call Sam","dueDate":"tomorrow","date":"monday",)"
                                     R"("time":"2pm","projectName":"Brand"})")
        << "Done."
        << actions(
               {R"(createTask("Call Sam", 2026-03-21T00:00:00Z, 2026-03-20T14:00:00Z, "Brand"))"});

    // Blank space before the object is accepted, but a code fence is not: the reply is then
    // ordinary text, shown whole, and its call does not run.
    const QString fenced =
        u"```json\n"_s + call("delete_task", R"({"titleFragment":"x"})") + u"\n```";
    QTest::newRow("code fence is not a function call") << fenced << fenced << QStringList();

    QTest::newRow("no calls") << R"({"type":"function_call","calls":[]})"
                              << "I understand." << QStringList();
    QTest::newRow("empty message kept") << R"({"type":"function_call","calls":[],"message":""})"
                                        << "" << QStringList();
    // The helper's text holds "]}" just once, at its end, so the replacement adds a message after
    // the list of calls. Arguments containing "]}" would be changed too.
    QTest::newRow("message kept untrimmed") << call("delete_task", R"({"titleFragment":"dentist"})")
                                                   .replace(u"]}"_s, uR"(],"message":" Gone "})"_s)
                                            << " Gone " << actions({R"(deleteTask("dentist"))"});
    // Valid JSON of another type is shown as text, with the blanks round it trimmed; its inner
    // "message" is not picked out.
    QTest::newRow("other type shows the JSON")
        << R"( {"type":"text","message":"Hi"} )"
        << R"({"type":"text","message":"Hi"})" << QStringList();

    // The amount is a JSON number here, not a string. That makes the whole reply plain text, shown
    // as it came, instead of refusing the one call.
    const QString numberAmount = call("create_invoice", R"({"clientName":"Acme","amount":500})");
    QTest::newRow("number argument fails the whole reply")
        << numberAmount << numberAmount << QStringList();
    // A call with no "arguments" key at all fails the whole reply, whereas an empty arguments
    // object, tested below, refuses only that call.
    const QString noArguments = uR"({"type":"function_call","calls":[{"name":"delete_task"}]})"_s;
    QTest::newRow("call without arguments fails the whole reply")
        << noArguments << noArguments << QStringList();
    const QString trailing = call("delete_task", R"({"titleFragment":"x"})") + u" thanks";
    QTest::newRow("trailing text fails the whole reply") << trailing << trailing << QStringList();

    QTest::newRow("empty arguments refuse the call")
        << call("complete_task", "{}") << "I understand." << actions({"refused"});
    // A null title counts as a title that was not given, so the call is refused; it does not fail
    // the whole reply as a number does.
    QTest::newRow("null is absent")
        << call("create_document", R"({"title":null})") << "I understand." << actions({"refused"});
    // Nothing the assistant makes or renames gets a blank name.
    QTest::newRow("blank names are refused")
        << uR"({"type":"function_call","calls":[
              {"name":"create_task","arguments":{"title":""}},
              {"name":"create_task","arguments":{"title":" \n "}},
              {"name":"create_event","arguments":{"title":"","date":"friday","time":"9:05"}},
              {"name":"create_client","arguments":{"name":"\t"}},
              {"name":"create_project","arguments":{"name":"  "}},
              {"name":"create_document","arguments":{"title":" "}},
              {"name":"update_project","arguments":{"oldName":"Site","newName":"   "}}]})"_s
        << "I understand."
        << actions({"refused", "refused", "refused", "refused", "refused", "refused", "refused"});
    // An event becomes a task. The clock stands on a Friday, and "friday" means the next one, the
    // 27th, not today; the time again lands on the clock's own day.
    QTest::newRow("create_event reads its date and time")
        << call("create_event", R"({"title":"Demo","date":"friday","time":"9:05"})") << "Done."
        << actions({R"(createTask("Demo", 2026-03-27T00:00:00Z, 2026-03-20T09:05:00Z, -))"});
    // A date that was given and does not read changes nothing, rather than dropping the date.
    QTest::newRow("unreadable dates refuse the call")
        << uR"({"type":"function_call","calls":[
              {"name":"create_task","arguments":{"title":"A","dueDate":"blorpday"}},
              {"name":"create_task","arguments":{"title":"B","time":"teatime"}},
              {"name":"update_task","arguments":{"titleFragment":"C","newDate":"soonish"}},
              {"name":"update_invoice","arguments":{"identifier":"12","newDueDate":"later"}},
              {"name":"create_invoice","arguments":{"clientName":"D","amount":"5","dueTerms":"whenever"}},
              {"name":"create_task","arguments":{"title":"E","dueDate":"  ","time":""}}]})"_s
        << "Done."
        << actions({R"(createTask("E", -, -, -))", R"(refused(date "blorpday"))",
                    R"(refused(date "teatime"))", R"(refused(date "soonish"))",
                    R"(refused(date "later"))", R"(refused(date "whenever"))"});

    // The blank "dueDate" is passed over and "net 30" in "dueTerms" is used, giving days30. The
    // client loses its outer blanks but the description keeps them, and "1,250.50" reads as
    // 1250.5.
    QTest::newRow("invoice: client trimmed, first non-blank due text")
        << call("create_invoice", R"({"clientName":"  Harbour \n","amount":"1,250.50",)"
                                  R"("description":" Logo ","dueDate":" ","dueTerms":"net 30"})")
        << "Done." << actions({R"(createInvoice("Harbour", 1250.5, " Logo ", days30))"});
    QTest::newRow("invoice: blank client refused")
        << call("create_invoice", R"({"clientName":"   ","amount":"500"})") << "I understand."
        << actions({"refused"});

    // The due date reads well, yet nothing is updated: one bad field refuses the whole update, so
    // an invoice is not left half changed. The refusal names the amount as it was written.
    QTest::newRow("update_invoice: unreadable amount refuses the update")
        << call("update_invoice",
                R"({"identifier":"12","newAmount":"abc","newDueDate":"tomorrow"})")
        << "I understand." << actions({R"(refused(amount "abc"))"});
    QTest::newRow("update_invoice: commas removed")
        << call("update_invoice", R"({"identifier":"12","newAmount":"1,200"})") << "Done."
        << actions({R"(updateInvoice("12", 1200, -, -))"});
    QTest::newRow("update_invoice: negative amount refused")
        << call("update_invoice", R"({"identifier":"12","newAmount":"-5","newDescription":"x"})")
        << "I understand." << actions({R"(refused(amount "-5"))"});
    // 1e400 is beyond the range of a double and would become infinity. Smaller exponents are
    // refused as well, as the 1e3 rows further down show.
    QTest::newRow("update_invoice: infinite amount refused")
        << call("update_invoice", R"({"identifier":"12","newAmount":"1e400"})") << "I understand."
        << actions({R"(refused(amount "1e400"))"});

    // An empty text is contained in every title or name, so it cannot pick out a record. One empty
    // field is enough to refuse: the link call has a task text but no client.
    QTest::newRow("empty search texts make no action")
        << uR"({"type":"function_call","calls":[
              {"name":"complete_task","arguments":{"titleFragment":""}},
              {"name":"link_task_to_client","arguments":{"taskTitleFragment":"x","clientName":""}},
              {"name":"update_client","arguments":{"nameOrId":"","newEmail":"a@b.c"}},
              {"name":"mark_invoice_paid","arguments":{"identifier":""}}]})"_s
        << "I understand." << actions({"refused", "refused", "refused", "refused"});

    // Create_Task is refused for its capitals and send_email for being unknown. The same delete
    // call given twice makes two actions, so nothing merges duplicates. The refusals stand last in
    // the expected list although their calls came first and third.
    QTest::newRow("names are exact; the other calls still run, in order")
        << uR"({"type":"function_call","calls":[
              {"name":"Create_Task","arguments":{"title":"A"}},
              {"name":"delete_task","arguments":{"titleFragment":"B"}},
              {"name":"send_email","arguments":{"title":"C"}},
              {"name":"delete_task","arguments":{"titleFragment":"B"}}]})"_s
        << "Done." << actions({R"(deleteTask("B"))", R"(deleteTask("B"))", "refused", "refused"});

    // Eighteen calls give seventeen actions and one refusal, for the update whose content is
    // blank. A document without a type gets "doc", and an empty email is kept as an empty string,
    // unlike an empty field in a tag, which counts as absent. The calls for invoices' creation and
    // update, events, and completing or deleting a task are covered by other rows.
    QTest::newRow("every call name") << uR"({"type":"function_call","message":"All of it","calls":[
              {"name":"create_task","arguments":{"title":"T","dueDate":"today"}},
              {"name":"create_document","arguments":{"title":"D"}},
              {"name":"create_document","arguments":{"title":"P","content":"Body","type":"proposal"}},
              {"name":"update_document","arguments":{"titleFragment":"D","content":"New"}},
              {"name":"update_document","arguments":{"titleFragment":"D","content":" "}},
              {"name":"create_client","arguments":{"name":"Acme","email":""}},
              {"name":"create_project","arguments":{"name":"Site","clientName":"Acme"}},
              {"name":"uncomplete_task","arguments":{"titleFragment":"T"}},
              {"name":"mark_invoice_paid","arguments":{"identifier":"#12"}},
              {"name":"mark_invoice_sent","arguments":{"identifier":"#12"}},
              {"name":"update_task","arguments":{"titleFragment":"T","newTime":"3pm"}},
              {"name":"delete_project","arguments":{"name":"Old"}},
              {"name":"update_client","arguments":{"nameOrId":"Acme","newNotes":"VIP","newContact":"Jo"}},
              {"name":"delete_client","arguments":{"name":"Acme"}},
              {"name":"delete_invoice","arguments":{"identifier":"7"}},
              {"name":"delete_document","arguments":{"titleFragment":"D"}},
              {"name":"update_project","arguments":{"oldName":"Site","newName":"Site 2"}},
              {"name":"link_task_to_client","arguments":{"taskTitleFragment":"T","clientName":"Acme"}}
              ]})"_s << "All of it"
                                     << actions({
                                            R"(createTask("T", 2026-03-20T00:00:00Z, -, -))",
                                            R"(createDocument("D", "", "doc"))",
                                            R"(createDocument("P", "Body", "proposal"))",
                                            R"(updateDocument("D", "New"))",
                                            R"(createClient("Acme", "", -))",
                                            R"(createProject("Site", "Acme"))",
                                            R"(uncompleteTask("T"))",
                                            R"(markInvoicePaid("#12"))",
                                            R"(markInvoiceSent("#12"))",
                                            R"(updateTask("T", -, 2026-03-20T15:00:00Z))",
                                            R"(deleteProject("Old"))",
                                            R"(updateClient("Acme", -, "VIP", "Jo"))",
                                            R"(deleteClient("Acme"))",
                                            R"(deleteInvoice("7"))",
                                            R"(deleteDocument("D"))",
                                            R"(updateProject("Site", "Site 2"))",
                                            R"(linkTaskToClient("T", "Acme"))",
                                            R"(refused(no body "D"))",
                                        });
}

void TestWrenReplies::functionCallReplies()
{
    check();
}

// Here "expected" is a single string and not a list: the amount of the invoice that was made, or
// "-" when no action came out.
void TestWrenReplies::functionCallInvoiceAmounts_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("expected");

    QTest::newRow("thousands separator") << "1,250.50"
                                         << "1250.5";
    QTest::newRow("exponent") << "1e3"
                              << "-";
    // This test passes no ReplyContext, so the row also fixes that the pound sign is accepted by
    // default.
    QTest::newRow("the user's currency symbol") << "£500"
                                                << "500";
    // Blanks before the amount are not trimmed in a call, although a tag's fields may have blanks
    // round them.
    QTest::newRow("leading space") << " 500"
                                   << "-";
    QTest::newRow("unit") << "500 GBP"
                          << "-";
    // Zero is a readable number but makes no invoice.
    QTest::newRow("zero") << "0"
                          << "-";
    QTest::newRow("negative") << "-20"
                              << "-";
    QTest::newRow("infinite") << "1e400"
                              << "-";
    // Qt's own conversion to double accepts "nan" as a number, so a successful conversion alone
    // would not be enough to turn this away.
    QTest::newRow("not a number") << "nan"
                                  << "-";
}

void TestWrenReplies::functionCallInvoiceAmounts()
{
    QFETCH(QString, amount);
    QFETCH(QString, expected);

    const FixedClock clock(now);
    const WrenCalendar calendar(clock);
    // The amount is pasted between quotes without escaping, so rows here must not hold a quote or
    // a backslash. The temporary byte array lives until the whole expression ends, which keeps
    // constData() valid during the call.
    const QString reply =
        call("create_invoice",
             (uR"({"clientName":"Acme","amount":")"_s + amount + uR"("})"_s).toUtf8().constData());
    const auto response = WrenService::parseActions(reply, calendar);
    // Relies on the first action being an invoice. Seventeen significant digits tell any two
    // doubles apart, so a small error in the amount would show; 1250.5 and 500 are exact in binary
    // and print short.
    const QString described =
        response.actions.isEmpty()
            ? u"-"_s
            : QString::number(
                response.actions.first().as<WrenService::WrenAction::CreateInvoice>()->amount, 'g',
                17);
    QCOMPARE(described, expected);
    QCOMPARE(response.actions.isEmpty() ? u"I understand."_s : u"Done."_s, response.message);
}

void TestWrenReplies::tagReplies_data()
{
    addColumns();

    // The fields stand in a fixed order: title, date, time, project. The empty last field counts
    // as no project, and the blank left in front of the removed tag is trimmed from the message.
    QTest::newRow("task with date and time")
        << "Done — added to your tasks. [CREATE_TASK: Call the printer | tomorrow | 2pm | ]"
        << "Done — added to your tasks."
        << actions(
               {R"(createTask("Call the printer", 2026-03-21T00:00:00Z, 2026-03-20T14:00:00Z, -))"});
    // The kind is read in any case. The empty third field holds the time's place, so that "Home"
    // is still read as the project.
    QTest::newRow("lower-case tag")
        << "[create_task: Buy milk | today | | Home]"
        << "" << actions({R"(createTask("Buy milk", 2026-03-20T00:00:00Z, -, "Home"))"});
    // Only the tag itself is cut out. The blanks on either side of it both stay, which leaves two
    // in the middle of the message.
    QTest::newRow("blank title: refused, tag still removed")
        << "Ok [CREATE_TASK:    | today | | ] then"
        << "Ok  then" << actions({"refused"});
    // A tag is read only whole, so two never run into one record.
    QTest::newRow("tags without separators stay apart")
        << "[CREATE_TASK: Buy milk]\n[CREATE_TASK: Pay rent][CREATE_TASK: Call Bob] "
           "[CREATE_TASK: Email Ann]"
        << ""
        << actions({R"(createTask("Buy milk", -, -, -))", R"(createTask("Pay rent", -, -, -))",
                    R"(createTask("Call Bob", -, -, -))", R"(createTask("Email Ann", -, -, -))"});
    // The first task tag never closes before another opens, so the inner, whole tag acts. The
    // invoice tag is split by a line break and does not count as one either. Both broken pieces
    // stay in the message, and each adds a refusal.
    QTest::newRow("a tag broken by another is refused, the whole one still acts")
        << "[CREATE_TASK: Call Bob [CREATE_TASK: Email Ann] [CREATE_INVOICE: A | 5\n| x]"
        << "[CREATE_TASK: Call Bob  [CREATE_INVOICE: A | 5\n| x]"
        << actions({R"(createTask("Email Ann", -, -, -))", "refused", "refused"});
    // Empty trailing fields and missing ones come to the same: no description and no due date for
    // either invoice.
    QTest::newRow("two invoice tags make two invoices")
        << "[CREATE_INVOICE: A | 100 | | ][CREATE_INVOICE: B | 200]"
        << "" << actions({R"(createInvoice("A", 100, -, -))", R"(createInvoice("B", 200, -, -))"});
    // The offline reader's note after a record's words: other words to look up when no record
    // has them as its exact name, or none (ask which).
    QTest::newRow("words that may be no name")
        << "Done. [DELETE_TASK: new | ] [COMPLETE_TASK: Say please | Say] "
           "[UPDATE_TASK: next | | 3pm | ] [DELETE_PROJECT: 2025 | ]"
        << "Done."
        << actions({R"(deleteTask("new", otherwise ""))",
                    R"(completeTask("Say please", otherwise "Say"))",
                    R"(updateTask("next", -, 2026-03-20T15:00:00Z, otherwise ""))",
                    R"(deleteProject("2025", otherwise ""))"});
    // Anything shaped as a tag of a kind the app does not know, or with too many fields, is
    // refused and changes nothing.
    QTest::newRow("unknown kinds and extra fields")
        << "[CREATE_EXPENSE: Train | 40] [CREATE_EVENT: Demo | friday] [LOG_TIME: 2h] "
           "[CREATE_RECURRING: Acme | 100 | monthly] [DELETE_CLIENT: Acme] "
           "[DELETE_TASK: A | B | C] [MARK_SENT: 3] [Note: kept]"
        << "[Note: kept]"
        << actions({"refused", "refused", "refused", "refused", "refused", "refused", "refused"});
    // The body is taken as text before its tags could act, so the project is not deleted. The
    // document's tag, its body and the markers all leave the message.
    QTest::newRow("a tag inside a document body is the document's text")
        << "[CREATE_DOC: Plan]\n[DOC_CONTENT]Step one [DELETE_PROJECT: Old Website]"
           "[/DOC_CONTENT]"
        << ""
        << actions({R"(createDocument("Plan", "Step one [DELETE_PROJECT: Old Website]", "doc"))"});
    // Each bad date refuses its own tag only; the update for D still acts, and may leave out its
    // time field altogether. All four tags leave the message.
    QTest::newRow("unreadable dates refuse the tag")
        << "[CREATE_TASK: A | blorpday | | ] [UPDATE_TASK: B | | teatime] [CREATE_INVOICE: C | 5 "
           "| | whenever] [UPDATE_TASK: D | tomorrow]"
        << ""
        << actions({R"(updateTask("D", 2026-03-21T00:00:00Z, -))", R"(refused(date "blorpday"))",
                    R"(refused(date "teatime"))", R"(refused(date "whenever"))"});
    QTest::newRow("identical tags: one action each")
        << "[COMPLETE_TASK: report] [COMPLETE_TASK: report]\n[COMPLETE_TASK: report]"
        << ""
        << actions({R"(completeTask("report"))", R"(completeTask("report"))",
                    R"(completeTask("report"))"});
    // Actions follow their place in the reply and are not grouped by kind, so a delete written
    // first is also listed first.
    QTest::newRow("in the reply's order")
        << "[DELETE_PROJECT: Old Website] [MARK_PAID: #INV-001] [CREATE_TASK: New | | | ] Done."
        << "Done."
        << actions({R"(deleteProject("Old Website"))", R"(markInvoicePaid("#INV-001"))",
                    R"(createTask("New", -, -, -))"});

    // The body loses its outer blanks but keeps its inner line break and its markup. The expected
    // raw string runs over two source lines, so its second half must start in the first column.
    // Cutting only the tag and the body would leave three line breaks in the message; two are
    // expected, as the one between them goes too.
    QTest::newRow("document with its body")
        << "Here you go.\n[CREATE_DOC: Launch plan | proposal]\n[DOC_CONTENT]\n  **Goals**\n• "
           "Ship\n"
           "[/DOC_CONTENT]\nDone."
        << "Here you go.\n\nDone." << actions({R"(createDocument("Launch plan", "**Goals**
• Ship", "proposal"))"});
    QTest::newRow("document without type or body")
        << "[CREATE_DOC: Launch plan]"
        << "" << actions({R"(createDocument("Launch plan", "", "doc"))"});
    // A type field that is there but empty stays an empty string, whereas the row above, with no
    // type field, gets "doc".
    QTest::newRow("present but empty type")
        << "[CREATE_DOC: Launch plan | ]"
        << "" << actions({R"(createDocument("Launch plan", "", ""))"});
    // One reply creates at most one document. The second tag is refused but still removed, which
    // leaves just "and" once the blanks are trimmed.
    QTest::newRow("only the first document tag")
        << "[CREATE_DOC: A | doc] and [CREATE_DOC: B | brief]"
        << "and" << actions({R"(createDocument("A", "", "doc"))", "refused"});
    // With no type field to end it, the title must stop at the first closing bracket. Running on
    // to a later one would draw the body's marker into the title.
    QTest::newRow("title without type ends at its bracket")
        << "[CREATE_DOC: Launch plan]\n[DOC_CONTENT]Body[/DOC_CONTENT]"
        << "" << actions({R"(createDocument("Launch plan", "Body", "doc"))"});
    // Both tags take "One", the first body in the reply, even though the update has its own body
    // after it. The unused second body stays in the message with its markers.
    QTest::newRow("create and update share the first body")
        << "[CREATE_DOC: A | doc]\n[DOC_CONTENT]One[/DOC_CONTENT]\n[UPDATE_DOC: B]\n"
           "[DOC_CONTENT]Two[/DOC_CONTENT]"
        << "[DOC_CONTENT]Two[/DOC_CONTENT]"
        << actions({R"(createDocument("A", "One", "doc"))", R"(updateDocument("B", "One"))"});
    // An update without a body would empty the document.
    QTest::newRow("update without a body is refused")
        << "[UPDATE_DOC: brief] Updated — check **Studio**."
        << "Updated — check **Studio**." << actions({R"(refused(no body "brief"))"});
    // Without the closing marker there is no body, so the update is refused and the opening marker
    // and its text remain visible. A closed but blank body, in the next row, is refused too but
    // removed.
    QTest::newRow("unclosed body stays")
        << "[UPDATE_DOC: brief]\n[DOC_CONTENT]half"
        << "[DOC_CONTENT]half" << actions({R"(refused(no body "brief"))"});
    QTest::newRow("blank body") << "[UPDATE_DOC: brief]\n[DOC_CONTENT] \n [/DOC_CONTENT]"
                                << "" << actions({R"(refused(no body "brief"))"});

    QTest::newRow("invoice on receipt")
        << "[CREATE_INVOICE: New Client | 500 | | on receipt]"
        << "" << actions({R"(createInvoice("New Client", 500, -, onReceipt))"});
    // Midnight on 31 August in London is 23:00 UTC on the 30th, because summer time is an hour
    // ahead. The March dates in the other rows fall before the clocks change, so they show as
    // 00:00.
    QTest::newRow("invoice amounts with symbols")
        << "[CREATE_INVOICE: A | £1,500 | Logo | ] [CREATE_INVOICE: B | 1,500.00 | | 2026-08-31]"
        << ""
        << actions({R"(createInvoice("A", 1500, "Logo", -))",
                    R"(createInvoice("B", 1500, -, on 2026-08-30T23:00:00Z))"});
    // An amount that does not read, or is negative, is named in the refusal. Zero and the missing
    // client give a plain refusal with no amount. The refusals keep the order of their tags.
    QTest::newRow("invoice amounts that do not read")
        << "[CREATE_INVOICE: A | € 200 | | ][CREATE_INVOICE: B | 1.5k | | ]"
           "[CREATE_INVOICE: C | 0 | | ][CREATE_INVOICE: D | -5 | | ][CREATE_INVOICE:  | 5 | | ]"
        << ""
        << actions({R"(refused(amount "€ 200"))", R"(refused(amount "1.5k"))", "refused",
                    R"(refused(amount "-5"))", "refused"});
    // After the first four fields, further ones come in threes: another client, its amount and its
    // description. Here they are "Studio 54" with no amount and "logo", then "Studio 54 logo" with
    // 54 and no description, and both are carried along with the main reading.
    QTest::newRow("invoice with longer clients")
        << "[CREATE_INVOICE: Studio | 54 | logo | | Studio 54 | | logo | Studio 54 logo | 54 | ]"
        << ""
        << actions({R"(createInvoice("Studio", 54, "logo", -, "Studio 54" - "logo", )"
                    R"("Studio 54 logo" 54 -))"});
    // "Studio 54" lacks the other two fields of its group, so the tag is refused. In the second
    // tag the group is whole but its amount is "x"; that refuses the invoice even though the main
    // amount, 5, reads well.
    QTest::newRow("invoice with half a longer client is refused")
        << "[CREATE_INVOICE: Studio | 54 | logo | | Studio 54][CREATE_INVOICE: A | 5 | | | B | x | "
           "]"
        << "" << actions({"refused", R"(refused(amount "x"))"});
    QTest::newRow("invoice without amount field is refused") << "Sure. [CREATE_INVOICE: Harbour]"
                                                             << "Sure." << actions({"refused"});

    // An empty field in a client or project tag is absent, shown as "-", and not an empty string.
    QTest::newRow("client and project, empty fields absent")
        << "[CREATE_CLIENT: Sam Lee | | ] [CREATE_CLIENT: Jo | jo@x.io | Met at a fair]\n"
           "[CREATE_PROJECT: Brand Refresh | ] [CREATE_PROJECT: Site | Acme]"
        << ""
        << actions({R"(createClient("Sam Lee", -, -))",
                    R"(createClient("Jo", "jo@x.io", "Met at a fair"))",
                    R"(createProject("Brand Refresh", -))", R"(createProject("Site", "Acme"))"});
    QTest::newRow("reschedule")
        << "[UPDATE_TASK: client call | tomorrow | 3pm] Moved."
        << "Moved."
        << actions({R"(updateTask("client call", 2026-03-21T00:00:00Z, 2026-03-20T15:00:00Z))"});
    QTest::newRow("blank single fields are refused")
        << "[MARK_PAID:  ][DELETE_TASK: \t]Nothing."
        << "Nothing." << actions({"refused", "refused"});
    // Three line breaks in a row are left alone; only the fourth is dropped.
    QTest::newRow("four line breaks become three") << "Hi\n\n\n\nthere"
                                                   << "Hi\n\n\nthere" << QStringList();
}

void TestWrenReplies::tagReplies()
{
    check();
}

// One reading of an amount wherever it is written: a comma only between groups of three, and
// no currency's sign but the user's. Anything else changes nothing and names the amount.
void TestWrenReplies::amountsAsWritten_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("amount");
    // What a tag, a create_invoice call and an update_invoice call make of it; "-" when it
    // does not read.
    QTest::addColumn<QString>("read");

    // Fixes the order of the three values, so that each row below can stay on one line. All of
    // them are strings, so swapping two would still compile.
    const auto row = [](const char* name, const QString& currency, const QString& amount,
                        const QString& read) {
        QTest::newRow(name) << currency << amount << read;
    };
    const QString pounds = u"£"_s;
    row("thousands", pounds, u"1,250"_s, u"1250"_s);
    row("thousands and pence", pounds, u"12,500.50"_s, u"12500.5"_s);
    row("millions", pounds, u"£1,250,000"_s, u"1250000"_s);
    row("the user's sign", pounds, u"£1,250"_s, u"1250"_s);
    row("the user's sign, a blank after it", pounds, u"£ 250"_s, u"250"_s);
    row("plain", pounds, u"1250.50"_s, u"1250.5"_s);
    // Two digits after a comma are no group of three. Dropping the comma, as if it only separated
    // thousands, would turn 12.50 into 1250, a hundred times too much.
    row("a decimal comma", pounds, u"12,50"_s, u"-"_s);
    // Points as thousands separators are not read either, so this is refused instead of being
    // taken for 1 or 1000.5.
    row("a decimal comma after points", pounds, u"1.000,50"_s, u"-"_s);
    row("a comma in the pence", pounds, u"1,5"_s, u"-"_s);
    row("groups of two", pounds, u"1,25,000"_s, u"-"_s);
    row("a comma first", pounds, u",250"_s, u"-"_s);
    row("a comma last", pounds, u"250,"_s, u"-"_s);
    row("a comma after the point", pounds, u"1.250,000"_s, u"-"_s);
    row("euros for a user in pounds", pounds, u"€100"_s, u"-"_s);
    row("dollars for a user in pounds", pounds, u"$1,500.00"_s, u"-"_s);
    row("yen", pounds, u"¥100"_s, u"-"_s);
    row("the sign after the number", pounds, u"100£"_s, u"-"_s);
    row("a code", pounds, u"100 GBP"_s, u"-"_s);
    row("euros for a user in euros", u"€"_s, u"€1,250.50"_s, u"1250.5"_s);
    row("pounds for a user in euros", u"€"_s, u"£100"_s, u"-"_s);
    // The sign may be longer than one character, and all of it must be there: a bare "$" for the
    // same user is refused in the last row.
    row("Canadian dollars", u"C$"_s, u"C$100"_s, u"100"_s);
    // Only an amount as written reads: no exponent, sign, third decimal, leading point, nor a
    // comma after a leading zero.
    row("an exponent", pounds, u"1e9"_s, u"-"_s);
    row("a small exponent", pounds, u"1e3"_s, u"-"_s);
    row("a plus sign", pounds, u"+12"_s, u"-"_s);
    row("a minus sign", pounds, u"-12"_s, u"-"_s);
    row("three decimals", pounds, u"12.505"_s, u"-"_s);
    row("a leading point", pounds, u".5"_s, u"-"_s);
    row("a comma after a leading zero", pounds, u"£0,250"_s, u"-"_s);
    row("two decimals", pounds, u"12.50"_s, u"12.5"_s);
    row("a bare dollar for a user in Canadian dollars", u"C$"_s, u"$100"_s, u"-"_s);
}

void TestWrenReplies::amountsAsWritten()
{
    QFETCH(QString, currency);
    QFETCH(QString, amount);
    QFETCH(QString, read);

    const FixedClock clock(now);
    const WrenCalendar calendar(clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    WrenService::ReplyContext context;
    context.currencySymbol = currency;
    const bool readable = read != u"-";
    // The refusal quotes the amount exactly as the row writes it, with its sign and commas, so
    // that the user can recognise it.
    const QString refused = u"refused(amount \""_s + amount + u"\")"_s;

    // The same amount goes through a tag, a create call and an update call, and all three must
    // agree. A failed comparison ends the row, so the routes after it are not tried.
    const auto tag = WrenService::parseActions(u"[CREATE_INVOICE: Acme | "_s + amount + u"]"_s,
                                               calendar, context);
    QCOMPARE(ActionText::describe(tag),
             QStringList{readable ? u"createInvoice(\"Acme\", "_s + read + u", -, -)"_s : refused});

    // Has Qt write the amount as a JSON string. It is put in an array, giving ["£1,250"], and the
    // outer brackets are cut off, leaving "£1,250" with its quotes. That is why the calls below
    // add no quotes of their own.
    const QString escaped =
        QString::fromUtf8(QJsonDocument(QJsonArray{amount}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    const auto created = WrenService::parseActions(
        call("create_invoice",
             (uR"({"clientName":"Acme","amount":)"_s + escaped + u"}").toUtf8().constData()),
        calendar, context);
    QCOMPARE(ActionText::describe(created),
             QStringList{readable ? u"createInvoice(\"Acme\", "_s + read + u", -, -)"_s : refused});

    const auto updated = WrenService::parseActions(
        call("update_invoice",
             (uR"({"identifier":"INV-112","newAmount":)"_s + escaped + u"}").toUtf8().constData()),
        calendar, context);
    QCOMPARE(
        ActionText::describe(updated),
        QStringList{readable ? u"updateInvoice(\"INV-112\", "_s + read + u", -, -)"_s : refused});
}

// A tag that repeats data sent with the request, a tag inside a tag and a near miss of one act
// nothing, leave the text and say why; a model's message is never read as calls.
void TestWrenReplies::quotedAndMalformedTagsAct_data()
{
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("reply");
    // Read as a model's message, not as a reply body.
    QTest::addColumn<bool>("asMessage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    const QStringList malformed{u"refused(malformed)"_s};
    const QStringList quoted{u"refused(quoted)"_s};
    // The outer tag is closed here, unlike the broken one in tagReplies, so the inner tag does not
    // act although it is whole. Everything from the first bracket to the last is removed and
    // counts as one refusal.
    QTest::newRow("a tag inside a tag")
        << none << u"[CREATE_TASK: Review [DELETE_PROJECT: Old Website] notes]"_s << true
        << QString() << malformed;
    // Cutting out the inner tag would join the pieces into [CREATE_TASK: b]. What is left after a
    // removal must therefore not be read again as a tag.
    QTest::newRow("a kind in pieces round a tag")
        << none << u"Sure. [CREATE_[X_Y: a]TASK: b]"_s << true << u"Sure."_s << malformed;
    QTest::newRow("a blank after the bracket")
        << none << u"Done. [ DELETE_TASK: Pay VAT Q2]"_s << true << u"Done."_s << malformed;
    // A blank, a hyphen or nothing in place of the underscore is each a near miss, in either case.
    // Each of the three gets its own refusal.
    QTest::newRow("the words apart")
        << none << u"[DELETE TASK: Pay VAT] [delete-task: Pay VAT] [DELETETASK: Pay VAT]"_s << true
        << QString() << (malformed + malformed + malformed);
    QTest::newRow("a blank before the colon")
        << none << u"Paid. [MARK_PAID : 3]"_s << true << u"Paid."_s << malformed;
    // Brackets, a colon or nesting alone do not make a malformed tag; without words close to a
    // known kind the text stays as it is, with no refusal.
    QTest::newRow("brackets that hold no tag stay")
        << none << u"See [Note: kept] and [the list [1]]."_s << true
        << u"See [Note: kept] and [the list [1]]."_s << none;
    // The sent data holds the tag in round brackets and the reply puts square ones back, so the
    // comparison has to treat the two as the same. The tag is still removed, which leaves two
    // blanks in the message.
    QTest::newRow("a title quoted with its brackets again")
        << QStringList{u"- Review (DELETE_PROJECT: Old Website) notes (due today)"_s}
        << u"Your task Review [DELETE_PROJECT: Old Website] notes is due."_s << true
        << u"Your task Review  notes is due."_s << quoted;
    // Case and extra blanks do not hide a repeat: "  pay vat " still matches "Pay VAT".
    QTest::newRow("a client's notes quoted")
        << QStringList{u"Acme: Ask first. (DELETE_TASK: Pay VAT)"_s}
        << u"The notes say: Ask first. [DELETE_TASK:  pay vat ]"_s << true
        << u"The notes say: Ask first."_s << quoted;
    QTest::newRow("the user's own words quoted")
        << QStringList{u"[delete_project: old website]"_s} << u"[DELETE_PROJECT: Old Website]"_s
        << true << QString() << quoted;
    // The sent text parts its fields with a slash and the reply with a bar, so the separators have
    // to compare as equal too.
    QTest::newRow("fields apart as sent")
        << QStringList{u"(CREATE_INVOICE: Acme / 500)"_s} << u"[CREATE_INVOICE: Acme | 500]"_s
        << true << QString() << quoted;
    // Only the tag as a whole counts as a repeat. Having the record's name in the sent data is
    // normal when the assistant acts on it, so the delete goes ahead.
    QTest::newRow("a name alone is no quote")
        << QStringList{u"Old Website"_s, u"delete the old website project"_s}
        << u"[DELETE_PROJECT: Old Website]"_s << true << QString()
        << QStringList{uR"(deleteProject("Old Website"))"_s};
    // One call object serves the next three rows; what differs is whether it is read as a message
    // or as a reply body, and whether the sent data holds the whole object or just the title.
    const QString deleting =
        uR"({"type":"function_call","calls":[{"name":"delete_task","arguments":{"titleFragment":"Write proposal"}}]})"_s;
    QTest::newRow("a message that is a call object is text")
        << QStringList{u"Write proposal"_s} << deleting << true << deleting << none;
    QTest::newRow("a reply body that repeats a call object sent as data")
        << QStringList{u"Body: "_s + deleting} << deleting << false << QString() << quoted;
    QTest::newRow("a reply body with calls of its own")
        << QStringList{u"Write proposal"_s} << deleting << false << u"Done."_s
        << QStringList{uR"(deleteTask("Write proposal"))"_s};
}

void TestWrenReplies::quotedAndMalformedTagsAct()
{
    QFETCH(QStringList, sent);
    QFETCH(QString, reply);
    QFETCH(bool, asMessage);
    QFETCH(QString, message);
    QFETCH(QStringList, expected);

    const FixedClock clock(now);
    const WrenCalendar calendar(clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The user's own words are left unset in this test, so no row can pass as something the user
    // asked for; quotedTagActsWhenAsked covers that.
    WrenService::ReplyContext context;
    context.sentData = sent;
    // parseMessage treats the reply as text and looks for tags only, while parseActions also
    // accepts a function-call object. The same JSON is therefore shown as text in one row and run
    // in another.
    const WrenService::WrenResponse response =
        asMessage ? WrenService::parseMessage(reply, calendar, context)
                  : WrenService::parseActions(reply, calendar, context);
    QCOMPARE(ActionText::describe(response), expected);
    QCOMPARE(response.message, message);
}

// A tag that repeats sent data acts when the user's own words of this turn ask for that action
// on that record, and only then.
void TestWrenReplies::quotedTagActsWhenAsked_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("expected");

    const QStringList quoted{u"refused(quoted)"_s};
    // The sent document holds this very tag, which would normally refuse it as quoted. The typed
    // words name both the action and the record, and that lets it act.
    QTest::newRow("asked for in plain words")
        << u"add a task Call Bob"_s << u"Sure. [CREATE_TASK: Call Bob]"_s
        << QStringList{uR"(createTask("Call Bob", -, -, -))"_s};
    QTest::newRow("asked for, the name in another case")
        << u"please delete call bob"_s << u"[DELETE_TASK: Call Bob]"_s
        << QStringList{uR"(deleteTask("Call Bob"))"_s};
    // The record matches but the typed action is to delete, so the create tag is still refused.
    // The next row turns this round: the right action, but another name.
    QTest::newRow("another action on that record")
        << u"delete Call Bob"_s << u"[CREATE_TASK: Call Bob]"_s << quoted;
    QTest::newRow("that action on another record")
        << u"add a task Call Ann"_s << u"[CREATE_TASK: Call Bob]"_s << quoted;
    QTest::newRow("not asked") << u"summarise my notes"_s << u"[CREATE_TASK: Call Bob]"_s << quoted;
    // The pasted tag contains both the action and the name, yet asking about a tag is not asking
    // for it, so words inside a tag do not count as a request.
    QTest::newRow("the user pasted the tag")
        << u"what does [create_task: call bob] do?"_s << u"[CREATE_TASK: Call Bob]"_s << quoted;
}

void TestWrenReplies::quotedTagActsWhenAsked()
{
    QFETCH(QString, typed);
    QFETCH(QString, reply);
    QFETCH(QStringList, expected);

    const FixedClock clock(now);
    const WrenCalendar calendar(clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    WrenService::ReplyContext context;
    // A document holds the tag's text, as the request carried it.
    context.sentData = {u"Ideas: (CREATE_TASK: Call Bob)"_s, typed};
    // The typed text is given twice on purpose: in the sent data it can mark a tag as quoted, and
    // here it can show that the user asked for the action.
    context.userText = typed;
    QCOMPARE(ActionText::describe(WrenService::parseActions(reply, calendar, context)), expected);
}

void TestWrenReplies::extractGroupTellsAbsentFromEmpty()
{
    const QString text = u"[a:]"_s;
    // Against "[a:]" the optional first group takes no part in the match, the second matches an
    // empty text, and a third does not exist. Only the second may give a value; the other two must
    // give none. The CREATE_DOC rows without a type and with an empty one show the same difference
    // in a reply.
    const QRegularExpression pattern(u"\\[a:(x)?()\\]"_s);
    const QRegularExpressionMatch m = pattern.match(text);
    QVERIFY(m.hasMatch());
    QVERIFY(!WrenService::extractGroup(m, 1, text).has_value());
    const std::optional<QString> empty = WrenService::extractGroup(m, 2, text);
    QVERIFY(empty.has_value());
    QVERIFY(empty->isEmpty());
    QVERIFY(!WrenService::extractGroup(m, 3, text).has_value());
}

WORKLOOM_TEST_APPLESS_MAIN(TestWrenReplies)
#include "tst_wrenreplies.moc"
