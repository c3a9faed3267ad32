#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QMenu;
class QToolButton;
class SturdyButton;
class TimerModel;

// The popover under the timer button: the start form while idle, the running clock with
// "Stop and save" and "Discard" while a timer runs.
class MacTimerPopover final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacTimerPopover)

public:
    explicit MacTimerPopover(TimerModel& model, QWidget* parent = nullptr);
    ~MacTimerPopover() override;

    // Opens below the anchor with a fresh form.
    void openBelow(QWidget* anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void submit();
    void fillClientMenu();

    TimerModel& m_model;
    QPointer<QWidget> m_anchor;
    QMenu* m_clientMenu;
    QStackedLayout* m_faces;
    QLineEdit* m_description;
    QToolButton* m_client;
    QCheckBox* m_billable;
    QWidget* m_rateRow;
    QLabel* m_currency;
    QLineEdit* m_rate;
    QLabel* m_rateError;
    QLabel* m_clock;
    QLabel* m_caption;
};

// The timer button: a stopwatch while idle, a green capsule with the running time.
class MacTimerWidget final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacTimerWidget)

public:
    explicit MacTimerWidget(TimerModel& model, QWidget* parent = nullptr);
    ~MacTimerWidget() override;

    MacTimerPopover* popover() const { return m_popover; }
    const TimerModel& model() const { return m_model; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    TimerModel& m_model;
    QPointer<MacTimerPopover> m_popover;
    bool m_namedRunning = false; // the state the reader was last told of
};
