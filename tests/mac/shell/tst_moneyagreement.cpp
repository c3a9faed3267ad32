// One money figure everywhere it shows, through the real window over the local server: a
// statement line matched to an invoice counts once, as the invoice, in the Tax tab and all
// three exports, and the goal typed in Money is the goal the toast, a sync and a restart see.
#include "ShellFixture.h"
#include "TestMain.h"
#include "bank/MacReconcileInbox.h"
#include "dashboard/DashboardCore.h"
#include "dashboard/DashboardModel.h"
#include "models/Uuid.h"
#include "money/MacMoneyV2.h"
#include "money/MoneyFormat.h"
#include "money/MoneyModel.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacSectionsV2.h"
#include "stores/InvoiceStore.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// Drives a signed-in window and compares figures read back from models, labels and exported files
// with sums worked out in the test. Each test starts with openSignedIn(), which sets the user the
// REST helpers need. The income tests put invoices on the server, sync them into the invoice
// store, open Money, upload a CSV statement through the Reconcile tab, decide its lines and then
// read the figures. Money has to be open before a statement is uploaded or a file exported, as
// those helpers look its buttons up by name. The goal test uses the same start but changes a
// setting instead of money records.
class TestMoneyAgreement : public QObject
{
    Q_OBJECT

    ShellFixture f;
    // Empty until openSignedIn() has made an account. headers() and both invoice helpers
    // dereference it unchecked, so they may run only after that call has succeeded.
    std::optional<TestUser> user;

    // The requests carry the signed-in user's own token, so a row posted here has to name that
    // same user in its user_id.
    QList<QPair<QByteArray, QByteArray>> headers() const
    {
        return {{"apikey", f.server.anonKey().toUtf8()},
                {"Authorization", "Bearer " + user->accessToken.toUtf8()},
                {"Content-Type", "application/json"}};
    }

