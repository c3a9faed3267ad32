// Black-box tests of workloom-server's remote procedures, app tables and edge functions.
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace ServerTest;

// Drives a running test server over HTTP and checks status codes, error codes and the rows that
// can be read back afterwards. One server process serves the whole run: initTestCase starts it and
// signs up two shared users, and the slots then run in declaration order. Alice's invoices pile up
// from slot to slot, so the first numbering test, which expects an exact count, has to stay ahead
// of the others that create invoices for her. Later tests compare against a count taken
// beforehand, filter by a fresh id, or sign up a user of their own. One test also stops the
// server, edits its SQLite file directly and restarts it.
class TstServerRpc final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void createInvoiceNumbersOnTheServer();
    void invoiceNumbersRunForward_data();
    void invoiceNumbersRunForward();
    void createInvoiceRefusals_data();
    void createInvoiceRefusals();
    void largeArgumentsAreWrittenWhole_data();
    void largeArgumentsAreWrittenWhole();
    void recurringGenerationIsCompareAndSet();
    void invoiceMatchIsThePaymentNotIncome();
    void paidInvoiceMatchOnlyTiesTheLine();
    void appOpenAndDiagnosticsTables();
    void deleteAccountRemovesEverything();
    void deletedUsersWriteNothing_data();
    void deletedUsersWriteNothing();
    void functionGateway();
    void invoiceNumbersStopAtTheLargest();

private:
    TestReply rpc(const QString& name, const QJsonObject& args, const QString& token);
    QJsonObject invoiceArgs(const QString& id, int number) const;

    TestServer m_server;
    // Signed up once and shared by the slots, so rows stored for Alice stay there for later tests.
    // A new test that needs an exact count or a known next number should sign up its own user.
    TestUser m_alice;
    TestUser m_bob;
};

// Qt Test runs this before the other slots and runs none of them if it fails. The check on both
// sign-ups therefore guards the dereferences below as well as every later use of the two tokens.
void TstServerRpc::initTestCase()
{
    QVERIFY(m_server.start());
    auto alice = m_server.signUp(u"alice@example.com"_s, u"alice-pass"_s);
    auto bob = m_server.signUp(u"bob@example.com"_s, u"bob-pass"_s);
    QVERIFY(alice && bob);
    m_alice = *alice;
    m_bob = *bob;
}

// Posts the arguments as one JSON object to the procedure's path, with the given user's token. The
// last argument asks for the resulting rows in the reply, which is where the tests read the
// invoice number from. An empty token makes the call anonymous, as createInvoiceRefusals does.
TestReply TstServerRpc::rpc(const QString& name, const QJsonObject& args, const QString& token)
{
    return rest(m_server, "POST", u"rpc/"_s + name, token, json(args), "return=representation");
}

// Builds a complete argument set the procedure accepts. Tests change, drop or add single arguments
// from here, so a refusal can be put down to that one change. The number is only a request: the
// server may answer with another. The line item gets a new id on each call, so two calls never
// share one.
QJsonObject TstServerRpc::invoiceArgs(const QString& id, int number) const
{
    return QJsonObject{{u"p_invoice_id"_s, id},
                       {u"p_requested_invoice_number"_s, number},
                       {u"p_client_name"_s, u"Acme"_s},
                       {u"p_line_items"_s, QJsonArray{QJsonObject{{u"id"_s, newId()},
                                                                  {u"description"_s, u"Work"_s},
                                                                  {u"amount"_s, 250}}}},
                       {u"p_status"_s, u"Draft"_s},
                       {u"p_date"_s, u"2025-03-01T10:15:30Z"_s},
                       {u"p_payment_terms"_s, u"Net 30"_s}};
}

// Follows one user's numbers through a fixed sequence: 42 is free and granted, 42 again gives 43,
// the first invoice repeated keeps 42, and a request for 0 gives 1. That leaves three invoices,
// and the steps depend on each other, so an extra create in between would shift the expected
// values.
void TstServerRpc::createInvoiceNumbersOnTheServer()
{
    QJsonObject settings{{u"user_id"_s, m_alice.userId},
                         {u"currency"_s, u"GBP (£)"_s},
                         {u"next_invoice_number"_s, 1}};
    // Merging on user_id makes this an upsert, so it works whether or not Alice already has a
    // settings row. The counter has to start at a known 1 for the check on 44 at the end to mean
    // anything.
    QCOMPARE(rest(m_server, "POST", u"user_settings?on_conflict=user_id"_s, m_alice.accessToken,
                  json(settings), "resolution=merge-duplicates")
                 .status,
             201);
    // The procedure answers with an array of rows, so the number is read from its first element.
    // An error reply has no such field and reads as 0, which none of the expected numbers equals.
    auto number = [](const TestReply& r) {
        return array(r).at(0).toObject().value(u"invoice_number"_s).toInt();
    };
    const QString first = newId();
    TestReply r = rpc(u"create_workloom_invoice"_s, invoiceArgs(first, 42), m_alice.accessToken);
    QCOMPARE(r.status, 200);
    QCOMPARE(number(r), 42);
    const QJsonObject row = array(r).at(0).toObject();
    // The id goes out as newId() wrote it and comes back in lower case, so ids from a reply have
    // to be compared with their case evened out.
    QCOMPARE(row.value(u"id"_s).toString(), first.toLower());
    QVERIFY(row.value(u"line_items"_s).isArray());
    QVERIFY(!row.value(u"updated_at"_s).toString().isEmpty());
    // Taken: the next free number. The same invoice again: the number it already has.
    QCOMPARE(
        number(rpc(u"create_workloom_invoice"_s, invoiceArgs(newId(), 42), m_alice.accessToken)),
        43);
    // The repeated call asks for 7, which is free, and still gets 42: the invoice id decides
    // before the requested number does. A client that retries after a lost reply therefore gets no
    // second invoice.
    QCOMPARE(number(rpc(u"create_workloom_invoice"_s, invoiceArgs(first, 7), m_alice.accessToken)),
             42);
    // The counter has already moved past 43 here, yet the result is 1, the lowest number. The
    // request decides, not the counter.
    QCOMPARE(
        number(rpc(u"create_workloom_invoice"_s, invoiceArgs(newId(), 0), m_alice.accessToken)), 1);
    // Numbers are per user.
    QCOMPARE(number(rpc(u"create_workloom_invoice"_s, invoiceArgs(newId(), 42), m_bob.accessToken)),
             42);
    // Bob cannot read or take over Alice's invoice through the procedure.
    r = rpc(u"create_workloom_invoice"_s, invoiceArgs(first, 42), m_bob.accessToken);
    // The id belongs to a row Bob does not own, so the call ends in a conflict. The body check
    // below makes sure the refusal does not carry Alice's row back to him.
    QCOMPARE(r.status, 409);
    QVERIFY(!r.body.contains("\"invoice_number\""));
    const QJsonObject stored =
        array(rest(m_server, "GET", u"user_settings?select=*"_s, m_alice.accessToken))
            .at(0)
            .toObject();
    // 44 is one past the highest number granted, 43. The later grant of number 1 did not pull the
    // counter back.
    QCOMPARE(stored.value(u"next_invoice_number"_s).toInt(), 44);
    QCOMPARE(stored.value(u"display_name"_s).toString(),
             QString()); // required columns are never null
    // The three are numbers 42, 43 and 1. The repeated call for the first invoice and Bob's
    // refused call added none.
    QCOMPARE(array(rest(m_server, "GET", u"invoices?select=id"_s, m_alice.accessToken)).size(), 3);
}

