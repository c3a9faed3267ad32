#pragma once

#include "hmrc/HMRCSignIn.h"

#include <QWidget>

#include <optional>

class CapsMeta;
class HMRCConnection;
class HMRCTextButton;
class QLabel;
class QLineEdit;
class QTimer;
class SturdyButton;

// The panel that links the app to HMRC and looks after the link: the consent window, the
// National Insurance number, the business check, the connection and header tests outside
// production, and disconnecting. Everything it shows is read from the connection.
class MacHMRCConnectRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacHMRCConnectRow)

public:
    MacHMRCConnectRow(HMRCConnection& hmrc, HMRCSignInWindow& signInWindow, const Clock& clock,
                      QString callbackScheme, QWidget* parent = nullptr);
    ~MacHMRCConnectRow() override;

    // The state of the attempt in progress, if any (tests).
    std::optional<QString> pendingState() const;

private:
    void build();
    void refresh();
    void startConnect();
    void finishSignIn(quint64 attempt, quint64 generation, std::optional<QUrl> callback,
                      std::optional<HMRCSignInWindow::Failure> failure);

    HMRCConnection& m_hmrc;
    HMRCSignInWindow& m_window;
    const Clock& m_clock;
    QString m_callbackScheme;
    std::optional<HMRCSignInRequest> m_request;
    quint64 m_attempts = 0;

    QWidget* m_disconnected = nullptr;
    QWidget* m_connected = nullptr;
    SturdyButton* m_connect = nullptr;
    QWidget* m_spinner = nullptr;
    SturdyButton* m_validate = nullptr;
    SturdyButton* m_test = nullptr;
    HMRCTextButton* m_disconnect = nullptr;
    QLineEdit* m_nino = nullptr;
    SturdyButton* m_check = nullptr;
    CapsMeta* m_businessCaption = nullptr;
    CapsMeta* m_basisCaption = nullptr;
    QLabel* m_basisNotice = nullptr;
    QLabel* m_periodNotice = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_testResultLabel = nullptr;
    QLabel* m_action = nullptr;
};

// A small turning arc that stands in for a button while its work runs.
class HMRCSpinner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HMRCSpinner)

public:
    explicit HMRCSpinner(QWidget* parent = nullptr);
    ~HMRCSpinner() override;
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    int m_angle = 0;
};
