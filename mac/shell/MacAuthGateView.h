#pragma once

#include "shell/ShellWidgets.h"

#include <QAbstractButton>

class AuthStore;
class BrowserSignIn;
class QLabel;
class QLineEdit;
class SignInGateController;
class SturdyButton;

// The white provider button of the gate: a symbol and a text, centred, in black.
class ProviderButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProviderButton)

public:
    ProviderButton(const QString& iconPath, qreal iconSize, const QString& text,
                   QWidget* parent = nullptr);
    ~ProviderButton() override;
    QSize sizeHint() const override { return {300, 46}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_iconPath;
    qreal m_iconSize;
    bool m_hovering = false;
};

// One input row of the gate: a borderless line edit on a faint rounded plate.
class AuthField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthField)

public:
    AuthField(const QString& placeholder, bool secure, QWidget* parent = nullptr);
    ~AuthField() override;
    QLineEdit* lineEdit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
};

// The sign-in and sign-up gate, shown while nobody is signed in: browser sign-in with Apple
// or Google, or e-mail and password. A thin view over SignInGateController.
class MacAuthGateView final : public BackdropPane
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacAuthGateView)

public:
    MacAuthGateView(AuthStore& auth, BrowserSignIn& browser, QWidget* parent = nullptr);
    ~MacAuthGateView() override;

    SignInGateController& controller() const { return *m_controller; }

private:
    void refresh();

    SignInGateController* m_controller;
    AuthField* m_email;
    AuthField* m_password;
    TextLinkButton* m_forgot;
    QLabel* m_error;
    QWidget* m_errorSpacer;
    SturdyButton* m_primary;
    TextLinkButton* m_modeSwitch;
    TextLinkButton* m_cancelBrowser;
};
