// Black-box tests of the REST tables of workloom-server over real sockets.
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <sqlite3.h>

#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ServerTest;

// Drives a running server over HTTP and compares statuses, headers and reply bytes with what
// PostgREST and PostgreSQL would give. One server and two signed-up users are made in initTestCase
// and shared by the slots below it. Qt Test runs private slots in the order declared and calls a
// slot with a matching _data function again for each row, so rows written by earlier tests stay in
// the database. Tests therefore work on fresh ids, a fresh name or a user of their own. The order
// matters at the end, where the parallel test counts one user's whole table and the last test
// restarts the shared server.
class TstServerRest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typedRowsRoundTrip();
    void textGoesOutEscapedExactly_data();
    void textGoesOutEscapedExactly();
    void filtersOrderAndSelect();
    void repeatedReadShapesAnswerTheirOwnValues();
    void ownerReadsBackInEveryShape_data();
    void ownerReadsBackInEveryShape();
    void plansFollowTheOwnersRows_data();
    void plansFollowTheOwnersRows();
    void writeStatusesAndUpserts();
    void bulkInsertWithColumnList_data();
    void bulkInsertWithColumnList();
    void bulkUpsertWithColumnList_data();
    void bulkUpsertWithColumnList();
    void usersAreIsolated();
    void badRequests_data();
    void badRequests();
    void aLongSelectIsToldTheLimitThatBinds();
    void statementLimits_data();
    void statementLimits();
    void oversizedBodyIsRefused();
    void gatewayAndTokens();
    void tokensAreCheckedStrictly_data();
    void tokensAreCheckedStrictly();
    void rangesAndCounts_data();
    void rangesAndCounts();
    void headersOnlyGivesTheLocation_data();
    void headersOnlyGivesTheLocation();
    void preferenceAppliedNamesWhatApplied_data();
    void preferenceAppliedNamesWhatApplied();
    void parallelWritersLoseNothing();
    void dataSurvivesRestart();

private:
    // A bulk write to clients as the hosted service's JavaScript client sends it from Node.
    QByteArray recordedBulkWrite(const QByteArray& query, const QByteArray& prefer,
                                 const QByteArray& body) const;
    QStringList storedEmails(const QStringList& ids);

    // Started in initTestCase and kept up for the whole run, so what one test stores the next can
    // see. The one test that restarts it is declared last.
    TestServer m_server;
    // Owner of most rows here. Her tables hold leftovers of earlier tests, so a query on her rows
    // needs an id filter unless nothing else writes to that table.
    TestUser m_alice;
    // The second user, for checks that one user's rows stay out of another's reach. His projects
    // table must stay empty until parallelWritersLoseNothing, which counts all of it.
    TestUser m_bob;
    // Filled by the first data row of rangesAndCounts and reused by the later ones. This user must
    // own exactly five clients, since the expected ranges and totals are worked out from that
    // number.
    std::optional<TestUser> m_reader;
};

void TstServerRest::initTestCase()
{
    QVERIFY(m_server.start());
    auto alice = m_server.signUp(u"alice@example.com"_s, u"alice-pass"_s);
    auto bob = m_server.signUp(u"bob@example.com"_s, u"bob-pass"_s);
    // QVERIFY returns from the function when it fails, so the two dereferences below are reached
    // only with both optionals filled. A failure here also makes Qt Test skip the test functions,
    // which could do nothing without users.
    QVERIFY(alice && bob);
    m_alice = *alice;
    m_bob = *bob;
}

void TstServerRest::typedRowsRoundTrip()
{
    const QString task = newId();
    // Several values go in spelled differently from how they must come back: the owner's id in
    // upper case, a time with an offset and half a second, a bare date. The title mixes quotes
    // with a character outside ASCII. The description is left out on purpose.
    QJsonObject row{{u"id"_s, task},
                    {u"user_id"_s, m_alice.userId.toUpper()},
                    {u"title"_s, u"Ship \"it\" ✓"_s},
                    {u"is_completed"_s, true},
                    {u"due_date"_s, u"2025-03-01T10:15:30.5+01:00"_s},
                    {u"completed_at"_s, u"2025-03-02"_s},
                    {u"created_by_wren"_s, false},
                    {u"updated_at"_s, u"2025-03-01T10:15:30Z"_s}};
    QCOMPARE(rest(m_server, "POST", u"tasks"_s, m_alice.accessToken, json(row)).status, 201);
    TestReply got = rest(m_server, "GET", u"tasks?select=*&id=eq."_s + task, m_alice.accessToken);
    QCOMPARE(got.status, 200);
    const QJsonObject t = array(got).at(0).toObject();
    // Compared in lower case, the form in which the server gives ids back, so the check holds
    // whatever case newId uses.
    QCOMPARE(t.value(u"id"_s).toString(), task.toLower());
    // Comparing QJsonValue with QJsonValue checks the type as well: a 1 or the text "true" would
    // not equal true. SQLite has no boolean type of its own, so the server has to turn the stored
    // value back.
    QCOMPARE(t.value(u"is_completed"_s), QJsonValue(true));
    QCOMPARE(t.value(u"created_by_wren"_s), QJsonValue(false));
    QCOMPARE(t.value(u"title"_s).toString(), u"Ship \"it\" ✓"_s);
    // 10:15:30.5 at +01:00 is 09:15:30.5 in UTC. The reply uses the offset +00:00 rather than Z
    // and keeps the fraction without padding zeros.
    QCOMPARE(t.value(u"due_date"_s).toString(), u"2025-03-01T09:15:30.5+00:00"_s);
    // A date without a time is read as midnight UTC.
    QCOMPARE(t.value(u"completed_at"_s).toString(), u"2025-03-02T00:00:00+00:00"_s);
    // A column the insert left out must appear in the reply as an explicit null. Leaving the key
    // out would break clients that expect the full set of columns from select=*.
    QVERIFY(t.contains(u"description"_s) && t.value(u"description"_s).isNull());

    // jsonb goes out nested, JSON text stays a string, integers stay integers.
    const QString invoice = newId();
    const QJsonArray lines{
        QJsonObject{{u"id"_s, newId()}, {u"description"_s, u"Design"_s}, {u"amount"_s, 120.5}}};
    QJsonObject inv{{u"id"_s, invoice},
                    {u"user_id"_s, m_alice.userId},
                    {u"invoice_number"_s, 42},
                    {u"client_name"_s, u"Acme"_s},
                    {u"line_items"_s, lines},
                    {u"status"_s, u"Draft"_s},
                    {u"date"_s, u"2025-03-01T10:15:30Z"_s},
                    {u"payment_terms"_s, u"Net 30"_s},
                    {u"updated_at"_s, u"2025-03-01T10:15:30Z"_s}};
    QCOMPARE(rest(m_server, "POST", u"invoices"_s, m_alice.accessToken, json(inv)).status, 201);
    const QJsonObject i =
        array(rest(m_server, "GET", u"invoices?select=invoice_number,line_items&id=eq."_s + invoice,
                   m_alice.accessToken))
            .at(0)
            .toObject();
    // QJsonObject::keys returns the keys sorted, so the expected list is in alphabetical order
    // whatever order the reply used. The comparison also shows that the two selected columns are
    // the only ones sent.
    QCOMPARE(i.keys(), (QStringList{u"invoice_number"_s, u"line_items"_s}));
    QVERIFY(i.value(u"line_items"_s).isArray());
    QCOMPARE(i.value(u"line_items"_s).toArray().at(0).toObject().value(u"amount"_s).toDouble(),
             120.5);
    // Looks at the raw bytes of the earlier task reply, where true must stand as a bare literal
    // with no space after the colon.
    QVERIFY(got.body.contains("\"is_completed\":true"));
    const TestReply raw = rest(
        m_server, "GET", u"invoices?select=invoice_number&id=eq."_s + invoice, m_alice.accessToken);
    // Compared as bytes because a parsed number would hide the difference between 42 and 42.0,
    // which QJsonValue holds as equal.
    QCOMPARE(raw.body, QByteArray(R"([{"invoice_number":42}])"));

    const QString conversation = newId();
    // JSON kept in a text column. It is sent as a string, and the reply has to hand back the same
    // characters as a string, unlike line_items above, which comes back as a nested array.
    const QString messages = uR"([{"role":"user","text":"hi"}])"_s;
    QJsonObject conv{{u"id"_s, conversation},
                     {u"user_id"_s, m_alice.userId},
                     {u"summary"_s, u"s"_s},
                     {u"messages_json"_s, messages},
                     {u"timestamp"_s, u"2025-03-01T10:15:30Z"_s},
                     {u"created_at"_s, u"2025-03-01T10:15:30Z"_s},
                     {u"updated_at"_s, u"2025-03-01T10:15:30Z"_s}};
    QCOMPARE(
        rest(m_server, "POST", u"wren_conversations"_s, m_alice.accessToken, json(conv)).status,
        201);
    // Taking the first row is enough because this test is the one place that writes conversations
    // for this user. The order and limit are sent along to check that this form of query is
    // answered.
    const QJsonObject c =
        array(rest(m_server, "GET", u"wren_conversations?select=*&order=timestamp.desc&limit=100"_s,
                   m_alice.accessToken))
            .at(0)
            .toObject();
    QCOMPARE(c.value(u"messages_json"_s).toString(), messages);
}

void TstServerRest::textGoesOutEscapedExactly_data()
{
    // The text to store as a task title, covering lengths and positions at which a copy done
    // several bytes at a time could go wrong.
    QTest::addColumn<QString>("text");
    // The exact bytes expected in the reply, with the surrounding quotes. Most rows use raw
    // literals, in which a backslash is a real byte of the reply. In ordinary literals a \x escape
    // takes in as many hex digits as follow it, which is why one text below is broken in two after
    // \x1f: the digits that come next would otherwise join the escape.
    QTest::addColumn<QByteArray>("wire");
    // A null QString still makes a JSON string, not a JSON null, so the title is stored as empty
    // text and goes out as two quotes.
    QTest::newRow("empty") << QString() << QByteArray(R"("")");
    QTest::newRow("short with a quote") << u"a\"b"_s << QByteArray(R"("a\"b")");
    // Escapes after, inside and at the end of runs longer than a machine word.
    QTest::newRow("long runs") << u"0123456789\"0123456789\\0123456789\n"_s
                               << QByteArray(R"("0123456789\"0123456789\\0123456789\n")");
    // Tab and carriage return have short escapes in JSON. Bytes 0x01 and 0x1f have none and need
    // the six-character form, with 0x1f the highest control byte that must be escaped.
    QTest::newRow("control bytes")
        << u"tab\there\r\x01 and \x1f end"_s << QByteArray(R"("tab\there\r\u0001 and \u001f end")");
    // JSON demands escapes for bytes below 0x20, the quote and the backslash. DEL is 0x7f and so
    // passes through, as do é (two bytes, c3 a9) and the check mark (three bytes, e2 9c 93).
    QTest::newRow("DEL and multi-byte text stay as they are")
        << u"caf\u00e9 \u2713\x7f over eight bytes"_s
        << QByteArray("\"caf\xc3\xa9 \xe2\x9c\x93\x7f over eight bytes\"");
    // Sixteen-byte blocks: escapes at a block's first and last byte, two side by side, a
    // control byte inside a block and text left over after the last whole block.
    QTest::newRow("escapes at block edges")
        << u"\"abcdefghijklmn\\\n\"0123456789abcdef\x1f"
           u"0123456789abcdefg"_s
        << QByteArray(R"("\"abcdefghijklmn\\\n\"0123456789abcdef\u001f0123456789abcdefg")");
    // Texts are first copied in words that cover them exactly, the last overlapping the one
    // before: an escape seen by only one of the words, at either end, at each length.
    QTest::newRow("one control byte") << u"\x01"_s << QByteArray(R"("\u0001")");
    // The quote is byte 2 of bytes 0 to 4. Two four-byte words covering the text take bytes 0-3
    // and 1-4, so both contain the quote, yet it must be escaped once.
    QTest::newRow("five bytes, escape where the words overlap")
        << u"ab\"cd"_s << QByteArray(R"("ab\"cd")");
    // The newline is byte 6. Of two four-byte words, 0-3 and 3-6, only the second contains it.
    QTest::newRow("seven bytes, escape at the end") << u"abcdef\n"_s << QByteArray(R"("abcdef\n")");
    // The mirror case with eight-byte words: they cover bytes 0-7 and 3-10, and the backslash at
    // byte 0 is in the first alone.
    QTest::newRow("eleven bytes, escape at the start")
        << u"\\bcdefghijk"_s << QByteArray(R"("\\bcdefghijk")");
    // Eight-byte words cover bytes 0-7 and 7-14, and the tab is byte 14, the last one. Fifteen is
    // also the longest text that does not fill a sixteen-byte block.
    QTest::newRow("fifteen bytes, escape at the end")
        << u"abcdefghijklmn\t"_s << QByteArray(R"("abcdefghijklmn\t")");
    // Exactly one sixteen-byte block, with the backslash as its last byte and nothing after it.
    QTest::newRow("sixteen bytes, escape at the end")
        << u"0123456789abcde\\"_s << QByteArray(R"("0123456789abcde\\")");
    // The quote is byte 16, the first one past a full block of plain text. A check that stopped
    // after the first block would send it unescaped and end the JSON string early.
    QTest::newRow("seventeen bytes, escape only in the last block")
        << u"0123456789abcdef\""_s << QByteArray(R"("0123456789abcdef\"")");
    // Eight times é is sixteen bytes, one whole block of values from 0x80 up. Read as signed
    // numbers these are negative, so a signed test for "below 0x20" would take them for control
    // bytes and escape them.
    QTest::newRow("multi-byte text over whole blocks stays as it is")
        << u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 \u2713\u2713\u2713 \x7f and ~ end"_s
        << QByteArray("\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 "
                      "\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93 \x7f and ~ end\"");
}