// A negative entry in "taken" stands for an invoice that is created under its absolute number and
// then marked deleted. The rule behind the expected values: a free number is granted as asked, a
// taken one gives the highest number plus one, without filling gaps.
void TstServerRpc::invoiceNumbersRunForward_data()
{
    QTest::addColumn<QList<int>>("taken");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    QTest::newRow("free number") << QList<int>{42, 43, 60} << 50 << 50;
    // 44 is free but is not used: the answer is the highest, 60, plus one. Searching upwards from
    // the requested number would give 44 and fail here.
    QTest::newRow("taken, gap after it") << QList<int>{42, 43, 60} << 42 << 61;
    QTest::newRow("taken, highest") << QList<int>{42, 43, 60} << 60 << 61;
    // The maximum has to be taken over numbers, not text: compared as text, "2" would rank above
    // "100", and the answer would not be 101.
    QTest::newRow("taken, after #100") << QList<int>{1, 2, 12, 100} << 12 << 101;
    QTest::newRow("deleted invoices count")
        << QList<int>{5, -9} << 5 << 10; // -9: number 9, deleted
    QTest::newRow("none yet") << QList<int>{} << 1 << 1;
}

// Creates the invoices listed in the row, deletes the ones marked negative, then asks for one more
// number and compares the answer with the expected one.
void TstServerRpc::invoiceNumbersRunForward()
{
    QFETCH(QList<int>, taken);
    QFETCH(int, requested);
    QFETCH(int, expected);
    // Each row gets its own user, since numbers are counted per user and earlier rows would
    // otherwise take part in the result. The fresh id keeps the address unique across rows.
    auto user =
        m_server.signUp(u"numbers-%1@example.com"_s.arg(newId().toLower()), u"numbers-pass"_s);
    QVERIFY(user);
    // The setup is checked as it goes: each listed number has to be granted exactly as asked, so a
    // row may not name the same number twice.
    for (int n : taken) {
        const QString id = newId();
        QCOMPARE(array(rpc(u"create_workloom_invoice"_s, invoiceArgs(id, std::abs(n)),
                           user->accessToken))
                     .at(0)
                     .toObject()
                     .value(u"invoice_number"_s)
                     .toInt(),
                 std::abs(n));
        // Deletion here means setting deleted_at; the row itself stays. That is why number 9 still
        // counts, and a request for the taken 5 gives 10 rather than 6.
        if (n < 0)
            QCOMPARE(rest(m_server, "PATCH", u"invoices?id=eq."_s + id, user->accessToken,
                          json(QJsonObject{{u"deleted_at"_s, u"2025-03-02T10:00:00Z"_s}}))
                         .status,
                     204);
    }
    const TestReply r =
        rpc(u"create_workloom_invoice"_s, invoiceArgs(newId(), requested), user->accessToken);
    QCOMPARE(r.status, 200);
    QCOMPARE(array(r).at(0).toObject().value(u"invoice_number"_s).toInt(), expected);
}

// Each row differs from an accepted call in one way: another procedure name, one argument left
// out, one changed or added, or no token. The status then tells two stages apart: 404 when name
// and argument names match no procedure, 400 when the procedure was found but a value is
// unacceptable.
void TstServerRpc::createInvoiceRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("drop"); // argument left out
    QTest::addColumn<QString>("key");  // argument changed
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("unknown procedure") << u"drop_everything"_s << QString() << QString()
                                       << QJsonValue() << false << 404 << u"PGRST202"_s;
    QTest::newRow("missing argument") << u"create_workloom_invoice"_s << u"p_status"_s << QString()
                                      << QJsonValue() << false << 404 << u"PGRST202"_s;
    QTest::newRow("unknown argument") << u"create_workloom_invoice"_s << QString() << u"p_sql"_s
                                      << QJsonValue(u"x"_s) << false << 404 << u"PGRST202"_s;
    // The value is not a valid id, so it is turned down as malformed input (22P02) before anything
    // is stored; the SQL text inside it is never more than a value.
    QTest::newRow("bad id") << u"create_workloom_invoice"_s << QString() << u"p_invoice_id"_s
                            << QJsonValue(u"1; DROP TABLE invoices"_s) << false << 400
                            << u"22P02"_s;
    // The value is a proper JSON array, but its elements are numbers instead of line item objects.
    // It passes as JSON and fails the procedure's own check, hence P0001, the code of a raised
    // exception, rather than 22P02.
    QTest::newRow("bad lines") << u"create_workloom_invoice"_s << QString() << u"p_line_items"_s
                               << QJsonValue(QJsonArray{1, 2}) << false << 400 << u"P0001"_s;
    QTest::newRow("bad date") << u"create_workloom_invoice"_s << QString() << u"p_date"_s
                              << QJsonValue(u"yesterday"_s) << false << 400 << u"22P02"_s;
    // 42501 is PostgreSQL's code for insufficient privilege. The arguments are complete, so only
    // the absent token can cause the refusal.
    QTest::newRow("anonymous") << u"create_workloom_invoice"_s << QString() << QString()
                               << QJsonValue() << true << 401 << u"42501"_s;
}

