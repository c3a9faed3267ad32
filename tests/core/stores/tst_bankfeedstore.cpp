// The bank transaction store against the local server: imports with their summaries, the
// reconcile and undo procedures with every action, and what a failure leaves behind.
#include "MoneyFixture.h"
#include "TestMain.h"
#include "backend/BankTransactionRow.h"
#include "stores/BankFeedStore.h"

#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace {

// Made on first use: a zone built before the application exists is not valid.
QTimeZone bankZone()
{
    return QTimeZone("Europe/London");
}

// The moment given to the store's clock and to fromRow, so a row whose date cannot be read has a
// known date to be compared with.
const Date bankNow = Date::fromUnixSeconds(1767225600); // 2026-01-01T00:00:00Z

QString bankStatement(int lines, int firstDay = 1)
{
    QString csv = u"Date,Name,Description,Amount\n"_s;
    for (int i = 0; i < lines; ++i) {
        const QDate day = QDate(2025, 1, 1).addDays(firstDay + i % 300);
        csv += day.toString(u"dd/MM/yyyy"_s)
               + u",Shop %1,CARD PAYMENT %1,-%2.50\n"_s.arg(i).arg(i % 90 + 1);
    }
    return csv;
}

// A key that is not found gives an empty object. Its values are then undefined, which is not equal
// to a JSON null, so a comparison with null fails for a missing row instead of passing by
// accident.
QJsonObject bankRowByKey(const QJsonArray& rows, const QString& key)
{
    for (const QJsonValue& v : rows) {
        if (v.toObject().value(u"tx_key"_s).toString() == key)
            return v.toObject();
    }
    return {};
}

// Returns a copy, so a line taken before an action keeps its old values when the store's list
// changes. Callers that dereference the result at once rely on the line being there.
std::optional<BankTransaction> lineByKey(const BankFeedStore& store, const QString& key)
{
    for (const BankTransaction& t : store.transactions()) {
        if (t.providerID == key)
            return t;
    }
    return std::nullopt;
}

} // namespace

// Qt Test runs init and cleanup around each test function, and around each row of a _data
// function, so every case has its own account and sees none of the rows another case stored. The
// server itself is started once for the whole class.
class TestBankFeedStore final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void configureKeepsOrEmpties();
    void rowsReadAsLines_data();
    void rowsReadAsLines();
    void importSummaries_data();
    void importSummaries();
    void importSendsBatchesAndCountsWhatWasInserted();
    void markedTextsReimportAsTheSameLines();
    void importFailures();
    void importWhoseReloadFails();
    void reconcileAndUndoRoundTrip();
    void secondClickActsOnce();
    void othersLinesAreOutOfReach();
    void reconcileFailures();
    void sameDayLinesKeepBackendOrder();
    void everyWaitingLineIsLoaded_data();
    void everyWaitingLineIsLoaded();
    void anActionReadsOnlyItsLineAgain();

private:
    MoneyFixture m_fixture;
    // A member, so it outlives the stores built with it, which are locals of the test functions.
    FixedClock m_clock{bankNow};
};

// When this check fails Qt Test runs none of the test functions, so they can take a running server
// for granted.
void TestBankFeedStore::initTestCase()
{
    QVERIFY(m_fixture.start());
}

// signIn also clears the recorded requests, so a test that counts requests or expects none starts
// from an empty record. A null id means the sign-up failed, and the test function is then not run.
void TestBankFeedStore::init()
{
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::forward);
    QVERIFY(!m_fixture.signIn().isNull());
}

// Some tests end with the proxy still dropping connections, as reconcileFailures does, and a
// failed check returns from a test early. Forwarding is therefore restored here and not left to
// the tests.
void TestBankFeedStore::cleanup()
{
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::forward);
    m_fixture.signOut();
}

// Takes one store through no user, a first user, the same user again and a different one. Only a
// change of user may empty the list and forget the summary; configuring the same user twice must
// not cost the lines already loaded.
void TestBankFeedStore::configureKeepsOrEmpties()
{
    BankFeedStore store(m_clock, bankZone());
    const QUuid user = BackendFixture::idOf(*m_fixture.user);

    // No user: nothing is asked for, and the store counts as loaded.
    QCoro::waitFor(store.loadFromCloud());
    QVERIFY(store.loaded());
    QVERIFY(m_fixture.backend.proxy->requests().isEmpty());

    store.configure(user);
    QVERIFY(!store.loaded());
    // The import reads the list back by itself: loaded was false just before, and no loadFromCloud
    // call follows, yet the store counts as loaded below.
    QCoro::waitFor(store.importCSV(u"Date,Description,Amount\n05/01/2025,Coffee,-3.20\n"_s));
    QCOMPARE(store.transactions().size(), 1);
    QVERIFY(store.lastImportSummary());

    store.configure(user); // the same user: everything stays
    QCOMPARE(store.transactions().size(), 1);
    QVERIFY(store.loaded());
    QVERIFY(store.lastImportSummary());

    // A random id is enough for another user. Nothing runs the event loop between this call and
    // the checks, so they see what configure itself did and not the result of a later read.
    store.configure(QUuid::createUuid());
    QVERIFY(store.transactions().isEmpty());
    QVERIFY(!store.loaded());
    QCOMPARE(store.lastImportSummary(), std::nullopt);
    QCOMPARE(store.errorMessage(), std::nullopt);
}

