/*
 * Prepares the surroundings of a section's test and offers helpers for finding and painting its
 * widgets. Construction redirects the shared sync outbox into the temporary folder and clears the
 * remembered account, while the router and backend wait until first asked for.
 */
#include "SectionFixture.h"

#include "backend/AuthStore.h"
#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

using namespace Qt::StringLiterals;

Date SectionFixture::defaultNow()
{
    const QDateTime london(QDate(2026, 3, 10), QTime(10, 0), QTimeZone("Europe/London"));
    return Date::fromDateTime(london);
}

SectionFixture::SectionFixture()
    : m_clock(defaultNow())
    , m_preferences(std::make_unique<Preferences>(m_documents.filePath(u"preferences.ini"_s)))
{
    SyncOutbox::resetSharedForTesting(m_documents.filePath(u"sync_outbox.json"_s));
    // A fresh installation holds no account's work: the last test's writes still landing in
    // the new queue are nobody's here.
    Preferences shared;
    // These keys live in the default preferences, not in the fixture's own file.
    shared.remove(AuthStore::workUserIdPreferenceKey());
    shared.remove(AuthStore::workUserEmailPreferenceKey());
}

SectionFixture::~SectionFixture()
{
    // Stores are built on references to the clock or preferences, so they go while both still
    // exist.
    m_stores.clear();
}

MacNavRouter& SectionFixture::router()
{
    if (!m_router)
        m_router = std::make_unique<MacNavRouter>();
    return *m_router;
}

bool SectionFixture::startBackend()
{
    // A second call reuses the running server but still signs up another account.
    if (!m_server.isRunning() && !m_server.start())
        return false;
    SupabaseManager::setBaseURLForTesting(m_server.url());
    SupabaseManager::setApiKeyForTesting(m_server.anonKey());
    // The count spans all fixtures in the process, giving 1, then 2, and the process id separates
    // parallel runs, so sign-ups don't collide.
    static int accounts = 0;
    m_user = m_server.signUp(
        u"section%1-%2@example.com"_s.arg(QCoreApplication::applicationPid()).arg(++accounts),
        u"correct horse battery"_s);
    if (!m_user)
        return false;
    SupabaseManager::setAccessToken(m_user->accessToken);
    return true;
}

QWidget* findNamedWidget(QWidget* root, const QString& name, const QMetaObject& type)
{
    if (!root)
        return nullptr;
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* widget : all) {
        // The cast accepts subclasses too, and it is what makes findWidget's static_cast valid.
        if (widget->objectName() == name && type.cast(widget))
            return widget;
    }
    QStringList present;
    for (QWidget* widget : all) {
        if (!widget->objectName().isEmpty())
            present.append(widget->objectName() + u" ("_s
                           + QString::fromLatin1(widget->metaObject()->className()) + u')');
    }
    present.sort();
    qWarning().noquote() << "no" << type.className() << "named" << name << "under"
                         << root->metaObject()->className()
                         << "; present:" << present.join(u", "_s);
    return nullptr;
}

void paintAsWindow(QWidget& host, ColorScheme scheme)
{
    ThemeV2::setSchemeOverride(&host, scheme);
    // Without this, a plain child widget would not paint its Window colour.
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, ThemeV2::background().resolved(scheme));
    host.setPalette(palette);
}