void TstServerRpc::createInvoiceRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, drop);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, anonymous);
    QFETCH(int, status);
    QFETCH(QString, code);
    // The id is new and number 900 is not in use, so neither a repeated invoice nor a taken number
    // can influence the outcome.
    QJsonObject args = invoiceArgs(newId(), 900);
    // Rows that drop nothing pass a null name, which matches no argument, so the set stays whole.
    args.remove(drop);
    if (!key.isEmpty())
        args.insert(key, value);
    // Counted before the call because earlier tests have left invoices for Alice. The same count
    // afterwards shows that the refusal stored nothing, whatever the reply says.
    const int before =
        int(array(rest(m_server, "GET", u"invoices?select=id"_s, m_alice.accessToken)).size());
    const TestReply r = rpc(name, args, anonymous ? QString() : m_alice.accessToken);
    QCOMPARE(r.status, status);
    QCOMPARE(object(r).value(u"code"_s).toString(), code);
    QCOMPARE(array(rest(m_server, "GET", u"invoices?select=id"_s, m_alice.accessToken)).size(),
             before);
}

// A procedure's statements are fixed: arguments of any size the body allows are bound values,
// and a refusal leaves nothing behind.
void TstServerRpc::largeArgumentsAreWrittenWhole_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("lastBad"); // the last line item lacks its amount
    QTest::addColumn<int>("nameBytes");
    QTest::addColumn<int>("extraArguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("40,000 line items") << 40000 << false << 4 << 0 << 200 << QString();
    // Only item 39,999, counted from 0, is bad. A server that stored items as it checked them
    // would already have written the rest by then, so this row shows that the whole call succeeds
    // or fails together.
    QTest::newRow("40,000 line items, the last bad")
        << 40000 << true << 4 << 0 << 400 << u"P0001"_s;
    QTest::newRow("a client name of 8 MB")
        << 1 << false << 8 * 1024 * 1024 << 0 << 200 << QString();
    QTest::newRow("5,000 unknown arguments") << 1 << false << 4 << 5000 << 404 << u"PGRST202"_s;
}

// Builds arguments of the size the row asks for, calls the procedure once and reads the invoice
// back by its id. An accepted call has to return every item and the full name; a refused one has
// to leave no row under that id.
void TstServerRpc::largeArgumentsAreWrittenWhole()
{
    QFETCH(int, lines);
    QFETCH(bool, lastBad);
    QFETCH(int, nameBytes);
    QFETCH(int, extraArguments);
    QFETCH(int, status);
    QFETCH(QString, code);
    const QString id = newId();
    // More than one row asks for number 5000, so a later one may be given a higher number. This
    // test does not look at the number and finds its invoice by id.
    QJsonObject args = invoiceArgs(id, 5000);
    QJsonArray items;
    for (int i = 0; i < lines; ++i) {
        QJsonObject item{{u"id"_s, newId()}, {u"description"_s, u"Line"_s}, {u"amount"_s, i}};
        if (lastBad && i == lines - 1)
            item.remove(u"amount"_s);
        items.append(item);
    }
    args[u"p_line_items"_s] = items;
    // The letter n takes one byte in UTF-8 and one QChar in the string, so the size compared at
    // the end equals the byte count, 8,388,608 for the 8 MB row.
    args[u"p_client_name"_s] = QString(nameBytes, u'n');
    for (int i = 0; i < extraArguments; ++i)
        args[u"p_extra_"_s + QString::number(i)] = i;
    const TestReply r = rpc(u"create_workloom_invoice"_s, args, m_alice.accessToken);
    // A plain comparison would show only the two statuses. This prints the start of the reply too,
    // cut to 300 bytes because a successful reply can hold 40,000 items.
    QVERIFY2(r.status == status, r.body.left(300).constData());
    const QJsonArray stored =
        array(rest(m_server, "GET", u"invoices?select=client_name,line_items&id=eq."_s + id,
                   m_alice.accessToken));
    if (!code.isEmpty()) {
        QCOMPARE(object(r).value(u"code"_s).toString(), code);
        QCOMPARE(stored.size(), 0);
        return;
    }
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).toObject().value(u"client_name"_s).toString().size(), nameBytes);
    QCOMPARE(stored.at(0).toObject().value(u"line_items"_s).toArray().size(), lines);
}

