/*
 * Checks what a reply does to stored records and what text it gives back. Each data row lists the
 * records to hold, the reply and the expected outcome; the test function adds the records, takes a
 * snapshot of the stores as text lines, and lets the shared runner parse and apply the reply. The
 * runner then compares the text with the one expected, and the lines that differ between the two
 * snapshots with the row's list. Stores are rebuilt for each row, so no row sees another's
 * records.
 */
#include "TestMain.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenTagParser.h"
#include "chat/MacWrenReply.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// A model's reply naming records, through the real parser and plan, over stores that hold only
// the records a row gives: which record a name means, by whole words, accents, the inert form
// the model was shown, and the refusal of blank names and twins.
class TestWrenNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each data row, not once for the whole table,
    // which is what gives every row empty stores.
    void init();
    void cleanup();
    // Qt Test pairs a test function with its table by name: replies_data() fills the rows that
    // replies() fetches, so the two must be renamed together.
    void replies_data();
    void replies();
    void filings_data();
    void filings();

private:
    // "task:Title" ("task:Title:done"), "project:Name", "client:Name", "invoice:12:Client",
    // "document:Title".
    void hold(const QStringList& records);
    // Every record, one line each, as hold() takes them, a document with its body; a task's
    // or document's project after "@", a document's client after "for ".
    QStringList state() const;
    // What the user reads after the reply to `source`, and the state lines it changed.
    void run(const QString& source, const QString& reply, const QString& shown,
             const QStringList& changed, const QStringList& before);

    // Declared first so that it is destroyed last: members go in reverse order, and the stores
    // work on a path inside this directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TaskStore> m_tasks;
    std::unique_ptr<InvoiceStore> m_invoices;
    std::unique_ptr<ClientStore> m_clients;
    std::unique_ptr<ProjectStore> m_projects;
    std::unique_ptr<DocumentStore> m_documents;
};

// The directory comes first because all five stores are given its path. They share that one path,
// which is new for each row.
void TestWrenNames::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_tasks = std::make_unique<TaskStore>(m_dir->path());
    m_invoices = std::make_unique<InvoiceStore>(m_dir->path());
    m_clients = std::make_unique<ClientStore>(m_dir->path());
    m_projects = std::make_unique<ProjectStore>(m_dir->path());
    m_documents = std::make_unique<DocumentStore>(m_dir->path());
}

// The stores go before the directory, in the reverse of the order init() made them, because
// destroying a QTemporaryDir removes its folder from the disk and no store should still be using
// it then.
void TestWrenNames::cleanup()
{
    m_documents.reset();
    m_projects.reset();
    m_clients.reset();
    m_invoices.reset();
    m_tasks.reset();
    m_dir.reset();
}

// Turns the short text form of a record into a real one with a random id. Records are added in the
// order given, and that order matters to rows expecting a list of matches, which comes out last
// added first.
void TestWrenNames::hold(const QStringList& records)
{
    for (const QString& line : records) {
        // Splits at every colon, so a title or name in a row can't hold one: the rest would be
        // taken for the next part.
        const QStringList parts = line.split(u':');
        const QString& kind = parts.at(0);
        if (kind == u"task") {
            FreelanceTask task;
            task.id = Uuid::random();
            task.title = parts.at(1);
            // "task:Pay VAT:done" gives three parts and a completed task; "task:Pay VAT" gives
            // two, and the size check keeps at(2) from reading past the end.
            task.isCompleted = parts.size() > 2 && parts.at(2) == u"done";
            m_tasks->addTask(task);
        } else if (kind == u"project") {
            m_projects->addProject(Project{Uuid::random(), parts.at(1), std::nullopt});
        } else if (kind == u"client") {
            Client client;
            client.id = Uuid::random();
            client.name = parts.at(1);
            QVERIFY(m_clients->addClient(client));
        } else if (kind == u"invoice") {
            Invoice invoice;
            invoice.id = Uuid::random();
            invoice.invoiceNumber = parts.at(1).toInt();
            invoice.clientName = parts.at(2);
            // Held as sent, not paid, so that a reply marking it as paid has something to change:
            // state() adds ":paid" only afterwards.
            invoice.status = Invoice::InvoiceStatus::sent;
            invoice.lineItems = {InvoiceLineItem{Uuid::random(), u"Work"_s, 100}};
            QVERIFY(m_invoices->applyGeneratedRemoteInvoice(invoice));
        } else if (kind == u"document") {
            StudioDocument document;
            document.id = Uuid::random();
            document.title = parts.at(1);
            // A known body, so that an update shows up as a pair of lines, one ending in ":New"
            // and one, now gone, ending in ":Old".
            document.content = u"Old"_s;
            m_documents->addDocument(document);
        }
    }
}