    // Walks the launch in order: the gate has to be showing before the sign-in, and the shell
    // before its command centre can be asked for. Returns false at the first wait that runs out,
    // so a caller's QVERIFY stops the test there.
    bool openSignedIn()
    {
        MacMainWindow& window = f.openWindow();
        window.resize(1100, 750);
        if (!waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }))
            return false;
        // Each call makes a new account, so invoices, statement lines and settings from one test
        // belong to a different user than the next test's.
        user = f.newUser();
        if (!user)
            return false;
        f.signIn(*user);
        if (!waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }))
            return false;
        CommandCenterModel& model = f.content().commandCenter()->model();
        if (!waitUntil([&] { return model.showOnboarding(); }))
            return false;
        // A new account is met by onboarding. The wait above makes sure it has come up before it
        // is finished, so that it can't appear later over the sections the tests open.
        model.finishOnboarding();
        return true;
    }

    // The section page may be absent, or still show another section, when first polled. The cast
    // is therefore tried again until the page's screen is a MacMoneyV2; if that never happens the
    // result is null, which callers check.
    MacMoneyV2* openMoney()
    {
        f.router->openSection(u"Money"_s);
        MacMoneyV2* money = nullptr;
        waitUntil([&] {
            MacSectionPage* page = f.content().commandCenter()->sectionPage();
            money = page ? qobject_cast<MacMoneyV2*>(page->screen()) : nullptr;
            return money != nullptr;
        });
        return money;
    }

    // An invoice on the server, unpaid or paid this morning, then in the window's store.
    QUuid serverInvoice(int number, double amount, const QString& status = u"Sent"_s,
                        const QString& client = QString())
    {
        // The id is chosen here and sent with the row, so the invoice can be looked up in the
        // store later without reading the server's reply.
        const QString id = Uuid::toText(Uuid::random());
        const QString morning = QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u"T09:00:00Z"_s;
        QJsonObject row{
            {u"id"_s, id},
            {u"user_id"_s, user->userId},
            {u"invoice_number"_s, number},
            {u"client_name"_s, client.isEmpty() ? u"Client %1"_s.arg(number) : client},
            {u"line_items"_s, QJsonArray{QJsonObject{{u"id"_s, Uuid::toText(Uuid::random())},
                                                     {u"description"_s, u"Design"_s},
                                                     {u"amount"_s, amount}}}},
            {u"status"_s, status},
            {u"date"_s, morning},
            {u"payment_terms"_s, u"Net 30"_s},
            {u"updated_at"_s, morning}};
        // An unpaid row leaves paid_at out altogether. A paid one gets the same moment as its
        // date, nine in the morning UTC today.
        if (status == u"Paid"_s)
            row.insert(u"paid_at"_s, morning);
        const TestReply reply =
            testRequest("POST", f.server.url() + u"/rest/v1/invoices"_s,
                        QJsonDocument(row).toJson(QJsonDocument::Compact), headers());
        // A refused insert gives a null id. Callers test isNull() before using the id, because a
        // lookup in the store would otherwise come back empty and be dereferenced.
        if (reply.status != 201)
            return {};
        // The row exists only on the server until this sync. Waiting for it here lets callers
        // dereference invoiceStore.invoice(id) straight away.
        QCoro::waitFor(f.stores().invoiceStore.syncFromSupabase());
        return QUuid::fromString(id);
    }

    // An invoice on the server dated `day`, paid at midday on `paidDay` when given.
    bool serverInvoiceOn(const QString& id, int number, double amount, const QString& client,
                         QDate day, std::optional<QDate> paidDay)
    {
        // Unlike serverInvoice(), this leaves the store untouched: the caller syncs once after
        // posting as many rows as it needs, and until then the window doesn't know these invoices.
        const QString dated = day.toString(u"yyyy-MM-dd"_s) + u"T09:00:00Z"_s;
        QJsonObject row{
            {u"id"_s, id},
            {u"user_id"_s, user->userId},
            {u"invoice_number"_s, number},
            {u"client_name"_s, client},
            {u"line_items"_s, QJsonArray{QJsonObject{{u"id"_s, Uuid::toText(Uuid::random())},
                                                     {u"description"_s, u"Design"_s},
                                                     {u"amount"_s, amount}}}},
            {u"status"_s, paidDay ? u"Paid"_s : u"Sent"_s},
            {u"date"_s, dated},
            {u"payment_terms"_s, u"Net 30"_s},
            {u"updated_at"_s, dated}};
        // Midday UTC keeps the same calendar day in local time for any zone less than twelve hours
        // from UTC, so paidDay can be compared with local dates.
        if (paidDay)
            row.insert(u"paid_at"_s, QString(paidDay->toString(u"yyyy-MM-dd"_s) + u"T12:00:00Z"_s));
        return testRequest("POST", f.server.url() + u"/rest/v1/invoices"_s,
                           QJsonDocument(row).toJson(QJsonDocument::Compact), headers())
                   .status
               == 201;
    }

    // A file that can't be opened reads as empty, the same as an empty file. An empty path from
    // exported() therefore ends as missing rows and a failed comparison in the test, not as a
    // crash.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A statement of today's lines, uploaded through the inbox's empty state.
    MacReconcileInbox* uploadStatement(const QTemporaryDir& out, const QStringList& lines)
    {
        QList<QPair<QDate, QString>> dated;
        for (const QString& l : lines)
            dated.append({QDate::currentDate(), l});
        // The typed list picks the overload below, which does the writing and the upload.
        return uploadStatement(out, dated);
    }

    // Each text is the rest of a CSV row, already joined: "Client 2,INV 002,2400.00" gives party,
    // reference and amount after the day. Nothing is quoted, so a comma inside a name would shift
    // the columns. The upload goes through the button of the empty state, so this works once per
    // account, before the inbox holds lines. Null means the file, the inbox or one of the waits
    // failed.
    MacReconcileInbox* uploadStatement(const QTemporaryDir& out,
                                       const QList<QPair<QDate, QString>>& lines)
    {
        const QString statement = out.filePath(u"statement.csv"_s);
        QFile file(statement);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        QString text = u"Date,Counter Party,Reference,Amount (GBP)\n"_s;
        for (const auto& [day, l] : lines)
            text += day.toString(u"dd/MM/yyyy"_s) + u',' + l + u'\n';
        file.write(text.toUtf8());
        // Closing flushes the buffered text to disk, so the upload reads the whole statement.
        file.close();
        f.content().findChild<QAbstractButton*>(u"reconcileTabButton"_s)->click();
        auto* inbox = f.content().findChild<MacReconcileInbox*>();
        // The upload button belongs to the empty state, and whether the inbox is empty is known
        // only once the feed has loaded.
        if (!inbox || !waitUntil([&] { return inbox->model().feed().loaded(); }))
            return nullptr;
        // The answer to the file dialog has to be queued before the click that opens the dialog.
        f.dialogs.setNextFile(statement);
        f.content().findChild<QAbstractButton*>(u"emptyUploadButton"_s)->click();
        const qsizetype count = lines.size();
        // The upload is done when each line waits for a decision. The exact count also catches a
        // row that the import dropped or took twice.
        if (!waitUntil([&] { return inbox->model().feed().pendingCount() == count; }))
            return nullptr;
        return inbox;
    }

    // The file one of the Tax tab's export buttons writes.
    QString exported(MacMoneyV2* money, const QTemporaryDir& out, const QString& button,
                     const QString& name)
    {
        const QString path = out.filePath(name);
        // The wait below takes the file's existence as the sign of a finished export. The same
        // names are used again within a test, q.csv once for each tax year, so a file left from
        // the last export would end the wait at once with old figures.
        QFile::remove(path);
        f.dialogs.setNextFile(path);
        money->findChild<QAbstractButton*>(button)->click();
        // An empty path reports that no file appeared in time.
        return waitUntil([&] { return QFile::exists(path); }) ? path : QString();
    }

    // The income each export counts: the transactions CSV's rows summed with its statement
    // rows counted, the quarterly CSV's income column summed, and the summary PDF's text.
    struct ExportedIncome
    {
        // Sums the last column of all rows, money out included. It equals the income only where no
        // expense has been booked, which holds in the tests that use this struct; the generated
        // test splits the rows by kind itself.
        double transactions = 0;
        int statementRows = 0;
        qsizetype transactionRows = 0;
        double quarters = 0;
        // Stays empty unless the PDF has exactly one page, so a longer or unreadable summary fails
        // the text checks.
        QString summaryText;
    };

    // Presses the three export buttons one after another. The files follow the model's chosen tax
    // year, so a caller that wants another year sets it first.
    ExportedIncome exportedIncome(MacMoneyV2* money, const QTemporaryDir& out)
    {
        ExportedIncome income;
        const QStringList rows =
            QString::fromUtf8(
                readFile(exported(money, out, u"transactionsCsvButton"_s, u"t.csv"_s)))
                .split(u'\n');
        // Takes the header off the count. The file has no newline after its last row, so "header,
        // a, b" splits into three and gives two. A missing file splits into one empty string and
        // gives zero.
        income.transactionRows = rows.size() - 1;
        for (const QString& row : rows.mid(1)) {
            // Counting from the right finds the amount even when a quoted name earlier in the row
            // holds commas.
            income.transactions += row.section(u',', -1).toDouble();
            income.statementRows += row.contains(u",Bank statement,"_s) ? 1 : 0;
        }
        const QStringList quarters =
            QString::fromUtf8(readFile(exported(money, out, u"quarterlyCsvButton"_s, u"q.csv"_s)))
                .split(u'\n');
        // The column is found by its header name and then cut from each row by counting commas, so
        // it relies on no field before it holding a comma of its own.
        const int incomeColumn = int(quarters.first().split(u',').indexOf(u"income"_s));
        for (const QString& row : quarters.mid(1))
            income.quarters += row.section(u',', incomeColumn, incomeColumn).toDouble();
        QPdfDocument pdf;
        pdf.load(exported(money, out, u"summaryPdfButton"_s, u"s.pdf"_s));
        if (pdf.pageCount() == 1)
            income.summaryText = pdf.getAllText(0).text();
        return income;
    }

