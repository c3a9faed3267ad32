#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>

class StoreFileWriter;

// What "Sign out and discard" leaves for a store's next merge: the records a discarded change
// touched, whose server copy wins over the local one however new that is. Kept in
// "<table>.discarded.json" beside the store's file, so a restart before the next sync keeps it;
// a missing or unreadable file holds nothing, and the local copies merge as usual.
class StoreDiscards final
{
public:
    // In memory only.
    StoreDiscards();
    // Loads the file at once.
    explicit StoreDiscards(const QString& filePath);
    // Those of the table, kept in "<table>.discarded.json" in the folder. The last version's
    // "<table>.acknowledged.json" there is taken in first (a discard it recorded still
    // holds) and removed.
    static std::shared_ptr<StoreDiscards> forTable(const QString& folder, QStringView table);
    // Removes every "<table>.acknowledged.json" the last version left in the folder.
    static void removeLastVersionFiles(const QString& folder);
    ~StoreDiscards();
    StoreDiscards(const StoreDiscards&) = delete;
    StoreDiscards& operator=(const StoreDiscards&) = delete;

    bool serverWins(const QUuid& id) const { return m_serverWins.contains(id); }
    bool anyServerWins() const { return !m_serverWins.isEmpty(); }
    void letServerWin(const QSet<QUuid>& ids);
    // After the merge that took the server's copies.
    void endServerWins();
    void clear() { endServerWins(); }

    QString filePath() const { return m_filePath; }
    void flush();

private:
    void load();
    void save();
    void takeLastVersionFile(const QString& path);
    // The ids the file on disk holds (none when it cannot be read).
    QSet<QUuid> writtenFile() const;

    QString m_filePath;
    QSet<QUuid> m_serverWins;
    std::unique_ptr<StoreFileWriter> m_writer;
};
