#include "StorageFiles.h"

#include "Database.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace StorageFiles {

namespace {

// The longest file or folder name the usual file systems hold (NAME_MAX).
constexpr qsizetype kMaxSegmentBytes = 255;

bool syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

// Its own name while every segment fits the file system, else a name made from its hash in
// the owner's folder. Object names never hold a backslash, so such a file can never be another
// object's.
QString heldName(const QString& name)
{
    const QStringList segments = name.split(u'/');
    for (const QString& segment : segments) {
        if (segment.toUtf8().size() > kMaxSegmentBytes) {
            const QByteArray hash =
                QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
            return segments.first() + u"/\\"_s + QString::fromLatin1(hash);
        }
    }
    return name;
}

bool isInside(const QString& path, const QString& root)
{
    return path.startsWith(root + u'/') && path.size() > root.size() + 1;
}

QString filePathFor(const QString& bucketDir, const QString& name)
{
    const QString root = QDir::cleanPath(QDir(bucketDir).absolutePath());
    const QString path = QDir::cleanPath(root + u'/' + heldName(name));
    if (!isInside(path, root))
        return {};
    // Follow any links on the way: the real location must still be inside the bucket.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    QFileInfo parent(QFileInfo(path).absolutePath());
    while (!parent.exists() && parent.absoluteFilePath().size() > root.size())
        parent = QFileInfo(parent.absolutePath());
    const QString realParent = parent.canonicalFilePath();
    if (realRoot.isEmpty() || (realParent != realRoot && !isInside(realParent, realRoot)))
        return {};
    if (QFileInfo(path).isSymLink())
        return {};
    return path;
}

QString stagingDirectory(const QString& dataDir)
{
    // Beside the bucket, on the same file system, so a rename moves a file into it whole.
    return QDir(dataDir).filePath(u"storage/staging"_s);
}

QString stage(const QString& dataDir, QByteArrayView bytes)
{
    const QString folder = stagingDirectory(dataDir);
    if (!QDir().mkpath(folder))
        return {};
    QTemporaryFile file(folder + u"/upload-XXXXXX"_s);
    if (!file.open())
        return {};
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()
        || ::fsync(file.handle()) != 0)
        return {};
    file.setAutoRemove(false); // the pending entry or the next start takes care of it
    return QFileInfo(file.fileName()).fileName();
}

Failure moveIntoPlace(const QString& dataDir, const QString& staged, const QString& path)
{
    const QString from = QDir(stagingDirectory(dataDir)).filePath(staged);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(path).constData())
        != 0) {
        const int error = errno;
        return error == EISDIR || error == ENOTDIR || error == ENAMETOOLONG || error == EINVAL
                       || error == EILSEQ || error == EEXIST || error == ENOTEMPTY
                   ? Failure::Name
                   : Failure::Internal;
    }
    // Until the folder is synced the rename may not outlive a crash. A folder that cannot be
    // synced holds the new file all the same, so the upload stands.
    syncFolder(QFileInfo(path).absolutePath());
    return Failure::None;
}

void discard(const QString& dataDir, const QString& staged)
{
    if (staged.isEmpty())
        return;
    QFile::remove(QDir(stagingDirectory(dataDir)).filePath(staged));
}

SyncedCommits::SyncedCommits(Database& db)
    : m_db(db)
{
    m_db.exec("PRAGMA synchronous=FULL");
}

SyncedCommits::~SyncedCommits()
{
    m_db.exec("PRAGMA synchronous=NORMAL"); // as the database is opened
}

void pruneEmptyFolders(const QString& ownerFolder, const QString& path)
{
    const QString stop = QDir::cleanPath(ownerFolder);
    QString folder = QFileInfo(path).absolutePath();
    // rmdir removes only an empty folder, and never follows a link.
    while (isInside(folder, stop) && QDir().rmdir(folder))
        folder = QFileInfo(folder).absolutePath();
}