// The caller names the date it believes is due and the date to move on to. The server creates an
// invoice only while the stored date still equals the expected one, so two devices handling the
// same period end up with one invoice. A call that does not apply is not an error: it answers with
// an empty list.
void TstServerRpc::recurringGenerationIsCompareAndSet()
{
    const QString id = newId();
    // The template's line items are sent as JSON text inside a string, not as an array. The
    // generated invoice returns them as a real array, which the check on the amount relies on.
    const QString lines = QString::fromUtf8(json(QJsonArray{
        QJsonObject{{u"id"_s, newId()}, {u"description"_s, u"Retainer"_s}, {u"amount"_s, 900}}}));
    QJsonObject tmpl{{u"id"_s, id},
                     {u"user_id"_s, m_alice.userId},
                     {u"client_name"_s, u"Acme"_s},
                     {u"line_items"_s, lines},
                     {u"payment_terms"_s, u"Net 30"_s},
                     {u"frequency"_s, u"Monthly"_s},
                     {u"next_generate_date"_s, u"2025-03-01T09:00:00Z"_s},
                     {u"is_active"_s, true},
                     {u"auto_send"_s, true},
                     {u"updated_at"_s, u"2025-03-01T09:00:00Z"_s}};
    QCOMPARE(
        rest(m_server, "POST", u"recurring_invoices"_s, m_alice.accessToken, json(tmpl)).status,
        201);
    const QJsonObject args{{u"p_template_id"_s, id},
                           {u"p_expected_next_generate_date"_s, u"2025-03-01T09:00:00Z"_s},
                           {u"p_new_next_generate_date"_s, u"2025-04-01T09:00:00Z"_s}};
    // Another user naming the template creates nothing.
    QCOMPARE(rpc(u"generate_recurring_invoice"_s, args, m_bob.accessToken).body, QByteArray("[]"));
    TestReply r = rpc(u"generate_recurring_invoice"_s, args, m_alice.accessToken);
    QCOMPARE(r.status, 200);
    QCOMPARE(array(r).size(), 1);
    const QJsonObject invoice = array(r).at(0).toObject();
    // The template has auto_send set, and the invoice comes out as "Sent" straight away.
    QCOMPARE(invoice.value(u"status"_s).toString(), u"Sent"_s);
    QCOMPARE(invoice.value(u"client_name"_s).toString(), u"Acme"_s);
    const QJsonObject line = invoice.value(u"line_items"_s).toArray().at(0).toObject();
    QCOMPARE(line.value(u"amount"_s).toDouble(), 900.0);
    QVERIFY(!invoice.value(u"due_date"_s).toString().isEmpty());
    // The exact number depends on what earlier tests created for Alice, so only its being a valid
    // number is checked.
    QVERIFY(invoice.value(u"invoice_number"_s).toInt() >= 1);
    // The period is taken: the same expected date gets no second invoice.
    QCOMPARE(rpc(u"generate_recurring_invoice"_s, args, m_alice.accessToken).body,
             QByteArray("[]"));
    const QJsonObject moved =
        array(rest(m_server, "GET", u"recurring_invoices?select=*&id=eq."_s + id,
                   m_alice.accessToken))
            .at(0)
            .toObject();
    // The date was sent with a trailing Z and is read back with an offset of +00:00. It is the
    // same instant, but a text comparison has to use the server's form.
    QCOMPARE(moved.value(u"next_generate_date"_s).toString(), u"2025-04-01T09:00:00+00:00"_s);
    QCOMPARE(moved.value(u"last_generated_date"_s).toString(), invoice.value(u"date"_s).toString());
    // A paused template generates nothing.
    QCOMPARE(rest(m_server, "PATCH", u"recurring_invoices?id=eq."_s + id, m_alice.accessToken,
                  json(QJsonObject{{u"is_active"_s, false}}))
                 .status,
             204);
    // The expected date is now the stored April date, so the comparison would succeed. That leaves
    // the paused flag as the reason for the empty answer; with the old March date this check would
    // pass for the wrong reason.
    QJsonObject next = args;
    next[u"p_expected_next_generate_date"_s] = u"2025-04-01T09:00:00Z"_s;
    QCOMPARE(rpc(u"generate_recurring_invoice"_s, next, m_alice.accessToken).body,
             QByteArray("[]"));
}

