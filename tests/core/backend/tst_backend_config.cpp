/*
 * Checks how the backend's URL and key are chosen from the environment, the settings and the
 * built-in values, and how the function addresses follow from the URL. The resolve rows pass
 * Config::resolve() an environment and a settings file made for each row, so they leave the real
 * ones alone. The test after them goes through the process environment and the value Config keeps,
 * so it has to set its variable before the first read.
 */
#include "TestMain.h"
#include "backend/Config.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestBackendConfig final : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data();
    void resolve();
    void resolvedOnceWithFunctionAddresses();
    void keychainServiceName();
};

void TestBackendConfig::resolve_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("settingsURL");
    QTest::addColumn<QString>("settingsKey");
    QTest::addColumn<QString>("expectedURL");
    QTest::addColumn<QString>("expectedKey");

    QTest::newRow("nothing set: the local backend, no key")
        << QStringList{} << QString() << QString() << Config::defaultBackendURL() << QString();
    QTest::newRow("settings stand in for the built-in values")
        << QStringList{} << QStringLiteral("https://backend.example") << QStringLiteral("key-1")
        << QStringLiteral("https://backend.example") << QStringLiteral("key-1");
    // "SUPABASE_URL=" is split at index 12 into the name and an empty value, so the variable is
    // present but empty, and the settings must still be used.
    QTest::newRow("empty environment values count as not set")
        << QStringList{QStringLiteral("SUPABASE_URL="), QStringLiteral("SUPABASE_ANON_KEY=")}
        << QStringLiteral("https://backend.example") << QStringLiteral("key-1")
        << QStringLiteral("https://backend.example") << QStringLiteral("key-1");
    // The spaces and the closing slash must come through: resolve() neither trims nor normalises
    // the value.
    QTest::newRow("environment wins, taken unchanged")
        << QStringList{QStringLiteral("SUPABASE_URL= http://other.example/ "),
                       QStringLiteral("SUPABASE_ANON_KEY=env-key")}
        << QStringLiteral("https://backend.example") << QStringLiteral("key-1")
        << QStringLiteral(" http://other.example/ ") << QStringLiteral("env-key");
}

void TestBackendConfig::resolve()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, settingsURL);
    QFETCH(QString, settingsKey);
    QFETCH(QString, expectedURL);
    QFETCH(QString, expectedKey);

    QProcessEnvironment env;
    for (const QString& entry : environment) {
        // Splits at the first '=', so a value may hold more of them. An entry needs at least one:
        // with none, eq is -1 and the whole text would become both name and value.
        const qsizetype eq = entry.indexOf(u'=');
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    // Declared before the settings so that it is destroyed after them; QSettings may still write
    // its file when it goes.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // An empty column leaves the key out of the file instead of storing an empty string.
    if (!settingsURL.isEmpty())
        settings.setValue(Config::urlSettingsKey(), settingsURL);
    if (!settingsKey.isEmpty())
        settings.setValue(Config::anonKeySettingsKey(), settingsKey);

    const Config::Values values = Config::resolve(env, settings);
    QCOMPARE(values.supabaseURL, expectedURL);
    QCOMPARE(values.supabaseAnonKey, expectedKey);
}

void TestBackendConfig::resolvedOnceWithFunctionAddresses()
{
    qputenv("SUPABASE_URL", "http://127.0.0.1:9/project");
    QCOMPARE(Config::supabaseURL(), QStringLiteral("http://127.0.0.1:9/project"));
    // Kept for the life of the process.
    qputenv("SUPABASE_URL", "http://changed.example");
    QCOMPARE(Config::supabaseURL(), QStringLiteral("http://127.0.0.1:9/project"));

    // The function path is added after the base URL's own path, so "/project" stays in the
    // address.
    QCOMPARE(Config::hmrcFunctionURL(),
             QStringLiteral("http://127.0.0.1:9/project/functions/v1/hmrc-mtd"));
    QCOMPARE(Config::stripeConnectFunctionURL(),
             QStringLiteral("http://127.0.0.1:9/project/functions/v1/stripe-connect"));
    QCOMPARE(Config::hmrcRedirectURI(), Config::hmrcFunctionURL());
}

void TestBackendConfig::keychainServiceName()
{
    QVERIFY(Config::keychainServiceName().endsWith(QStringLiteral(".credentials.production.v2")));
    // A bare suffix would pass the check above; this one demands something in front of it.
    QVERIFY(!Config::keychainServiceName().startsWith(u'.'));
}

WORKLOOM_TEST_GUILESS_MAIN(TestBackendConfig)
#include "tst_backend_config.moc"
