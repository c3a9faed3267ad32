#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"
#include "stores/RecordFile.h"
#include "stores/StoreRemote.h"

#include <QObject>
#include <QTimeZone>

#include <QCoroTask>

#include <optional>

// The user's tasks: "tasks.json" (robust), table "tasks", immediate remote updates. A sync
// keeps the local order and appends the tasks that exist only on the backend.
class TaskStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskStore)

public:
    static constexpr const char16_t* fileName = u"tasks.json";
    static constexpr const char16_t* table = u"tasks";

    explicit TaskStore(const QString& documentsFolder, const Clock& clock = Clock::system(),
                       QObject* parent = nullptr);
    ~TaskStore() override;

    const QList<FreelanceTask>& tasks() const { return m_tasks; }
    void setTasks(QList<FreelanceTask> tasks);

    std::optional<QUuid> userId() const { return m_userId; }
    void setUserId(const std::optional<QUuid>& userId);

    // The zone that decides which day a date falls on; the user's own by default.
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

    void addTask(const FreelanceTask& task);
    void updateTask(const FreelanceTask& task);
    void deleteTask(const FreelanceTask& task);
    void deleteAll();
    // "Sign out and discard" of the queued changes: drops the tasks whose create was
    // discarded; the next sync takes the server's copy of the others
    // they touched.
    void discardUnsentChanges(const QList<SyncOutbox::Op>& discarded);
    // Flips the stored task (not the copy passed in).
    void toggleComplete(const FreelanceTask& task);

    QList<FreelanceTask> activeTasks() const;
    QList<FreelanceTask> completedTasks() const;
    // Removes tasks completed more than seven days ago, here and on the backend.
    void cleanupOldCompletedTasks();
    // Tasks due on the day of `date`, completed ones included.
    QList<FreelanceTask> tasksForDate(Date date) const;

    QCoro::Task<> syncFromSupabase();

    void flush();
    const RemoteWork& remoteWork() const { return m_remote.work(); }

Q_SIGNALS:
    void tasksChanged();
    void userIdChanged();

private:
    void mergeRemoteData(const QList<FreelanceTask>& remote, const StoreSync::FetchFacts& fetched);

    const Clock& m_clock;
    RecordFile<FreelanceTask> m_file;
    RecordWrites<FreelanceTask> m_remote;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QList<FreelanceTask> m_tasks;
    std::optional<QUuid> m_userId;
};
