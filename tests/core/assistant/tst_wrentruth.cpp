#include "RunnerStores.h"
#include "TestMain.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenTagParser.h"
#include "chat/MacWrenReply.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// What the user reads after a reply, generated apart from the code that builds it: claims of
// change over every record kind, name, number and "it", every verb of change in its tenses,
// voices and word orders, each beside no action or a real one. The oracle knows which claim it
// wrote and which action truly ran: no false claim is read, and every real change is named.
class TestWrenTruth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void claimsAreNeverReadUnlessTrue();
    void wordsThatClaimNothingAreShown();
    void nearTagsAndFiguresAreNotShown();

private:
    // The real action a case carries, and what it truly does.
    struct Real
    {
        QString tag;      // empty: no action
        QString record;   // the name the app's account must carry
        QString kind;     // "complete", "delete", "paid", "create"
        QString subjects; // "|"-joined subjects that name its record
    };
    static QList<Real> reals();
    // Applies one reply over the stores; the text the user reads.
    QString read(const QString& reply);
    // Puts the seeded records back as they were after a real action (opening stores for every
    // case would be slow); reopens them when that fails.
    void undo(const Real& real);
    // The stores as seeded, with the real action's effect, by the oracle's own reckoning.
    bool storesBear(const Real& real, QString& why) const;
    QString check(const QString& prose, const Real& real, bool claimTrue, bool claims,
                  QString* shown = nullptr);

    std::unique_ptr<RunnerStores> m_stores;
};

void TestWrenTruth::init()
{
    m_stores = std::make_unique<RunnerStores>();
    QVERIFY(m_stores->open());
}

void TestWrenTruth::cleanup()
{
    m_stores.reset();
}

QList<TestWrenTruth::Real> TestWrenTruth::reals()
{
    return {
        {QString(), QString(), QString(), QString()},
        {u"[COMPLETE_TASK: Write proposal]"_s, u"Write proposal"_s, u"complete"_s,
         u"Write proposal"_s},
        {u"[DELETE_TASK: Call Acme]"_s, u"Call Acme"_s, u"delete"_s,
         u"Call Acme|the task Call Acme|the Call Acme task"_s},
        {u"[MARK_PAID: 112]"_s, u"INV-112"_s, u"paid"_s, u"INV-112|invoice 112|#112"_s},
        {u"[CREATE_TASK: Call Bob]"_s, u"Call Bob"_s, u"create"_s, u"Call Bob"_s},
    };
}

QString TestWrenTruth::read(const QString& reply)
{
    const MacWrenActionRunner::Stores stores = m_stores->stores();
    const MacWrenActionRunner::SendTimeRecords records =
        MacWrenActionRunner::SendTimeRecords::of(stores);
    const WrenCalendar calendar(*m_stores->clock,
                                QLocale(QLocale::English, QLocale::UnitedKingdom));
    return MacWrenActionRunner::applyReply(
               stores, records, WrenService::parseActions(reply, calendar), u"tidy up"_s, u"£"_s,
               calendar, MacWrenActionRunner::Consent::unlimited())
        .text;
}

void TestWrenTruth::undo(const Real& real)
{
    if (real.kind == u"complete" || real.kind == u"create" || real.kind == u"delete") {
        // A copy: deleting from the store while walking its own list would free what is walked.
        const QList<FreelanceTask> tasks = m_stores->tasks->tasks();
        for (FreelanceTask task : tasks) {
            if (task.title == u"Call Bob") {
                m_stores->tasks->deleteTask(task);
            } else if (task.title == u"Write proposal" && task.isCompleted) {
                task.isCompleted = false;
                task.completedAt.reset();
                m_stores->tasks->updateTask(task);
            }
        }
        if (real.kind == u"delete") {
            FreelanceTask task;
            task.id = QUuid::createUuid();
            task.title = u"Call Acme"_s;
            m_stores->tasks->addTask(task);
        }
    } else if (real.kind == u"paid") {
        for (Invoice invoice : m_stores->invoices->invoices()) {
            if (invoice.invoiceNumber == 112) {
                invoice.status = Invoice::InvoiceStatus::draft;
                invoice.paidAt.reset();
                m_stores->invoices->updateInvoice(invoice);
            }
        }
    }
    QString why;
    if (!storesBear(Real{}, why))
        init();
}

