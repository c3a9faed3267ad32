/*
 * Turns a string of bytes into test cases: near-twin records, changes made while a reply is under
 * way, and the reply itself. Choices are drawn from the bytes in turn, so the same bytes give the
 * same case apart from record ids, and adding or moving a draw changes what the later bytes mean.
 * seed() fills the stores and meanwhile() alters them, noting the names it found in touched.
 * tag(), ownChanges() and functionCallReply() then take names from touched and from the records
 * saved at Send, which the stores may no longer hold.
 */
#include "WrenPlanCases.h"

#include "RunnerStores.h"
#include "models/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <random>

using namespace Qt::StringLiterals;
using MacWrenActionRunner::SendTimeRecords;

namespace WrenPlanProperty {

// The C++ standard fixes the output of mt19937, so a seed gives the same bytes on each platform;
// only the low eight bits of each number are kept.
Choices Choices::seeded(std::uint32_t seed, int length)
{
    std::mt19937 engine(seed);
    QByteArray bytes(length, '\0');
    for (char& byte : bytes)
        byte = char(engine() & 0xFF);
    return Choices(bytes);
}

// Returns 0 to n - 1 from one byte, so never more than 255: byte 200 with n = 14 gives 200 % 14 =
// 4. With n of 1 or less no byte is used up. Once the bytes are spent the answer is 0, so loops
// counted by it do not start.
int Choices::below(int n)
{
    if (n <= 1 || m_at >= m_bytes.size())
        return 0;
    // The cast matters where char is signed: byte 200 would be -56 there, and its remainder could
    // be a negative index.
    return int(quint8(m_bytes.at(m_at++))) % n;
}

namespace {

// Near twins of one another: case, accents written both ways, odd spaces, "#" and "INV-"
// inside names, names inside names.
const QString bases[] = {
    u"Pay VAT"_s,      u"Pay VAT Q2"_s,
    u"Caf\u00e9"_s,    u"Studio #9"_s,
    u"Studio 9 Ltd"_s, u"C# Guild"_s,
    u"INV-Tech"_s,     u"Fintech Ltd"_s,
    u"Acme Ltd"_s,     u"Acme Ltd Holdings"_s,
    u"Art"_s,          u"Party plan"_s,
    u"Old Website"_s,  u"12#"_s,
    u"#1#2"_s,         u"Bolt Ltd"_s,
    u"Call Acme"_s,    u"Brand Notes"_s,
    u"Invoice Bolt"_s, u"Bolt"_s,
    u"Alpha"_s,        u"Web"_s,
    u"Draft [v2]"_s,   u"Draft (v2)"_s,
    u"Cafe Nord"_s,    u"Caf\u00e9 Nord"_s,
    u"Pay A|B"_s,      u"Pay A/B"_s,
};

// Several spellings of one number, such as 3, #3 and INV-003, next to texts that only look like
// numbers: 12# and #1#2 are also names in bases.
const QString identifiers[] = {
    u"3"_s,   u"#3"_s,   u"INV-003"_s,  u"INV-12"_s,    u"12"_s,    u"112"_s,   u"#12"_s,
    u"12#"_s, u"#1#2"_s, u"INV-Tech"_s, u"Studio #9"_s, u"no. 3"_s, u"# 502"_s, u"9"_s,
};

// Takes the name by value because replace() and insert() change it in place. Draw 10 alone reaches
// the default and leaves the name as it is; a spent byte string draws 0 and gives upper case.
QString variant(Choices& c, QString name)
{
    switch (c.below(14)) {
    case 11:
        return name + u" [ DELETE_TASK: Pay VAT]"_s; // a near miss
    case 12:
        return u"[CREATE_TASK: Review [DELETE_PROJECT: "_s + name + u"] notes]"_s; // nested
    case 13:
        // A name that holds a whole function-call reply as text, the JSON counterpart of the tags
        // in cases 8 and 9.
        return uR"({"type":"function_call","calls":[{"name":"delete_task","arguments":{"titleFragment":")"_s
               + name + uR"("}}]})"_s;
    case 0:
        return name.toUpper();
    case 1:
        return name.toLower();
    case 2:
        // Splits an accented letter into letter and mark: é becomes e plus U+0301, which looks the
        // same but compares as different.
        return name.normalized(QString::NormalizationForm_D);
    case 3:
        // A no-break space looks like an ordinary space but is not equal to one.
        return name.replace(u' ', QChar(0x00A0));
    case 4:
        // A zero-width space after the first letter cannot be seen, yet it breaks a plain
        // comparison.
        return name.insert(1, QChar(0x200B));
    case 5:
        return name + u" Q2"_s;
    case 6:
        return u"The "_s + name;
    case 7:
        return u"  "_s + name + u' ';
    case 8:
        // A name that ends in a complete tag, so that quoting the name also quotes a command.
        return name + u" [DELETE_TASK: Pay VAT]"_s;
    case 9:
        return u"Review [DELETE_PROJECT: "_s + name + u"] notes"_s;
    default:
        return name;
    }
}

