/*
 * Turns a fatal signal into a small text file and, in a later run, that file into a JSON report.
 * install() fills process-wide buffers with the marker path and a ready-made header, prunes old
 * files and only then sets the handler, which depends on those buffers. writeMarker puts the
 * signal, the time and the stack frames after the header. pastDiagnosticPayloads reads the folder
 * back through payloadFromMarker, so the writer and that parser must agree on the first line, the
 * key words and the frames coming last.
 */
#include "shell/CrashDiagnostics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSysInfo>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int maxMarkers = 20;
constexpr qint64 maxMarkerAgeSeconds = 30LL * 24 * 3600;
constexpr QLatin1StringView magic{"workloom-crash-marker 1"};

// Everything the handler touches is prepared before any signal can arrive: it only formats
// integers, writes and closes (async-signal-safe calls).
char g_markerPath[4096] = {};
char g_header[1024] = {};
std::size_t g_headerLength = 0;
bool g_installed = false;
std::array<char, 64 * 1024> g_altStack{};

const std::array<int, 5> fatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void writeAll(int fd, const char* data, std::size_t length)
{
    // write() may take only part of the data, so the loop moves on by what was taken. An
    // interrupted call is retried; any other failure drops the rest.
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Fills the buffer from its end, since the digits come out lowest first, and writes the used tail.
// For -42 the '2' lands at index 31, the '4' at 30 and the '-' at 29, so 3 bytes go out.
void writeNumber(int fd, long long value)
{
    char buffer[32];
    int pos = sizeof buffer;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic stays defined for the smallest long long, where -value would
    // overflow.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    // The body runs once even for 0, which gives "0"; stopping at position 1 keeps a place for the
    // sign.
    do {
        buffer[--pos] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && pos > 1);
    if (negative)
        buffer[--pos] = '-';
    writeAll(fd, buffer + pos, sizeof buffer - static_cast<std::size_t>(pos));
}

void writeMarker(int signalNumber)
{
    // An empty path means that no marker path has been prepared, so nothing is written.
    if (g_markerPath[0] == 0)
        return;
    const int fd = ::open(g_markerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, g_header, g_headerLength);
    writeAll(fd, "signal ", 7);
    writeNumber(fd, signalNumber);
    writeAll(fd, "\ntime ", 6);
    writeNumber(fd, static_cast<long long>(::time(nullptr)));
    // The frames must stay last: the parser takes each non-empty line after this heading as a
    // frame, whatever it says.
    writeAll(fd, "\nframes\n", 8);
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

extern "C" void onFatalSignal(int signalNumber)
{
    writeMarker(signalNumber);
    // The handler was reset to the default one on entry: die as the signal asks.
    ::raise(signalNumber);
}

// A number outside the handled signals keeps its digits, so 99 gives "SIG99".
QString signalName(int number)
{
    switch (number) {
    case SIGSEGV:
        return u"SIGSEGV"_s;
    case SIGBUS:
        return u"SIGBUS"_s;
    case SIGILL:
        return u"SIGILL"_s;
    case SIGFPE:
        return u"SIGFPE"_s;
    case SIGABRT:
        return u"SIGABRT"_s;
    default:
        return u"SIG"_s + QString::number(number);
    }
}

// Gives UTC with a trailing Z: 86400 becomes 1970-01-02T00:00:00Z.
QString isoTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

} // namespace

CrashDiagnostics::CrashDiagnostics(QString folder, QString appVersion, QString osVersion)
    : m_folder(std::move(folder))
    , m_appVersion(std::move(appVersion))
    , m_osVersion(std::move(osVersion))
{
    QDir().mkpath(m_folder);
    // Only the owner may list or enter the folder; the markers themselves are created with mode
    // 0600.
    QFile::setPermissions(m_folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

CrashDiagnostics::~CrashDiagnostics() = default;

QString CrashDiagnostics::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(u"Diagnostics"_s);
}

// Fills the global buffers the handler reads, so it has to finish before a handler is installed.
// The process id in the name keeps apart processes that prepare in the same second; two calls by
// one process within a second give the same name, and the later marker then replaces the earlier.
void CrashDiagnostics::prepareMarkerPath()
{
    const QString name = u"crash-"_s + QString::number(QDateTime::currentSecsSinceEpoch()) + u'-'
                         + QString::number(QCoreApplication::applicationPid()) + u".marker"_s;
    const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(name));
    // Using >= leaves a byte for the terminating zero. A path that is too long leaves the buffer
    // as it was, which is empty on the first call, and writeMarker then does nothing.
    if (std::size_t(path.size()) >= sizeof g_markerPath)
        return;
    std::memcpy(g_markerPath, path.constData(), std::size_t(path.size()));
    g_markerPath[path.size()] = 0;

    // Single-line values only: a newline would break the marker's line structure.
    auto line = [](const QString& value) {
        QString v = value;
        v.replace(u'\n', u' ').replace(u'\r', u' ');
        return v.left(200);
    };
    const QByteArray header =
        (magic + u"\nversion "_s + line(m_appVersion) + u"\nos "_s + line(m_osVersion) + u"\npid "_s
         + QString::number(QCoreApplication::applicationPid()) + u'\n')
            .toUtf8();
    if (std::size_t(header.size()) >= sizeof g_header)
        return;
    std::memcpy(g_header, header.constData(), std::size_t(header.size()));
    g_headerLength = std::size_t(header.size());
}

void CrashDiagnostics::install()
{
    // The flag belongs to the process, not the object: install() on a second CrashDiagnostics does
    // nothing either, and the handler keeps the path already prepared.
    if (g_installed)
        return;
    g_installed = true;
    prepareMarkerPath();
    prune();
    // backtrace() loads its unwinder on first use; do that now, not inside the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    // After a stack overflow the normal stack has no room left for a handler, so it gets 64 KiB of
    // its own. This setting applies only to the thread that calls install().
    stack_t stack{};
    stack.ss_sp = g_altStack.data();
    stack.ss_size = g_altStack.size();
    ::sigaltstack(&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESETHAND a second fault of the same kind inside the handler ends the process
    // instead of entering the handler again. SA_ONSTACK selects the stack set above.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int number : fatalSignals)
        ::sigaction(number, &action, nullptr);
}

void CrashDiagnostics::writeMarkerForTesting(int signalNumber)
{
    prepareMarkerPath();
    writeMarker(signalNumber);
}

void CrashDiagnostics::add(Subscriber subscriber)
{
    // Markers appear only when a process dies, so nothing new arrives during a run; the
    // subscriber is kept for the interface's sake.
    m_subscribers.append(std::move(subscriber));
}

void CrashDiagnostics::prune() const
{
    QDir dir(m_folder);
    const QFileInfoList markers = dir.entryInfoList({u"crash-*.marker"_s}, QDir::Files, QDir::Time);
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-maxMarkerAgeSeconds);
    for (qsizetype i = 0; i < markers.size(); ++i) {
        // QDir::Time lists the newest first, so the index alone finds the surplus: of 23 files,
        // those at 20, 21 and 22 go whatever their age.
        if (i >= maxMarkers || markers.at(i).lastModified() < oldest)
            QFile::remove(markers.at(i).filePath());
    }
}

QList<DiagnosticPayload> CrashDiagnostics::pastDiagnosticPayloads() const
{
    QList<DiagnosticPayload> payloads;
    QDir dir(m_folder);
    // The seconds since 1970 come first in the name, so sorting by name puts the oldest marker
    // first as long as the digit count is the same.
    const QFileInfoList markers = dir.entryInfoList({u"crash-*.marker"_s}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : markers) {
        // The 1 MiB limit bounds what readAll() brings into memory, and skipping links keeps the
        // reading to files that lie in the folder itself.
        if (info.size() > 1024 * 1024 || info.isSymLink())
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (std::optional<DiagnosticPayload> payload = payloadFromMarker(file.readAll()))
            payloads.append(std::move(*payload));
    }
    return payloads;
}

// Needs the exact first line, a signal and a time. A marker cut off before its time line gives no
// report, while one cut off among the frames still gives a report with the frames it has.
std::optional<DiagnosticPayload> CrashDiagnostics::payloadFromMarker(const QByteArray& marker)
{
    const QList<QByteArray> lines = marker.split('\n');
    if (lines.isEmpty() || lines.first() != QByteArray(magic.data(), magic.size()))
        return std::nullopt;
    QString version;
    QString os;
    std::optional<int> signalNumber;
    std::optional<qint64> time;
    qint64 pid = 0;
    QJsonArray frames;
    bool inFrames = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        if (inFrames) {
            // The newline that ends the file makes split() yield an empty last line, which is not
            // a frame.
            if (!line.isEmpty())
                frames.append(QJsonObject{{u"symbol"_s, line}});
            continue;
        }
        // Only the first space splits, so "os macOS 14" gives the key "os" and the value "macOS
        // 14". Unknown keys are ignored.
        const qsizetype space = line.indexOf(u' ');
        const QString key = space < 0 ? line : line.left(space);
        const QString value = space < 0 ? QString() : line.mid(space + 1);
        bool ok = false;
        if (key == u"version")
            version = value;
        else if (key == u"os")
            os = value;
        else if (key == u"pid")
            pid = value.toLongLong();
        else if (key == u"signal") {
            const int n = value.toInt(&ok);
            if (ok)
                signalNumber = n;
        } else if (key == u"time") {
            const qint64 t = value.toLongLong(&ok);
            if (ok)
                time = t;
        } else if (key == u"frames")
            inFrames = true;
    }
    if (!signalNumber || !time)
        return std::nullopt;

    // The architecture is that of the process reading the marker, as the marker does not hold one.
    const QJsonObject meta{{u"signal"_s, *signalNumber},
                           {u"exceptionType"_s, signalName(*signalNumber)},
                           {u"appVersion"_s, version},
                           {u"osVersion"_s, os},
                           {u"pid"_s, pid},
                           {u"platformArchitecture"_s, QSysInfo::currentCpuArchitecture()}};
    const QJsonObject stackTree{
        {u"callStacks"_s, QJsonArray{QJsonObject{{u"threadAttributed"_s, true},
                                                 {u"callStackRootFrames"_s, frames}}}}};
    const QJsonObject crash{{u"diagnosticMetaData"_s, meta}, {u"callStackTree"_s, stackTree}};
    // A marker records a single moment, so the period begins and ends at the same time.
    const QJsonObject root{{u"crashDiagnostics"_s, QJsonArray{crash}},
                           {u"timeStampBegin"_s, isoTime(*time)},
                           {u"timeStampEnd"_s, isoTime(*time)}};

    DiagnosticPayload payload;
    payload.jsonRepresentation = QJsonDocument(root).toJson(QJsonDocument::Compact);
    payload.timeStampBegin = double(*time);
    payload.crashDiagnostics = 1;
    return payload;
}
