// The parts of the client that need no server: reading tokens, the wire date rule, the error
// texts, and requests refused before anything is sent.
#include "TestMain.h"
#include "backend/AuthStore.h"
#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "models/JsonCoding.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// JWT segments use the URL-safe base64 alphabet without "=" padding, so plain toBase64() would not
// do. The five bytes of "[1,2]" become seven characters here instead of eight. The result is pure
// ASCII, which is why fromLatin1 loses nothing.
QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Joins header, payload and signature with dots. The signature is just the encoded word
// "signature", not a real HMAC, so rows that expect a readable token also show that userFromJWT
// reads claims without verifying them. The payload is raw bytes so that a test can pass JSON of
// the wrong shape.
QString token(const QByteArray& payload)
{
    return base64Url(R"({"alg":"HS256"})") + u'.' + base64Url(payload) + u'.'
           + base64Url("signature");
}

// The smallest row type that the decodeRows, encodeRow and fetch templates can work with. With a
// date as its only field, a decoding or encoding failure in these tests can only come from the
// date rule.
struct DatedRow
{
    Date at;

    static DatedRow decode(JsonReader& in)
    {
        DatedRow row;
        row.at = in.date(u"at");
        return row;
    }
    void encode(JsonWriter& out) const { out.setDate(u"at", at); }
};

} // namespace

// QTest keeps data columns in the meta-type system, and authErrorTexts_data has a BackendError
// column. The macro specialises a global template, so it has to stay outside any namespace.
Q_DECLARE_METATYPE(BackendError)

class TestBackendWire final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void userFromJWT_data();
    void userFromJWT();
    void wireDates_data();
    void wireDates();
    void wireDateOut_data();
    void wireDateOut();
    void authErrorTexts_data();
    void authErrorTexts();
    void errorDescriptions();
    void unformableAddressSendsNothing();
    void bestEffortGuards();
    void idFilterIsUpperCase();

private:
    // The directory is deleted with the test object, so the outbox path set in initTestCase stays
    // valid for all the test functions.
    QTemporaryDir m_dir;
};

void TestBackendWire::initTestCase()
{
    // Runs before the first test function. The fresh directory holds no earlier outbox file, so
    // the check for an empty outbox in unformableAddressSendsNothing starts from a known state.
    SyncOutbox::resetSharedForTesting(m_dir.filePath(QStringLiteral("sync_outbox.json")));
}

void TestBackendWire::userFromJWT_data()
{
    QTest::addColumn<QString>("jwt");
    QTest::addColumn<bool>("readable");
    // An empty text here stands for an absent e-mail, and userFromJWT checks it that way.
    QTest::addColumn<QString>("email");

    const QByteArray id = "6f1c2a9e-0b7d-4c59-9a51-3e2f8d7c6b5a";
    QTest::newRow("id and e-mail") << token(R"({"sub":")" + id + R"(","email":"ann@example.com"})")
                                   << true << QStringLiteral("ann@example.com");
    QTest::newRow("no e-mail") << token(R"({"sub":")" + id + R"("})") << true << QString();
    // The e-mail is optional, so a value of the wrong type reads as absent and the token stays
    // readable. A bad sub, as in the next row, makes the whole token unreadable.
    QTest::newRow("e-mail not a string")
        << token(R"({"sub":")" + id + R"(","email":42})") << true << QString();
    QTest::newRow("sub not a UUID") << token(R"({"sub":"user-1"})") << false << QString();
    QTest::newRow("payload not an object") << token("[1,2]") << false << QString();
    // section(u'.', 0, 1) keeps header and payload and drops the signature. The payload itself is
    // still good, so the refusal rests on the number of parts alone; the four-part row does the
    // same from the other side.
    QTest::newRow("two parts") << token(R"({"sub":")" + id + R"("})").section(u'.', 0, 1) << false
                               << QString();
    QTest::newRow("four parts") << token(R"({"sub":")" + id + R"("})") + QStringLiteral(".x")
                                << false << QString();
    QTest::newRow("not base64") << QStringLiteral("a.b*c.d") << false << QString();
    // "?>" and "~~" in the JSON give "-" and "_" in base64url, and no padding.
    QTest::newRow("url alphabet, unpadded")
        << token(R"({"sub":")" + id + R"(","email":"a?>b@x.io","n":"~~~"})") << true
        << QStringLiteral("a?>b@x.io");
}

