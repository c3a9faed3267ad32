#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One diagnostic report as the operating system's metrics service would hand it over: its
// JSON text, when the period it covers began, and how many diagnostics of each kind it holds
// (none: the report does not carry that kind).
struct DiagnosticPayload
{
    QByteArray jsonRepresentation;
    double timeStampBegin = 0; // seconds since 1970
    std::optional<int> crashDiagnostics;
    std::optional<int> hangDiagnostics;
    std::optional<int> cpuExceptionDiagnostics;
    std::optional<int> diskWriteExceptionDiagnostics;
};

// Where reports come from: past ones on request, new ones through a subscriber.
class DiagnosticSource
{
public:
    using Subscriber = std::function<void(const QList<DiagnosticPayload>&)>;
    virtual ~DiagnosticSource() = default;
    virtual void add(Subscriber subscriber) = 0;
    virtual QList<DiagnosticPayload> pastDiagnosticPayloads() const = 0;
};

// Our own crash reports: a signal handler writes a small marker file when the process dies of
// a fatal signal, and the next launch reads the markers back as reports. Markers are kept
// (the newest 20, none older than 30 days), so a report not yet accepted is offered again.
class CrashDiagnostics final : public DiagnosticSource
{
public:
    // The folder is created when missing; appVersion and osVersion go into every marker.
    CrashDiagnostics(QString folder, QString appVersion, QString osVersion);
    ~CrashDiagnostics() override;
    CrashDiagnostics(const CrashDiagnostics&) = delete;
    CrashDiagnostics& operator=(const CrashDiagnostics&) = delete;

    static QString defaultFolder();

    // Installs the fatal-signal handlers for this process (once; later calls do nothing).
    void install();

    void add(Subscriber subscriber) override;
    QList<DiagnosticPayload> pastDiagnosticPayloads() const override;

    // Writes the marker the handler would write for this signal, without dying (tests).
    void writeMarkerForTesting(int signalNumber);

    // The report of one marker file's text; none when it is not a marker.
    static std::optional<DiagnosticPayload> payloadFromMarker(const QByteArray& marker);

private:
    void prepareMarkerPath();
    void prune() const;

    QString m_folder;
    QString m_appVersion;
    QString m_osVersion;
    QList<Subscriber> m_subscribers;
};
