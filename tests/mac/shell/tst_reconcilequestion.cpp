/*
 * Runs one long scenario against a test server and a real window: sign in, put a paid invoice on
 * the server, import a one-line bank statement that matches it, then answer the resulting question
 * three ways. The helpers build on each other, so openSignedIn() must come before paidInvoice(),
 * which needs the user, and the inbox must be found before ask(), theLine() or sheetGone() has any
 * use. The answers travel from xdotool through the X server to the focused window, so their
 * effects arrive later and are polled for. The same bank line serves all three answers: Escape
 * leaves it pending, and undo puts it back after the tie.
 */
#include "OwnDisplay.h"
#include "ShellFixture.h"
#include "TestMain.h"
#include "bank/InboxList.h"
#include "bank/MacReconcileInbox.h"
#include "models/Uuid.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "stores/InvoiceStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// "Is this the payment of INV #…?" in the real window, answered by keys through a real X
// server: Return ties the line (the focus starts there), Escape changes nothing and leaves
// the line waiting, and Tab then Return books it as other income.
class TestReconcileQuestion : public QObject
{
    Q_OBJECT

public:
    // Qt Test's hook for work that must come before the application object, whose platform plugin
    // needs a display to connect to.
    static void initMain() { OwnDisplay::get().start(); }

private:
    ShellFixture f;
    std::optional<TestUser> user;
    // Borrowed from the window's widget tree, and of no use once cleanup() has dropped the window.
    MacReconcileInbox* inbox = nullptr;
    QUuid paid;

    // No target window is named, so the key goes to whichever one holds the X input focus. True
    // says nothing of the key's effect, which callers wait for themselves.
    static bool key(const QString& name) { return OwnDisplay::get().run({u"key"_s, name}); }

    // Read afresh from the feed on each call, so checks see the line's current state. The feed
    // must hold at least one line.
    BankTransaction theLine() const { return inbox->model().feed().transactions().first(); }