void TestBackendWire::userFromJWT()
{
    QFETCH(QString, jwt);
    QFETCH(bool, readable);
    QFETCH(QString, email);

    const auto user = SupabaseManager::userFromJWT(jwt);
    QCOMPARE(user.has_value(), readable);
    // An unreadable token leaves the optional empty, so the lines below must not dereference it.
    if (!readable)
        return;
    QCOMPARE(user->id, QUuid::fromString(QStringLiteral("6f1c2a9e-0b7d-4c59-9a51-3e2f8d7c6b5a")));
    // value_or turns an absent e-mail into an empty text, so this line cannot tell absent from
    // present but empty. The next line settles that.
    QCOMPARE(user->email.value_or(QString()), email);
    QCOMPARE(user->email.has_value(), !email.isEmpty());
}

void TestBackendWire::wireDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("unixSeconds"); // NaN: must fail

    QTest::newRow("whole seconds") << QStringLiteral("2025-03-01T10:15:30Z") << 1740824130.0;
    QTest::newRow("fraction and offset")
        << QStringLiteral("2025-03-01T10:15:30.123456+00:00") << 1740824130.123456;
    QTest::newRow("plain day is midnight UTC") << QStringLiteral("2025-03-01") << 1740787200.0;
    QTest::newRow("day-month-year") << QStringLiteral("01/03/2025") << qQNaN();
}

void TestBackendWire::wireDates()
{
    QFETCH(QString, text);
    QFETCH(double, unixSeconds);

    // The text goes into the JSON unescaped, so a new row must not contain quotes or backslashes.
    const QByteArray body = "[{\"at\":\"" + text.toUtf8() + "\"}]";
    const BackendResult<QList<DatedRow>> rows = SupabaseManager::decodeRows<DatedRow>(body);
    // NaN never equals itself, so the marker has to be tested with qIsNaN. The message check below
    // names 01/03/2025 literally; a second failing row would need its own expected text.
    if (qIsNaN(unixSeconds)) {
        QVERIFY(!rows);
        QCOMPARE(rows.error().kind, BackendError::Kind::decoding);
        QVERIFY2(rows.error().message.contains(QStringLiteral("Invalid date: 01/03/2025")),
                 qPrintable(rows.error().message));
        return;
    }
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    // Near 1.74e9 neighbouring doubles are about 2.4e-7 apart, so exact equality on the
    // microseconds would be fragile. The limit of 1e-5 still catches a fraction that was cut to
    // milliseconds: .123456 against .123 differs by 4.56e-4.
    QVERIFY(qAbs(rows->first().at.unixSeconds() - unixSeconds) < 1e-5);
}

void TestBackendWire::wireDateOut_data()
{
    // Date's constructor counts from 2001, while the rows are easier to read in Unix time, hence
    // the conversion in them. Unix 1740824130.75 less the 978307200 seconds between the two epochs
    // gives 762516930.75.
    QTest::addColumn<double>("seconds");      // since the 2001 reference date
    QTest::addColumn<QByteArray>("expected"); // empty: an encoding error

    // With .75 the two rules differ: rounding would give 10:15:31, cutting gives 10:15:30.
    QTest::newRow("fraction cut off")
        << Date::fromUnixSeconds(1740824130.75).secondsSinceReference()
        << QByteArray(R"({"at":"2025-03-01T10:15:30Z"})");
    // This row and "before year 1" stand one second apart on either side of the lower limit. The
    // upper limit is pinned the same way by the last second of 9999 and the first of year 10000.
    QTest::newRow("first instant of year 1")
        << Date::fromUnixSeconds(-62135596800.0).secondsSinceReference()
        << QByteArray(R"({"at":"0001-01-01T00:00:00Z"})");
    QTest::newRow("last second of 9999")
        << Date::fromUnixSeconds(253402300799.0).secondsSinceReference()
        << QByteArray(R"({"at":"9999-12-31T23:59:59Z"})");
    QTest::newRow("year 10000") << Date::fromUnixSeconds(253402300800.0).secondsSinceReference()
                                << QByteArray();
    QTest::newRow("before year 1")
        << Date::fromUnixSeconds(-62135596801.0).secondsSinceReference() << QByteArray();
    // Far beyond a 64-bit integer, so the range has to be checked before the seconds are converted
    // to one.
    QTest::newRow("1e300") << 1e300 << QByteArray();
}