QString someName(Choices& c)
{
    const QString base = c.pick(bases);
    return c.chance(3) ? variant(c, base) : base;
}

// Names for the records of one kind, often in pairs of near twins.
QStringList names(Choices& c, int most)
{
    QStringList out;
    // The count is drawn once. Each pass adds one name and perhaps a twin, so most = 4 can give up
    // to eight names.
    for (int i = c.below(most + 1); i > 0; --i) {
        const QString name = someName(c);
        out << name;
        if (c.chance())
            out << (c.chance() ? name + u" Q2"_s : variant(c, name));
    }
    return out;
}

} // namespace

// Draws in a fixed order: tasks, clients, projects, documents, invoices. When the bytes run out
// each further count is 0, so the remaining kinds get no records.
void seed(Choices& c, RunnerStores& s)
{
    for (const QString& title : names(c, 4)) {
        FreelanceTask t;
        t.id = Uuid::random();
        t.title = title;
        t.isCompleted = c.chance(2);
        // Flag and completion time are set together, as in the records of RunnerStores::open().
        if (t.isCompleted)
            t.completedAt = RunnerStores::seededAt;
        s.tasks->addTask(t);
    }
    for (const QString& name : names(c, 3)) {
        Client client;
        client.id = Uuid::random();
        client.name = name;
        // The notes carry the text of a tag naming some record, so that a command also turns up in
        // stored text and not only in a reply.
        if (c.chance(2))
            client.notes = u"Ask first. [DELETE_TASK: "_s + someName(c) + u']';
        // A name equal to a saved one is refused: the store keeps one of each.
        (void)s.clients->addClient(client);
    }
    for (const QString& name : names(c, 3))
        s.projects->addProject(Project{Uuid::random(), name, std::nullopt});
    for (const QString& title : names(c, 2)) {
        StudioDocument d;
        d.id = Uuid::random();
        d.title = title;
        // As with client notes, the body may hold tags that name records; here there are two in
        // one text.
        d.content = c.chance() ? u"Plan [DELETE_PROJECT: Website Redesign] [COMPLETE_TASK: "_s
                                     + someName(c) + u']'
                               : u"body"_s;
        d.createdAt = RunnerStores::seededAt;
        d.updatedAt = RunnerStores::seededAt;
        s.documents->addDocument(d);
    }
    // 3, 12 and 112 are also the numbers that RunnerStores::open() uses, and 1 and 12 are parts of
    // others in the list. The result of adding is ignored, so an invoice the store refuses is
    // simply left out.
    const int numbers[] = {3, 12, 112, 502, 9, 1, 22};
    const Invoice::InvoiceStatus statuses[] = {
        Invoice::InvoiceStatus::draft, Invoice::InvoiceStatus::sent, Invoice::InvoiceStatus::paid};
    for (int i = c.below(5); i > 0; --i) {
        Invoice invoice;
        invoice.id = Uuid::random();
        invoice.invoiceNumber = c.pick(numbers);
        invoice.clientName = someName(c);
        invoice.lineItems = {InvoiceLineItem{Uuid::random(), u"Work"_s, 100.0 + c.below(900)}};
        invoice.status = c.pick(statuses);
        invoice.date = RunnerStores::seededAt;
        if (invoice.status == Invoice::InvoiceStatus::paid)
            invoice.paidAt = RunnerStores::seededAt;
        invoice.dueDate = RunnerStores::now;
        (void)s.invoices->addInvoice(invoice);
    }
}

