/*
 * Holds the user's tasks in memory, saves them to a file and mirrors each change to the remote
 * table. A local change stamps the task, replaces the whole list through setTasks(), which saves
 * and announces it, and only then hands the record to m_remote. A sync fetches the table, drops
 * the tombstoned tasks, and then either merges the live rows or, when there are none, uploads the
 * local tasks. Calls that name a task find it by id, and an edit of an unknown id does nothing.
 */
#include "stores/TaskStore.h"

#include "backend/ServerClock.h"
#include "models/Uuid.h"
#include "stores/CalendarDays.h"
#include "stores/StoreSync.h"
#include "stores/WorkRows.h"

using namespace Qt::StringLiterals;

// The clock is kept by reference and must outlive the store. A file that yields no list leaves the
// store empty, and no signal is sent for the loaded tasks.
TaskStore::TaskStore(const QString& documentsFolder, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_file(StoreFileOptions{
          documentsFolder, QString::fromUtf16(fileName), StoreFileVariant::robust, true, {}, {}})
    , m_remote(table, clock)
{
    if (std::optional<QList<FreelanceTask>> loaded = m_file.load())
        m_tasks = std::move(*loaded);
    m_remote.keepDiscardsIn(documentsFolder);
}

TaskStore::~TaskStore()
{
    m_file.flush();
}

void TaskStore::setTasks(QList<FreelanceTask> tasks)
{
    m_tasks = std::move(tasks);
    m_file.save(m_tasks);
    Q_EMIT tasksChanged();
}

void TaskStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
}

void TaskStore::addTask(const FreelanceTask& task)
{
    FreelanceTask copy = task;
    copy.updatedAt = ServerClock::stamp(m_clock);
    QList<FreelanceTask> next = m_tasks;
    next.prepend(copy);
    setTasks(std::move(next));
    m_remote.insert(m_userId, copy);
}

void TaskStore::updateTask(const FreelanceTask& task)
{
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks.at(i).id != task.id)
            continue;
        FreelanceTask copy = task;
        // The previous stamp comes from the stored task, not from the caller's copy, which may be
        // older.
        copy.updatedAt = ServerClock::stamp(m_clock, m_tasks.at(i).updatedAt);
        QList<FreelanceTask> next = m_tasks;
        next[i] = copy;
        setTasks(std::move(next));
        m_remote.update(m_userId, copy);
        return;
    }
}

void TaskStore::deleteTask(const FreelanceTask& task)
{
    // Taken first: the caller may hand in a record from the list this replaces.
    const QUuid id = task.id;
    QList<FreelanceTask> next = m_tasks;
    next.removeIf([&id](const FreelanceTask& t) { return t.id == id; });
    setTasks(std::move(next));
    m_remote.remove(m_userId, id);
}

// Empties the local side only: no remote delete is sent for the tasks.
void TaskStore::deleteAll()
{
    setTasks({});
    m_remote.discards().clear();
}

void TaskStore::discardUnsentChanges(const QList<SyncOutbox::Op>& discarded)
{
    setTasks(m_remote.discardUnsent(m_tasks, discarded));
}

void TaskStore::toggleComplete(const FreelanceTask& task)
{
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks.at(i).id != task.id)
            continue;
        const Date now = m_clock.now();
        QList<FreelanceTask> next = m_tasks;
        FreelanceTask& stored = next[i];
        stored.isCompleted = !stored.isCompleted;
        // Set and cleared together with the flag, so a reopened task loses its old completion time
        // and a later completion starts the seven days anew.
        stored.completedAt = stored.isCompleted ? std::optional<Date>(now) : std::nullopt;
        stored.updatedAt = ServerClock::stamp(m_clock, stored.updatedAt);
        // Copied out because `stored` refers into the list that the next line moves away.
        const FreelanceTask changed = stored;
        setTasks(std::move(next));
        m_remote.update(m_userId, changed);
        return;
    }
}

QList<FreelanceTask> TaskStore::activeTasks() const
{
    QList<FreelanceTask> out;
    for (const FreelanceTask& t : m_tasks) {
        if (!t.isCompleted)
            out.append(t);
    }
    return out;
}

