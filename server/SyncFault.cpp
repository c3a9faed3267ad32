/*
 * Puts a thin SQLite file layer in front of the default one, so that log syncs and file growth can
 * be made to fail on demand. installIfAsked() registers a copy of the real layer whose open is
 * openFile(), which notes the kind of each file and attaches the forwarding method table. Calls
 * then pass to the real file, except where syncFile() has failures pending or writeFile() finds
 * the disk full. The pending count and the flag file are consulted at the time of each call, so a
 * fault can begin or end while the database is open.
 */
#include "SyncFault.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace SyncFault {

namespace {

int g_failingSyncs = 0; // log syncs still to fail
int g_syncsPerFault = 1;
QByteArray g_fullFlag; // while this file exists, the disk is full
// Null until installed, which also keeps a second installIfAsked() from wrapping the wrapper.
sqlite3_vfs* g_real = nullptr;
// SQLite keeps a pointer to this after registration, so it needs static lifetime.
sqlite3_vfs g_vfs;

// Our file in front of the real one, which is laid out right after it.
struct FaultFile
{
    // Must stay the first member: SQLite passes a sqlite3_file* that is cast back to FaultFile*.
    sqlite3_file base;
    sqlite3_file* real;
    bool isLog;
    bool isTemp; // one of SQLite's temporary files
};

// What the flag file says is full: nothing (no file), "temp" for the temporary folder alone,
// "objects" for the storage's object files alone, anything else for every file.
enum class Full
{
    None,
    Temp,
    Objects,
    All
};

// Reads at most 7 bytes and compares them exactly. "temp" with a newline is 5 bytes and so means
// All, as does an empty file.
Full fullness()
{
    if (g_fullFlag.isEmpty())
        return Full::None;
    std::FILE* flag = std::fopen(g_fullFlag.constData(), "rb");
    if (!flag)
        return Full::None;
    // Zeroed and one byte longer than the read, so strcmp() finds a terminator.
    char text[8] = {};
    const size_t read = std::fread(text, 1, 7, flag);
    std::fclose(flag);
    if (read == 4 && std::strcmp(text, "temp") == 0)
        return Full::Temp;
    if (read == 7 && std::strcmp(text, "objects") == 0)
        return Full::Objects;
    return Full::All;
}

// Objects leaves SQLite's own files writable; only objectDiskFull() reacts to it.
bool diskFull(const FaultFile* file)
{
    const Full full = fullness();
    return full == Full::All || (full == Full::Temp && file->isTemp);
}

sqlite3_file* real(sqlite3_file* f)
{
    return reinterpret_cast<FaultFile*>(f)->real;
}

int closeFile(sqlite3_file* f)
{
    return real(f)->pMethods->xClose(real(f));
}

int readFile(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), out, amount, offset);
}

int writeFile(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset)
{
    // A full disk still takes writes over what a file already holds.
    sqlite3_int64 size = 0;
    // With a 4096-byte file, writing 4096 bytes at offset 0 passes, but at offset 4096 the end
    // would be 8192 and the write fails. If the size cannot be read, the write goes ahead.
    if (diskFull(reinterpret_cast<FaultFile*>(f))
        && real(f)->pMethods->xFileSize(real(f), &size) == SQLITE_OK && offset + amount > size)
        return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), in, amount, offset);
}

int truncateFile(sqlite3_file* f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}

int syncFile(sqlite3_file* f, int flags)
{
    // Each failure uses up one of the pending count and skips the real sync. Other files' syncs
    // neither fail nor count.
    if (reinterpret_cast<FaultFile*>(f)->isLog && g_failingSyncs > 0) {
        --g_failingSyncs;
        return SQLITE_IOERR_FSYNC;
    }
    return real(f)->pMethods->xSync(real(f), flags);
}

int fileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}

int lock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}

int unlock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}

int checkReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}

int fileControl(sqlite3_file* f, int op, void* arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}

int sectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}

int deviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}

int shmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}

void shmBarrier(sqlite3_file* f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}

int shmUnmap(sqlite3_file* f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}

int fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}

int unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

// The entries are positional and must follow the order of sqlite3_io_methods. Version 3 promises
// the shared-memory and fetch calls, so the real file's methods have to provide them too.
const sqlite3_io_methods g_methods = {3,
                                      closeFile,
                                      readFile,
                                      writeFile,
                                      truncateFile,
                                      syncFile,
                                      fileSize,
                                      lock,
                                      unlock,
                                      checkReservedLock,
                                      fileControl,
                                      sectorSize,
                                      deviceCharacteristics,
                                      shmMap,
                                      shmLock,
                                      shmBarrier,
                                      shmUnmap,
                                      fetch,
                                      unfetch};

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<FaultFile*>(f);
    // The room behind our struct exists because installIfAsked() adds the real szOsFile to ours.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->isLog = (flags & SQLITE_OPEN_WAL) != 0;
    file->isTemp = (flags
                    & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL
                       | SQLITE_OPEN_TRANSIENT_DB))
                   != 0;
    // The real open gets its own VFS, not the wrapper that SQLite passed in.
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    // SQLite closes a file whose methods are set, even when its open failed.
    file->base.pMethods = file->real->pMethods ? &g_methods : nullptr;
    return rc;
}

} // namespace

void installIfAsked()
{
    g_fullFlag = qgetenv("WORKLOOM_TEST_FULL_DISK_FLAG");
    bool counted = false;
    const int syncs = qEnvironmentVariableIntValue("WORKLOOM_TEST_STORAGE_FAILED_SYNCS", &counted);
    // Unset, unreadable, zero or negative values all come out as 1.
    g_syncsPerFault = counted ? std::max(1, syncs) : 1;
    if ((qEnvironmentVariableIsEmpty("WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT") && g_fullFlag.isEmpty())
        || g_real)
        return;
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real)
        return;
    // Copying keeps the real entries for everything but open, such as deleting files, along with
    // the pAppData they may rely on.
    g_vfs = *g_real;
    // Capped at 3, the newest layout this wrapper accounts for.
    g_vfs.iVersion = std::min(g_real->iVersion, 3);
    g_vfs.szOsFile = int(sizeof(FaultFile)) + g_real->szOsFile;
    g_vfs.zName = "workloom-sync-fault";
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = openFile;
    // The 1 makes it the default for connections opened from now on; those already open keep their
    // old layer.
    sqlite3_vfs_register(&g_vfs, 1);
}

bool objectDiskFull()
{
    const Full full = fullness();
    return full == Full::All || full == Full::Objects;
}

// Sets the count rather than adding to it, so two calls in a row do not double the failures.
void failNextLogSync()
{
    g_failingSyncs = g_syncsPerFault;
}

} // namespace SyncFault
