/*
 * Composer tests draw on these helpers for London dates, light and dark data rows, screenshots,
 * backend reads and a stored client. A screenshot test builds a CardHost, hands it a composer
 * through place(), then passes the host to keepScreenshot(). The helpers keep no state between
 * calls apart from the one time zone object behind london().
 */
#include "ComposerTestSupport.h"

#include "SectionFixture.h"
#include "stores/ClientStore.h"
#include "ui/MacThemeV2.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace ComposerTest {

const QTimeZone& london()
{
    static const QTimeZone zone(QByteArrayLiteral("Europe/London"));
    return zone;
}

QDateTime londonTime(QDate day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute), london());
}

void addAppearanceRows()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

bool keepScreenshot(QWidget* widget, const QString& name)
{
    const QImage image = widget->grab().toImage();
    if (image.isNull())
        return false;
    const QString folder = qEnvironmentVariable(
        "WORKLOOM_SCREENSHOT_DIR", QCoreApplication::applicationDirPath() + u"/screenshots"_s);
    QDir().mkpath(folder);
    return image.save(QDir(folder).filePath(name + u".png"_s));
}

CardHost::CardHost(bool dark)
    : m_dark(dark)
{
    ThemeV2::setSchemeOverride(this, dark ? ColorScheme::dark : ColorScheme::light);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window,
                 dark ? QColor::fromRgbF(0.055f, 0.066f, 0.055f) : QColor(Qt::white));
    setPalette(pal);
}

bool CardHost::place(QWidget* composer)
{
    composer->setParent(this);
    composer->move(26, 26);
    composer->setFixedWidth(528);
    // The 26 pixel inset applies on both sides: 528 + 2 × 26 = 580 wide, and the hinted height
    // gains 52.
    resize(580, composer->sizeHint().height() + 52);
    show();
    return QTest::qWaitForWindowExposed(this);
}

QJsonArray backendRows(SectionFixture& f, const QString& table, qsizetype count)
{
    const QList<QPair<QByteArray, QByteArray>> headers{
        {"apikey", f.server().anonKey().toUtf8()},
        {"Authorization", "Bearer " + f.user()->accessToken.toUtf8()}};
    QJsonArray rows;
    // The caller compares the count, so a timeout shows as the rows that did arrive.
    (void)QTest::qWaitFor(
        [&] {
            // Each poll replaces the previous rows. The match is exact, so a table holding more
            // than `count` rows also waits out the 10 seconds.
            rows =
                QJsonDocument::fromJson(
                    testRequest("GET", f.server().url() + u"/rest/v1/"_s + table + u"?select=*"_s,
                                {}, headers)
                        .body)
                    .array();
            return rows.size() == count;
        },
        10000);
    return rows;
}

Client addClient(ClientStore& clients, const QString& name)
{
    Client client;
    client.id = QUuid::createUuid();
    client.name = name;
    if (!clients.addClient(client))
        return {};
    // This is the store's own record. The callers here start from an empty store, so the first
    // client is the one just added.
    return clients.clients().first();
}

} // namespace ComposerTest