// Flattens the five stores into text that can be compared line by line. Ids are left out because
// they are random, and a due date is shown only as ":due", since a date such as tomorrow's would
// differ from one day to the next.
QStringList TestWrenNames::state() const
{
    QStringList lines;
    for (const FreelanceTask& task : m_tasks->tasks())
        lines.append(u"task:"_s + task.title + (task.isCompleted ? u":done"_s : QString())
                     + (task.dueDate ? u":due"_s : QString())
                     + (task.project ? u":@"_s + *task.project : QString()));
    for (const Project& project : m_projects->projects())
        lines.append(u"project:"_s + project.name);
    for (const Client& client : m_clients->clients())
        lines.append(u"client:"_s + client.name);
    for (const Invoice& invoice : m_invoices->invoices())
        lines.append(u"invoice:%1:%2"_s.arg(invoice.invoiceNumber).arg(invoice.clientName)
                     + (invoice.status == Invoice::InvoiceStatus::paid ? u":paid"_s : QString()));
    // The ":for " part depends on the client id and not on the name, so a document that merely
    // carries a client's name without being linked to the client shows no such part.
    for (const StudioDocument& document : m_documents->documents())
        lines.append(u"document:"_s + document.title + u':' + document.content
                     + (document.project ? u":@"_s + *document.project : QString())
                     + (document.clientId ? u":for "_s + document.clientName.value_or(QString())
                                          : QString()));
    // Sorting makes the result independent of the order in which the stores list their records. It
    // also fixes the order a row must use for its expected lines: "project:Moon Base" comes before
    // "task:Call Bob:@Moon Base".
    lines.sort();
    return lines;
}

