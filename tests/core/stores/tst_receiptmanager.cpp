/*
 * Checks both halves of receipt storage: attach() copies a local file into the receipts folder
 * under a new UUID name, and storedReceiptPath() accepts a path back only if it names a file lying
 * directly in that folder. Most tests pass m_folder, which init() names afresh but does not
 * create, so attach() has to make it. One test leaves the folder out and relies on the redirected
 * environment to keep the default below a temporary home.
 */
#include "TestMain.h"
#include "stores/ReceiptManager.h"

#include "models/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the path so that a file can be made and named in one expression. An empty string means
// it could not be opened or written in full.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestReceiptManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void attachCopies_data();
    void attachCopies();
    void attachTwiceGivesTwoCopies();
    void attachFailures();
    void defaultFolderIsCreated();
    void storedReceiptPathStaysInFolder();

private:
    QTemporaryDir m_home;
    // Replaced before each test function and data row, which also removes the files of the one
    // before.
    std::optional<QTemporaryDir> m_dir;
    QString m_folder;
};

void TestReceiptManager::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Needed before the default folder is first looked up, or receipts would land in the real data
    // folder of the user.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + u"/data"_s).toLocal8Bit());
}

void TestReceiptManager::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    // Two levels deep and not created here, so a successful attach() also shows that missing
    // parents are made.
    m_folder = m_dir->filePath(u"Workloom/Receipts"_s);
}

void TestReceiptManager::attachCopies_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("capital extension kept") << u"scan.PNG"_s << u"PNG"_s;
    // Without an extension the copy is named as a PDF, whatever its content.
    QTest::newRow("no extension") << u"receipt"_s << u"pdf"_s;
    QTest::newRow("last extension") << u"bundle.tar.gz"_s << u"gz"_s;
    // The dot at the start marks a hidden file and not an extension, so this name falls back to
    // pdf too.
    QTest::newRow("leading dot only") << u".receipt"_s << u"pdf"_s;
}

void TestReceiptManager::attachCopies()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    // The length is given because the text contains a zero byte, at which a plain C string would
    // end. It is 17 characters plus 3 binary bytes.
    const QByteArray bytes("%PDF-1.4 receipt \x00\x01\x02", 20);
    const QString source = writeFile(m_dir->filePath(name), bytes);
    QVERIFY(!source.isEmpty());

    const std::optional<QString> stored =
        ReceiptManager::attach(QUrl::fromLocalFile(source), m_folder);
    QVERIFY(stored);
    const QFileInfo info(*stored);
    QVERIFY(info.isAbsolute());
    // Compares with the resolved folder, since the temporary directory may itself be reached
    // through a link. The canonical path of a missing folder is empty, so this shows as well that
    // it was created.
    QCOMPARE(info.absolutePath(), QFileInfo(m_folder).canonicalFilePath());
    QCOMPARE(info.suffix(), extension);
    // Cuts the extension and its dot: for "PNG" the last four characters. What is left must be a
    // UUID in capitals.
    const QString stem = info.fileName().chopped(extension.size() + 1);
    QVERIFY(Uuid::fromText(stem));
    QCOMPARE(stem, stem.toUpper());
    QCOMPARE(fileBytes(*stored), bytes);
    QCOMPARE(fileBytes(source), bytes); // the source stays where it was
    // Masks out the other bits, so this says just that group and others cannot read the copy.
    QCOMPARE(QFile::permissions(*stored) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void TestReceiptManager::attachTwiceGivesTwoCopies()
{
    const QString source = writeFile(m_dir->filePath(u"a.jpg"_s), "jpeg");
    const auto first = ReceiptManager::attach(QUrl::fromLocalFile(source), m_folder);
    const auto second = ReceiptManager::attach(QUrl::fromLocalFile(source), m_folder);
    QVERIFY(first && second);
    QVERIFY(*first != *second);
    // Counts the files in the folder, so a leftover from copying would show up as well as an
    // overwritten first copy.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files).size(), 2);
}

void TestReceiptManager::attachFailures()
{
    // Written and then removed, which gives a well-formed path to a file that no longer exists.
    // The next two checks use a directory and a URL that is not local.
    const QString source = writeFile(m_dir->filePath(u"gone.pdf"_s), "x");
    QVERIFY(QFile::remove(source));
    QVERIFY(!ReceiptManager::attach(QUrl::fromLocalFile(source), m_folder));
    QVERIFY(!ReceiptManager::attach(QUrl::fromLocalFile(m_dir->path()), m_folder));
    QVERIFY(!ReceiptManager::attach(QUrl(u"https://example.com/r.pdf"_s), m_folder));

    // A receipts folder that cannot be made: the copy fails, nothing is returned.
    const QString existing = writeFile(m_dir->filePath(u"ok.pdf"_s), "x");
    // A regular file standing where the parent folder should be, so no folder can be made below
    // it.
    const QString blocked = writeFile(m_dir->filePath(u"blocked"_s), "file");
    QVERIFY(!ReceiptManager::attach(QUrl::fromLocalFile(existing), blocked + u"/Receipts"_s));
    // An empty folder name is a failure and does not mean the default folder.
    QVERIFY(!ReceiptManager::attach(QUrl::fromLocalFile(existing), QString()));
}

void TestReceiptManager::defaultFolderIsCreated()
{
    const QString expected = m_home.path() + u"/data/Workloom/Receipts"_s;
    QCOMPARE(ReceiptManager::defaultFolder(), expected);
    const QString source = writeFile(m_dir->filePath(u"r.pdf"_s), "pdf");
    const auto stored = ReceiptManager::attach(QUrl::fromLocalFile(source));
    QVERIFY(stored);
    // The default folder is compared in resolved form, like the given one in attachCopies().
    QCOMPARE(QFileInfo(*stored).absolutePath(), QFileInfo(expected).canonicalFilePath());
    QCOMPARE(ReceiptManager::storedReceiptPath(*stored), stored);
}

void TestReceiptManager::storedReceiptPathStaysInFolder()
{
    const QString source = writeFile(m_dir->filePath(u"r.pdf"_s), "pdf");
    const auto stored = ReceiptManager::attach(QUrl::fromLocalFile(source), m_folder);
    QVERIFY(stored);
    QCOMPARE(ReceiptManager::storedReceiptPath(*stored, m_folder), stored);

    // This file exists and can be read, so a refusal can only come from where it lies.
    const QString outside = writeFile(m_dir->filePath(u"secret.txt"_s), "secret");
    const QString link = m_folder + u"/link.pdf"_s;
    // The link's own name is inside the folder but its target is outside, so a check of the path's
    // text alone would let it through.
    QVERIFY(QFile::link(outside, link));
    QVERIFY(QDir().mkpath(m_folder + u"/sub"_s));
    // Inside the folder but one level down; receipts are stored flat, so this is refused too.
    const QString nested = writeFile(m_folder + u"/sub/n.pdf"_s, "n");

    // The ".." path climbs out of Receipts and Workloom and ends at the same secret.txt. The
    // folder itself is refused as it is no file, and a bare file name is refused even though a
    // receipt of that name is stored.
    const QStringList refused{
        outside,
        m_folder + u"/../../secret.txt"_s,
        link,
        nested,
        m_folder,
        m_folder + u"/missing.pdf"_s,
        QFileInfo(*stored).fileName(), // relative
        QString(),
    };
    for (const QString& path : refused)
        QVERIFY2(!ReceiptManager::storedReceiptPath(path, m_folder), qPrintable(path));
}

WORKLOOM_TEST_APPLESS_MAIN(TestReceiptManager)
#include "tst_receiptmanager.moc"
