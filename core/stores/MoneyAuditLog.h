#pragma once

#include "models/Clock.h"
#include "models/Date.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class JsonReader;
class JsonWriter;

// One money action the user took, as the audit log keeps it.
struct MoneyAuditEvent
{
    QUuid id;
    // "expense", "invoice" or "recurring".
    QString entityType;
    QUuid entityId;
    // "created", "updated", "deleted", "marked paid" or "marked sent".
    QString action;
    QString summary;
    Date timestamp;
    // The system the event was written on (operatingSystemName()): "Linux", "macOS".
    QString platform;

    bool operator==(const MoneyAuditEvent&) const = default;

    // All seven keys are required.
    static MoneyAuditEvent decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// An append-only, machine-local record of money actions in "money_audit_log.json" (one JSON
// array, oldest first). It is never synced and never read back by a screen. Every failure is
// silent: the action being logged has already happened.
class MoneyAuditLog final
{
public:
    static constexpr QStringView fileName = u"money_audit_log.json";

    // A log kept in folder (created on the first write), stamped by clock.
    MoneyAuditLog(QString folder, const Clock& clock);
    MoneyAuditLog(const MoneyAuditLog&) = delete;
    MoneyAuditLog& operator=(const MoneyAuditLog&) = delete;

    // Records one event on the process-wide log in the application's data folder. Call it
    // right after the store change it records.
    static void log(const QString& entityType, const QUuid& entityId, const QString& action,
                    const QString& summary);

    // The process-wide log, in defaultFolder() with the system clock.
    static MoneyAuditLog& shared();

    // The application's "Workloom" data folder; empty when the platform gives none.
    static QString defaultFolder();

    // Appends one event and rewrites the whole file atomically. The file is read once, on the
    // first call; a file that cannot be read or decoded is moved aside as
    // "money_audit_log.corrupted.json" (a later failure takes "...corrupted-2.json" and so on,
    // never replacing an earlier copy) before anything is written over it.
    void record(const QString& entityType, const QUuid& entityId, const QString& action,
                const QString& summary);

    // Every event of the history: empty until the first record() call, then the full list
    // last written or attempted.
    QList<MoneyAuditEvent> events() const { return m_events.value_or(QList<MoneyAuditEvent>{}); }

    QString filePath() const;

    // The history forgotten and its file removed (an account switch).
    void clear();

private:
    void loadOnce();
    bool moveAside(const QString& path);
    void write();

    QString m_folder;
    const Clock& m_clock;
    std::optional<QList<MoneyAuditEvent>> m_events;
    // Cleared when an unreadable file could not be kept: it is then never written over.
    bool m_mayWrite = true;
};