// Statuses are matched letter for letter, and whatever is neither reconciled nor ignored reads as
// pending. A date must be a real day in ISO form: 05/01/2025 has the wrong form and 2025-02-30
// does not exist, so both fall back to the moment of loading.
void TestBankFeedStore::rowsReadAsLines_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QString>("expectedDay"); // empty: the moment of loading

    const int pending = int(BankTransaction::Status::pending);
    // A day in summer time, when London is an hour ahead of UTC: 5 July starts there at 23:00 UTC
    // on 4 July. Midnight taken in UTC would show as 01:00 local time and fail the check of the
    // time.
    QTest::newRow("reconciled") << u"reconciled"_s << u"2025-07-05"_s
                                << int(BankTransaction::Status::reconciled) << u"2025-07-05"_s;
    QTest::newRow("ignored") << u"ignored"_s << u"2025-01-05"_s
                             << int(BankTransaction::Status::ignored) << u"2025-01-05"_s;
    QTest::newRow("letter case differs")
        << u"Reconciled"_s << u"2025-01-05"_s << pending << u"2025-01-05"_s;
    QTest::newRow("empty status") << QString() << u"2025-01-05"_s << pending << u"2025-01-05"_s;
    QTest::newRow("table default") << u"pending"_s << u"2025-01-05"_s << pending << u"2025-01-05"_s;
    QTest::newRow("date not a day") << u"pending"_s << u"05/01/2025"_s << pending << QString();
    QTest::newRow("no such day") << u"pending"_s << u"2025-02-30"_s << pending << QString();
}

// Converts a row built by hand, without a store or a request, so it can hold values such as an
// impossible date that a real table might refuse.
void TestBankFeedStore::rowsReadAsLines()
{
    QFETCH(QString, status);
    QFETCH(QString, date);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedDay);
    BankTransactionRow row;
    row.id = QUuid::createUuid();
    row.tx_key = u"csv|k"_s;
    row.date = date;
    row.description = u"Coffee"_s;
    row.amount = -3.2;
    row.status = status;
    row.invoice_previous_paid_at = u"2025-06-30"_s;
    const BankTransaction line = BankFeedStore::fromRow(row, bankNow, bankZone());
    QCOMPARE(int(line.status), expectedStatus);
    QCOMPARE(line.providerID, std::optional(u"csv|k"_s));
    if (expectedDay.isEmpty()) {
        QCOMPARE(line.date, bankNow);
    } else {
        // The start of the day in the user's zone (01:00 the day before in UTC in summer).
        const QDateTime local = line.date.toDateTime().toTimeZone(bankZone());
        QCOMPARE(local.date().toString(Qt::ISODate), expectedDay);
        QCOMPARE(local.time(), QTime(0, 0));
    }
    QVERIFY(line.invoicePreviousPaidAt);
    // The day has to come back in the zone it was read in: the start of 30 June in London is still
    // 29 June in UTC.
    QCOMPARE(BankFeedStore::dayText(*line.invoicePreviousPaidAt, bankZone()), u"2025-06-30"_s);
}

// The column before holds a statement imported first, to make some lines known; empty means the
// account starts with none. The rows cover singular and plural, a mix of new and known lines, and
// nothing new at all.
void TestBankFeedStore::importSummaries_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("summary");

    const QString header = u"Date,Description,Amount\n"_s;
    const QString a = u"05/01/2025,Coffee,-3.20\n"_s;
    const QString b = u"06/01/2025,Tea,-2.10\n"_s;
    const QString c = u"07/01/2025,Client,120.00\n"_s;
    QTest::newRow("five new") << QString()
                              << header + a + b + c
                                     + u"08/01/2025,Cake,-4.00\n09/01/2025,Pie,-5\n"_s
                              << u"Imported 5 transactions"_s;
    QTest::newRow("one new") << QString() << header + a << u"Imported 1 transaction"_s;
    // Three lines are in the statement and two of them were stored by the import before it, which
    // leaves 3 - 2 = 1 new.
    QTest::newRow("one new, two handled")
        << header + a + b << header + a + b + c << u"Imported 1 transaction · 2 already handled"_s;
    // The lines come back in reverse order, so a line has to be recognised by its content and not
    // by its place in the file.
    QTest::newRow("all handled") << header + a + b + c << header + c + b + a
                                 << u"Nothing new — all 3 transactions were already handled"_s;
    QTest::newRow("the one line handled")
        << header + a << header + a << u"Nothing new — all 1 transactions were already handled"_s;
}

void TestBankFeedStore::importSummaries()
{
    QFETCH(QString, before);
    QFETCH(QString, statement);
    QFETCH(QString, summary);
    BankFeedStore store(m_clock, bankZone());
    store.configure(BackendFixture::idOf(*m_fixture.user));
    if (!before.isEmpty())
        QCoro::waitFor(store.importCSV(before));
    QCoro::waitFor(store.importCSV(statement));
    QCOMPARE(store.errorMessage(), std::nullopt);
    QCOMPARE(store.lastImportSummary(), std::optional(summary));
    QCOMPARE(store.importProgress().has_value(), false);
    // Another device's store, started fresh, sees the same lines.
    BankFeedStore other(m_clock, bankZone());
    // This store has been given nothing but the user, so its lines can only come from the server.
    // Comparing the whole lists also checks that an import leaves the lines in the order a plain
    // load gives.
    other.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(other.loadFromCloud());
    QCOMPARE(other.transactions(), store.transactions());
}

