/*
 * Holds the state of the sign-in gate and starts the two ways in: e-mail with password, and a
 * provider in the browser. Both set one working flag that blocks another start until it is
 * cleared. Credentials go straight to the session store; a browser sign-in comes back as a URL
 * whose fragment is parsed for two tokens, which then go to the same store. Error text lives in
 * that store alone, and its change signal is passed on as changed(), so views listen to one
 * signal.
 */
#include "shell/SignInGateController.h"

#include "backend/AuthStore.h"
#include "models/Graphemes.h"
#include "models/Preferences.h"
#include "models/TaskJoin.h"
#include "platform/BrowserSignIn.h"

#include <QHash>
#include <QPointer>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// Counts characters as a reader sees them, so a letter with a combining accent, or an emoji of
// several code points, counts once.
int graphemeCount(const QString& text)
{
    return static_cast<int>(Graphemes::count(text));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // No hex digit has a negative value, so the caller can test for failure with a sign check.
    return -1;
}

// Strict percent-decoding: every "%" takes two hex digits and the bytes must be UTF-8.
// "+" stays a plus sign.
std::optional<QString> percentDecoded(const QString& text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) != '%') {
            out.append(in.at(i));
            continue;
        }
        // Both digits must lie inside the input: "%4" has size 2, and 0 + 2 >= 2 rejects it, while
        // "%41" passes and gives 4 * 16 + 1 = 65, "A".
        if (i + 2 >= in.size())
            return std::nullopt;
        const int hi = hexValue(in.at(i + 1));
        const int lo = hexValue(in.at(i + 2));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.append(char(hi * 16 + lo));
        i += 2;
    }
    // UTF-8 is checked only once all bytes are collected, since one character may span several
    // escapes, as in "%C3%A9". Stateless makes a sequence cut off at the end count as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work when converted to a QString, so hasError() means something only after
    // this line.
    QString decoded = decoder.decode(out);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// Takes the strings by value so that they live in the coroutine while it is suspended, and uses
// the store alone, so it does not depend on the controller staying alive.
QCoro::Task<> tokenTask(AuthStore* auth, QString accessToken, QString refreshToken)
{
    co_await auth->handleOAuthTokens(accessToken, refreshToken);
}

} // namespace

SignInGateController::SignInGateController(AuthStore& auth, BrowserSignIn& browser, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_browser(browser)
{
    connect(&m_auth, &AuthStore::errorMessageChanged, this, &SignInGateController::changed);
    connect(&m_browser, &BrowserSignIn::completed, this, [this](const QUrl& url) {
        // The working state ends when the browser returns; the token exchange that follows runs
        // without it.
        setWorking(false);
        handleOAuthCallback(url);
    });
    connect(&m_browser, &BrowserSignIn::cancelled, this, [this] { setWorking(false); });
}

SignInGateController::~SignInGateController() = default;

void SignInGateController::setEmail(const QString& email)
{
    // An unchanged value emits nothing, so a view that writes its field back on changed() does not
    // loop.
    if (m_email == email)
        return;
    m_email = email;
    emit changed();
}

void SignInGateController::setPassword(const QString& password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit changed();
}

void SignInGateController::toggleMode()
{
    m_isSignUp = !m_isSignUp;
    emit changed();
}

bool SignInGateController::isBrowserPending() const
{
    return m_browser.isPending();
}

void SignInGateController::setWorking(bool working)
{
    if (m_working == working)
        return;
    m_working = working;
    emit changed();
}

void SignInGateController::setError(const QString& message)
{
    // No changed() is emitted here; it arrives through the store's errorMessageChanged signal.
    m_auth.setErrorMessage(message);
}

bool SignInGateController::canSubmit() const
{
    // Five characters are too few and six are enough, counted as graphemes and not as UTF-16
    // units.
    return m_email.contains(u'@') && graphemeCount(m_password) > 5;
}

QString SignInGateController::primaryLabel() const
{
    if (m_working)
        return u"One moment…"_s;
    return m_isSignUp ? u"Create Account"_s : u"Sign In"_s;
}

qreal SignInGateController::primaryOpacity() const
{
    return canSubmit() && !m_working ? 1.0 : 0.5;
}

QString SignInGateController::modeSwitchLabel() const
{
    return m_isSignUp ? u"Already have an account? Sign in"_s : u"New here? Create an account"_s;
}

std::optional<QString> SignInGateController::errorMessage() const
{
    return m_auth.errorMessage();
}

QUrl SignInGateController::forgotPasswordURL()
{
    QString base =
        Preferences().string(u"product_website_url"_s).value_or(u"https://workloom.app"_s);
    // Removes every trailing slash, so the joined path has exactly one.
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + u"/app/forgot"_s);
}

void SignInGateController::submit()
{
    if (!canSubmit() || m_working)
        return;
    // Set before the call starts, so a second submit() returns at the guard above. credentialCall
    // clears it.
    setWorking(true);
    startDetached(credentialCall(m_isSignUp, m_email, m_password));
}

void SignInGateController::signInWithProvider(const QString& provider)
{
    if (m_working)
        return;
    setWorking(true);
    const BrowserSignIn::StartResult result = m_browser.start(provider);
    // When the browser did not start, the flag is released here and the reason is shown.
    if (result != BrowserSignIn::StartResult::started) {
        setWorking(false);
        setError(BrowserSignIn::message(result));
    }
    // isBrowserPending() may have changed since setWorking(true) emitted, so views are told to
    // read it again.
    emit changed();
}

void SignInGateController::cancelBrowserSignIn()
{
    // The working flag is not touched here; the handler of the browser's cancelled signal clears
    // it.
    m_browser.cancel();
    emit changed();
}

QHash<QString, QString> SignInGateController::fragmentPairs(const QString& fragment)
{
    QHash<QString, QString> pairs;
    for (const QString& piece : fragment.split(u'&')) {
        const QStringList parts = piece.split(u'=');
        // Only pieces with exactly one "=" count: "a" and "a=b=c" are both skipped. Keys are
        // compared as they stand, without decoding.
        if (parts.size() != 2)
            continue;
        if (std::optional<QString> value = percentDecoded(parts.at(1)))
            pairs.insert(parts.at(0), *value);
        else
            pairs.remove(parts.at(0));
    }
    return pairs;
}

void SignInGateController::handleOAuthCallback(const QUrl& url)
{
    if (!url.hasFragment()) {
        setError(u"Sign-in returned no tokens."_s);
        return;
    }
    // The fragment is taken still encoded so that an escaped "&" or "=" inside a value does not
    // split it, and so that decoding happens once, in fragmentPairs.
    const QHash<QString, QString> pairs = fragmentPairs(url.fragment(QUrl::FullyEncoded));
    const auto access = pairs.constFind(u"access_token"_s);
    const auto refresh = pairs.constFind(u"refresh_token"_s);
    if (access == pairs.constEnd() || refresh == pairs.constEnd()) {
        setError(u"Sign-in didn't return tokens."_s);
        return;
    }
    startDetached(tokenTask(&m_auth, *access, *refresh));
}

QCoro::Task<> SignInGateController::credentialCall(bool signUp, QString email, QString password)
{
    // The controller may be destroyed while the store's call is awaited, so it is reached
    // afterwards only through this guarded pointer.
    QPointer<SignInGateController> self(this);
    AuthStore* auth = &m_auth;
    if (signUp)
        co_await auth->signUp(std::move(email), std::move(password));
    else
        co_await auth->signIn(std::move(email), std::move(password));
    // Reached after success and after a reported failure alike; the result itself shows through
    // the store.
    if (self)
        self->setWorking(false);
}
