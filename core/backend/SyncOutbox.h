#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class JsonReader;
class JsonWriter;
class StoreFileWriter;

// The persistent first-in-first-out queue of REST mutations that failed for want of a
// network, mirrored in sync_outbox.json in the Documents folder (owner-only: bodies can hold
// bank details) and replayed in order by drain().
class SyncOutbox final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncOutbox)

public:
    struct Op
    {
        QString method;
        QString path; // after /rest/v1/, query included
        std::optional<QByteArray> body;
        std::optional<QString> prefer;
        int attempts = 0;
        // The row (rowKey) whose queued changes go first: this change waits while that row's
        // are held.
        std::optional<QString> after = std::nullopt;

        static Op decode(JsonReader& in);
        void encode(JsonWriter& out) const;
        friend bool operator==(const Op&, const Op&) = default;
    };

    // A change the server refused for good, as the user is told of it.
    struct Refusal
    {
        QString table;
        std::optional<QUuid> recordId;
        // "The client “Acme” could not be saved: …"
        QString message;
    };

    // An update whose replay reached no row is dropped at this many tries; a delete waits for
    // its row for good; one refused for good leaves at once. A server fault never drops a
    // change: the passes after it wait, longer each time, up to maxFaultWait passes.
    static constexpr int maxAttempts = 5;
    static constexpr int maxFaultWait = 16;
    // A change the server has failed this many times in a row holds back only its own row.
    static constexpr int faultsBeforeHolding = 3;

    // Loads the file at once, after what another queue of this process over the same file
    // still had to write.
    explicit SyncOutbox(QString filePath, QObject* parent = nullptr);
    ~SyncOutbox() override;

    // The one queue of the process, created on first use.
    static SyncOutbox& shared();
    // Tests: make the shared queue anew over another file (as a restart would).
    static void resetSharedForTesting(const QString& filePath);
    static QString defaultFilePath();

    QList<Op> ops() const;
    QString filePath() const { return m_filePath; }
    // The copy kept of a file that failed to load; empty when none was made.
    QString corruptedCopyPath() const { return m_corruptedCopyPath; }

    // Changes reach the file on a writer thread: the changes of one turn of the event loop in
    // one write of the whole queue, and a file that is always whole (the old one or the new).
    void append(Op op);
    // Puts `with` in the place of the first queued operation equal to `queued`; false when
    // none is.
    bool replace(const Op& queued, Op with);
    void clear();
    // Blocks until the file holds the queue as it is now.
    void flush();
    // Tests: how many snapshots of the whole queue were handed to the file's writer.
    int snapshotsForTesting() const { return m_snapshots; }
    // One replay pass; never fails. Nothing is sent without an access token. A change refused
    // for good leaves the queue and is reported; one that reached no row waits for the next
    // pass without holding back the changes of other rows. After a server fault the next
    // passes send nothing: 1, 2, 4... up to maxFaultWait of them.
    QCoro::Task<> drain();
    bool isDraining() const { return m_draining; }
    // The last pass stopped at a refusal for want of a valid session: renew it, then drain.
    bool waitsForSession() const { return m_waitsForSession; }
    // Whether a change of the row the write names (or of its address, when it names none) is
    // queued: the write then goes behind it, not past it.
    bool holdsChangesOfRow(const Op& op) const;
    // The ids of the table's rows whose tombstone is still queued.
    QSet<QUuid> queuedDeletes(QStringView table) const;
    // Tells of a change refused for good (changeRefused), once per change and reason in a run.
    void reportRefusal(const Op& op, int status, const QByteArray& replyBody);
    // The rows of one table that queued operations create, edit and delete.
    struct QueuedChanges
    {
        QSet<QUuid> created;
        QSet<QUuid> edited;
        QSet<QUuid> deleted;
    };
    // The key the changes of one row are kept in order by.
    static QString rowKey(QStringView table, const QUuid& id);
    // The keys of the rows a write changes: the row it names, or each row of an insert's body;
    // its path when it names none.
    static QStringList rowKeysOf(const Op& op);
    static QueuedChanges changesOf(const QList<Op>& ops, QStringView table);
    // What a replayed update that a newer change elsewhere outdated is told with: "Your change
    // to “INV-004” was replaced by a newer change from another computer."
    static QString replacedMessage(const Op& op);
    // The text a refusal is told with.
    static Refusal refusalOf(const Op& op, int status, const QByteArray& replyBody);
    // Every change sent that can be now: waits for a replay under way, then runs one more,
    // whatever wait a server fault set (the user asked for it).
    QCoro::Task<> drainWaiting();
    // Passes still to be let by before the next replay, after a server fault; any request
    // the server has answered with success since ends the wait.
    int faultWait() const { return m_faultWait; }
    // Queued changes the server failed so often that they hold back only their own rows.
    int heldForFaults() const;
    // "1 change can't be sent yet: the server answers an error"
    static QString heldForFaultsMessage(int count);
    // A replayed whole-row update is sent only onto a row no newer than the update's own
    // change time (its body's updated_at, in the server's time): the path with that
    // condition, or as it is.
    static QString conditionedPath(const Op& op);

signals:
    void drainFinished();
    // The queue gained or lost an operation.
    void opsChanged();
    void changeRefused(const SyncOutbox::Refusal& refusal);
    // More changes than before are held back by the server's errors (heldForFaultsMessage).
    void changesHeldForFaults(int count);

private:
    struct Entry
    {
        quint64 serial = 0; // which queued operation this is, in memory only
        Op op;
        // Server faults met in a row by this change, in memory only: it is never dropped
        // for them.
        int faults = 0;
        // The row its change keeps order with (rowKeyOf), read once from its path and body.
        QString key = {};
    };

    void load();
    void keepCorruptedCopy();
    // `keysKept`: the change kept m_rowKeys up to date.
    void save(bool keysKept = false);
    void submitSave();
    qsizetype indexOf(quint64 serial) const;
    void reportReplaced(const Op& op);
    QCoro::Task<> replay(bool honourFaultWait);

    QString m_filePath;
    QString m_corruptedCopyPath;
    QList<Entry> m_entries;
    quint64 m_nextSerial = 1;
    bool m_draining = false;
    bool m_waitsForSession = false;
    // Passes in a row that ended on a server fault, and how many passes are still let by.
    int m_faults = 0;
    int m_faultWait = 0;
    quint64 m_acceptedAtFault = 0;
    int m_heldTold = 0;
    QSet<QString> m_reported;
    bool m_saveQueued = false;
    // How many queued changes each row has, built on first use after a change.
    mutable QHash<QString, int> m_rowKeys;
    mutable bool m_rowKeysValid = false;
    int m_snapshots = 0;
    std::unique_ptr<StoreFileWriter> m_writer;
};