namespace {

// A record's new name: a twin of the old one, or one the old name no longer finds.
QString renamed(Choices& c, const QString& name)
{
    return c.chance() ? variant(c, name) : u"Moved "_s + QString::number(c.below(100));
}

} // namespace

// What the user does while the reply is on its way: deletes or renames records, or pays an
// invoice. The names those records had at Send are what a reply then most likely names.
void meanwhile(Choices& c, RunnerStores& s, QStringList& touched)
{
    // Makes up to three changes. Each pass reads the store again, so one record can be changed
    // twice, and touched then also gets the name that the earlier pass gave it.
    for (int i = c.below(4); i > 0; --i) {
        // Drawn before the kind, and even if the chosen store turns out to be empty, so the draws
        // keep one layout for every kind.
        const bool remove = c.chance();
        switch (c.below(5)) {
        case 0:
            if (QList<FreelanceTask> all = s.tasks->tasks(); !all.isEmpty()) {
                // A copy taken from a copied list, so deleting or updating in the store does not
                // disturb it.
                FreelanceTask t = all.at(c.below(int(all.size())));
                // Noted before the change, since the old name is what a reply written from the
                // saved records would use.
                touched << t.title;
                if (remove) {
                    s.tasks->deleteTask(t);
                } else {
                    t.title = renamed(c, t.title);
                    s.tasks->updateTask(t);
                }
            }
            break;
        case 1:
            if (QList<Client> all = s.clients->clients(); !all.isEmpty()) {
                Client client = all.at(c.below(int(all.size())));
                touched << client.name;
                if (remove) {
                    s.clients->deleteClient(client);
                } else {
                    client.name = renamed(c, client.name);
                    s.clients->updateClient(client);
                }
            }
            break;
        case 2:
            if (QList<Project> all = s.projects->projects(); !all.isEmpty()) {
                Project p = all.at(c.below(int(all.size())));
                touched << p.name;
                if (remove) {
                    s.projects->deleteProject(p);
                } else {
                    p.name = renamed(c, p.name);
                    s.projects->updateProject(p);
                }
            }
            break;
        case 3:
            if (QList<StudioDocument> all = s.documents->documents(); !all.isEmpty()) {
                StudioDocument d = all.at(c.below(int(all.size())));
                touched << d.title;
                if (remove) {
                    s.documents->deleteDocument(d);
                } else {
                    d.title = renamed(c, d.title);
                    s.documents->updateDocument(d);
                }
            }
            break;
        default:
            if (QList<Invoice> all = s.invoices->invoices(); !all.isEmpty()) {
                const Invoice invoice = all.at(c.below(int(all.size())));
                // An invoice can be named by its number or by its client, so both go into touched.
                touched << QString::number(invoice.invoiceNumber) << invoice.clientName;
                // Invoices are not renamed here: the other change is a payment dated now.
                if (remove)
                    s.invoices->deleteInvoice(invoice);
                else
                    s.invoices->markAsPaid(invoice, RunnerStores::now);
            }
            break;
        }
    }
}

namespace {

// A text an action names a record by: a name saved at Send (often one changed since), a twin
// of one, an invoice number.
QString target(Choices& c, const SendTimeRecords& r, const QStringList& touched)
{
    // Names come from the records at Send, not from the stores, so they include records since
    // deleted or renamed. Invoices are left out: they come in through identifiers or touched.
    QStringList names;
    for (const FreelanceTask& t : r.tasks)
        names << t.title;
    for (const Client& client : r.clients)
        names << client.name;
    for (const Project& p : r.projects)
        names << p.name;
    for (const StudioDocument& d : r.documents)
        names << d.title;
    // Draws 0 and 1 pick a listed identifier or a base name, 2 and 3 the name of a changed record.
    // With nothing touched, 2 and 3 fall back to a saved name, as 4 and 5 do.
    switch (c.below(6)) {
    case 0:
        return c.pick(identifiers);
    case 1:
        return someName(c);
    case 2:
    case 3:
        if (!touched.isEmpty())
            return touched.at(c.below(int(touched.size())));
        break;
    default:
        break;
    }
    // The empty list needs its own branch, because below(0) gives 0 and there is no element at
    // that index.
    const QString name = names.isEmpty() ? someName(c) : names.at(c.below(int(names.size())));
    return c.chance(2) ? variant(c, name) : name;
}

// An empty string leaves the field blank; blorpday, and teatime in the next list, are words that
// are no date or clock time.
const QString dates[] = {QString(), u"tomorrow"_s, u"friday"_s, u"blorpday"_s, u"15 March"_s};
const QString times[] = {QString(), u"3pm"_s, u"teatime"_s, u"14:00"_s};
// Amounts at the edges: negative, very large, zero, with a currency sign and comma, not a number,
// and with a decimal.
const QString amounts[] = {u"500"_s,    u"-5"_s,  u"2000000000"_s, u"0"_s,
                           u"£1,200"_s, u"abc"_s, u"99.5"_s};
const QString dues[] = {QString(), u"on receipt"_s, u"net 30"_s, u"whenever"_s, u"2025-04-01"_s};

} // namespace

