// The reconcile inbox over the real local backend: the matching tolerance, the texts, every
// action with what it does to the invoice and expense stores, the widgets bound to the model,
// and screenshots in both appearances at the window's two sizes.
#include "InboxFixture.h"
#include "TestMain.h"
#include "ui/DialogService.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace InboxTest;

// Exercises the reconcile inbox at two levels: the model called directly against the feed, invoice
// and expense stores, and the widget driven by clicks and keys on painted row parts. The usual
// path is to sign in, put an invoice on the server, import a CSV, act on a line, then read the
// result from the stores and the rows. Model calls return tasks the tests wait for; a click's
// effect lands on a later turn of the event loop, so it is polled with the QTRY checks. line()
// returns a copy, so a line is looked up again after each action.
class TestReconcileInbox : public QObject, protected InboxFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a row starts
    // with new stores, a new model and an empty dialog record. The backend is not started here: a
    // test that needs a user calls signIn() itself, and the signed-out tests depend on its
    // absence.
    void init() { setUp(); }
    // Runs after each data row, also when the row failed. An inbox made in a test belongs to that
    // function's scope, directly or through its frame, so it is gone before tearDown() destroys
    // the model it shows.
    void cleanup() { tearDown(); }

    // Each row gives one line amount, the amounts of one invoice's items, that invoice's status
    // and whether it should be offered. The amounts sit close to a difference of one penny, where
    // binary fractions decide the outcome, so the rows pin down the comparison as it is made on
    // doubles.
    void matchingTolerance_data()
    {
        QTest::addColumn<double>("lineAmount");
        QTest::addColumn<QList<double>>("lines");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offered");

        const int sent = int(Invoice::InvoiceStatus::sent);
        QTest::newRow("exact") << 100.0 << QList<double>{100.0} << sent << true;
        QTest::newRow("half a penny over") << 100.0 << QList<double>{100.005} << sent << true;
        QTest::newRow("two pence over") << 100.0 << QList<double>{100.02} << sent << false;
        // 10.01 is stored slightly below its decimal value, so 10.01 - 10.0 gives about
        // 0.00999999999999979, less than 0.01, and the invoice is offered. The next row has the
        // same penny of difference, but 100.01 - 100.0 gives about 0.0100000000000051, more than
        // 0.01, and it is not. Changing the comparison to rounded pennies would change one of
        // these two rows.
        QTest::newRow("a penny either side: under by rounding")
            << 10.0 << QList<double>{10.01} << sent << true;
        QTest::newRow("a penny either side: over by rounding")
            << 100.0 << QList<double>{100.01} << sent << false;
        // The invoice's total is what counts, not one item: 200.0 + 49.995 = 249.995, half a penny
        // from the line's 250.0.
        QTest::newRow("lines summed") << 250.0 << QList<double>{200.0, 49.995} << sent << true;
        QTest::newRow("draft") << 100.0 << QList<double>{100.0}
                               << int(Invoice::InvoiceStatus::draft) << true;
        QTest::newRow("overdue") << 100.0 << QList<double>{100.0}
                                 << int(Invoice::InvoiceStatus::overdue) << true;
        // The amount is exact here, so the status alone keeps the invoice out. Paid invoices go
        // through paidMatches(), which has its own rules.
        QTest::newRow("paid never")
            << 100.0 << QList<double>{100.0} << int(Invoice::InvoiceStatus::paid) << false;
    }

    void matchingTolerance()
    {
        QFETCH(double, lineAmount);
        QFETCH(QList<double>, lines);
        QFETCH(int, status);
        QFETCH(bool, offered);
        const Invoice invoice = inboxInvoice(7, lines, Invoice::InvoiceStatus(status), 20000);
        // The list passed in holds one invoice, so the size of the result is the whole answer: 1
        // when it is offered, 0 when not. The status comes back from the int the data column
        // carries.
        QCOMPARE(ReconcileInboxModel::matchingInvoices({invoice}, lineAmount).size(),
                 offered ? 1 : 0);
    }

    // Offers are ordered by invoice date, latest first, and invoices of one date keep the order
    // they were passed in. #2 is dated day 20010 and leads; #1 and #3 share day 20000 and stay as
    // given. A sort that is not stable could swap those two.
    void matchesNewestFirst()
    {
        const Invoice older = inboxInvoice(1, {80}, Invoice::InvoiceStatus::sent, 20000);
        const Invoice newer = inboxInvoice(2, {80}, Invoice::InvoiceStatus::draft, 20010);
        const Invoice sameDay = inboxInvoice(3, {80}, Invoice::InvoiceStatus::overdue, 20000);
        // The latest date of the four but a pound more, so it must be dropped by its amount before
        // order matters. It is passed second, between invoices that do match.
        const Invoice other = inboxInvoice(4, {81}, Invoice::InvoiceStatus::sent, 20020);
        QList<int> numbers;
        for (const Invoice& i :
             ReconcileInboxModel::matchingInvoices({older, other, newer, sameDay}, 80))
            numbers << i.invoiceNumber;
        QCOMPARE(numbers, (QList<int>{2, 1, 3}));
    }

    // A paid invoice that no line records yet is offered to a line of its amount however long
    // ago it was marked paid: a payment can come weeks after. A line that names invoice
    // numbers is offered those only; naming none but a client, that client's only. #6 and #5
    // were marked paid a day and two days before the line's day 0, #3 (a retainer's last
    // month) thirty-one days before; #6 and #3 are Oakwood Dental's.
    void paidMatches_data()
    {
        QTest::addColumn<QString>("merchant");
        QTest::addColumn<QString>("description");
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("lineDay");
        QTest::addColumn<QList<int>>("tied");
        QTest::addColumn<QList<int>>("offered");

        // The tied column for the rows where no invoice is yet the record of another line. In the
        // other rows the numbers listed are turned into ids and handed to paidMatches() as already
        // taken.
        const QList<int> none;
        QTest::newRow("names its number") << u"Oakwood Dental"_s << u"OAKWOOD DENTAL INV 006"_s
                                          << 296.37 << 0 << none << QList<int>{6};
        QTest::newRow("number as invoice #6")
            << QString() << u"Invoice #6 thanks"_s << 296.37 << 0 << none << QList<int>{6};
        QTest::newRow("names its number, paid long before")
            << QString() << u"INV 003"_s << 296.37 << 0 << none << QList<int>{3};
        // The line is dated forty days before day 0, about thirty-nine days before #6 was marked
        // paid. A paid date later than the line does not rule the invoice out.
        QTest::newRow("names its number, marked paid long after")
            << QString() << u"INV 006"_s << 296.37 << -40 << none << QList<int>{6};
        // None of the invoices is #7, and the result is empty although three paid ones have the
        // right amount. A number that finds nothing does not fall back to the client or to the
        // amount alone.
        QTest::newRow("names another number")
            << QString() << u"INV 007"_s << 296.37 << 0 << none << QList<int>{};
        // The client is stored as O’Brien and Co. with a curly apostrophe and a final full stop,
        // while the line has neither and is in capitals. The comparison has to ignore case and
        // drop the punctuation, not turn it into a space, or OBRIEN would not be found.
        QTest::newRow("names its client, punctuation dropped")
            << QString() << u"OBRIEN AND CO FASTER PAYMENT"_s << 296.37 << 0 << none
            << QList<int>{5};
        // The description names nobody here; the client is found through the line's merchant. Both
        // of that client's paid invoices are offered, the later one first, and #5 is left out
        // though its amount is the same.
        QTest::newRow("names its client as the merchant")
            << u"Oakwood Dental"_s << u"PAYMENT"_s << 296.37 << 0 << none << QList<int>{6, 3};
        // Last month's invoice of a retainer, not yet tied, may be this payment; the months
        // already tied are never offered again, nor another client's invoice.
        QTest::newRow("a retainer: the month not yet tied")
            << u"Oakwood Dental"_s << u"MONTHLY RETAINER"_s << 296.37 << 0 << QList<int>{6}
            << QList<int>{3};
        QTest::newRow("a retainer: every month tied")
            << u"Oakwood Dental"_s << u"MONTHLY RETAINER"_s << 296.37 << 0 << QList<int>{6, 3}
            << QList<int>{};
        // The name has to stand as whole words. Run together it counts as naming nobody, so the
        // choice widens to all three paid invoices instead of shrinking to none.
        QTest::newRow("a client's name inside a word is no name")
            << QString() << u"OAKWOODDENTAL"_s << 296.37 << 0 << none << QList<int>{6, 5, 3};
        QTest::newRow("names nothing: every one not yet tied")
            << QString() << u"FASTER PAYMENT"_s << 296.37 << 0 << none << QList<int>{6, 5, 3};
        QTest::newRow("marked paid a few days after the line")
            << QString() << u"FASTER PAYMENT"_s << 296.37 << -3 << none << QList<int>{6, 5, 3};
        // The payment of #001, marked paid 29 Nov, comes on 9 Dec.
        QTest::newRow("paid ten days before the line")
            << QString() << u"FASTER PAYMENT"_s << 296.37 << 9 << none << QList<int>{6, 5, 3};
        QTest::newRow("paid months before the line")
            << QString() << u"FASTER PAYMENT"_s << 296.37 << 120 << none << QList<int>{6, 5, 3};
        // One penny from 296.37 still matches, and the next row, at 296.39, is two pence away and
        // does not, even though its text names the right number and client. The amount is a
        // condition the text cannot override.
        QTest::newRow("within a penny")
            << QString() << u"FASTER PAYMENT"_s << 296.38 << 0 << none << QList<int>{6, 5, 3};
        QTest::newRow("another amount")
            << QString() << u"OAKWOOD DENTAL INV 006"_s << 296.39 << 0 << none << QList<int>{};
        // Here the line names #6 outright, yet #6 is in the tied set, so nothing is offered. Being
        // tied to another line outweighs a named number, and #3 of the same client is not put in
        // its place because the line asks for #6.
        QTest::newRow("already the record of another line")
            << QString() << u"OAKWOOD DENTAL INV 006"_s << 296.37 << 0 << QList<int>{6}
            << QList<int>{};
    }

    // Builds three paid invoices and one unpaid, all of 296.37, and one bank line from the data
    // row, then compares the offered numbers in order. No store or backend is involved:
    // paidMatches() works from the invoices, the line and the tied ids it is given.
    void paidMatches()
    {
        QFETCH(QString, merchant);
        QFETCH(QString, description);
        QFETCH(double, amount);
        QFETCH(int, lineDay);
        QFETCH(QList<int>, tied);
        QFETCH(QList<int>, offered);
        // Days of 2001-based seconds, at noon or later so no zone moves one to another day.
        const double day0 = 20040;
        // Turns days relative to the line's day 0 into a date. For example at(-1 + 0.6) is day
        // 20039.6, which is the afternoon of the day before, and at(0 + 0.5) is noon of day 20040.
        const auto at = [day0](double days) {
            return Date((day0 + days) * 86400.0);
        };
        Invoice six = inboxInvoice(6, {296.37}, Invoice::InvoiceStatus::paid, 20010);
        six.clientName = u"Oakwood Dental"_s;
        six.paidAt = at(-1 + 0.6);
        // Two items, 200.0 and 96.37, so this invoice matches only if its items are added up
        // first.
        Invoice five = inboxInvoice(5, {200.0, 96.37}, Invoice::InvoiceStatus::paid, 20000);
        five.clientName = u"O\u2019Brien and Co."_s;
        five.paidAt = at(-2 + 0.5);
        Invoice three = inboxInvoice(3, {296.37}, Invoice::InvoiceStatus::paid, 19980);
        three.clientName = six.clientName;
        three.paidAt = at(-31 + 0.5);
        // Same client and same amount as #6 but not paid. It is passed in with the others and
        // appears in none of the expected lists, which shows that the status is checked inside
        // paidMatches() and not left to the caller.
        Invoice unpaid = inboxInvoice(4, {296.37}, Invoice::InvoiceStatus::sent, 20020);
        unpaid.clientName = six.clientName;
        BankTransaction line;
        // An empty text in the data row means the line has no merchant at all, so these rows test
        // what the description says on its own.
        line.merchant = merchant.isEmpty() ? std::nullopt : std::optional(merchant);
        line.descriptionText = description;
        line.amount = amount;
        line.date = at(lineDay + 0.5);
        QSet<QUuid> tiedIds;
        for (const Invoice& i : {six, five, three}) {
            if (tied.contains(i.invoiceNumber))
                tiedIds.insert(i.id);
        }
        QList<int> numbers;
        // The invoices go in as 5, 4, 3, 6 while the expected order is 6, 5, 3, so the order must
        // come from the method. The invoice dates and the paid dates both fall in that same
        // sequence, latest first.
        for (const Invoice& i :
             ReconcileInboxModel::paidMatches({five, unpaid, three, six}, line, tiedIds))
            numbers << i.invoiceNumber;
        QCOMPARE(numbers, offered);
    }

    // Amounts are shown without pence. 12.5 and 13.5 are exact in binary, so they are true halves
    // and show the rule: a half goes to the even neighbour, 12 and 14. Rounding halves away from
    // zero would give 13 for the first. The grouping comma comes from the en_GB locale passed in.
    void wholePounds_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("down") << 12.4 << u"12"_s;
        QTest::newRow("half to even, down") << 12.5 << u"12"_s;
        QTest::newRow("half to even, up") << 13.5 << u"14"_s;
        QTest::newRow("grouping") << 1234.56 << u"1,235"_s;
        QTest::newRow("zero") << 0.0 << u"0"_s;
    }

    void wholePounds()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ReconcileInboxModel::whole(value, QLocale(u"en_GB"_s)), text);
    }

    // No user is signed in and no backend is started, so the list has nothing to load and the
    // state goes from loading to empty once the inbox is shown. The three failing imports that
    // follow all report through the same label of the empty page.
    void loadingThenEmptyWhenSignedOut()
    {
        QCOMPARE(model->state(), ReconcileInboxModel::State::loading);
        // Built but not shown yet, so the state is still loading. The check below uses
        // isVisibleTo() for that reason: isVisible() is false for anything in a window that is not
        // shown and would prove nothing about the button.
        MacReconcileInbox inbox(*model, dialogs);
        // The first load after a change of user shows only the orb.
        QVERIFY(!findWidget<SturdyButton>(&inbox, u"emptyUploadButton"_s)->isVisibleTo(&inbox));
        inbox.resize(1100, 750);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        QTRY_COMPARE(model->state(), ReconcileInboxModel::State::empty);
        QTRY_VERIFY(findWidget<SturdyButton>(&inbox, u"emptyUploadButton"_s)->isVisible());
        QCoreApplication::processEvents();

        // A readable statement without a user ends with the sign-in message.
        dialogs.setNextFile(writeFile(u"s.csv"_s, statementText.toUtf8()));
        // The scripted dialog service hands over the file set just before, so the file has to be
        // set ahead of the click that opens the dialog. The import runs on after the click
        // returns, hence the polling for the error text.
        QTest::mouseClick(findWidget<SturdyButton>(&inbox, u"emptyUploadButton"_s), Qt::LeftButton);
        QLabel* error = findWidget<QLabel>(&inbox, u"emptyError"_s);
        QTRY_COMPARE(error->text(), u"Sign in to import statements."_s);
        QVERIFY(error->isVisible());
        QCOMPARE(dialogs.last()->kind, u"open"_s);

        // A file that is not text, and one that is not there.
        dialogs.setNextFile(writeFile(u"s.png"_s, QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)));
        QTest::mouseClick(findWidget<SturdyButton>(&inbox, u"emptyUploadButton"_s), Qt::LeftButton);
        QTRY_COMPARE(error->text(), BankText::fileReadFailed());
        QCOMPARE(error->text(),
                 u"Couldn't read that file — export it again as CSV from your bank."_s);
        // The model is called directly with a path that was not written. A file that cannot be
        // opened ends with the same message as one that cannot be read as text.
        QCoro::waitFor(model->importFile(files.filePath(u"missing.csv"_s)));
        QCOMPARE(error->text(), BankText::fileReadFailed());
    }

    // Follows the shown texts through an import, a change of currency and one ignored line, then
    // reads the same data through a second model that has imported nothing. The statement runs
    // from 3 to 7 March, and the rows come out in the reverse order.
    void texts()
    {
        signIn();
        f->store<InvoiceStore>();
        importStatement();
        QCOMPARE(model->state(), ReconcileInboxModel::State::list);
        QCOMPARE(model->headerTitle(), u"5 to reconcile"_s);
        QCOMPARE(model->headerCaption(), u"Imported 5 transactions"_s);
        QCOMPARE(model->coverage(), std::optional(u"Covers 3 Mar 2026 \u2013 7 Mar 2026"_s));

        const QList<InboxRow> rows = model->rows();
        QStringList titles;
        for (const InboxRow& row : rows)
            titles << row.title + u" | "_s + row.dateCaption + u" | "_s + row.amountText;
        QCOMPARE(
            titles,
            (QStringList{u"Figma | 7 Mar | \u2212£12"_s, u"Tesco | 6 Mar | \u2212£30"_s,
                         u"BANK INTEREST | 5 Mar | +£1"_s, u"Northgate Studio | 4 Mar | +£800"_s,
                         u"Uber | 3 Mar | \u2212£12"_s}));
        // Guesses by row: Figma is software, Tesco has none, Uber is travel. A row without a guess
        // offers a menu where the others offer one click, which the widget tests rely on.
        QCOMPARE(rows.at(0).guess, std::optional(Expense::ExpenseCategory::software));
        QCOMPARE(rows.at(1).guess, std::nullopt);
        QCOMPARE(rows.at(4).guess, std::optional(Expense::ExpenseCategory::travel));

        // Rows made again only where something they show changed: never an old text. A new
        // currency shows on every row; a handled line moves with its outcome; the others stay.
        f->store<SettingsStore>().setCurrency(u"USD ($)"_s);
        QCOMPARE(model->rows().at(1).amountText, u"\u2212$30"_s);
        QCOMPARE(model->rows().at(3).amountText, u"+$800"_s);
        // Ignoring Tesco through the feed, not the model, still has to reach the rows. Five rows
        // become six: four pending at 0 to 3, the header of the handled group at 4 and Tesco at 5.
        // Row 1 is then BANK INTEREST, and the handled row keeps its line's id and the dollar
        // sign.
        QVERIFY(QCoro::waitFor(
            feed->reconcile(rows.at(1).id, u"ignore"_s, std::nullopt, std::nullopt)));
        const QList<InboxRow> after = model->rows();
        QCOMPARE(after.size(), 6);
        QCOMPARE(after.at(1).title, u"BANK INTEREST"_s);
        QCOMPARE(after.at(1).kind, InboxRow::Kind::pending);
        QCOMPARE(after.at(5).id, rows.at(1).id);
        QCOMPARE(after.at(5).kind, InboxRow::Kind::handled);
        QCOMPARE(after.at(5).caption, u"Ignored"_s);
        QCOMPARE(after.at(5).amountText, u"\u2212$30"_s);
        f->store<SettingsStore>().setCurrency(QString::fromUtf16(SettingsStore::defaultCurrency));

        // A fresh showing (another run) reads the coverage until an import happens.
        BankFeedStore fresh(f->clock());
        // The second model gets its own feed, which reads the lines from the backend in appear().
        // The import summary belongs to the feed or model that did the import, so this one has
        // none and its caption falls back to the dates covered.
        ReconcileInboxModel again(fresh, f->store<InvoiceStore>(), f->store<ExpenseStore>(),
                                  f->store<SettingsStore>(), *auth, f->clock());
        QCoro::waitFor(again.appear());
        QCOMPARE(again.headerCaption(), u"Covers 3 Mar 2026 \u2013 7 Mar 2026"_s);
    }

    // Each bank's layout titles its lines by the other side, else by the description: never by
    // the account holder or the bank's category. Accepting a suggestion files the expense
    // under the same title; the keys are those the file always gave.
    void titlesInBankLayouts_data()
    {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("keys");

        // The description is quoted because it contains a comma, and it starts with an apostrophe.
        // The title drops that apostrophe but the key keeps it. Each line also ends in a comma,
        // giving eight fields under seven headers, which the reader has to accept.
        QTest::newRow("account name")
            << u"Date, Type, Description, Value, Balance, Account Name, Account Number\n"
               u"03/03/2026,BAC,\"'NORTHGATE STUDIO , INV 007\",800.00,1800.00,\"'SMITH J\","
               u"\"'601234-12345678\",\n"
               u"05/03/2026,POS,\"'UBER TRIP HELP.UBER.COM\",-12.40,1787.60,\"'SMITH J\","
               u"\"'601234-12345678\",\n"_s
            << QStringList{u"UBER TRIP HELP.UBER.COM"_s, u"NORTHGATE STUDIO , INV 007"_s}
            << QStringList{u"csv|2026-03-03|'northgate studio , inv 007|800.00"_s,
                           u"csv|2026-03-05|'uber trip help.uber.com|-12.40"_s};
        // Money in and money out have a column each without a sign: 12.40 under Paid out becomes
        // -12.40 in the key. The key is built from the transaction description, and neither the
        // Transaction ID nor the Reference takes part in it.
        QTest::newRow("category name")
            << u"Date,Timestamp,Transaction ID,Transaction description,Reference,Paid in,Paid out,"
               u"Transaction type,Payment means,Category name\n"
               u"2026-03-04,2026-03-04 09:14:00,TX-1,Northgate Studio,INV 007,800.00,,"
               u"Faster payment,Transfer,Sales\n"
               u"2026-03-05,2026-03-05 16:02:11,TX-2,Uber,UBER TRIP,,12.40,Card payment,Card,"
               u"Travel\n"_s
            << QStringList{u"Uber"_s, u"Northgate Studio"_s}
            << QStringList{u"csv|2026-03-04|northgate studio|800.00"_s,
                           u"csv|2026-03-05|uber|-12.40"_s};
        // Title and key come from different columns here: the title is the Name, Northgate Studio,
        // and the key uses the Description, inv 007. The signed Amount column stands beside
        // separate Money Out and Money In columns, and the payment must still be counted once, as
        // 800.00.
        QTest::newRow("name")
            << u"Transaction ID,Date,Time,Type,Name,Emoji,Category,Amount,Currency,Local amount,"
               u"Local currency,Notes and #tags,Address,Receipt,Description,Category split,"
               u"Money Out,Money In\n"
               u"tx_1,04/03/2026,10:00:00,Faster payment,Northgate Studio,,Income,800.00,GBP,"
               u"800.00,GBP,,,,INV 007,,,800.00\n"
               u"tx_2,05/03/2026,08:12:01,Card payment,Uber,,Transport,-12.40,GBP,-12.40,GBP,,,,"
               u"UBER TRIP,,-12.40,\n"_s
            << QStringList{u"Uber"_s, u"Northgate Studio"_s}
            << QStringList{u"csv|2026-03-04|inv 007|800.00"_s,
                           u"csv|2026-03-05|uber trip|-12.40"_s};
        // Again the title is the other side and the key the Reference. Spending Category holds the
        // bank's own word and must not become a title.
        QTest::newRow("counter party")
            << u"Date,Counter Party,Reference,Type,Amount (GBP),Balance (GBP),Spending Category,"
               u"Notes\n"
               u"04/03/2026,Northgate Studio,INV 007,FASTER PAYMENT,800.00,1800.00,INCOME,\n"
               u"05/03/2026,Uber,UBER TRIP,CARD,-12.40,1787.60,TRANSPORT,\n"_s
            << QStringList{u"Uber"_s, u"Northgate Studio"_s}
            << QStringList{u"csv|2026-03-04|inv 007|800.00"_s,
                           u"csv|2026-03-05|uber trip|-12.40"_s};
    }

    // Imports one layout and checks three things: the titles shown, the keys stored, and the
    // expense that results from accepting a suggestion. The keys are sorted before comparing so
    // the test does not depend on the order the feed holds its lines in.
    void titlesInBankLayouts()
    {
        QFETCH(QString, csv);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, keys);
        signIn();
        QCoro::waitFor(model->appear());
        QCoro::waitFor(model->importFile(writeFile(u"statement.csv"_s, csv.toUtf8())));
        QCOMPARE(feed->errorMessage(), std::nullopt);

        QStringList shown;
        for (const InboxRow& row : model->rows())
            shown << row.title;
        QCOMPARE(shown, titles);
        QStringList stored;
        for (const BankTransaction& t : feed->transactions())
            stored << t.providerID.value_or(QString());
        stored.sort();
        QCOMPARE(stored, keys);

        // The latest line comes first, and in each of the four layouts that is the Uber payment of
        // 5 March, so the guess is travel and titles.first() is the title the expense must carry.
        const InboxRow out = model->rows().first();
        QCOMPARE(out.guess, std::optional(Expense::ExpenseCategory::travel));
        QCoro::waitFor(model->categorise(*out.guess, out.line));
        QCOMPARE(f->store<ExpenseStore>().expenses().size(), 1);
        QCOMPARE(f->store<ExpenseStore>().expenses().first().title, titles.first());
    }

    // One import's outcome replaces the last: a failed import shows its error alone, with
    // the statement's span where the earlier summary stood.
    void oneImportOutcomeAtATime()
    {
        signIn();
        MacReconcileInbox inbox(*model, dialogs);
        inbox.resize(1100, 750);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        QTRY_COMPARE(model->state(), ReconcileInboxModel::State::empty);
        auto* caption = findWidget<QLabel>(&inbox, u"inboxCaption"_s);
        auto* error = findWidget<QLabel>(&inbox, u"inboxError"_s);
        // The empty page and the list have an upload button each. The first import is started from
        // the empty page; after it the list is showing, so the visible one is chosen at each call.
        const auto upload = [&](const QString& name, const QByteArray& bytes) {
            dialogs.setNextFile(writeFile(name, bytes));
            auto* button = findWidget<SturdyButton>(&inbox, u"emptyUploadButton"_s);
            if (!button->isVisible())
                button = findWidget<SturdyButton>(&inbox, u"uploadButton"_s);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        upload(u"statement.csv"_s, statementText.toUtf8());
        QTRY_COMPARE(caption->text(), u"Imported 5 transactions"_s);
        // A different file name with the same content. Lines are recognised by what they say and
        // not by the file, so all five count as known and nothing is added.
        upload(u"again.csv"_s, statementText.toUtf8());
        QTRY_COMPARE(caption->text(), u"Nothing new — all 5 transactions were already handled"_s);
        QVERIFY(!error->isVisible());

        const QString span = u"Covers 3 Mar 2026 \u2013 7 Mar 2026"_s;
        upload(u"statement.png"_s, QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11));
        QTRY_COMPARE(error->text(), BankText::fileReadFailed());
        QVERIFY(error->isVisible());
        QCOMPARE(caption->text(), span);
        upload(u"statement.csv"_s, statementText.toUtf8());
        QTRY_COMPARE(caption->text(), u"Nothing new — all 5 transactions were already handled"_s);
        QVERIFY(!error->isVisible());
        // This file is readable text with a header, but its one line has an amount of 0. That ends
        // in an error as well, and the caption goes back to the span although the previous summary
        // had just been shown again.
        upload(u"columns.csv"_s, QByteArray("Date,Description,Amount\n05/03/2026,Tea,0\n"));
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(caption->text(), span);
    }

    // Walks the model's actions in sequence and checks the feed, the invoice store and the expense
    // store after each. The counts build on each other: 5 pending, 1 after four actions, 4 after
    // three undos, 0 at the end. Moving or adding a step means reworking the later numbers.
    void actionsReachTheStores()
    {
        signIn();
        const Invoice invoice = serverInvoice(7, 800.0, u"Sent"_s);
        QVERIFY(!invoice.id.isNull());
        importStatement();
        InvoiceStore& invoices = f->store<InvoiceStore>();
        ExpenseStore& expenses = f->store<ExpenseStore>();

        const BankTransaction income = *line(u"INV 007"_s);
        const QList<Invoice> offered = model->matchingInvoices(income);
        QCOMPARE(offered.size(), 1);
        QCOMPARE(model->invoiceEntry(offered.first()), u"INV #007 · Northgate Studio · £800"_s);
        QCoro::waitFor(model->matchInvoice(income, invoice.id));
        QCOMPARE(invoices.invoices().first().status, Invoice::InvoiceStatus::paid);
        // Matching marks the invoice paid on the date of the bank line, 4 March, not on the day
        // the match was made.
        QCOMPARE(invoices.invoices().first().paidAt, std::optional(income.date));

        QCoro::waitFor(model->categorise(Expense::ExpenseCategory::travel, *line(u"UBER TRIP"_s)));
        QCOMPARE(expenses.expenses().size(), 1);
        QCOMPARE(expenses.expenses().first().category, Expense::ExpenseCategory::travel);
        // The line is -12.40 and the expense 12.4: an expense stores its amount without the sign.
        QCOMPARE(expenses.expenses().first().amount, 12.4);

        QCoro::waitFor(model->bookOtherIncome(*line(u"BANK INTEREST"_s)));
        QCoro::waitFor(model->ignore(*line(u"GROCERIES"_s)));
        QCOMPARE(feed->pendingCount(), 1);
        QCOMPARE(model->headerTitle(), u"1 to reconcile"_s);
        QList<InboxRow> rows = model->rows();
        // One line is still pending at row 0, so the header of the handled group sits at row 1.
        // Its count covers the matched, categorised, booked and ignored lines alike.
        QCOMPARE(rows.at(1).kind, InboxRow::Kind::handledHeader);
        QCOMPARE(rows.at(1).caption, u"Reconciled · 4"_s);

        // Undo: the invoice goes back to Sent, the expense leaves with the next sync.
        QCoro::waitFor(model->undo(*line(u"INV 007"_s)));
        QCOMPARE(invoices.invoices().first().status, Invoice::InvoiceStatus::sent);
        QCOMPARE(invoices.invoices().first().paidAt, std::nullopt);
        QCoro::waitFor(model->undo(*line(u"UBER TRIP"_s)));
        QVERIFY(expenses.expenses().isEmpty());
        QCoro::waitFor(model->undo(*line(u"GROCERIES"_s)));
        // FIGMA MONTHLY was pending all along, and INV 007, UBER TRIP and GROCERIES have come
        // back. BANK INTEREST is still booked.
        QCOMPARE(feed->pendingCount(), 4);

        // Every line handled: the caught-up row leads.
        for (const QString& d : {u"UBER TRIP"_s, u"GROCERIES"_s, u"FIGMA MONTHLY"_s})
            QCoro::waitFor(model->ignore(*line(d)));
        QCoro::waitFor(model->bookOtherIncome(*line(u"INV 007"_s)));
        rows = model->rows();
        QCOMPARE(rows.first().kind, InboxRow::Kind::caughtUp);
        QCOMPARE(rows.first().caption, u"All caught up — everything's reconciled"_s);
        QCOMPARE(model->headerTitle(), u"Nothing to reconcile"_s);

        // A failed call leaves both stores alone and says so.
        const BankTransaction handled = *line(u"INV 007"_s);
        // The line is read again after being booked, so it goes in as a reconciled one. Matching
        // has to be refused for it, and the invoice, put back to Sent by the earlier undo, must
        // not become paid on the way.
        QCoro::waitFor(model->matchInvoice(handled, invoice.id));
        QCOMPARE(invoices.invoices().first().status, Invoice::InvoiceStatus::sent);
        QCOMPARE(
            model->errorText(),
            std::optional(u"That transaction could not be reconciled. Nothing was changed."_s));
    }

    // A line paying an invoice already marked paid: offered after the unpaid ones, matched
    // without paying it again, and its undo leaves the invoice paid on its own date.
    void paidInvoiceIsTiedNotPaidAgain()
    {
        signIn();
        const Invoice unpaid = serverInvoice(8, 800.0, u"Sent"_s);
        const Invoice paid = serverInvoice(7, 800.0, u"Paid"_s);
        QVERIFY(!paid.id.isNull() && !unpaid.id.isNull());
        QVERIFY(paid.paidAt);
        importStatement();
        InvoiceStore& invoices = f->store<InvoiceStore>();

        const BankTransaction income = *line(u"INV 007"_s);
        QList<QUuid> offered;
        for (const Invoice& i : model->matchingInvoices(income))
            offered << i.id;
        // #8 comes first although the line says INV 007: the unpaid ones lead as a group, chosen
        // by amount, and the number named in the line narrows only the paid ones after them.
        QCOMPARE(offered, (QList<QUuid>{unpaid.id, paid.id}));
        // Its entry says it is paid already, and since when.
        QCOMPARE(model->invoiceEntry(unpaid), u"INV #008 · Northgate Studio · £800"_s);
        QCOMPARE(model->invoiceEntry(paid),
                 u"INV #007 · Northgate Studio · £800 · already paid 25 Feb 2026"_s);
        // A copy changed in the test, not in the store. A paid invoice without a date still says
        // it is paid and leaves the date out.
        Invoice undated = paid;
        undated.paidAt.reset();
        QCOMPARE(model->invoiceEntry(undated),
                 u"INV #007 · Northgate Studio · £800 · already paid"_s);
        QCoro::waitFor(model->matchInvoice(income, paid.id));
        QCOMPARE(feed->errorMessage(), std::nullopt);
        const BankTransaction tied = *line(u"INV 007"_s);
        QCOMPARE(tied.status, BankTransaction::Status::reconciled);
        QCOMPARE(tied.invoiceID, std::optional(paid.id));
        // A tied line carries an invoice id and no income kind; a line booked as other income has
        // the reverse. The two ways of reconciling money in exclude each other on the line.
        QCOMPARE(tied.incomeKind, std::nullopt);
        QCOMPARE(invoices.invoice(paid.id)->status, Invoice::InvoiceStatus::paid);
        QCOMPARE(invoices.invoice(paid.id)->paidAt, paid.paidAt);
        // Recorded once: no other line is offered it.
        BankTransaction again = income;
        again.id = Uuid::random();
        for (const Invoice& i : model->matchingInvoices(again))
            QVERIFY(i.id != paid.id);

        QCoro::waitFor(model->undo(tied));
        QCOMPARE(line(u"INV 007"_s)->status, BankTransaction::Status::pending);
        QCOMPARE(invoices.invoice(paid.id)->status, Invoice::InvoiceStatus::paid);
        QCOMPARE(invoices.invoice(paid.id)->paidAt, paid.paidAt);
        QCOMPARE(invoices.invoice(unpaid.id)->status, Invoice::InvoiceStatus::sent);
    }

    // "Other income" for a line of the amount of a paid invoice that no line records yet asks
    // first whether it is that invoice's payment: yes ties the line to it (the invoice keeps
    // its own paid date), no books the income. A line of no such amount is booked at once.
    // The menus are named by their titles.
    void otherIncomeAsksAboutAnUntiedPaidInvoice()
    {
        signIn();
        const Invoice paid = serverInvoice(7, 800.0, u"Paid"_s);
        QVERIFY(!paid.id.isNull());
        MacReconcileInbox inbox(*model, dialogs);
        inbox.resize(1100, 750);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        importStatement();
        QTRY_COMPARE(inbox.listModel()->rowCount(), 5);
        QListView* list = inbox.listView();
        // Opens the menu of the line with this description by clicking the middle of its action
        // part. The row is found by id at each call, because rows move when a line is handled and
        // a remembered row number would soon point to another line.
        const auto openMenu = [&](const QString& description) -> QMenu* {
            const int row = inbox.listModel()->rowOf(line(description)->id);
            const QRect rect = list->visualRect(inbox.listModel()->index(row));
            const InboxRowGeometry g =
                InboxRowGeometry::of(inbox.listModel()->recordAt(row), QRectF(rect));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.action.center().toPoint());
            return inbox.openMenu();
        };
        // The name a screen reader gets for the menu. It is set on the layer around the entries,
        // so it is read from the list's parent. Without an open menu in the window the result is
        // empty and the comparison fails instead of crashing.
        const auto layerName = [&] {
            QListWidget* shown = menuInWindow(&inbox);
            return shown ? QAccessible::queryAccessibleInterface(shown->parentWidget())
                               ->text(QAccessible::Name)
                         : QString();
        };

        QMenu* menu = openMenu(u"INV 007"_s);
        QVERIFY(menu);
        QCOMPARE(layerName(), u"Match"_s);
        // Dismissed (Escape, or the sheet closed): nothing changes and the line waits.
        const int waiting = model->feed().pendingCount();
        // The last action of the Match menu is Other income. No answer has been scripted for this
        // round, so the dialog comes back as dismissed. The busy check further down matters: a
        // line left busy could not be acted on again.
        menu->actions().last()->trigger();
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.last()->kind, u"choose"_s);
        // The answer arrives on a later turn of the loop: once one more turn has run, it has.
        bool turned = false;
        QTimer::singleShot(0, &inbox, [&turned] { turned = true; });
        QTRY_VERIFY(turned);
        QCOMPARE(line(u"INV 007"_s)->status, BankTransaction::Status::pending);
        QCOMPARE(line(u"INV 007"_s)->incomeKind, std::nullopt);
        QCOMPARE(model->feed().pendingCount(), waiting);
        QVERIFY(!model->feed().isBusy(line(u"INV 007"_s)->id));
        dialogs.clear();
        menu = openMenu(u"INV 007"_s);
        QVERIFY(menu);
        // The answer has to be set before the action is triggered, since the dialog service
        // replies from what it already holds.
        dialogs.setNextChoice(ChoiceAnswer::first);
        menu->actions().last()->trigger();
        QTRY_COMPARE(line(u"INV 007"_s)->status, BankTransaction::Status::reconciled);
        QCOMPARE(dialogs.shown().size(), 1);
        const ChoiceRequest asked = dialogs.last()->choice;
        QCOMPARE(asked.title, u"Is this the payment of INV #007?"_s);
        QVERIFY2(asked.text.startsWith(
                     u"INV #007 · Northgate Studio · £800 · already paid 25 Feb 2026"_s),
                 qPrintable(asked.text));
        QCOMPARE(asked.firstLabel, u"Tie to INV #007"_s);
        QCOMPARE(asked.secondLabel, u"Book as Other income"_s);
        QCOMPARE(line(u"INV 007"_s)->invoiceID, std::optional(paid.id));
        QCOMPARE(line(u"INV 007"_s)->incomeKind, std::nullopt);
        QCOMPARE(f->store<InvoiceStore>().invoice(paid.id)->paidAt, paid.paidAt);

        // Put back and asked again: no books it as other income, tied to nothing.
        QCoro::waitFor(model->undo(*line(u"INV 007"_s)));
        QTRY_COMPARE(line(u"INV 007"_s)->status, BankTransaction::Status::pending);
        dialogs.clear();
        menu = openMenu(u"INV 007"_s);
        QVERIFY(menu);
        dialogs.setNextChoice(ChoiceAnswer::second);
        menu->actions().last()->trigger();
        QTRY_COMPARE(line(u"INV 007"_s)->status, BankTransaction::Status::reconciled);
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(line(u"INV 007"_s)->invoiceID, std::nullopt);
        // The value stored on the line for income without an invoice. The line's invoice id is
        // empty at the same time, so the paid invoice is free to be offered to another line.
        QCOMPARE(line(u"INV 007"_s)->incomeKind, std::optional(u"other_business_income"_s));

        // A line of an amount no paid invoice has: booked at once.
        dialogs.clear();
        // The line is 1.20 and the one paid invoice 800, so there is nothing to ask about and no
        // dialog may have been shown.
        menu = openMenu(u"BANK INTEREST"_s);
        QVERIFY(menu);
        menu->actions().last()->trigger();
        QTRY_COMPARE(line(u"BANK INTEREST"_s)->status, BankTransaction::Status::reconciled);
        QVERIFY(dialogs.shown().isEmpty());

        // Money out without a guess: the Categorise menu, named so.
        QVERIFY(openMenu(u"GROCERIES"_s));
        QCOMPARE(layerName(), u"Categorise"_s);
    }

    // The question as the real sheet asks it, over a list whose line of last year shows its
    // year, in both appearances; its default answer ties the line.
    void paidInvoiceQuestionSheet_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Uses the real dialog service in place of the scripted one, so the sheet is built as widgets
    // inside the frame and can be found, photographed and clicked. The description PAYMENT has no
    // invoice number; the line reaches #7 through its merchant, which is the invoice's client.
    void paidInvoiceQuestionSheet()
    {
        QFETCH(bool, dark);
        signIn();
        const Invoice paid = serverInvoice(7, 800.0, u"Paid"_s);
        QCoro::waitFor(model->appear());
        QCoro::waitFor(model->importFile(writeFile(
            u"question.csv"_s, u"Date,Counter Party,Reference,Amount (GBP)\n"
                               u"19/12/2025,Uber,UBER TRIP,-12.40\n"
                               u"04/03/2026,Northgate Studio,PAYMENT,800.00\n"_s.toUtf8())));
        // Declared before the frame so that it outlives it: locals are destroyed in reverse order,
        // and the inbox that was given this service is deleted with the frame.
        QtDialogService real;
        QWidget frame;
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(0, 0, 0, 0);
        auto* inbox = new MacReconcileInbox(*model, real, &frame);
        column->addWidget(inbox);
        // Set on the frame, above both the inbox and the sheet, so the two are drawn in one
        // appearance whatever the system is set to.
        ThemeV2::setSchemeOverride(&frame, dark ? ColorScheme::dark : ColorScheme::light);
        frame.resize(1100, 750);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTRY_COMPARE(inbox->listModel()->rowCount(), 2);
        QListView* list = inbox->listView();
        const int row = inbox->listModel()->rowOf(line(u"PAYMENT"_s)->id);
        const InboxRowGeometry g =
            InboxRowGeometry::of(inbox->listModel()->recordAt(row),
                                 QRectF(list->visualRect(inbox->listModel()->index(row))));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.action.center().toPoint());
        QTRY_VERIFY(inbox->openMenu());
        inbox->openMenu()->actions().last()->trigger();
        QPushButton* tie = nullptr;
        // The sheet appears some time after the action, so the button is searched for again at
        // each try. It must also be visible, as it can exist before it is shown.
        QTRY_VERIFY((tie = frame.findChild<QPushButton*>(u"firstChoiceButton"_s))
                    && tie->isVisible());
        QCOMPARE(tie->text(), u"Tie to INV #007"_s);
        // Waited for before the picture is taken, so the saved image shows the default button with
        // its focus.
        QTRY_VERIFY(tie->hasFocus());
        QCOMPARE(frame.findChild<QPushButton*>(u"secondChoiceButton"_s)->text(),
                 u"Book as Other income"_s);
        QCoreApplication::processEvents();
        QVERIFY(frame.grab().toImage().save(
            shotPath(u"reconcile-paid-question-"_s + (dark ? u"dark"_s : u"light"_s))));
        QTest::mouseClick(tie, Qt::LeftButton);
        QTRY_COMPARE(line(u"PAYMENT"_s)->invoiceID, std::optional(paid.id));
    }

    // A line of another year than the clock's shows its year; this year's show day and month.
    void linesOfAnotherYearShowTheirYear()
    {
        signIn();
        QCoro::waitFor(model->appear());
        QCoro::waitFor(model->importFile(
            writeFile(u"years.csv"_s, u"Date,Counter Party,Reference,Amount (GBP)\n"
                                      u"19/12/2025,Uber,LAST YEAR,-12.40\n"
                                      u"04/03/2026,Figma,THIS YEAR,-12.00\n"_s.toUtf8())));
        QStringList captions;
        for (const InboxRow& row : model->rows())
            captions << row.line.descriptionText + u": "_s + row.dateCaption;
        QCOMPARE(captions, (QStringList{u"THIS YEAR: 4 Mar"_s, u"LAST YEAR: 19 Dec 2025"_s}));
    }

    // One long session with the widget: upload, match, one-click filing, the category menu, the
    // keyboard and undo. The title counts along, 5, 4, 3, 2 and back to 3, and each wait on it
    // also makes sure the previous action has landed before the next click is aimed.
    void widgetsDriveTheInbox()
    {
        signIn();
        const Invoice invoice = serverInvoice(7, 800.0, u"Sent"_s);
        MacReconcileInbox inbox(*model, dialogs);
        // Checks the list model's signals and indexes against Qt's rules for as long as the test
        // runs, and reports a breach as a test failure, even when the rows themselves look right.
        QAbstractItemModelTester tester(inbox.listModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        inbox.resize(1100, 750);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        QTRY_COMPARE(model->state(), ReconcileInboxModel::State::empty);
        dialogs.setNextFile(writeFile(u"statement.csv"_s, statementText.toUtf8()));
        QTest::mouseClick(findWidget<SturdyButton>(&inbox, u"emptyUploadButton"_s), Qt::LeftButton);
        QTRY_COMPARE(inbox.listModel()->rowCount(), 5);
        QCOMPARE(findWidget<QLabel>(&inbox, u"inboxTitle"_s)->text(), u"5 to reconcile"_s);
        QCOMPARE(findWidget<QLabel>(&inbox, u"inboxCaption"_s)->text(),
                 u"Imported 5 transactions"_s);

        QListView* list = inbox.listView();
        // Clicks the middle of one painted part of a row. The parts are not widgets, so their
        // place is worked out from the record and the row's current rectangle at the time of each
        // click.
        auto clickPart = [&](int row, InboxRowGeometry::Part part) {
            const QRect rect = list->visualRect(inbox.listModel()->index(row));
            const InboxRowGeometry g =
                InboxRowGeometry::of(inbox.listModel()->recordAt(row), QRectF(rect));
            QRectF target = part == InboxRowGeometry::Part::action    ? g.action
                            : part == InboxRowGeometry::Part::chevron ? g.chevron
                            : part == InboxRowGeometry::Part::ignore  ? g.ignore
                                                                      : g.undo;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center().toPoint());
        };

        // Money in: the Match menu offers the invoice, a divider and "Other income".
        clickPart(3, InboxRowGeometry::Part::action);
        QTRY_VERIFY(inbox.openMenu());
        QStringList entries;
        for (QAction* a : inbox.openMenu()->actions())
            entries << (a->isSeparator() ? u"—"_s : a->text());
        QCOMPARE(entries,
                 (QStringList{u"INV #007 · Northgate Studio · £800"_s, u"—"_s, u"Other income"_s}));
        // Its entries lie in the window, first one chosen; Return takes it.
        QListWidget* shown = menuInWindow(&inbox);
        QVERIFY(shown);
        // The menu has three actions, counting the separator, while the list in the window has two
        // entries. Indexes into the one therefore do not fit the other.
        QCOMPARE(entriesOf(shown),
                 (QStringList{u"INV #007 · Northgate Studio · £800"_s, u"Other income"_s}));
        QCOMPARE(QApplication::focusWidget(), shown);
        QTest::keyClick(shown, Qt::Key_Return);
        QTRY_VERIFY(!inbox.openMenu());
        QTRY_COMPARE(findWidget<QLabel>(&inbox, u"inboxTitle"_s)->text(), u"4 to reconcile"_s);
        QTRY_COMPARE(f->store<InvoiceStore>().invoices().first().status,
                     Invoice::InvoiceStatus::paid);

        // Money out with a guess: one click on the pill files it under the guess.
        QCOMPARE(inbox.listModel()->recordAt(0).title, u"Figma"_s);
        clickPart(0, InboxRowGeometry::Part::action);
        // A second click while the first is on its way files nothing twice.
        clickPart(0, InboxRowGeometry::Part::action);
        QTRY_COMPARE(findWidget<QLabel>(&inbox, u"inboxTitle"_s)->text(), u"3 to reconcile"_s);
        QTRY_COMPARE(f->store<ExpenseStore>().expenses().size(), 1);
        QCOMPARE(f->store<ExpenseStore>().expenses().first().category,
                 Expense::ExpenseCategory::software);

        // Money out without a guess: the Categorise menu holds all nine categories.
        QCOMPARE(inbox.listModel()->recordAt(0).title, u"Tesco"_s);
        clickPart(0, InboxRowGeometry::Part::action);
        QTRY_VERIFY(inbox.openMenu());
        QCOMPARE(inbox.openMenu()->actions().size(), 9);
        QCOMPARE(inbox.openMenu()->actions().at(3)->text(), u"Office Supplies"_s);
        // A category's "&" shows as itself, not as a mnemonic.
        shown = menuInWindow(&inbox);
        QVERIFY(shown);
        QCOMPARE(shown->count(), 9);
        QVERIFY(entriesOf(shown).contains(u"Software & Subscriptions"_s));
        // Escape closes it and hands the focus back to the list.
        QTest::keyClick(shown, Qt::Key_Escape);
        QTRY_VERIFY(!inbox.openMenu());
        QCOMPARE(QApplication::focusWidget(), list);

        // The keyboard: the Menu key on the current row opens all of its actions.
        list->setFocus();
        list->setCurrentIndex(inbox.listModel()->index(0));
        // Tesco is still at row 0, since Escape changed nothing. The Menu key adds the ignore
        // entry to the nine categories, which makes ten; a click on the action part opened the
        // nine alone.
        QTest::keyClick(list, Qt::Key_Menu);
        QTRY_VERIFY(inbox.openMenu());
        QCOMPARE(inbox.openMenu()->actions().last()->text(),
                 u"Not a business transaction — ignore"_s);
        shown = menuInWindow(&inbox);
        QVERIFY(shown);
        QCOMPARE(shown->count(), 10);
        QTest::keyClick(shown, Qt::Key_End);
        QCOMPARE(shown->currentItem()->text(), u"Not a business transaction — ignore"_s);
        QTest::keyClick(shown, Qt::Key_Return);
        QTRY_VERIFY(!inbox.openMenu());
        QTRY_COMPARE(findWidget<QLabel>(&inbox, u"inboxTitle"_s)->text(), u"2 to reconcile"_s);

        // Undo on the handled Tesco line puts it back.
        int tesco = -1;
        for (int r = 0; r < inbox.listModel()->rowCount(); ++r) {
            const InboxRow& row = inbox.listModel()->recordAt(r);
            if (row.kind == InboxRow::Kind::handled && row.title == u"Tesco")
                tesco = r;
        }
        QVERIFY(tesco > 0);
        QCOMPARE(inbox.listModel()->recordAt(tesco).caption, u"Ignored"_s);
        clickPart(tesco, InboxRowGeometry::Part::undo);
        QTRY_COMPARE(findWidget<QLabel>(&inbox, u"inboxTitle"_s)->text(), u"3 to reconcile"_s);
        QCOMPARE(f->server().isRunning(), true);
        QCOMPARE(invoice.invoiceNumber, 7);
    }

    // Ignoring a line or taking a suggestion with the pointer keeps the list where it was: the
    // next pending line takes the handled one's place under the pointer, and the keys go on
    // to it.
    void listKeepsItsPlaceAfterAnAction()
    {
        signIn();
        QString csv = u"Date,Counter Party,Reference,Amount (GBP)\n"_s;
        // Days run from 28 down to 1 and start again at 28 for i = 28, so the first twelve days of
        // the list hold two lines each. Odd lines are Uber and have a guess, even ones are shops
        // without. The reference and the amount both contain i, so no two lines share a key.
        for (int i = 0; i < 40; ++i)
            csv += u"%1/03/2026,%2,%3,-%4.00\n"_s.arg(28 - i % 28, 2, 10, QChar(u'0'))
                       .arg(i % 2 ? u"Uber"_s : u"Shop %1"_s.arg(i))
                       .arg(u"CARD %1"_s.arg(i))
                       .arg(i + 1);
        QCoro::waitFor(model->appear());
        QCoro::waitFor(model->importFile(writeFile(u"long.csv"_s, csv.toUtf8())));
        QCOMPARE(feed->pendingCount(), 40);
        MacReconcileInbox inbox(*model, dialogs);
        inbox.resize(1100, 750);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        QListView* list = inbox.listView();
        InboxListModel* rows = inbox.listModel();
        QTRY_COMPARE(rows->rowCount(), 40);
        QScrollBar* bar = list->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);

        const auto act = [&](int row, InboxRowGeometry::Part part) {
            const QRect rect = list->visualRect(rows->index(row));
            const InboxRowGeometry g = InboxRowGeometry::of(rows->recordAt(row), QRectF(rect));
            const QPoint at =
                (part == InboxRowGeometry::Part::ignore ? g.ignore : g.action).center().toPoint();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        };
        for (const InboxRowGeometry::Part part :
             {InboxRowGeometry::Part::ignore, InboxRowGeometry::Part::action}) {
            // Row 15 goes to the top of the view, so the rows after it are visible and can be
            // clicked. The scroll value is read after this, as the position to be kept.
            list->scrollTo(rows->index(15), QAbstractItemView::PositionAtTop);
            const int scrolled = bar->value();
            // A row in view whose line has a suggestion, for the action.
            int row = 16;
            // Rows 16 and 17 start as the two shops of 20 March. The first round ignores one of
            // them; in the second, row 16 is the other shop and has no guess, so the search stops
            // at row 17, an Uber line of the 19th.
            while (part == InboxRowGeometry::Part::action && !rows->recordAt(row).guess)
                ++row;
            const QUuid acted = rows->recordAt(row).id;
            // Noted before the click, because afterwards this line should have moved up into the
            // row that was acted on.
            const QUuid next = rows->recordAt(row + 1).id;
            const int pending = feed->pendingCount();
            act(row, part);
            QTRY_COMPARE(feed->pendingCount(), pending - 1);
            QTRY_COMPARE(rows->recordAt(row).id, next);
            QCOMPARE(bar->value(), scrolled);
            QVERIFY(list->viewport()->rect().contains(list->visualRect(rows->index(row))));
            // The handled line has moved down into the group below, and the current row has passed
            // to the line that took its place. A current index that followed the handled line
            // would carry the keyboard, and perhaps the scroll position, to the bottom.
            QVERIFY(rows->rowOf(acted) > row);
            QCOMPARE(list->currentIndex().row(), rows->rowOf(next));
            QVERIFY(list->hasFocus());
        }
    }

    // One line's action among many moves or changes that line's row alone: the list is never
    // made again from every line (the inbox's changed()), no row is reset, inserted or
    // removed, and the rows are still the ones the lines make, in their order.
    void oneActionTouchesOneRow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("tie to an invoice") << u"tie"_s;
        QTest::newRow("other income") << u"income"_s;
        QTest::newRow("ignore") << u"ignore"_s;
        QTest::newRow("undo") << u"undo"_s;
    }

    // Counts the signals of the list model and the inbox model during one action. The result must
    // be a single move, and the rows must equal what the model builds from all lines, so the short
    // way of updating cannot drift from the full one.
    void oneActionTouchesOneRow()
    {
        QFETCH(QString, action);
        signIn();
        const Invoice invoice = serverInvoice(7, 800.0, u"Sent"_s);
        QVERIFY(!invoice.id.isNull());
        // The five lines of the short statement among sixty older ones.
        QString csv = InboxTest::statementText;
        // The long statement begins with its own header line; section() from field 1 drops it, so
        // the joined text has one header and 5 + 60 = 65 lines.
        csv += longStatement(60).section(u'\n', 1);
        QCoro::waitFor(model->appear());
        QCoro::waitFor(model->importFile(writeFile(u"many.csv"_s, csv.toUtf8())));
        QCOMPARE(feed->transactions().size(), 65);
        // Some lines handled already, so both groups have lines on either side of the acted one.
        QCoro::waitFor(model->ignore(*line(u"GROCERIES"_s)));
        QCoro::waitFor(model->ignore(*line(u"UBER TRIP 30"_s)));
        if (action == u"undo"_s)
            QCoro::waitFor(model->ignore(*line(u"INV 007"_s)));
        // Showing the inbox loads the lines again: that load lands before the action.
        QSignalSpy loaded(feed.get(), &BankFeedStore::changed);
        MacReconcileInbox inbox(*model, dialogs);
        inbox.resize(1100, 750);
        inbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inbox));
        // Waits for the load that showing the inbox causes. The spies below are created after it,
        // so its signals are not counted as the action's.
        QTRY_COMPARE(loaded.count(), 1);
        InboxListModel* rows = inbox.listModel();
        // 65 lines and one header. The undo case has three handled lines instead of two, but the
        // total is the same.
        QCOMPARE(rows->rowCount(), 66);

        const BankTransaction acted = *line(u"INV 007"_s);
        QSignalSpy rebuilt(model.get(), &ReconcileInboxModel::changed);
        QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
        QSignalSpy relaid(rows, &QAbstractItemModel::layoutChanged);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
        QSignalSpy repainted(rows, &QAbstractItemModel::dataChanged);
        if (action == u"tie"_s)
            QCoro::waitFor(model->matchInvoice(acted, invoice.id));
        else if (action == u"income"_s)
            QCoro::waitFor(model->bookOtherIncome(acted));
        else if (action == u"ignore"_s)
            QCoro::waitFor(model->ignore(acted));
        else
            QCoro::waitFor(model->undo(acted));
        // Lets updates posted to the event loop arrive before the counts are read, so a late reset
        // or repaint is not missed.
        QCoreApplication::processEvents();

        QCOMPARE(model->errorText(), std::nullopt);
        const bool nowPending = action == u"undo"_s;
        QCOMPARE(line(u"INV 007"_s)->status == BankTransaction::Status::pending, nowPending);
        QCOMPARE(rebuilt.count(), 0);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(relaid.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(moved.count(), 1);
        // Each change names one row: the line's (its busy mark on and off, its new group) and
        // the caption's count.
        for (const QList<QVariant>& change : std::as_const(repainted))
            QCOMPARE(change.at(0).toModelIndex(), change.at(1).toModelIndex());
        // Compares the list's records, changed by one move and a few repaints, with the rows the
        // model gives for its current lines. This would catch a line put in the wrong place or a
        // stale caption, which the signal counts alone would not.
        QCOMPARE(rows->records(), model->rows());
        QCOMPARE(inbox.findChild<QLabel*>(u"inboxTitle"_s)->text(), model->headerTitle());
        if (action == u"tie"_s)
            QCOMPARE(f->store<InvoiceStore>().invoice(invoice.id)->status,
                     Invoice::InvoiceStatus::paid);
    }

    // The row names double as file names, and one of them steers the test: a name starting with
    // caughtup makes it handle the remaining lines. Renaming a row changes which picture is
    // written and possibly what it shows.
    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("withLines");
        QTest::newRow("empty-light-1600") << false << QSize(1600, 1000) << false;
        QTest::newRow("empty-dark-1100") << true << QSize(1100, 750) << false;
        QTest::newRow("list-light-1600") << false << QSize(1600, 1000) << true;
        QTest::newRow("list-dark-1600") << true << QSize(1600, 1000) << true;
        QTest::newRow("list-light-1100") << false << QSize(1100, 750) << true;
        QTest::newRow("list-dark-1100") << true << QSize(1100, 750) << true;
        QTest::newRow("caughtup-light-1100") << false << QSize(1100, 750) << true;
    }

    // The rows without lines run signed out and show the empty page. The others import the short
    // statement and handle two lines, so both groups are in the picture: Figma, Northgate Studio
    // and Uber pending, Tesco and BANK INTEREST handled.
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(bool, withLines);
        if (withLines) {
            signIn();
            serverInvoice(7, 800.0, u"Sent"_s);
            importStatement();
            QCoro::waitFor(model->ignore(*line(u"GROCERIES"_s)));
            QCoro::waitFor(model->bookOtherIncome(*line(u"BANK INTEREST"_s)));
            if (QByteArrayView(QTest::currentDataTag()).startsWith("caughtup")) {
                for (const QString& d : {u"UBER TRIP"_s, u"FIGMA MONTHLY"_s, u"INV 007"_s})
                    QCoro::waitFor(model->ignore(*line(d)));
                QCOMPARE(model->rows().first().kind, InboxRow::Kind::caughtUp);
            }
        }
        QWidget frame;
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(0, 0, 0, 0);
        auto* inbox = new MacReconcileInbox(*model, dialogs, &frame);
        column->addWidget(inbox);
        ThemeV2::setSchemeOverride(&frame, dark ? ColorScheme::dark : ColorScheme::light);
        frame.resize(size);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The picture waits until the first load is over; before that the inbox would show its
        // loading state.
        QTRY_VERIFY(model->state() != ReconcileInboxModel::State::loading);
        QCoreApplication::processEvents();
        const QImage shot = frame.grab().toImage();
        QVERIFY(
            shot.save(shotPath(u"reconcile-"_s + QString::fromLatin1(QTest::currentDataTag()))));
        if (withLines) {
            QListView* list = inbox->listView();
            // Every row fits: nothing is cut off at the minimum size.
            const int last = inbox->listModel()->rowCount() - 1;
            // Passes when the last row lies wholly inside the view, or when a scroll bar is there
            // to reach it.
            QVERIFY(
                list->viewport()->rect().contains(list->visualRect(inbox->listModel()->index(last)))
                || list->verticalScrollBar()->isVisible());
            QVERIFY(findWidget<SturdyButton>(inbox, u"uploadButton"_s)->isVisible());
            // The keyboard on a row's action: its ring shows around the painted part.
            if (size.width() == 1100 && model->rows().first().kind == InboxRow::Kind::pending) {
                // Keyboard focus goes to widgets of the active window, so the frame has to be
                // active before focus is set and Tab is pressed. The condition above limits this
                // to the two list rows at 1100 wide, as the caught-up list has no pending row in
                // front.
                frame.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&frame));
                auto* upload = findWidget<SturdyButton>(inbox, u"uploadButton"_s);
                upload->setFocus(Qt::TabFocusReason);
                QTest::keyClick(upload, Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), list);
                QCOMPARE(list->currentIndex().row(), 0);
                // Tab has landed on the list at row 0, which is Figma with a guess. Right moves on
                // within the row, to the part for another category. The parts are painted, so
                // focus is read from the accessibility tree, where exactly one button may report
                // it.
                QTest::keyClick(list, Qt::Key_Right);
                QCOMPARE(focusedActions(&frame), QStringList{BankText::otherCategoryTooltip()});
                QCoreApplication::processEvents();
                QVERIFY(frame.grab().toImage().save(shotPath(
                    u"reconcile-focus-"_s + QString::fromLatin1(QTest::currentDataTag()))));
            }
        } else {
            QVERIFY(findWidget<SturdyButton>(inbox, u"emptyUploadButton"_s)->isVisible());
        }
    }
};

// Supplies the program's entry point for this test class. The class is declared with Q_OBJECT in a
// source file, so the moc output named in the next line has to be included here, after the class,
// for its slots to be found and the program to link.
WORKLOOM_TEST_MAIN(TestReconcileInbox)
#include "tst_reconcileinbox.moc"