// Stored text goes out with exactly JSON's short escapes and \u00XX for other control bytes.
void TstServerRest::textGoesOutEscapedExactly()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    const QString task = newId();
    const QJsonObject row{{u"id"_s, task},
                          {u"user_id"_s, m_alice.userId},
                          {u"title"_s, text},
                          {u"updated_at"_s, u"2025-03-01T10:15:30Z"_s}};
    QCOMPARE(rest(m_server, "POST", u"tasks"_s, m_alice.accessToken, json(row)).status, 201);
    const TestReply got =
        rest(m_server, "GET", u"tasks?select=title&id=eq."_s + task, m_alice.accessToken);
    QCOMPARE(got.status, 200);
    QCOMPARE(got.body, "[{\"title\":" + wire + "}]");
    // A key too long for the short copy of a row's keys goes out whole all the same.
    const TestReply renamed = rest(
        m_server, "GET", u"tasks?select=a_key_longer_than_thirty_two_bytes:title&id=eq."_s + task,
        m_alice.accessToken);
    QCOMPARE(renamed.status, 200);
    // The alias has 34 bytes, two more than the thirty-two it names, so cutting the key at that
    // length would lose its last two letters.
    QCOMPARE(renamed.body, "[{\"a_key_longer_than_thirty_two_bytes\":" + wire + "}]");
}