// NatWest's apostrophe marks leave the titles, not the keys: the statement imported again,
// as it was before the marks were dropped, adds nothing.
void TestBankFeedStore::markedTextsReimportAsTheSameLines()
{
    // The second description has a comma inside its quotes, which must not split the field, and
    // the header has spaces after its commas, which must not hide the columns.
    const QString statement =
        u"Date, Type, Description, Value, Balance, Account Name, Account Number\n"
        u"10/01/2025,D/D,\"'OCTOPUS ENERGY\",-82.10,2325.96,\"'SMITH J\",\"'601234-12345678\"\n"
        u"11/01/2025,BAC,\"'KESTREL ANALYTICS , INV 31\",1250.00,3575.96,\"'SMITH J\",\"'601234-12345678\"\n"_s;
    BankFeedStore store(m_clock, bankZone());
    store.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.importCSV(statement));
    QCOMPARE(store.lastImportSummary(), std::optional(u"Imported 2 transactions"_s));
    // The key joins the source, the ISO day, the description in lower case and the amount with two
    // decimals. The apostrophe is still in it although the title below has lost it; a key made
    // from the cleaned title would not match lines stored earlier, and they would be imported
    // twice.
    const std::optional<BankTransaction> energy =
        lineByKey(store, u"csv|2025-01-10|'octopus energy|-82.10"_s);
    QVERIFY(energy);
    QCOMPARE(energy->descriptionText, u"OCTOPUS ENERGY"_s);
    // value_or turns a missing line into one with an empty text, so the comparison fails with a
    // message instead of dereferencing an empty optional.
    QCOMPARE(lineByKey(store, u"csv|2025-01-11|'kestrel analytics , inv 31|1250.00"_s)
                 .value_or(BankTransaction{})
                 .descriptionText,
             u"KESTREL ANALYTICS , INV 31"_s);

    QCoro::waitFor(store.importCSV(statement));
    QCOMPARE(store.lastImportSummary(),
             std::optional(u"Nothing new — all 2 transactions were already handled"_s));
    // Counted on the server, because the store's summary alone would not show a duplicate row.
    QCOMPARE(m_fixture.rows(u"bank_transactions"_s, u"select=id"_s).size(), 2);
}

void TestBankFeedStore::importSendsBatchesAndCountsWhatWasInserted()
{
    BankFeedStore store(m_clock, bankZone());
    store.configure(BackendFixture::idOf(*m_fixture.user));
    QList<int> progress;
    // Records each saved count once, however often changed is emitted with it. While the list is
    // empty, value is asked for index -1 and gives the default -1, so the first count, 0, is
    // recorded too.
    connect(&store, &BankFeedStore::changed, this, [&] {
        if (store.importProgress()
            && progress.value(progress.size() - 1, -1) != store.importProgress()->saved)
            progress << store.importProgress()->saved;
    });
    // More lines than one load shows: the summary counts the inserted lines, not the reload.
    // The text is long enough to be read off the main thread.
    const QString statement = bankStatement(6500);
    // Guards the premise of the test: if the limit were raised above this text's size, the import
    // would still pass but no longer take the path off the main thread.
    QVERIFY(statement.size() > BankFeedStore::offThreadParseSize);
    QCoro::waitFor(store.importCSV(statement));
    QCOMPARE(store.lastImportSummary(), std::optional(u"Imported 6500 transactions"_s));
    QCOMPARE(store.transactions().size(), 6500);
    QCOMPARE(store.pendingCount(), 6500);
    // One step for each batch of 1000, after the initial 0, and a last one for the remaining 500.
    QCOMPARE(progress, (QList<int>{0, 1000, 2000, 3000, 4000, 5000, 6000, 6500}));

    const QList<FaultProxy::Request> inserts = m_fixture.sent("POST", "bank_transactions");
    // 6500 lines make six full requests and one of 500.
    QCOMPARE(inserts.size(), 7);
    for (const FaultProxy::Request& r : inserts) {
        QVERIFY(r.target.contains("on_conflict=user_id,tx_key"));
        // With this header the server skips rows whose user and key already exist and returns the
        // rows it did insert. The reply can therefore tell new lines from known ones without a
        // read beforehand.
        QCOMPARE(r.values("Prefer"),
                 QList<QByteArray>{"resolution=ignore-duplicates,return=representation"});
    }
    m_fixture.backend.proxy->clearRequests();
    QCoro::waitFor(store.importCSV(statement));
    QCOMPARE(store.lastImportSummary(),
             std::optional(u"Nothing new — all 6500 transactions were already handled"_s));
    // The limit is well above 6500, so rows added twice by the second import would show in the
    // count.
    QCOMPARE(m_fixture.rows(u"bank_transactions"_s, u"select=id&limit=10000"_s).size(), 6500);
}

