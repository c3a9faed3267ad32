// The pending entries that carry an upload or a delete across a crash, and what a start does
// with those it finds.
#include "StorageFiles.h"

#include "Database.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace StorageFiles {

SyncedCommits::SyncedCommits(Database& db)
    : m_db(db)
{
    // Must run outside a transaction, since SQLite does not change this setting inside one.
    m_db.exec("PRAGMA synchronous=FULL");
}

// Sets a fixed level rather than the one found on entry, so an inner scope would end the effect of
// an outer one.
SyncedCommits::~SyncedCommits()
{
    m_db.exec("PRAGMA synchronous=NORMAL"); // as the database is opened
}

namespace {

// Runs at each start and leaves existing tables alone. An upload's entry is keyed by its staged
// file name, a removal's by bucket and object name, so one object has at most one removal entry.
bool createJournal(Database& db)
{
    return db.exec("CREATE TABLE IF NOT EXISTS storage_pending (staged TEXT PRIMARY KEY, "
                   "bucket_id TEXT NOT NULL, name TEXT NOT NULL, had_previous INTEGER NOT NULL, "
                   "mimetype TEXT, size INTEGER, etag TEXT, cache_control TEXT, updated_at TEXT)")
           && db.exec("CREATE TABLE IF NOT EXISTS storage_pending_removals (bucket_id TEXT NOT "
                      "NULL, name TEXT NOT NULL, PRIMARY KEY (bucket_id, name))");
}

// For statements that return no rows. SQLite numbers parameters from 1, hence i + 1. True means
// the statement ran to its end, even if it matched no row.
bool run(Statement st, const QList<SqlValue>& values)
{
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values.at(i));
    return st.step() == SQLITE_DONE;
}

// The previous row back, or the new one away; the caller holds the transaction.
bool restorePrevious(Database& db, const PendingUpload& upload)
{
    if (!upload.previous)
        return run(db.prepare(u"DELETE FROM storage_objects WHERE bucket_id = ? AND name = ?"_s),
                   {upload.bucket, upload.name});
    const ObjectRow& p = *upload.previous;
    return run(
        db.prepare(u"UPDATE storage_objects SET mimetype = ?, size = ?, etag = ?, "
                   "cache_control = ?, updated_at = ? WHERE bucket_id = ? AND name = ?"_s),
        {p.mimetype, p.size, p.etag, p.cacheControl, p.updatedAt, upload.bucket, upload.name});
}

} // namespace

// Opens no transaction: the caller's must hold both this entry and the object's row. For a new
// object the previous-row columns get the defaults of an empty ObjectRow, and had_previous = 0
// tells pendingUploads to ignore them.
bool recordPending(Database& db, const PendingUpload& upload)
{
    const ObjectRow p = upload.previous.value_or(ObjectRow{});
    return run(db.prepare(u"INSERT INTO storage_pending (staged, bucket_id, name, had_previous, "
                          "mimetype, size, etag, cache_control, updated_at) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s),
               {upload.staged, upload.bucket, upload.name,
                qint64(upload.previous.has_value() ? 1 : 0), p.mimetype, p.size, p.etag,
                p.cacheControl, p.updatedAt});
}

void clearPending(Database& db, const QString& staged)
{
    run(db.prepare(u"DELETE FROM storage_pending WHERE staged = ?"_s), {staged});
}

// The row and its entry change in one commit. If they were split, a crash between them could leave
// an entry for an upload already undone.
bool undoPending(Database& db, const PendingUpload& upload)
{
    Transaction tx(db, true);
    if (!tx.isOpen() || !restorePrevious(db, upload))
        return false;
    clearPending(db, upload.staged);
    return tx.commit();
}

// Recording the same removal twice keeps one entry and still succeeds.
bool recordRemoval(Database& db, const QString& bucket, const QString& name)
{
    return run(db.prepare(u"INSERT OR IGNORE INTO storage_pending_removals (bucket_id, name) "
                          "VALUES (?, ?)"_s),
               {bucket, name});
}

// All the names go in one transaction; the first delete that fails returns before the commit. An
// empty list succeeds without opening one.
bool clearRemovals(Database& db, const QString& bucket, const QStringList& names)
{
    if (names.isEmpty())
        return true;
    Transaction tx(db, true);
    if (!tx.isOpen())
        return false;
    for (const QString& name : names) {
        if (!run(db.prepare(u"DELETE FROM storage_pending_removals WHERE bucket_id = ? AND "
                            "name = ?"_s),
                 {bucket, name}))
            return false;
    }
    return tx.commit();
}

namespace {

// Reads every entry into a list first, so the caller can delete from this table while it works
// through them.
QList<PendingUpload> pendingUploads(Database& db)
{
    QList<PendingUpload> out;
    Statement st = db.prepareTransient(
        u"SELECT staged, bucket_id, name, had_previous, mimetype, size, etag, cache_control, "
        "updated_at FROM storage_pending"_s);
    while (st.step() == SQLITE_ROW) {
        // Column numbers follow the SELECT's order: 0 to 2 name the upload, 3 is had_previous, 4
        // to 8 are the previous row.
        PendingUpload upload{st.text(0), st.text(1), st.text(2), std::nullopt};
        if (st.integer(3) != 0)
            upload.previous =
                ObjectRow{st.text(4), st.integer(5), st.text(6), st.text(7), st.text(8)};
        out << upload;
    }
    return out;
}

// What a file holds, as an object's row tells it.
struct Bytes
{
    qint64 size = 0;
    // For a file this is the MD5 in lower-case hex, compared as text with the row's etag.
    QString etag;
    bool operator==(const Bytes&) const = default;
};

// Gives nullopt for an empty path, for anything but a regular file and for one that cannot be
// read. An empty file still gives a value, with size 0.
std::optional<Bytes> fileBytes(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&file))
        return std::nullopt;
    return Bytes{file.size(), QString::fromLatin1(md5.result().toHex())};
}

