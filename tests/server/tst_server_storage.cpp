// Black-box tests of workloom-server's storage bucket and HTTP framing over real sockets.
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace ServerTest;

// Runs a real server process and checks its storage bucket and HTTP framing from outside, through
// the status lines, headers and JSON it sends back and the files it leaves in its data folder. One
// server and two signed-up users, made in initTestCase, are shared by most tests, and objects
// stored by one test stay for the next, so tests use their own names or overwrite. Well-formed
// requests go through upload and download; requests that a client library would tidy or refuse are
// written byte by byte through raw or a plain socket. The tests that need special limits start a
// server of their own, so that stalled or capped connections do not disturb the shared one.
class TstServerStorage final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase before the other slots and runs the rest in the order declared
    // here. A slot ending in _data fills the table for the slot of the same name, which then runs
    // once for each row.
    void initTestCase();
    void uploadDownloadDelete();
    void ownersAreIsolated();
    void pathsStayInTheOwnersFolder_data();
    void pathsStayInTheOwnersFolder();
    void linksCannotLeaveTheBucket();
    void longNamesRoundTrip_data();
    void longNamesRoundTrip();
    void namesTheFileSystemCannotHold_data();
    void namesTheFileSystemCannotHold();
    void formUploads_data();
    void formUploads();
    void sizeLimit();
    void credentials();
    void malformedHttp_data();
    void malformedHttp();
    void downloadsHonourRange_data();
    void downloadsHonourRange();
    void refusedOnTheHeaders_data();
    void refusedOnTheHeaders();
    void stalledUploadsStayBounded();
    void connectionsAreCapped();
    void tricklingRequestsAreClosed();
    void logLinesCannotBeForged_data();
    void logLinesCannotBeForged();

private:
    // The defaults replace an existing object and send a PDF type; a test that wants a conflict
    // must pass upsert as false.
    TestReply upload(const TestUser& who, const QString& name, const QByteArray& bytes,
                     bool upsert = true, const QByteArray& type = "application/pdf");
    // Takes a bare token rather than a TestUser, so that credentials() can pass text that is no
    // token at all.
    TestReply download(const QString& token, const QString& name);
    // One request over its own connection, written as it is; the reply's head at least.
    QByteArray raw(const QByteArray& request, quint16 port = 0);
    QString objectUrl(const QString& name) const;
    // A file upload as the hosted service's JavaScript client sends it: a form, not raw bytes.
    QByteArray recordedFormUpload(const QString& name, const QByteArray& contentType,
                                  const QByteArray& body) const;

    // Left running for the whole class. Data stored by one test is still there in the next, which
    // is why longNamesRoundTrip cannot expect an empty folder at its end.
    TestServer m_server;
    // Owns the folder that nearly all uploads go to; m_bob is the second account, used to show
    // what a valid token must not reach.
    TestUser m_alice;
    TestUser m_bob;
};

// A failed check here makes Qt Test skip the remaining slots, so they can use both users without
// testing for them again.
void TstServerStorage::initTestCase()
{
    QVERIFY(m_server.start());
    auto alice = m_server.signUp(u"alice@example.com"_s, u"alice-pass"_s);
    auto bob = m_server.signUp(u"bob@example.com"_s, u"bob-pass"_s);
    QVERIFY(alice && bob);
    m_alice = *alice;
    m_bob = *bob;
}

// Slashes are left out of the encoding because they separate the path's segments; everything else
// outside the unreserved set is encoded as UTF-8, so "é" becomes %C3%A9. The encoded text is plain
// ASCII, which makes fromLatin1 lossless.
QString TstServerStorage::objectUrl(const QString& name) const
{
    return m_server.url() + u"/storage/v1/object/studio-files/"
           + QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
}

TestReply TstServerStorage::upload(const TestUser& who, const QString& name,
                                   const QByteArray& bytes, bool upsert, const QByteArray& type)
{
    Headers h{{"apikey", m_server.anonKey().toUtf8()},
              {"Authorization", "Bearer " + who.accessToken.toUtf8()},
              {"Content-Type", type}};
    // The header is left out entirely rather than sent as false; recordedFormUpload covers the
    // explicit "x-upsert: false".
    if (upsert)
        h.append(qMakePair(QByteArray("x-upsert"), QByteArray("true")));
    return testRequest("POST", objectUrl(name), bytes, h);
}

// Reads through the "authenticated" route, which differs from the path that objectUrl builds for
// uploads and single deletes.
TestReply TstServerStorage::download(const QString& token, const QString& name)
{
    return testRequest(
        "GET",
        m_server.url() + u"/storage/v1/object/authenticated/studio-files/"
            + QString::fromLatin1(QUrl::toPercentEncoding(name, "/")),
        {},
        {{"apikey", m_server.anonKey().toUtf8()}, {"Authorization", "Bearer " + token.toUtf8()}});
}

// A port of 0 means the shared server; tests with their own server pass its port. A failed
// connection or a silent server gives an empty array, which then fails the caller's startsWith
// check, so no separate error is reported.
QByteArray TstServerStorage::raw(const QByteArray& request, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port ? port : m_server.port());
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray reply;
    // Stops at the blank line that ends the head, since on a connection the server keeps open a
    // wait for the close would last the full three seconds. Callers may therefore see only part of
    // the body, or none.
    while (socket.waitForReadyRead(3000)) {
        reply += socket.readAll();
        if (reply.contains("\r\n\r\n"))
            break;
    }
    // When the reply and the close arrive together the wait reports the close, yet the reply
    // is already buffered.
    return reply + socket.readAll();
}

void TstServerStorage::uploadDownloadDelete()
{
    // The accented letters and the space make the name pass through percent-encoding on the way
    // out and decoding in the server; the Key compared below must come back in the original
    // spelling.
    const QString name = m_alice.userId + u"/" + newId().toLower() + u"/" + newId().toLower()
                         + u"_Résumé -final-.pdf";
    TestReply r = upload(m_alice, name, "%PDF-1 first");
    QCOMPARE(r.status, 200);
    QCOMPARE(object(r).value(u"Key"_s).toString(), u"studio-files/"_s + name);
    QVERIFY(!object(r).value(u"Id"_s).toString().isEmpty());
    r = download(m_alice.accessToken, name);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("%PDF-1 first"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/pdf"));
    // Without x-upsert an existing object stays; with it the object is replaced.
    r = upload(m_alice, name, "other", false);
    // Storage errors carry two codes: the HTTP status is 400 while statusCode in the body holds
    // the specific one, here 409 for the conflict. Tests that compare only the HTTP status cannot
    // tell the refusals apart.
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"409"_s);
    QCOMPARE(upload(m_alice, name, "%PDF-1 second").status, 200);
    QCOMPARE(download(m_alice.accessToken, name).body, QByteArray("%PDF-1 second"));

    // Of the two names sent, only the first exists. The reply lists what was really removed, so
    // one entry is expected and the missing name is no error.
    r = testRequest(
        "DELETE", m_server.url() + u"/storage/v1/object/studio-files",
        json(QJsonObject{
            {u"prefixes"_s, QJsonArray{name, QString(m_alice.userId + u"/missing.pdf")}}}),
        auth(m_server, m_alice.accessToken));
    QCOMPARE(r.status, 200);
    QCOMPARE(array(r).size(), 1);
    QCOMPARE(array(r).at(0).toObject().value(u"name"_s).toString(), name);
    // A missing object also answers with HTTP 400, and the code NoSuchKey is what marks it as
    // missing.
    r = download(m_alice.accessToken, name);
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r).value(u"code"_s).toString(), u"NoSuchKey"_s);
}