void TestBackendWire::wireDateOut()
{
    QFETCH(double, seconds);
    QFETCH(QByteArray, expected);
    const BackendResult<QByteArray> body = SupabaseManager::encodeRow(DatedRow{Date(seconds)});
    if (expected.isEmpty()) {
        // Never an empty text: the row is refused before anything is sent.
        QVERIFY(!body);
        QCOMPARE(body.error().kind, BackendError::Kind::encoding);
        return;
    }
    QVERIFY(body);
    // Compares bytes, not parsed JSON, so this also fixes the compact form without spaces.
    QCOMPARE(*body, expected);
}

void TestBackendWire::authErrorTexts_data()
{
    QTest::addColumn<BackendError>("error");
    QTest::addColumn<QString>("text");

    // Puts the whole response body into the error, because parseAuthError looks for known phrases
    // inside it and not for an exact message.
    const auto auth = [](const char* body) {
        return BackendError::authFailed(QString::fromUtf8(body));
    };
    QTest::newRow("request failed") << BackendError::requestFailed()
                                    << QStringLiteral("Connection failed. Check your internet.");
    QTest::newRow("id token")
        << auth("Invalid Params: id_token")
        << QStringLiteral("Google authentication failed. ID token is invalid or expired.");
    QTest::newRow("verify") << auth("Unable to verify user")
                            << QStringLiteral(
                                   "Google authentication failed. Could not verify your identity.");
    // The body holds two known phrases. If the credentials phrase were looked for first, the
    // answer would be "Wrong email or password.", so the order of the checks in parseAuthError
    // matters.
    QTest::newRow("audience before credentials")
        << auth(R"({"msg":"Invalid audience; Invalid login credentials"})")
        << QStringLiteral("Google authentication configuration error. Please contact support.");
    QTest::newRow("too late")
        << auth("Token used too late")
        << QStringLiteral("Google authentication failed. Token timing issue. Try again.");
    QTest::newRow("provider")
        << auth("provider is not enabled")
        << QStringLiteral("Google Sign-In is not enabled on the server. Contact support.");
    QTest::newRow("credentials, whole body") << auth(
        R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})")
                                             << QStringLiteral("Wrong email or password.");
    // The credentials phrase is matched with its case. In lower case it is not recognised and the
    // general text is used, as it is for an empty body.
    QTest::newRow("credentials in lower case")
        << auth("invalid login credentials")
        << QStringLiteral("Authentication failed. Check your details and try again.");
    QTest::newRow("registered") << auth("User already registered")
                                << QStringLiteral(
                                       "That email is already registered. Try logging in.");
    QTest::newRow("password") << auth("Password should be at least 6 characters.")
                              << QStringLiteral("Password must be at least 6 characters.");
    QTest::newRow("empty") << auth(
        "") << QStringLiteral("Authentication failed. Check your details and try again.");
}

void TestBackendWire::authErrorTexts()
{
    QFETCH(BackendError, error);
    QFETCH(QString, text);
    QCOMPARE(AuthStore::parseAuthError(error), text);
}

// description() and parseAuthError are separate wordings of the same errors: requestFailed reads
// "Request failed" here and "Connection failed. Check your internet." there. authFailed gives its
// message back unchanged.
void TestBackendWire::errorDescriptions()
{
    QCOMPARE(BackendError::requestFailed().description(), QStringLiteral("Request failed"));
    QCOMPARE(BackendError::authFailed(QStringLiteral("Token refresh rejected")).description(),
             QStringLiteral("Token refresh rejected"));
    QCOMPARE(BackendError::accountNotAuthenticated().description(),
             QStringLiteral("Please sign in again before deleting your account."));
    QCOMPARE(BackendError::accountDeletionFailed().description(),
             QStringLiteral("Your account was not deleted. Nothing on this device was cleared. "
                            "Please try again."));
}