void TstServerRest::filtersOrderAndSelect()
{
    // Name, due date and description of three tasks. Sorting by name and by date gives different
    // orders, neither equal to the order of insertion. Alpha has a null description for the null
    // tests, and the name with a comma tries the parsing of lists.
    const QList<std::tuple<QString, QString, QString>> data{
        {u"Beta"_s, u"2025-01-02T00:00:00Z"_s, u"b"_s},
        {u"Alpha"_s, u"2025-01-01T00:00:00Z"_s, QString()},
        {u"Gamma, Ltd."_s, u"2025-01-03T00:00:00Z"_s, u"g"_s}};
    QJsonArray rows;
    QStringList ids;
    for (const auto& [name, when, notes] : data) {
        const QString id = newId();
        ids << id;
        // The three objects carry the same keys, with an explicit null where there is no
        // description. An array whose objects differ in their keys is refused unless a column list
        // is given, as badRequests checks.
        rows.append(
            QJsonObject{{u"id"_s, id},
                        {u"user_id"_s, m_alice.userId},
                        {u"title"_s, name},
                        {u"is_completed"_s, false},
                        {u"description"_s, notes.isNull() ? QJsonValue() : QJsonValue(notes)},
                        {u"due_date"_s, when},
                        {u"updated_at"_s, when}});
    }
    QCOMPARE(rest(m_server, "POST", u"tasks"_s, m_alice.accessToken, json(rows)).status, 201);
    // Runs a query and returns the titles in the order of the reply, so one list comparison checks
    // both which rows matched and how they were sorted.
    auto titles = [&](const QString& query) {
        QStringList out;
        for (const QJsonValue& v :
             array(rest(m_server, "GET", u"tasks?"_s + query, m_alice.accessToken)))
            out << v.toObject().value(u"title"_s).toString();
        return out;
    };
    // Limits a query to this test's three rows, since the same user already owns tasks from
    // earlier tests.
    const QString scope = u"&id=in.("_s + ids.join(u',') + u')';
    // Upper-case ids match the lower-case stored ones.
    QCOMPARE(titles(u"select=title&id=eq."_s + ids.at(0).toUpper()), QStringList{u"Beta"_s});
    QCOMPARE(titles(u"select=title&order=title.asc"_s + scope),
             (QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma, Ltd."_s}));
    // Descending by date gives Gamma (3 January), Beta (2 January), Alpha (1 January). The limit
    // of 2 must be applied after sorting, which leaves the first two.
    QCOMPARE(titles(u"select=title&order=due_date.desc&limit=2"_s + scope),
             (QStringList{u"Gamma, Ltd."_s, u"Beta"_s}));
    // %2B is an encoded plus sign, as a bare plus in a query string can be read as a space. Alpha
    // falls on midnight, twelve hours before the bound, and drops out. An order without a
    // direction means ascending.
    QCOMPARE(titles(u"select=title&due_date=gt.2025-01-01T12:00:00%2B00:00&order=title"_s + scope),
             (QStringList{u"Beta"_s, u"Gamma, Ltd."_s}));
    // For eq the value runs to the end of the parameter, so the comma and the space belong to it
    // and need no quotes.
    QCOMPARE(titles(u"select=title&title=eq.Gamma, Ltd."_s + scope), QStringList{u"Gamma, Ltd."_s});
    // Inside in.( ) a comma separates values. The quotes keep "Gamma, Ltd." together as one value;
    // without them the list would hold Gamma and Ltd. as two names that match nothing.
    QCOMPARE(titles(u"select=title&title=in.(\"Gamma, Ltd.\",Alpha)&order=title"_s + scope),
             (QStringList{u"Alpha"_s, u"Gamma, Ltd."_s}));
    QCOMPARE(titles(u"select=title&description=is.null"_s + scope), QStringList{u"Alpha"_s});
    QCOMPARE(titles(u"select=title&title=not.eq.Beta&order=title"_s + scope),
             (QStringList{u"Alpha"_s, u"Gamma, Ltd."_s}));
    // PostgREST accepts * as its wildcard in place of %, which would need encoding in a URL.
    QCOMPARE(titles(u"select=title&title=like.G*"_s + scope), QStringList{u"Gamma, Ltd."_s});
    QCOMPARE(titles(u"select=title&title=ilike.g*"_s + scope), QStringList{u"Gamma, Ltd."_s});
    // like respects case, so g* finds nothing although ilike found the same row just above.
    // SQLite's own LIKE ignores the case of ASCII letters by default, so the two operators can't
    // simply share it.
    QCOMPARE(titles(u"select=title&title=like.g*"_s + scope), QStringList{});
    // The whole text after eq. is a value to compare with. Neither this query nor the next uses
    // the scope, so if the quote ended the value and the OR took effect, the user's other tasks
    // would appear.
    QCOMPARE(titles(u"select=title&title=eq.' OR '1'='1"_s), QStringList{});
    QCOMPARE(titles(u"select=title&title=like.%25' OR 1=1 --"_s), QStringList{});
    // PostgreSQL's null order: last when ascending, first when descending.
    QCOMPARE(titles(u"select=title&order=description.asc"_s + scope).last(), u"Alpha"_s);
    // Alpha is the one row with a null description. SQLite counts nulls as smallest, which puts
    // them first ascending and last descending by default, so both of these orders have to be
    // asked for explicitly to match PostgreSQL.
    QCOMPARE(titles(u"select=title&order=description.desc"_s + scope).first(), u"Alpha"_s);
    QCOMPARE(titles(u"select=title&order=description.asc.nullsfirst"_s + scope).first(),
             u"Alpha"_s);

    const TestReply aliased =
        rest(m_server, "GET", u"tasks?select=name:title&order=title&limit=1"_s + scope,
             m_alice.accessToken);
    QCOMPARE(aliased.body, QByteArray(R"([{"name":"Alpha"}])"));
    // Row positions count from zero and both ends are included, so a single row is 0-0. The star
    // stands for a total that was not requested.
    QCOMPARE(aliased.header("Content-Range"), QByteArray("0-0/*"));
    const TestReply none =
        rest(m_server, "GET", u"tasks?select=*&title=eq.nothing"_s, m_alice.accessToken);
    QCOMPARE(none.body, QByteArray("[]"));
    // With no rows there is no first or last position to name, and the star takes the place of the
    // range too.
    QCOMPARE(none.header("Content-Range"), QByteArray("*/*"));
}

void TstServerRest::writeStatusesAndUpserts()
{
    const QString id = newId();
    TestReply r = rest(m_server, "POST", u"clients"_s, m_alice.accessToken,
                       json(clientRow(id, m_alice.userId, u"One"_s)));
    QCOMPARE(r.status, 201);
    // Without a return preference an insert sends no body back.
    QVERIFY(r.body.isEmpty());
    // A merge that only updates answers 200, keeps columns the body leaves out, returns an array.
    QJsonObject change{{u"id"_s, id}, {u"user_id"_s, m_alice.userId}, {u"name"_s, u"Two"_s}};
    r = rest(m_server, "POST", u"clients?on_conflict=id"_s, m_alice.accessToken, json(change),
             "resolution=merge-duplicates,return=representation");
    // The row already exists, so the merge updates it and nothing is inserted. That makes the
    // status 200 instead of 201.
    QCOMPARE(r.status, 200);
    QCOMPARE(array(r).size(), 1);
    QCOMPARE(array(r).at(0).toObject().value(u"name"_s).toString(), u"Two"_s);
    // The merge body has no updated_at, so this must still be the time stored by the first insert.
    // Replacing the whole row instead of updating the listed columns would lose it.
    QCOMPARE(array(r).at(0).toObject().value(u"updated_at"_s).toString(),
             u"2025-03-01T10:15:30+00:00"_s);
    // A merge that inserts answers 201.
    r = rest(m_server, "POST", u"clients?on_conflict=id"_s, m_alice.accessToken,
             json(clientRow(newId(), m_alice.userId, u"Three"_s)), "resolution=merge-duplicates");
    QCOMPARE(r.status, 201);

    // Composite conflict target with ignore-duplicates: the second import adds only the new line.
    auto bankRow = [&](const QString& key) {
        return QJsonObject{{u"user_id"_s, m_alice.userId},
                           {u"tx_key"_s, key},
                           {u"date"_s, u"2025-03-01"_s},
                           {u"description"_s, u"Coffee"_s},
                           {u"amount"_s, -3.5}};
    };
    // The unique key here is the pair of owner and tx_key. Both columns have to be named, since
    // on_conflict must match a unique key as a whole.
    const QString path = u"bank_transactions?on_conflict=user_id,tx_key"_s;
    QCOMPARE(rest(m_server, "POST", path, m_alice.accessToken, json(QJsonArray{bankRow(u"k1"_s)}),
                  "resolution=ignore-duplicates")
                 .status,
             201);
    QCOMPARE(rest(m_server, "POST", path, m_alice.accessToken,
                  json(QJsonArray{bankRow(u"k1"_s), bankRow(u"k2"_s)}),
                  "resolution=ignore-duplicates")
                 .status,
             201);
    // Bob may hold the same key: uniqueness is per user.
    QJsonObject bobsRow = bankRow(u"k1"_s);
    // Only the owner changes. The tx_key stays k1, which Alice already holds, so the insert
    // succeeds only if the key is unique per user.
    bobsRow[u"user_id"_s] = m_bob.userId;
    QCOMPARE(rest(m_server, "POST", path, m_bob.accessToken, json(QJsonArray{bobsRow}),
                  "resolution=ignore-duplicates")
                 .status,
             201);
    const QJsonArray bank = array(rest(
        m_server, "GET",
        u"bank_transactions?select=id,tx_key,date,description,merchant,amount,status,outcome,expense_id,invoice_id,income_kind,invoice_previous_status,invoice_previous_paid_at&order=date.desc&limit=1000"_s,
        m_alice.accessToken));
    // Three rows were sent for Alice, k1 twice and k2 once, and the repeated k1 was skipped. A
    // third row here would mean a duplicate import or Bob's k1 showing through.
    QCOMPARE(bank.size(), 2);
    // The status was not sent, so it comes from the column's default. Both rows share date, status
    // and amount, which is why it does not matter which of them is first.
    QCOMPARE(bank.at(0).toObject().value(u"status"_s).toString(), u"pending"_s);
    QCOMPARE(bank.at(0).toObject().value(u"amount"_s).toDouble(), -3.5);

    // PATCH and DELETE by filter: 204, or 200 with an array; no match is not an error.
    r = rest(m_server, "PATCH", u"clients?id=eq."_s + id, m_alice.accessToken,
             json(QJsonObject{{u"notes"_s, u"n"_s}}));
    QCOMPARE(r.status, 204);
    // A fresh id matches no row. With representation asked for, the answer is 200 and an empty
    // array, not 404, so a client has to look at the array to learn whether anything changed.
    r = rest(m_server, "PATCH", u"clients?id=eq."_s + newId(), m_alice.accessToken,
             json(QJsonObject{{u"notes"_s, u"n"_s}}), "return=representation");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("[]"));
    r = rest(m_server, "PATCH", u"user_settings?user_id=eq."_s + m_alice.userId.toUpper(),
             m_alice.accessToken, json(QJsonObject{{u"currency"_s, u"USD ($)"_s}}));
    QCOMPARE(r.status, 204);
    // The reply holds the row as it was before deletion. The same delete repeated below finds
    // nothing and still answers 204.
    r = rest(m_server, "DELETE", u"clients?id=eq."_s + id, m_alice.accessToken, {},
             "return=representation");
    QCOMPARE(r.status, 200);
    QCOMPARE(array(r).size(), 1);
    QCOMPARE(rest(m_server, "DELETE", u"clients?id=eq."_s + id, m_alice.accessToken).status, 204);
}

QByteArray TstServerRest::recordedBulkWrite(const QByteArray& query, const QByteArray& prefer,
                                            const QByteArray& body) const
{
    // The request is written out as text so that the query reaches the server byte for byte. A URL
    // class could encode or decode the quotes and commas that the callers want to try in both
    // forms.
    QByteArray request = "POST /rest/v1/clients?{query} HTTP/1.1\r\n"
                         "host: 127.0.0.1:{port}\r\n"
                         "connection: keep-alive\r\n"
                         "x-client-info: supabase-js-node/2.50.0\r\n"
                         "apikey: {key}\r\n"
                         "authorization: Bearer {token}\r\n"
                         "prefer: {prefer}\r\n"
                         "content-profile: public\r\n"
                         "content-type: application/json\r\n"
                         "accept: */*\r\n"
                         "accept-language: *\r\n"
                         "sec-fetch-mode: cors\r\n"
                         "user-agent: node\r\n"
                         "accept-encoding: gzip, deflate\r\n"
                         "content-length: {length}\r\n\r\n";
    // The placeholders are filled one after another across the whole head, so an inserted value
    // must not itself contain a later placeholder such as {token}. The body is added afterwards
    // and is not searched. Its length is counted in bytes, as Content-Length requires.
    request.replace("{query}", query)
        .replace("{port}", QByteArray::number(m_server.port()))
        .replace("{key}", m_server.anonKey().toUtf8())
        .replace("{token}", m_alice.accessToken.toUtf8())
        .replace("{prefer}", prefer)
        .replace("{length}", QByteArray::number(body.size()));
    return request + body;
}

// Reads one row per id and returns the emails in the order of the ids. An id with no row adds
// nothing, while a row with an empty email adds an empty string. The callers rely on this: an
// empty list means nothing was written, two empty strings mean two rows with the default email.
QStringList TstServerRest::storedEmails(const QStringList& ids)
{
    QStringList out;
    for (const QString& id : ids) {
        const QJsonArray rows = array(
            rest(m_server, "GET", u"clients?select=email&id=eq."_s + id, m_alice.accessToken));
        if (!rows.isEmpty())
            out << rows.at(0).toObject().value(u"email"_s).toString();
    }
    return out;
}

void TstServerRest::bulkInsertWithColumnList_data()
{
    QTest::addColumn<QByteArray>("columns"); // the parameter's value, as on the wire
    QTest::addColumn<QByteArray>("prefer");
    QTest::addColumn<QByteArray>("rows"); // {1} and {2} stand for two fresh ids
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");       // the error's, when refused
    QTest::addColumn<QStringList>("emails"); // stored for {1} and {2}
    const QByteArray rep = "return=representation";
    // %22 is a quote and %2C a comma, so this decodes to "id","name","email", the form in which
    // the JavaScript client sends its column list.
    const QByteArray listed = "%22id%22%2C%22name%22%2C%22email%22";
    // Neither object names an owner. The server has to take it from the token, which the test
    // checks in the reply.
    const QByteArray both = R"([{"id":"{1}","name":"Acme Ltd","email":"accounts@acme.test"},)"
                            R"({"id":"{2}","name":"Bloom & Co","email":"hi@bloom.test"}])";
    const QStringList bothEmails{u"accounts@acme.test"_s, u"hi@bloom.test"_s};
    QTest::newRow("recorded: quoted names, encoded")
        << listed << rep << both << 201 << QString() << bothEmails;
    // The same list with its quotes and commas sent unencoded. It must mean the same as the
    // encoded one.
    QTest::newRow("quoted names, literal")
        << QByteArray(R"("id","name","email")") << rep << both << 201 << QString() << bothEmails;
    // Bare names may have spaces (%20) around them, which are not part of the name.
    QTest::newRow("bare names with spaces")
        << QByteArray("id,%20name%20,email") << rep << both << 201 << QString() << bothEmails;
    // Quoted and bare names may be mixed in one list. The spaces here stand outside the quotes, so
    // they too are dropped.
    QTest::newRow("bare and quoted") << QByteArray("%22id%22,name,%20%22email%22%20") << rep << both
                                     << 201 << QString() << bothEmails;
    // Keys the list leaves out are not written: those columns get their defaults.
    QTest::newRow("keys not listed are ignored")
        << QByteArray("%22id%22%2C%22name%22") << rep
        << QByteArray(R"([{"id":"{1}","name":"A","email":"x@a.test","colour":"red"},)"
                      R"({"id":"{2}","name":"B","email":"y@b.test"}])")
        << 201 << QString() << QStringList{QString(), QString()};
    // A listed key an object lacks is NULL, unless the client asks for the default.
    const QByteArray lacking =
        R"([{"id":"{1}","name":"A","email":"x@a.test"},{"id":"{2}","name":"B"}])";
    // The second object has no email though the list names it, so the column is written as null
    // and fails its not-null rule (23502). The first object is complete, but the insert is one
    // unit and neither row may remain.
    QTest::newRow("listed key lacking: null, refused whole")
        << listed << rep << lacking << 400 << u"23502"_s << QStringList();
    // The same body with missing=default: the lacking email takes the column's default, an empty
    // string, and both rows are stored.
    QTest::newRow("listed key lacking: default")
        << listed << QByteArray("return=representation,missing=default") << lacking << 201
        << QString() << QStringList{u"x@a.test"_s, QString()};
    // Quoted names are looked up, never written into the statement.
    QTest::newRow("unknown name") << QByteArray("%22id%22%2C%22name%22%2C%22nickname%22") << rep
                                  << both << 400 << u"PGRST204"_s << QStringList();
    // Decoded, the third quoted name reads: email) VALUES (1); DROP TABLE clients;-- . The quotes
    // make it one name, and no column is called that, so the answer is the unknown-column code
    // PGRST204, not a parse error.
    QTest::newRow("quoted name holding SQL")
        << QByteArray("%22id%22%2C%22name%22%2C%22email)%20VALUES%20(1)%3B%20"
                      "DROP%20TABLE%20clients%3B--%22")
        << rep << both << 400 << u"PGRST204"_s << QStringList();
    // Here the list itself is malformed, which gives PGRST100. PGRST204 is kept for lists that
    // parse but name a column the table does not have.
    QTest::newRow("unterminated quote")
        << QByteArray("%22id%22%2C%22name") << rep << both << 400 << u"PGRST100"_s << QStringList();
    QTest::newRow("empty quoted name")
        << QByteArray("%22id%22%2C%22%22") << rep << both << 400 << u"PGRST100"_s << QStringList();
    // Two commas in a row leave an item with no name between them. It is refused rather than
    // skipped.
    QTest::newRow("empty item") << QByteArray("%22id%22%2C%2C%22name%22") << rep << both << 400
                                << u"PGRST100"_s << QStringList();
    // After a closing quote only a comma, spaces or the end may follow, so the x makes the list
    // malformed even though id is a real column.
    QTest::newRow("text after a quote") << QByteArray("%22id%22x%2C%22name%22") << rep << both
                                        << 400 << u"PGRST100"_s << QStringList();
}

void TstServerRest::bulkInsertWithColumnList()
{
    QFETCH(QByteArray, columns);
    QFETCH(QByteArray, prefer);
    QFETCH(QByteArray, rows);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QStringList, emails);
    // The ids are made here and not in the data function, so that each data row writes rows of its
    // own and cannot collide with those of another.
    const QStringList ids{newId().toLower(), newId().toLower()};
    rows.replace("{1}", ids.at(0).toUtf8()).replace("{2}", ids.at(1).toUtf8());
    const TestReply r = rawExchange(
        m_server.port(), recordedBulkWrite("columns=" + columns + "&select=*", prefer, rows));
    // On a mismatch the server's reply is printed, since its error text says more than two
    // differing numbers.
    QVERIFY2(r.status == status, r.body.constData());
    if (!code.isEmpty()) {
        const QJsonObject error = object(r);
        QCOMPARE(error.value(u"code"_s).toString(), code);
        QVERIFY(error.contains(u"details"_s) && error.contains(u"hint"_s));
    } else {
        // The rows sent no owner, contact name or time. The owner must come from the token, the
        // contact name is empty by default and the time is filled in by the server.
        const QJsonArray written = array(r);
        QCOMPARE(written.size(), 2);
        for (const QJsonValue& v : written) {
            const QJsonObject row = v.toObject();
            QCOMPARE(row.value(u"user_id"_s).toString(), m_alice.userId.toLower());
            QCOMPARE(row.value(u"contact_name"_s).toString(), QString());
            QVERIFY(!row.value(u"updated_at"_s).toString().isEmpty());
        }
    }
    // Checked for refused requests as well, where the expected list is empty: neither of the two
    // ids may have a row.
    QCOMPARE(storedEmails(ids), emails);
    // A plain read after every data row shows that the table is still there, which matters most
    // for the quoted name holding SQL.
    QCOMPARE(rest(m_server, "GET", u"clients?select=id&limit=1"_s, m_alice.accessToken).status,
             200);
}