void TestWrenNames::replies_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");
    // The state lines that are new afterwards, then those gone ("-" before them).
    QTest::addColumn<QStringList>("changed");

    // Stands both for no records held and for no lines changed, depending on the column it is
    // streamed into.
    const QStringList none;
    // The tails of the not-found sentences, which start with the comma that joins them to the
    // name. Replies matching several records end differently and are written out in full in their
    // rows.
    const QString notDeleted = u", so I haven't deleted anything."_s;
    const QString notChanged = u", so I haven't changed anything."_s;

    // A part of a word is no name.
    QTest::newRow("a task by part of a word")
        << QStringList{u"task:Start website"_s} << u"On it. [DELETE_TASK: Art]"_s
        << u"I couldn't find a task called \"Art\""_s + notDeleted << none;
    // "Art" sits inside "Party". An invoice can be named by its client as well as by its number,
    // so the whole-word rule has to hold for the client's name too.
    QTest::newRow("an invoice by part of its client's word")
        << QStringList{u"invoice:7:Party Plan Ltd"_s} << u"Done. [MARK_PAID: Art]"_s
        << u"I couldn't find an invoice matching \"Art\", so I haven't marked anything as paid."_s
        << none;
    // Digits follow the same rule as letters: "12" is the end of the word "112", not a word of its
    // own.
    QTest::newRow("a task by part of a number")
        << QStringList{u"task:Chase invoice 112"_s} << u"Done. [COMPLETE_TASK: 12]"_s
        << u"I couldn't find an open task called \"12\""_s + notChanged << none;
    QTest::newRow("a project by part of a word")
        << QStringList{u"project:Website Redesign"_s} << u"Done. [DELETE_PROJECT: Web]"_s
        << u"I couldn't find a project called \"Web\""_s + notDeleted << none;
    QTest::newRow("a client by part of a word, in a function call")
        << QStringList{u"client:Smart Co"_s}
        << uR"({"type":"function_call","calls":[{"name":"delete_client","arguments":{"name":"Art"}}]})"_s
        << u"I couldn't find a client called \"Art\""_s + notDeleted << none;
    // The "1" could be meant as a place in a list of matches, but it is looked up as a name like
    // any other text. The word in the title is "Q1", so nothing fits.
    QTest::newRow("a number from a which-one list")
        << QStringList{u"task:Report Q1"_s, u"task:Report Q2"_s} << u"Done. [COMPLETE_TASK: 1]"_s
        << u"I couldn't find an open task called \"1\""_s + notChanged << none;
    // Apostrophes and dashes as a keyboard or a word processor types them are one name.
    QTest::newRow("a curly apostrophe names the straight one")
        << QStringList{u"task:Call O'Neil"_s} << u"Done. [DELETE_TASK: Call O\u2019Neil]"_s
        << u"Deleted the task \"Call O'Neil\"."_s << QStringList{u"-task:Call O'Neil"_s};
    QTest::newRow("a straight apostrophe names the curly one")
        << QStringList{u"task:Call O\u2019Neil"_s} << u"Done. [DELETE_TASK: call o'neil]"_s
        << u"Deleted the task \"Call O\u2019Neil\"."_s << QStringList{u"-task:Call O\u2019Neil"_s};
    // The dash is matched as a hyphen and not dropped. If it were dropped, "send e-mail" would
    // also fit "Send email" and the reply would have to ask which one was meant.
    QTest::newRow("an en dash names a hyphen")
        << QStringList{u"task:Send e-mail"_s, u"task:Send email"_s}
        << u"Done. [DELETE_TASK: send e\u2013mail]"_s << u"Deleted the task \"Send e-mail\"."_s
        << QStringList{u"-task:Send e-mail"_s};
    // Both invoices have the same client, so only the number can tell them apart, and 12 must not
    // match 112. The text shows the number padded to three digits, while the state line has it
    // plain.
    QTest::newRow("invoice and a number name that invoice")
        << QStringList{u"invoice:12:Bolt Ltd"_s, u"invoice:112:Bolt Ltd"_s}
        << u"Done. [MARK_PAID: invoice 12]"_s << u"Marked invoice INV-012 as paid."_s
        << QStringList{u"invoice:12:Bolt Ltd:paid"_s, u"-invoice:12:Bolt Ltd"_s};
    QTest::newRow("INV, a space and a padded number name that invoice")
        << QStringList{u"invoice:12:Bolt Ltd"_s, u"invoice:112:Bolt Ltd"_s}
        << u"Done. [MARK_PAID: INV 012]"_s << u"Marked invoice INV-012 as paid."_s
        << QStringList{u"invoice:12:Bolt Ltd:paid"_s, u"-invoice:12:Bolt Ltd"_s};
    // The update comes after the deletion in the same reply and must not report an unknown task,
    // so the answer says the task was just deleted. The two actions each give one line of text,
    // joined by a line break.
    QTest::newRow("a task deleted, then updated in four fields")
        << QStringList{u"task:Write proposal"_s}
        << u"Done. [DELETE_TASK: Write proposal] [UPDATE_TASK: Write proposal | tomorrow | | ]"_s
        << u"Deleted the task \"Write proposal\".\nI've just deleted the task \"Write "
           u"proposal\", so I haven't changed anything more."_s
        << QStringList{u"-task:Write proposal"_s};
    // The counterpart of the rows above: one whole word out of a longer title is enough when a
    // single record holds it.
    QTest::newRow("a whole word still names")
        << QStringList{u"task:Start website"_s} << u"Done. [DELETE_TASK: website]"_s
        << u"Deleted the task \"Start website\"."_s << QStringList{u"-task:Start website"_s};

    // "Reports" is left out because "report" is only part of that word. The two that fit are named
    // last added first, so "Report final" comes before "Report draft".
    QTest::newRow("words several titles hold")
        << QStringList{u"task:Report draft"_s, u"task:Report final"_s, u"task:Reports"_s}
        << u"Done. [DELETE_TASK: report]"_s
        << u"More than one task matches \"report\": \"Report final\" and \"Report draft\". "
           u"I haven't deleted anything; tell me which one you mean."_s
        << none;
    // Seven tasks are held and six fit, since "checks" is another word than "check". Five are
    // named, starting from the last one added, which leaves 6 - 5 = 1 to be counted; that one is
    // "Ledger check Jan", the first added.
    QTest::newRow("five named, the rest counted")
        << QStringList{u"task:Ledger check Jan"_s, u"task:Ledger check Feb"_s,
                       u"task:Ledger check Mar"_s, u"task:Ledger check Apr"_s,
                       u"task:Ledger check May"_s, u"task:Ledger check Jun"_s,
                       u"task:Ledger checks"_s}
        << u"Done. [COMPLETE_TASK: ledger check]"_s
        << u"More than one task matches \"ledger check\": \"Ledger check Jun\", \"Ledger "
           u"check May\", \"Ledger check Apr\", \"Ledger check Mar\", \"Ledger check Feb\" "
           u"and 1 more. I haven't changed anything; tell me which one you mean."_s
        << none;
    // The call is split over two raw literals that the compiler joins into one JSON text.
    // "Notebook" doesn't hold the word "notes", so two documents are left.
    QTest::newRow("a word two documents hold")
        << QStringList{u"document:Meeting notes"_s, u"document:Brand Notes"_s,
                       u"document:Notebook"_s}
        << uR"({"type":"function_call","calls":[{"name":"delete_document","arguments":)"
           uR"({"titleFragment":"notes"}}]})"_s
        << u"More than one document matches \"notes\": \"Brand Notes\" and \"Meeting notes\". "
           u"I haven't deleted anything; tell me which one you mean."_s
        << none;

    // Accents: equal once they are off, when nothing is equal with them.
    QTest::newRow("a document without its accents")
        << QStringList{u"document:Brief for Caf\u00E9 Nord"_s}
        << uR"({"type":"function_call","calls":[{"name":"update_document","arguments":)"
           uR"({"titleFragment":"brief for cafe nord","content":"New"}}]})"_s
        << u"Updated the document \"Brief for Caf\u00E9 Nord\"."_s
        << QStringList{u"document:Brief for Caf\u00E9 Nord:New"_s,
                       u"-document:Brief for Caf\u00E9 Nord:Old"_s};
    // Neither title equals the name while the accents are on, and both become "cafe nord" once
    // they are off, so the looser comparison finds two and nothing is deleted.
    QTest::newRow("without accents, two fit")
        << QStringList{u"task:Caf\u00E9 Nord"_s, u"task:Caf\u00E8 Nord"_s}
        << u"Done. [DELETE_TASK: cafe nord]"_s
        << u"More than one task matches \"cafe nord\": \"Caf\u00E8 Nord\" and \"Caf\u00E9 "
           u"Nord\". I haven't deleted anything; tell me which one you mean."_s
        << none;

    // The inert form the model was shown the names in.
    QTest::newRow("named as the model saw it")
        << QStringList{u"task:[Urgent] Call Jo"_s} << u"Done. [COMPLETE_TASK: (Urgent) Call Jo]"_s
        << u"Marked \"[Urgent] Call Jo\" as done."_s
        << QStringList{u"task:[Urgent] Call Jo:done"_s, u"-task:[Urgent] Call Jo"_s};
    // One title equals the name letter for letter, yet it doesn't win: with brackets shown as
    // parentheses, both tasks looked the same to the model, so the name can't tell which was
    // meant.
    QTest::newRow("twins in the inert form")
        << QStringList{u"task:[Urgent] Call Jo"_s, u"task:(Urgent) Call Jo"_s}
        << u"Done. [COMPLETE_TASK: (Urgent) Call Jo]"_s
        << u"More than one task matches \"(Urgent) Call Jo\": \"(Urgent) Call Jo\" and "
           u"\"[Urgent] Call Jo\". I haven't changed anything; tell me which one you mean."_s
        << none;

    // Blank names: nothing but invisible characters.
    QTest::newRow("a blank task") << none << u"Sure. [CREATE_TASK: \u200B |  |  | ]"_s << QString()
                                  << none;
    QTest::newRow("a blank client")
        << none << u"Sure. [CREATE_CLIENT: \u2060\u200B |  | ]"_s
        << u"A client can't have a blank name, so I haven't changed anything."_s << none;
    QTest::newRow("a blank project")
        << none << u"Sure. [CREATE_PROJECT: \u00AD | ]"_s
        << u"A project can't have a blank name, so I haven't changed anything."_s << none;
    QTest::newRow("a project renamed blank")
        << QStringList{u"project:Old Website"_s}
        << uR"({"type":"function_call","calls":[{"name":"update_project","arguments":)"
           uR"({"oldName":"Old Website","newName":"\u200B"}}]})"_s
        << u"A project can't have a blank name, so I haven't changed anything."_s << none;
    QTest::newRow("a blank invoice client")
        << none << u"Sure. [CREATE_INVOICE: \u200B | 100 | | ]"_s << QString() << none;
    // The title fits, so it is the body alone that stops the update. The empty list of changes
    // proves that the old body is still there.
    QTest::newRow("a document's blank body")
        << QStringList{u"document:Launch plan"_s}
        << uR"({"type":"function_call","calls":[{"name":"update_document","arguments":)"
           uR"({"titleFragment":"Launch plan","content":"\u200B\u2060"}}]})"_s
        << QString() << none;

    // Twins Wren would add.
    QTest::newRow("a client twin by its spaces")
        << QStringList{u"client:Acme Studio"_s} << u"Added. [CREATE_CLIENT: Acme  Studio |  | ]"_s
        << u"You already have a client called Acme  Studio, so I haven't added another."_s << none;
    // The text repeats the name as the reply wrote it, not as the project held is spelled.
    QTest::newRow("a project twin by its case")
        << QStringList{u"project:Website Redesign"_s}
        << u"Added. [CREATE_PROJECT: website redesign | ]"_s
        << u"You already have a project called website redesign, so I haven't added another."_s
        << none;

    // Nothing a person can see: marks alone, a variation selector, a Hangul filler.
    QTest::newRow("a task of marks only")
        << none << u"Sure. [CREATE_TASK: \u0301\u0308 |  |  | ]"_s << QString() << none;
    QTest::newRow("a client of a lone variation selector")
        << none << u"Sure. [CREATE_CLIENT: \uFE0F |  | ]"_s
        << u"A client can't have a blank name, so I haven't changed anything."_s << none;
    QTest::newRow("a project of a Hangul filler")
        << none << u"Sure. [CREATE_PROJECT: \u3164 | ]"_s
        << u"A project can't have a blank name, so I haven't changed anything."_s << none;
    QTest::newRow("a project renamed to a mark")
        << QStringList{u"project:Old Website"_s}
        << uR"({"type":"function_call","calls":[{"name":"update_project","arguments":)"
           uR"({"oldName":"Old Website","newName":"\u20DD"}}]})"_s
        << u"A project can't have a blank name, so I haven't changed anything."_s << none;
    QTest::newRow("an invoice for a halfwidth Hangul filler")
        << none << u"Sure. [CREATE_INVOICE: \uFFA0 | 100 | | ]"_s << QString() << none;

    // Twins by rename, as by creation.
    QTest::newRow("a project renamed onto another")
        << QStringList{u"project:Alpha"_s, u"project:Beta"_s}
        << uR"({"type":"function_call","calls":[{"name":"update_project","arguments":)"
           uR"({"oldName":"Alpha","newName":"Beta"}}]})"_s
        << u"You already have a project called Beta, so I haven't renamed the project Alpha."_s
        << none;
    // The new name differs from the one held both in case and by a doubled space, and still counts
    // as the same name.
    QTest::newRow("a project renamed onto another's form")
        << QStringList{u"project:Alpha"_s, u"project:Beta Launch"_s}
        << uR"({"type":"function_call","calls":[{"name":"update_project","arguments":)"
           uR"({"oldName":"Alpha","newName":"beta  launch"}}]})"_s
        << u"You already have a project called beta  launch, so I haven't renamed the project "
           u"Alpha."_s
        << none;
    // Actions apply in order, so the rename is checked against the project the first call has just
    // made and not only against those held before the reply. Only the added project shows as a
    // change.
    QTest::newRow("a project renamed onto a name made in the same reply")
        << QStringList{u"project:Alpha"_s}
        << uR"({"type":"function_call","calls":[{"name":"create_project","arguments":)"
           uR"({"name":"Beta"}},{"name":"update_project","arguments":)"
           uR"({"oldName":"Alpha","newName":"BETA"}}]})"_s
        << u"Added the project Beta.\nYou already have a project called BETA, so I haven't "
           u"renamed the project Alpha."_s
        << QStringList{u"project:Beta"_s};
    // The new name equals the project's own name once case is ignored, so the search for twins
    // must leave out the project being renamed, or no one could correct a capital.
    QTest::newRow("a project renamed in its own case")
        << QStringList{u"project:Alpha"_s}
        << uR"({"type":"function_call","calls":[{"name":"update_project","arguments":)"
           uR"({"oldName":"Alpha","newName":"ALPHA"}}]})"_s
        << u"Renamed the project Alpha to ALPHA."_s
        << QStringList{u"project:ALPHA"_s, u"-project:Alpha"_s};

    // Full case folding.
    QTest::newRow("a project twin by full folding")
        << QStringList{u"project:Stra\u00DFe works"_s}
        << u"Added. [CREATE_PROJECT: strasse works | ]"_s
        << u"You already have a project called strasse works, so I haven't added another."_s
        << none;
    QTest::newRow("a task by its dotted capital")
        << QStringList{u"task:\u0130stanbul trip"_s} << u"Done. [DELETE_TASK: istanbul trip]"_s
        << u"Deleted the task \"\u0130stanbul trip\"."_s
        << QStringList{u"-task:\u0130stanbul trip"_s};
    // The ligature is a single character that full folding turns into the two letters "fi";
    // folding one character to one character would leave the names different.
    QTest::newRow("a document by its ligature")
        << QStringList{u"document:\uFB01nal report"_s}
        << uR"({"type":"function_call","calls":[{"name":"update_document","arguments":)"
           uR"({"titleFragment":"final report","content":"New"}}]})"_s
        << u"Updated the document \"\uFB01nal report\"."_s
        << QStringList{u"document:\uFB01nal report:New"_s, u"-document:\uFB01nal report:Old"_s};

    // A done task stays as it was done, completed or moved.
    QTest::newRow("a done task moved") << QStringList{u"task:Pay VAT:done"_s, u"task:Pay VAT Q2"_s}
                                       << u"Moved. [UPDATE_TASK: Pay VAT | tomorrow | ]"_s
                                       << u"\"Pay VAT\" is already done."_s << none;
    // "Pay VAT" is the exact title of the done task and also two whole words of the open "Pay VAT
    // Q2". The exact title wins even though it is done; otherwise the reply would complete a task
    // nobody named.
    QTest::newRow("a done task completed")
        << QStringList{u"task:Pay VAT:done"_s, u"task:Pay VAT Q2"_s}
        << u"Done. [COMPLETE_TASK: Pay VAT]"_s << u"\"Pay VAT\" is already done."_s << none;
}

