#pragma once

#include "onboarding/OnboardingParsing.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class Preferences;
class SettingsStore;

// The first-run conversation without pixels: Wren types the opener and five questions word
// by word, reads each answer, types a summary, and on the finish button saves the answers to
// the settings and the income goal preference. Nothing is sent to the assistant service.
// Whether it shows at all is the host's decision; done() tells the host it is over.
class OnboardingModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingModel)

public:
    enum class Role
    {
        wren,
        me
    };
    struct Msg
    {
        QUuid id;
        Role role = Role::wren;
        QString text;
    };

    // The typing rhythm, in milliseconds.
    struct Pace
    {
        int wordMs = 24;
        int tailMs = 140;
        int openerPauseMs = 300;
    };

    OnboardingModel(SettingsStore& settings, Preferences& preferences, QObject* parent = nullptr);
    ~OnboardingModel() override;

    // Tests: a quicker rhythm (zero waits still let the event loop run between words).
    void setPace(const Pace& pace) { m_pace = pace; }

    // The first call starts the conversation; later calls do nothing.
    void start();
    // An answer from Return, the send button or a chip; ignored while no question is open.
    void submit(const QString& text);
    // The finish button.
    void finish();

    const QList<Msg>& messages() const { return m_messages; }
    // The index into the step keys of the open question; none while Wren types.
    std::optional<int> awaiting() const { return m_awaiting; }
    // The open question's key, empty while none is open.
    QString awaitingKey() const;
    bool closing() const { return m_closing; }
    bool saving() const { return m_saving; }
    bool started() const { return m_started; }
    int streamTick() const { return m_streamTick; }
    const OnboardingParsing::Answers& answers() const { return m_answers; }
    // The orb thinks while Wren types.
    bool orbThinking() const { return !m_awaiting && !m_closing; }

    QString input() const { return m_input; }
    void setInput(const QString& text);
    // The send button: a question open and something besides spaces and tabs typed.
    bool canSend() const;

    // The text Wren types last, from the answers so far.
    QString closeText() const;

signals:
    void messageAppended();
    void messageTextChanged(int index);
    void awaitingChanged();
    void closingChanged();
    void savingChanged();
    void streamTickChanged();
    void inputChanged();
    // Once: the conversation is over (saved, or completed elsewhere before any answer).
    void done();

private:
    QCoro::Task<> runStep(int step);
    QCoro::Task<> sayWren(QString text);
    QCoro::Task<> afterAnswer(int step, QString text);
    QCoro::Task<> save();
    QCoro::Task<> pause(int milliseconds);
    void setAwaiting(std::optional<int> step);
    void onSettingsChanged();
    void signalDone();

    SettingsStore& m_settings;
    Preferences& m_preferences;
    Pace m_pace;
    QList<Msg> m_messages;
    std::optional<int> m_awaiting;
    bool m_closing = false;
    bool m_saving = false;
    bool m_started = false;
    bool m_doneSignalled = false;
    bool m_wasCompleted = false;
    int m_streamTick = 0;
    QString m_input;
    OnboardingParsing::Answers m_answers;
};