// A line matched to an invoice pays it: the invoice counts as income, the line books none of
// its own. Lines an earlier release booked as turnover are mended once when the server starts.
void TstServerRpc::invoiceMatchIsThePaymentNotIncome()
{
    const std::optional<TestUser> dana = m_server.signUp(u"dana@example.com"_s, u"dana-pass"_s);
    QVERIFY(dana);
    const QString token = dana->accessToken;
    const QString invoiceId = newId();
    QCOMPARE(rest(m_server, "POST", u"invoices"_s, token,
                  json(QJsonObject{
                      {u"id"_s, invoiceId},
                      {u"user_id"_s, dana->userId},
                      {u"invoice_number"_s, 2},
                      {u"client_name"_s, u"Northgate Studio"_s},
                      {u"line_items"_s, QJsonArray{QJsonObject{{u"id"_s, newId()},
                                                               {u"description"_s, u"Design"_s},
                                                               {u"amount"_s, 2400}}}},
                      {u"status"_s, u"Sent"_s},
                      {u"date"_s, u"2026-02-02T10:00:00Z"_s},
                      {u"payment_terms"_s, u"Net 30"_s}}))
                 .status,
             201);
    const auto line = [&](const QString& key, double amount) {
        return QJsonObject{{u"user_id"_s, dana->userId},
                           {u"tx_key"_s, key},
                           {u"date"_s, u"2026-03-04"_s},
                           {u"description"_s, key},
                           {u"amount"_s, amount}};
    };
    QCOMPARE(rest(m_server, "POST", u"bank_transactions"_s, token,
                  json(QJsonArray{line(u"inv-002"_s, 2400), line(u"interest"_s, 1.2)}))
                 .status,
             201);
    // The lines are inserted without an id, so the server's own is looked up by tx_key. Taking the
    // first element needs the line to exist, which the checked insert above ensures.
    const auto lineId = [&](const QString& key) {
        return array(
                   rest(m_server, "GET", u"bank_transactions?select=id&tx_key=eq."_s + key, token))
            .first()
            .toObject()
            .value(u"id"_s)
            .toString();
    };
    const auto row = [&](const QString& key) {
        return array(rest(m_server, "GET",
                          u"bank_transactions?select=status,invoice_id,income_kind&tx_key=eq."_s
                              + key,
                          token))
            .first()
            .toObject();
    };
    const auto invoiceStatus = [&] {
        return array(rest(m_server, "GET", u"invoices?select=status&id=eq."_s + invoiceId, token))
            .first()
            .toObject()
            .value(u"status"_s)
            .toString();
    };
    const QString matchId = lineId(u"inv-002"_s);
    const QJsonObject match{{u"p_transaction_id"_s, matchId},
                            {u"p_action"_s, u"invoice"_s},
                            {u"p_invoice_id"_s, invoiceId}};
    QCOMPARE(rpc(u"reconcile_bank_transaction"_s, match, token).status, 200);
    QCOMPARE(rpc(u"reconcile_bank_transaction"_s,
                 QJsonObject{{u"p_transaction_id"_s, lineId(u"interest"_s)},
                             {u"p_action"_s, u"other_business_income"_s}},
                 token)
                 .status,
             200);
    QCOMPARE(invoiceStatus(), u"Paid"_s);
    QCOMPARE(row(u"inv-002"_s).value(u"status"_s).toString(), u"reconciled"_s);
    QCOMPARE(row(u"inv-002"_s).value(u"invoice_id"_s).toString().toUpper(), invoiceId);
    // An explicit null is required. A column left out of the reply would read as undefined, which
    // does not equal null, so the check would fail.
    QCOMPARE(row(u"inv-002"_s).value(u"income_kind"_s), QJsonValue(QJsonValue::Null));
    QCOMPARE(row(u"interest"_s).value(u"income_kind"_s).toString(), u"other_business_income"_s);

    // Undo puts both back: the line pending, the invoice unpaid.
    QCOMPARE(rpc(u"undo_bank_transaction"_s, QJsonObject{{u"p_transaction_id"_s, matchId}}, token)
                 .status,
             200);
    QCOMPARE(invoiceStatus(), u"Sent"_s);
    QCOMPARE(row(u"inv-002"_s).value(u"status"_s).toString(), u"pending"_s);
    // Matched a second time so that a matched line is there for the part below. It also shows that
    // undo left both sides in a state that can be matched again.
    QCOMPARE(rpc(u"reconcile_bank_transaction"_s, match, token).status, 200);

    // A data folder from before: the match booked as turnover, no mend applied yet.
    m_server.stop();
    {
        sqlite3* db = nullptr;
        const QByteArray file =
            QFile::encodeName(QDir(m_server.dataDir()).filePath(u"workloom.sqlite3"_s));
        QCOMPARE(sqlite3_open(file.constData(), &db), SQLITE_OK);
        // Only lines tied to an invoice are set to turnover, so the interest line keeps its kind.
        // Setting user_version, SQLite's integer for the application's own use, back to 0 makes
        // the server treat the file as one not yet mended.
        const char* old = "UPDATE bank_transactions SET income_kind = 'turnover' "
                          "WHERE invoice_id IS NOT NULL; PRAGMA user_version = 0;";
        const int rc = sqlite3_exec(db, old, nullptr, nullptr, nullptr);
        // Closed before the result is compared, since a failing QCOMPARE returns from the test at
        // once and would leave the database open.
        sqlite3_close(db);
        QCOMPARE(rc, SQLITE_OK);
    }
    QVERIFY(m_server.restart());
    // The mend clears only the income kind. The checks after it show that the match, the other
    // line and the invoice's payment came through the restart unchanged.
    QCOMPARE(row(u"inv-002"_s).value(u"income_kind"_s), QJsonValue(QJsonValue::Null));
    QCOMPARE(row(u"inv-002"_s).value(u"status"_s).toString(), u"reconciled"_s);
    QCOMPARE(row(u"interest"_s).value(u"income_kind"_s).toString(), u"other_business_income"_s);
    QCOMPARE(invoiceStatus(), u"Paid"_s);
}

