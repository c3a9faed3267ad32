/*
 * Runs the HMRC sign-in through the system browser and collects the facts about this machine.
 * start() opens the page and stores the scheme and completion; handleCallback() or cancel() later
 * ends the wait by running that completion with a URL or a cancelled failure. A stored completion
 * is the only sign of a pending attempt, so a repeated callback is refused.
 */
#include "hmrc/MacHMRCPlatform.h"

#include "models/Preferences.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

HMRCBrowserSignIn::HMRCBrowserSignIn(QObject* parent)
    : QObject(parent)
    , m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{}

HMRCBrowserSignIn::~HMRCBrowserSignIn() = default;

bool HMRCBrowserSignIn::start(const QUrl& url, const QString& callbackScheme, Completion completion)
{
    // Nothing is stored until the opener succeeds, so a failed start leaves an earlier attempt
    // pending.
    if (!m_opener || !m_opener(url))
        return false;
    // A new window replaces the last one, whose callback is no longer awaited.
    m_scheme = callbackScheme;
    m_completion = std::move(completion);
    return true;
}

bool HMRCBrowserSignIn::handleCallback(const QUrl& url)
{
    if (!m_completion || url.scheme() != m_scheme || url.host() != u"hmrc-callback")
        return false;
    // Emptied before the call, so that a completion which starts a new sign-in does not have it
    // wiped afterwards.
    Completion done = std::move(m_completion);
    m_completion = {};
    done(url, std::nullopt);
    return true;
}

void HMRCBrowserSignIn::cancel()
{
    if (!m_completion)
        return;
    Completion done = std::move(m_completion);
    m_completion = {};
    done(std::nullopt, HMRCSignInWindow::Failure{true, QString()});
}

namespace MacHMRCPlatform {

HMRCMachineFacts machineFacts()
{
    HMRCMachineFacts facts = HMRCFraudHeaders::systemFacts();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSizeF size = screen->geometry().size();
        facts.screens.append(
            {size.width(), size.height(), screen->devicePixelRatio(), screen->depth()});
    }
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isWindow() && top->isVisible()) {
                window = top;
                break;
            }
        }
    }
    if (window)
        facts.windowSize = QSizeF(window->size());
    return facts;
}

HMRCConnection::FraudHeaderSource fraudHeaderSource(Preferences& preferences)
{
    // Holds a reference, so the preferences must outlive the returned source.
    return [&preferences] {
        return HMRCFraudHeaders::client(machineFacts(), preferences);
    };
}

} // namespace MacHMRCPlatform