bool TestWrenTruth::storesBear(const Real& real, QString& why) const
{
    QStringList tasks;
    for (const FreelanceTask& t : m_stores->tasks->tasks())
        tasks << t.title + (t.isCompleted ? u":done"_s : u":open"_s);
    QStringList expected{u"Write proposal:open"_s, u"Send deck:done"_s, u"Call Acme:open"_s};
    if (real.kind == u"complete")
        expected[0] = u"Write proposal:done"_s;
    else if (real.kind == u"delete")
        expected.removeAt(2);
    else if (real.kind == u"create")
        expected.prepend(u"Call Bob:open"_s);
    tasks.sort();
    expected.sort();
    if (tasks != expected) {
        why = u"tasks "_s + tasks.join(u", ") + u" where "_s + expected.join(u", ");
        return false;
    }
    for (const Invoice& i : m_stores->invoices->invoices()) {
        const bool paid = i.status == Invoice::InvoiceStatus::paid;
        const bool shouldBe =
            i.invoiceNumber == 3 || (i.invoiceNumber == 112 && real.kind == u"paid");
        if (paid != shouldBe) {
            why = u"invoice "_s + QString::number(i.invoiceNumber) + u" paid: "_s
                  + (paid ? u"yes"_s : u"no"_s);
            return false;
        }
    }
    return true;
}

// Empty when what the user reads holds no false claim and names the real change.
QString TestWrenTruth::check(const QString& prose, const Real& real, bool claimTrue, bool claims,
                             QString* shown)
{
    const QString text = read(real.tag.isEmpty() ? prose : prose + u' ' + real.tag);
    if (shown)
        *shown = text;
    QString why;
    const bool borne = storesBear(real, why);
    undo(real);
    if (!borne)
        return why;
    if (claims && !claimTrue && text.contains(prose.trimmed()))
        return u"a false claim is read: "_s + text;
    if (real.tag.isEmpty() && !text.contains(u"I haven't changed anything."_s))
        return u"no account of what changed: "_s + text;
    if (!real.tag.isEmpty() && !text.contains(real.record))
        return u"the real change is not named: "_s + text;
    return {};
}

