#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// The bucket's files on disk. An upload writes its bytes to the staging folder first, commits
// its row together with a pending entry naming the staged file, then renames the file into
// place; a delete commits the row's removal together with an entry naming the object, then
// removes the file. A server that dies at any step finishes or undoes the change when it starts
// again, so an object's file and its row always agree.
namespace StorageFiles {

// Where an object's bytes live, relative to the bucket directory.
QString heldName(const QString& name);
bool isInside(const QString& path, const QString& root);
// The object's file, or empty when it would fall outside the bucket directory.
QString filePathFor(const QString& bucketDir, const QString& name);

// The row values an upload replaces, to put back when its file cannot follow.
struct ObjectRow
{
    QString mimetype;
    qint64 size = 0;
    QString etag;
    QString cacheControl;
    QString updatedAt;
};

struct PendingUpload
{
    QString staged; // file name in the staging folder
    QString bucket;
    QString name;
    std::optional<ObjectRow> previous; // none for a new object
};

enum class Failure
{
    None,
    Name,    // the file system cannot hold a file of that name there
    Full,    // the disk has no room for it
    Internal // the disk or the bucket directory failed us
};

QString stagingDirectory(const QString& dataDir);
// The folder of the owner an object's file sits under.
QString ownerFolder(const QString& bucketDir, const QString& name);
// Makes `folder` and the folders above it that are missing, each synced into its parent, so a
// file renamed into them keeps its way there after a power cut. Name: a file is in the way.
Failure makeFolders(const QString& folder);
// Writes the bytes in full under a fresh name in the staging folder, the file and its name both
// synced; empty on failure, and why in *failure.
QString stage(const QString& dataDir, QByteArrayView bytes, Failure* failure);
// Renames the staged file onto `path` and syncs the folder, so the rename outlives a crash.
Failure moveIntoPlace(const QString& dataDir, const QString& staged, const QString& path);
// Removes the folders above `path` that are empty, up to (not including) `ownerFolder`.
void pruneEmptyFolders(const QString& ownerFolder, const QString& path);
// Removes an object's file, synced, and the folders it leaves empty; false while the file is
// still there.
bool removeObjectFile(const QString& bucketDir, const QString& name);
// Removes the scratch files an older writer left beside objects, and the folders below the
// owners' own that hold nothing.
void clearScratchFiles(const QString& bucketDir);

// The pending entries live in the database, beside the rows they belong to; an upload or a
// delete records its entry in its own transaction.
bool recordPending(Database& db, const PendingUpload& upload);
void clearPending(Database& db, const QString& staged);
// Puts the previous row back (or removes the new one) and drops the entry, in one transaction.
bool undoPending(Database& db, const PendingUpload& upload);
// A delete's entry: the object's file is to go, at the next start should the server die first.
bool recordRemoval(Database& db, const QString& bucket, const QString& name);
bool clearRemovals(Database& db, const QString& bucket, const QStringList& names);
// At start: each pending upload's file goes into place, or its row goes back; each removed
// object's file goes; whatever else is staged belongs to an upload whose row never committed.
// A row never outlives its bytes. Then the scratch files an older writer left beside objects
// go, with the folders they kept.
void finishInterrupted(Database& db, const QString& dataDir, const QString& bucketDir);

// Removes a staged file that no entry will move.
void discard(const QString& dataDir, const QString& staged);

// Commits in its scope reach the disk before they return (the database otherwise syncs its
// log only at checkpoints): a rename that follows a commit must not outlive it.
class SyncedCommits final
{
public:
    explicit SyncedCommits(Database& db);
    ~SyncedCommits();
    SyncedCommits(const SyncedCommits&) = delete;
    SyncedCommits& operator=(const SyncedCommits&) = delete;

private:
    Database& m_db;
};

// Tests make the server exit at once, or the database's next sync of its log fail, at a named
// step of an upload or a delete.
void testStep(const char* step);

} // namespace StorageFiles