void TstServerStorage::ownersAreIsolated()
{
    const QString name = m_alice.userId + u"/doc/secret.txt";
    QCOMPARE(upload(m_alice, name, "alice only").status, 200);
    TestReply r = download(m_bob.accessToken, name);
    // Bob gets the same code as for an object that does not exist, so the reply does not tell him
    // that Alice has one by that name.
    QCOMPARE(object(r).value(u"code"_s).toString(), u"NoSuchKey"_s);
    QVERIFY(!r.body.contains("alice only"));
    r = upload(m_bob, name, "overwritten by bob");
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"403"_s);
    // A bulk delete reports by omission: Alice's object is left out of the list and the request
    // still succeeds. The single delete that follows names one object and has to fail instead.
    r = testRequest("DELETE", m_server.url() + u"/storage/v1/object/studio-files",
                    json(QJsonObject{{u"prefixes"_s, QJsonArray{name}}}),
                    auth(m_server, m_bob.accessToken));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("[]"));
    QCOMPARE(testRequest("DELETE", objectUrl(name), {}, auth(m_server, m_bob.accessToken)).status,
             400);
    // Comes last so that it covers the refused overwrite and both delete attempts at once.
    QCOMPARE(download(m_alice.accessToken, name).body, QByteArray("alice only"));
}

// {me} and {other} stand for the two user ids and are filled in by the test. The rows hold the
// path in its encoded form, because where the encoding sits is what several of them are about.
void TstServerStorage::pathsStayInTheOwnersFolder_data()
{
    QTest::addColumn<QByteArray>("path"); // as sent on the wire, after the bucket
    QTest::newRow("dot-dot") << QByteArray("{me}/../{other}/x.txt");
    // Decoded, this climbs three levels from storage/studio-files/<owner> and would land on
    // escape.txt directly in the data folder, the first place the test looks.
    QTest::newRow("encoded dot-dot") << QByteArray("{me}/%2e%2e/%2e%2e/%2e%2e/escape.txt");
    // The encoded slashes make this a single segment until it is decoded. It then climbs two
    // levels and would end as storage/escape.txt, the second place the test looks.
    QTest::newRow("encoded slash dot-dot") << QByteArray("{me}%2F..%2F..%2Fescape.txt");
    QTest::newRow("absolute") << QByteArray("%2Fetc%2Fescape.txt");
    QTest::newRow("backslash") << QByteArray("{me}/..%5C..%5Cescape.txt");
    QTest::newRow("nul") << QByteArray("{me}/a%00.txt");
    QTest::newRow("empty segment") << QByteArray("{me}//x.txt");
    QTest::newRow("dot segment") << QByteArray("{me}/./x.txt");
    QTest::newRow("other owner") << QByteArray("{other}/x.txt");
    QTest::newRow("no folder") << QByteArray("x.txt");
    // Not UTF-8: folding these to U+FFFD would make distinct keys one.
    QTest::newRow("invalid utf-8") << QByteArray("{me}/%FF.txt");
    QTest::newRow("lone continuation byte") << QByteArray("{me}/%80.txt");
    // C0 AF is a two-byte spelling of "/", which UTF-8 forbids; a lenient decoder would turn it
    // into a separator after the path had been split.
    QTest::newRow("overlong slash") << QByteArray("{me}/%C0%AF.txt");
    // ED A0 80 would decode to U+D800, half of a UTF-16 pair, which is not a character and has no
    // valid UTF-8 form.
    QTest::newRow("surrogate half") << QByteArray("{me}/%ED%A0%80.txt");
}

void TstServerStorage::pathsStayInTheOwnersFolder()
{
    QFETCH(QByteArray, path);
    path.replace("{me}", m_alice.userId.toUtf8()).replace("{other}", m_bob.userId.toUtf8());
    // Raw requests, so no client library tidies the path first.
    const QByteArray reply =
        raw("POST /storage/v1/object/studio-files/" + path
            + " HTTP/1.1\r\nHost: x\r\n"
              "Authorization: Bearer "
            + m_alice.accessToken.toUtf8()
            + "\r\nx-upsert: true\r\nContent-Length: 4\r\nConnection: close\r\n\r\nevil");
    // The request has a valid token and x-upsert set, so neither missing rights to Alice's own
    // folder nor an existing object can explain a refusal. The statusCode field below shows that
    // the reply has the storage error form.
    QVERIFY2(reply.startsWith("HTTP/1.1 400"), reply.constData());
    QVERIFY(reply.contains("\"statusCode\""));
    // The status alone would not show that nothing was written before the refusal, so the places
    // where the climbing rows and the rows for Bob's folder would land are checked on disk as
    // well.
    const QDir data(m_server.dataDir());
    QVERIFY(!QFile::exists(data.filePath(u"escape.txt"_s)));
    QVERIFY(!QFile::exists(data.filePath(u"storage/escape.txt"_s)));
    QVERIFY(!QFile::exists(data.filePath(u"storage/studio-files/"_s + m_bob.userId + u"/x.txt")));
}

// The key is harmless as text; only the folder on disk leads elsewhere. A check of the name alone
// would let this upload through, so the server has to notice the link itself.
void TstServerStorage::linksCannotLeaveTheBucket()
{
    QTemporaryDir outside;
    const QString folder =
        QDir(m_server.dataDir()).filePath(u"storage/studio-files/"_s + m_alice.userId);
    // The owner's folder may not exist yet when this test is run by itself, and the link needs a
    // parent.
    QVERIFY(QDir().mkpath(folder));
    // QFile::link takes the target first and the link's own path second. The link stays in Alice's
    // folder after the temporary folder is removed, so later walks of that folder meet a dangling
    // entry.
    QVERIFY(QFile::link(outside.path(), folder + u"/link"));
    const TestReply r = upload(m_alice, m_alice.userId + u"/link/planted.txt", "evil");
    QCOMPARE(r.status, 400);
    QVERIFY(!QFile::exists(outside.filePath(u"planted.txt"_s)));
}

