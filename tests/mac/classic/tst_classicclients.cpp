/*
 * Drives the clients model and its screen against real stores from a fixture, with dialogs
 * answered by a script. Records go into the stores first, then the model is asked for rows,
 * details and selection, or a screen built on that same model is clicked and typed into. What a
 * click did is read back from the stores, the router or the recorded dialog, not from the widget
 * alone. The model refers to stores the fixture owns, so it is built after the fixture and
 * released before it.
 */
#include "../sections/SectionsTestData.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "TestMain.h"
#include "classic/ClassicClientsModel.h"
#include "classic/ClientDetailPanel.h"
#include "classic/MacClientsScreen.h"
#include "sections/MacClientsScreen.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QSet>
#include <QStackedWidget>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace SectionsTestData;
using S = Invoice::InvoiceStatus;

// The classic clients screen over real stores: its list rules, figures and edits through the
// model, and the real widgets offscreen.
class TestClassicClients : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Built from references to the fixture's stores, router and clock, so it must not outlive f.
    // Members are destroyed in reverse order of declaration, which keeps that true even without
    // cleanup.
    std::unique_ptr<ClassicClientsModel> model;
    // One service serves all the cases, unlike the fixture and the model, so init clears it.
    // Otherwise a dialog recorded by an earlier case could satisfy a later check on last().
    ScriptedDialogService dialogs;

    ClientStore& clients() { return f->store<ClientStore>(); }
    InvoiceStore& invoices() { return f->store<InvoiceStore>(); }
    TaskStore& tasks() { return f->store<TaskStore>(); }
    DocumentStore& documents() { return f->store<DocumentStore>(); }

    // Hands back the value that was given to the store, not the record the store holds. Tests that
    // need the current fields look it up again by id. A refusal is only a warning here, so the
    // test goes on and fails at its own comparison.
    Client added(const QString& name, const QString& contact = {}, const QString& email = {})
    {
        const Client made = client(name, contact, email);
        if (!clients().addClient(made))
            qWarning("the fixture's client was refused");
        return made;
    }

    // Reads the list through sortedClients, so one comparison covers both the order and the search
    // filter.
    QStringList names() const
    {
        QStringList list;
        for (const Client& c : model->sortedClients())
            list << c.name;
        return list;
    }

    static QString shotPath(const QString& name)
    {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        // mkpath also succeeds when the folder is already there, so each data row can call this
        // without checking first.
        QDir().mkpath(folder);
        return QDir(folder).filePath(name + u".png"_s);
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        model = std::make_unique<ClassicClientsModel>(clients(), invoices(), tasks(), documents(),
                                                      f->store<SettingsStore>(), f->router(),
                                                      f->clock());
        // Zone and locale are pinned so that dates and currency texts come out the same on a
        // machine set to another region.
        model->setTimeZone(london());
        model->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        dialogs.clear();
    }
    void cleanup()
    {
        // The model goes first because it still refers to the stores and the router that the
        // fixture takes down with it.
        model.reset();
        f.reset();
    }

    void sortsByLowerCasedName()
    {
        // Added in an order that is neither the expected one nor its reverse, so a list that
        // merely follows insertion, oldest or newest first, would fail.
        added(u"bob"_s);
        added(u"Émile"_s);
        added(u"Alice"_s);
        QCOMPARE(names(), (QStringList{u"Alice"_s, u"bob"_s, u"Émile"_s}));
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty") << QString()
                               << QStringList{u"Blue Heron"_s, u"Northwind"_s, u"Solo"_s};
        QTest::newRow("contact in capitals") << u"acme"_s << QStringList{u"Northwind"_s};
        QTest::newRow("email") << u"heron.example"_s << QStringList{u"Blue Heron"_s};
        // The search text is not trimmed. A single space matches "Blue Heron" by its name and
        // Northwind by its contact "Ada at ACME", while Solo has no space in any field and drops
        // out.
        QTest::newRow("one space") << u" "_s << QStringList{u"Blue Heron"_s, u"Northwind"_s};
        QTest::newRow("nothing") << u"zzz"_s << QStringList{};
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        added(u"Northwind"_s, u"Ada at ACME"_s);
        added(u"Blue Heron"_s, QString(), u"hi@heron.example"_s);
        added(u"Solo"_s);
        model->setSearch(search);
        QCOMPARE(names(), shown);
        // The count stays at all three clients whatever the search shows, even in the row that
        // matches nothing.
        QCOMPARE(model->clientCount(), 3);
    }

    void rowFigures()
    {
        // The lower case é checks that the initial is upper-cased beyond plain ASCII, giving É.
        // The second client has no name and no records, for the blank case.
        const Client northwind = added(u"émile works"_s);
        const Client empty = added(QString());
        QVERIFY(invoices().addInvoice(invoice(northwind.id, 10.5, S::paid)));
        QVERIFY(invoices().addInvoice(invoice(northwind.id, 20, S::paid)));
        QVERIFY(invoices().addInvoice(invoice(northwind.id, 500, S::sent)));
        tasks().addTask(task(u"One"_s, std::nullopt, northwind.id));
        tasks().addTask(task(u"Two"_s, std::nullopt, northwind.id));
        tasks().addTask(task(u"Three"_s, std::nullopt, northwind.id));
        tasks().addTask(task(u"Done"_s, std::nullopt, northwind.id, true));
        const ClassicClientRow row = model->row(*clients().client(northwind.id));
        QCOMPARE(row.initial, u"É"_s);
        // Paid invoices only: 10.5 + 20 = 30.5, shown without decimals as £30. The sent 500 is
        // left out, as the completed task is from the task count below.
        QCOMPARE(row.paidText, u"£30"_s);
        QCOMPARE(row.tasksText, u"3 tasks"_s);
        const ClassicClientRow bare = model->row(*clients().client(empty.id));
        // With nothing to show the texts are empty strings rather than "£0" or "0 tasks".
        QCOMPARE(bare.initial, QString());
        QCOMPARE(bare.paidText, QString());
        QCOMPARE(bare.tasksText, QString());
        // The first removal shifts the list, so index 1 names a different task the second time.
        // The two middle tasks go, both open, which leaves one open and one completed and so the
        // singular "1 task".
        tasks().deleteTask(tasks().tasks().at(1));
        tasks().deleteTask(tasks().tasks().at(1));
        QCOMPARE(model->row(*clients().client(northwind.id)).tasksText, u"1 task"_s);
    }

    void formatted_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << u"£0"_s;
        QTest::newRow("whole") << 950.0 << u"£950"_s;
        QTest::newRow("half") << 950.5 << u"£950.50"_s;
        // Decimals depend on whether the amount itself is whole, not on how it rounds: 0.004 is
        // not whole and becomes £0.00, while 0.0 becomes £0. The minus sign goes after the
        // currency symbol.
        QTest::newRow("tiny") << 0.004 << u"£0.00"_s;
        QTest::newRow("negative") << -12.5 << u"£-12.50"_s;
        // 1e20 is beyond a 64-bit integer, so the whole-number form must not pass through one. Not
        // a number falls back to £0.00.
        QTest::newRow("huge") << 1e20 << u"£100000000000000000000"_s;
        QTest::newRow("not a number") << std::nan("") << u"£0.00"_s;
    }
    void formatted()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(model->formatted(amount), text);
    }

    void detailFigures()
    {
        const Client c = added(u"Northwind"_s);
        QVERIFY(invoices().addInvoice(invoice(c.id, 100, S::paid, at(2026, 1, 1))));
        QVERIFY(invoices().addInvoice(invoice(c.id, 200, S::sent, at(2026, 1, 2))));
        QVERIFY(invoices().addInvoice(invoice(c.id, 300, S::overdue, at(2026, 1, 3))));
        // Four drafts with later dates than the other three invoices. They bring the client's
        // count to 7 and fill the top of the recent list, yet add nothing to the money totals.
        for (int day = 4; day <= 7; ++day)
            QVERIFY(invoices().addInvoice(invoice(c.id, 1, S::draft, at(2026, 1, day))));
        // Paid but tied to no client, so its 999 must not show up in the selected client's total
        // of 100.
        QVERIFY(invoices().addInvoice(invoice(std::nullopt, 999, S::paid)));
        tasks().addTask(task(u"Undated"_s, std::nullopt, c.id));
        tasks().addTask(task(u"Later"_s, at(2026, 4, 1), c.id));
        tasks().addTask(task(u"Sooner"_s, at(2026, 3, 20), c.id));
        FreelanceTask finished = task(u"Done"_s, std::nullopt, c.id, true);
        finished.completedAt = at(2026, 2, 1);
        tasks().addTask(finished);
        model->select(c);
        // detail() is dereferenced directly, which relies on the selection made just before.
        const ClassicClientDetail detail = *model->detail();
        QCOMPARE(detail.totalPaid, 100.0);
        // Outstanding is sent plus overdue, 200 + 300, so the overdue 300 appears in this figure
        // and again in its own. Drafts are in neither.
        QCOMPARE(detail.totalOutstanding, 500.0);
        QCOMPARE(detail.totalOverdue, 300.0);
        QCOMPARE(detail.invoiceCount, 7);
        QCOMPARE(detail.recentInvoices.size(), 5);
        // Of the seven invoices the five newest are kept, newest first, so the draft of 7 January
        // leads.
        QCOMPARE(detail.recentInvoices.first().date, at(2026, 1, 7));
        QCOMPARE(detail.openTasks.size(), 3);
        // Open tasks go by due date with undated ones last. They were added in the opposite order,
        // starting with the undated one.
        QCOMPARE(detail.openTasks.at(0).title, u"Sooner"_s);
        QCOMPARE(detail.openTasks.at(2).title, u"Undated"_s);
        // The completion on 1 February is later than the newest invoice of 7 January. The due
        // dates in March and April lie further on and do not count as contact.
        QCOMPARE(detail.lastContact, std::optional<Date>(at(2026, 2, 1)));

        Invoice numbered = invoice(c.id, 1, S::draft);
        numbered.invoiceNumber = 42;
        QCOMPARE(ClassicClientsModel::invoiceTitle(numbered), u"Invoice #42"_s);
        // Once a project is assigned it replaces the numbered title, even when it is blank, so the
        // number 42 no longer shows.
        numbered.project = QString();
        QCOMPARE(ClassicClientsModel::invoiceTitle(numbered), QString());
    }

    void pendingClient()
    {
        const Client a = added(u"Alpha"_s);
        const Client z = added(u"Zulu"_s);
        // An id that no client has. Showing the screen still consumes the request, then falls back
        // to the first client in name order, Alpha.
        f->router().setPendingClientId(QUuid::createUuid());
        model->shown();
        QCOMPARE(f->router().pendingClientId(), std::nullopt);
        QCOMPARE(model->selectedClient()->id, a.id);
        // While shown, a request selects at once and is cleared.
        f->router().setPendingClientId(z.id);
        QCOMPARE(f->router().pendingClientId(), std::nullopt);
        QCOMPARE(model->selectedClient()->id, z.id);
    }

    // Typed notes reach the stored record after a pause, without undoing other fields that
    // changed meanwhile; an edit starts from the stored record.
    void notesAndEditsUseTheStoredRecord()
    {
        const Client c = added(u"Northwind"_s);
        model->select(c);
        // The store's record gets a new email after the selection was made from c, so the selected
        // copy is now out of date. Saving that copy whole would bring back the old email.
        Client renamed = *clients().client(c.id);
        renamed.email = u"new@northwind.example"_s;
        clients().updateClient(renamed);
        model->setNotes(u"Pays on the 1st"_s);
        // Typing alone writes nothing yet. The next check runs the event loop until the delayed
        // save has happened or the wait times out.
        QCOMPARE(clients().client(c.id)->notes, QString());
        QTRY_COMPARE(clients().client(c.id)->notes, u"Pays on the 1st"_s);
        QCOMPARE(clients().client(c.id)->email, u"new@northwind.example"_s);
        model->setNotes(u"Pays late"_s);
        // Asked for without waiting for the save. The record to edit must already carry the notes
        // just typed along with the stored email, or opening the form would lose one of them.
        const std::optional<Client> editing = model->clientToEdit();
        QCOMPARE(editing->notes, u"Pays late"_s);
        QCOMPARE(editing->email, u"new@northwind.example"_s);
    }

    void rowsOpenTheirRecords()
    {
        const Client c = added(u"Northwind"_s);
        const FreelanceTask t = task(u"Call"_s, std::nullopt, c.id);
        tasks().addTask(t);
        model->select(c);
        MacClientsScreen screen(*model, dialogs);
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* row = findWidget<QAbstractButton>(&screen, u"taskRow"_s);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(f->router().pendingTaskId(), std::optional<QUuid>(t.id));
        QCOMPARE(f->router().requestedSection(), std::optional<QString>(u"Tasks"_s));
        // Opening a task only posts a request to the router and leaves this screen's own selection
        // alone.
        QCOMPARE(model->selectedClient()->id, c.id);
    }

    void addAndDuplicate()
    {
        added(u"Northwind"_s);
        MacClientsScreen screen(*model, dialogs);
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Runs the whole path of adding a client through the widgets. A QVERIFY inside a lambda
        // returns from the lambda only, so the outer test continues to its own checks after a
        // failure here.
        const auto addThrough = [&](const QString& name) {
            QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"addClientButton"_s),
                              Qt::LeftButton);
            auto* sheet = screen.window()->findChild<MacClientFormSheet*>();
            QVERIFY(sheet);
            QTest::keyClicks(findWidget<QLineEdit>(sheet, u"nameLineEdit"_s), name);
            QTest::mouseClick(findWidget<QAbstractButton>(sheet, u"saveButton"_s), Qt::LeftButton);
            // Objects passed to deleteLater go away only when such events are delivered.
            // Delivering them here means the next call's findChild cannot pick up a closed sheet
            // that is still waiting to be deleted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        addThrough(u"Harbour & Fir"_s);
        QCOMPARE(clients().clients().size(), 2);
        QCOMPARE(model->selectedClient()->name, u"Harbour & Fir"_s);
        // Qt reads a single & as a shortcut marker in many widget texts, so the accessible name is
        // checked to hold the plain name.
        QCOMPARE(findWidget<QWidget>(&screen, u"clientNameLabel"_s)->accessibleName(),
                 u"Harbour & Fir"_s);
        // Differs from the existing client in case only, and is refused as a duplicate: the count
        // stays at 2 and a dialog names it.
        addThrough(u"northwind"_s);
        QCOMPARE(clients().clients().size(), 2);
        QVERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->title, u"Client not added"_s);
        QVERIFY(dialogs.last()->text.contains(u"northwind"_s));
        // The selection stays on the client that exists.
        QCOMPARE(model->selectedClient()->name, u"Harbour & Fir"_s);
    }

    void deleteAsksAndSaysWhatHappens()
    {
        const Client c = added(u"Northwind"_s);
        tasks().addTask(task(u"Call"_s, std::nullopt, c.id));
        MacClientsScreen screen(*model, dialogs);
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* stack = screen.findChild<QStackedWidget*>();
        QVERIFY(stack);
        // The answer is set before the click, because the dialog asks for it while the click is
        // being handled or soon after.
        dialogs.setNextConfirmation(false);
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"deleteClientButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->confirm.title, u"Delete Northwind?"_s);
        QVERIFY(dialogs.last()->confirm.destructive);
        // The client has a task, yet the question must not speak of unlinking.
        QVERIFY(!dialogs.last()->confirm.text.contains(u"unlink"_s));
        QCOMPARE(clients().clients().size(), 1);
        dialogs.setNextConfirmation(true);
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"deleteClientButton"_s),
                          Qt::LeftButton);
        // Waits rather than compares at once, since the deletion may follow the answer only after
        // a turn of the event loop.
        QTRY_COMPARE(clients().clients().size(), 0);
        QCOMPARE(model->selectedClient(), std::nullopt);
        QVERIFY(findWidget<QWidget>(&screen, u"selectClientPlaceholder"_s)->isVisible());
        // The client's records are kept.
        QCOMPARE(tasks().tasks().size(), 1);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light, minimum") << u"light"_s << QSize(1100, 750);
        QTest::newRow("dark, minimum") << u"dark"_s << QSize(1100, 750);
        QTest::newRow("light, large") << u"light"_s << QSize(1600, 1000);
        QTest::newRow("dark, large") << u"dark"_s << QSize(1600, 1000);
    }
    void screenshots()
    {
        QFETCH(QString, appearance);
        QFETCH(QSize, size);
        // The appearance is shared by the whole process. It is set before the screen is built and
        // put back to system at the end.
        MacAppearance::shared().setAppearanceRaw(appearance);
        // Built by hand rather than through added because it needs the extra fields. The id is
        // made here, so this copy can link the invoices, tasks and document below.
        Client northwind =
            client(u"Northwind Studio"_s, u"Ada Lovelace"_s, u"ada@northwind.example"_s);
        northwind.website = u"northwind.example"_s;
        northwind.address = u"12 Harbour Row, Bristol BS1 4QA"_s;
        northwind.notes = u"Prefers invoices on the 1st."_s;
        QVERIFY(clients().addClient(northwind));
        added(u"Blue Heron Ltd"_s, u"Grace Hopper"_s);
        added(u"Quiet Fox"_s);
        QVERIFY(invoices().addInvoice(invoice(northwind.id, 12345, S::paid, at(2026, 2, 2))));
        QVERIFY(invoices().addInvoice(invoice(northwind.id, 1200.5, S::sent, at(2026, 2, 20))));
        QVERIFY(invoices().addInvoice(invoice(northwind.id, 300, S::overdue, at(2026, 1, 10))));
        tasks().addTask(task(u"Send the brand guidelines with the final logo files"_s,
                             at(2026, 3, 12), northwind.id));
        tasks().addTask(task(u"Book the kick-off call"_s, std::nullopt, northwind.id));
        documents().addDocument(document(u"Website proposal"_s, at(2026, 3, 9), northwind.id));
        // A request from elsewhere picks the client before the alphabetical first.
        f->router().setPendingClientId(northwind.id);
        MacClientsScreen screen(*model, dialogs);
        screen.resize(size);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(model->selectedClient()->id, northwind.id);
        QCoreApplication::processEvents();
        const QImage shot = screen.grab().toImage();
        shot.save(shotPath(
            u"classic-clients-%1-%2x%3"_s.arg(appearance).arg(size.width()).arg(size.height())));
        // Looks at every fifth pixel in both directions, about 33,000 samples for 1100 by 750 at a
        // pixel ratio of 1. A blank or single-colour picture would stay far below the 20 colours
        // asked for.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 5)
            for (int x = 0; x < shot.width(); x += 5)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 20);
        // The left panel keeps its width and the detail takes the rest.
        QCOMPARE(findWidget<QWidget>(&screen, u"clientsLeftPanel"_s)->width(), 280);
        MacAppearance::shared().setAppearanceRaw(u"system"_s);
    }
};

// The class is declared with Q_OBJECT inside a .cpp, so its moc output is included after it.
WORKLOOM_TEST_MAIN(TestClassicClients)
#include "tst_classicclients.moc"