std::optional<Bytes> rowBytes(Database& db, const QString& bucket, const QString& name)
{
    Statement st =
        db.prepare(u"SELECT size, etag FROM storage_objects WHERE bucket_id = ? AND name = ?"_s);
    st.bind(1, bucket);
    st.bind(2, name);
    if (st.step() != SQLITE_ROW)
        return std::nullopt;
    return Bytes{st.integer(0), st.text(1)};
}

// The staged file is gone, moved into place or lost: the object's own file decides which row
// stands, so the row never tells of bytes that are not there.
bool settleUnstaged(Database& db, const QString& bucketDir, const PendingUpload& upload)
{
    const std::optional<Bytes> held = fileBytes(filePathFor(bucketDir, upload.name));
    // A missing row gives nullopt, which never equals a held file, so this passes only when file
    // and row agree on both size and etag.
    if (held && held == rowBytes(db, upload.bucket, upload.name)) {
        clearPending(db, upload.staged); // it reached its place
        return true;
    }
    Transaction tx(db, true);
    if (!tx.isOpen())
        return false;
    // Say the row tells of 20 new bytes and the previous one of 12. A file with the old 12 bytes
    // and etag brings the previous row back; no file removes the row; anything else rewrites the
    // row's size and etag and leaves its other columns.
    bool done = false;
    if (!held) { // no bytes, so no object
        done = run(db.prepare(u"DELETE FROM storage_objects WHERE bucket_id = ? AND name = ?"_s),
                   {upload.bucket, upload.name});
    } else if (upload.previous && *held == Bytes{upload.previous->size, upload.previous->etag}) {
        done = restorePrevious(db, upload);
    } else { // bytes neither upload wrote: kept, and the row tells them
        done = run(db.prepare(u"UPDATE storage_objects SET size = ?, etag = ? "
                              "WHERE bucket_id = ? AND name = ?"_s),
                   {held->size, held->etag, upload.bucket, upload.name});
    }
    if (!done)
        return false;
    clearPending(db, upload.staged);
    return tx.commit();
}

bool rowExists(Database& db, const QString& bucket, const QString& name)
{
    Statement st = db.prepare(u"SELECT 1 FROM storage_objects WHERE bucket_id = ? AND name = ?"_s);
    st.bind(1, bucket);
    st.bind(2, name);
    return st.step() == SQLITE_ROW;
}

// Each removed object's file goes, unless an upload since holds the name again.
void finishRemovals(Database& db, const QString& bucketDir)
{
    // The inner block ends the SELECT before the loop starts deleting from the same table.
    QList<std::pair<QString, QString>> removals;
    {
        Statement st =
            db.prepareTransient(u"SELECT bucket_id, name FROM storage_pending_removals"_s);
        while (st.step() == SQLITE_ROW)
            removals.append({st.text(0), st.text(1)});
    }
    for (const auto& [bucket, name] : std::as_const(removals)) {
        // A row under this name means the file belongs to a live object, so only the entry goes.
        // If the file cannot be removed, the entry stays for the next start.
        if (rowExists(db, bucket, name) || removeObjectFile(bucketDir, name))
            clearRemovals(db, bucket, {name});
    }
}

} // namespace

void finishInterrupted(Database& db, const QString& dataDir, const QString& bucketDir)
{
    // Without the journal tables nothing can tell which staged files matter, so no file is
    // touched.
    if (!createJournal(db))
        return;
    // Every change below commits, synced, before a file it speaks for is moved or removed.
    const SyncedCommits synced(db);
    // Runs before the uploads are settled, while a row committed by a pending upload still shows
    // that its name is in use.
    finishRemovals(db, bucketDir);
    QSet<QString> kept;
    const QDir staging(stagingDirectory(dataDir));
    for (const PendingUpload& upload : pendingUploads(db)) {
        // A missing staged file may mean that the rename happened and the server died before
        // clearing the entry, so the object's own file has to be examined.
        if (!QFileInfo::exists(staging.filePath(upload.staged))) {
            settleUnstaged(db, bucketDir, upload); // on failure, tried again at the next start
            continue;
        }
        const QString path = filePathFor(bucketDir, upload.name);
        // Starts as a failure, so an empty path, folders that cannot be made or a directory in the
        // way all lead to the undo below.
        Failure moved = Failure::Name;
        if (!path.isEmpty() && makeFolders(QFileInfo(path).absolutePath()) == Failure::None
            && !QFileInfo(path).isDir())
            moved = moveIntoPlace(dataDir, upload.staged, path);
        // The entry goes only after the rename. A crash between the two leaves an entry without a
        // staged file, which settleUnstaged resolves at the next start.
        if (moved == Failure::None)
            clearPending(db, upload.staged);
        else if (!undoPending(db, upload))
            kept << upload.staged; // tried again at the next start
    }
    // Also sweeps up the staged files of uploads just undone. A file whose undo failed is kept,
    // because its entry still names it and the next start can try the move again.
    for (const QString& file : staging.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!kept.contains(file))
            discard(dataDir, file);
    }
    // Comes last, so that empty folders made above for a move that then failed are cleared as
    // well.
    clearScratchFiles(bucketDir);
}

} // namespace StorageFiles