QList<FreelanceTask> TaskStore::completedTasks() const
{
    QList<FreelanceTask> out;
    for (const FreelanceTask& t : m_tasks) {
        if (t.isCompleted)
            out.append(t);
    }
    return out;
}

// A task goes only if it is completed, has a completion time and that time lies strictly before
// the cutoff. With now at noon on the 10th, the cutoff is noon on the 3rd: 11:59 that day goes,
// 12:00 stays.
void TaskStore::cleanupOldCompletedTasks()
{
    const Date now = m_clock.now();
    const Date cutoff = CalendarDays::addingDays(now, -7, m_zone).value_or(now);
    const auto isOld = [cutoff](const FreelanceTask& t) {
        return t.isCompleted && t.completedAt && *t.completedAt < cutoff;
    };
    // The remote deletes are issued while the list still holds the old tasks; afterwards their ids
    // would be gone.
    for (const FreelanceTask& t : std::as_const(m_tasks)) {
        if (isOld(t))
            m_remote.remove(m_userId, t.id);
    }
    QList<FreelanceTask> next = m_tasks;
    next.removeIf(isOld);
    setTasks(std::move(next));
}

// The day is that of m_zone: at UTC+2, a task due at 23:30 UTC on the 3rd belongs to the 4th.
// Tasks without a due date never match.
QList<FreelanceTask> TaskStore::tasksForDate(Date date) const
{
    QList<FreelanceTask> out;
    for (const FreelanceTask& t : m_tasks) {
        if (t.dueDate && CalendarDays::sameDay(*t.dueDate, date, m_zone))
            out.append(t);
    }
    return out;
}

void TaskStore::flush()
{
    m_file.flush();
}

QCoro::Task<> TaskStore::syncFromSupabase()
{
    const std::optional<StoreSync::Fetched<DBTask>> split =
        co_await StoreSync::fetchLive<DBTask>(this, QString::fromUtf16(table), u"TaskStore"_s);
    // Must leave without touching a member: no result can also mean that the store was destroyed
    // during the wait.
    if (!split)
        co_return;
    // Done before the choice below, so tombstones also take effect when the table has no live rows
    // left.
    if (std::optional<QList<FreelanceTask>> remaining =
            StoreSync::withoutTombstoned(m_tasks, split->deletedIds))
        setTasks(std::move(*remaining));
    const QList<FreelanceTask> remote = StoreSync::records<FreelanceTask>(
        split->live, [](const DBTask& row) { return WorkRows::toRecord(row); });
    if (!remote.isEmpty()) {
        mergeRemoteData(remote, *split);
        co_return;
    }
    QList<FreelanceTask> kept = StoreSync::migrateAll(m_remote, m_userId, m_tasks, *split);
    // The kept list is the local one less removed tasks, so an equal size means nothing changed
    // and the save and signal can be skipped.
    if (kept.size() != m_tasks.size())
        setTasks(std::move(kept));
}

void TaskStore::mergeRemoteData(const QList<FreelanceTask>& remote,
                                const StoreSync::FetchFacts& fetched)
{
    const StoreMerge::Outcome<FreelanceTask> outcome = StoreSync::mergeAndPushAll(
        m_remote, m_userId, m_tasks, remote, fetched,
        [this](const FreelanceTask& task) { m_remote.update(m_userId, task); });

    // Only the appended block is ordered: newest first, then by id text.
    QList<FreelanceTask> appended = outcome.remoteOnly;
    std::stable_sort(appended.begin(), appended.end(),
                     [](const FreelanceTask& a, const FreelanceTask& b) {
                         // A task without a stamp counts as older than any real date and sorts
                         // last. Equal stamps fall back to the id text, so the order does not
                         // depend on how the rows arrived.
                         const Date da = a.updatedAt.value_or(Date(-1e300));
                         const Date db = b.updatedAt.value_or(Date(-1e300));
                         if (da != db)
                             return da > db;
                         return Uuid::toText(a.id) < Uuid::toText(b.id);
                     });
    if (outcome.changed)
        setTasks(outcome.kept + appended);
}