// These rows depend on the reply alone, so the user's message is passed as an empty string. The
// snapshot is taken as an argument to run(), after hold() has added the records and before the
// reply is applied.
void TestWrenNames::replies()
{
    QFETCH(QStringList, records);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    QFETCH(QStringList, changed);
    hold(records);
    run(QString(), reply, shown, changed, state());
}

// The project a task or document Wren makes goes under, and the client a document is for: by
// the rule of names, and a project that fits none, or several, is said and never stored.
void TestWrenNames::filings_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("changed");

    // The text for a task that was made. Anything said about its project follows after a blank
    // line, so the rows append to this constant.
    const QString callBob = u"Task ready \u2014 Call Bob. Open it to review the details."_s;
    const QString brief = u"Draft brief ready \u2014 Brief. Open it to add the details you want."_s;
    // The call names neither a project nor a client. Whatever a document is filed under in the
    // rows below therefore comes from the user's message in the source column.
    const QString writeBrief =
        uR"({"type":"function_call","calls":[{"name":"create_document","arguments":)"
        uR"({"title":"Brief","content":"Body","type":"brief"}}]})"_s;

    // The task is still made; it is only left without a project, which is why its expected line
    // has no "@" part.
    QTest::newRow("a task under a project that does not exist")
        << QStringList{u"project:Website Redesign"_s} << u"add Call Bob under Moon Base"_s
        << u"Done. [CREATE_TASK: Call Bob | | | Moon Base]"_s
        << callBob
               + u"\n\nI couldn't find a project called \"Moon Base\", so I haven't filed the "
                 u"task \"Call Bob\" under one."_s
        << QStringList{u"task:Call Bob"_s};
    // The task stores the project's own spelling, "Website Redesign", and not the one in the
    // reply.
    QTest::newRow("a task under a project in another case")
        << QStringList{u"project:Website Redesign"_s} << u"add Call Bob"_s
        << u"Done. [CREATE_TASK: Call Bob | | | website redesign]"_s << callBob
        << QStringList{u"task:Call Bob:@Website Redesign"_s};
    QTest::newRow("a task under a project, fully folded")
        << QStringList{u"project:Stra\u00DFe works"_s} << u"add Call Bob"_s
        << u"Done. [CREATE_TASK: Call Bob | | | STRASSE WORKS]"_s << callBob
        << QStringList{u"task:Call Bob:@Stra\u00DFe works"_s};
    // The reply spells one of the two exactly, but names differing only in case count as the same,
    // so the exact spelling doesn't decide and the task stays unfiled.
    QTest::newRow("a task under twin projects")
        << QStringList{u"project:Website"_s, u"project:website"_s} << u"add Call Bob"_s
        << u"Done. [CREATE_TASK: Call Bob | | | Website]"_s
        << callBob
               + u"\n\nMore than one project matches \"Website\": website and Website, so I "
                 u"haven't filed the task \"Call Bob\" under one."_s
        << QStringList{u"task:Call Bob"_s};
    // The deletion is applied before the project is looked up, so the task can't be filed under a
    // project that is gone. The text for the task still comes first, ahead of the lines for the
    // other actions.
    QTest::newRow("a task under a project deleted in the same reply")
        << QStringList{u"project:Moon Base"_s} << u"add Call Bob"_s
        << u"Done. [DELETE_PROJECT: Moon Base] [CREATE_TASK: Call Bob | | | Moon Base]"_s
        << callBob
               + u"\n\nDeleted the project Moon Base.\nI couldn't find a project called \"Moon "
                 u"Base\", so I haven't filed the task \"Call Bob\" under one."_s
        << QStringList{u"task:Call Bob"_s, u"-project:Moon Base"_s};
    // The reverse case: a project made earlier in the reply can be found by a later action, and
    // the task takes the spelling it was created with.
    QTest::newRow("a task under a project made in the same reply")
        << QStringList{} << u"add Call Bob"_s
        << u"Done. [CREATE_PROJECT: Moon Base | ] [CREATE_TASK: Call Bob | | | moon base]"_s
        << callBob + u"\n\nAdded the project Moon Base."_s
        << QStringList{u"project:Moon Base"_s, u"task:Call Bob:@Moon Base"_s};

    QTest::newRow("a document under twin projects")
        << QStringList{u"project:Website"_s, u"project:Website"_s}
        << u"write a brief under Website"_s << writeBrief
        << brief
               + u"\n\nMore than one project fits your message: Website and Website, so I "
                 u"haven't filed the document \"Brief\" under one."_s
        << QStringList{u"document:Brief:Body"_s};
    // Unlike case, an accent does tell two names apart when one of them is written exactly as in
    // the message: "Cafe" wins, and the comparison without accents isn't needed.
    QTest::newRow("a document under the project as written beside its accented twin")
        << QStringList{u"project:Caf\u00E9"_s, u"project:Cafe"_s} << u"write a brief under Cafe"_s
        << writeBrief << brief << QStringList{u"document:Brief:Body:@Cafe"_s};
    // No client is spelled this way in the message, so the comparison without accents finds the
    // one that fits. The document gets the client's name with its accents.
    QTest::newRow("a document for a client without its accents")
        << QStringList{u"client:Caf\u00E9 Nord"_s, u"client:Harbour"_s} << u"brief for cafe nord"_s
        << writeBrief << brief << QStringList{u"document:Brief:Body:for Caf\u00E9 Nord"_s};
}

