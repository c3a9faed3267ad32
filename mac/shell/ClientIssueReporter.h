#pragma once

#include "shell/CrashDiagnostics.h"

#include <QCoroTask>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class JsonWriter;
class Preferences;

// One row of "client_issue_reports".
struct NativeClientIssueReport
{
    QUuid userId;
    QString platform;
    QString kind;
    QString fingerprint;
    std::optional<QString> appVersion;
    std::optional<QString> buildNumber;
    std::optional<QString> osVersion;
    std::optional<QString> route;
    std::optional<QString> message;
    std::optional<QString> stack;

    void encode(JsonWriter& out) const;
};

// Uploads diagnostic reports to "client_issue_reports", one row per distinct report, only
// while someone is signed in, and never twice for a report the backend accepted. Uploads are
// best effort: a report that did not arrive is simply offered again by a later flush.
class ClientIssueReporter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientIssueReporter)

public:
    static constexpr QStringView reportedKey = u"wkl.reportedMetricKitDiagnosticFingerprints.v1";
    static constexpr int rememberedLimit = 100;

    struct BuildInfo
    {
        std::optional<QString> appVersion;
        std::optional<QString> buildNumber;
        std::optional<QString> osVersion;
    };

    ClientIssueReporter(DiagnosticSource& source, Preferences& preferences, BuildInfo build,
                        QObject* parent = nullptr);
    ~ClientIssueReporter() override;

    // Registers with the source once per reporter; later calls do nothing.
    void subscribe();
    bool isStarted() const;

    // Submits every past report the source holds; returns at once.
    void flushPastDiagnostics();
    // New reports from the source.
    void didReceive(const QList<DiagnosticPayload>& payloads);

    // Uploads one report end to end; true when a row was accepted.
    QCoro::Task<bool> submit(DiagnosticPayload payload);

    static QString diagnosticSummary(const DiagnosticPayload& payload);
    // 24 lower-case hex digits: the first 12 bytes of SHA-256 over the UTF-8 text.
    static QString fingerprint(const QString& text);
    // The fingerprint's source: summary, begin time and the first 1,200 characters of the JSON.
    static QString fingerprintSource(const QString& summary, double timeStampBegin,
                                     const QString& json);
    // Cut to twice the limit, credentials, addresses, identifiers and long numbers redacted,
    // cut to the limit (characters are user-perceived characters).
    static QString sanitize(const QString& text, int limit);

    QStringList rememberedFingerprints() const;
    int inFlightCount() const;

signals:
    void submissionFinished(bool accepted);

private:
    bool claim(const QString& fingerprint);
    void finish(const QString& fingerprint, bool accepted);
    QStringList readRemembered() const;

    DiagnosticSource& m_source;
    Preferences& m_preferences;
    BuildInfo m_build;
    mutable QMutex m_lock;
    bool m_started = false;
    QSet<QString> m_inFlightFingerprints;
};