void TstServerStorage::longNamesRoundTrip_data()
{
    QTest::addColumn<QString>("name"); // after "<owner>/"
    const QString id = newId().toLower();
    // 251 letters and the four of ".pdf" make 255 bytes, the longest file name that common file
    // systems take; the next row is one byte past it.
    QTest::newRow("a file name of 255 bytes") << QString(QString(255 - 4, u'f') + u".pdf");
    QTest::newRow("a file name of 256 bytes") << QString(QString(256 - 4, u'f') + u".pdf");
    // As the app names an attachment: ids, then up to 150 characters of its file name.
    QTest::newRow("an attachment named in 150 CJK characters")
        << QString(id + u'/' + newId().toLower() + u'_' + QString(146, QChar(0x62A5)) + u".pdf");
    // Each of these characters takes four bytes in UTF-8 and two units in a QString, so the 146 of
    // them make 584 bytes but a size() of 292. The CJK row above needs three bytes each, 438 in
    // all. A limit counted in characters or in QString units would be wrong for both.
    QTest::newRow("an attachment named in 150 emoji")
        << QString(id + u'/' + newId().toLower() + u'_'
                   + QString::fromUcs4(U"\U0001F4C4").repeated(146) + u".pdf");
    // Here the folder is too long and the file name short, so long segments have to work at any
    // depth and not only at the end.
    QTest::newRow("a folder of 300 bytes") << QString(QString(300, u'd') + u"/notes.txt");
    // 1000 - 37 - 4 leaves 959 letters, and with the suffix the segment is 963 bytes long; the
    // owner's folder comes in front of that.
    QTest::newRow("1,000 bytes in one segment") << QString(QString(1000 - 37 - 4, u'x') + u".bin");
}

// Names longer than a file system's file names are objects like any other.
void TstServerStorage::longNamesRoundTrip()
{
    QFETCH(QString, name);
    // The row holds only the part after the owner, so the full key is put together here and used
    // in every request below.
    name = m_alice.userId + u'/' + name;
    TestReply r = upload(m_alice, name, "first");
    QVERIFY2(r.status == 200, r.body.constData());
    QCOMPARE(object(r).value(u"Key"_s).toString(), u"studio-files/"_s + name);
    // Replaced in place, also where the file system's own name leaves no room to spare.
    r = upload(m_alice, name, "second");
    QVERIFY2(r.status == 200, r.body.constData());
    // The refused third upload must leave "second" in place, which the download that follows
    // shows.
    QCOMPARE(upload(m_alice, name, "third", false).status, 400);
    QCOMPARE(download(m_alice.accessToken, name).body, QByteArray("second"));
    // A name that differs only past the first 255 bytes is another object.
    const QString sibling = name.left(name.size() - 4) + u"-2" + name.right(4);
    // "-2" goes in before the four-character extension, so "notes.txt" becomes "notes-2.txt". In
    // the 255-byte row this gives 257 bytes: the first object fits a plain file name and its
    // sibling does not, yet both must stay apart.
    QCOMPARE(upload(m_alice, sibling, "sibling").status, 200);
    QCOMPARE(download(m_alice.accessToken, name).body, QByteArray("second"));
    QCOMPARE(download(m_alice.accessToken, sibling).body, QByteArray("sibling"));
    QCOMPARE(object(download(m_bob.accessToken, name)).value(u"code"_s).toString(), u"NoSuchKey"_s);

    r = testRequest("DELETE", m_server.url() + u"/storage/v1/object/studio-files",
                    json(QJsonObject{{u"prefixes"_s, QJsonArray{name}}}),
                    auth(m_server, m_alice.accessToken));
    QCOMPARE(r.status, 200);
    QCOMPARE(array(r).size(), 1);
    QCOMPARE(array(r).at(0).toObject().value(u"name"_s).toString(), name);
    QCOMPARE(object(download(m_alice.accessToken, name)).value(u"code"_s).toString(),
             u"NoSuchKey"_s);
    // The sibling goes through the single-object route, so long names are tried with both ways of
    // deleting.
    QCOMPARE(
        testRequest("DELETE", objectUrl(sibling), {}, auth(m_server, m_alice.accessToken)).status,
        200);
    QCOMPARE(object(download(m_alice.accessToken, sibling)).value(u"code"_s).toString(),
             u"NoSuchKey"_s);
    // Nothing is left on disk: neither the objects nor anything written on the way.
    const QDir folder(m_server.dataDir() + u"/storage/studio-files/" + m_alice.userId);
    // Hidden and System are added so that files with a leading dot and special entries are seen
    // too. The filter lists files only, so folders left empty do not count as leftovers.
    QDirIterator files(folder.path(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    QStringList left;
    while (files.hasNext()) {
        const QString file = files.next();
        // Other tests keep objects in this folder, so a file counts as left over only when its
        // path holds a backslash or a piece of a name from the rows. A new row with other letters
        // needs its own marker here, or its leftovers go unnoticed.
        if (file.contains(u"\\"_s) || file.contains(u"fffff"_s) || file.contains(u"xxxxx"_s)
            || file.contains(QChar(0x62A5)) || file.contains(u"notes.txt"_s)
            || file.contains(QString::fromUcs4(U"\U0001F4C4")))
            left << file;
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u", ")));
}

void TstServerStorage::namesTheFileSystemCannotHold_data()
{
    QTest::addColumn<QString>("first");  // stored first, after "<owner>/"
    QTest::addColumn<QString>("second"); // then refused
    // Storing "held/inside.txt" makes "held" a folder on disk, so an object with that very name
    // has no place to go. The second row is the reverse: "plain.txt" is a file and cannot also
    // hold something.
    QTest::newRow("a file where a folder is") << u"held/inside.txt"_s << u"held"_s;
    QTest::newRow("a folder where a file is") << u"plain.txt"_s << u"plain.txt/inside.txt"_s;
}

// A client's name never makes an internal error: what the folder cannot hold is an invalid key,
// and nothing of it is kept.
void TstServerStorage::namesTheFileSystemCannotHold()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // A fresh folder for each row keeps the clash limited to the two names in that row.
    const QString folder = m_alice.userId + u'/' + newId().toLower() + u'/';
    QCOMPARE(upload(m_alice, folder + first, "kept").status, 200);
    const TestReply r = upload(m_alice, folder + second, "refused");
    QVERIFY2(r.status == 400, r.body.constData());
    QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"400"_s);
    QCOMPARE(object(r).value(u"code"_s).toString(), u"InvalidKey"_s);
    QCOMPARE(object(download(m_alice.accessToken, folder + second)).value(u"code"_s).toString(),
             u"NoSuchKey"_s);
    // The refused upload must not have damaged the object that was in its way.
    QCOMPARE(download(m_alice.accessToken, folder + first).body, QByteArray("kept"));
}

