#include "shell/WindowPlatform.h"

#include "models/Preferences.h"
#include "shell/AccountHandlers.h"
#include "ui/MacThemeV2.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Places a window inside an area, frame included, once the desktop has framed it: the frame
// arrives after the window is mapped and without an event of its own, so it is looked for a
// few times a second for a short while.
class FramePlacer final : public QObject
{
public:
    FramePlacer(const QRect& available, QWidget* window)
        : QObject(window)
        , m_available(available)
        , m_window(window)
    {
        auto* timer = new QTimer(this);
        timer->setInterval(50);
        connect(timer, &QTimer::timeout, this, &FramePlacer::check);
        timer->start();
        QTimer::singleShot(3000, this, &QObject::deleteLater);
    }

private:
    void check()
    {
        const QWindow* handle = m_window->windowHandle();
        const QMargins frame = handle ? handle->frameMargins() : QMargins();
        if (frame.isNull() || !m_window->isVisible())
            return;
        if (!m_window->isMaximized() && !m_window->isFullScreen())
            m_window->setGeometry(
                WindowPlatform::contentInside(m_available, frame, m_window->minimumSize()));
        deleteLater();
    }

    QRect m_available;
    QWidget* m_window;
};

std::optional<QPalette>& desktopPalette()
{
    static std::optional<QPalette> palette;
    return palette;
}

QPalette themedPalette(ColorScheme scheme)
{
    auto c = [scheme](const ThemeColor& token) {
        return token.resolved(scheme);
    };
    QColor window = c(ThemeV2::background());
    QColor base =
        scheme == ColorScheme::dark ? QColor::fromRgbF(0.075f, 0.085f, 0.075f) : QColor(Qt::white);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, c(ThemeV2::text1()));
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, c(ThemeV2::text1()));
    p.setColor(QPalette::PlaceholderText, c(ThemeV2::text3()));
    p.setColor(QPalette::Button, base);
    p.setColor(QPalette::ButtonText, c(ThemeV2::text1()));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, c(ThemeV2::text1()));
    p.setColor(QPalette::Highlight, c(ThemeV2::accent()));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, c(ThemeV2::accent()));
    p.setColor(QPalette::Mid, c(ThemeV2::line()));
    p.setColor(QPalette::Disabled, QPalette::Text, c(ThemeV2::text3()));
    p.setColor(QPalette::Disabled, QPalette::WindowText, c(ThemeV2::text3()));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c(ThemeV2::text3()));
    return p;
}

} // namespace

void WindowPlatform::applyAppearance(const QString& appearanceRaw)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!desktopPalette())
        desktopPalette() = QApplication::palette();
    const std::optional<AppAppearance> choice = enumFromRaw<AppAppearance>(appearanceRaw);
    QPalette target;
    // "System" takes the desktop's own palette, unless the desktop portal states a scheme
    // that palette does not show (Qt 6.4 does not follow the portal itself).
    const std::optional<ColorScheme> portal = MacAppearance::shared().portalScheme();
    if (choice == AppAppearance::system && !portal)
        target = *desktopPalette();
    else if (choice == AppAppearance::system)
        target = themedPalette(*portal);
    else
        target =
            themedPalette(choice == AppAppearance::light ? ColorScheme::light : ColorScheme::dark);
    // An unchanged palette is not set again, so the change notice cannot loop.
    if (QApplication::palette() != target)
        QApplication::setPalette(target);
}

void WindowPlatform::applyChrome(QWidget* window)
{
    if (!window)
        return;
    window->setWindowTitle(QString());
    // Never below what the content needs (with the menu bar), or its bottom is cut off.
    window->setMinimumSize(
        QSize(minimumWidth, minimumHeight).expandedTo(window->minimumSizeHint()));
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QWindow* handle = window->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    window->setGeometry(contentInside(available, frame, window->minimumSize()));
    if (!frame.isNull())
        return;
    // The desktop decorates the window only once it is shown: place it again then, frame
    // and all, once.
    new FramePlacer(available, window);
}

QRect WindowPlatform::contentInside(const QRect& available, const QMargins& frame,
                                    const QSize& minimum)
{
    QRect content = available.marginsRemoved(frame);
    content.setSize(content.size().expandedTo(minimum));
    return content;
}

void WindowPlatform::enableFirstMouse(QWidget* window)
{
    if (!window || !firstMouseMarker(window).isEmpty())
        return;
    const QString marker =
        u"FirstMouse_"_s + QString::fromLatin1(window->metaObject()->className());
    window->setProperty("workloomFirstMouse", marker);
}

QString WindowPlatform::firstMouseMarker(const QWidget* window)
{
    return window ? window->property("workloomFirstMouse").toString() : QString();
}

bool WindowPlatform::runOneTimePurge(Preferences& preferences, AccountHandlers& handlers)
{
    if (!preferences.boolean(seededKey.toString()).value_or(false))
        return false;
    if (preferences.boolean(purgedKey.toString()).value_or(false))
        return false;
    handlers.wipeLocalData(false);
    preferences.remove(seededKey.toString());
    preferences.setBoolean(purgedKey.toString(), true);
    preferences.sync();
    return true;
}
