#pragma once

#include "models/WorkRecords.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>
#include <QWidget>

class ClientStore;
class SectionFixture;

// What the composer tests share: London days, the card a composer sits in for a screenshot,
// the backend's rows and a stored client.
namespace ComposerTest {

const QTimeZone& london();
QDateTime londonTime(QDate day, int hour = 0, int minute = 0);

// The rows of a screenshot test: a bool column "dark", light then dark.
void addAppearanceRows();

// Writes the widget's picture to <name>.png in the screenshot folder
// (WORKLOOM_SCREENSHOT_DIR, else screenshots beside the test executable); false when it could not.
bool keepScreenshot(QWidget* widget, const QString& name);

// A window painted like the command centre's composer card in one appearance; place() puts a
// composer at the card's insets and its width, then shows the window.
class CardHost final : public QWidget
{
public:
    explicit CardHost(bool dark);
    // False when the window did not come on screen.
    bool place(QWidget* composer);
    // "light" or "dark", for file names.
    QString suffix() const { return m_dark ? QStringLiteral("dark") : QStringLiteral("light"); }

private:
    bool m_dark;
};

// The fixture user's rows of a backend table, read once `count` rows are there (at most
// 10 seconds); whatever is there when the wait ends.
QJsonArray backendRows(SectionFixture& f, const QString& table, qsizetype count);

// A client of that name, added to the store.
Client addClient(ClientStore& clients, const QString& name);

} // namespace ComposerTest