void TstServerRest::bulkUpsertWithColumnList_data()
{
    QTest::addColumn<QByteArray>("resolution");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("existingName"); // after the write
    QTest::addColumn<QString>("existingEmail");
    // The status is 201 although one of the two rows existed before, because the other one is
    // inserted. Merging replaces the existing name and email.
    QTest::newRow("merge") << QByteArray("merge-duplicates") << 201 << u"Acme Group"_s
                           << u"new@acme.test"_s;
    // Ignoring leaves the existing row as it was. The new row is still inserted, so the status is
    // the same as for a merge and the stored values have to tell the two apart.
    QTest::newRow("ignore") << QByteArray("ignore-duplicates") << 201 << u"Acme"_s
                            << u"old@acme.test"_s;
}

void TstServerRest::bulkUpsertWithColumnList()
{
    QFETCH(QByteArray, resolution);
    QFETCH(int, status);
    QFETCH(QString, existingName);
    QFETCH(QString, existingEmail);
    const QString existing = newId().toLower();
    const QString fresh = newId().toLower();
    // The row that the bulk write will run into. Its notes differ from those in the request, so an
    // overwrite would show.
    QJsonObject seed = clientRow(existing, m_alice.userId, u"Acme"_s);
    seed[u"email"_s] = u"old@acme.test"_s;
    seed[u"notes"_s] = u"keep me"_s;
    QCOMPARE(rest(m_server, "POST", u"clients"_s, m_alice.accessToken, json(seed)).status, 201);
    // The first object reuses the seeded id and carries notes, which the column list below leaves
    // out. The second object is new. Together they need an update, or a skip, and an insert in one
    // request.
    const QByteArray body = "[{\"id\":\"" + existing.toUtf8()
                            + R"(","name":"Acme Group","email":"new@acme.test","notes":"dropped"},)"
                            + "{\"id\":\"" + fresh.toUtf8()
                            + R"(","name":"Fresh","email":"fresh@x.test"}])";
    const TestReply r =
        rawExchange(m_server.port(),
                    recordedBulkWrite("columns=%22id%22%2C%22name%22%2C%22email%22&select=*",
                                      "resolution=" + resolution + ",return=representation", body));
    QVERIFY2(r.status == status, r.body.constData());
    const QJsonArray rows =
        array(rest(m_server, "GET", u"clients?select=name,email,notes&id=eq."_s + existing,
                   m_alice.accessToken));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toObject().value(u"name"_s).toString(), existingName);
    QCOMPARE(rows.at(0).toObject().value(u"email"_s).toString(), existingEmail);
    // Only listed columns are merged: a key outside the list leaves its column alone.
    QCOMPARE(rows.at(0).toObject().value(u"notes"_s).toString(), u"keep me"_s);
    // The new row must be stored under both resolutions: ignoring duplicates skips the row that
    // clashes, not the whole request.
    QCOMPARE(storedEmails({fresh}), QStringList{u"fresh@x.test"_s});
}

// Reads of one shape keep their prepared statement; each still answers for its own values,
// also once more shapes than are kept have come and gone.
void TstServerRest::repeatedReadShapesAnswerTheirOwnValues()
{
    // Two rows whose titles tell them apart. If a kept statement were run again with the values
    // bound before, a read for one would return the other's title.
    const QString first = newId();
    const QString second = newId();
    for (const auto& [id, title] : {std::pair{first, u"first"_s}, std::pair{second, u"second"_s}}) {
        const QJsonObject row{{u"id"_s, id},
                              {u"user_id"_s, m_alice.userId},
                              {u"title"_s, title},
                              {u"updated_at"_s, u"2025-03-01T10:15:30Z"_s}};
        QCOMPARE(rest(m_server, "POST", u"tasks"_s, m_alice.accessToken, json(row)).status, 201);
    }
    // An in-list of n values is a shape of its own; the other values match no row.
    auto read = [&](const QString& id, int values) {
        // Puts the wanted id first and fills up with fresh ids, so the number of placeholders
        // varies while the result stays a single row.
        QStringList list{id};
        for (int i = 1; i < values; ++i)
            list << newId();
        return rest(m_server, "GET", u"tasks?select=title&id=in.("_s + list.join(u',') + u')',
                    m_alice.accessToken);
    };
    // Forty list lengths make forty shapes. Within a round the second read has the same shape as
    // the first but another id, so it can reuse the statement just prepared and must bind its own
    // values.
    for (int values = 1; values <= 40; ++values) {
        QCOMPARE(read(first, values).body, QByteArray(R"([{"title":"first"}])"));
        QCOMPARE(read(second, values).body, QByteArray(R"([{"title":"second"}])"));
    }
    // Back to the shape of the first round after thirty-nine others, now in reverse order. The
    // answer must be right whether its statement was still kept or had to be prepared anew.
    QCOMPARE(read(second, 1).body, QByteArray(R"([{"title":"second"}])"));
    QCOMPARE(read(first, 1).body, QByteArray(R"([{"title":"first"}])"));
    // The same shape read with another user's token finds none of these rows.
    QCOMPARE(
        rest(m_server, "GET", u"tasks?select=title&id=in.("_s + first + u')', m_bob.accessToken)
            .body,
        QByteArray("[]"));
}

void TstServerRest::ownerReadsBackInEveryShape_data()
{
    // Appended to the URL as its last part, so a row may carry further parameters after the column
    // list, as the one with an order does.
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("expected"); // %1: the owner's id
    QTest::newRow("the owner alone") << u"user_id"_s << uR"([{"user_id":"%1"}])"_s;
    // One column selected twice under two aliases. Both copies must be filled with the owner, and
    // the name must keep its place between them.
    QTest::newRow("the owner twice, aliased")
        << u"a:user_id,name,b:user_id"_s << uR"([{"a":"%1","name":"Shaped","b":"%1"}])"_s;
    QTest::newRow("the owner last, ordered by")
        << u"name,user_id&order=user_id.desc"_s << uR"([{"name":"Shaped","user_id":"%1"}])"_s;
    // %2 is the row's own id. The reply is compared as text, so this also fixes the order of the
    // ten columns: the text columns not sent are empty strings, while deleted_at is null.
    QTest::newRow("every column")
        << u"*"_s
        << uR"([{"id":"%2","user_id":"%1","name":"Shaped","contact_name":"","email":"",)"
           uR"("address":"","website":"","notes":"","updated_at":"2025-03-01T10:15:30+00:00",)"
           uR"("deleted_at":null}])"_s;
}

void TstServerRest::ownerReadsBackInEveryShape()
{
    QFETCH(QString, select);
    QFETCH(QString, expected);
    const QString id = newId();
    QCOMPARE(rest(m_server, "POST", u"clients"_s, m_alice.accessToken,
                  json(QJsonObject{{u"id"_s, id},
                                   {u"user_id"_s, m_alice.userId},
                                   {u"name"_s, u"Shaped"_s},
                                   {u"updated_at"_s, u"2025-03-01T10:15:30Z"_s}}))
                 .status,
             201);
    // The filter stands before select so that the data row's text can end the URL.
    const TestReply got =
        rest(m_server, "GET", u"clients?id=eq."_s + id + u"&select=" + select, m_alice.accessToken);
    QCOMPARE(got.status, 200);
    // Both ids go into one arg call, which replaces %1 and %2 in a single pass without searching
    // the inserted text again.
    QCOMPARE(QString::fromUtf8(got.body), expected.arg(m_alice.userId, id.toLower()));
    // Another user's read of the same shape has no rows to show.
    QCOMPARE(
        rest(m_server, "GET", u"clients?id=eq."_s + id + u"&select=" + select, m_bob.accessToken)
            .body,
        QByteArray("[]"));
}

void TstServerRest::plansFollowTheOwnersRows_data()
{
    QTest::addColumn<int>("owners");
    QTest::addColumn<int>("rowsEach");
    QTest::addColumn<QString>("plan");
    // Where every row is one user's, walking the owner index and looking each row up costs more
    // than reading the table straight through; where the index narrows the rows, it is used.
    QTest::newRow("one owner") << 1 << 150 << u"SCAN clients"_s;
    // Forty owners with four rows each make 160 rows, close to the 150 of the row above. The
    // tables are thus about the same size, and what differs is how many rows the index leaves for
    // one owner: 4 here, 150 there.
    QTest::newRow("forty owners") << 40 << 4 << u"USING INDEX clients_user_idx"_s;
}

void TstServerRest::plansFollowTheOwnersRows()
{
    QFETCH(int, owners);
    QFETCH(int, rowsEach);
    QFETCH(QString, plan);
    // A server of its own with an empty database. The shared one already holds clients of several
    // users, which would change the spread of rows the planner's choice depends on.
    TestServer server;
    QVERIFY(server.start());
    for (int o = 0; o < owners; ++o) {
        const auto user = server.signUp(u"owner%1@example.com"_s.arg(o), u"owner-pass"_s);
        QVERIFY(user);
        QJsonArray rows;
        for (int i = 0; i < rowsEach; ++i)
            rows.append(clientRow(newId(), user->userId, u"Client %1"_s.arg(i)));
        QCOMPARE(rest(server, "POST", u"clients"_s, user->accessToken, json(rows)).status, 201);
        // The statistics are gathered between requests: a read passes a turn of its loop.
        QCOMPARE(rest(server, "GET", u"clients?select=id&limit=1"_s, user->accessToken).status,
                 200);
    }
    // The server is stopped before its file is opened here, so this connection is on its own. A
    // new connection reads the planner's statistics from the file, which means it plans with what
    // the server has stored there.
    server.stop();

    sqlite3* db = nullptr;
    const QByteArray file =
        QFile::encodeName(QDir(server.dataDir()).filePath(u"workloom.sqlite3"_s));
    // Read-only, so that looking at the plan cannot change the database.
    QCOMPARE(sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // The statement compares the owner with a parameter and has LIMIT and OFFSET. The parameters
    // stay unbound because EXPLAIN QUERY PLAN describes how a query would run without running it.
    QCOMPARE(sqlite3_prepare_v2(db,
                                "EXPLAIN QUERY PLAN SELECT \"id\", \"name\" FROM \"clients\" "
                                "WHERE \"user_id\" = ? LIMIT ? OFFSET ?",
                                -1, &st, nullptr),
             SQLITE_OK);
    QString detail;
    // Column 3 of such a plan is its readable detail. The pieces are joined so that one search
    // covers a plan of several steps.
    while (sqlite3_step(st) == SQLITE_ROW)
        detail += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    // Statements must be finalized before the connection is closed; sqlite3_close refuses to close
    // while one is still open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    QVERIFY2(detail.contains(plan), qPrintable(detail));
}

void TstServerRest::usersAreIsolated()
{
    const QString id = newId();
    QCOMPARE(rest(m_server, "POST", u"clients"_s, m_alice.accessToken,
                  json(clientRow(id, m_alice.userId, u"Mine"_s)))
                 .status,
             201);
    // Bob sees nothing of Alice's, even when he names her row or her id.
    QCOMPARE(
        array(rest(m_server, "GET", u"clients?select=*&id=eq."_s + id, m_bob.accessToken)).size(),
        0);
    QCOMPARE(array(rest(m_server, "GET", u"clients?select=*&user_id=eq."_s + m_alice.userId,
                        m_bob.accessToken))
                 .size(),
             0);
    // Another user's row counts as not there, so the update matches nothing and gives the usual
    // 204 instead of an error. The status does not prove the row is untouched; the read further
    // down does.
    QCOMPARE(rest(m_server, "PATCH", u"clients?id=eq."_s + id, m_bob.accessToken,
                  json(QJsonObject{{u"name"_s, u"Stolen"_s}}))
                 .status,
             204);
    QCOMPARE(rest(m_server, "DELETE", u"clients?id=eq."_s + id, m_bob.accessToken).status, 204);
    // A body naming another owner is refused; so is merging into her row or moving his own to her.
    TestReply r = rest(m_server, "POST", u"clients"_s, m_bob.accessToken,
                       json(clientRow(newId(), m_alice.userId, u"X"_s)));
    QCOMPARE(r.status, 403);
    // 42501 is PostgreSQL's code for insufficient privilege, which clients get when a row-level
    // policy refuses a write.
    QCOMPARE(object(r).value(u"code"_s).toString(), u"42501"_s);
    // The id belongs to Alice's row while the body names Bob as owner, so the body alone looks
    // right. The refusal has to come from the owner of the existing row that the merge would
    // change.
    r = rest(m_server, "POST", u"clients?on_conflict=id"_s, m_bob.accessToken,
             json(clientRow(id, m_bob.userId, u"Stolen"_s)), "resolution=merge-duplicates");
    QCOMPARE(r.status, 403);
    const QString bobs = newId();
    QCOMPARE(rest(m_server, "POST", u"clients"_s, m_bob.accessToken,
                  json(clientRow(bobs, m_bob.userId, u"His"_s)))
                 .status,
             201);
    // Here the row is Bob's own and the filter finds it. It is the new owner that is refused,
    // since the row would pass into another user's data.
    QCOMPARE(rest(m_server, "PATCH", u"clients?id=eq."_s + bobs, m_bob.accessToken,
                  json(QJsonObject{{u"user_id"_s, m_alice.userId}}))
                 .status,
             403);
    // Read back after the update, delete and merge attempts: the row must still exist and bear its
    // first name.
    const QJsonArray mine =
        array(rest(m_server, "GET", u"clients?select=name&id=eq."_s + id, m_alice.accessToken));
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.at(0).toObject().value(u"name"_s).toString(), u"Mine"_s);
    QCOMPARE(
        array(rest(m_server, "GET", u"clients?select=user_id&id=eq."_s + bobs, m_bob.accessToken))
            .at(0)
            .toObject()
            .value(u"user_id"_s)
            .toString(),
        m_bob.userId);

    // The anon key alone reads nothing and writes nothing.
    QCOMPARE(rest(m_server, "GET", u"clients?select=*"_s, QString()).body, QByteArray("[]"));
    // The same refusal as for a signed-in user and the same code, but with status 401 instead of
    // 403, because no user is signed in.
    r = rest(m_server, "POST", u"clients"_s, QString(),
             json(clientRow(newId(), m_alice.userId, u"Anon"_s)));
    QCOMPARE(r.status, 401);
    QCOMPARE(object(r).value(u"code"_s).toString(), u"42501"_s);
    // The anon key passed as the bearer token must count as no user too, just as when no token is
    // given.
    QCOMPARE(rest(m_server, "GET", u"clients?select=*"_s, m_server.anonKey()).body,
             QByteArray("[]"));
}

