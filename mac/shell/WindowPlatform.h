#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

class AccountHandlers;
class Preferences;
class QWidget;

// The desktop's side of the window: the application's appearance, the window's chrome and
// frame, the first-click behaviour, and the one-time purge of demonstration data.
namespace WindowPlatform {

// "light" and "dark" give the application (and so every window) that palette; "system"
// gives back the desktop's own; any other text is dark.
void applyAppearance(const QString& appearanceRaw);

// No title, the minimum size (the larger of the window's own and what its content needs)
// and the available area of the window's screen (or the primary screen's), frame included:
// the desktop's title bar and borders lie inside it too. Nothing when there is no screen.
void applyChrome(QWidget* window);

// The content rectangle of a window whose frame, with these margins, fills `available`;
// never below `minimum`.
QRect contentInside(const QRect& available, const QMargins& frame, const QSize& minimum);

// Clicks into an inactive window reach the control under the pointer. The desktop already
// delivers them; the marker records that the window was set up, once per window.
void enableFirstMouse(QWidget* window);
QString firstMouseMarker(const QWidget* window);

// Once only: when demonstration data was seeded and not yet purged, wipes the local data
// (remote rows untouched), then removes the seeded flag and sets the purged flag.
bool runOneTimePurge(Preferences& preferences, AccountHandlers& handlers);

// Where a full-window top bar's first control starts. On macOS the content runs under a
// transparent title bar and the window buttons sit over its leading corner; other desktops
// draw them outside the content, so the bar lines up with the page's own margin.
constexpr int topBarLeading(int pageMargin)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(pageMargin)
    return 92;
#else
    return pageMargin;
#endif
}

inline constexpr QStringView seededKey = u"mac_mock_seeded_v2";
inline constexpr QStringView purgedKey = u"mac_mock_purged_v1";
inline constexpr int minimumWidth = 1100;
inline constexpr int minimumHeight = 700;

} // namespace WindowPlatform