namespace {

bool createJournal(Database& db)
{
    return db.exec("CREATE TABLE IF NOT EXISTS storage_pending (staged TEXT PRIMARY KEY, "
                   "bucket_id TEXT NOT NULL, name TEXT NOT NULL, had_previous INTEGER NOT NULL, "
                   "mimetype TEXT, size INTEGER, etag TEXT, cache_control TEXT, updated_at TEXT)");
}

} // namespace

bool recordPending(Database& db, const PendingUpload& upload)
{
    Statement st = db.prepare(
        u"INSERT INTO storage_pending (staged, bucket_id, name, had_previous, mimetype, size, "
        "etag, cache_control, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    const ObjectRow p = upload.previous.value_or(ObjectRow{});
    const QList<SqlValue> values{
        upload.staged, upload.bucket, upload.name, qint64(upload.previous.has_value() ? 1 : 0),
        p.mimetype,    p.size,        p.etag,      p.cacheControl,
        p.updatedAt};
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values.at(i));
    return st.step() == SQLITE_DONE;
}

void clearPending(Database& db, const QString& staged)
{
    Statement st = db.prepare(u"DELETE FROM storage_pending WHERE staged = ?"_s);
    st.bind(1, staged);
    st.step();
}

bool undoPending(Database& db, const PendingUpload& upload)
{
    Transaction tx(db, true);
    if (!tx.isOpen())
        return false;
    if (upload.previous) {
        const ObjectRow& p = *upload.previous;
        Statement st = db.prepare(
            u"UPDATE storage_objects SET mimetype = ?, size = ?, etag = ?, cache_control = ?, "
            "updated_at = ? WHERE bucket_id = ? AND name = ?"_s);
        const QList<SqlValue> values{p.mimetype,  p.size,        p.etag,     p.cacheControl,
                                     p.updatedAt, upload.bucket, upload.name};
        for (int i = 0; i < values.size(); ++i)
            st.bind(i + 1, values.at(i));
        if (st.step() != SQLITE_DONE)
            return false;
    } else {
        Statement st =
            db.prepare(u"DELETE FROM storage_objects WHERE bucket_id = ? AND name = ?"_s);
        st.bind(1, upload.bucket);
        st.bind(2, upload.name);
        if (st.step() != SQLITE_DONE)
            return false;
    }
    clearPending(db, upload.staged);
    return tx.commit();
}

namespace {

QList<PendingUpload> pendingUploads(Database& db)
{
    QList<PendingUpload> out;
    Statement st = db.prepareTransient(
        u"SELECT staged, bucket_id, name, had_previous, mimetype, size, etag, cache_control, "
        "updated_at FROM storage_pending"_s);
    while (st.step() == SQLITE_ROW) {
        PendingUpload upload{st.text(0), st.text(1), st.text(2), std::nullopt};
        if (st.integer(3) != 0)
            upload.previous =
                ObjectRow{st.text(4), st.integer(5), st.text(6), st.text(7), st.text(8)};
        out << upload;
    }
    return out;
}

} // namespace

void finishInterrupted(Database& db, const QString& dataDir, const QString& bucketDir)
{
    if (!createJournal(db))
        return;
    QSet<QString> kept;
    const QDir staging(stagingDirectory(dataDir));
    for (const PendingUpload& upload : pendingUploads(db)) {
        if (!QFileInfo::exists(staging.filePath(upload.staged))) {
            clearPending(db, upload.staged); // it reached its place
            continue;
        }
        const QString path = filePathFor(bucketDir, upload.name);
        Failure moved = Failure::Name;
        if (!path.isEmpty() && QDir().mkpath(QFileInfo(path).absolutePath())
            && !QFileInfo(path).isDir())
            moved = moveIntoPlace(dataDir, upload.staged, path);
        if (moved == Failure::None)
            clearPending(db, upload.staged);
        else if (!undoPending(db, upload))
            kept << upload.staged; // tried again at the next start
    }
    for (const QString& file : staging.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!kept.contains(file))
            discard(dataDir, file);
    }
}

void exitIfTestStep(const char* step)
{
    static const QByteArray wanted = qgetenv("WORKLOOM_TEST_STORAGE_EXIT_AT");
    if (!wanted.isEmpty() && wanted == step)
        std::_Exit(3);
}

} // namespace StorageFiles
