#include "models/StoreFile.h"

#include "models/JsonView.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace StoreFiles {

int usableThreads()
{
    // Asked once: a process pinned to a few CPUs would otherwise split a load into more
    // threads than it can run at once.
    static const int threads = std::max(1, QThread::idealThreadCount());
    return threads;
}

QString sibling(const QString& path, QStringView suffix)
{
    QString base = path;
    if (base.endsWith(u".json"_s))
        base.chop(5);
    return base + u'.' + suffix + u".json"_s;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    return writeAtomically(path, bytes, {}, error);
}

bool writeAtomically(const QString& path, const QByteArray& bytes,
                     const std::vector<QByteArray>& more, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The temporary file becomes the store file: make it owner-only before it holds anything.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        if (error)
            *error = u"Could not restrict the file's permissions"_s;
        file.cancelWriting();
        return false;
    }
    bool written = file.write(bytes) == bytes.size();
    for (auto piece = more.begin(); written && piece != more.end(); ++piece)
        written = file.write(*piece) == piece->size();
    if (!written || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

namespace {

// Reads the whole file into bytes, with spare room after the end so that the JSON parser can
// read the bytes in place. Reuses the capacity bytes already has.
bool readInto(const QString& path, QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    bytes.resize(0);
    bytes.reserve(size + Json::parsePadding);
    bytes.resize(size);
    Json::preferHugePages(bytes.data(), bytes.size());
    const qint64 got = size > 0 ? file.read(bytes.data(), size) : 0;
    bytes.resize(std::max<qint64>(got, 0));
    if (got >= 0 && !file.atEnd())
        bytes.append(file.readAll()); // the file grew meanwhile
    if (got < 0 || file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> read(const QString& path, QString* error)
{
    QByteArray bytes;
    if (!readInto(path, bytes, error))
        return std::nullopt;
    return bytes;
}

std::optional<QString> keepCorrupted(const QString& mainPath, const QByteArray& bytes)
{
    // Each distinct damaged file gets its own copy; a file that stays damaged across
    // launches is kept once.
    for (int n = 1; n <= 1000; ++n) {
        const QString copy =
            sibling(mainPath, n == 1 ? u"corrupted"_s : u"corrupted-"_s + QString::number(n));
        if (!QFile::exists(copy))
            return writeAtomically(copy, bytes) ? std::optional<QString>(copy) : std::nullopt;
        const std::optional<QByteArray> existing = read(copy);
        if (existing && *existing == bytes)
            return copy;
    }
    return std::nullopt;
}

namespace {

void keepUnreadable(const QString& mainPath, const QByteArray* bytes)
{
    if (bytes) {
        keepCorrupted(mainPath, *bytes);
        return;
    }
    // The bytes could not be read; a plain copy is the best that can be tried.
    const QString copy = sibling(mainPath, u"corrupted"_s);
    if (!QFile::exists(copy))
        QFile::copy(mainPath, copy);
}

// The backup, if it is there and decodes, is written back as the main file.
bool restoreFromBackup(const QString& mainPath, const QString& backupPath, const Decoder& decode)
{
    if (!QFile::exists(backupPath))
        return false;
    const std::optional<QByteArray> bytes = read(backupPath);
    if (!bytes)
        return false;
    if (decode(*bytes, Json::TextEnd::asAllocated)) {
        keepCorrupted(mainPath, *bytes);
        return false;
    }
    writeAtomically(mainPath, *bytes);
    return true;
}

// The thread's kept text, lent to one load at a time (a load while it is lent reads into
// fresh memory): the store files read one after another at start-up, and a store read again,
// fill pages already faulted in instead of fresh ones, as the parser's own buffers do.
class KeptText
{
public:
    KeptText()
    {
        Held& held = this->held();
        m_borrowed = !held.inUse;
        if (m_borrowed)
            held.inUse = true;
    }
    ~KeptText()
    {
        if (!m_borrowed)
            return;
        Held& held = this->held();
        held.inUse = false;
        if (held.bytes.capacity() > keptTextLimit + Json::parsePadding)
            held.bytes = QByteArray();
    }
    KeptText(const KeptText&) = delete;
    KeptText& operator=(const KeptText&) = delete;

    QByteArray& bytes() { return m_borrowed ? held().bytes : m_own; }

private:
    struct Held
    {
        QByteArray bytes;
        bool inUse = false;
    };
    static Held& held()
    {
        thread_local Held kept;
        return kept;
    }

    QByteArray m_own;
    bool m_borrowed = false;
};

// Decodes the file from a read-only mapping, parsed in place where its last page has
// room for the parse's padding. False when it is not mapped or does not decode; the caller
// then reads it as usual. Store files are replaced by renaming, never rewritten in place, so
// the mapped pages stay as they were while the decode runs.
bool decodeMapped(const QString& path, const Decoder& decode)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    static const qint64 page = std::max<long>(::sysconf(_SC_PAGESIZE), 4096);
    const qint64 spare = size % page == 0 ? 0 : page - size % page;
    if (size <= keptTextLimit || spare < Json::parsePadding)
        return false;
    uchar* mapped = file.map(0, size);
    if (!mapped)
        return false;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
    const bool decoded = !decode(bytes, Json::TextEnd::readablePadding);
    file.unmap(mapped);
    return decoded;
}

void logLoadError(const StoreFileOptions& options, const QString& error)
{
    if (!options.logName.isEmpty())
        qWarning().noquote() << options.logName + u" load error: "_s + error;
}

} // namespace

LoadOutcome load(const StoreFileOptions& options, const Decoder& decode)
{
    const QString mainPath = QDir(options.directory).filePath(options.fileName);
    const QString backupPath = sibling(mainPath, u"backup"_s);
    const bool robust = options.variant == StoreFileVariant::robust;

    if (!QFile::exists(mainPath)) {
        if (robust && restoreFromBackup(mainPath, backupPath, decode))
            return LoadOutcome::loadedFromBackup;
        return LoadOutcome::missing;
    }

    if (decodeMapped(mainPath, decode)) {
        if (robust && QFile::exists(backupPath))
            QFile::remove(backupPath);
        return LoadOutcome::loaded;
    }

    // Read into memory: a file of the kept text's size, one that cannot be mapped, or one that
    // did not decode, which is kept aside from these bytes.
    QString error;
    KeptText text;
    QByteArray& bytes = text.bytes();
    const bool wasRead = readInto(mainPath, bytes, &error);
    if (wasRead) {
        const std::optional<QString> decodeError = decode(bytes, Json::TextEnd::asAllocated);
        if (!decodeError) {
            if (robust && QFile::exists(backupPath))
                QFile::remove(backupPath);
            return LoadOutcome::loaded;
        }
        error = *decodeError;
    }
    // Kept before anything (the backup, the empty list) can write over it.
    keepUnreadable(mainPath, wasRead ? &bytes : nullptr);
    logLoadError(options, error);
    if (robust && restoreFromBackup(mainPath, backupPath, decode))
        return LoadOutcome::loadedFromBackup;
    return LoadOutcome::unreadable;
}

} // namespace StoreFiles

StoreFileWriter::StoreFileWriter(StoreFileOptions options)
    : m_options(std::move(options))
    , m_mainPath(QDir(m_options.directory).filePath(m_options.fileName))
    , m_backupPath(StoreFiles::sibling(m_mainPath, u"backup"_s))
{}

StoreFileWriter::~StoreFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void StoreFileWriter::submit(Encoder encoder)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_pending)
            m_discarded.push_back(std::move(*m_pending));
        m_pending = std::move(encoder);
        // The worker starts with the first save: a store that only loads never needs it.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

bool StoreFileWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_pending && !m_busy; });
    return m_lastWritten;
}