    bool openSignedIn()
    {
        MacMainWindow& window = f.openWindow();
        window.resize(1100, 750);
        if (!waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }))
            return false;
        user = f.newUser();
        if (!user)
            return false;
        f.signIn(*user);
        if (!waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }))
            return false;
        CommandCenterModel& model = f.content().commandCenter()->model();
        if (!waitUntil([&] { return model.showOnboarding(); }))
            return false;
        model.finishOnboarding();
        return true;
    }

    // INV #001, £2,450, paid ten days ago, on the server and in the window's store.
    bool paidInvoice()
    {
        const QString id = Uuid::toText(Uuid::random());
        // The statement line is dated yesterday, so it falls nine days after this payment.
        const QString day =
            QDate::currentDate().addDays(-10).toString(u"yyyy-MM-dd"_s) + u"T09:00:00Z"_s;
        const QJsonObject row{
            {u"id"_s, id},
            {u"user_id"_s, user->userId},
            {u"invoice_number"_s, 1},
            {u"client_name"_s, u"Harbour & Pine Ltd"_s},
            {u"line_items"_s, QJsonArray{QJsonObject{{u"id"_s, Uuid::toText(Uuid::random())},
                                                     {u"description"_s, u"Design"_s},
                                                     {u"amount"_s, 2450}}}},
            {u"status"_s, u"Paid"_s},
            {u"date"_s, day},
            {u"paid_at"_s, day},
            {u"payment_terms"_s, u"Net 30"_s},
            {u"updated_at"_s, day}};
        const TestReply reply =
            testRequest("POST", f.server.url() + u"/rest/v1/invoices"_s,
                        QJsonDocument(row).toJson(QJsonDocument::Compact),
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + user->accessToken.toUtf8()},
                         {"Content-Type", "application/json"}});
        if (reply.status != 201)
            return false;
        // The POST reached only the server; this sync brings the row into the window's store,
        // where the lookup by id confirms it.
        QCoro::waitFor(f.stores().invoiceStore.syncFromSupabase());
        paid = QUuid::fromString(id);
        return f.stores().invoiceStore.invoice(paid).has_value();
    }

    // "Other income" from the line's menu: the question's sheet opens, its focus on the tie.
    bool ask()
    {
        InboxListView* list = inbox->listView();
        const QModelIndex index = inbox->listModel()->index(0);
        // The click point is worked out from the row's record and its rectangle in the viewport,
        // so the row must be laid out by now.
        const InboxRowGeometry g =
            InboxRowGeometry::of(inbox->listModel()->recordAt(0), QRectF(list->visualRect(index)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.action.center().toPoint());
        QMenu* menu = nullptr;
        if (!waitUntil([&] { return (menu = inbox->openMenu()) != nullptr; }))
            return false;
        // Picked by position: the entry wanted has to stay last in the menu.
        menu->actions().last()->trigger();
        // Waiting for the focus as well as the sheet matters, as a key sent sooner could land
        // elsewhere. Invoice number 1 shows as #001.
        return waitUntil([&] {
            auto* tie = f.window->findChild<QPushButton*>(u"firstChoiceButton"_s);
            return tie && tie->isVisible() && tie->hasFocus()
                   && tie->text() == u"Tie to INV #001"_s;
        });
    }

    bool sheetGone() const
    {
        // A deleted button and a hidden one both count as gone.
        return waitUntil([&] {
            auto* button = f.window->findChild<QPushButton*>(u"firstChoiceButton"_s);
            return !button || !button->isVisible();
        });
    }

private slots:
    void initTestCase()
    {
        // Skipping here skips the whole test.
        if (OwnDisplay::get().server <= 0)
            QSKIP("needs Xvfb and xdotool (scripts/bootstrap installs them)");
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        QVERIFY(f.startServer());
    }

    void init() { f.reset(); }
    void cleanup() { f.window.reset(); }

    void cleanupTestCase()
    {
        f.window.reset();
        OwnDisplay::get().stop();
    }

    void answeredByKeys()
    {
        f.realDialogs = true;
        QVERIFY(openSignedIn());
        QVERIFY(paidInvoice());
        f.router->openSection(u"Money"_s);
        QAbstractButton* reconcileTab = nullptr;
        QVERIFY(waitUntil([&] {
            reconcileTab = f.content().findChild<QAbstractButton*>(u"reconcileTabButton"_s);
            return reconcileTab != nullptr;
        }));
        reconcileTab->click();
        QVERIFY(waitUntil([&] { return (inbox = f.content().findChild<MacReconcileInbox*>()); }));
        QVERIFY(waitUntil([&] { return inbox->model().feed().loaded(); }));
        QTemporaryDir out;
        const QString statement = out.filePath(u"statement.csv"_s);
        QFile file(statement);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString(u"Date,Counter Party,Reference,Amount (GBP)\n"_s
                           + QDate::currentDate().addDays(-1).toString(u"dd/MM/yyyy"_s)
                           + u",HARBOUR & PINE LTD,FASTER PAYMENT,2450.00\n"_s)
                       .toUtf8());
        // Closing flushes the buffered text, so the import reads the full file.
        file.close();
        QCoro::waitFor(inbox->model().importFile(statement));
        QVERIFY(waitUntil([&] { return inbox->model().feed().pendingCount() == 1; }));

        // Gives the window the X input focus that key() depends on; Qt learns of it by an event,
        // hence the wait below.
        QVERIFY(OwnDisplay::get().run(
            {u"windowfocus"_s, u"--sync"_s, QString::number(f.window->winId())}));
        QTRY_VERIFY(f.window->isActiveWindow());

        // Escape: the sheet goes, nothing is booked, the line waits.
        QVERIFY(ask());
        QVERIFY(key(u"Escape"_s));
        QVERIFY(sheetGone());
        QCOMPARE(inbox->model().feed().pendingCount(), 1);
        QVERIFY(!inbox->model().feed().isBusy(theLine().id));
        QCOMPARE(theLine().status, BankTransaction::Status::pending);
        QCOMPARE(theLine().incomeKind, std::nullopt);

        // Return: the default, tied to INV #001.
        QVERIFY(ask());
        QVERIFY(key(u"Return"_s));
        QVERIFY(waitUntil([&] { return inbox->model().feed().pendingCount() == 0; }));
        QCOMPARE(theLine().invoiceID, std::optional(paid));
        // The tied line adds nothing of its own: the invoice's 2,450 is counted once.
        QCOMPARE(f.stores().moneyFigures.figures().totalIncome(), 2450.0);

        // Put back; Tab then Return books it as other income, on purpose.
        QCoro::waitFor(inbox->model().undo(theLine()));
        QVERIFY(waitUntil([&] { return inbox->model().feed().pendingCount() == 1; }));
        QVERIFY(ask());
        QVERIFY(key(u"Tab"_s));
        // The Return must wait until Tab has moved the focus, or it could press the first button
        // and tie the line again.
        QTRY_VERIFY(f.window->findChild<QPushButton*>(u"secondChoiceButton"_s)->hasFocus());
        QVERIFY(key(u"Return"_s));
        QVERIFY(waitUntil([&] { return inbox->model().feed().pendingCount() == 0; }));
        QCOMPARE(theLine().invoiceID, std::nullopt);
        QCOMPARE(theLine().incomeKind, std::optional(u"other_business_income"_s));
        // Now the line counts beside the invoice: 2,450 + 2,450 = 4,900.
        QTRY_COMPARE(f.stores().moneyFigures.figures().totalIncome(), 4900.0);
    }
};

WORKLOOM_TEST_MAIN(TestReconcileQuestion)
#include "tst_reconcilequestion.moc"
