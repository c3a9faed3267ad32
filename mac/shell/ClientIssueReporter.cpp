/*
 * Sends diagnostic payloads to the server as rows, at most one at a time for each fingerprint.
 * Past and live payloads meet in submit, which summarises a payload, derives its fingerprint,
 * claims it, inserts a redacted row and then settles the claim. The lock guards the started flag,
 * the set of fingerprints in flight and the remembered list in the preferences, and is not held
 * across a wait. Only accepted reports are remembered, so a failed one can be sent when its
 * payload comes again.
 */
#include "shell/ClientIssueReporter.h"

#include "backend/SupabaseManager.h"
#include "models/Graphemes.h"
#include "models/JsonCoding.h"
#include "models/Preferences.h"
#include "models/TaskJoin.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// The first `count` user-perceived characters.
QString leftGraphemes(const QString& text, int count)
{
    return Graphemes::left(text, count);
}

// Compiled once on first use, skipping a pattern that is not valid. The quoted JSON form needs its
// own pattern because the looser token pattern expects the colon or equals sign right after the
// name, without a closing quote between.
const QList<QRegularExpression>& redactionPatterns()
{
    static const QList<QRegularExpression> patterns = [] {
        const QStringList sources{
            // JSON members that hold a token: "access_token": "..."
            uR"re((?i)"(?:access|refresh|id)[_-]?token"\s*:\s*"(?:[^"\\]|\\.)*")re"_s,
            uR"re((?i)bearer\s+[a-z0-9._~-]+)re"_s,
            uR"re((?i)(?:access|refresh|id)[_-]?token\s*[:=]\s*[^\s,;]+)re"_s,
            uR"re((?i)[a-z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-z0-9-]+(?:\.[a-z0-9-]+)+)re"_s,
            uR"re((?i)\b[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\b)re"_s,
            uR"re(\b[0-9]{7,}\b)re"_s,
            // A bare JSON Web Token (header.payload.signature, the header starting "eyJ").
            uR"re(\beyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)re"_s,
        };
        QList<QRegularExpression> compiled;
        for (const QString& source : sources) {
            QRegularExpression re(source);
            if (re.isValid())
                compiled.append(re);
        }
        return compiled;
    }();
    return patterns;
}

QString jsonText(const QByteArray& bytes)
{
    // Bytes that are not valid UTF-8 give an empty text, and the report still goes out with its
    // summary. The stateless flag makes a sequence cut off at the end count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

} // namespace

void NativeClientIssueReport::encode(JsonWriter& out) const
{
    out.setUuid(u"user_id", userId);
    out.setString(u"platform", platform);
    out.setString(u"kind", kind);
    out.setString(u"fingerprint", fingerprint);
    out.setString(u"app_version", appVersion);
    out.setString(u"build_number", buildNumber);
    out.setString(u"os_version", osVersion);
    out.setString(u"route", route);
    out.setString(u"message", message);
    out.setString(u"stack", stack);
}

ClientIssueReporter::ClientIssueReporter(DiagnosticSource& source, Preferences& preferences,
                                         BuildInfo build, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_preferences(preferences)
    , m_build(std::move(build))
{}

ClientIssueReporter::~ClientIssueReporter() = default;

void ClientIssueReporter::subscribe()
{
    // A second subscription would deliver each payload twice, so only the first call adds the
    // handler.
    QMutexLocker locker(&m_lock);
    if (m_started)
        return;
    m_started = true;
    QPointer<ClientIssueReporter> self(this);
    m_source.add([self](const QList<DiagnosticPayload>& payloads) {
        // The source may call from a thread of its own: hand over to the reporter's thread.
        if (self)
            QMetaObject::invokeMethod(self, [self, payloads] {
                if (self)
                    self->didReceive(payloads);
            });
    });
}

bool ClientIssueReporter::isStarted() const
{
    QMutexLocker locker(&m_lock);
    return m_started;
}

void ClientIssueReporter::flushPastDiagnostics()
{
    // Subscribing comes first so payloads arriving from here on are not missed; one that comes
    // both ways is turned away by its fingerprint.
    subscribe();
    for (const DiagnosticPayload& payload : m_source.pastDiagnosticPayloads())
        startDetached(submit(payload));
}

void ClientIssueReporter::didReceive(const QList<DiagnosticPayload>& payloads)
{
    for (const DiagnosticPayload& payload : payloads)
        startDetached(submit(payload));
}

QCoro::Task<bool> ClientIssueReporter::submit(DiagnosticPayload payload)
{
    const std::optional<SupabaseManager::AuthenticatedRequestContext> context =
        SupabaseManager::authenticatedRequestContext();
    // Without a request context the payload is left unclaimed, so a later attempt can still send
    // it.
    if (!context)
        co_return false;
    const QString json = jsonText(payload.jsonRepresentation);
    const QString summary = diagnosticSummary(payload);
    // Built from the unredacted text, so changing the redaction patterns does not make known
    // payloads look new.
    const QString print = fingerprint(fingerprintSource(summary, payload.timeStampBegin, json));
    if (!claim(print))
        co_return false;

    NativeClientIssueReport row;
    row.userId = context->userId;
    row.platform = u"macos"_s;
    row.kind = u"metrickit_diagnostic"_s;
    row.fingerprint = print;
    row.appVersion = m_build.appVersion;
    row.buildNumber = m_build.buildNumber;
    row.osVersion = m_build.osVersion;
    row.message = sanitize(summary, 1000);
    row.stack = sanitize(json, 6000);

    QPointer<ClientIssueReporter> self(this);
    const bool accepted =
        co_await SupabaseManager::bestEffortInsert(u"client_issue_reports"_s, row, *context);
    if (!self)
        co_return accepted;
    finish(print, accepted);
    emit submissionFinished(accepted);
    co_return accepted;
}

QString ClientIssueReporter::diagnosticSummary(const DiagnosticPayload& payload)
{
    return u"MetricKit crashes="_s + QString::number(payload.crashDiagnostics.value_or(0))
           + u" hangs="_s + QString::number(payload.hangDiagnostics.value_or(0)) + u" cpu="_s
           + QString::number(payload.cpuExceptionDiagnostics.value_or(0)) + u" disk="_s
           + QString::number(payload.diskWriteExceptionDiagnostics.value_or(0));
}

QString ClientIssueReporter::fingerprint(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    // Twelve of the digest's 32 bytes become 24 hexadecimal characters.
    return QString::fromLatin1(digest.left(12).toHex());
}

QString ClientIssueReporter::fingerprintSource(const QString& summary, double timeStampBegin,
                                               const QString& json)
{
    // Shortest text that reads back as the same double, always with a fractional part.
    QString seconds = QString::number(timeStampBegin, 'f', QLocale::FloatingPointShortest);
    // 1700000000 becomes "1700000000.0" and 12.5 stays as it is; the tests for n and i leave "nan"
    // and "inf" alone.
    if (!seconds.contains(u'.') && !seconds.contains(u'n') && !seconds.contains(u'i'))
        seconds += u".0"_s;
    // With the same summary and time, payloads that differ only after the first 1200 characters of
    // JSON count as the same.
    return summary + u'|' + seconds + u'|' + leftGraphemes(json, 1200);
}

QString ClientIssueReporter::sanitize(const QString& text, int limit)
{
    // Cutting to twice the limit first bounds the matching work, while leaving spare text to fill
    // the limit when redaction shortens it: a limit of 1000 searches 2000 characters. A limit of 0
    // or less, or from 2^29 up, asks for 0 characters.
    QString out = leftGraphemes(text, limit > 0 && limit < (1 << 29) ? limit * 2 : 0);
    for (const QRegularExpression& re : redactionPatterns())
        out.replace(re, u"[redacted]"_s);
    return leftGraphemes(out, limit);
}

// Callers hold the lock; this takes none. Text that is not an array, or an array with one member
// that is not a string, counts as an empty list.
QStringList ClientIssueReporter::readRemembered() const
{
    const std::optional<QString> stored = m_preferences.string(reportedKey.toString());
    if (!stored)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isArray())
        return {};
    QStringList list;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return {};
        list.append(value.toString());
    }
    return list;
}

QStringList ClientIssueReporter::rememberedFingerprints() const
{
    QMutexLocker locker(&m_lock);
    return readRemembered();
}

int ClientIssueReporter::inFlightCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_inFlightFingerprints.size());
}

bool ClientIssueReporter::claim(const QString& print)
{
    // Checking and inserting under one lock keeps two submissions of the same payload from both
    // going ahead. A successful claim needs a finish call to release it.
    QMutexLocker locker(&m_lock);
    if (readRemembered().contains(print) || m_inFlightFingerprints.contains(print))
        return false;
    m_inFlightFingerprints.insert(print);
    return true;
}

void ClientIssueReporter::finish(const QString& print, bool accepted)
{
    QMutexLocker locker(&m_lock);
    m_inFlightFingerprints.remove(print);
    if (!accepted)
        return;
    // Moving an existing entry to the end keeps it from appearing twice and the newest last, so
    // the cut below drops the oldest.
    QStringList list = readRemembered();
    list.removeAll(print);
    list.append(print);
    if (list.size() > rememberedLimit)
        list = list.mid(list.size() - rememberedLimit);
    m_preferences.setString(
        reportedKey.toString(),
        QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact)));
}
