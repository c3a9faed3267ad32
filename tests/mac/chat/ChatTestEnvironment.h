#pragma once

#include "SectionFixture.h"
#include "assistant/WrenMemoryStore.h"
#include "backend/SupabaseManager.h"
#include "chat/CommandCenterChat.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/PulseStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// A signed-in account on the local backend, the stores over a fresh folder and a command
// centre chat over them; the assistant function answers from a script.
struct ChatTestEnvironment
{
    SectionFixture f;
    std::optional<QUuid> signedIn;
    std::unique_ptr<CommandCenterChat> chat;

    bool start()
    {
        if (!f.startBackend())
            return false;
        signedIn = Uuid::fromText(f.user()->userId);
        f.store<WrenMemoryStore>().setUserId(signedIn);
        chat = std::make_unique<CommandCenterChat>(
            environment(), [this] { return signedIn; }, WrenCalendar(f.clock()));
        script({});
        return true;
    }

    MacWrenRequestPipeline::Environment environment()
    {
        return {f.store<TaskStore>(),     f.store<InvoiceStore>(),   f.store<ClientStore>(),
                f.store<ProjectStore>(),  f.store<DocumentStore>(),  f.store<PulseStore>(),
                f.store<SettingsStore>(), f.store<WrenMemoryStore>()};
    }

    // Rules as the stand-in function reads them: the first whose "contains" matches answers.
    void script(const QJsonArray& rules)
    {
        QFile file(f.server().dataDir() + u"/wren_script.json");
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(rules).toJson(QJsonDocument::Compact));
    }

    QStringList taskTitles()
    {
        QStringList titles;
        for (const FreelanceTask& task : f.store<TaskStore>().tasks())
            titles << task.title;
        return titles;
    }
};