// Always signs in as Alice and sends "x-upsert: false", so each call needs a name not used before.
// The length is taken from the body, which keeps the HTTP framing right even when the form inside
// is cut short or broken.
QByteArray TstServerStorage::recordedFormUpload(const QString& name, const QByteArray& contentType,
                                                const QByteArray& body) const
{
    QByteArray request = "POST /storage/v1/object/studio-files/{name} HTTP/1.1\r\n"
                         "host: 127.0.0.1:{port}\r\n"
                         "connection: keep-alive\r\n"
                         "x-client-info: supabase-js-web/2.50.0\r\n"
                         "apikey: {key}\r\n"
                         "authorization: Bearer {token}\r\n"
                         "x-upsert: false\r\n"
                         "content-type: {type}\r\n"
                         "accept: */*\r\n"
                         "content-length: {length}\r\n\r\n";
    // The placeholders are filled in before the body is joined on, so text in a body that happens
    // to look like "{type}" is sent unchanged.
    request.replace("{name}", QUrl::toPercentEncoding(name, "/"))
        .replace("{port}", QByteArray::number(m_server.port()))
        .replace("{key}", m_server.anonKey().toUtf8())
        .replace("{token}", m_alice.accessToken.toUtf8())
        .replace("{type}", contentType)
        .replace("{length}", QByteArray::number(body.size()));
    return request + body;
}

void TstServerStorage::formUploads_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("stored"); // null when the upload is refused
    QTest::addColumn<QByteArray>("mime");
    QTest::addColumn<QByteArray>("cacheControl");

    // Bytes a careless parser would cut short: line breaks, NUL, dashes, and a line that is
    // the boundary but for its last letter.
    static const char pdfHead[] = "%PDF-1.7\r\n\r\n--\r\n\x00\xff\xfe\r\n";
    // The length is given explicitly because the text holds a NUL, at which a plain conversion
    // would stop; the minus one leaves out the literal's own terminator.
    const QByteArray pdf = QByteArray(pdfHead, sizeof(pdfHead) - 1)
                           + "\r\n------WebKitFormBoundaryq8cUhG2v1hQ5YxTz\r\nend--";
    // This is the delimiter line, two dashes and then the boundary. mid(2) removes those two
    // dashes for the header, so four of the six dashes belong to the boundary itself.
    const QByteArray web = "------WebKitFormBoundaryq8cUhG2v1hQ5YxTZ";
    const QByteArray webType = "multipart/form-data; boundary=" + web.mid(2);
    // Each part ends with a line break, so parts and the next delimiter can be joined without
    // anything between them.
    auto field = [](const QByteArray& delimiter, const QByteArray& name,
                    const QByteArray& value) -> QByteArray {
        return delimiter + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n"
               + value + "\r\n";
    };
    // The file is the part with an empty field name and a filename, which is what sets it apart
    // from the cacheControl field.
    const QByteArray webFile = web
                               + "\r\nContent-Disposition: form-data; name=\"\"; "
                                 "filename=\"invoice.pdf\"\r\nContent-Type: application/pdf\r\n\r\n"
                               + pdf + "\r\n";
    // A browser's FormData: cacheControl, then the file.
    QTest::newRow("recorded: browser, File")
        << webType << QByteArray(field(web, "cacheControl", "3600") + webFile + web + "--\r\n")
        << pdf << QByteArray("application/pdf") << QByteArray("max-age=3600");

    // Node's FormData with a Blob: no line break after the close delimiter.
    const QByteArray node = "------formdata-undici-049937219585";
    static const char pngHead[] = "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR";
    const QByteArray png(pngHead, sizeof(pngHead) - 1);
    QTest::newRow("recorded: node, Blob")
        << QByteArray("multipart/form-data; boundary=" + node.mid(2))
        << QByteArray(field(node, "cacheControl", "60") + node
                      + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                        "Content-Type: image/png\r\n\r\n"
                      + png + "\r\n" + node + "--")
        << png << QByteArray("image/png") << QByteArray("max-age=60");

    // A quoted boundary with characters that need the quotes, a preamble, padding after a
    // delimiter, header names in any case, a part without a type, an epilogue.
    const QByteArray odd = "--simple boundary:a=b";
    // With no type on the part and no cacheControl field, the object is expected to get
    // application/octet-stream and no-cache. The two spaces after the delimiter are padding that
    // must not be taken for part of the boundary.
    QTest::newRow("quoted boundary, preamble, epilogue")
        << QByteArray("Multipart/Form-Data; charset=utf-8; boundary=\"simple boundary:a=b\"")
        << QByteArray("This is the preamble.\r\n" + odd
                      + "  \r\ncontent-disposition: form-data; name=\"\"; filename=\"notes.txt\""
                        "\r\n\r\nplain\r\n"
                      + odd + "--\r\nThis is the epilogue.\r\n")
        << QByteArray("plain") << QByteArray("application/octet-stream") << QByteArray("no-cache");
    // The expected content is QByteArray(""), which is empty but not null. The test reads null as
    // refused, so a default-constructed array here would turn this row into its opposite.
    QTest::newRow("empty file")
        << webType
        << QByteArray(web
                      + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"e\"\r\n"
                        "Content-Type: text/plain\r\n\r\n\r\n"
                      + web + "--")
        << QByteArray("") << QByteArray("text/plain") << QByteArray("no-cache");

    // Refused, with storage's error body.
    const QByteArray refused;
    QTest::newRow("no file part") << webType
                                  << QByteArray(field(web, "cacheControl", "3600") + web + "--")
                                  << refused << QByteArray() << QByteArray();
    QTest::newRow("two file parts") << webType << QByteArray(webFile + webFile + web + "--")
                                    << refused << QByteArray() << QByteArray();
    QTest::newRow("no boundary parameter")
        << QByteArray("multipart/form-data") << QByteArray(webFile + web + "--") << refused
        << QByteArray() << QByteArray();
    QTest::newRow("boundary not in the body")
        << QByteArray("multipart/form-data; boundary=other") << QByteArray(webFile + web + "--")
        << refused << QByteArray() << QByteArray();
    // 70 characters is the most that the multipart standard allows for a boundary, so 71 is the
    // first length over. The body uses the same boundary, so a mismatch cannot be the reason for
    // the refusal.
    QTest::newRow("boundary over 70 characters")
        << QByteArray("multipart/form-data; boundary=" + QByteArray(71, 'b'))
        << QByteArray("--" + QByteArray(71, 'b') + "\r\n") << refused << QByteArray()
        << QByteArray();
    QTest::newRow("quoted boundary left open")
        << QByteArray("multipart/form-data; boundary=\"" + web.mid(2)) << QByteArray(webFile)
        << refused << QByteArray() << QByteArray();
    QTest::newRow("no close delimiter")
        << webType << QByteArray(webFile) << refused << QByteArray() << QByteArray();
    // The last ten bytes are the final "z" of the near-boundary line, a line break, "end--" and
    // another line break. What remains ends one letter short of a real delimiter, so a parser that
    // settles for a partial match at the end of the data would fail here.
    QTest::newRow("cut inside the file")
        << webType << webFile.left(webFile.size() - 10) << refused << QByteArray() << QByteArray();
    // The 10,000 letters have no line break after them, so the part's headers never reach the
    // blank line that ends them.
    QTest::newRow("part headers never end")
        << webType
        << QByteArray(web + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"x\"\r\n"
                      + QByteArray(10000, 'h'))
        << refused << QByteArray() << QByteArray();
    QTest::newRow("part without a disposition")
        << webType << QByteArray(web + "\r\nContent-Type: text/plain\r\n\r\nx\r\n" + web + "--")
        << refused << QByteArray() << QByteArray();
    // If the CR were kept, the stored type would carry a second header line into the reply of
    // every later download.
    QTest::newRow("bare CR in a part header")
        << webType
        << QByteArray(web
                      + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"x\"\r\n"
                        "Content-Type: text/html\rSet-Cookie: a=b\r\n\r\nx\r\n"
                      + web + "--")
        << refused << QByteArray() << QByteArray();
    QTest::newRow("cacheControl not seconds")
        << webType << QByteArray(field(web, "cacheControl", "forever") + webFile + web + "--")
        << refused << QByteArray() << QByteArray();
    QTest::newRow("empty body") << webType << QByteArray() << refused << QByteArray()
                                << QByteArray();
}

