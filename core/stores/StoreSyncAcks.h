#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>

class StoreFileWriter;

// Which of a store's records the server has acknowledged: a fetch that held the row, or a
// write of it answered 2xx. A record missing from the table that was never acknowledged has
// not arrived yet and is sent again; one acknowledged before the fetch went out was deleted
// elsewhere. Kept in "<table>.acknowledged.json" beside the store's file; a missing or
// unreadable file acknowledges nothing, so on an upgrade nothing is deleted on a guess (the
// first fetch acknowledges every row it holds; a record the table lacks is sent once more).
class StoreSyncAcks final
{
public:
    // In memory only.
    StoreSyncAcks();
    // Loads the file at once.
    explicit StoreSyncAcks(const QString& filePath);
    // Those of the table, kept in "<table>.acknowledged.json" in the folder.
    static std::shared_ptr<StoreSyncAcks> forTable(const QString& folder, QStringView table);
    ~StoreSyncAcks();
    StoreSyncAcks(const StoreSyncAcks&) = delete;
    StoreSyncAcks& operator=(const StoreSyncAcks&) = delete;

    // Acknowledgements are numbered in one sequence for the process; a fetch notes the
    // number when it goes out, and what is acknowledged later is newer than what it shows.
    static quint64 currentMark();

    bool isAcknowledged(const QUuid& id) const { return m_acked.contains(id); }
    // Acknowledged no later than the mark.
    bool acknowledgedBy(const QUuid& id, quint64 mark) const;
    void acknowledge(const QList<QUuid>& ids);
    void forget(const QUuid& id);
    void clear();
    // After a fetch sent at `sentAt` that held `held`: those are acknowledged, and of the rest
    // only what was acknowledged since it went out stays (when `complete`, every row of the
    // table was read; otherwise nothing is forgotten).
    void settle(const QSet<QUuid>& held, quint64 sentAt, bool complete);

    // After a discard: the next merge takes the server's copy of these records, however new
    // the local one.
    bool serverWins(const QUuid& id) const { return m_serverWins.contains(id); }
    bool anyServerWins() const { return !m_serverWins.isEmpty(); }
    void letServerWin(const QSet<QUuid>& ids);
    void endServerWins();

    QList<QUuid> acknowledgedIds() const { return m_acked.keys(); }
    QString filePath() const { return m_filePath; }
    void flush();

private:
    void load();
    void save();

    QString m_filePath;
    QHash<QUuid, quint64> m_acked; // id → its acknowledgement's number (0: read from the file)
    QSet<QUuid> m_serverWins;
    std::unique_ptr<StoreFileWriter> m_writer;
};