void TestBankFeedStore::importFailures()
{
    BankFeedStore store(m_clock, bankZone());
    // No user is configured yet, but the answer is about the empty file: the text is checked
    // before the user.
    QCoro::waitFor(store.importCSV(u"  \n"_s));
    QCOMPARE(store.errorMessage(), std::optional(u"The file is empty."_s));
    QCoro::waitFor(store.importCSV(u"Date,Description,Amount\n05/01/2025,Coffee,-3.20\n"_s));
    // The client does hold a token from init. What counts is the user the store was configured
    // with, and without one no request goes out.
    QCOMPARE(store.errorMessage(), std::optional(u"Sign in to import statements."_s));
    QVERIFY(m_fixture.backend.proxy->requests().isEmpty());

    store.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.importCSV(u"Date,Description,Amount\n05/01/2025,Coffee,-3.20\n"_s));
    QVERIFY(store.lastImportSummary());
    // Each import's outcome replaces the last one's: a failure leaves no summary beside it.
    QCoro::waitFor(store.importCSV(u"Date,Description,Amount\n05/01/2025,Coffee,0\n"_s));
    QCOMPARE(store.errorMessage(),
             std::optional(u"Couldn't read this statement. Export a CSV with Date, Description "
                           u"and Amount columns and try again."_s));
    QCOMPARE(store.lastImportSummary(), std::nullopt);
    QCoro::waitFor(store.importCSV(u"Date,Description,Amount\n05/01/2025,Coffee,-3.20\n"_s));
    QCOMPARE(store.errorMessage(), std::nullopt);
    QCOMPARE(store.lastImportSummary(),
             std::optional(u"Nothing new — all 1 transactions were already handled"_s));
    // An error set from outside the store replaces the outcome of the last import in the same way
    // as a failed import does.
    store.setErrorMessage(u"Couldn't read that file."_s);
    QCOMPARE(store.lastImportSummary(), std::nullopt);

    // The insert fails: the list stays, and the failure is the outcome.
    QCoro::waitFor(store.importCSV(u"Date,Description,Amount\n05/01/2025,Coffee,-3.20\n"_s));
    QVERIFY(store.lastImportSummary());
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::drop);
    QCoro::waitFor(store.importCSV(u"Date,Description,Amount\n06/01/2025,Tea,-2.10\n"_s));
    QCOMPARE(store.errorMessage(),
             std::optional(u"Couldn't save the statement — check your connection."_s));
    QCOMPARE(store.lastImportSummary(), std::nullopt);
    QCOMPARE(store.transactions().size(), 1);

    // The second of three requests fails: the lines the first saved show, and so does the failure.
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::forward);
    // The handler runs inside the signal, so the proxy starts dropping after the first 1000 lines
    // are reported saved and before the second request. Once the progress is gone and the error is
    // set, it forwards again.
    connect(&store, &BankFeedStore::changed, this, [&] {
        if (store.importProgress() && store.importProgress()->saved == 1000)
            m_fixture.backend.proxy->setMode(FaultProxy::Mode::drop);
        if (!store.importProgress() && store.errorMessage())
            m_fixture.backend.proxy->setMode(FaultProxy::Mode::forward);
    });
    QCoro::waitFor(store.importCSV(bankStatement(2500, 100)));
    QCOMPARE(store.errorMessage(),
             std::optional(u"Couldn't save the statement — check your connection."_s));
    QCOMPARE(store.lastImportSummary(), std::nullopt);
    // The one coffee line from before and the 1000 lines of the first request; the other 1500 were
    // never stored. This read goes straight to the server and not through the proxy.
    QCOMPARE(m_fixture.rows(u"bank_transactions"_s, u"select=id&limit=5000"_s).size(), 1001);
}

// Saving and reading back are separate steps, and the second can fail alone. The import must then
// still report what it saved, while loaded stays false so that the empty list is not taken for an
// account without transactions.
void TestBankFeedStore::importWhoseReloadFails()
{
    BankFeedStore store(m_clock, bankZone());
    store.configure(BackendFixture::idOf(*m_fixture.user));
    // Every line is sent; then the reload is cut off.
    connect(&store, &BankFeedStore::changed, this, [&] {
        // 3 is the count once the whole statement is saved, so what gets cut off is the reload and
        // not the insert.
        if (store.importProgress() && store.importProgress()->saved == 3)
            m_fixture.backend.proxy->setMode(FaultProxy::Mode::drop);
    });
    QCoro::waitFor(store.importCSV(bankStatement(3)));
    // The summary says what was saved, and the failed reload says so beside it.
    QCOMPARE(store.lastImportSummary(), std::optional(u"Imported 3 transactions"_s));
    QCOMPARE(store.errorMessage(),
             std::optional(u"Couldn't load your statement — check your connection."_s));
    QVERIFY(store.transactions().isEmpty());
    // Lines that could not be read are not taken as none.
    QVERIFY(!store.loaded());
    QVERIFY(store.loadFailed());
    // The network is back: the read is tried again and the lines arrive.
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::forward);
    store.retryFailedLoad();
    // The retry is not awaited, so the test polls until the lines have arrived.
    QTRY_VERIFY(store.loaded());
    QVERIFY(!store.loadFailed());
    QCOMPARE(store.transactions().size(), 3);
    QCOMPARE(store.errorMessage(), std::nullopt);
    // Nothing failed: nothing is read again.
    m_fixture.backend.proxy->clearRequests();
    store.retryFailedLoad();
    QVERIFY(m_fixture.backend.proxy->requests().isEmpty());
}