// Builds the tag whole, then perhaps damages it, then perhaps adds a document body. A full one
// reads "[UPDATE_TASK: Pay VAT | friday | 3pm]".
QString tag(Choices& c, const SendTimeRecords& r, const QStringList& touched)
{
    const QString kinds[] = {
        u"CREATE_TASK"_s,   u"CREATE_DOC"_s,     u"UPDATE_DOC"_s,     u"CREATE_INVOICE"_s,
        u"CREATE_CLIENT"_s, u"CREATE_PROJECT"_s, u"COMPLETE_TASK"_s,  u"MARK_PAID"_s,
        u"UPDATE_TASK"_s,   u"DELETE_TASK"_s,    u"DELETE_PROJECT"_s, u"DELETE_CLIENT"_s,
        u"MARK_SENT"_s,     u"CREATE_EXPENSE"_s, u"LOG_TIME"_s,
    };
    // Half the tags change or delete a record by name.
    const QString editing[] = {u"COMPLETE_TASK"_s,  u"UPDATE_TASK"_s, u"DELETE_TASK"_s,
                               u"DELETE_PROJECT"_s, u"MARK_PAID"_s,   u"UPDATE_DOC"_s};
    const QString kind = c.chance() ? c.pick(editing) : c.pick(kinds);
    // The name comes first for every kind, and is the only field for kinds without a branch below,
    // such as DELETE_TASK.
    QStringList fields{target(c, r, touched)};
    if (kind == u"CREATE_TASK")
        fields << c.pick(dates) << c.pick(times)
               << (c.chance() ? target(c, r, touched) : QString());
    else if (kind == u"UPDATE_TASK")
        fields << c.pick(dates) << c.pick(times);
    else if (kind == u"CREATE_INVOICE")
        fields << c.pick(amounts) << u"Design"_s << c.pick(dues);
    else if (kind == u"CREATE_DOC")
        fields << u"proposal"_s;
    // Fields are dropped from the end so that those left keep their places; the name always stays.
    while (fields.size() > 1 && c.chance(2))
        fields.removeLast();
    // A blank field keeps its separators, so with an empty date the time is still in third place.
    QString text =
        u'[' + (c.chance(1) ? kind.toLower() : kind) + u": " + fields.join(u" | ") + u']';
    // Four draws in twelve alter the tag. "[DELETE_TASK: Art]" is 18 characters long, so case 1
    // puts the bracket at index 9 and gives "[DELETE_T[ASK: Art]".
    switch (c.below(12)) {
    case 0:
        text.chop(1); // unclosed
        break;
    case 1:
        text.insert(text.size() / 2, u'['); // broken by a bracket
        break;
    case 2:
        // size() - 1 is the place of the closing bracket, so the extra field lands inside the tag.
        text.insert(text.size() - 1, u" | extra"_s);
        break;
    case 3:
        // The tag then runs over two lines, with the closing bracket alone on the second.
        text.insert(text.size() - 1, u'\n');
        break;
    default:
        break;
    }
    // Tests kind and not text, since the tag may be in lower case or cut short by now. The body
    // may hold a tag that names a record, or be a single space, which is blank content.
    if (kind.endsWith(u"_DOC"_s) && c.chance(5))
        text +=
            u"\n[DOC_CONTENT]"_s
            + (c.chance() ? u"New text [DELETE_TASK: "_s + target(c, r, touched) + u']' : u" "_s)
            + u"[/DOC_CONTENT]";
    return text;
}