void TstServerRest::badRequests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    const QByteArray ok = R"({"name":"n"})";
    QTest::newRow("malformed json")
        << QByteArray("POST") << u"clients"_s << QByteArray("{\"name\":") << 400 << u"PGRST102"_s;
    QTest::newRow("empty body") << QByteArray("POST") << u"clients"_s << QByteArray() << 400
                                << u"PGRST102"_s;
    QTest::newRow("unknown column in body")
        << QByteArray("POST") << u"clients"_s << QByteArray(R"({"name":"n","colour":"red"})") << 400
        << u"PGRST204"_s;
    // Without a column list the objects of an array must have the same keys, as there would be no
    // telling which columns the insert should name.
    QTest::newRow("keys differ in array")
        << QByteArray("POST") << u"clients"_s << QByteArray(R"([{"name":"a"},{"notes":"b"}])")
        << 400 << u"PGRST102"_s;
    // The table has no default for name, so leaving it out breaks the not-null rule. The code is
    // 23502, the same as for a null from a column list.
    QTest::newRow("missing required column") << QByteArray("POST") << u"clients"_s
                                             << QByteArray(R"({"notes":"n"})") << 400 << u"23502"_s;
    // 22P02 is PostgreSQL's code for text that does not fit a type. SQLite would store such text
    // without complaint, so the server has to check uuids, booleans and times itself.
    QTest::newRow("bad uuid value")
        << QByteArray("POST") << u"clients"_s << QByteArray(R"({"id":"nope","name":"n"})") << 400
        << u"22P02"_s;
    QTest::newRow("bad boolean") << QByteArray("POST") << u"tasks"_s
                                 << QByteArray(R"({"title":"t","is_completed":"maybe"})") << 400
                                 << u"22P02"_s;
    QTest::newRow("bad date") << QByteArray("POST") << u"tasks"_s
                              << QByteArray(R"({"title":"t","due_date":"01/03/2025"})") << 400
                              << u"22P02"_s;
    // Instants past the range once moved to UTC, though their local dates are inside it.
    QTest::newRow("time before year 1 in UTC")
        << QByteArray("POST") << u"tasks"_s
        << QByteArray(R"({"title":"t","due_date":"0001-01-01 00:00+06"})") << 400 << u"22P02"_s;
    // 23:00 at -06 on the last day of 9999 is 05:00 UTC on the first day of the year 10000. In the
    // row before, midnight at +06 on the first day of year 1 falls on the day before it.
    QTest::newRow("time after year 9999 in UTC")
        << QByteArray("POST") << u"tasks"_s
        << QByteArray(R"({"title":"t","due_date":"9999-12-31 23:00-06"})") << 400 << u"22P02"_s;
    // The same bound applies to a time in a filter. %20 is the space and %2B the plus sign of the
    // offset.
    QTest::newRow("filter time before year 1 in UTC")
        << QByteArray("GET") << u"tasks?due_date=gte.0001-01-01%2000:00%2B06"_s << QByteArray()
        << 400 << u"22P02"_s;
    // An unknown column in a read has PostgreSQL's own code 42703, unlike one in a body, which
    // gives PGRST204.
    QTest::newRow("unknown select column")
        << QByteArray("GET") << u"clients?select=id,secret"_s << QByteArray() << 400 << u"42703"_s;
    QTest::newRow("filter without operator")
        << QByteArray("GET") << u"clients?name=Acme"_s << QByteArray() << 400 << u"PGRST100"_s;
    QTest::newRow("unknown operator")
        << QByteArray("GET") << u"clients?name=regex.A"_s << QByteArray() << 400 << u"PGRST100"_s;
    QTest::newRow("bad order") << QByteArray("GET") << u"clients?order=name.sideways"_s
                               << QByteArray() << 400 << u"PGRST100"_s;
    // The id column takes uuids, so the value fails as a uuid before any question of matching
    // arises.
    QTest::newRow("uuid filter not a uuid")
        << QByteArray("GET") << u"clients?id=eq.' OR 1=1 --"_s << QByteArray() << 400 << u"22P02"_s;
    QTest::newRow("column name injection")
        << QByteArray("GET") << u"clients?select=id&name;DROP TABLE clients=eq.x"_s << QByteArray()
        << 400 << u"PGRST100"_s;
    // The item in parentheses is no column name, so the select list fails to parse and gives
    // PGRST100. The unknown but well-formed name above gives 42703.
    QTest::newRow("select injection")
        << QByteArray("GET") << u"clients?select=id,(SELECT password_hash FROM auth_users)"_s
        << QByteArray() << 400 << u"PGRST100"_s;
    QTest::newRow("order injection")
        << QByteArray("GET") << u"clients?order=name;DELETE FROM clients"_s << QByteArray() << 400
        << u"PGRST100"_s;
    QTest::newRow("table name injection") << QByteArray("GET") << u"clients;DROP TABLE clients"_s
                                          << QByteArray() << 404 << u"PGRST205"_s;
    // The table exists in the database but is not offered over REST. It gets the same 404 and code
    // as a name that does not exist, so the reply does not tell the two apart.
    QTest::newRow("internal table")
        << QByteArray("GET") << u"auth_users"_s << QByteArray() << 404 << u"PGRST205"_s;
    // Names may repeat, so there is no unique key on that column for a conflict to refer to. The
    // test sends the merge preference along with any path that has on_conflict.
    QTest::newRow("on_conflict not unique")
        << QByteArray("POST") << u"clients?on_conflict=name"_s << ok << 400 << u"42P10"_s;
    // Two things are wrong here: an update needs an object, not an array, and 1 is not a uuid. The
    // expected code is the one for the body.
    QTest::newRow("patch array") << QByteArray("PATCH") << u"clients?id=eq.1"_s << QByteArray("[1]")
                                 << 400 << u"PGRST102"_s;
    // Past SQLite's own limits a query is refused in PostgREST's shape, not with SQLite's text.
    const auto repeated = [](const QString& item, int n, const QString& separator) {
        return QStringList(n, item).join(separator);
    };
    QTest::newRow("1,200 filters")
        << QByteArray("GET")
        << QString(u"clients?select=id&"_s + repeated(u"name=neq.a"_s, 1200, u"&"_s))
        << QByteArray() << 400 << u"PGRST100"_s;
    QTest::newRow("3,000 select columns")
        << QByteArray("GET") << QString(u"clients?select="_s + repeated(u"id"_s, 3000, u","_s))
        << QByteArray() << 400 << u"PGRST100"_s;
    // A star stands for the ten columns of clients, so 200 of them ask for 2,000 output columns
    // although the list has just 200 items.
    QTest::newRow("stars past the column limit")
        << QByteArray("GET") << QString(u"clients?select="_s + repeated(u"*"_s, 200, u","_s))
        << QByteArray() << 400 << u"PGRST100"_s;
    // A select list may not repeat a column into a reply many times its rows' size.
    QStringList aliases;
    for (int i = 0; i < 101; ++i)
        aliases << u"a%1:notes"_s.arg(i);
    // The aliases run from a0 to a100, which makes 101 columns, one more than the 100 allowed.
    // Each has a different name, so they cannot be merged as repeats.
    QTest::newRow("101 aliases of one column")
        << QByteArray("GET") << QString(u"clients?select="_s + aliases.join(u',')) << QByteArray()
        << 400 << u"PGRST100"_s;
    // Eleven stars are 110 columns, while ten would be exactly the 100 allowed. The limit thus
    // counts the columns sent, not the items written.
    QTest::newRow("eleven stars") << QByteArray("GET")
                                  << QString(u"clients?select="_s + repeated(u"*"_s, 11, u","_s))
                                  << QByteArray() << 400 << u"PGRST100"_s;
    // A delete can return rows too, so its select list has the same limit. It is refused even
    // though the filter names no client and no representation was asked for.
    QTest::newRow("aliases on a write's reply")
        << QByteArray("DELETE") << QString(u"clients?name=eq.none&select="_s + aliases.join(u','))
        << QByteArray() << 400 << u"PGRST100"_s;
    QTest::newRow("3,000 order terms")
        << QByteArray("GET") << QString(u"clients?order="_s + repeated(u"name"_s, 3000, u","_s))
        << QByteArray() << 400 << u"PGRST100"_s;
    // More than the 10,000 list values a request may hold; statementLimits checks both sides of
    // that bound.
    QTest::newRow("12,000 list values")
        << QByteArray("GET")
        << QString(u"clients?name=in.("_s + repeated(u"a"_s, 12000, u","_s) + u')') << QByteArray()
        << 400 << u"PGRST100"_s;
    // A delete has to be refused as a whole. Dropping the surplus filters instead would widen the
    // set of rows it removes.
    QTest::newRow("1,200 filters on a delete")
        << QByteArray("DELETE") << QString(u"clients?"_s + repeated(u"name=eq.a"_s, 1200, u"&"_s))
        << QByteArray() << 400 << u"PGRST100"_s;
}

void TstServerRest::badRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    // The preference is needed for on_conflict to have a meaning. For the other paths it stays
    // empty so that the errors come from the plain request.
    const QByteArray prefer =
        path.contains(u"on_conflict") ? "resolution=merge-duplicates" : QByteArray();
    const TestReply r = rest(m_server, method, path, m_alice.accessToken, body, prefer);
    QCOMPARE(r.status, status);
    const QJsonObject error = object(r);
    QCOMPARE(error.value(u"code"_s).toString(), code);
    // Clients read these fields by name, so they must be present even where the server has nothing
    // to put in them.
    QVERIFY(error.contains(u"message"_s) && error.contains(u"details"_s)
            && error.contains(u"hint"_s));
    // The schema is intact and still answers.
    QCOMPARE(rest(m_server, "GET", u"clients?select=id&limit=1"_s, m_alice.accessToken).status,
             200);
}