void TestBackendWire::unformableAddressSendsNothing()
{
    SupabaseManager::setBaseURLForTesting(QStringLiteral("not a url"));
    SupabaseManager::setAccessToken(QStringLiteral("token"));

    const BackendStatus mutation = QCoro::waitFor(SupabaseManager::rawMutate(
        QStringLiteral("POST"), QStringLiteral("clients"), QByteArray("{}"), std::nullopt));
    QVERIFY(!mutation);
    QCOMPARE(mutation.error().kind, BackendError::Kind::requestFailed);

    // A durable write refused this way is not queued.
    const BackendStatus durable = QCoro::waitFor(SupabaseManager::durableMutate(
        QStringLiteral("POST"), QStringLiteral("clients"), QByteArray("{}"), std::nullopt));
    QCOMPARE(durable.error().kind, BackendError::Kind::requestFailed);
    // The outbox is shared by the whole process, so this holds only while no earlier test function
    // leaves an operation in it.
    QVERIFY(SyncOutbox::shared().ops().isEmpty());

    const auto rows = QCoro::waitFor(
        SupabaseManager::fetch<DatedRow>(QStringLiteral("clients"), QStringLiteral("select=*")));
    QCOMPARE(rows.error().kind, BackendError::Kind::requestFailed);

    const auto signIn =
        QCoro::waitFor(SupabaseManager::signIn(QStringLiteral("a@b.c"), QStringLiteral("secret")));
    QCOMPARE(signIn.error().kind, BackendError::Kind::requestFailed);

    // The address is just as unusable here, yet deletion answers with its own kind of error. The
    // access token is the bare word "token", which has no three parts to read a user from.
    const BackendStatus deletion = QCoro::waitFor(SupabaseManager::deleteAuthenticatedAccount());
    QCOMPARE(deletion.error().kind, BackendError::Kind::accountNotAuthenticated);

    // Token and base address are static state of SupabaseManager, so the override would carry over
    // into later test functions.
    SupabaseManager::setAccessToken(std::nullopt);
    SupabaseManager::setBaseURLForTesting(std::nullopt);
}

void TestBackendWire::bestEffortGuards()
{
    const QString jwt = token(R"({"sub":"6f1c2a9e-0b7d-4c59-9a51-3e2f8d7c6b5a"})");
    // The context pairs a user with the token in use when it was taken. The cases below break one
    // condition at a time: no token, a table name with a hyphen or a space, another user, another
    // token.
    const SupabaseManager::AuthenticatedRequestContext context{
        QUuid::fromString(QStringLiteral("6f1c2a9e-0b7d-4c59-9a51-3e2f8d7c6b5a")), jwt};
    // Nothing listens on port 9: a guard that let the call through would still give false, so
    // only the guard cases are checked here; the accepted case runs against the server.
    SupabaseManager::setBaseURLForTesting(QStringLiteral("http://127.0.0.1:9"));

    SupabaseManager::setAccessToken(std::nullopt);
    QVERIFY(!QCoro::waitFor(
        SupabaseManager::bestEffortInsertRaw(QStringLiteral("reports"), "{}", context)));
    SupabaseManager::setAccessToken(jwt);
    QVERIFY(!QCoro::waitFor(
        SupabaseManager::bestEffortInsertRaw(QStringLiteral("client-reports"), "{}", context)));
    QVERIFY(!QCoro::waitFor(
        SupabaseManager::bestEffortInsertRaw(QStringLiteral("client reports"), "{}", context)));
    auto otherUser = context;
    otherUser.userId = QUuid::createUuid();
    QVERIFY(!QCoro::waitFor(
        SupabaseManager::bestEffortInsertRaw(QStringLiteral("reports"), "{}", otherUser)));
    // The same user with an extra claim, so only the token text differs. The context still counts
    // as outdated, which shows that the token is compared and not just the user id.
    SupabaseManager::setAccessToken(
        token(R"({"sub":"6f1c2a9e-0b7d-4c59-9a51-3e2f8d7c6b5a","x":1})"));
    QVERIFY(!SupabaseManager::contextStillCurrent(context));

    // Setting the same text again makes the old context current again: the check compares values
    // and does not mark a context as used up.
    SupabaseManager::setAccessToken(jwt);
    QVERIFY(SupabaseManager::contextStillCurrent(context));
    const auto fromToken = SupabaseManager::authenticatedRequestContext();
    QVERIFY(fromToken);
    QCOMPARE(fromToken->userId, context.userId);
    // An empty token, unlike std::nullopt, is a value that is present, but it gives no context
    // either.
    SupabaseManager::setAccessToken(QString());
    QVERIFY(!SupabaseManager::authenticatedRequestContext());

    SupabaseManager::setAccessToken(std::nullopt);
    SupabaseManager::setBaseURLForTesting(std::nullopt);
}

// QUuid stores no letter case and its own toString() gives lower case in braces, so idFilter has
// to produce the upper-case form without braces itself.
void TestBackendWire::idFilterIsUpperCase()
{
    const QUuid id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    QCOMPARE(SupabaseManager::idFilter(id),
             QStringLiteral("?id=eq.0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
}

WORKLOOM_TEST_GUILESS_MAIN(TestBackendWire)
#include "tst_backend_wire.moc"
