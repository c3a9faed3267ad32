/*
 * Keeps the list of projects in memory and in a local file, and in step with a server table. A
 * local change builds a new list and passes it to setProjects(), which stores, saves and announces
 * it; add, update and delete then hand the same change to m_remote. syncFromSupabase() works the
 * other way: it fetches the server's rows, merges them with the local list and stores the result.
 */
#include "stores/ProjectStore.h"

#include "backend/ServerClock.h"
#include "stores/StoreSync.h"
#include "stores/WorkRows.h"

using namespace Qt::StringLiterals;

ProjectStore::ProjectStore(const QString& documentsFolder, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_file(StoreFileOptions{
          documentsFolder, QString::fromUtf16(fileName), StoreFileVariant::simple, true, {}, {}})
    , m_remote(table, clock)
{
    // Set directly and not through setProjects(): what was just read needs no save and no signal.
    if (std::optional<QList<Project>> loaded = m_file.load())
        m_projects = std::move(*loaded);
    m_remote.keepDiscardsIn(documentsFolder);
}

ProjectStore::~ProjectStore()
{
    m_file.flush();
}

QStringList ProjectStore::projectNames() const
{
    // Sorts a copy, so m_projects keeps its own order.
    QList<Project> sorted = m_projects;
    StoreMerge::sortByName(sorted, [](const Project& p) -> const QString& { return p.name; });
    QStringList names;
    names.reserve(sorted.size());
    for (const Project& p : std::as_const(sorted))
        names.append(p.name);
    return names;
}

std::optional<Project> ProjectStore::project(const QString& name) const
{
    for (const Project& p : m_projects) {
        if (p.name == name)
            return p;
    }
    return std::nullopt;
}

void ProjectStore::setUserId(const std::optional<QUuid>& userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
}

void ProjectStore::addProject(const Project& project)
{
    Project copy = project;
    // Replaces whatever updatedAt the caller passed. The same copy goes to the file and to
    // m_remote, so both carry one time.
    copy.updatedAt = ServerClock::stamp(m_clock);
    QList<Project> next = m_projects;
    next.prepend(copy);
    setProjects(std::move(next));
    m_remote.insert(m_userId, copy);
}

void ProjectStore::updateProject(const Project& project)
{
    for (qsizetype i = 0; i < m_projects.size(); ++i) {
        if (m_projects.at(i).id != project.id)
            continue;
        Project copy = project;
        // The earlier time is read from the stored record, not from the caller's, which may be out
        // of date.
        copy.updatedAt = ServerClock::stamp(m_clock, m_projects.at(i).updatedAt);
        QList<Project> next = m_projects;
        next[i] = copy;
        setProjects(std::move(next));
        m_remote.update(m_userId, copy);
        // Only the first project with this id is changed; for an unknown id nothing is saved,
        // announced or sent.
        return;
    }
}

void ProjectStore::deleteProject(const Project& project)
{
    // Taken first: the caller may hand in a record from the list this replaces.
    const QUuid id = project.id;
    QList<Project> next = m_projects;
    next.removeIf([&id](const Project& p) { return p.id == id; });
    setProjects(std::move(next));
    // Runs whether or not the id was in the list.
    m_remote.remove(m_userId, id);
}

void ProjectStore::deleteAll()
{
    // Unlike deleteProject(), this queues no removal on m_remote: it empties the list, its file
    // and the kept discards.
    setProjects({});
    m_remote.discards().clear();
}

void ProjectStore::flush()
{
    m_file.flush();
}

void ProjectStore::setProjects(QList<Project> projects)
{
    m_projects = std::move(projects);
    m_file.save(m_projects);
    Q_EMIT projectsChanged();
}

QCoro::Task<> ProjectStore::syncFromSupabase()
{
    const std::optional<StoreSync::Fetched<DBProject>> split =
        co_await StoreSync::fetchLive<DBProject>(this, QString::fromUtf16(table),
                                                 u"ProjectStore"_s);
    // Without a result the local list stays untouched.
    if (!split)
        co_return;
    const QList<Project> remote = StoreSync::records<Project>(
        split->live, [](const DBProject& row) { return WorkRows::toRecord(row); });
    // No live rows on the server: the local list goes to migrateAll() instead of the merge, and
    // what that returns becomes the list.
    if (remote.isEmpty()) {
        setProjects(StoreSync::migrateAll(m_remote, m_userId, m_projects, *split));
        co_return;
    }
    const auto update = [this](const Project& project) {
        m_remote.update(m_userId, project);
    };
    // m_projects is read here, after the wait, so a project added or changed while the fetch ran
    // takes part in the merge.
    QList<Project> merged =
        StoreSync::mergeAndPushAll(m_remote, m_userId, m_projects, remote, *split, update).all();
    // A merged list is stored in name order, while addProject() puts a new project first until the
    // next merge.
    StoreMerge::sortByName(merged, [](const Project& p) -> const QString& { return p.name; });
    setProjects(std::move(merged));
}

void ProjectStore::discardUnsentChanges(const QList<SyncOutbox::Op>& discarded)
{
    setProjects(m_remote.discardUnsent(m_projects, discarded));
}
