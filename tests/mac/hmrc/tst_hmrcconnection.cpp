#include "TestMain.h"

#include "HMRCTestBackend.h"
#include "hmrc/HMRCSignIn.h"
#include "models/Clock.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// The shape of an HMRC error body, also used for the entries of its errors list.
QJsonObject errorData(const QString& code, const QString& message)
{
    return {{u"code"_s, code}, {u"message"_s, message}};
}

} // namespace

// The connection: sign-in, tokens and number in the Keychain, the refresh rule, the error
// sentences, the two checks, and disconnecting.
class TestHMRCConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<HMRCTestBackend> b;

    static void await(QCoro::Task<> task) { HMRCTestBackend::await(std::move(task)); }
    // Counts all calls recorded since init(), so a case that runs two steps sees the sum of both.
    int actionCount(const QString& action) const
    {
        int n = 0;
        for (const QJsonObject& call : b->calls())
            n += call.value(u"action") == QJsonValue(action);
        return n;
    }

private slots:
    // Amounts are expected in British form, such as 1,250.00, whatever the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void init()
    {
        b = std::make_unique<HMRCTestBackend>();
        QVERIFY(b->start());
    }
    void cleanup() { b.reset(); }

    void authorisationAddress()
    {
        HMRCConnection& c = b->make();
        const QUrl url = *c.authURL(u"abc-123"_s);
        // Fully encoded, so the space between the two scopes must show up as %20 and not as a bare
        // space or a plus sign.
        const QString text = url.toString(QUrl::FullyEncoded);
        QVERIFY(text.startsWith(
            b->server.url()
            + u"/hmrc-stand-in/oauth/authorize?response_type=code&client_id=workloomtestclient0000000001&scope=read:self-assessment%20write:self-assessment&state=abc-123&redirect_uri="_s));
        // Compared after decoding: the address has to come through the query whole, with its colon
        // and slashes.
        QCOMPARE(QUrlQuery(url).queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded),
                 b->functionURL());
        HMRCConnection::Settings broken = b->settings();
        // A base address that cannot be parsed gives no sign-in URL at all. The empty function is
        // enough here, because this connection never sends a request.
        broken.sandboxAuthBaseURL = u"not a url"_s;
        HMRCConnection other(broken, *b->transport, {});
        QVERIFY(!other.authURL(u"s"_s));
    }

    // The whole consent flow: page, grant, forward to the app, exchange; tokens only in the
    // Keychain; the code works once.
    void consentFlowStoresTokensInTheKeychain()
    {
        HMRCConnection& c = b->make();
        QSignalSpy changed(&c, &HMRCConnection::changed);
        HMRCSignInRequest request = HMRCSignInRequest::begin(Clock::system());
        const QUrl callback = b->grant(*c.authURL(request.state()));
        QCOMPARE(callback.scheme(), u"app.workloom.desktop"_s);
        const HMRCSignInRequest::Result taken = request.take(callback, Clock::system());
        QCOMPARE(taken.outcome, HMRCSignInRequest::Outcome::code);
        // The generation belongs to the connection as it is now; after a change of number the same
        // code would not be sent.
        await(c.exchange(taken.code, c.connectionGeneration()));
        QVERIFY(c.isConnected());
        QVERIFY(!c.connecting());
        QVERIFY(!c.errorMessage());
        QVERIFY(changed.count() > 0);
        QCOMPARE(KeychainHelper::loadProtected(u"hmrc_access_token"_s), c.accessToken());
        QCOMPARE(KeychainHelper::loadProtected(u"hmrc_refresh_token"_s), c.refreshToken());
        // Nothing of the connection lands in the preferences file.
        b->preferences->sync();
        QFile prefs(b->folder.filePath(u"prefs.ini"_s));
        // The file need not exist when no preference was written, and then there is nothing to
        // look through.
        if (prefs.open(QIODevice::ReadOnly))
            QVERIFY(!prefs.readAll().contains(c.accessToken()->toUtf8()));
        // A new connection (a new launch) reads them back.
        HMRCConnection again(b->settings(), *b->transport, {});
        QVERIFY(again.isConnected());
        // The same code a second time: HMRC refuses, and the stored tokens stay.
        const std::optional<QString> before = c.accessToken();
        await(c.exchange(taken.code, c.connectionGeneration()));
        QCOMPARE(
            c.errorMessage(),
            u"HMRC didn't finish the sign-in — no token came back (HMRC 400). Please try connecting again."_s);
        QCOMPARE(c.accessToken(), before);
    }

    void signInStateWorksOnceAndExpires()
    {
        FixedClock clock(Date::fromUnixSeconds(1'000'000));
        HMRCSignInRequest request = HMRCSignInRequest::begin(clock);
        const QUrl good(u"app.workloom.desktop://hmrc-callback?code=C1&state="_s + request.state());
        QCOMPARE(request.take(good, clock).outcome, HMRCSignInRequest::Outcome::code);
        // The same address again: taking the callback used up the state, so a replayed one no
        // longer matches.
        QCOMPARE(request.take(good, clock).outcome, HMRCSignInRequest::Outcome::mismatch);
        HMRCSignInRequest late = HMRCSignInRequest::begin(clock);
        // One second past ten minutes. The state is right and has not been used, so only its age
        // can be the reason for the mismatch.
        clock.advance(601);
        QCOMPARE(late.take(QUrl(u"x://h?code=C&state="_s + late.state()), clock).outcome,
                 HMRCSignInRequest::Outcome::mismatch);
    }

    void signInCallbacks_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("code");
        const int code = int(HMRCSignInRequest::Outcome::code);
        const int none = int(HMRCSignInRequest::Outcome::noCode);
        const int mismatch = int(HMRCSignInRequest::Outcome::mismatch);
        QTest::newRow("first code wins") << u"code=A&code=B&state=S"_s << code << u"A"_s;
        // An empty code still counts as a code, unlike a missing one.
        QTest::newRow("empty code counts") << u"code=&state=S"_s << code << QString();
        // Parameter names are compared with their case. The state matches here, so the missing
        // code alone decides.
        QTest::newRow("capital Code is no code") << u"Code=A&state=S"_s << none << QString();
        // Neither code nor state is present, and the outcome is noCode: the code is looked for
        // before the state is compared.
        QTest::newRow("no query") << QString() << none << QString();
        QTest::newRow("no state") << u"code=A"_s << mismatch << QString();
        QTest::newRow("other state") << u"code=A&state=T"_s << mismatch << QString();
    }
    void signInCallbacks()
    {
        QFETCH(QString, query);
        QFETCH(int, outcome);
        QFETCH(QString, code);
        // Built with a known state in place of begin(), so that the rows can spell it out.
        HMRCSignInRequest request(u"S"_s, Clock::system().now());
        QUrl url(u"app.workloom.desktop://hmrc-callback"_s);
        if (!query.isEmpty())
            url.setQuery(query);
        const HMRCSignInRequest::Result result = request.take(url, Clock::system());
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.code, code);
    }

    void staleExchangeSendsNothing()
    {
        HMRCConnection& c = b->make();
        const quint64 generation = c.connectionGeneration();
        // Raises the generation after the value above was read, as when the user edits the number
        // while the browser is open.
        c.setNino(u"AB123456C"_s);
        await(c.exchange(u"code"_s, generation));
        QVERIFY(!c.connecting());
        // The code is not even sent, so no tokens can arrive for a connection that has moved on.
        QVERIFY(b->calls().isEmpty());
    }

    void ninoRule()
    {
        QVERIFY(b->connectFully());
        HMRCConnection& c = *b->connection;
        // Fills in the business, so that the test can see it survive the same number and vanish
        // with a new one.
        await(c.fetchBusinesses());
        QCOMPARE(c.businessId(), HMRCTestBackend::businessId);
        const quint64 generation = c.connectionGeneration();
        const std::optional<QString> message = c.actionResult();
        c.setNino(c.nino()); // the same text: saved again, nothing else
        QCOMPARE(c.connectionGeneration(), generation);
        QCOMPARE(c.businessId(), HMRCTestBackend::businessId);
        // The business details belonged to the old number and would be wrong for the new one, so
        // they are cleared and the generation goes up by one.
        c.setNino(u"BB123456C"_s);
        QCOMPARE(c.connectionGeneration(), generation + 1);
        QVERIFY(!c.businessId());
        QVERIFY(!c.accountingType());
        QCOMPARE(c.seBusinessCount(), 0);
        // The finished message of the earlier fetch stays; only the details tied to the number go.
        QCOMPARE(c.actionResult(), message);
        QCOMPARE(KeychainHelper::loadProtected(u"hmrc_nino"_s), u"BB123456C"_s);
    }

    void ninoCheckIsAnchoredAscii_data()
    {
        QTest::addColumn<QString>("nino");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper") << u"QQ123456C"_s << true;
        QTest::newRow("lower") << u"qq123456c"_s << true;
        // In many regular expressions a dollar sign also matches just before a final line feed, so
        // a loosely anchored check would let this through.
        QTest::newRow("line feed after") << u"QQ123456C\n"_s << false;
        QTest::newRow("space before") << u" QQ123456C"_s << false;
        // These are digits in Unicode, but only the ASCII ones count.
        QTest::newRow("arabic digits") << u"QQ١٢٣٤٥٦C"_s << false;
        // The number becomes part of request paths, so the check has to cover the whole text and
        // not just its beginning.
        QTest::newRow("path") << u"QQ123456C/../x"_s << false;
        QTest::newRow("short") << u"QQ12345C"_s << false;
    }
    void ninoCheckIsAnchoredAscii()
    {
        QFETCH(QString, nino);
        QFETCH(bool, valid);
        QCOMPARE(HMRCConnection::validNino(nino), valid);
    }

    void disconnectForgetsEverything()
    {
        QVERIFY(b->connectFully());
        HMRCConnection& c = *b->connection;
        await(c.fetchBusinesses());
        const quint64 generation = c.connectionGeneration();
        c.disconnect();
        // Once for the disconnect, once more for the number it clears.
        QCOMPARE(c.connectionGeneration(), generation + 2);
        QVERIFY(!c.isConnected());
        QVERIFY(!c.refreshToken());
        QCOMPARE(c.nino(), QString());
        QVERIFY(!c.businessId());
        QVERIFY(!c.actionResult());
        QVERIFY(!c.working());
        for (const QString& key : {u"hmrc_access_token"_s, u"hmrc_refresh_token"_s, u"hmrc_nino"_s})
            QVERIFY(!KeychainHelper::loadProtected(key));
        const int calls = int(b->calls().size());
        c.disconnect(); // nothing connected: still fine, still raises the generation
        // One step this time, three in all: the number is already empty, so clearing it no longer
        // counts as a change.
        QCOMPARE(c.connectionGeneration(), generation + 3);
        QCOMPARE(int(b->calls().size()), calls);
        // The device id stays.
        QVERIFY(b->preferences->string(u"hmrc_device_id"_s));
    }

    // HMRC's 401: one refresh, one repeat with the new token, never a second refresh.
    void expiredTokenIsRefreshedOnce()
    {
        QVERIFY(b->connectFully());
        HMRCConnection& c = *b->connection;
        const QString oldRefresh = *c.refreshToken();
        // The 401 applies once, to the first request. The repeat after the refresh meets the
        // ordinary reply.
        b->script({scriptRule({{u"action"_s, u"request"_s},
                               {u"times"_s, 1},
                               {u"status"_s, 401},
                               {u"data"_s, errorData(u"INVALID_CREDENTIALS"_s, u"expired"_s)}})});
        await(c.testConnection());
        QCOMPARE(c.testResult(), u"✓ HMRC replied: Hello User"_s);
        // The refresh replaces the refresh token as well as the access token. The new one must
        // reach the Keychain, or the next launch would load one that is spent.
        QVERIFY(*c.refreshToken() != oldRefresh);
        QCOMPARE(KeychainHelper::loadProtected(u"hmrc_refresh_token"_s), c.refreshToken());
        QCOMPARE(actionCount(u"refresh"_s), 1);
        QCOMPARE(b->requestPaths(), QStringList({u"GET /hello/user"_s, u"GET /hello/user"_s}));

        // Still 401 after the refresh: that reply is what comes back.
        b->script({scriptRule({{u"expireAccessTokens"_s, true}})});
        // This time the repeated request fails too. The refresh count goes from 1 to 2 and the
        // requests from 2 to 4: one refresh and one repeat for each test, however the repeat ends.
        await(c.testConnection());
        QCOMPARE(
            c.testResult(),
            u"HMRC didn't accept the sign-in — reconnect and try again. Invalid Authentication information provided  (HMRC 401 · INVALID_CREDENTIALS)"_s);
        QCOMPARE(actionCount(u"refresh"_s), 2);
        QCOMPARE(b->requestPaths().size(), 4);
        // The spent refresh token no longer works at the stand-in.
        QVERIFY(c.isConnected());
    }

    void expiredTokenWithoutRefreshSaysSo()
    {
        // Stored before make(), because the connection reads the Keychain when it is made. There
        // is no refresh token beside it.
        KeychainHelper::saveProtected(u"stale"_s, u"hmrc_access_token"_s);
        HMRCConnection& c = b->make();
        QVERIFY(!c.refreshToken());
        await(c.testConnection());
        QCOMPARE(c.testResult(), u"Your HMRC session has expired — please reconnect."_s);
        // Just the request that was refused: without a refresh token, no refresh is tried.
        QCOMPARE(int(b->calls().size()), 1);
        QVERIFY(c.isConnected()); // a failed refresh does not disconnect
    }

    void refreshThatLandsAfterDisconnectStoresNothing()
    {
        QVERIFY(b->connectFully());
        HMRCConnection& c = *b->connection;
        // The first request is refused, which sets off a refresh whose reply takes 400 ms. That
        // leaves room to disconnect while it is under way.
        b->script(
            {scriptRule({{u"action"_s, u"request"_s}, {u"times"_s, 1}, {u"status"_s, 401}}),
             scriptRule({{u"action"_s, u"refresh"_s},
                         {u"delay_ms"_s, 400},
                         {u"reply"_s, QJsonObject{{u"access_token"_s, u"late-access"_s},
                                                  {u"refresh_token"_s, u"late-refresh"_s}}}})});
        QCoro::Task<> test = c.testConnection();
        QTRY_COMPARE(actionCount(u"refresh"_s), 1);
        c.disconnect();
        await(std::move(test));
        // The late reply holds usable tokens, but storing them would connect the user again after
        // a disconnect, so they are thrown away along with the result text.
        QVERIFY(!c.accessToken());
        QVERIFY(!KeychainHelper::loadProtected(u"hmrc_access_token"_s));
        QVERIFY(!c.testResult());
    }

    void hmrcErrorSentences_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("known code with message")
            << QJsonObject{{u"status"_s, 404},
                           {u"data"_s, errorData(u"MATCHING_RESOURCE_NOT_FOUND"_s, u"Not found"_s)}}
            << u"HMRC has no record for this yet. Not found  (HMRC 404 · MATCHING_RESOURCE_NOT_FOUND)"_s;
        // With no status and no code the sentence falls back to the name of the step, and the
        // missing status is shown as 0.
        QTest::newRow("nothing") << QJsonObject()
                                 << u"HMRC couldn't complete checking the connection.  (HMRC 0)"_s;
        QJsonObject nested{
            {u"errors"_s, QJsonArray{errorData(u"FORMAT_NINO"_s, u"Bad NINO"_s),
                                     errorData(u"FORMAT_TAX_YEAR"_s, u"Bad year"_s)}}};
        // Without a code at the top level the list is used: the first code picks the headline and
        // is the one shown, while the messages of both entries are joined.
        QTest::newRow("codes from errors")
            << QJsonObject{{u"status"_s, 400}, {u"data"_s, nested}}
            << u"That National Insurance number doesn't look right — check it and try again. Bad NINO Bad year  (HMRC 400 · FORMAT_NINO)"_s;
        // The message is the headline in capitals. The comparison ignores case, so the same
        // sentence is not said twice.
        QTest::newRow("message equal to headline")
            << QJsonObject{{u"status"_s, 400},
                           {u"data"_s,
                            errorData(u"FORMAT_TAX_YEAR"_s,
                                      u"THE TAX YEAR WASN'T IN THE FORMAT HMRC EXPECTS."_s)}}
            << u"The tax year wasn't in the format HMRC expects.  (HMRC 400 · FORMAT_TAX_YEAR)"_s;
        QTest::newRow("unknown code")
            << QJsonObject{{u"status"_s, 500}, {u"data"_s, errorData(u"SERVER_ERROR"_s, u"Down"_s)}}
            << u"HMRC couldn't complete checking the connection. Down  (HMRC 500 · SERVER_ERROR)"_s;
        // A status written as text is not read as a number, so it shows as 0 and not as 404.
        QTest::newRow("status not integer")
            << QJsonObject{{u"status"_s, u"404"_s}}
            << u"HMRC couldn't complete checking the connection.  (HMRC 0)"_s;
    }
    void hmrcErrorSentences()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, text);
        // The second argument completes "HMRC couldn't complete …" when no known code supplies a
        // headline.
        QCOMPARE(HMRCConnection::hmrcError(reply, u"checking the connection"_s), text);
    }

    void headerSummary()
    {
        // One full entry and one empty one. The first gives its header names and then its message;
        // the empty warning still has to be mentioned, as an unspecified issue.
        const QJsonObject body{
            {u"errors"_s,
             QJsonArray{QJsonObject{
                 {u"message"_s, u"Bad value"_s},
                 {u"headers"_s, QJsonArray{u"Gov-Client-Screens"_s, u"Gov-Client-Timezone"_s}}}}},
            {u"warnings"_s, QJsonArray{QJsonObject()}}};
        QCOMPARE(
            HMRCConnection::headerValidationSummary(body),
            u"Header check — Problems: Gov-Client-Screens, Gov-Client-Timezone — Bad value  To note: unspecified issue"_s);
        // A missing body and an empty errors list both mean that no problems were reported.
        QCOMPARE(HMRCConnection::headerValidationSummary(QJsonValue()),
                 u"✓ Headers validated — HMRC reported no problems."_s);
        QCOMPARE(HMRCConnection::headerValidationSummary(QJsonObject{{u"errors"_s, QJsonArray()}}),
                 u"✓ Headers validated — HMRC reported no problems."_s);
    }

    void helpers()
    {
        QCOMPARE(HMRCConnection::hmrcTaxYear(2025), u"2025-26"_s);
        QCOMPARE(HMRCConnection::hmrcTaxYear(2009), u"2009-10"_s);
        // The second part is the last two digits of the next year, so 2100 gives 00.
        QCOMPARE(HMRCConnection::hmrcTaxYear(2099), u"2099-00"_s);
        // The tax year turns on 6 April: the 5th still belongs to the year that began in 2024, the
        // 6th opens 2025.
        QCOMPARE(HMRCConnection::taxYearStart(u"2025-04-05"_s), 2024);
        QCOMPARE(HMRCConnection::taxYearStart(u"2025-04-06"_s), 2025);
        // A date that does not exist gives no year, and neither does an empty text.
        QCOMPARE(HMRCConnection::taxYearStart(u"2025-13-01"_s), std::nullopt);
        QCOMPARE(HMRCConnection::taxYearStart(QString()), std::nullopt);
        QCOMPARE(HMRCConnection::money(0), u"0.00"_s);
        QCOMPARE(HMRCConnection::money(12.5), u"12.50"_s);
        QCOMPARE(HMRCConnection::money(1250), u"1,250.00"_s);
        // A slash or question mark inside a value has to be encoded, or it would start a new
        // segment or a query.
        QCOMPARE(HMRCConnection::pathSegment(u"a/b?c"_s), u"a%2Fb%3Fc"_s);
        // Dot segments would walk the request path.
        QCOMPARE(HMRCConnection::pathSegment(u".."_s), u"%2E%2E"_s);
        QCOMPARE(HMRCConnection::pathSegment(u"."_s), u"%2E"_s);
        // Dots are encoded even inside a longer text, while the hyphen, underscore and tilde stay
        // as they are.
        QCOMPARE(HMRCConnection::pathSegment(u"a.b-c_d~e"_s), u"a%2Eb-c_d~e"_s);
    }

    void replyStatuses_data()
    {
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<std::optional<int>>("read");
        QTest::newRow("204") << QJsonValue(204) << std::optional<int>(204);
        // JSON has one kind of number, so a whole value counts as an integer however it was
        // written.
        QTest::newRow("written as a double") << QJsonValue(404.0) << std::optional<int>(404);
        QTest::newRow("largest int") << QJsonValue(2147483647.0) << std::optional<int>(2147483647);
        // Fractions are refused, not rounded: 204.5 must not pass for the success status 204.
        QTest::newRow("fraction") << QJsonValue(204.5) << std::optional<int>();
        // 2222222200 is above 2147483647, the largest int. The range has to be checked before
        // converting, because converting such a double to int is undefined.
        QTest::newRow("past int") << QJsonValue(2222222200.0) << std::optional<int>();
        QTest::newRow("below int") << QJsonValue(-2222222200.0) << std::optional<int>();
        QTest::newRow("past 64 bits") << QJsonValue(1e300) << std::optional<int>();
        QTest::newRow("text") << QJsonValue(u"204"_s) << std::optional<int>();
        // Stands for a reply without the field: the test leaves the key out when the value is
        // undefined.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << std::optional<int>();
    }
    void replyStatuses()
    {
        QFETCH(QJsonValue, status);
        QFETCH(std::optional<int>, read);
        QJsonObject reply;
        if (!status.isUndefined())
            reply.insert(u"status"_s, status);
        QCOMPARE(HMRCConnection::replyStatus(reply), read);
        // Both ends count, 200 and 299, and a reply without a readable status is never a success.
        QCOMPARE(HMRCConnection::is2xx(reply), read && *read >= 200 && *read <= 299);
    }

    void testConnectionReadsTheStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("200") << 200 << u"✓ HMRC replied: Hi"_s;
        // An error body with a message is not a hello.
        QTest::newRow("503") << 503
                             << u"HMRC couldn't complete checking the connection. Hi  (HMRC 503)"_s;
    }
    void testConnectionReadsTheStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QVERIFY(b->connectFully());
        // Both rows get the same body, so the status alone decides whether the message is a
        // greeting or part of an error.
        b->script({scriptRule({{u"path"_s, u"^/hello/user$"_s},
                               {u"status"_s, status},
                               {u"data"_s, QJsonObject{{u"message"_s, u"Hi"_s}}}})});
        await(b->connection->testConnection());
        QCOMPARE(b->connection->testResult(), text);
    }

    void checksWithoutTokenSendNothing()
    {
        HMRCConnection& c = b->make();
        await(c.testConnection());
        // The two checks report in different places: the connection test through errorMessage(),
        // the header check through actionResult().
        QCOMPARE(c.errorMessage(), u"Connect to HMRC first."_s);
        await(c.validateHeaders());
        QCOMPARE(c.actionResult(), u"Connect to HMRC first."_s);
        QVERIFY(b->calls().isEmpty());
    }

    void headerValidationAgainstTheStandIn()
    {
        QVERIFY(b->connectFully());
        HMRCConnection& c = *b->connection;
        await(c.validateHeaders());
        QCOMPARE(c.actionResult(), u"✓ Headers validated — HMRC reported no problems."_s);
        QVERIFY(!c.working());
        b->script({scriptRule(
            {{u"path"_s, u"validate"_s},
             {u"status"_s, 200},
             {u"data"_s,
              QJsonObject{{u"errors"_s,
                           QJsonArray{QJsonObject{
                               {u"code"_s, u"MISSING_HEADER"_s},
                               {u"headers"_s, QJsonArray{u"Gov-Client-MAC-Addresses"_s}}}}}}}})});
        await(c.validateHeaders());
        QCOMPARE(c.actionResult(),
                 u"Header check — Problems: Gov-Client-MAC-Addresses — MISSING_HEADER"_s);
    }

    // A reply dropped because the number changed releases the busy flag it raised, and its
    // "Validating…" line goes with the number.
    void droppedReplyReleasesItsBusyFlag()
    {
        QVERIFY(b->connectFully());
        HMRCConnection& c = *b->connection;
        // The delay keeps the reply away long enough to change the number while the check is still
        // open.
        b->script(
            {scriptRule({{u"path"_s, u"validate"_s}, {u"delay_ms"_s, 300}, {u"status"_s, 200}})});
        QCoro::Task<> check = c.validateHeaders();
        // The flag is already up here, because the task runs as far as its first wait before the
        // call returns.
        QVERIFY(c.working());
        c.setNino(u"CC123456D"_s);
        QVERIFY(!c.actionResult());
        await(std::move(check));
        // The dropped reply may not leave a message, but it still has to lower the flag; otherwise
        // the connection would look busy for good.
        QVERIFY(!c.working());
        QVERIFY(!c.actionResult());
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestHMRCConnection)
#include "tst_hmrcconnection.moc"