void TstServerStorage::formUploads()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, mime);
    QFETCH(QByteArray, cacheControl);
    // The suffix .bin fits none of the expected types, so the type in the download has to come
    // from the form. The new id matters because the request does not ask to replace anything.
    const QString name = m_alice.userId + u"/forms/" + newId().toLower() + u".bin";
    const TestReply r = rawExchange(m_server.port(), recordedFormUpload(name, contentType, body));
    // Fetched before the branch because both outcomes need it: the stored file when accepted, the
    // proof that nothing was stored when refused.
    const TestReply got = download(m_alice.accessToken, name);
    if (stored.isNull()) {
        QVERIFY2(r.status == 400, r.body.constData());
        QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"400"_s);
        QCOMPARE(object(r).value(u"code"_s).toString(), u"InvalidRequest"_s);
        QVERIFY(!object(r).value(u"message"_s).toString().isEmpty());
        QCOMPARE(object(got).value(u"code"_s).toString(), u"NoSuchKey"_s);
        // Checked in each refused row, so a server that dies on a broken form is blamed on the
        // form that caused it.
        QVERIFY(m_server.isRunning());
        return;
    }
    QVERIFY2(r.status == 200, r.body.constData());
    QCOMPARE(object(r).value(u"Key"_s).toString(), u"studio-files/"_s + name);
    QCOMPARE(got.status, 200);
    QCOMPARE(got.body, stored);
    QCOMPARE(got.header("Content-Type"), mime);
    QCOMPARE(got.header("Cache-Control"), cacheControl);
    // The ETag describes the file, not the form around it.
    const QByteArray md5 = QCryptographicHash::hash(stored, QCryptographicHash::Md5).toHex();
    // The tag is the MD5 in hex inside double quotes, and the quotes are part of the header's
    // value.
    QCOMPARE(got.header("ETag"), QByteArray('"' + md5 + '"'));
}

void TstServerStorage::sizeLimit()
{
    const QString name = m_alice.userId + u"/big.bin";
    // Exactly 52,428,800 bytes are accepted and one more is refused, so the limit is inclusive.
    // Each upload in this test has its own fill letter, and the first byte of a download tells
    // which one is stored.
    QCOMPARE(
        upload(m_alice, name, QByteArray(50 * 1024 * 1024, 'a'), true, "application/octet-stream")
            .status,
        200);
    const TestReply r = upload(m_alice, name, QByteArray(50 * 1024 * 1024 + 1, 'b'), true,
                               "application/octet-stream");
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"413"_s);
    // The object stored first must survive the refused replacement, so "a" is expected and not
    // "b".
    QCOMPARE(download(m_alice.accessToken, name).body.left(1), QByteArray("a"));

    // A form's file is held to the same limit, whatever the framing around it adds.
    const QByteArray boundary = "----WebKitFormBoundaryq8cUhG2v1hQ5YxTZ";
    auto form = [&](qint64 size, char fill) -> QByteArray {
        return "--" + boundary
               + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"big.bin\"\r\n\r\n"
               + QByteArray(size, fill) + "\r\n--" + boundary + "--\r\n";
    };
    const Headers h{{"Authorization", "Bearer " + m_alice.accessToken.toUtf8()},
                    {"Content-Type", "multipart/form-data; boundary=" + boundary},
                    {"x-upsert", "true"}};
    // The whole body is a little over 50 MB here because of the lines around the file, and it must
    // still pass. A limit placed on the Content-Length alone would refuse it.
    QCOMPARE(testRequest("POST", objectUrl(name), form(50 * 1024 * 1024, 'c'), h).status, 200);
    const TestReply over = testRequest("POST", objectUrl(name), form(50 * 1024 * 1024 + 1, 'd'), h);
    QCOMPARE(over.status, 400);
    QCOMPARE(object(over).value(u"statusCode"_s).toString(), u"413"_s);
    const TestReply kept = download(m_alice.accessToken, name);
    // The size is compared as well as the letter, since a file cut short would still begin with
    // "c".
    QCOMPARE(kept.body.size(), 50 * 1024 * 1024);
    QCOMPARE(kept.body.left(1), QByteArray("c"));
}

void TstServerStorage::credentials()
{
    const QString name = m_alice.userId + u"/creds.txt";
    // The apikey header identifies the project and not a user, so without an Authorization header
    // the upload has no owner and is refused.
    TestReply r =
        testRequest("POST", objectUrl(name), "x", {{"apikey", m_server.anonKey().toUtf8()}});
    QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"403"_s);
    r = download(u"not.a.token"_s, name);
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r).value(u"code"_s).toString(), u"AccessDenied"_s);
    // The token is valid here, so the refusal can only be about the bucket.
    r = testRequest("GET",
                    m_server.url() + u"/storage/v1/object/authenticated/other-bucket/" + name, {},
                    auth(m_server, m_alice.accessToken));
    QCOMPARE(object(r).value(u"code"_s).toString(), u"NoSuchBucket"_s);
}

