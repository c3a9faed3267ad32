#include "ShellFixture.h"
#include "TestMain.h"
#include "models/JsonCoding.h"
#include "models/Preferences.h"
#include "shell/ClientIssueReporter.h"
#include "shell/CrashDiagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// A metrics source that holds what the test gives it.
class FakeSource final : public DiagnosticSource
{
public:
    void add(Subscriber subscriber) override { subscribers.append(std::move(subscriber)); }
    QList<DiagnosticPayload> pastDiagnosticPayloads() const override { return past; }

    QList<Subscriber> subscribers;
    QList<DiagnosticPayload> past;
};

DiagnosticPayload payload(double begin, const QByteArray& json = "{\"crashDiagnostics\":[{}]}")
{
    DiagnosticPayload p;
    p.jsonRepresentation = json;
    p.timeStampBegin = begin;
    p.crashDiagnostics = 1;
    return p;
}

} // namespace

class TestClientIssueReporter : public QObject
{
    Q_OBJECT

private:
    ShellFixture f;
    std::unique_ptr<FakeSource> source;
    std::unique_ptr<ClientIssueReporter> reporter;
    std::optional<TestUser> user;

    int rowsOnServer()
    {
        const TestReply reply =
            testRequest("GET", f.server.url() + u"/rest/v1/client_issue_reports?select=*"_s, {},
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + user->accessToken.toUtf8()}});
        if (reply.status != 200)
            return -1;
        return int(QJsonDocument::fromJson(reply.body).array().size());
    }

    QJsonObject lastRow()
    {
        const TestReply reply =
            testRequest("GET", f.server.url() + u"/rest/v1/client_issue_reports?select=*"_s, {},
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + user->accessToken.toUtf8()}});
        const QJsonArray rows = QJsonDocument::fromJson(reply.body).array();
        return rows.isEmpty() ? QJsonObject() : rows.last().toObject();
    }

