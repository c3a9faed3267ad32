#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"
#include "stores/RecordFile.h"
#include "stores/StoreRemote.h"

#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// The user's projects: "projects.json" (simple, silent), table "projects".
class ProjectStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectStore)

public:
    static constexpr const char16_t* fileName = u"projects.json";
    static constexpr const char16_t* table = u"projects";

    explicit ProjectStore(const QString& documentsFolder, const Clock& clock = Clock::system(),
                          QObject* parent = nullptr);
    ~ProjectStore() override;

    const QList<Project>& projects() const { return m_projects; }
    // Every name, in plain string order; a name held twice is listed twice.
    QStringList projectNames() const;
    // The first project whose name is exactly `name`.
    std::optional<Project> project(const QString& name) const;

    std::optional<QUuid> userId() const { return m_userId; }
    void setUserId(const std::optional<QUuid>& userId);

    void addProject(const Project& project);
    void updateProject(const Project& project);
    void deleteProject(const Project& project);
    void deleteAll();

    QCoro::Task<> syncFromSupabase();

    void flush();
    const RemoteWork& remoteWork() const { return m_remote.work(); }
    // "Sign out and discard" of the queued changes: drops the projects whose create was
    // discarded; the next sync takes the server's copy of the others
    // they touched.
    void discardUnsentChanges(const QList<SyncOutbox::Op>& discarded);

Q_SIGNALS:
    void projectsChanged();
    void userIdChanged();

private:
    void setProjects(QList<Project> projects);

    const Clock& m_clock;
    RecordFile<Project> m_file;
    RecordWrites<Project> m_remote;
    QList<Project> m_projects;
    std::optional<QUuid> m_userId;
};