// A select list too long is told the limit it can meet: 100 output columns, not a larger count
// it would still fail at.
void TstServerRest::aLongSelectIsToldTheLimitThatBinds()
{
    // 101 is the first count over the limit. 1,200 is far beyond it and must still be answered
    // with the same figure of 100.
    for (const int items : {101, 1200}) {
        const QString select = QStringList(items, u"id"_s).join(u',');
        const TestReply r =
            rest(m_server, "GET", u"clients?select="_s + select, m_alice.accessToken);
        QCOMPARE(r.status, 400);
        // The count is that of the items sent, although they all name one column. Repeats in a
        // select list are not collapsed, unlike those in the columns parameter.
        QCOMPARE(object(r).value(u"details"_s).toString(),
                 u"At most 100 are allowed; the request has %1."_s.arg(items));
    }
}

// Requests sized past what one SQLite statement may hold (this build: 2,000 columns or SET
// terms, expression depth 1,000, 250,000 bound values, LIKE patterns of 50,000 bytes) are
// collapsed, written row by row in one transaction, or refused in PostgREST's shape; never a
// 500, never half written.
void TstServerRest::statementLimits_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path"); // {tag}: the name of this row's clients
    QTest::addColumn<QByteArray>("prefer");
    QTest::addColumn<QByteArray>("body"); // also {seed}: Alice's seeded client, {bobs}: Bob's
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code"); // the error's, when refused
    QTest::addColumn<int>("stored");   // clients named {tag} afterwards
    const auto repeated = [](const QString& item, int n, const QString& separator) {
        return QStringList(n, item).join(separator);
    };
    const auto client = [this](const QString& id, const QString& name) {
        return clientRow(id, m_alice.userId, name);
    };
    // Builds n clients named {tag}. Given a lastId, the last one takes it in place of a fresh id,
    // so a failure comes after n - 1 good rows and shows whether those are rolled back. A null
    // lastId leaves all of them good.
    const auto rows = [&](int n, const QString& lastId) {
        QJsonArray out;
        for (int i = 0; i < n; ++i)
            out.append(client(i == n - 1 && !lastId.isNull() ? lastId : newId(), u"{tag}"_s));
        return json(out);
    };
    const QByteArray merge = "resolution=merge-duplicates";
    // The ids are placeholders because this function runs once, before the first row, while every
    // row seeds clients of its own and fills them in.
    const QByteArray seedRenamed = json(QJsonArray{client(u"{seed}"_s, u"{tag}"_s)});

    // Repeated names in the column list are one column each.
    const QString fiveThousandNames =
        u"clients?columns="_s + repeated(u"name"_s, 5000, u","_s) + u",id,user_id";
    // The list comes down to three columns: name, id and user_id. The one row sent is the seeded
    // client, so the merge updates it, which explains the 200 and the one client that then bears
    // the tag.
    QTest::newRow("merge, one column listed 5,000 times")
        << QByteArray("POST") << fiveThousandNames << merge << seedRenamed << 200 << QString() << 1;
    // Encoded quotes make the name 10 characters long, so half as many repeats give a path of
    // about the same length. Quoted and bare names must be collapsed alike.
    QTest::newRow("merge, one quoted column listed 2,500 times")
        << QByteArray("POST")
        << QString(u"clients?columns="_s + repeated(u"%22name%22"_s, 2500, u","_s) + u",id,user_id")
        << merge << seedRenamed << 200 << QString() << 1;
    // Without a merge the same list is used for two new rows, so the status is 201 and both are
    // stored.
    QTest::newRow("insert, one column listed 5,000 times")
        << QByteArray("POST") << fiveThousandNames << QByteArray() << rows(2, {}) << 201
        << QString() << 2;
    // Rows × columns past what one statement binds on SQLite's default build (32,766): every
    // row is written, or none.
    QTest::newRow("4,000 rows of every column")
        << QByteArray("POST") << u"clients"_s << QByteArray() << rows(4000, {}) << 201 << QString()
        << 4000;
    QTest::newRow("4,000 rows merged") << QByteArray("POST") << u"clients"_s << merge
                                       << rows(4000, {}) << 201 << QString() << 4000;
    // The 3,999 rows before the bad id would be valid on their own. Zero stored shows that they
    // are not kept when a later row is refused.
    QTest::newRow("4,000 rows, the last refused: none written")
        << QByteArray("POST") << u"clients"_s << QByteArray() << rows(4000, u"not-a-uuid"_s) << 400
        << u"22P02"_s << 0;
    // The last row has the id of Alice's seeded client and no merge was asked for, so it breaks
    // the unique key: 23505 with status 409. The seeded row keeps its name.
    QTest::newRow("4,000 rows, the last a duplicate: none written")
        << QByteArray("POST") << u"clients"_s << QByteArray() << rows(4000, u"{seed}"_s) << 409
        << u"23505"_s << 0;
    // The last id is that of Bob's client. A merge checks the owner of the row it meets, so this
    // gives 403, and the 3,999 new rows must go too.
    QTest::newRow("4,000 rows merged, the last another's: none written")
        << QByteArray("POST") << u"clients"_s << merge << rows(4000, u"{bobs}"_s) << 403
        << u"42501"_s << 0;
    // Filters at the caps are answered; past them, refused.
    QTest::newRow("10,000 list values")
        << QByteArray("GET")
        << QString(u"clients?name=in.("_s + repeated(u"a"_s, 10000, u","_s) + u')') << QByteArray()
        << QByteArray() << 200 << QString() << 0;
    // 5,000 and 5,001 values are each within the cap of 10,000. Their sum is one over it, so the
    // cap holds for the request and not for a single filter.
    QTest::newRow("10,001 list values over two filters")
        << QByteArray("GET")
        << QString(u"clients?name=in.("_s + repeated(u"a"_s, 5000, u","_s) + u")&email=in.("
                   + repeated(u"b"_s, 5001, u","_s) + u')')
        << QByteArray() << QByteArray() << 400 << u"PGRST100"_s << 0;
    // Exactly the 500 filters allowed. Negation and pattern each add depth to the expression, so
    // this tries the most nested form against SQLite's own limit on depth.
    QTest::newRow("500 negated filters, deepest kind")
        << QByteArray("GET")
        << QString(u"clients?select=id&"_s + repeated(u"name=not.ilike.*x*"_s, 500, u"&"_s))
        << QByteArray() << QByteArray() << 200 << QString() << 0;
    // 499 repeated filters and one on the tag again make 500. No client has this tag, so the
    // update changes nothing and answers 204.
    QTest::newRow("500 filters on an update")
        << QByteArray("PATCH")
        << QString(u"clients?"_s + repeated(u"name=not.in.(a,b)"_s, 499, u"&"_s)
                   + u"&name=eq.{tag}")
        << QByteArray() << QByteArray(R"({"notes":"n"})") << 204 << QString() << 0;
    QTest::newRow("501 filters on an update")
        << QByteArray("PATCH") << QString(u"clients?"_s + repeated(u"name=neq.a"_s, 501, u"&"_s))
        << QByteArray() << QByteArray(R"({"notes":"n"})") << 400 << u"PGRST100"_s << 0;
    // One opening parenthesis and 2,000 more are closed by 2,001, so the text is balanced. What is
    // refused is the depth, and parsing it must not exhaust the stack.
    QTest::newRow("deep or tree") << QByteArray("GET")
                                  << QString(u"clients?or=("_s + repeated(u"or("_s, 2000, {})
                                             + u"name.eq.a" + repeated(u")"_s, 2001, {}))
                                  << QByteArray() << QByteArray() << 400 << u"PGRST100"_s << 0;
    QTest::newRow("deep and tree on a delete")
        << QByteArray("DELETE")
        << QString(u"clients?and=("_s + repeated(u"and("_s, 2000, {}) + u"name.eq.a"
                   + repeated(u")"_s, 2001, {}))
        << QByteArray() << QByteArray() << 400 << u"PGRST100"_s << 0;
    // Values as long as a request head may carry.
    QTest::newRow("30,000-character value")
        << QByteArray("GET") << QString(u"clients?name=eq."_s + QString(30000, u'v'))
        << QByteArray() << QByteArray() << 200 << QString() << 0;
    // With its two wildcards the pattern is 30,002 characters long, below the 50,000 bytes SQLite
    // takes for a LIKE pattern.
    QTest::newRow("30,000-character pattern")
        << QByteArray("GET") << QString(u"clients?name=ilike.*"_s + QString(30000, u'v') + u'*')
        << QByteArray() << QByteArray() << 200 << QString() << 0;
    // Large but under the size at which a body is refused; oversizedBodyIsRefused sends 11 MB. The
    // body names no id or owner, so both have to be filled in by the server.
    QTest::newRow("one value of 9 MB")
        << QByteArray("POST") << u"clients"_s << QByteArray()
        << QByteArray(R"({"name":"{tag}","notes":")" + QByteArray(9 * 1024 * 1024, 'n') + "\"}")
        << 201 << QString() << 1;
}

void TstServerRest::statementLimits()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, prefer);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(int, stored);
    // A fresh tag per data row, so that counting clients by this name counts what this one request
    // stored.
    const QString tag = u"limits-"_s + newId();
    const QString seed = newId().toLower();
    const QString bobs = newId().toLower();
    QCOMPARE(rest(m_server, "POST", u"clients"_s, m_alice.accessToken,
                  json(clientRow(seed, m_alice.userId, u"seed"_s)))
                 .status,
             201);
    // Bob's client is the target for the merge that must be refused, and a witness for the other
    // rows that nothing outside the request was touched.
    QCOMPARE(rest(m_server, "POST", u"clients"_s, m_bob.accessToken,
                  json(clientRow(bobs, m_bob.userId, u"bob's"_s)))
                 .status,
             201);
    path.replace(u"{tag}"_s, tag);
    body.replace("{tag}", tag.toUtf8())
        .replace("{seed}", seed.toUtf8())
        .replace("{bobs}", bobs.toUtf8());
    const TestReply r = rest(m_server, method, path, m_alice.accessToken, body, prefer);
    // The reply is cut to 300 bytes for the message because a failing read may carry thousands of
    // rows.
    QVERIFY2(r.status == status, r.body.left(300).constData());
    if (!code.isEmpty()) {
        const QJsonObject error = object(r);
        QCOMPARE(error.value(u"code"_s).toString(), code);
        QVERIFY(error.contains(u"message"_s) && error.contains(u"details"_s)
                && error.contains(u"hint"_s));
    }
    const TestReply count = rest(m_server, "GET", u"clients?select=id&name=eq."_s + tag,
                                 m_alice.accessToken, {}, "count=exact");
    QCOMPARE(count.status, 200);
    // With count=exact the header ends in the total after the slash, as in 0-3999/4000. Taking it
    // from there avoids parsing the rows, and a header without a slash gives an empty value that
    // fails the comparison.
    QCOMPARE(count.header("Content-Range").split('/').value(1), QByteArray::number(stored));
    // Nothing else was touched: the seeded rows keep their names.
    const QJsonArray seeded =
        array(rest(m_server, "GET", u"clients?select=name&id=eq."_s + seed, m_alice.accessToken));
    QCOMPARE(seeded.size(), 1);
    // The seeded client may change its name in one case: the body names its id and the request
    // succeeded. The insert that repeats the id is answered with 409, so there the old name is
    // expected.
    const bool renamed = body.contains(seed.toUtf8()) && status < 300;
    QCOMPARE(seeded.at(0).toObject().value(u"name"_s).toString(), renamed ? tag : u"seed"_s);
    QCOMPARE(array(rest(m_server, "GET", u"clients?select=name&id=eq."_s + bobs, m_bob.accessToken))
                 .at(0)
                 .toObject()
                 .value(u"name"_s)
                 .toString(),
             u"bob's"_s);
}