void TstServerStorage::malformedHttp_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("garbage") << QByteArray("NOT HTTP AT ALL\r\n\r\n") << QByteArray("400");
    QTest::newRow("bad version") << QByteArray("GET / HTTP/9.9\r\n\r\n") << QByteArray("505");
    // The server takes bodies by Content-Length only and answers 411, length required, to a
    // chunked one.
    QTest::newRow("chunked") << QByteArray("POST /rest/v1/clients HTTP/1.1\r\nTransfer-Encoding: "
                                           "chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
                             << QByteArray("411");
    QTest::newRow("bad length") << QByteArray(
        "POST /rest/v1/clients HTTP/1.1\r\nContent-Length: -4\r\n\r\n")
                                << QByteArray("400");
    QTest::newRow("huge headers") << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(40000, 'x')
                                                + "\r\n\r\n")
                                  << QByteArray("431");
    // A well-formed request to an unknown path gives 404. That makes 404 the sign that the framing
    // was accepted in the rows with odd but allowed line ends.
    QTest::newRow("unknown route")
        << QByteArray("GET /nowhere HTTP/1.1\r\nConnection: close\r\n\r\n") << QByteArray("404");
    // A bare CR could smuggle a header line through a stored value (a content type) later.
    QTest::newRow("bare CR in a value") << QByteArray(
        "GET /nowhere HTTP/1.1\r\nX-A: a\rSet-Cookie: b=c\r\nConnection: close\r\n\r\n")
                                        << QByteArray("400");
    QTest::newRow("bare CR in a content type")
        << QByteArray("POST /storage/v1/object/studio-files/x/y.txt HTTP/1.1\r\nContent-Type: "
                      "text/html\rSet-Cookie: b=c\r\nContent-Length: 1\r\n\r\nx")
        << QByteArray("400");
    // The NUL is added as a single character because a QByteArray made from a literal would end at
    // it and drop the rest of the request.
    QTest::newRow("NUL in a value")
        << (QByteArray("GET /nowhere HTTP/1.1\r\nX-A: a") + '\0' + "b\r\nConnection: close\r\n\r\n")
        << QByteArray("400");
    QTest::newRow("escape byte in a value")
        << QByteArray("GET /nowhere HTTP/1.1\r\nX-A: \x1b[2J\r\nConnection: close\r\n\r\n")
        << QByteArray("400");
    // Bare LF line ends are answered, as HTTP allows.
    QTest::newRow("LF-only lines")
        << QByteArray("GET /nowhere HTTP/1.1\nHost: x\nConnection: close\n\n") << QByteArray("404");
    // The 401 comes from the REST route, which wants a key, so this answer shows that the head was
    // parsed and the request routed.
    QTest::newRow("LF-only lines with a body")
        << QByteArray("POST /rest/v1/clients HTTP/1.1\nContent-Length: 2\nConnection: close\n\n{}")
        << QByteArray("401");
    QTest::newRow("empty line before the request")
        << QByteArray("\r\nGET /nowhere HTTP/1.1\r\nConnection: close\r\n\r\n")
        << QByteArray("404");
}

void TstServerStorage::malformedHttp()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    const QByteArray reply = raw(request);
    // Only the first 80 bytes go into the failure message; an empty reply fails the check as well.
    QVERIFY2(reply.startsWith(QByteArray("HTTP/1.1 " + status)), reply.left(80).constData());
    QVERIFY(m_server.isRunning());
}

void TstServerStorage::downloadsHonourRange_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::newRow("none") << QByteArray() << 200 << QByteArray("0123456789") << QByteArray();
    // Both ends are inclusive, so 2-5 is four bytes, and the number after the slash is the size of
    // the whole object.
    QTest::newRow("first to last")
        << QByteArray("bytes=2-5") << 206 << QByteArray("2345") << QByteArray("bytes 2-5/10");
    QTest::newRow("open end") << QByteArray("bytes=7-") << 206 << QByteArray("789")
                              << QByteArray("bytes 7-9/10");
    // A suffix counts from the end: the last 3 of 10 bytes start at 10 - 3 = 7.
    QTest::newRow("suffix") << QByteArray("bytes=-3") << 206 << QByteArray("789")
                            << QByteArray("bytes 7-9/10");
    QTest::newRow("past the end, clipped")
        << QByteArray("bytes=5-100") << 206 << QByteArray("56789") << QByteArray("bytes 5-9/10");
    // The last byte has offset 9, so 10 is the first start that cannot be met. An end past the
    // object is clipped, as in the row above, but a start past it is an error that reports only
    // the size.
    QTest::newRow("starts past the end")
        << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
    QTest::newRow("empty suffix") << QByteArray("bytes=-0") << 416 << QByteArray()
                                  << QByteArray("bytes */10");
    QTest::newRow("several ranges: whole")
        << QByteArray("bytes=0-1,4-5") << 200 << QByteArray("0123456789") << QByteArray();
    QTest::newRow("not understood: whole")
        << QByteArray("pages=1-2") << 200 << QByteArray("0123456789") << QByteArray();
}

void TstServerStorage::downloadsHonourRange()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentRange);
    const QString name = m_alice.userId + u"/ranges/digits.txt";
    // Stored anew for each row, which works because upload replaces by default, so a row can also
    // be run by itself.
    QCOMPARE(upload(m_alice, name, "0123456789", true, "text/plain").status, 200);
    Headers h{{"Authorization", "Bearer " + m_alice.accessToken.toUtf8()}};
    if (!range.isEmpty())
        h.append({"Range", range});
    const TestReply r = testRequest(
        "GET", m_server.url() + u"/storage/v1/object/authenticated/studio-files/" + name, {}, h);
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("Content-Range"), contentRange);
    // Here the HTTP status is itself 416 and is not wrapped in a 400 like the other storage
    // errors. The body is then the error object, so the row's body column is not compared.
    if (status == 416) {
        QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"416"_s);
        return;
    }
    QCOMPARE(r.body, body);
    QCOMPARE(r.header("Accept-Ranges"), QByteArray("bytes"));
}

void TstServerStorage::refusedOnTheHeaders_data()
{
    QTest::addColumn<QByteArray>("head"); // sent with a large Content-Length and no body byte
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("marker"); // in the reply's body
    const QByteArray upload =
        "POST /storage/v1/object/studio-files/{me}/big.bin HTTP/1.1\r\nHost: x\r\n";
    QTest::newRow("upload, forged token") << QByteArray(upload + "Authorization: Bearer a.b.c\r\n")
                                          << QByteArray("400") << QByteArray("AccessDenied");
    QTest::newRow("upload, no token") << upload << QByteArray("400") << QByteArray("AccessDenied");
    QTest::newRow("upload, another's folder")
        << QByteArray("POST /storage/v1/object/studio-files/{other}/big.bin "
                      "HTTP/1.1\r\nAuthorization: Bearer {token}\r\n")
        << QByteArray("400") << QByteArray("AccessDenied");
    // X-Size is a marker for the test, which looks for it to announce 60 MB instead of the usual
    // length. The token and the folder are right, so only the size can be refused.
    QTest::newRow("upload, over 50 MB")
        << QByteArray(upload + "Authorization: Bearer {token}\r\nX-Size: 60\r\n")
        << QByteArray("400") << QByteArray("EntityTooLarge");
    QTest::newRow("rest, no key") << QByteArray("POST /rest/v1/clients HTTP/1.1\r\n")
                                  << QByteArray("401") << QByteArray("No API key");
    QTest::newRow("rest, forged token") << QByteArray(
        "POST /rest/v1/clients HTTP/1.1\r\napikey: {key}\r\nAuthorization: Bearer a.b.c\r\n")
                                        << QByteArray("401") << QByteArray("PGRST301");
    QTest::newRow("auth, no key") << QByteArray("POST /auth/v1/signup HTTP/1.1\r\n")
                                  << QByteArray("401") << QByteArray("No API key");
    QTest::newRow("function, no token") << QByteArray("POST /functions/v1/wren--chat HTTP/1.1\r\n")
                                        << QByteArray("401") << QByteArray("Missing authorization");
}