private slots:
    void initTestCase() { QVERIFY(f.startServer()); }

    void init()
    {
        f.reset();
        source = std::make_unique<FakeSource>();
        reporter = std::make_unique<ClientIssueReporter>(
            *source, *f.preferences,
            ClientIssueReporter::BuildInfo{u"0.1.0"_s, std::nullopt, u"Test OS"_s});
        user = f.newUser();
        QVERIFY(user);
        SupabaseManager::setAccessToken(user->accessToken);
    }

    void cleanup()
    {
        reporter.reset();
        SupabaseManager::setAccessToken(std::nullopt);
    }

    void summaryAndFingerprint()
    {
        DiagnosticPayload p;
        p.crashDiagnostics = 1;
        p.diskWriteExceptionDiagnostics = 2;
        QCOMPARE(ClientIssueReporter::diagnosticSummary(p),
                 u"MetricKit crashes=1 hangs=0 cpu=0 disk=2"_s);
        const QString print = ClientIssueReporter::fingerprint(u"abc"_s);
        // SHA-256("abc") begins ba7816bf8f01cfea414140de.
        QCOMPARE(print, u"ba7816bf8f01cfea414140de"_s);
        QCOMPARE(ClientIssueReporter::fingerprintSource(u"S"_s, 1700000000, u"{}"_s),
                 u"S|1700000000.0|{}"_s);
        QCOMPARE(ClientIssueReporter::fingerprintSource(u"S"_s, 1700000000.25, u"{}"_s),
                 u"S|1700000000.25|{}"_s);
    }

    void sanitize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bearer") << u"auth Bearer abc.DEF-123_~x end"_s << u"auth [redacted] end"_s;
        QTest::newRow("token assignment")
            << u"refresh_token=abc123; next"_s << u"[redacted]; next"_s;
        QTest::newRow("id-token colon") << u"id-token: xyz, more"_s << u"[redacted], more"_s;
        QTest::newRow("json-quoted token")
            << u"{\"access_token\": \"eyJh.b.c\", \"x\":1}"_s << u"{[redacted], \"x\":1}"_s;
        QTest::newRow("e-mail") << u"from jo.b+x@mail.example.co.uk!"_s << u"from [redacted]!"_s;
        QTest::newRow("uuid v4") << u"id 3F2504E0-4F89-41D3-9A0C-0305E82C3301."_s
                                 << u"id [redacted]."_s;
        QTest::newRow("uuid with wrong variant") << u"3F2504E0-4F89-41D3-7A0C-0305E82C3301"_s
                                                 << u"3F2504E0-4F89-41D3-7A0C-0305E82C3301"_s;
        QTest::newRow("seven digits") << u"acct 1234567 ok"_s << u"acct [redacted] ok"_s;
        QTest::newRow("six digits stay") << u"code 123456 ok"_s << u"code 123456 ok"_s;
        QTest::newRow("bare jwt") << u"token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.sig-part_1 end"_s
                                  << u"token [redacted] end"_s;
    }

    void sanitize()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ClientIssueReporter::sanitize(text, 1000), expected);
    }

    void sanitizeCutsByCharacters()
    {
        // Cut to twice the limit before redaction, then to the limit.
        QCOMPARE(ClientIssueReporter::sanitize(u"abcdefgh"_s, 3), u"abc"_s);
        QCOMPARE(ClientIssueReporter::sanitize(u"1234567xyz"_s, 4), u"1234"_s);
        // A flag is one character even though it is four code units.
        QCOMPARE(ClientIssueReporter::sanitize(u"🇬🇧🇬🇧🇬🇧"_s, 2), u"🇬🇧🇬🇧"_s);
    }

    void oneRowPerReport()
    {
        QCOMPARE(rowsOnServer(), 0);
        const DiagnosticPayload p =
            payload(1700000000.5, "{\"note\":\"access_token=secretvalue owner me@example.com\"}");
        // Two submissions at once: the second claim fails.
        QCoro::Task<bool> first = reporter->submit(p);
        QCoro::Task<bool> second = reporter->submit(p);
        QVERIFY(second.isReady());
        QVERIFY(!QCoro::waitFor(std::move(second)));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QCOMPARE(rowsOnServer(), 1);
        QCOMPARE(reporter->rememberedFingerprints().size(), 1);
        QCOMPARE(reporter->inFlightCount(), 0);

        const QJsonObject row = lastRow();
        QCOMPARE(row.value(u"platform"_s).toString(), u"macos"_s);
        QCOMPARE(row.value(u"kind"_s).toString(), u"metrickit_diagnostic"_s);
        QCOMPARE(row.value(u"fingerprint"_s).toString().size(), 24);
        QCOMPARE(row.value(u"message"_s).toString(), u"MetricKit crashes=1 hangs=0 cpu=0 disk=0"_s);
        const QString stack = row.value(u"stack"_s).toString();
        QVERIFY(!stack.contains(u"secretvalue"_s));
        QVERIFY(!stack.contains(u"me@example.com"_s));
        QVERIFY(row.value(u"route"_s).isNull() || row.value(u"route"_s).isUndefined());
        QVERIFY(row.value(u"build_number"_s).isNull()
                || row.value(u"build_number"_s).isUndefined());

        // Later flushes of the same past report send nothing.
        source->past = {p};
        reporter->flushPastDiagnostics();
        reporter->flushPastDiagnostics();
        QVERIFY(!waitUntil([&] { return rowsOnServer() != 1; }, 300));
        QVERIFY(reporter->isStarted());
        QCOMPARE(source->subscribers.size(), 1);
    }

    void rejectedInsertIsNotRemembered()
    {
        // A token of the right shape whose signature the server refuses.
        const QByteArray header =
            QByteArray("{\"alg\":\"HS256\",\"typ\":\"JWT\"}")
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QByteArray body =
            QByteArray("{\"sub\":\"" + user->userId.toUtf8() + "\"}")
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        SupabaseManager::setAccessToken(QString::fromLatin1(header + '.' + body + ".forged"));
        QVERIFY(!QCoro::waitFor(reporter->submit(payload(1))));
        QVERIFY(reporter->rememberedFingerprints().isEmpty());
        QCOMPARE(reporter->inFlightCount(), 0);
        // With the real session the same report goes through.
        SupabaseManager::setAccessToken(user->accessToken);
        QVERIFY(QCoro::waitFor(reporter->submit(payload(1))));
    }

    void signedOutSendsNothing()
    {
        SupabaseManager::setAccessToken(std::nullopt);
        QVERIFY(!QCoro::waitFor(reporter->submit(payload(2))));
        QVERIFY(reporter->rememberedFingerprints().isEmpty());
        SupabaseManager::setAccessToken(user->accessToken);
        QCOMPARE(rowsOnServer(), 0);
    }

    void rememberedListKeepsTheNewest100()
    {
        QStringList full;
        for (int i = 0; i < 100; ++i)
            full << ClientIssueReporter::fingerprint(QString::number(i));
        f.preferences->setString(
            ClientIssueReporter::reportedKey.toString(),
            QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(full)).toJson(QJsonDocument::Compact)));
        QVERIFY(QCoro::waitFor(reporter->submit(payload(3))));
        const QStringList list = reporter->rememberedFingerprints();
        QCOMPARE(list.size(), 100);
        QCOMPARE(list.first(), full.at(1));
        QVERIFY(!list.contains(full.first()));
        // A stored value that is not a list of strings reads as empty.
        f.preferences->setString(ClientIssueReporter::reportedKey.toString(), u"[1,2]"_s);
        QVERIFY(reporter->rememberedFingerprints().isEmpty());
    }

    void crashMarkerBecomesAReport()
    {
        CrashDiagnostics crashes(f.path(u"Crashes"_s), u"0.1.0"_s, u"Test OS"_s);
        QVERIFY(crashes.pastDiagnosticPayloads().isEmpty());
        crashes.writeMarkerForTesting(SIGSEGV);
        const QList<DiagnosticPayload> past = crashes.pastDiagnosticPayloads();
        QCOMPARE(past.size(), 1);
        QCOMPARE(past.first().crashDiagnostics, std::optional<int>(1));
        QVERIFY(past.first().timeStampBegin > 1.6e9);
        const QJsonObject json = QJsonDocument::fromJson(past.first().jsonRepresentation).object();
        const QJsonObject meta = json.value(u"crashDiagnostics"_s)
                                     .toArray()
                                     .first()
                                     .toObject()
                                     .value(u"diagnosticMetaData"_s)
                                     .toObject();
        QCOMPARE(meta.value(u"exceptionType"_s).toString(), u"SIGSEGV"_s);
        QCOMPARE(meta.value(u"appVersion"_s).toString(), u"0.1.0"_s);
        // The same marker read again gives the same report, so it is sent once.
        QCOMPARE(crashes.pastDiagnosticPayloads().first().jsonRepresentation,
                 past.first().jsonRepresentation);
        ClientIssueReporter real(crashes, *f.preferences, {});
        QVERIFY(QCoro::waitFor(real.submit(past.first())));
        QVERIFY(!QCoro::waitFor(real.submit(crashes.pastDiagnosticPayloads().first())));
        QVERIFY(!CrashDiagnostics::payloadFromMarker("not a marker"));
    }
};

WORKLOOM_TEST_MAIN(TestClientIssueReporter)
#include "tst_clientissuereporter.moc"