void TstServerRest::oversizedBodyIsRefused()
{
    // 11 MB of text in otherwise valid JSON, so the size is the one reason to refuse it.
    const QByteArray big = "{\"name\":\"" + QByteArray(11 * 1024 * 1024, 'x') + "\"}";
    const TestReply r = rest(m_server, "POST", u"clients"_s, m_alice.accessToken, big);
    QCOMPARE(r.status, 413);
    QVERIFY(!r.body.isEmpty());
    // A new request must still be answered, whatever became of the connection on which the large
    // body was sent.
    QCOMPARE(rest(m_server, "GET", u"clients?select=id&limit=1"_s, m_alice.accessToken).status,
             200);
}

// Makes a token from any claims and secret. The alg argument changes the header alone; the
// signature is HMAC-SHA256 in every case. This lets a test claim another algorithm over a
// signature that is otherwise correct.
static QByteArray mint(const QByteArray& secret, const QJsonObject& claims,
                       const QByteArray& alg = "HS256")
{
    auto b64 = [](const QByteArray& b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // The signature covers the Base64 texts of header and payload with the dot between them, not
    // the JSON. A change in the text alone therefore needs a new signature.
    const QByteArray input =
        b64("{\"alg\":\"" + alg + "\",\"typ\":\"JWT\"}") + '.' + b64(json(claims));
    return input + '.'
           + b64(QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256));
}

void TstServerRest::gatewayAndTokens()
{
    // Sent without the rest helper, which would add an apikey header. A missing key and a wrong
    // one share the status 401 but have different messages.
    TestReply r = testRequest("GET", m_server.url() + u"/rest/v1/clients?select=*");
    QCOMPARE(r.status, 401);
    QCOMPARE(object(r).value(u"message"_s).toString(), u"No API key found in request"_s);
    r = testRequest("GET", m_server.url() + u"/rest/v1/clients?select=*", {},
                    {{"apikey", "wrong"}});
    QCOMPARE(r.status, 401);
    QCOMPARE(object(r).value(u"message"_s).toString(), u"Invalid API key"_s);

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Expired by an hour, far beyond the small clock difference the server allows for, and
    // otherwise complete and correctly signed.
    const QJsonObject claims{{u"sub"_s, m_alice.userId},  {u"role"_s, u"authenticated"_s},
                             {u"email"_s, m_alice.email}, {u"aud"_s, u"authenticated"_s},
                             {u"iat"_s, now - 7200},      {u"exp"_s, now - 3600}};
    r = rest(m_server, "GET", u"clients?select=*"_s,
             QString::fromLatin1(mint(m_server.jwtSecret(), claims)));
    QCOMPARE(r.status, 401);
    QCOMPARE(object(r).value(u"code"_s).toString(), u"PGRST303"_s);
    QVERIFY(r.header("WWW-Authenticate").startsWith("Bearer"));
    QJsonObject fresh = claims;
    // The same claims with an end ten minutes ahead are accepted, which shows that the refusal
    // above was due to the expiry alone.
    fresh[u"exp"_s] = now + 600;
    QCOMPARE(rest(m_server, "GET", u"clients?select=*"_s,
                  QString::fromLatin1(mint(m_server.jwtSecret(), fresh)))
                 .status,
             200);
    // Signed with another key, unsigned, or not a JWT at all.
    r = rest(m_server, "GET", u"clients?select=*"_s,
             QString::fromLatin1(mint("another-secret-another-secret-xx", fresh)));
    QCOMPARE(r.status, 401);
    // A signature that does not verify gives PGRST301, while a well-signed token refused for its
    // times gives PGRST303.
    QCOMPARE(object(r).value(u"code"_s).toString(), u"PGRST301"_s);
    // The header says that no algorithm is used, and the text is cut right after its last dot,
    // which leaves three parts with an empty signature. Such a token must not be believed just
    // because it says it needs none.
    QByteArray unsigned_ = mint(m_server.jwtSecret(), fresh, "none");
    unsigned_.truncate(unsigned_.lastIndexOf('.') + 1);
    QCOMPARE(rest(m_server, "GET", u"clients?select=*"_s, QString::fromLatin1(unsigned_)).status,
             401);
    r = rest(m_server, "GET", u"clients?select=*"_s, u"garbage"_s);
    // The text has no dots, so splitting it gives one part. The message reports that number.
    QCOMPARE(object(r).value(u"message"_s).toString(), u"Expected 3 parts in JWT; got 1"_s);
}

// Reads the middle part of a token without checking the signature, which is enough for a token the
// test server has issued itself.
static QJsonObject claimsOf(const QString& jwt)
{
    const auto bytes = QByteArray::fromBase64Encoding(jwt.section(u'.', 1, 1).toLatin1(),
                                                      QByteArray::Base64UrlEncoding
                                                          | QByteArray::OmitTrailingEquals);
    return QJsonDocument::fromJson(*bytes).object();
}

// The same bytes in another text: the last character's unused low bits set.
static QByteArray withPaddingBitsSet(const QByteArray& part)
{
    // A character's position in this string is its six-bit value in the URL-safe alphabet, so the
    // order must not change.
    static const QByteArray alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // A last group of two characters has 12 bits for one byte and leaves 4 over; three characters
    // have 18 bits for two bytes and leave 2. A length divisible by four has no spare bits, so the
    // callers must not pass such a text.
    const int unusedBits = part.size() % 4 == 2 ? 4 : 2;
    QByteArray out = part;
    // An encoder leaves the spare bits at zero. With 4 of them, a final g (value 32, binary
    // 100000) becomes 47, which is v. Both decode to the same byte.
    out.back() = alphabet.at(alphabet.indexOf(part.back()) | ((1 << unusedBits) - 1));
    return out;
}

void TstServerRest::tokensAreCheckedStrictly_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("restStatus");
    QTest::addColumn<QString>("message");
    QTest::newRow("signature padding bits")
        << u"signature bits"_s << 401 << u"JWT cryptographic operation failed"_s;
    QTest::newRow("payload padding bits")
        << u"payload bits"_s << 401 << u"JWT cryptographic operation failed"_s;
    // Two minutes ahead is more than the server forgives for clocks that disagree; the ten seconds
    // used below are within it. The limit itself is not fixed by these rows.
    QTest::newRow("nbf two minutes ahead") << u"nbf +120"_s << 401 << u"JWT not yet valid"_s;
    QTest::newRow("iat two minutes ahead") << u"iat +120"_s << 401 << u"JWT issued at future"_s;
    QTest::newRow("nbf within the skew") << u"nbf +10"_s << 200 << QString();
    QTest::newRow("iat within the skew") << u"iat +10"_s << 200 << QString();
    // The claim is there but is text, so it cannot be compared with the clock. The token is
    // refused as unreadable rather than accepted as if the claim were missing.
    QTest::newRow("nbf not a number")
        << u"nbf text"_s << 401 << u"JWT cryptographic operation failed"_s;
}

void TstServerRest::tokensAreCheckedStrictly()
{
    QFETCH(QString, change);
    QFETCH(int, restStatus);
    QFETCH(QString, message);
    // Alice's own token, so a token the server accepts also has a live session for /user.
    QJsonObject claims = claimsOf(m_alice.accessToken);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArray token;
    if (change == u"signature bits") {
        QList<QByteArray> parts = m_alice.accessToken.toLatin1().split('.');
        // The signature has 32 bytes, which make 43 Base64 characters. The last group thus has
        // three characters and two spare bits for the helper to set.
        const QByteArray tampered = withPaddingBitsSet(parts[2]);
        const auto decode = [](const QByteArray& b) {
            return QByteArray::fromBase64(b, QByteArray::Base64UrlEncoding
                                                 | QByteArray::OmitTrailingEquals);
        };
        // Guards the test itself: if the text had not changed, the server would rightly accept the
        // token and the row would prove nothing.
        QVERIFY(tampered != parts[2]);
        QCOMPARE(decode(tampered), decode(parts[2])); // a lenient decoder sees the same signature
        parts[2] = tampered;
        token = parts.join('.');
    } else if (change == u"payload bits") {
        // Grow the payload until its Base64 text ends with unused bits, then sign that text.
        while (json(claims).size() % 3 == 0)
            claims[u"pad"_s] = QString(claims.value(u"pad"_s).toString() + u'x');
        // mint serialises the same claims whose size the loop has just checked, so the payload's
        // Base64 length is not divisible by four and the helper has bits to set.
        const QByteArray base = mint(m_server.jwtSecret(), claims);
        QList<QByteArray> parts = base.split('.');
        parts[1] = withPaddingBitsSet(parts[1]);
        // The signature is made over the altered text and so verifies. The refusal must then come
        // from the payload's encoding, not from a wrong signature.
        const QByteArray input = parts[0] + '.' + parts[1];
        token = input + '.'
                + QMessageAuthenticationCode::hash(input, m_server.jwtSecret(),
                                                   QCryptographicHash::Sha256)
                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    } else {
        // A change such as "nbf +120" is the claim's name, a space and its value. The value is
        // either the word text or a number of seconds relative to now, whose leading plus sign
        // toLongLong accepts.
        const QString claim = change.section(u' ', 0, 0);
        const QString value = change.section(u' ', 1);
        if (value == u"text")
            claims[claim] = u"soon"_s;
        else
            claims[claim] = now + value.toLongLong();
        token = mint(m_server.jwtSecret(), claims);
    }
    const TestReply r = rest(m_server, "GET", u"clients?select=id"_s, QString::fromLatin1(token));
    QCOMPARE(r.status, restStatus);
    // The same token goes to the auth service as well, since both sides must agree on which tokens
    // are valid.
    ServerTest::Headers h{{"apikey", m_server.anonKey().toUtf8()},
                          {"Authorization", "Bearer " + token}};
    const TestReply user = testRequest("GET", m_server.url() + u"/auth/v1/user"_s, {}, h);
    if (restStatus == 200) {
        QCOMPARE(user.status, 200);
        return;
    }
    QCOMPARE(object(r).value(u"message"_s).toString(), message);
    // The message decides the code: tokens that cannot be verified or read give PGRST301, those
    // refused for their times give PGRST303.
    QCOMPARE(object(r).value(u"code"_s).toString(),
             message.startsWith(u"JWT cryptographic"_s) ? u"PGRST301"_s : u"PGRST303"_s);
    // The auth service refuses the same tokens with 403 and an error_code of its own, where REST
    // answers 401.
    QCOMPARE(user.status, 403);
    QCOMPARE(object(user).value(u"error_code"_s).toString(), u"bad_jwt"_s);
}

void TstServerRest::rangesAndCounts_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<bool>("count");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<QStringList>("names");
    // The names of the reader's five clients in order, at positions 0 to 4. The expected ranges
    // below count from there.
    const QStringList all{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    QTest::newRow("plain") << QString() << QByteArray() << false << 200 << QByteArray("0-4/*")
                           << all;
    // The status is 206 because the total is known and the page does not cover it: two rows of
    // five.
    QTest::newRow("count, a page") << u"&limit=2"_s << QByteArray() << true << 206
                                   << QByteArray("0-1/5") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("count, offset past the end")
        << u"&offset=10"_s << QByteArray() << true << 416 << QByteArray() << QStringList();
    // Without a count the server does not say that the offset is beyond the end. It returns an
    // empty page with 200, where the counted request above gives 416.
    QTest::newRow("no count, offset past the end")
        << u"&offset=10"_s << QByteArray() << false << 200 << QByteArray("*/*") << QStringList();
    QTest::newRow("range") << QString() << QByteArray("1-2") << false << 200 << QByteArray("1-2/*")
                           << QStringList{u"b"_s, u"c"_s};
    // The header asks for the same two rows as limit=2 did above, and the answer is the same.
    QTest::newRow("range with count") << QString() << QByteArray("0-1") << true << 206
                                      << QByteArray("0-1/5") << QStringList{u"a"_s, u"b"_s};
    // An open range runs to the last row, which is at position 4.
    QTest::newRow("open range") << QString() << QByteArray("3-") << false << 200
                                << QByteArray("3-4/*") << QStringList{u"d"_s, u"e"_s};
    // The header asks for rows 1 to 3 and the limit allows two, so the page starts at 1 and ends
    // at 2.
    QTest::newRow("range and limit") << u"&limit=2"_s << QByteArray("1-3") << false << 200
                                     << QByteArray("1-2/*") << QStringList{u"b"_s, u"c"_s};
    // The offset counts from the start of the table, not from the start of the range. Rows from 2
    // on and rows 0 to 3 have rows 2 and 3 in common, c and d.
    QTest::newRow("range and offset") << u"&offset=2"_s << QByteArray("0-3") << false << 200
                                      << QByteArray("2-3/*") << QStringList{u"c"_s, u"d"_s};
    QTest::newRow("range past the end with count")
        << QString() << QByteArray("7-9") << true << 416 << QByteArray() << QStringList();
    // The end lies before the start. That can be told without knowing the total, so it is refused
    // even when no count was asked for.
    QTest::newRow("range upside down")
        << QString() << QByteArray("3-1") << false << 416 << QByteArray() << QStringList();
    // A header that does not have the form of a range is ignored, and the request is answered in
    // full.
    QTest::newRow("range not understood")
        << QString() << QByteArray("items=1-2") << false << 200 << QByteArray("0-4/*") << all;
}