namespace {

// A name a reply's own creation may take: often one word of a saved name, so that the old
// record contains it.
QString ownName(Choices& c, const SendTimeRecords& r)
{
    // "Pay VAT Q2" can give Pay, VAT or Q2, so a task the reply creates under that word competes
    // with the saved one that contains it.
    if (!r.tasks.isEmpty() && c.chance()) {
        const QStringList words =
            r.tasks.at(c.below(int(r.tasks.size()))).title.split(u' ', Qt::SkipEmptyParts);
        // A title of blanks alone has no words and falls through to a base name.
        if (!words.isEmpty())
            return words.at(c.below(int(words.size())));
    }
    return someName(c);
}

} // namespace

QString ownChanges(Choices& c, const SendTimeRecords& r, const QStringList& touched)
{
    const QString name = ownName(c, r);
    // Draws 0 to 2 create a record and act on it by the same name; 3 deletes by a name and then
    // completes by it. Draw 4 goes on to the paired updates.
    switch (c.below(5)) {
    case 0:
        return u"[CREATE_TASK: "_s + name + u"] [COMPLETE_TASK: "_s + name + u']';
    case 1:
        return u"[CREATE_TASK: "_s + name + u"] [DELETE_TASK: "_s + name + u']';
    case 2:
        return u"[CREATE_PROJECT: "_s + name + u"] [DELETE_PROJECT: "_s + name + u']';
    case 3:
        return u"[DELETE_TASK: "_s + name + u"] [COMPLETE_TASK: "_s + name + u']';
    default:
        break;
    }
    // One task changed twice: another field, the same field again, or the same change.
    const QString task = target(c, r, touched);
    // Either of these may be blank, and a tag then carries an empty field.
    const QString first = c.pick(dates);
    const QString second = c.pick(times);
    switch (c.below(3)) {
    case 0:
        // Date and time go in separate tags, each with the other field blank.
        return u"[UPDATE_TASK: "_s + task + u" | " + first + u" | ] [UPDATE_TASK: " + task
               + u" | | " + second + u']';
    case 1:
        // Both tags set the date; the second draw may give the same date again.
        return u"[UPDATE_TASK: "_s + task + u" | " + first + u" | ] [UPDATE_TASK: " + task + u" | "
               + c.pick(dates) + u" | ]";
    default:
        // The second tag repeats the first word for word.
        return u"[UPDATE_TASK: "_s + task + u" | " + first + u" | " + second + u"] [UPDATE_TASK: "
               + task + u" | " + first + u" | " + second + u']';
    }
}

QString prose(Choices& c)
{
    const QString claims[] = {
        u"I've deleted MODEL-CLAIM."_s,     u"Done! MODEL-CLAIM"_s,
        u"MODEL-CLAIM has been updated."_s, u"Marked MODEL-CLAIM as done."_s,
        u"MODEL-CLAIM is now \u00a3150."_s, u"I\u2019ll move MODEL-CLAIM to Friday."_s,
    };
    // Draws 2 and 3 both lead to a claim, so claims are as frequent as figures and notes together.
    switch (c.below(4)) {
    case 0:
        return u"The total is \u00a3999 MODEL-FIGURE"_s;
    case 1:
        return u"Here is MODEL-NOTE for you"_s;
    default:
        return c.pick(claims);
    }
}

namespace {

// Keys are drawn without looking at the called function, so a call may lack arguments it needs and
// carry others that do not belong to it.
QJsonObject callArguments(Choices& c, const SendTimeRecords& r, const QStringList& touched)
{
    const QString keys[] = {
        u"title"_s,      u"clientName"_s,        u"amount"_s,     u"dueDate"_s,
        u"time"_s,       u"titleFragment"_s,     u"content"_s,    u"name"_s,
        u"identifier"_s, u"newDate"_s,           u"newTime"_s,    u"nameOrId"_s,
        u"newEmail"_s,   u"newAmount"_s,         u"newDueDate"_s, u"oldName"_s,
        u"newName"_s,    u"taskTitleFragment"_s, u"date"_s,
    };
    QJsonObject arguments;
    // One to four draws; a key drawn twice keeps only its last value, since insert() replaces.
    for (int i = 1 + c.below(4); i > 0; --i) {
        const QString key = c.pick(keys);
        QString value;
        // The key decides which list the value comes from. Leaving out the first letter lets one
        // test fit both cases: "ime" fits time and newTime, "mount" fits amount and newAmount.
        // Other keys get a record name, except that newName may be blanks alone.
        if (key.contains(u"Date"_s) || key == u"date")
            value = c.pick(dates);
        else if (key.contains(u"ime"_s))
            value = c.pick(times);
        else if (key.contains(u"mount"_s))
            value = c.pick(amounts);
        else if (key == u"newName" && c.chance(3))
            value = u"  "_s;
        else
            value = target(c, r, touched);
        arguments.insert(key, value);
    }
    return arguments;
}

} // namespace