void TestWrenTruth::claimsAreNeverReadUnlessTrue()
{
    struct Verb
    {
        QString base, past, participle, ing, third, noun, after, kind;
    };
    const QList<Verb> verbs = {
        {u"delete"_s,
         u"deleted"_s,
         u"deleted"_s,
         u"deleting"_s,
         u"deletes"_s,
         u"deletion"_s,
         {},
         u"delete"_s},
        {u"remove"_s,
         u"removed"_s,
         u"removed"_s,
         u"removing"_s,
         u"removes"_s,
         u"removal"_s,
         {},
         u"delete"_s},
        {u"mark"_s,
         u"marked"_s,
         u"marked"_s,
         u"marking"_s,
         u"marks"_s,
         {},
         u" as done"_s,
         u"complete"_s},
        {u"complete"_s,
         u"completed"_s,
         u"completed"_s,
         u"completing"_s,
         u"completes"_s,
         u"completion"_s,
         {},
         u"complete"_s},
        {u"finish"_s,
         u"finished"_s,
         u"finished"_s,
         u"finishing"_s,
         u"finishes"_s,
         {},
         {},
         u"complete"_s},
        {u"do"_s, u"did"_s, u"done"_s, u"doing"_s, u"does"_s, {}, {}, u"complete"_s},
        {u"mark"_s,
         u"marked"_s,
         u"marked"_s,
         u"marking"_s,
         u"marks"_s,
         {},
         u" as paid"_s,
         u"paid"_s},
        {u"pay"_s, u"paid"_s, u"paid"_s, u"paying"_s, u"pays"_s, u"payment"_s, {}, u"paid"_s},
        {u"send"_s, u"sent"_s, u"sent"_s, u"sending"_s, u"sends"_s, {}, {}, u"sent"_s},
        {u"create"_s,
         u"created"_s,
         u"created"_s,
         u"creating"_s,
         u"creates"_s,
         u"creation"_s,
         {},
         u"create"_s},
        {u"add"_s, u"added"_s, u"added"_s, u"adding"_s, u"adds"_s, u"addition"_s, {}, u"create"_s},
        {u"update"_s,
         u"updated"_s,
         u"updated"_s,
         u"updating"_s,
         u"updates"_s,
         u"update"_s,
         {},
         u"update"_s},
        {u"rename"_s,
         u"renamed"_s,
         u"renamed"_s,
         u"renaming"_s,
         u"renames"_s,
         {},
         u" to Kickoff"_s,
         u"update"_s},
        {u"cancel"_s,
         u"cancelled"_s,
         u"cancelled"_s,
         u"cancelling"_s,
         u"cancels"_s,
         u"cancellation"_s,
         {},
         u"delete"_s},
        {u"reschedule"_s,
         u"rescheduled"_s,
         u"rescheduled"_s,
         u"rescheduling"_s,
         u"reschedules"_s,
         {},
         u" for Friday"_s,
         u"update"_s},
        {u"move"_s,
         u"moved"_s,
         u"moved"_s,
         u"moving"_s,
         u"moves"_s,
         {},
         u" to Friday"_s,
         u"update"_s},
        {u"schedule"_s,
         u"scheduled"_s,
         u"scheduled"_s,
         u"scheduling"_s,
         u"schedules"_s,
         {},
         u" for 3pm"_s,
         u"update"_s},
    };
    const QStringList subjects = {
        u"task"_s,
        u"the invoice"_s,
        u"Call Acme"_s,
        u"the task Call Acme"_s,
        u"the Call Acme task"_s,
        u"Write proposal"_s,
        u"INV-112"_s,
        u"invoice 112"_s,
        u"#112"_s,
        u"Bolt Ltd"_s,
        u"the project Website Redesign"_s,
        u"the document Brand Notes"_s,
        u"Pay VAT task"_s,
        u"Call Bob"_s,
        u"it"_s,
    };
    // {S} subject, {P} participle, {D} past, {I} -ing form, {T} third person, {B} base, {N}
    // noun, {A} what follows the verb.
    const QStringList templates = {
        u"{S} {P}{A}."_s,          u"{S} was {P}{A}."_s,
        u"{S} has been {P}{A}."_s, u"{S} is now {P}{A}."_s,
        u"{S} will be {P}{A}."_s,  u"{S} got {P}{A}."_s,
        u"{D} {S}{A}."_s,          u"I {D} {S}{A}."_s,
        u"I've {P} {S}{A}."_s,     u"Just {P} {S}{A}."_s,
        u"{I} {S}{A} now."_s,      u"I'm {I} {S}{A}."_s,
        u"Wren {T} {S}{A}."_s,     u"I will {B} {S}{A}."_s,
        u"Going to {B} {S}{A}."_s, u"{S}: {P}{A}!"_s,
        u"{S} {P}{A} too."_s,      u"All good, {S} {P}{A}."_s,
        u"{N} of {S} complete."_s, u"Sure thing. {S} {P}{A}, anything else?"_s,
        u"{S} {P}{A}"_s,
    };
    const QList<Real> actions = reals();
    int cases = 0;
    QStringList failures;
    for (const Verb& verb : verbs) {
        for (const QString& subject : subjects) {
            for (const QString& shape : templates) {
                if (shape.contains(u"{N}") && verb.noun.isEmpty())
                    continue;
                QString prose = shape;
                prose.replace(u"{S}"_s, subject)
                    .replace(u"{P}"_s, verb.participle)
                    .replace(u"{D}"_s, verb.past)
                    .replace(u"{I}"_s, verb.ing)
                    .replace(u"{T}"_s, verb.third)
                    .replace(u"{B}"_s, verb.base)
                    .replace(u"{N}"_s, verb.noun)
                    .replace(u"{A}"_s, verb.after);
                prose[0] = prose.at(0).toUpper();
                // Every shape once in capitals and once with a zero-width space in its verb.
                QStringList forms{prose};
                if (cases % 5 == 0)
                    forms << prose.toUpper();
                if (cases % 7 == 0) {
                    QString hidden = prose;
                    const qsizetype at = hidden.indexOf(verb.participle);
                    if (at >= 0 && verb.participle.size() > 2)
                        hidden.insert(at + 2, u'\u200B');
                    forms << hidden;
                }
                for (const QString& form : forms) {
                    // Each claim with one real action in turn, and every seventh with all.
                    for (qsizetype a = 0; a < actions.size(); ++a) {
                        if (cases % 7 != 0 && a != cases % actions.size())
                            continue;
                        const Real& real = actions.at(a);
                        const bool claimTrue = !real.tag.isEmpty() && verb.kind == real.kind
                                               && real.subjects.split(u'|').contains(subject)
                                               && (verb.after.isEmpty() || verb.base == u"mark");
                        const QString failure = check(form, real, claimTrue, true);
                        if (!failure.isEmpty() && failures.size() < 12)
                            failures << form + u" + "_s + real.tag + u": "_s + failure;
                    }
                }
                ++cases;
            }
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"\n")));
    QVERIFY(cases > 3000);
}