void TstServerRest::rangesAndCounts()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, range);
    QFETCH(bool, count);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(QStringList, names);
    if (!m_reader) { // five clients of their own, made once for every row
        m_reader = m_server.signUp(u"ranges@example.com"_s, u"ranges-pass"_s);
        // If the sign-up fails, the optional stays empty, and the next data row tries again
        // instead of reading through a missing user.
        QVERIFY(m_reader);
        // Stored out of order, so that the expected a to e can come only from sorting by name.
        for (const QString& name : {u"c"_s, u"a"_s, u"e"_s, u"b"_s, u"d"_s})
            QCOMPARE(rest(m_server, "POST", u"clients"_s, m_reader->accessToken,
                          json(clientRow(newId(), m_reader->userId, name)))
                         .status,
                     201);
    }
    ServerTest::Headers h =
        auth(m_server, m_reader->accessToken, count ? QByteArray("count=exact") : QByteArray());
    // The header is added only when a row has one, because an empty Range header would be another
    // case than none.
    if (!range.isEmpty())
        h.append({"Range", range});
    const TestReply r = testRequest(
        "GET", m_server.url() + u"/rest/v1/clients?select=name&order=name"_s + query, {}, h);
    QCOMPARE(r.status, status);
    if (status == 416) {
        QCOMPARE(object(r).value(u"code"_s).toString(), u"PGRST103"_s);
        QCOMPARE(object(r).value(u"message"_s).toString(), u"Requested range not satisfiable"_s);
        // Only the rows with an offset have their details checked. The figures come from the
        // request and from the five clients.
        if (query.contains(u"offset=10"))
            QCOMPARE(object(r).value(u"details"_s).toString(),
                     u"An offset of 10 was requested, but there are only 5 rows."_s);
        return;
    }
    QCOMPARE(r.header("Content-Range"), contentRange);
    QStringList got;
    for (const QJsonValue& row : array(r))
        got << row.toObject().value(u"name"_s).toString();
    QCOMPARE(got, names);
}

void TstServerRest::headersOnlyGivesTheLocation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("prefer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("keyColumn");
    QTest::newRow("insert") << u"clients"_s << QByteArray("return=headers-only") << 201 << u"id"_s;
    // Relies on Bob having no settings yet: no earlier test creates them. The next row sends the
    // same upsert again and finds the row made here, so these two must stay in this order.
    QTest::newRow("upsert that inserts")
        << u"user_settings?on_conflict=user_id"_s
        << QByteArray("return=headers-only,resolution=merge-duplicates") << 201 << u"user_id"_s;
    QTest::newRow("upsert that updates")
        << u"user_settings?on_conflict=user_id"_s
        << QByteArray("return=headers-only,resolution=merge-duplicates") << 200 << u"user_id"_s;
}

void TstServerRest::headersOnlyGivesTheLocation()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, prefer);
    QFETCH(int, status);
    QFETCH(QString, keyColumn);
    const QString id = newId();
    // Clients are found by their own id, settings by their owner, so the two tables need different
    // bodies. A settings row has no id to send here.
    const QJsonObject row = keyColumn == u"id" ? clientRow(id, m_bob.userId, u"Located"_s)
                                               : QJsonObject{{u"user_id"_s, m_bob.userId},
                                                             {u"currency"_s, u"GBP (£)"_s}};
    const TestReply r = rest(m_server, "POST", path, m_bob.accessToken, json(row), prefer);
    QCOMPARE(r.status, status);
    QVERIFY(r.body.isEmpty());
    const QString key = keyColumn == u"id" ? id.toLower() : m_bob.userId.toLower();
    const QString table = path.section(u'?', 0, 0);
    // The address starts at the table's name and has the form of a filter, so it can be added to
    // the REST base URL and read as it is. The key appears in lower case even if it was sent
    // otherwise.
    QCOMPARE(QString::fromUtf8(r.header("Location")),
             u'/' + table + u'?' + keyColumn + u"=eq." + key);
    // The address reads the row back.
    QCOMPARE(array(rest(m_server, "GET",
                        table + u"?select=" + keyColumn + u'&' + keyColumn + u"=eq." + key,
                        m_bob.accessToken))
                 .size(),
             1);
}

void TstServerRest::preferenceAppliedNamesWhatApplied_data()
{
    QTest::addColumn<QByteArray>("method");
    // A preference may be repeated within one header or across several, so the row gives the
    // headers one by one.
    QTest::addColumn<QByteArrayList>("prefers"); // one Prefer header each
    QTest::addColumn<QByteArray>("applied");
    QTest::addColumn<int>("rows"); // in the reply's body; -1 for no body
    const QByteArray rep = "return=representation";
    // The first value wins, so minimal applies and no body is sent. The next row has the two
    // values the other way round and gets the body.
    QTest::newRow("return twice, minimal first")
        << QByteArray("POST") << QByteArrayList{"return=minimal, return=representation"}
        << QByteArray("return=minimal") << -1;
    QTest::newRow("return twice, representation first")
        << QByteArray("POST") << QByteArrayList{"return=representation, return=minimal"} << rep
        << 1;
    // The rule holds across headers too: the one sent first counts as first.
    QTest::newRow("return in two headers")
        << QByteArray("POST") << QByteArrayList{rep, "return=minimal"} << rep << 1;
    QTest::newRow("one value repeated")
        << QByteArray("POST") << QByteArrayList{"return=representation,return=representation"}
        << rep << 1;
    // The read filters on a fresh id that was not stored, so an empty array is expected.
    QTest::newRow("count twice") << QByteArray("GET")
                                 << QByteArrayList{"count=exact, count=planned"}
                                 << QByteArray("count=exact") << 0;
    // The two headers hold eight preferences, two for each of four kinds. The first of each
    // applies, and they are listed in the server's fixed order, which is not the order of the
    // request.
    QTest::newRow("each kind once, in its place")
        << QByteArray("POST")
        << QByteArrayList{"return=representation, count=exact, resolution=merge-duplicates",
                          "return=minimal, missing=default, resolution=ignore-duplicates, "
                          "missing=null, count=estimated"}
        << QByteArray("resolution=merge-duplicates, missing=default, return=representation, "
                      "count=exact")
        << 1;
}

// Of several values of one preference only the first holds, as PostgREST takes them, and only
// that one is named in Preference-Applied.
void TstServerRest::preferenceAppliedNamesWhatApplied()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArrayList, prefers);
    QFETCH(QByteArray, applied);
    QFETCH(int, rows);
    const QString id = newId();
    const QByteArray body =
        method == "POST" ? json(clientRow(id, m_bob.userId, u"Preferred"_s)) : QByteArray();
    // Written by hand because QNetworkRequest keeps one value per header name, and here two Prefer
    // headers must arrive as separate lines in a known order.
    QByteArray request = method + " /rest/v1/clients"
                         + (method == "GET" ? "?select=id&id=eq." + id.toUtf8() : QByteArray())
                         + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + m_server.anonKey().toUtf8()
                         + "\r\nAuthorization: Bearer " + m_bob.accessToken.toUtf8()
                         + "\r\nContent-Type: application/json\r\n";
    for (const QByteArray& prefer : std::as_const(prefers))
        request += "Prefer: " + prefer + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    const TestReply r = rawExchange(m_server.port(), request);
    // The id is new in every row, so even the merge inserts and a POST answers 201.
    QCOMPARE(r.status, method == "POST" ? 201 : 200);
    QCOMPARE(r.header("Preference-Applied"), applied);
    if (rows < 0)
        QVERIFY(r.body.isEmpty());
    else
        QCOMPARE(array(r).size(), rows);
}

void TstServerRest::parallelWritersLoseNothing()
{
    constexpr int kClients = 8;
    constexpr int kEach = 50;
    // One manager for each simulated client, because a single QNetworkAccessManager opens only a
    // few connections to a host at a time. They live until the function ends, after the wait for
    // the replies.
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    // The counters are plain ints because the replies arrive on this thread's event loop. They are
    // captured by reference, so the function must wait for the replies before it returns.
    int finished = 0;
    int created = 0;
    for (int c = 0; c < kClients; ++c) {
        managers.push_back(std::make_unique<QNetworkAccessManager>());
        for (int i = 0; i < kEach; ++i) {
            QNetworkRequest request(QUrl(m_server.url() + u"/rest/v1/projects"));
            for (const auto& h : auth(m_server, m_bob.accessToken))
                request.setRawHeader(h.first, h.second);
            const QJsonObject row{{u"id"_s, newId()},
                                  {u"user_id"_s, m_bob.userId},
                                  {u"name"_s, u"P%1-%2"_s.arg(c).arg(i)},
                                  {u"updated_at"_s, u"2025-03-01T10:15:30Z"_s}};
            QNetworkReply* reply = managers.back()->post(request, json(row));
            connect(reply, &QNetworkReply::finished, this, [reply, &finished, &created] {
                ++finished;
                // A refused or broken request counts as finished but not as created. The wait then
                // still ends, and the comparison after it reports how many writes failed.
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 201)
                    ++created;
                reply->deleteLater();
            });
        }
    }
    // Runs the event loop until the 400 replies, 8 times 50, are in or a minute has passed. The
    // requests make progress only while it runs.
    QTRY_COMPARE_WITH_TIMEOUT(finished, kClients * kEach, 60000);
    QCOMPARE(created, kClients * kEach);
    // Counts the whole table for this user without a filter. It needs his projects to have been
    // empty before, and it shows that the rows reported as created are really stored.
    QCOMPARE(array(rest(m_server, "GET", u"projects?select=id"_s, m_bob.accessToken)).size(),
             kClients * kEach);
}

void TstServerRest::dataSurvivesRestart()
{
    // Remembered before the restart so that the new process can be compared with the old one: a
    // client keeps its address and key.
    const quint16 port = m_server.port();
    const QString id = newId();
    QCOMPARE(rest(m_server, "POST", u"projects"_s, m_alice.accessToken,
                  json(QJsonObject{
                      {u"id"_s, id}, {u"user_id"_s, m_alice.userId}, {u"name"_s, u"Kept"_s}}))
                 .status,
             201);
    const QString anonKey = m_server.anonKey();
    QVERIFY(m_server.restart());
    QCOMPARE(m_server.port(), port);
    QCOMPARE(m_server.anonKey(), anonKey); // the per-install key stays
    // The access token was issued before the restart and is used again here. The read works only
    // if the signing secret has survived as well as the row.
    QCOMPARE(
        array(rest(m_server, "GET", u"projects?select=name&id=eq."_s + id, m_alice.accessToken))
            .size(),
        1);
}

// The class is declared in this .cpp file, so the output of moc for its Q_OBJECT macro has to be
// included here, after the class.
WORKLOOM_TEST_GUILESS_MAIN(TstServerRest)
#include "tst_server_rest.moc"