void TestWrenNames::filings()
{
    QFETCH(QStringList, records);
    QFETCH(QString, source);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    QFETCH(QStringList, changed);
    hold(records);
    run(source, reply, shown, changed, state());
}

// Does the work for both tables. A failed check returns from this function only, so it has to stay
// the last call in each test function; otherwise the steps after it would still run on a failed
// row.
void TestWrenNames::run(const QString& source, const QString& reply, const QString& shown,
                        const QStringList& changed, const QStringList& before)
{
    const WrenCalendar calendar;
    const MacWrenActionRunner::Stores stores{*m_tasks, *m_invoices, *m_clients, *m_projects,
                                             *m_documents};
    // A reply that isn't a JSON function call gives no value, and the bracketed tags are parsed
    // instead. The argument of value_or() is evaluated in either case, so the tag parser also runs
    // on JSON replies.
    const WrenService::WrenResponse response =
        WrenService::parseJSONFunctionCalls(reply, calendar)
            .value_or(WrenService::parseActions(reply, calendar));
    // The records as they stood when the message was sent are taken here, right before the reply
    // is applied, so in these tests nothing has changed in between.
    const MacWrenActionRunner::ReplyResult result = MacWrenActionRunner::applyReply(
        stores, MacWrenActionRunner::SendTimeRecords::of(stores), response, source, u"£"_s,
        calendar, MacWrenActionRunner::Consent::unlimited());
    // An empty expected text doesn't mean that the reply must be silent. It means the row checks
    // only that no artifact was made, and the actual text is printed if one was.
    if (!shown.isEmpty())
        QCOMPARE(result.text, shown);
    else
        QVERIFY2(!result.artifact, qPrintable(result.text));
    // Lines are matched as whole strings, so a changed record counts as one new line and one gone.
    // Marking invoice 12 as paid gives "invoice:12:Bolt Ltd:paid" and then "-invoice:12:Bolt Ltd".
    const QStringList after = state();
    QStringList differing;
    for (const QString& line : after) {
        if (!before.contains(line))
            differing.append(line);
    }
    for (const QString& line : before) {
        if (!after.contains(line))
            differing.append(u'-' + line);
    }
    // The order counts: new lines first, then those gone, each group sorted as state() left it. A
    // row that lists the right lines in another order fails.
    QCOMPARE(differing, changed);
}

// The moc output is included below because the class with Q_OBJECT is defined in a .cpp file, and
// the generated code needs to see that definition.
WORKLOOM_TEST_GUILESS_MAIN(TestWrenNames)
#include "tst_wrennames.moc"
