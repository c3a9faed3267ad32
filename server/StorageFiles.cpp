#include "StorageFiles.h"

#include "SyncFault.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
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

bool noRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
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

QString ownerFolder(const QString& bucketDir, const QString& name)
{
    return QDir::cleanPath(QDir(bucketDir).absolutePath()) + u'/' + name.section(u'/', 0, 0);
}

Failure makeFolders(const QString& folder)
{
    QStringList missing;
    for (QString f = QDir::cleanPath(QDir(folder).absolutePath()); !QFileInfo::exists(f);
         f = QFileInfo(f).absolutePath())
        missing.prepend(f);
    // A new folder takes room too: on a full disk mkdir fails as a write does.
    if (!missing.isEmpty() && SyncFault::objectDiskFull())
        return Failure::Full;
    for (const QString& f : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(f).constData(), 0777) != 0 && errno != EEXIST)
            return noRoom(errno) ? Failure::Full : Failure::Name;
    }
    if (!QFileInfo(folder).isDir())
        return Failure::Name;
    for (const QString& made : std::as_const(missing))
        syncFolder(QFileInfo(made).absolutePath());
    return Failure::None;
}

QString stage(const QString& dataDir, QByteArrayView bytes, Failure* failure)
{
    *failure = Failure::Internal;
    const QString folder = stagingDirectory(dataDir);
    if (const Failure made = makeFolders(folder); made != Failure::None) {
        *failure = made == Failure::Full ? Failure::Full : Failure::Internal;
        return {};
    }
    QTemporaryFile file(folder + u"/upload-XXXXXX"_s);
    if (!file.open()) {
        *failure = noRoom(errno) ? Failure::Full : Failure::Internal;
        return {};
    }
    // The file may be open without a name (O_TMPFILE) until its name is asked for, so it is
    // named before the folder is synced: the pending entry that names it commits next, and the
    // name must outlive a power cut as surely as the entry does, or the next start would take
    // the upload for one that landed.
    const QString name = QFileInfo(file.fileName()).fileName();
    const bool testFull = SyncFault::objectDiskFull();
    errno = testFull ? ENOSPC : 0;
    if (testFull || file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()
        || ::fsync(file.handle()) != 0 || !syncFolder(folder)) {
        *failure = noRoom(errno) ? Failure::Full : Failure::Internal;
        return {};
    }
    testStep("staging-synced");
    file.setAutoRemove(false); // the pending entry or the next start takes care of it
    *failure = Failure::None;
    return name;
}

Failure moveIntoPlace(const QString& dataDir, const QString& staged, const QString& path)
{
    const QString from = QDir(stagingDirectory(dataDir)).filePath(staged);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(path).constData())
        != 0) {
        const int error = errno;
        if (noRoom(error))
            return Failure::Full;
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

void pruneEmptyFolders(const QString& ownerFolder, const QString& path)
{
    const QString stop = QDir::cleanPath(ownerFolder);
    QString folder = QFileInfo(path).absolutePath();
    // rmdir removes only an empty folder, and never follows a link.
    while (isInside(folder, stop) && QDir().rmdir(folder))
        folder = QFileInfo(folder).absolutePath();
}

bool removeObjectFile(const QString& bucketDir, const QString& name)
{
    const QString path = filePathFor(bucketDir, name);
    if (path.isEmpty())
        return true; // no file of ours can be there
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        return false;
    // Its entry is cleared next: a removal lost to a power cut would leave a file no row names.
    syncFolder(QFileInfo(path).absolutePath());
    testStep("removal-unlinked");
    // An emptied folder would hold its name against an object of that name.
    pruneEmptyFolders(ownerFolder(bucketDir, name), path);
    return true;
}

void clearScratchFiles(const QString& bucketDir)
{
    // An older writer wrote each upload beside its object under this name, and a crash left it.
    // No object's name holds a backslash, so none of these is an object.
    static const QRegularExpression scratch(u"^\\\\upload-[A-Za-z0-9]{6}$"_s);
    const QString root = QDir::cleanPath(QDir(bucketDir).absolutePath());
    QStringList folders;
    QDirIterator it(root,
                    QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System
                        | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir())
            folders << path;
        else if (scratch.match(info.fileName()).hasMatch())
            QFile::remove(path);
    }
    // Deepest first, so a folder that held only empty folders goes too; the owners' own stay.
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : std::as_const(folders)) {
        if (root.size() + 1 < folder.size() && folder.indexOf(u'/', root.size() + 1) > 0)
            QDir().rmdir(folder);
    }
}

void testStep(const char* step)
{
    static const QByteArray exitAt = qgetenv("WORKLOOM_TEST_STORAGE_EXIT_AT");
    static const QByteArray failSyncAt = qgetenv("WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT");
    if (!exitAt.isEmpty() && exitAt == step)
        std::_Exit(3);
    if (!failSyncAt.isEmpty() && failSyncAt == step)
        SyncFault::failNextLogSync();
}

} // namespace StorageFiles