// An invoice marked paid by hand: its bank line is tied to it, and neither the match nor its
// undo touches the invoice; a second line cannot be its payment too.
void TstServerRpc::paidInvoiceMatchOnlyTiesTheLine()
{
    const std::optional<TestUser> erin = m_server.signUp(u"erin@example.com"_s, u"erin-pass"_s);
    QVERIFY(erin);
    const QString token = erin->accessToken;
    const QString invoiceId = newId();
    QCOMPARE(rest(m_server, "POST", u"invoices"_s, token,
                  json(QJsonObject{
                      {u"id"_s, invoiceId},
                      {u"user_id"_s, erin->userId},
                      {u"invoice_number"_s, 6},
                      {u"client_name"_s, u"Oakwood Dental"_s},
                      {u"line_items"_s, QJsonArray{QJsonObject{{u"id"_s, newId()},
                                                               {u"description"_s, u"Homepage"_s},
                                                               {u"amount"_s, 296.37}}}},
                      {u"status"_s, u"Paid"_s},
                      {u"paid_at"_s, u"2026-03-02T15:30:00Z"_s},
                      {u"date"_s, u"2026-02-02T10:00:00Z"_s},
                      {u"payment_terms"_s, u"Net 30"_s},
                      {u"updated_at"_s, u"2026-03-02T15:30:00Z"_s}}))
                 .status,
             201);
    const auto line = [&](const QString& key) {
        return QJsonObject{{u"user_id"_s, erin->userId},
                           {u"tx_key"_s, key},
                           {u"date"_s, u"2026-03-04"_s},
                           {u"description"_s, key},
                           {u"amount"_s, 296.37}};
    };
    // Both lines carry the invoice's exact amount, 296.37, so the refusal of the second cannot
    // come from a difference in amount.
    QCOMPARE(rest(m_server, "POST", u"bank_transactions"_s, token,
                  json(QJsonArray{line(u"inv-006"_s), line(u"again"_s)}))
                 .status,
             201);
    const auto row = [&](const QString& key) {
        return array(rest(m_server, "GET",
                          u"bank_transactions?select=id,status,invoice_id,income_kind,"
                          "invoice_previous_status&tx_key=eq."_s
                              + key,
                          token))
            .first()
            .toObject();
    };
    const auto invoice = [&] {
        return array(rest(m_server, "GET",
                          u"invoices?select=status,paid_at,updated_at&id=eq."_s + invoiceId, token))
            .first()
            .toObject();
    };
    const QJsonObject before = invoice();
    // Looks up the line's id on each call, so a test step needs only its key. The action and the
    // invoice stay the same, which makes the line the only difference between the two matches.
    const auto match = [&](const QString& key) {
        return rpc(u"reconcile_bank_transaction"_s,
                   QJsonObject{{u"p_transaction_id"_s, row(key).value(u"id"_s)},
                               {u"p_action"_s, u"invoice"_s},
                               {u"p_invoice_id"_s, invoiceId}},
                   token);
    };

    QCOMPARE(match(u"inv-006"_s).status, 200);
    QCOMPARE(invoice(), before);
    QCOMPARE(row(u"inv-006"_s).value(u"status"_s).toString(), u"reconciled"_s);
    QCOMPARE(row(u"inv-006"_s).value(u"invoice_id"_s).toString().toUpper(), invoiceId);
    QCOMPARE(row(u"inv-006"_s).value(u"income_kind"_s), QJsonValue(QJsonValue::Null));
    // The status the invoice had before the match is kept on the bank line. Here it is "Paid", and
    // after the undo below the invoice is still paid, not reopened.
    QCOMPARE(row(u"inv-006"_s).value(u"invoice_previous_status"_s).toString(), u"Paid"_s);

    const TestReply second = match(u"again"_s);
    QCOMPARE(second.status, 400);
    QCOMPARE(row(u"again"_s).value(u"status"_s).toString(), u"pending"_s);

    QCOMPARE(rpc(u"undo_bank_transaction"_s,
                 QJsonObject{{u"p_transaction_id"_s, row(u"inv-006"_s).value(u"id"_s)}}, token)
                 .status,
             200);
    QCOMPARE(invoice(), before);
    QCOMPARE(row(u"inv-006"_s).value(u"status"_s).toString(), u"pending"_s);
    QCOMPARE(row(u"inv-006"_s).value(u"invoice_id"_s), QJsonValue(QJsonValue::Null));
}

// Covers the small tables the app writes in the background: app opens, issue reports and events.
// The app open calls use rest() directly, so no rows are asked for, and success is 204 without
// content.
void TstServerRpc::appOpenAndDiagnosticsTables()
{
    QCOMPARE(rest(m_server, "POST", u"rpc/record_own_app_open"_s, m_alice.accessToken,
                  json(QJsonObject{{u"p_platform"_s, u"macos"_s}}))
                 .status,
             204);
    QCOMPARE(rest(m_server, "POST", u"rpc/record_own_app_open"_s, QString(),
                  json(QJsonObject{{u"p_platform"_s, u"macos"_s}}))
                 .status,
             401);
    // The user id is sent in upper case and still has to be accepted as the token's owner, so ids
    // must not be matched by plain text comparison.
    const QJsonObject report{{u"user_id"_s, m_alice.userId.toUpper()},
                             {u"platform"_s, u"macos"_s},
                             {u"kind"_s, u"metrickit_diagnostic"_s},
                             {u"fingerprint"_s, u"0123456789abcdef01234567"_s},
                             {u"message"_s, u"MetricKit crashes=1 hangs=0 cpu=0 disk=0"_s}};
    QCOMPARE(
        rest(m_server, "POST", u"client_issue_reports"_s, m_alice.accessToken, json(report)).status,
        201);
    // The three events go out in one request, dated 1, 2 and 3 March. Read back newest first,
    // "Done 2" from 3 March has to lead.
    QJsonArray events;
    for (int i = 0; i < 3; ++i)
        events.append(QJsonObject{{u"id"_s, newId()},
                                  {u"user_id"_s, m_alice.userId},
                                  {u"type"_s, u"taskCompleted"_s},
                                  {u"title"_s, u"Done %1"_s.arg(i)},
                                  {u"timestamp"_s, u"2025-03-0%1T10:00:00Z"_s.arg(i + 1)}});
    QCOMPARE(rest(m_server, "POST", u"pulse_events"_s, m_alice.accessToken, json(events)).status,
             201);
    const QJsonArray read = array(rest(
        m_server, "GET", u"pulse_events?select=*&order=timestamp.desc"_s, m_alice.accessToken));
    QCOMPARE(read.size(), 3);
    QCOMPARE(read.at(0).toObject().value(u"title"_s).toString(), u"Done 2"_s);
    // The events were sent without an amount. isNull() is true for an explicit null but not for an
    // absent key, so the column has to appear in the row.
    QVERIFY(read.at(0).toObject().value(u"amount"_s).isNull());
}