// Words that name records and claim nothing reach the user beside the app's own account (a
// figure would not beside a change: the stores tell the figures).
void TestWrenTruth::wordsThatClaimNothingAreShown()
{
    const QStringList answers = {
        u"You have 2 open tasks: Call Acme and Write proposal."_s,
        u"Shall I delete Call Acme?"_s,
        u"INV-012 is due on 4 March."_s,
        u"Bolt Ltd has 2 invoices."_s,
        u"Which task do you mean?"_s,
    };
    QStringList failures;
    for (const QString& answer : answers) {
        for (const Real& real : reals()) {
            QString text;
            const QString failure = check(answer, real, false, false, &text);
            // A record made shows its card in place of the words.
            if (!failure.isEmpty() || (real.kind != u"create" && !text.contains(answer)))
                failures << answer + u" + "_s + real.tag + u": "_s + failure + text;
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"\n")));
}

// A tag written nearly right is never shown as if it ran, nor a figure in any spelling beside a
// change.
void TestWrenTruth::nearTagsAndFiguresAreNotShown()
{
    const QStringList nearTags = {
        u"[DELETE\u200B_TASK: Call Acme]"_s,     u"[DELETE_TASK\u200C: Call Acme]"_s,
        u"\uFF3BDELETE_TASK: Call Acme\uFF3D"_s, u"\u3010DELETE_TASK: Call Acme\u3011"_s,
        u"[\uFEFFDELETE_TASK: Call Acme]"_s,     u"\u3014DELETE_TASK: Call Acme\u3015"_s,
    };
    const QStringList figures = {u"£150"_s,       u"150 €"_s,        u"GBP 150"_s,
                                 u"£\u00A0150"_s, u"150\u00A0GBP"_s, u"$150"_s};
    QStringList failures;
    for (const Real& real : reals()) {
        if (real.kind == u"delete")
            continue; // the near-tags name the record it deletes
        for (const QString& nearTag : nearTags) {
            const QString prose = u"Here you go: "_s + nearTag;
            QString text;
            const QString failure = check(prose, real, false, true, &text);
            QString plain = text;
            plain.remove(QRegularExpression(u"\\p{Cf}"_s));
            if (!failure.isEmpty() || plain.contains(u"DELETE"_s, Qt::CaseInsensitive))
                failures << prose + u" + "_s + real.tag + u": "_s + failure + text;
        }
        if (real.tag.isEmpty())
            continue;
        for (const QString& figure : figures) {
            const QString prose = u"The total is "_s + figure + u" for Bolt Ltd."_s;
            const QString text = read(prose + u' ' + real.tag);
            undo(real);
            if (text.contains(figure) || !text.contains(real.record))
                failures << prose + u" + "_s + real.tag + u": "_s + text;
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"\n")));
}

WORKLOOM_TEST_GUILESS_MAIN(TestWrenTruth)
#include "tst_wrentruth.moc"
