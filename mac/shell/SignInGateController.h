#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class AuthStore;
class BrowserSignIn;

// What the sign-in gate does, without pixels: the two fields, the mode, the one guard against
// a second submission, the browser sign-in and the reading of its callback. Outcomes show
// through the session store (signed in, or its error message).
class SignInGateController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInGateController)

public:
    SignInGateController(AuthStore& auth, BrowserSignIn& browser, QObject* parent = nullptr);
    ~SignInGateController() override;

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    bool isSignUp() const { return m_isSignUp; }
    void toggleMode();
    bool isWorking() const { return m_working; }
    // A browser sign-in waits for its callback (the user can give it up).
    bool isBrowserPending() const;

    // "@" somewhere in the e-mail and more than five characters of password.
    bool canSubmit() const;
    QString primaryLabel() const;
    qreal primaryOpacity() const;
    QString modeSwitchLabel() const;
    bool showsForgotPassword() const { return !m_isSignUp; }
    std::optional<QString> errorMessage() const;
    // The product website's password-reset page (setting "product_website_url").
    static QUrl forgotPasswordURL();

    void submit();
    void signInWithProvider(const QString& provider);
    // The user closed the browser without finishing: the request ends, with no message.
    void cancelBrowserSignIn();
    void handleOAuthCallback(const QUrl& url);

    // The fragment's pairs as the callback reader takes them (a later key wins; a value that
    // cannot be percent-decoded removes its key).
    static QHash<QString, QString> fragmentPairs(const QString& fragment);

signals:
    void changed();

private:
    void setWorking(bool working);
    QCoro::Task<> credentialCall(bool signUp, QString email, QString password);
    void setError(const QString& message);

    AuthStore& m_auth;
    BrowserSignIn& m_browser;
    QString m_email;
    QString m_password;
    bool m_isSignUp = false;
    bool m_working = false;
};