void TestBankFeedStore::reconcileAndUndoRoundTrip()
{
    // The id is chosen here because the reconcile call has to name the invoice. The row is
    // inserted directly on the server, with no store involved.
    const QString invoiceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QCOMPARE(m_fixture.insertRow(
                 u"invoices"_s,
                 QJsonObject{{u"id"_s, invoiceId},
                             {u"invoice_number"_s, 7},
                             {u"client_name"_s, u"Northgate Studio"_s},
                             {u"line_items"_s,
                              QJsonArray{QJsonObject{
                                  {u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                  {u"description"_s, u"Design"_s},
                                  {u"amount"_s, 800.0}}}},
                             {u"status"_s, u"Sent"_s},
                             {u"date"_s, u"2025-01-02T09:00:00Z"_s},
                             {u"payment_terms"_s, u"Net 30"_s}}),
             201);

    BankFeedStore store(m_clock, bankZone());
    store.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.importCSV(u"Date,Counter Party,Reference,Amount (GBP)\n"
                                   u"03/01/2025,Uber,UBER TRIP,-12.40\n"
                                   u"04/01/2025,Northgate Studio,INV 007,800.00\n"
                                   u"05/01/2025,,Interest,1.20\n"
                                   u"06/01/2025,Tesco,Groceries,-30.00\n"_s));
    QCOMPARE(store.pendingCount(), 4);
    // The description in these keys comes from the Reference column; Counter Party becomes the
    // merchant and is not part of the key.
    const QString uberKey = u"csv|2025-01-03|uber trip|-12.40"_s;
    const QString invoiceKey = u"csv|2025-01-04|inv 007|800.00"_s;
    const QString interestKey = u"csv|2025-01-05|interest|1.20"_s;
    const QString tescoKey = u"csv|2025-01-06|groceries|-30.00"_s;

    // A line without a merchant went out without the key; the backend holds null.
    const QJsonArray stored = m_fixture.rows(u"bank_transactions"_s);
    QCOMPARE(bankRowByKey(stored, interestKey).value(u"merchant"_s), QJsonValue(QJsonValue::Null));
    QCOMPARE(bankRowByKey(stored, uberKey).value(u"date"_s).toString(), u"2025-01-03"_s);
    const QJsonArray sentLines =
        QJsonDocument::fromJson(m_fixture.sent("POST", "bank_transactions").first().body).array();
    QCOMPARE(sentLines.size(), 4);
    // Index 2 is the interest line, since the lines are sent in the order of the statement. Its
    // empty Counter Party leaves the key out altogether, where an empty string would have been
    // stored as a merchant.
    QVERIFY(!sentLines.at(2).toObject().contains(u"merchant"_s));
    QCOMPARE(sentLines.at(0).toObject().value(u"merchant"_s).toString(), u"Uber"_s);

    // Expense.
    QVERIFY(QCoro::waitFor(
        store.reconcile(lineByKey(store, uberKey)->id, u"expense"_s, u"Travel"_s, std::nullopt)));
    // A copy from after the action. Its id is used again further down, after the list has changed
    // several times.
    const BankTransaction filed = *lineByKey(store, uberKey);
    QCOMPARE(filed.status, BankTransaction::Status::reconciled);
    QVERIFY(filed.expenseID);
    QVERIFY(filed.outcome);
    const QJsonArray expenses =
        m_fixture.rows(u"expenses"_s, u"select=id,title,amount,category,is_business_expense"_s);
    QCOMPARE(expenses.size(), 1);
    const QJsonObject expense = expenses.first().toObject();
    QCOMPARE(QUuid::fromString(expense.value(u"id"_s).toString()), *filed.expenseID);
    QCOMPARE(expense.value(u"category"_s).toString(), u"Travel"_s);
    // The line's -12.40 becomes a positive expense of 12.4, and its title is the merchant, Uber,
    // and not the reference, UBER TRIP.
    QCOMPARE(expense.value(u"amount"_s).toDouble(), 12.4);
    QCOMPARE(expense.value(u"title"_s).toString(), u"Uber"_s);
    QCOMPARE(expense.value(u"is_business_expense"_s).toBool(), true);

    // Invoice match.
    QVERIFY(QCoro::waitFor(store.reconcile(lineByKey(store, invoiceKey)->id, u"invoice"_s,
                                           std::nullopt, QUuid::fromString(invoiceId))));
    const BankTransaction matched = *lineByKey(store, invoiceKey);
    QCOMPARE(matched.invoiceID, std::optional(QUuid::fromString(invoiceId)));
    // The line remembers the state the invoice had before the match, Sent and not paid, which is
    // the state the undo below has to bring back.
    QCOMPARE(matched.invoicePreviousStatus, std::optional(u"Sent"_s));
    QCOMPARE(matched.invoicePreviousPaidAt, std::nullopt);
    // The line is the invoice's payment: no income of its own.
    QCOMPARE(matched.incomeKind, std::nullopt);
    QJsonObject invoice = m_fixture.rows(u"invoices"_s).first().toObject();
    QCOMPARE(invoice.value(u"status"_s).toString(), u"Paid"_s);
    // The invoice counts as paid on the day of the bank line, not on the day given by the store's
    // clock, which is 2026-01-01.
    QVERIFY(invoice.value(u"paid_at"_s).toString().startsWith(u"2025-01-04"_s));

    // Other income and ignore.
    QVERIFY(
        QCoro::waitFor(store.reconcile(lineByKey(store, interestKey)->id,
                                       u"other_business_income"_s, std::nullopt, std::nullopt)));
    QCOMPARE(lineByKey(store, interestKey)->incomeKind, std::optional(u"other_business_income"_s));
    QVERIFY(QCoro::waitFor(
        store.reconcile(lineByKey(store, tescoKey)->id, u"ignore"_s, std::nullopt, std::nullopt)));
    QCOMPARE(lineByKey(store, tescoKey)->status, BankTransaction::Status::ignored);
    QCOMPARE(store.pendingCount(), 0);
    QCOMPARE(store.handled().size(), 4);

    // A handled line cannot be reconciled again, nor a pending one undone.
    QVERIFY(!QCoro::waitFor(store.reconcile(filed.id, u"expense"_s, u"Travel"_s, std::nullopt)));
    QCOMPARE(store.errorMessage(),
             std::optional(u"That transaction could not be reconciled. Nothing was changed."_s));
    QCOMPARE(m_fixture.rows(u"expenses"_s).size(), 1);

    // Undo puts each back and reverses what the server did.
    QVERIFY(QCoro::waitFor(store.undoReconciliation(filed.id)));
    // The message of the refused reconcile above is gone after an action that succeeds.
    QCOMPARE(store.errorMessage(), std::nullopt);
    QCOMPARE(lineByKey(store, uberKey)->status, BankTransaction::Status::pending);
    QCOMPARE(lineByKey(store, uberKey)->expenseID, std::nullopt);
    // The expense is still in the table, marked with a deletion time instead of being removed.
    QVERIFY(!m_fixture.rows(u"expenses"_s).first().toObject().value(u"deleted_at"_s).isNull());
    QVERIFY(QCoro::waitFor(store.undoReconciliation(matched.id)));
    invoice = m_fixture.rows(u"invoices"_s).first().toObject();
    QCOMPARE(invoice.value(u"status"_s).toString(), u"Sent"_s);
    QCOMPARE(invoice.value(u"paid_at"_s), QJsonValue(QJsonValue::Null));
    QCOMPARE(lineByKey(store, invoiceKey)->invoiceID, std::nullopt);
    QVERIFY(QCoro::waitFor(store.undoReconciliation(lineByKey(store, tescoKey)->id)));
    // Three of the four lines are pending again; the interest line was not undone and stays
    // handled.
    QCOMPARE(store.pendingCount(), 3);
    QVERIFY(!QCoro::waitFor(store.undoReconciliation(filed.id)));
    QCOMPARE(store.errorMessage(),
             std::optional(u"That reconciliation could not be undone. Nothing was changed."_s));

    // The same statement again adds nothing, whatever state its lines are in.
    QCoro::waitFor(store.importCSV(u"Date,Counter Party,Reference,Amount (GBP)\n"
                                   u"03/01/2025,Uber,UBER TRIP,-12.40\n"
                                   u"04/01/2025,Northgate Studio,INV 007,800.00\n"
                                   u"05/01/2025,,Interest,1.20\n"
                                   u"06/01/2025,Tesco,Groceries,-30.00\n"_s));
    // In the summary, handled means already stored: three of these four lines are pending at this
    // point.
    QCOMPARE(store.lastImportSummary(),
             std::optional(u"Nothing new — all 4 transactions were already handled"_s));
    QCOMPARE(store.transactions().size(), 4);
}