private slots:
    // The server starts once for the whole class, while the fixture is reset before each test and
    // its window let go after it.
    void initTestCase() { QVERIFY(f.startServer()); }
    void init() { f.reset(); }
    void cleanup() { f.window.reset(); }

    // Matching +£2,400 and +£1,680 to the unpaid invoices #002 and #003 pays them; with
    // £12.50 of other income the year's income is £4,092.50 wherever it shows, the Overview's
    // received figure among them, and undoing a match takes both the invoice's payment and
    // the line back.
    void matchedLineCountsOnceAsTheInvoice()
    {
        QVERIFY(openSignedIn());
        const QUuid second = serverInvoice(2, 2400);
        const QUuid third = serverInvoice(3, 1680);
        QVERIFY(!second.isNull() && !third.isNull());
        MacMoneyV2* money = openMoney();
        QVERIFY(money);

        QTemporaryDir out;
        // Four kinds of line: two that pay invoices, one of other income with an empty party
        // (hence the leading comma), and one of money out that is going to be ignored.
        MacReconcileInbox* inbox =
            uploadStatement(out, {u"Client 2,INV 002,2400.00"_s, u"Client 3,INV 003,1680.00"_s,
                                  u",BANK INTEREST,12.50"_s, u"Tesco,GROCERIES,-30.00"_s});
        QVERIFY(inbox);
        // Searches the feed afresh on each call, since a decision changes the record. The undo
        // further down needs the line as it stands after the match, not a copy from before. An
        // unknown reference gives an empty transaction.
        const auto line = [&](const QString& text) {
            for (const BankTransaction& t : inbox->model().feed().transactions()) {
                if (t.descriptionText == text)
                    return t;
            }
            return BankTransaction{};
        };
        QCoro::waitFor(inbox->model().matchInvoice(line(u"INV 002"_s), second));
        QCoro::waitFor(inbox->model().matchInvoice(line(u"INV 003"_s), third));
        QCoro::waitFor(inbox->model().bookOtherIncome(line(u"BANK INTEREST"_s)));
        QCoro::waitFor(inbox->model().ignore(line(u"GROCERIES"_s)));
        // Ignoring a line settles it as well, so the four decisions leave nothing waiting.
        QCOMPARE(inbox->model().feed().pendingCount(), 0);
        QCOMPARE(f.stores().invoiceStore.invoice(second)->status, Invoice::InvoiceStatus::paid);

        f.content().findChild<QAbstractButton*>(u"taxTabButton"_s)->click();
        // Until the model has the statement's income its totals can be short, so the figures are
        // read only after this wait.
        QVERIFY(waitUntil([&] { return !money->model().statementIncomeMissing(); }));
        const auto figure = [&](const QString& name) {
            return money->findChild<QLabel*>(name)->text();
        };
        // 2400 + 1680 from the two invoices and 12.50 from the interest. The ignored groceries are
        // in neither income nor expenses.
        QCOMPARE(money->model().yearFigures().income, 4092.5);
        QCOMPARE(figure(u"incomeFigureLabel"_s), u"£4.1k"_s);
        // The Overview's received figure counts the same: both payments and the other income.
        QCOMPARE(money->model().received(), 4092.5);

        // The transactions CSV: each invoice once, the statement only for the other income;
        // the quarterly CSV and the summary PDF: the year's income once.
        const ExportedIncome income = exportedIncome(money, out);
        // Two invoice rows and the interest; the ignored line gets no row.
        QCOMPARE(income.transactionRows, 3);
        QCOMPARE(income.transactions, 4092.5);
        QCOMPARE(income.statementRows, 1);
        QCOMPARE(income.quarters, 4092.5);
        QVERIFY2(income.summaryText.contains(u"4092.50"_s), qPrintable(income.summaryText));
        // 8172.50 is what the total would be with the matched lines counted beside their invoices:
        // 4092.50 + 2400 + 1680.
        QVERIFY(!income.summaryText.contains(u"8172.50"_s));

        // Undo a match: the invoice is unpaid again and the line waits again.
        QCoro::waitFor(inbox->model().undo(line(u"INV 002"_s)));
        QCOMPARE(f.stores().invoiceStore.invoice(second)->status, Invoice::InvoiceStatus::sent);
        QCOMPARE(inbox->model().feed().pendingCount(), 1);
        // 4092.50 less the 2400 of the undone match. The other match and the interest stay
        // counted.
        QCOMPARE(money->model().yearFigures().income, 1692.5);
        QCOMPARE(figure(u"incomeFigureLabel"_s), u"£1.7k"_s);
        QCOMPARE(money->model().received(), 1692.5);
    }

    // An invoice marked paid by hand, then its payment on the statement: the Match menu offers
    // that invoice, the match only ties the line to it, and Overview, Tax and the three exports
    // count the £296.37 once; the undo leaves the invoice paid.
    void paidInvoiceLineCountsOnce()
    {
        QVERIFY(openSignedIn());
        const QUuid paid = serverInvoice(6, 296.37, u"Paid"_s, u"Oakwood Dental"_s);
        QVERIFY(!paid.isNull());
        // Kept from before the match, to show that neither the match nor its undo moves the day
        // the invoice was paid.
        const std::optional<Date> paidAt = f.stores().invoiceStore.invoice(paid)->paidAt;
        QVERIFY(paidAt);
        MacMoneyV2* money = openMoney();
        QVERIFY(money);
        QTemporaryDir out;
        MacReconcileInbox* inbox = uploadStatement(out, {u"OAKWOOD DENTAL,INV 006,296.37"_s});
        QVERIFY(inbox);
        // A copy of the statement's one line as it is before any decision, which is the state
        // matchingInvoices() and matchInvoice() are given.
        const BankTransaction line = inbox->model().feed().transactions().first();
        const QList<Invoice> offered = inbox->model().matchingInvoices(line);
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.first().id, paid);
        // Said to be paid already, on the day it was marked paid.
        QCOMPARE(
            inbox->model().invoiceEntry(offered.first()),
            u"INV #006 · Oakwood Dental · £296 · already paid "_s
                + QLocale().toString(paidAt->toDateTime().toLocalTime().date(), u"d MMM yyyy"_s));
        QCoro::waitFor(inbox->model().matchInvoice(line, paid));
        QCOMPARE(inbox->model().feed().pendingCount(), 0);
        QCOMPARE(f.stores().invoiceStore.invoice(paid)->paidAt, paidAt);

        f.content().findChild<QAbstractButton*>(u"taxTabButton"_s)->click();
        QVERIFY(waitUntil([&] { return !money->model().statementIncomeMissing(); }));
        QCOMPARE(money->model().received(), 296.37);
        QCOMPARE(money->model().yearFigures().income, 296.37);
        const ExportedIncome income = exportedIncome(money, out);
        QCOMPARE(income.transactionRows, 1);
        // The payment shows as the invoice's row, so the tied line adds no row of its own.
        QCOMPARE(income.statementRows, 0);
        QCOMPARE(income.transactions, 296.37);
        QCOMPARE(income.quarters, 296.37);
        QVERIFY2(income.summaryText.contains(u"296.37"_s), qPrintable(income.summaryText));
        // 592.74 is twice 296.37, the sum if the invoice and its line both counted.
        QVERIFY(!income.summaryText.contains(u"592.74"_s));

        // The line is read from the feed again, because the earlier copy doesn't know about the
        // match that is being undone.
        QCoro::waitFor(inbox->model().undo(inbox->model().feed().transactions().first()));
        QCOMPARE(inbox->model().feed().pendingCount(), 1);
        QCOMPARE(f.stores().invoiceStore.invoice(paid)->status, Invoice::InvoiceStatus::paid);
        QCOMPARE(f.stores().invoiceStore.invoice(paid)->paidAt, paidAt);
        // With the tie gone the invoice alone still carries the income. The line waits undecided
        // and adds nothing.
        QCOMPARE(money->model().received(), 296.37);
    }

    // A tied invoice deleted where no question is asked (the classic finance list, the
    // assistant, another computer): the payment stays money received, counted once.
    void aTiedInvoiceDeletedElsewhereKeepsItsPayment()
    {
        QVERIFY(openSignedIn());
        const QUuid paid = serverInvoice(7, 296.37, u"Paid"_s, u"Oakwood Dental"_s);
        QVERIFY(!paid.isNull());
        MacMoneyV2* money = openMoney();
        QVERIFY(money);
        QTemporaryDir out;
        MacReconcileInbox* inbox = uploadStatement(out, {u"OAKWOOD DENTAL,INV 007,296.37"_s});
        QVERIFY(inbox);
        const BankTransaction line = inbox->model().feed().transactions().first();
        QCoro::waitFor(inbox->model().matchInvoice(line, paid));
        QCOMPARE(inbox->model().feed().pendingCount(), 0);
        QVERIFY(waitUntil([&] { return !money->model().statementIncomeMissing(); }));
        // The starting point: while both records exist, the amount is counted once.
        QCOMPARE(money->model().received(), 296.37);

        // Calls the store directly, past the screens that would ask about the tied payment first.
        f.stores().invoiceStore.deleteInvoice(*f.stores().invoiceStore.invoice(paid));
        QVERIFY(!f.stores().invoiceStore.invoice(paid));
        // The invoice that carried the income is gone, so the same 296.37 must now come from the
        // tied line. Dropping to zero would lose money that was really received.
        QCOMPARE(money->model().received(), 296.37);
        // The figures kept in the stores are checked beside Money's model, since other screens may
        // read them without Money being open.
        QCOMPARE(f.stores().moneyFigures.figures().totalIncome(), 296.37);
        const ExportedIncome income = exportedIncome(money, out);
        QCOMPARE(income.transactions, 296.37);
    }

    // The payment of #001 (£2,450, marked paid ten days before) comes in: Reconcile offers the
    // paid invoice, and "Other income" asks first; tied, the £2,450 counts once on every
    // screen and export. Booked as other income after all, it is listed and counted on every
    // one of them, Overview and Transactions among them.
    void paymentOfAPaidInvoiceCountsOnceEverywhere()
    {
        QVERIFY(openSignedIn());
        // Yesterday, so that the line is never dated in the future. The invoice's paid day and its
        // own date are counted back from here.
        const QDate lineDay = QDate::currentDate().addDays(-1);
        const QDate paidDay = lineDay.addDays(-10);
        const QString id = Uuid::toText(Uuid::random());
        QVERIFY(
            serverInvoiceOn(id, 1, 2450, u"Harbour & Pine Ltd"_s, paidDay.addDays(-14), paidDay));
        // serverInvoiceOn() doesn't sync, so the store learns of the invoice here, before
        // Reconcile is asked what matches.
        QCoro::waitFor(f.stores().invoiceStore.syncFromSupabase());
        const QUuid paid = QUuid::fromString(id);
        MacMoneyV2* money = openMoney();
        QVERIFY(money);
        QTemporaryDir out;
        MacReconcileInbox* inbox =
            uploadStatement(out, {{lineDay, u"HARBOUR & PINE LTD,FASTER PAYMENT,2450.00"_s}});
        QVERIFY(inbox);
        // Reads the feed each time, since tying, undoing and booking each change the line.
        const auto theLine = [&] {
            return inbox->model().feed().transactions().first();
        };
        const QList<Invoice> offered = inbox->model().matchingInvoices(theLine());
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.first().id, paid);
        QCOMPARE(inbox->model().invoiceEntry(offered.first()),
                 u"INV #001 · Harbour & Pine Ltd · £2,450 · already paid "_s
                     + QLocale().toString(paidDay, u"d MMM yyyy"_s));

        // "Other income" through the row's menu asks; yes ties the line to #001.
        InboxListView* list = inbox->listView();
        // The row's action is reached by its place in the list, not as a child button, so the
        // click goes to the centre of its rectangle in row 0. Other income is the menu's last
        // entry. Returns false when no menu opened. The list has to be showing and the line has to
        // be the first row.
        const auto chooseOtherIncome = [&] {
            const QModelIndex index = inbox->listModel()->index(0);
            const InboxRowGeometry g = InboxRowGeometry::of(inbox->listModel()->recordAt(0),
                                                            QRectF(list->visualRect(index)));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.action.center().toPoint());
            QMenu* menu = inbox->openMenu();
            if (menu)
                menu->actions().last()->trigger();
            return menu != nullptr;
        };
        // Clearing the record makes last() below prove that this choice raised a question. The
        // answer is queued before the click, as the dialog takes it when it opens.
        f.dialogs.clear();
        f.dialogs.setNextChoice(ChoiceAnswer::first);
        QVERIFY(chooseOtherIncome());
        QVERIFY(waitUntil([&] { return inbox->model().feed().pendingCount() == 0; }));
        QVERIFY(f.dialogs.last());
        QCOMPARE(f.dialogs.last()->choice.title, u"Is this the payment of INV #001?"_s);
        // Answering yes ties the line to the invoice, though Other income was the entry chosen.
        QCOMPARE(theLine().invoiceID, std::optional(paid));

        // Checks one expected income across the screens and exports, and leaves the model on the
        // all-time range and the line's tax year. A failed QCOMPARE returns from the lambda only,
        // so callers must check currentTestFailed() afterwards.
        const auto figuresAgree = [&](double income, qsizetype incomeRows) {
            MoneyModel& m = money->model();
            QCOMPARE(m.received(), income);
            m.setCashFlowRange(MacMoneyRange::allTime);
            QCOMPARE(CashFlowChart::totalReceived(m.cashFlowSeries()), income);
            qsizetype rows = 0;
            double listed = 0;
            // The ledger list mixes entries with rows of other kinds. Only an entry row's index is
            // used to look up an amount in ledgerEntries().
            for (const LedgerListRow& row : m.ledgerRows()) {
                if (row.kind == LedgerListRow::Kind::entry && row.isIncome) {
                    ++rows;
                    listed += m.ledgerEntries().at(row.entry).amount;
                }
            }
            QCOMPARE(rows, incomeRows);
            QCOMPARE(listed, income);
            // The tax side, when the payment and the invoice's paid day share a tax year.
            const auto taxYearOf = [](QDate d) {
                return d >= QDate(d.year(), 4, 6) ? d.year() : d.year() - 1;
            };
            // If the invoice was paid on 1 April and the line came on 11 April, the two fall in
            // different tax years and no single year holds the whole income. The Overview and
            // Transactions checks above still count on such a day.
            if (taxYearOf(lineDay) != taxYearOf(paidDay))
                return;
            // Set from the line, not from today: on 6 April yesterday's line still belongs to the
            // year before.
            m.setTaxYearStart(taxYearOf(lineDay));
            QCOMPARE(m.yearFigures().income, income);
            const ExportedIncome exported = exportedIncome(money, out);
            QCOMPARE(exported.transactions, income);
            QCOMPARE(exported.transactionRows, incomeRows);
            QCOMPARE(exported.quarters, income);
            QVERIFY2(exported.summaryText.contains(QString::asprintf("%.2f", income)),
                     qPrintable(exported.summaryText));
        };
        f.content().findChild<QAbstractButton*>(u"taxTabButton"_s)->click();
        QVERIFY(waitUntil([&] { return !money->model().statementIncomeMissing(); }));
        figuresAgree(2450, 1);
        QVERIFY(!QTest::currentTestFailed());

        // Put back, then booked as other income on purpose: counted, and listed, everywhere.
        QCoro::waitFor(inbox->model().undo(theLine()));
        QCOMPARE(inbox->model().feed().pendingCount(), 1);
        // The Tax tab was showing, and the mouse click in chooseOtherIncome() needs the list on
        // screen.
        f.content().findChild<QAbstractButton*>(u"reconcileTabButton"_s)->click();
        // The second answer turns down the suggested invoice and books the line as income of its
        // own.
        f.dialogs.setNextChoice(ChoiceAnswer::second);
        QVERIFY(chooseOtherIncome());
        QVERIFY(waitUntil([&] { return inbox->model().feed().pendingCount() == 0; }));
        QCOMPARE(theLine().incomeKind, std::optional(u"other_business_income"_s));
        f.content().findChild<QAbstractButton*>(u"taxTabButton"_s)->click();
        // 2450 from the paid invoice and 2450 from the line, now two separate receipts with a row
        // each.
        figuresAgree(4900, 2);
        QVERIFY(!QTest::currentTestFailed());
    }

    // Generated: five years of invoices, paid and unpaid, a statement of their payments, other
    // income and expenses, and a reconcile choice for each line, from a fixed seed. An oracle
    // sums each figure from the records as made; every screen and export shows its figures:
    // Money's tabs and exports, the command centre's "revenue ytd", Money card and goal.
    void everyScreenAgreesWithTheRecords()
    {
        QVERIFY(openSignedIn());
        // A fixed seed repeats the same draws, so adding or moving a call to random changes
        // everything drawn after it. The days are counted from today, so the records still shift
        // from one day to the next.
        QRandomGenerator random(82);
        const QDate today = QDate::currentDate();
        // A day of the last five years, clear of the days tax quarters turn on.
        const auto someDay = [&](QDate from) {
            // Draws again until the day is usable. The 5th and 6th of January, April, July and
            // October are refused. The bound is kept at one or more, since bounded() needs a range
            // to draw from.
            for (;;) {
                const QDate day = from.addDays(
                    random.bounded(std::max<qint64>(1, from.daysTo(today.addDays(-1)))));
                const bool turning =
                    (day.month() - 1) % 3 == 0 && (day.day() == 5 || day.day() == 6);
                if (!turning && day < today)
                    return day;
            }
        };
        // Also the date of each generated invoice, so no payment comes before the invoice it pays.
        const QDate start = today.addYears(-5);

        // What the oracle counts: money in and business money out, each on its day.
        struct Counted
        {
            QDate day;
            double amount;
        };
        // Filled as the records are made, before the app sees any of them, so the expected sums
        // owe nothing to the code under test.
        QList<Counted> income;
        QList<Counted> spent;
        QList<QPair<QDate, QString>> statement;
        enum class Choice
        {
            // The line stays waiting and the oracle counts nothing for it.
            leave,
            match,
            otherIncome,
            categorise,
            ignore,
        };
        // A decision made now and carried out after the upload. The reference finds the line
        // again; the invoice is used only for a match and the category only for an expense.
        struct Planned
        {
            QString reference;
            Choice choice = Choice::leave;
            QUuid invoice;
            Expense::ExpenseCategory category = Expense::ExpenseCategory::other;
        };
        QList<Planned> plan;
        const QStringList clients{u"Harbour & Pine Ltd"_s, u"Marlow Bakery Co."_s,
                                  u"Oakwood Dental"_s, u"Northgate Studio"_s};
        int reference = 0;
        // Numbers run on across the three loops below, so no two lines share a reference. A call
        // may give "HARBOUR & PINE LTD,REF 1,1234.01"; an empty name leaves the party column
        // blank.
        const auto line = [&](QDate day, const QString& who, double amount) {
            const QString ref = u"REF %1"_s.arg(++reference);
            statement.append(
                {day, who.toUpper() + u',' + ref + u',' + QString::asprintf("%.2f", amount)});
            return ref;
        };
        for (int i = 0; i < 24; ++i) {
            // Distinct pence keep every amount apart.
            const double amount = 200 + random.bounded(4000) + (i + 1) / 100.0;
            const QString client = clients.at(random.bounded(int(clients.size())));
            const bool isPaid = random.bounded(2) == 0;
            // Drawn for unpaid invoices too, where it goes unused.
            const QDate paidDay = someDay(start);
            const QString id = Uuid::toText(Uuid::random());
            QVERIFY(serverInvoiceOn(id, i + 1, amount, client, start,
                                    isPaid ? std::optional(paidDay) : std::nullopt));
            // A paid invoice is income on its paid day, whether or not its payment ever appears on
            // the statement.
            if (isPaid)
                income.append({paidDay, amount});
            if (random.bounded(4) == 0)
                continue; // no payment on the statement yet
            Planned p;
            p.invoice = QUuid::fromString(id);
            // A payment already recorded arrives up to 39 days after the paid day but no later
            // than yesterday. For an unpaid invoice the line's day is free.
            const QDate day = isPaid
                                  ? std::min(paidDay.addDays(random.bounded(40)), today.addDays(-1))
                                  : someDay(start);
            p.reference = line(day, client, amount);
            if (isPaid) {
                // Tied, it records the payment the invoice counts; taken as other income, it
                // counts as well.
                p.choice = random.bounded(2) ? Choice::match : Choice::otherIncome;
                // For a paid invoice of 1000.05 a match leaves 1000.05 on the paid day, while
                // other income adds another 1000.05 on the line's day, 2000.10 in all.
                if (p.choice == Choice::otherIncome)
                    income.append({day, amount});
            } else {
                // About three in four unpaid invoices are matched. The match pays the invoice, so
                // the income falls on the line's day; left alone, neither the invoice nor the line
                // is income.
                p.choice = random.bounded(4) ? Choice::match : Choice::leave;
                if (p.choice == Choice::match)
                    income.append({day, amount});
            }
            plan.append(p);
        }
        // These amounts end at 150.05 and invoices start above 200, so none of them can equal an
        // invoice's amount.
        for (int i = 0; i < 5; ++i) {
            const double amount = 1 + random.bounded(150) + (i + 1) / 100.0;
            const QDate day = someDay(start);
            Planned p;
            p.reference = line(day, QString(), amount);
            p.choice = random.bounded(3) ? Choice::otherIncome : Choice::ignore;
            if (p.choice == Choice::otherIncome)
                income.append({day, amount});
            plan.append(p);
        }
        // The line carries a minus sign while the oracle keeps the spending positive, as the app's
        // expense figures are.
        for (int i = 0; i < 6; ++i) {
            const double amount = 5 + random.bounded(500) + (i + 1) / 100.0;
            const QDate day = someDay(start);
            Planned p;
            p.reference = line(day, u"Shop %1"_s.arg(i), -amount);
            p.choice = random.bounded(3) ? Choice::categorise : Choice::ignore;
            // The cast takes 0 to 8, so the category enum has to keep at least nine values. Drawn
            // for ignored lines as well.
            p.category = Expense::ExpenseCategory(random.bounded(9));
            if (p.choice == Choice::categorise)
                spent.append({day, amount});
            plan.append(p);
        }
        // One sync brings in all the invoices posted above. It has to come before the matches,
        // which name invoices by id.
        QCoro::waitFor(f.stores().invoiceStore.syncFromSupabase());

        MacMoneyV2* money = openMoney();
        QVERIFY(money);
        QTemporaryDir out;
        MacReconcileInbox* inbox = uploadStatement(out, statement);
        QVERIFY(inbox);
        ReconcileInboxModel& reconcile = inbox->model();
        for (const Planned& p : std::as_const(plan)) {
            std::optional<BankTransaction> found;
            for (const BankTransaction& t : reconcile.feed().transactions()) {
                // The whole text is compared, so "REF 1" doesn't pick up "REF 12".
                if (t.descriptionText == p.reference)
                    found = t;
            }
            QVERIFY2(found, qPrintable(p.reference));
            switch (p.choice) {
            case Choice::match:
                QCoro::waitFor(reconcile.matchInvoice(*found, p.invoice));
                break;
            case Choice::otherIncome:
                QCoro::waitFor(reconcile.bookOtherIncome(*found));
                break;
            case Choice::categorise:
                QCoro::waitFor(reconcile.categorise(p.category, *found));
                break;
            case Choice::ignore:
                QCoro::waitFor(reconcile.ignore(*found));
                break;
            case Choice::leave:
                break;
            }
            // Checked after each line, so a decision that failed is caught where it happened and
            // not later as a wrong total.
            QCOMPARE(reconcile.errorText(), std::nullopt);
        }
        f.content().findChild<QAbstractButton*>(u"taxTabButton"_s)->click();
        QVERIFY(waitUntil([&] { return !money->model().statementIncomeMissing(); }));

        // The oracle: its own tax years and quarters (6 Apr, 6 Jul, 6 Oct, 6 Jan).
        const auto taxYearOf = [](QDate d) {
            return d >= QDate(d.year(), 4, 6) ? d.year() : d.year() - 1;
        };
        // 10 February 2026 belongs to tax year 2025, and being on or after 6 January 2026 it falls
        // in the last quarter, 3. The same numbers index the app's quarters further down.
        const auto quarterOf = [&](QDate d) {
            const int y = taxYearOf(d);
            return d < QDate(y, 7, 6)       ? 0
                   : d < QDate(y, 10, 6)    ? 1
                   : d < QDate(y + 1, 1, 6) ? 2
                                            : 3;
        };
        const auto sum = [](const QList<Counted>& list, const auto& keep) {
            double total = 0;
            for (const Counted& c : list) {
                if (keep(c.day))
                    total += c.amount;
            }
            return total;
        };
        const auto all = [](QDate) {
            return true;
        };
        // Sums are added in the order the records were made, while the app may add in another.
        // QCOMPARE compares doubles with a small tolerance, so the rounding difference doesn't
        // matter.
        const double totalIncome = sum(income, all);
        const double totalSpent = sum(spent, all);
        // With nothing drawn on one side, the comparisons below would pass on zeros and prove
        // nothing.
        QVERIFY(totalIncome > 0 && totalSpent > 0);

        // Overview: the received figure and the chart over all time.
        MoneyModel& m = money->model();
        QCOMPARE(m.received(), totalIncome);
        m.setCashFlowRange(MacMoneyRange::allTime);
        QCOMPARE(CashFlowChart::totalReceived(m.cashFlowSeries()), totalIncome);
        QCOMPARE(CashFlowChart::totalSpent(m.cashFlowSeries()), totalSpent);
        // Transactions: every counted record listed once.
        qsizetype incomeRows = 0;
        qsizetype spentRows = 0;
        double listedIncome = 0;
        double listedSpent = 0;
        for (const LedgerListRow& row : m.ledgerRows()) {
            if (row.kind != LedgerListRow::Kind::entry)
                continue;
            const double amount = m.ledgerEntries().at(row.entry).amount;
            (row.isIncome ? incomeRows : spentRows) += 1;
            (row.isIncome ? listedIncome : listedSpent) += amount;
        }
        QCOMPARE(incomeRows, income.size());
        QCOMPARE(spentRows, spent.size());
        QCOMPARE(listedIncome, totalIncome);
        QCOMPARE(listedSpent, totalSpent);
        // The transactions CSV: the same rows.
        const QStringList csv =
            QString::fromUtf8(
                readFile(exported(money, out, u"transactionsCsvButton"_s, u"t.csv"_s)))
                .split(u'\n');
        double csvIncome = 0;
        double csvSpent = 0;
        qsizetype csvIncomeRows = 0;
        // The second field tells income from spending. Spending is written with a minus sign here,
        // though the ledger lists it as positive, so it is subtracted to compare with the oracle's
        // positive total.
        for (const QString& row : csv.mid(1)) {
            const double amount = row.section(u',', -1).toDouble();
            if (row.section(u',', 1, 1) == u"income"_s) {
                csvIncome += amount;
                ++csvIncomeRows;
            } else {
                csvSpent -= amount;
            }
        }
        // A count as well as a sum, because one record missing and another listed twice could go
        // unseen in a total alone.
        QCOMPARE(csv.size() - 1, income.size() + spent.size());
        QCOMPARE(csvIncomeRows, income.size());
        QCOMPARE(csvIncome, totalIncome);
        QCOMPARE(csvSpent, totalSpent);

        // The command centre: "revenue ytd" is this tax year's income, the Money card's month
        // and its sparkline the calendar months', and the goal (and the toast) Money's.
        const int thisYear = taxYearOf(today);
        const double yearToDate = sum(income, [&](QDate d) { return taxYearOf(d) == thisYear; });
        auto* home = f.content().commandCenter()->findChild<DashboardModel*>();
        QVERIFY(home);
        // The home figures are compared only when they include the statement; otherwise they would
        // be short for a reason the oracle doesn't know.
        QVERIFY(!home->figures().statementIncomeMissing);
        QCOMPARE(home->figures().revenue, Dashboard::formatShort(yearToDate, u"£"_s));
        // Runs from the first of the month up to, but not including, the first of the next. In
        // February, back = 3 starts on 1 November of the year before.
        const auto inMonth = [&](int back) {
            const QDate first = QDate(today.year(), today.month(), 1).addMonths(-back);
            return sum(income, [&](QDate d) { return d >= first && d < first.addMonths(1); });
        };
        QCOMPARE(home->figures().moneyThisMonth, Dashboard::formatShort(inMonth(0), u"£"_s));
        QCOMPARE(home->figures().monthlyIncome.size(), 12);
        // The sparkline runs from oldest to newest: index 11 is this month and index 0 the one
        // eleven months back.
        for (int back = 0; back < 12; ++back)
            QCOMPARE(home->figures().monthlyIncome.at(11 - back), inMonth(back));
        CommandCenterModel& centre = f.content().commandCenter()->model();
        QCOMPARE(centre.goalProgress(), m.goalRatio());
        // The ratio takes income over all time, not this tax year's, so it can pass 1.
        QCOMPARE(centre.goalProgress(), totalIncome / m.annualGoal());

        // Tax, the quarterly CSV and the PDF, for each tax year the records fall in.
        QSet<int> years;
        // Spending days are included, so a year with expenses and no income is checked as well.
        for (const Counted& c : income + spent)
            years.insert(taxYearOf(c.day));
        for (const int year : std::as_const(years)) {
            // The labels, the year's figures and both exports below follow this choice, so it
            // comes before any of them is read.
            m.setTaxYearStart(year);
            const auto inYear = [&](QDate d) {
                return taxYearOf(d) == year;
            };
            const double yearIncome = sum(income, inYear);
            const double yearSpent = sum(spent, inYear);
            QCOMPARE(m.yearFigures().income, yearIncome);
            QCOMPARE(m.yearFigures().expenses, yearSpent);
            QCOMPARE(money->findChild<QLabel*>(u"incomeFigureLabel"_s)->text(),
                     m.formatFigure(yearIncome));
            const QStringList quarters =
                QString::fromUtf8(
                    readFile(exported(money, out, u"quarterlyCsvButton"_s, u"q.csv"_s)))
                    .split(u'\n');
            QPdfDocument pdf;
            pdf.load(exported(money, out, u"summaryPdfButton"_s, u"s.pdf"_s));
            // The text is taken from the first page alone, so the summary has to fit on one.
            QCOMPARE(pdf.pageCount(), 1);
            const QString summary = pdf.getAllText(0).text();
            QVERIFY2(summary.contains(QString::asprintf("%.2f", yearIncome)), qPrintable(summary));
            for (int q = 0; q < 4; ++q) {
                const auto inQuarter = [&](QDate d) {
                    return inYear(d) && quarterOf(d) == q;
                };
                const double quarterIncome = sum(income, inQuarter);
                const double quarterSpent = sum(spent, inQuarter);
                // Depends on the app listing its quarters from April onwards, in the order
                // quarterOf() numbers them.
                const UKTaxQuarter quarter = UKTaxQuarter::quarters(year).at(q);
                QCOMPARE(m.quarterFigures(quarter).income, quarterIncome);
                QCOMPARE(m.quarterFigures(quarter).expenses, quarterSpent);
                // The CSV's quoted box names hold commas: the income column is the third and
                // the expense total the second from last.
                const QString row = quarters.at(q + 1);
                QCOMPARE(row.section(u',', 2, 2), QString::asprintf("%.2f", quarterIncome));
                QCOMPARE(row.section(u',', -2, -2), QString::asprintf("%.2f", quarterSpent));
                // A quarter without income is looked for too, as "0.00".
                QVERIFY2(summary.contains(QString::asprintf("%.2f", quarterIncome)),
                         qPrintable(summary));
            }
        }
    }

    // The goal typed with a thousands separator is the goal Money, the creation toast, a sync
    // and a restart all read, even with an older goal in the profile.
    void typedGoalIsTheOneGoal()
    {
        QVERIFY(openSignedIn());
        // Written straight to the server, so the window learns of the older goal only through a
        // sync, as it would from another device.
        const TestReply older = testRequest(
            "PATCH", f.server.url() + u"/rest/v1/user_settings?user_id=eq."_s + user->userId,
            R"({"income_goal":75000})", headers());
        // Integer division accepts any 2xx reply, whether or not it has a body.
        QCOMPARE(older.status / 100, 2);
        QCoro::waitFor(f.stores().settingsStore.syncFromSupabase());
        CommandCenterModel& centre = f.content().commandCenter()->model();
        QCOMPARE(centre.goalShort(), u"£75k"_s);

        MacMoneyV2* money = openMoney();
        QVERIFY(money);
        auto* button = money->findChild<QAbstractButton*>(u"editGoalButton"_s);
        auto* edit = money->findChild<QLineEdit*>(u"goalLineEdit"_s);
        QVERIFY(button && edit);
        QCOMPARE(button->text(), u"£75000"_s);
        button->click();
        // Selecting first makes the typed text replace what the field held instead of joining it.
        edit->selectAll();
        QTest::keyClicks(edit, u"60,000"_s);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(button->text(), u"£60000"_s);
        // The command centre follows at once, before any sync has run.
        QCOMPARE(centre.goalShort(), u"£60k"_s);

        // The sync loop's next pass, while the goal is still on its way and after it landed.
        QCoro::waitFor(f.stores().settingsStore.syncFromSupabase());
        QCOMPARE(button->text(), u"£60000"_s);
        // Both conditions are needed: nothing queued for the goal, and no request still under way.
        // The next sync then reads what the server really kept.
        QVERIFY(waitUntil([&] {
            return !f.stores().settingsStore.hasPendingPush(u"income_goal"_s)
                   && f.stores().settingsStore.remoteWork().inFlight() == 0;
        }));
        QCoro::waitFor(f.stores().settingsStore.syncFromSupabase());
        QCOMPARE(button->text(), u"£60000"_s);
        QCOMPARE(centre.goalShort(), u"£60k"_s);

        // The model, button and edit pointers taken above belong to the old window, so the checks
        // below fetch theirs anew.
        f.relaunch();
        f.signIn(*user);
        // The command centre doesn't exist until the shell is up, so it is tested before use, and
        // the goal is read only once the settings have hydrated.
        QVERIFY(waitUntil(
            [&] { return f.content().commandCenter() && f.stores().settingsStore.hasHydrated(); }));
        QCOMPARE(f.content().commandCenter()->model().goalShort(), u"£60k"_s);
        money = openMoney();
        QVERIFY(money);
        QCOMPARE(money->findChild<QAbstractButton*>(u"editGoalButton"_s)->text(), u"£60000"_s);
    }
};

// The class is declared in a .cpp file, so the moc output with its meta-object code has to be
// included below for Q_OBJECT to link.
WORKLOOM_TEST_MAIN(TestMoneyAgreement)
#include "tst_moneyagreement.moc"