namespace {

// How much further the writer stands back than the thread that made it: a save of years of
// records shares a busy processor with the window, which must paint the next frame first.
constexpr int kWriterNiceness = 10;

// Lowers the calling thread's scheduling priority (on Linux each thread has its own).
void standBack()
{
#if defined(Q_OS_LINUX)
    const auto self = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, self, std::min(now + kWriterNiceness, 19));
#endif
}

} // namespace

void StoreFileWriter::run()
{
    standBack();
    for (;;) {
        Encoder job;
        std::vector<Encoder> discarded;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_pending || m_stopping; });
            if (!m_pending)
                return; // stopping with nothing left to write
            job = std::move(*m_pending);
            m_pending.reset();
            discarded.swap(m_discarded);
            m_busy = true;
        }
        discarded.clear();
        const bool written = write(job);
        job = nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
            m_lastWritten = written;
        }
        m_idle.notify_all();
    }
}

bool StoreFileWriter::write(const Encoder& encoder)
{
    const bool printing = !m_options.logName.isEmpty();
    QString error;
    m_bytes.resize(0);
    for (QByteArray& piece : m_more)
        piece.resize(0);
    const bool encoded = encoder(m_bytes, m_more, &error);
    const bool written = writeEncoded(encoded, error, printing);
    // Kept for the next write, unless far larger than this one needed.
    const auto trim = [](QByteArray& text) {
        if (text.capacity() > 2 * text.size() + (qsizetype(1) << 20))
            text = QByteArray();
    };
    trim(m_bytes);
    for (QByteArray& piece : m_more)
        trim(piece);
    return written;
}

bool StoreFileWriter::writeEncoded(bool encoded, QString& error, bool printing)
{
    if (!encoded) {
        if (printing)
            qWarning().noquote() << m_options.logName + u" save error: "_s + error;
        return false;
    }
    if (m_options.availableSpace) {
        const std::optional<qint64> space = m_options.availableSpace();
        qsizetype size = m_bytes.size();
        for (const QByteArray& piece : m_more)
            size += piece.size();
        if (space && size + StoreFiles::freeSpaceMargin >= *space) {
            if (!m_skippingForSpace && m_options.writesSkippedForSpace)
                m_options.writesSkippedForSpace();
            m_skippingForSpace = true;
            return false;
        }
    }
    if (StoreFiles::writeAtomically(m_mainPath, m_bytes, m_more, &error)) {
        m_skippingForSpace = false;
        return true;
    }
    if (m_options.variant == StoreFileVariant::robust)
        StoreFiles::writeAtomically(m_backupPath, m_bytes, m_more);
    else if (printing)
        qWarning().noquote() << m_options.logName + u" save error: "_s + error;
    return false;
}
