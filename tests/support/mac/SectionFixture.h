#pragma once

#include "TestServer.h"
#include "models/Clock.h"
#include "models/Preferences.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

class MacNavRouter;
enum class ColorScheme;

// What a section's tests stand on: a fresh Documents folder and preferences file, a fixed
// clock, and only the stores a test asks for, made on first use over that folder. The local
// backend starts only when a test asks, with a signed-in account.
class SectionFixture final
{
public:
    // 10 March 2026, 10:00 in London (GMT): a Tuesday, outside summer time.
    static Date defaultNow();

    SectionFixture();
    ~SectionFixture();
    SectionFixture(const SectionFixture&) = delete;
    SectionFixture& operator=(const SectionFixture&) = delete;

    QString folder() const { return m_documents.path(); }
    QString path(const QString& name) const { return m_documents.filePath(name); }
    FixedClock& clock() { return m_clock; }
    Preferences& preferences() { return *m_preferences; }
    MacNavRouter& router();

    // The store of that type over this fixture's folder and clock (SettingsStore over its
    // preferences), created on first use and kept for the fixture's life.
    template <typename Store>
    Store& store()
    {
        auto found = m_stores.find(std::type_index(typeid(Store)));
        if (found == m_stores.end()) {
            auto holder = std::make_unique<Holder<Store>>(makeStore<Store>());
            found = m_stores.emplace(std::type_index(typeid(Store)), std::move(holder)).first;
        }
        return *static_cast<Holder<Store>*>(found->second.get())->store;
    }

    // Starts the local backend, points the client at it and signs a new account in.
    bool startBackend();
    TestServer& server() { return m_server; }
    const std::optional<TestUser>& user() const { return m_user; }

private:
    struct HolderBase
    {
        virtual ~HolderBase() = default;
    };
    template <typename Store>
    struct Holder final : HolderBase
    {
        explicit Holder(std::unique_ptr<Store> s)
            : store(std::move(s))
        {}
        std::unique_ptr<Store> store;
    };

    template <typename Store>
    std::unique_ptr<Store> makeStore()
    {
        if constexpr (std::is_constructible_v<Store, Preferences&>)
            return std::make_unique<Store>(*m_preferences);
        else
            return std::make_unique<Store>(folder(), m_clock);
    }

    QTemporaryDir m_documents;
    FixedClock m_clock;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<MacNavRouter> m_router;
    TestServer m_server;
    std::optional<TestUser> m_user;
    // Destroyed first (declared last), so stores flush while the folder still exists.
    std::unordered_map<std::type_index, std::unique_ptr<HolderBase>> m_stores;
};

// The descendant of `root` of type W with that object name. When there is none, the warning
// lists the object names present, so a failing test says what it could have meant.
QWidget* findNamedWidget(QWidget* root, const QString& name, const QMetaObject& type);
template <typename W>
W* findWidget(QWidget* root, const QString& name)
{
    return static_cast<W*>(findNamedWidget(root, name, W::staticMetaObject));
}

// Gives a bare host widget the app's window background in that scheme, for shots of the
// widgets placed on it.
void paintAsWindow(QWidget& host, ColorScheme scheme);