// Covers a double click on one line. The busy mark has to be set before the first request is
// awaited, or the second call could get through and file the expense twice.
void TestBankFeedStore::secondClickActsOnce()
{
    BankFeedStore store(m_clock, bankZone());
    store.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.importCSV(u"Date,Description,Amount\n05/01/2025,ADOBE,-19.97\n"_s));
    const QUuid id = store.transactions().first().id;

    // The task is kept and not awaited yet. A QCoro task starts running when it is called, so the
    // line is already busy when control comes back here.
    QCoro::Task<bool> first =
        store.reconcile(id, u"expense"_s, u"Software & Subscriptions"_s, std::nullopt);
    QVERIFY(store.isBusy(id));
    // The second click while the first is on its way is refused without a word.
    QVERIFY(!QCoro::waitFor(
        store.reconcile(id, u"expense"_s, u"Software & Subscriptions"_s, std::nullopt)));
    QCOMPARE(store.errorMessage(), std::nullopt);
    QVERIFY(QCoro::waitFor(std::move(first)));
    QVERIFY(!store.isBusy(id));
    QCOMPARE(m_fixture.rows(u"expenses"_s).size(), 1);
    // One expense would also be found if the server had refused a second call; counting the
    // requests shows that no second call was sent.
    QCOMPARE(m_fixture.sent("POST", "rpc/reconcile_bank_transaction").size(), 1);
}