void TstServerStorage::refusedOnTheHeaders()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, marker);
    // 60 MB is over the storage limit and 10 MB less one byte is well under it, so the remaining
    // rows are refused for their credentials and not for their size.
    const qint64 size = head.contains("X-Size: 60") ? 60LL * 1024 * 1024 : 10LL * 1024 * 1024 - 1;
    head.replace("{me}", m_alice.userId.toUtf8())
        .replace("{other}", m_bob.userId.toUtf8())
        .replace("{token}", m_alice.accessToken.toUtf8())
        .replace("{key}", m_server.anonKey().toUtf8());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server.port());
    QVERIFY(socket.waitForConnected(5000));
    // Each head in the table ends with a line break after its last header, so the length can
    // follow directly and the blank line closes the head.
    socket.write(head + "Content-Length: " + QByteArray::number(size) + "\r\n\r\n");
    // The answer comes from the head alone: no body byte is ever sent.
    QByteArray reply;
    // Waits for the marker and not for the end of the head, because the marker is in the body and
    // may arrive in a later packet.
    while (!reply.contains(marker) && socket.waitForReadyRead(10000))
        reply += socket.readAll();
    reply += socket.readAll(); // what came in with the close
    QVERIFY2(reply.startsWith(QByteArray("HTTP/1.1 " + status)), reply.left(200).constData());
    QVERIFY(reply.contains(marker));
}

// Reads the resident size that Linux reports for the process, in units of 1024 bytes. It gives -1
// when the file cannot be opened or has no such line, and the caller takes that as a reason to
// skip.
static qint64 residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(u"VmRSS:\\s+(\\d+) kB"_s).match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

void TstServerStorage::stalledUploadsStayBounded()
{
    TestServer server;
    // The request timeout is long enough that a slow build (a sanitizer's, on a loaded machine)
    // reads every upload's bytes before any stalls out, so the budget decides what is turned away.
    QVERIFY(server.start({}, 0, {u"--max-buffered-mb"_s, u"64"_s, u"--request-timeout"_s, u"8"_s}));
    auto erin = server.signUp(u"erin@example.com"_s, u"erin-pass"_s);
    QVERIFY(erin);
    // Measured after the sign-up, so the memory for starting and creating the account is not
    // counted as growth caused by the uploads.
    const qint64 before = residentKiB(server.processId());
    if (before < 0)
        QSKIP("no /proc on this system");
    // Eight uploads that each announce 50 MB, send 12 MB and stall: 96 MB against 64.
    constexpr int kUploads = 8;
    const QByteArray part(12 * 1024 * 1024, 'z');
    // The sockets are held by pointer because they cannot be moved or copied, and they must
    // outlive the loop: a destroyed socket would close its connection and free the server's
    // budget.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < kUploads; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write("POST /storage/v1/object/studio-files/" + erin->userId.toUtf8() + "/stall"
                      + QByteArray::number(i) + ".bin HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                      + erin->accessToken.toUtf8()
                      + "\r\nContent-Length: " + QByteArray::number(50 * 1024 * 1024) + "\r\n\r\n");
        socket->write(part);
        sockets.push_back(std::move(socket));
    }
    // An upload is settled when the server has closed it, when all its bytes have left this
    // process, or when a reply has come. Without the last case, a refused upload whose bytes are
    // no longer read would keep the wait going until it times out.
    auto settled = [&] {
        for (const auto& s : sockets) {
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0
                && s->bytesAvailable() == 0)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
    // Five parts make 60 MB and a sixth would make 72, but the parts arrive mixed together. Which
    // uploads are refused and how many depends on timing, so the check only asks for at least one
    // refused and at least one kept.
    int busy = 0;
    for (const auto& s : sockets)
        busy += s->readAll().startsWith("HTTP/1.1 503") ? 1 : 0;
    // What has arrived is held while it fits the 64 MB budget; uploads whose bytes go past it
    // are turned away, and those that fit are still being read.
    QVERIFY2(busy >= 1 && busy < kUploads, qPrintable(QString::number(busy)));
    // The bound below allows 16 MB over the 64 MB budget for everything else the server needs;
    // holding all eight parts would take 96 MB.
    const qint64 grown = residentKiB(server.processId()) - before;
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed blocks in quarantine, so resident size says nothing there.
    QVERIFY2(grown < 80 * 1024, qPrintable(u"the server grew by %1 KiB"_s.arg(grown)));
#else
    Q_UNUSED(grown);
#endif
    // An ordinary query has to succeed while the stalled uploads still hold their share of the
    // budget.
    QCOMPARE(rest(server, "GET", u"clients?select=id"_s, erin->accessToken).status, 200);
    // The stalled upload is closed once it has sent nothing for the request timeout.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(sockets.begin(), sockets.end(),
                    [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; }),
        60000);
}

