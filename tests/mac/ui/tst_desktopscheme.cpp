#include "TestMain.h"

#include "ui/MacThemeV2.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

// A stand-in for the desktop portal's settings interface on the test's session bus.
class FakePortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 1;

public slots:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group != u"org.freedesktop.appearance" || key != u"color-scheme")
            return QDBusVariant(QVariant());
        // The portal wraps the value in a second variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

// "System" follows the desktop portal's colour-scheme setting and its changes.
class TestDesktopScheme : public QObject
{
    Q_OBJECT

    FakePortal portal;
    QString before;

private slots:
    void initTestCase()
    {
        // The portal is another client of the bus, as the real one is.
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fakePortal"_s);
        if (!bus.isConnected())
            QSKIP("no session bus");
        QVERIFY(bus.registerService(u"org.freedesktop.portal.Desktop"_s));
        QVERIFY(bus.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal,
                                   QDBusConnection::ExportAllSlots));
        before = MacAppearance::shared().appearanceRaw();
        MacAppearance::shared().setAppearanceRaw(u"system"_s);
    }
    void cleanupTestCase() { MacAppearance::shared().setAppearanceRaw(before); }

    void followsThePortal()
    {
        MacAppearance& appearance = MacAppearance::shared();
        QSignalSpy changed(&appearance, &MacAppearance::changed);
        appearance.followDesktopPortal();
        QTRY_COMPARE(appearance.portalScheme(), std::optional<ColorScheme>(ColorScheme::dark));
        QCOMPARE(appearance.effectiveScheme(), ColorScheme::dark);
        QVERIFY(changed.size() >= 1);

        // The desktop switches to light: the change signal carries the value once wrapped.
        QDBusMessage signal =
            QDBusMessage::createSignal(u"/org/freedesktop/portal/desktop"_s,
                                       u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
        signal << u"org.freedesktop.appearance"_s << u"color-scheme"_s
               << QVariant::fromValue(QDBusVariant(2u));
        QVERIFY(QDBusConnection(u"fakePortal"_s).send(signal));
        QTRY_COMPARE(appearance.portalScheme(), std::optional<ColorScheme>(ColorScheme::light));
        QCOMPARE(appearance.effectiveScheme(), ColorScheme::light);

        // No preference: the palette decides again.
        signal =
            QDBusMessage::createSignal(u"/org/freedesktop/portal/desktop"_s,
                                       u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
        signal << u"org.freedesktop.appearance"_s << u"color-scheme"_s
               << QVariant::fromValue(QDBusVariant(0u));
        QVERIFY(QDBusConnection(u"fakePortal"_s).send(signal));
        QTRY_VERIFY(!appearance.portalScheme());
        // A stated choice is never overridden by the portal.
        appearance.setAppearanceRaw(u"light"_s);
        QCOMPARE(appearance.effectiveScheme(), ColorScheme::light);
        appearance.setAppearanceRaw(u"system"_s);
    }
};

WORKLOOM_TEST_MAIN(TestDesktopScheme)
#include "tst_desktopscheme.moc"