void TestBankFeedStore::othersLinesAreOutOfReach()
{
    BankFeedStore alice(m_clock, bankZone());
    alice.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(alice.importCSV(u"Date,Description,Amount\n05/01/2025,ADOBE,-19.97\n"_s));
    const QUuid line = alice.transactions().first().id;

    // Signs in a second account, which takes over the fixture's user and the client's token. From
    // here only the line's id is left of the first account's store.
    const QUuid bobId = m_fixture.signIn();
    BankFeedStore bob(m_clock, bankZone());
    bob.configure(bobId);
    QCoro::waitFor(bob.loadFromCloud());
    QVERIFY(bob.transactions().isEmpty());
    QVERIFY(!QCoro::waitFor(bob.reconcile(line, u"ignore"_s, std::nullopt, std::nullopt)));
    // The same statement is Bob's own to import: keys are unique per user only.
    QCoro::waitFor(bob.importCSV(u"Date,Description,Amount\n05/01/2025,ADOBE,-19.97\n"_s));
    QCOMPARE(bob.lastImportSummary(), std::optional(u"Imported 1 transaction"_s));
    // Bob now has a line with the same key, but it has an id of its own, so the first account's id
    // still gets him nothing.
    QVERIFY(!QCoro::waitFor(bob.undoReconciliation(line)));
}

void TestBankFeedStore::reconcileFailures()
{
    BankFeedStore store(m_clock, bankZone());
    store.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.importCSV(u"Date,Description,Amount\n05/01/2025,ADOBE,-19.97\n"_s));
    const QUuid id = store.transactions().first().id;

    // With the proxy dropping, the call returns false and the line stays pending, so the user can
    // try again.
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::drop);
    QVERIFY(!QCoro::waitFor(store.reconcile(id, u"ignore"_s, std::nullopt, std::nullopt)));
    QCOMPARE(store.errorMessage(),
             std::optional(u"That transaction could not be reconciled. Nothing was changed."_s));
    QCOMPARE(store.pendingCount(), 1);
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::forward);

    // The procedure runs, the reload after it is cut off: true, with the load message.
    connect(&store, &BankFeedStore::lineChanged, this, [&] {
        if (!store.isBusy(id))
            m_fixture.backend.proxy->setMode(FaultProxy::Mode::drop);
    });
    // The result says whether the action was carried out, not whether the list is up to date.
    // Returning false here would invite the user to repeat something the server has already done.
    QVERIFY(QCoro::waitFor(store.reconcile(id, u"ignore"_s, std::nullopt, std::nullopt)));
    QCOMPARE(store.errorMessage(),
             std::optional(u"Couldn't load your statement — check your connection."_s));
    QCOMPARE(store.pendingCount(), 1); // the list waits for a reload that works
}

// pending sorts by day with the newest first. Lines of one day must keep the order they have in
// transactions, or they could change places from one view to the next.
void TestBankFeedStore::sameDayLinesKeepBackendOrder()
{
    BankFeedStore store(m_clock, bankZone());
    store.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.importCSV(u"Date,Description,Amount\n05/01/2025,First,-1\n"
                                   u"06/01/2025,Later,-1\n05/01/2025,Second,-2\n"
                                   u"05/01/2025,Third,-3\n"_s));
    QStringList backendOrder;
    // The order within a day is taken from the store's list and not written down here, because it
    // need not be the order of the statement. The newest day is left out, which removes Later and
    // keeps the three lines of 5 January.
    for (const BankTransaction& t : store.transactions()) {
        if (t.date != store.pending().first().date)
            backendOrder << t.descriptionText;
    }
    QStringList pendingOrder;
    for (const BankTransaction& t : store.pending())
        pendingOrder << t.descriptionText;
    QCOMPARE(pendingOrder.first(), u"Later"_s);
    QCOMPARE(pendingOrder.mid(1), backendOrder);
}

void TestBankFeedStore::everyWaitingLineIsLoaded_data()
{
    QTest::addColumn<int>("cap"); // the server's rows per read; 0: none
    QTest::newRow("no cap") << 0;
    // The two caps lie on either side of the 1000 rows the store asks for. A server capped at 999
    // returns a page that is short although more rows follow, so a short page must not be taken
    // for the last one.
    QTest::newRow("capped at 999") << 999;
    QTest::newRow("capped at 1,001") << 1001;
}