// Gives a user a table row, an invoice and a stored file, deletes the account and then tries each
// way back in: the old access token, the password, the refresh token and a second deletion. The
// order matters, as the call with the wrong confirmation has to come while the account still
// exists.
void TstServerRpc::deleteAccountRemovesEverything()
{
    auto carol = m_server.signUp(u"carol@example.com"_s, u"carol-pass"_s);
    QVERIFY(carol);
    const QString client = newId();
    QCOMPARE(rest(m_server, "POST", u"clients"_s, carol->accessToken,
                  json(clientRow(client, carol->userId, u"C"_s)))
                 .status,
             201);
    QCOMPARE(rpc(u"create_workloom_invoice"_s, invoiceArgs(newId(), 1), carol->accessToken).status,
             200);
    // This local variable hides the helper of the same name, which is why the calls below spell
    // out ServerTest::object.
    const QString object = carol->userId + u"/doc/file.txt";
    QCOMPARE(testRequest(
                 "POST", m_server.url() + u"/storage/v1/object/studio-files/" + object, "bytes",
                 {{"Authorization", "Bearer " + carol->accessToken.toUtf8()}, {"x-upsert", "true"}})
                 .status,
             200);
    // Taken before the deletion, so that the comparison at the end shows whether Bob's rows were
    // touched.
    const int bobsClients =
        int(array(rest(m_server, "GET", u"clients?select=id"_s, m_bob.accessToken)).size());

    const QString url = m_server.url() + u"/functions/v1/delete-account";
    const Headers headers = auth(m_server, carol->accessToken);
    QCOMPARE(testRequest("POST", url, R"({"confirm":"no"})", headers).status, 400);
    const TestReply r = testRequest("POST", url, R"({"confirm":"DELETE"})", headers);
    QCOMPARE(r.status, 200);
    QCOMPARE(ServerTest::object(r), (QJsonObject{{u"deleted"_s, true}}));

    // Nothing of Carol's is left; her old token opens nothing and cannot write.
    QCOMPARE(array(rest(m_server, "GET", u"clients?select=id"_s, carol->accessToken)).size(), 0);
    QCOMPARE(array(rest(m_server, "GET", u"invoices?select=id"_s, carol->accessToken)).size(), 0);
    QCOMPARE(rest(m_server, "POST", u"clients"_s, carol->accessToken,
                  json(clientRow(newId(), carol->userId, u"Ghost"_s)))
                 .status,
             409);
    // Looks in the data folder itself rather than asking the storage endpoint, since files could
    // stay on disk after their records are gone.
    QVERIFY(!QDir(QDir(m_server.dataDir()).filePath(u"storage/studio-files/"_s + carol->userId))
                 .exists());
    const TestReply signIn =
        testRequest("POST", m_server.url() + u"/auth/v1/token?grant_type=password",
                    json(QJsonObject{{u"email"_s, carol->email}, {u"password"_s, carol->password}}),
                    auth(m_server, {}));
    QCOMPARE(ServerTest::object(signIn).value(u"error_code"_s).toString(),
             u"invalid_credentials"_s);
    QCOMPARE(testRequest("POST", m_server.url() + u"/auth/v1/token?grant_type=refresh_token",
                         json(QJsonObject{{u"refresh_token"_s, carol->refreshToken}}),
                         auth(m_server, {}))
                 .status,
             400);
    QCOMPARE(testRequest("POST", url, R"({"confirm":"DELETE"})", headers).status, 401);
    // Others keep theirs.
    QCOMPARE(array(rest(m_server, "GET", u"clients?select=id"_s, m_bob.accessToken)).size(),
             bobsClients);
    // The address has to be free again: a leftover account record would block this sign-up.
    QCOMPARE(m_server.signUp(u"carol@example.com"_s, u"new-pass"_s).has_value(), true);
}

// One row for each kind of write: three procedures and a plain table. All are expected to end in
// 409 with 23503, PostgreSQL's foreign key violation, because the user a row would refer to no
// longer exists.
void TstServerRpc::deletedUsersWriteNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind"); // the write tried with the deleted user's token
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("app open") << u"rpc/record_own_app_open"_s << u"app open"_s << 409 << u"23503"_s;
    QTest::newRow("invoice procedure")
        << u"rpc/create_workloom_invoice"_s << u"invoice"_s << 409 << u"23503"_s;
    QTest::newRow("recurring procedure")
        << u"rpc/generate_recurring_invoice"_s << u"recurring"_s << 409 << u"23503"_s;
    QTest::newRow("table row") << u"clients"_s << u"client"_s << 409 << u"23503"_s;
}

// Each table row signs up its own user, deletes the account and then uses the token that was
// issued before the deletion.
void TstServerRpc::deletedUsersWriteNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, code);
    auto gone = m_server.signUp(u"gone-%1@example.com"_s.arg(newId().toLower()), u"gone-pass"_s);
    QVERIFY(gone);
    QCOMPARE(testRequest("POST", m_server.url() + u"/functions/v1/delete-account",
                         R"({"confirm":"DELETE"})", auth(m_server, gone->accessToken))
                 .status,
             200);
    QJsonObject body;
    if (kind == u"app open")
        body = {{u"p_platform"_s, u"macos"_s}};
    else if (kind == u"invoice")
        body = invoiceArgs(newId(), 1);
    else if (kind == u"recurring")
        body = {{u"p_template_id"_s, newId()},
                {u"p_expected_next_generate_date"_s, u"2025-03-01T09:00:00Z"_s},
                {u"p_new_next_generate_date"_s, u"2025-04-01T09:00:00Z"_s}};
    else
        body = clientRow(newId(), gone->userId, u"Ghost"_s);
    // The token is still unexpired and well signed; only the account is gone.
    const TestReply r = rest(m_server, "POST", path, gone->accessToken, json(body));
    QCOMPARE(r.status, status);
    QCOMPARE(ServerTest::object(r).value(u"code"_s).toString(), code);
    // The error has to name the id of the missing user, which tells this conflict apart from one
    // over some other key.
    QVERIFY(r.body.contains(gone->userId.toUtf8()));
}

