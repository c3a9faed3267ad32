#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Json {
enum class TextEnd;
}

// How a store keeps its JSON file in the Documents folder.
enum class StoreFileVariant
{
    // Main file plus a backup written when the main write fails; a damaged main file is
    // replaced from the backup.
    robust,
    // One file; failures leave the store empty.
    simple,
};

struct StoreFileOptions
{
    QString directory;
    // "clients.json"
    QString fileName;
    StoreFileVariant variant = StoreFileVariant::robust;
    // With no file at all, the load gives an empty list (which the store writes as "[]").
    // Otherwise the store starts empty and writes nothing until its first change.
    bool emptyWhenMissing = true;
    // Non-empty: the printing form, "<logName> save error: ..." and "... load error: ...".
    QString logName;
    // Free bytes on the Documents volume, or nothing when unknown; when set, a write is
    // skipped while the encoded size plus the margin reaches the free space.
    std::function<std::optional<qint64>()> availableSpace;
    // Called on the writer's thread when a write is first skipped for want of space, and
    // again after a later write has gone through.
    std::function<void()> writesSkippedForSpace = {};
};

// File work shared by every store file: the paths of the copies, atomic owner-only writes,
// and keeping a file that failed to load.
namespace StoreFiles {

inline constexpr qint64 freeSpaceMargin = 100'000'000;

// A load reads a file up to this size into a buffer its thread keeps for the next load; a
// larger one is mapped.
inline constexpr qint64 keptTextLimit = qint64(16) << 20;

// "clients.json" with `suffix` "backup" gives "clients.backup.json".
QString sibling(const QString& path, QStringView suffix);

// The CPUs this process may run on (its affinity, not every CPU of the machine), at least
// one: what large loads and saves split their work across.
int usableThreads();

// QSaveFile, owner read/write only. False on any failure; the old file is then untouched.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// As above, the file being bytes and then each of more in order.
bool writeAtomically(const QString& path, const QByteArray& bytes,
                     const std::vector<QByteArray>& more, QString* error = nullptr);

// Reads the whole file, or nothing when it cannot be opened or read.
std::optional<QByteArray> read(const QString& path, QString* error = nullptr);

// Keeps the bytes of a file that failed to load as "<name>.corrupted.json", or
// "<name>.corrupted-2.json" and so on when an earlier copy with other bytes is there.
// An identical earlier copy is reused. Returns the path of the copy, or nothing.
std::optional<QString> keepCorrupted(const QString& mainPath, const QByteArray& bytes);

enum class LoadOutcome
{
    loaded,
    loadedFromBackup,
    missing,
    unreadable,
};

// Decodes the bytes and keeps the records; an error message when they do not decode. With
// readablePadding, the bytes lie over the mapped file and may be parsed in place.
using Decoder = std::function<std::optional<QString>(const QByteArray& bytes, Json::TextEnd end)>;

// Reads the store file by its variant. A file that fails to load is kept aside before
// anything can write over it; the robust variant falls back to its backup. A file is read
// into a buffer the thread keeps for its next load, so that loads one after another reuse
// pages already faulted in; a file too large to keep is decoded straight from its pages in
// the file cache, mapped for the call: reading it into fresh memory first costs a page fault
// for every 4 KB of it.
LoadOutcome load(const StoreFileOptions& options, const Decoder& decode);

} // namespace StoreFiles

// One worker thread per store file: writes snapshots in order, and when several queue up
// only the latest is written, so the file always ends up holding the newest state.
class StoreFileWriter
{
public:
    // Encodes the snapshot it holds into bytes, and the rest of the file, when it comes in
    // slices, into more (the file is bytes then each of more, written without joining them);
    // false means encoding failed and nothing is written. Both come holding the last write's
    // texts, emptied but keeping their capacity, so saving a large file again does not fault
    // in fresh memory for all of it.
    using Encoder =
        std::function<bool(QByteArray& bytes, std::vector<QByteArray>& more, QString* error)>;

    explicit StoreFileWriter(StoreFileOptions options);
    ~StoreFileWriter();
    StoreFileWriter(const StoreFileWriter&) = delete;
    StoreFileWriter& operator=(const StoreFileWriter&) = delete;

    void submit(Encoder encoder);
    // Blocks until every submitted snapshot is on disk (or has failed). False when the last
    // one was not written to the main file (encoding failed, no room, the write failed).
    bool flush();

    QString mainPath() const { return m_mainPath; }
    const StoreFileOptions& options() const { return m_options; }

private:
    void run();
    bool write(const Encoder& encoder);
    bool writeEncoded(bool encoded, QString& error, bool printing);

    const StoreFileOptions m_options;
    const QString m_mainPath;
    const QString m_backupPath;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Encoder> m_pending;
    // Replaced snapshots are released on the worker, not on the caller's thread.
    std::vector<Encoder> m_discarded;
    // The writer thread's own: writes are being skipped for want of space.
    bool m_skippingForSpace = false;
    // The writer thread's own: the encoded text, reused from one write to the next.
    QByteArray m_bytes;
    std::vector<QByteArray> m_more;
    bool m_busy = false;
    bool m_lastWritten = true;
    bool m_stopping = false;
    std::thread m_thread;
};