void TestBankFeedStore::everyWaitingLineIsLoaded()
{
    QFETCH(int, cap);
    BankFeedStore store(m_clock, bankZone());
    store.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.importCSV(bankStatement(2500)));
    // The newest lines are handled: the waiting ones are all older than one page of rows.
    QCOMPARE(m_fixture.patchRows(u"bank_transactions"_s, u"date=gte.2025-05-01"_s,
                                 {{u"status"_s, u"ignored"_s}}),
             204);
    const QJsonArray all = m_fixture.rows(u"bank_transactions"_s, u"select=id,status,date"_s);
    QCOMPARE(all.size(), 2500);
    int waiting = 0;
    QString oldestDay = u"9999"_s;
    for (const QJsonValue& row : all) {
        waiting += row[u"status"].toString() == u"pending";
        // ISO days sort as text in date order, and the starting value 9999 is greater than any of
        // them.
        oldestDay = std::min(oldestDay, row[u"date"].toString());
    }
    // Checks that the data still makes the case: if the page size grew past the number of handled
    // lines, the test would pass without proving anything.
    QVERIFY(waiting > 0 && 2500 - waiting > SupabaseManager::rowsPerPage);

    if (cap > 0) {
        m_fixture.backend.server.setOptions({u"--max-rows"_s, QString::number(cap)});
        QVERIFY(m_fixture.backend.server.restart());
    }
    // Runs on every way out after this point, including a failed check, so that the cap does not
    // reach the tests that follow on the same server.
    const auto uncapped = qScopeGuard([this, cap] {
        if (cap > 0) {
            m_fixture.backend.server.setOptions({});
            QVERIFY(m_fixture.backend.server.restart());
        }
    });
    m_fixture.backend.proxy->clearRequests();
    QCoro::waitFor(store.loadFromCloud());
    QCOMPARE(store.errorMessage(), std::nullopt);
    QCOMPARE(store.transactions().size(), 2500);
    QCOMPARE(store.pendingCount(), waiting);
    QCOMPARE(store.pending().size(), waiting);
    QCOMPARE(BankFeedStore::dayText(store.pending().last().date, bankZone()), oldestDay);
    // Pages that overlapped could repeat some lines and miss others while the total stayed 2500.
    // Counting distinct ids rules that out.
    QSet<QUuid> ids;
    for (const BankTransaction& t : store.transactions())
        ids.insert(t.id);
    QCOMPARE(ids.size(), 2500);
    // Read in pages to the count the server gave, whatever its cap. A request the network
    // layer sent again on a connection the restarted server had closed is one page still.
    const QList<FaultProxy::Request> reads = m_fixture.sent("GET", "bank_transactions");
    QSet<QByteArray> pages;
    for (const FaultProxy::Request& r : reads) {
        QVERIFY2(r.target.contains("limit=1000"), r.target.constData());
        QCOMPARE(r.values("Prefer"), QList<QByteArray>{"count=exact"});
        pages.insert(r.target);
    }
    // Without a cap the pages hold 1000, 1000 and 500 rows; capped at 999 they hold 999, 999 and
    // 502. Either way three requests are enough.
    QCOMPARE(pages.size(), qsizetype(3));
}

// An action replaces one line in the list instead of loading the whole list again. The test
// therefore checks the requests sent as well as the result, which has to be the same as after a
// full load.
void TestBankFeedStore::anActionReadsOnlyItsLineAgain()
{
    // Years of lines: more than one page of them.
    BankFeedStore store(m_clock, bankZone());
    store.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.importCSV(bankStatement(1500)));
    QCOMPARE(store.transactions().size(), 1500);
    const QList<BankTransaction> before = store.transactions();
    // A copy from the middle of the list, so a line put back at the start or the end would be
    // noticed.
    const BankTransaction acted = before.at(700);

    m_fixture.backend.proxy->clearRequests();
    QVERIFY(QCoro::waitFor(store.reconcile(acted.id, u"ignore"_s, std::nullopt, std::nullopt)));
    // One read, of that line alone, where the whole list took two pages.
    const QList<FaultProxy::Request> reads = m_fixture.sent("GET", "bank_transactions");
    QCOMPARE(reads.size(), 1);
    QVERIFY2(reads.first().target.contains("id=eq."), reads.first().target.constData());
    // The line as the server now holds it, in its place; every other line as it was.
    QCOMPARE(store.transactions().size(), 1500);
    QCOMPARE(store.pendingCount(), 1499);
    const BankTransaction now = store.transactions().at(700);
    QCOMPARE(now.id, acted.id);
    QCOMPARE(now.status, BankTransaction::Status::ignored);
    QCOMPARE(now.outcome, std::optional(u"Ignored"_s));
    // Goes through the lines one by one, so that a failure points to a single line and index 700,
    // the one meant to change, can be left out.
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (i != 700)
            QCOMPARE(store.transactions().at(i), before.at(i));
    }
    // The same list as a fresh load reads.
    BankFeedStore fresh(m_clock, bankZone());
    fresh.configure(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(fresh.loadFromCloud());
    // Replacing a single line could let the list drift from the server in order or content; a
    // store that loads everything anew shows that it has not.
    QCOMPARE(fresh.transactions(), store.transactions());

    // Undone, the same way.
    m_fixture.backend.proxy->clearRequests();
    QVERIFY(QCoro::waitFor(store.undoReconciliation(acted.id)));
    QCOMPARE(m_fixture.sent("GET", "bank_transactions").size(), 1);
    // Compares the whole line with the copy from before the action, so the outcome text and
    // anything else the action filled in must be gone too, not only the status.
    QCOMPARE(store.transactions().at(700), acted);
    QCOMPARE(store.pendingCount(), 1500);
}

WORKLOOM_TEST_GUILESS_MAIN(TestBankFeedStore)
#include "tst_bankfeedstore.moc"