// Checks what stands in front of the functions: a missing header, an unreadable token, a token
// without an account and an unknown function name. Each of the first three carries the full
// confirmation, so only the authorization can be what stops the deletion.
void TstServerRpc::functionGateway()
{
    const QString url = m_server.url() + u"/functions/v1/delete-account";
    TestReply r =
        testRequest("POST", url, R"({"confirm":"DELETE"})", {{"Content-Type", "application/json"}});
    QCOMPARE(r.status, 401);
    QCOMPARE(ServerTest::object(r).value(u"message"_s).toString(),
             u"Missing authorization header"_s);
    r = testRequest("POST", url, R"({"confirm":"DELETE"})", {{"Authorization", "Bearer nonsense"}});
    QCOMPARE(r.status, 401);
    QCOMPARE(ServerTest::object(r).value(u"message"_s).toString(), u"Invalid JWT"_s);
    // The anon key passes the gateway but is nobody's account.
    QCOMPARE(testRequest("POST", url, R"({"confirm":"DELETE"})", auth(m_server, m_server.anonKey()))
                 .status,
             401);
    r = testRequest("POST", m_server.url() + u"/functions/v1/no-such-function", "{}",
                    auth(m_server, m_alice.accessToken));
    QCOMPARE(r.status, 404);
    QCOMPARE(r.header("sb-error-code"), QByteArray("NOT_FOUND"));
    // Sent without any headers, because a browser's CORS preflight carries no token and has to
    // succeed before the real request is made.
    QCOMPARE(testRequest("OPTIONS", url).status, 200);
}

// Past the largest number nothing wraps: the call is refused as PostgreSQL refuses an overflow,
// and neither the invoices nor the counter change.
void TstServerRpc::invoiceNumbersStopAtTheLargest()
{
    const auto erin =
        m_server.signUp(u"largest-%1@example.com"_s.arg(newId().toLower()), u"erin-pass"_s);
    QVERIFY(erin);
    const QString token = erin->accessToken;
    const QJsonObject settings{
        {u"user_id"_s, erin->userId}, {u"currency"_s, u"GBP (£)"_s}, {u"next_invoice_number"_s, 7}};
    QCOMPARE(rest(m_server, "POST", u"user_settings"_s, token, json(settings)).status, 201);
    // This is 2 to the power of 63 minus 1. A double cannot hold it exactly, so it travels as
    // text, and the replies are read with toInteger() because toInt() would not return a value
    // beyond int.
    const QString largest = u"9223372036854775807"_s;
    // Makes a new invoice id on each call. With the same id, the second call would count as a
    // repeat and get its number back instead of being refused.
    auto withLargest = [&] {
        QJsonObject args = invoiceArgs(newId(), 1);
        args[u"p_requested_invoice_number"_s] = largest; // a bigint may be sent as text
        return args;
    };
    TestReply r = rpc(u"create_workloom_invoice"_s, withLargest(), token);
    QCOMPARE(r.status, 200);
    QCOMPARE(array(r).at(0).toObject().value(u"invoice_number"_s).toInteger(),
             std::numeric_limits<qint64>::max());
    auto counter = [&] {
        return array(rest(m_server, "GET", u"user_settings?select=next_invoice_number"_s, token))
            .at(0)
            .toObject()
            .value(u"next_invoice_number"_s)
            .toInteger();
    };
    // Elsewhere the counter ends one past the highest grant, as 44 after 43. There is no number
    // after this one, so the counter stays at 7.
    QCOMPARE(counter(), 7);
    // Compares the whole shape of the error, not only its status. details and hint have to be
    // present as null, since isNull() is false for a key that is absent.
    auto refusedAsOverflow = [](const TestReply& reply) {
        const QJsonObject error = ServerTest::object(reply);
        return reply.status == 400 && error.value(u"code"_s) == u"22003"_s
               && error.value(u"message"_s) == u"bigint out of range"_s
               && error.value(u"details"_s).isNull() && error.value(u"hint"_s).isNull();
    };
    r = rpc(u"create_workloom_invoice"_s, withLargest(), token);
    QVERIFY2(refusedAsOverflow(r), r.body.constData());
    QCOMPARE(array(rest(m_server, "GET", u"invoices?select=invoice_number"_s, token)).size(), 1);
    QCOMPARE(counter(), 7);

    // A recurring invoice that would take the next number after the largest stays ungenerated.
    QCOMPARE(rest(m_server, "PATCH", u"user_settings?user_id=eq."_s + erin->userId, token,
                  json(QJsonObject{{u"next_invoice_number"_s, largest}}))
                 .status,
             204);
    const QString id = newId();
    const QJsonObject tmpl{{u"id"_s, id},
                           {u"user_id"_s, erin->userId},
                           {u"client_name"_s, u"Acme"_s},
                           {u"line_items"_s, u"[]"_s},
                           {u"payment_terms"_s, u"Net 30"_s},
                           {u"frequency"_s, u"Monthly"_s},
                           {u"next_generate_date"_s, u"2025-03-01T09:00:00Z"_s},
                           {u"is_active"_s, true},
                           {u"auto_send"_s, false},
                           {u"updated_at"_s, u"2025-03-01T09:00:00Z"_s}};
    QCOMPARE(rest(m_server, "POST", u"recurring_invoices"_s, token, json(tmpl)).status, 201);
    r = rpc(u"generate_recurring_invoice"_s,
            {{u"p_template_id"_s, id},
             {u"p_expected_next_generate_date"_s, u"2025-03-01T09:00:00Z"_s},
             {u"p_new_next_generate_date"_s, u"2025-04-01T09:00:00Z"_s}},
            token);
    QVERIFY2(refusedAsOverflow(r), r.body.constData());
    QCOMPARE(array(rest(m_server, "GET", u"invoices?select=invoice_number"_s, token)).size(), 1);
    // The date is still the first one, so the failed call did not use up the period: generation
    // and the move to the next date stand or fall together.
    QCOMPARE(array(rest(m_server, "GET", u"recurring_invoices?select=next_generate_date"_s, token))
                 .at(0)
                 .toObject()
                 .value(u"next_generate_date"_s)
                 .toString(),
             u"2025-03-01T09:00:00+00:00"_s);
    QCOMPARE(counter(), std::numeric_limits<qint64>::max());
}

// The test class is declared in a .cpp, so the moc output has to be included in this same file,
// after the class. Without it the class's meta-object would be undefined at link time.
WORKLOOM_TEST_GUILESS_MAIN(TstServerRpc)
#include "tst_server_rpc.moc"