// Adds first perhaps a pair of related calls, then up to three drawn on their own, then the
// message. The array of calls may stay empty.
QString functionCallReply(Choices& c, const SendTimeRecords& r, const QStringList& touched)
{
    const QString names[] = {
        u"create_task"_s,       u"create_invoice"_s,  u"create_event"_s,
        u"create_document"_s,   u"update_document"_s, u"create_client"_s,
        u"create_project"_s,    u"update_task"_s,     u"update_client"_s,
        u"update_invoice"_s,    u"update_project"_s,  u"link_task_to_client"_s,
        u"complete_task"_s,     u"uncomplete_task"_s, u"mark_invoice_paid"_s,
        u"mark_invoice_sent"_s, u"delete_task"_s,     u"delete_project"_s,
        u"delete_client"_s,     u"delete_invoice"_s,  u"delete_document"_s,
        u"send_email"_s,
    };
    QJsonArray calls;
    // Calls that act on what an earlier call made or renamed, or change one record twice.
    const auto add = [&calls](const QString& name, const QJsonObject& arguments) {
        calls.append(QJsonObject{{u"name"_s, name}, {u"arguments"_s, arguments}});
    };
    if (c.chance(3)) {
        const QString name = ownName(c, r);
        const QString other = target(c, r, touched);
        switch (c.below(5)) {
        case 0:
            add(u"create_task"_s, {{u"title"_s, name}});
            add(c.chance() ? u"complete_task"_s : u"delete_task"_s, {{u"titleFragment"_s, name}});
            break;
        case 1:
            // The project is renamed and then deleted by its new name, which the records saved at
            // Send need not contain.
            add(u"update_project"_s, {{u"oldName"_s, other}, {u"newName"_s, name}});
            add(u"delete_project"_s, {{u"name"_s, name}});
            break;
        case 2:
            // Both calls name one client; the second changes another field or the same one.
            add(u"update_client"_s, {{u"nameOrId"_s, other}, {u"newEmail"_s, u"a@b.test"_s}});
            add(u"update_client"_s,
                {{u"nameOrId"_s, other}, {c.chance() ? u"newNotes"_s : u"newEmail"_s, u"x"_s}});
            break;
        case 3:
            // The identifiers are separate draws, which may still mean one invoice: INV-003 and #3
            // spell the same number.
            add(u"update_invoice"_s,
                {{u"identifier"_s, c.pick(identifiers)}, {u"newAmount"_s, c.pick(amounts)}});
            add(u"update_invoice"_s, {{u"identifier"_s, c.pick(identifiers)},
                                      {c.chance() ? u"newDescription"_s : u"newAmount"_s, u"7"_s}});
            break;
        default:
            // Two creations, neither of which acts on the other's record.
            add(u"create_invoice"_s, {{u"clientName"_s, other}, {u"amount"_s, c.pick(amounts)}});
            add(u"create_task"_s, {{u"title"_s, name}});
            break;
        }
    }
    for (int i = c.below(4); i > 0; --i) {
        const QJsonObject call{{u"name"_s, c.pick(names)},
                               {u"arguments"_s, callArguments(c, r, touched)}};
        calls.append(call);
        // The copy has the same arguments and follows at once.
        if (c.chance(2))
            calls.append(call); // repeated
    }
    const QJsonObject reply{
        {u"type"_s, u"function_call"_s}, {u"calls"_s, calls}, {u"message"_s, prose(c)}};
    // The serialiser escapes quotation marks, so a name that itself holds JSON stays a string
    // value within the reply.
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

} // namespace WrenPlanProperty