void TstServerStorage::connectionsAreCapped()
{
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--max-connections"_s, u"3"_s}));
    auto gus = server.signUp(u"gus@example.com"_s, u"gus-pass-1"_s);
    QVERIFY(gus);
    // Three uploads in the middle of their bodies: none can be closed to make room.
    std::vector<std::unique_ptr<QTcpSocket>> busy;
    // Each upload announces 1000 bytes and sends five, so the server is left waiting for the other
    // 995.
    for (int i = 0; i < 3; ++i) {
        busy.push_back(std::make_unique<QTcpSocket>());
        busy.back()->connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(busy.back()->waitForConnected(5000));
        busy.back()->write("POST /storage/v1/object/studio-files/" + gus->userId.toUtf8()
                           + "/capped" + QByteArray::number(i)
                           + ".bin HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                           + gus->accessToken.toUtf8() + "\r\nContent-Length: 1000\r\n\r\nbytes");
        QVERIFY(busy.back()->waitForBytesWritten(5000));
    }
    // Asks for the connection to be closed, so that a probe which gets through gives its place
    // back before the next try.
    auto ask = [&] {
        return raw("GET /nowhere HTTP/1.1\r\nConnection: close\r\n\r\n", server.port());
    };
    // The server may not have taken the three uploads yet on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(ask().startsWith("HTTP/1.1 503"), 10000);
    // One freed place must be enough for the next request. The check after it repeats because the
    // server learns of the close a moment later; 404 is the normal answer for this path.
    busy.front()->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(ask().startsWith("HTTP/1.1 404"), 10000);
}

// Writes a request on a connection that stays open and reads its reply's status line.
static QByteArray exchangeOn(QTcpSocket& socket, const QByteArray& request)
{
    socket.write(request);
    QByteArray reply;
    while (!reply.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    // Only the status line is returned, so callers compare it as a whole, reason phrase included.
    return reply.left(reply.indexOf("\r\n"));
}

// A request that sends a byte now and then is closed at its deadline all the same, so such
// connections cannot hold the server's places; others are answered meanwhile.
void TstServerStorage::tricklingRequestsAreClosed()
{
    TestServer server;
    // Seven places are just enough: keptAlive, the four trickling sockets and honest use six, and
    // the single request sent through raw takes the last. Another socket in this test needs a
    // higher limit.
    QVERIFY(server.start({}, 0,
                         {u"--max-connections"_s, u"7"_s, u"--request-timeout"_s, u"1"_s,
                          u"--header-timeout"_s, u"1"_s, u"--min-body-rate"_s, u"1"_s}));
    const QByteArray get = "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n";
    auto open = [&](QTcpSocket& socket) {
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        return socket.waitForConnected(5000);
    };
    QTcpSocket keptAlive;
    QVERIFY(open(keptAlive));
    // Serves one request first, so that this connection is idle between requests and not waiting
    // for its first head when the deadlines pass.
    QCOMPARE(exchangeOn(keptAlive, get), QByteArray("HTTP/1.1 404 Not Found"));

    // A head from the connection's start, the next head on a served connection, a body, and a
    // refused request's body being swallowed: each fed one byte every 20 ms.
    QTcpSocket headFirst;
    QTcpSocket headNext;
    QTcpSocket body;
    QTcpSocket swallowed;
    QVERIFY(open(headFirst) && open(headNext) && open(body) && open(swallowed));
    // After this reply, the bytes that trickle in belong to the second head on the connection,
    // which has to have a deadline of its own.
    QCOMPARE(exchangeOn(headNext, get), QByteArray("HTTP/1.1 404 Not Found"));
    body.write("POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n");
    // This request has no key, so it is refused on its head, and the 1000 announced bytes are then
    // read only to be dropped. That phase needs a deadline too.
    swallowed.write("POST /rest/v1/clients HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n");
    QTcpSocket* const tricklers[] = {&headFirst, &headNext, &body, &swallowed};
    // The text has no blank line, so the head can never be complete. At one byte every 20 ms its
    // 5031 bytes would last about 100 seconds, far longer than the test waits; the 1000-byte
    // bodies would last 20.
    const QByteArray slowHead = "GET /nowhere HTTP/1.1\r\nX-Slow: " + QByteArray(5000, 's');
    // An honest upload in three parts 300 ms apart: slower than at once, faster than the least.
    QTcpSocket honest;
    QVERIFY(open(honest));
    honest.write("POST /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 3000"
                 "\r\n\r\n");
    int ticks = 0;
    QTimer trickle;
    // The lambda uses the sockets and counters by reference. The timer is declared after them and
    // is therefore destroyed first, so it cannot fire on a socket that is gone.
    connect(&trickle, &QTimer::timeout, &trickle, [&] {
        ++ticks;
        for (QTcpSocket* socket : tricklers) {
            if (socket->state() != QAbstractSocket::ConnectedState)
                continue;
            // The count was raised before this point, so the first tick sends character 0, the "G"
            // of GET. The two bodies can take any byte, since only their number matters.
            socket->write(socket == &body || socket == &swallowed
                              ? QByteArray("b")
                              : slowHead.mid((ticks - 1) % slowHead.size(), 1));
            // Replies are read and dropped here; the test judges these sockets only by whether
            // they have been closed.
            socket->readAll();
        }
        // True at ticks 15, 30 and 45, which is 300, 600 and 900 ms when the timer keeps pace. The
        // three parts make up the announced 3000 bytes.
        if (ticks % 15 == 0 && ticks <= 45)
            honest.write(QByteArray(1000, 'h'));
    });
    // The timer fires only while an event loop runs, which is during the QTRY waits. The blocking
    // waits in raw and exchangeOn do not run one, so no bytes are fed during those calls.
    trickle.start(20);

    // While they are held, the server answers others, on a new connection and a kept one.
    QVERIFY(raw("GET /nowhere HTTP/1.1\r\nConnection: close\r\n\r\n", server.port())
                .startsWith("HTTP/1.1 404"));
    QCOMPARE(exchangeOn(keptAlive, get), QByteArray("HTTP/1.1 404 Not Found"));
    QByteArray honestReply;
    // The reply may come in pieces, so each try adds what has arrived and looks at the whole.
    QTRY_VERIFY_WITH_TIMEOUT((honestReply += honest.readAll()).startsWith("HTTP/1.1 404"), 10000);

    // Each trickling request is closed by its deadline, though bytes keep coming.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(std::begin(tricklers), std::end(tricklers),
                    [](QTcpSocket* s) { return s->state() == QAbstractSocket::UnconnectedState; }),
        10000);
    // Shows that the bytes were still being fed when the sockets closed, so the server ended them
    // and not a pause in the feed.
    QVERIFY(trickle.isActive());
    // A kept-alive connection idle past those deadlines is still served.
    QCOMPARE(exchangeOn(keptAlive, get), QByteArray("HTTP/1.1 404 Not Found"));
}

// The separator is percent-encoded as it goes into the path, and the other column is the visible
// escape the log must show in its place. The last two rows decode to U+2028 and U+0085, which some
// viewers treat as line ends though neither is a line feed.
void TstServerStorage::logLinesCannotBeForged_data()
{
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("line feed") << QByteArray("%0A") << QByteArray("\\x0a");
    QTest::newRow("carriage return") << QByteArray("%0D") << QByteArray("\\x0d");
    QTest::newRow("terminal escape") << QByteArray("%1B[2K%0D") << QByteArray("\\x1b[2K\\x0d");
    QTest::newRow("line separator") << QByteArray("%E2%80%A8") << QByteArray("\\u2028");
    QTest::newRow("next line (C1)") << QByteArray("%C2%85") << QByteArray("\\u0085");
}

void TstServerStorage::logLinesCannotBeForged()
{
    QFETCH(QByteArray, separator);
    QFETCH(QByteArray, logged);
    // All rows write to the same log, so a tag made from the separator tells this row's entry from
    // the others.
    const QByteArray tag = QByteArray::number(qHash(separator));
    const QByteArray forged = "POST /auth/v1/token 200 0ms forged-" + tag;
    // The spaces become %20 because a plain space would end the path in the request line. The
    // replacement works on a copy, as the text with its spaces is needed for the checks below.
    const QByteArray reply =
        raw("GET /rest/v1/x" + separator + QByteArray(forged).replace(' ', "%20")
            + " HTTP/1.1\r\nConnection: close\r\n\r\n");
    QVERIFY(reply.startsWith("HTTP/1.1 "));
    QFile log(QDir(m_server.dataDir()).filePath(u"server.log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The log is read once, without a retry, so the test counts on the entry being in the file by
    // the time the reply has arrived.
    const QByteArray text = log.readAll();
    QVERIFY(text.contains(QByteArray("forged-" + tag)));
    // Had the separator been written as it is, the invented text would stand at the start of a
    // line or follow a carriage return; both are ruled out for the whole log.
    for (const QByteArray& line : text.split('\n'))
        QVERIFY2(!line.startsWith(forged) && !line.contains("\r"), line.constData());
    // The text must also be there in full, on one line with the escape inside it, so a server that
    // dropped or cut the entry would not pass.
    QVERIFY(text.contains(
        QByteArray("/rest/v1/x" + logged + "POST /auth/v1/token 200 0ms forged-" + tag)));
}

// The class is declared in a .cpp file, so the generated moc code has to be included after it for
// the signals and slots to link.
WORKLOOM_TEST_GUILESS_MAIN(TstServerStorage)
#include "tst_server_storage.moc"
