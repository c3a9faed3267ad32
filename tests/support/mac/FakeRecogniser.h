/*
 * Answers each question from public fields, so a test steers a dictation session without a
 * microphone or permission prompts. Calls that ask for something are logged in one list, which
 * lets a test check their order; endSession() and inputSampleRate() are not logged.
 */
#pragma once

#include "dictation/SpeechRecogniser.h"

#include <QCoroSignal>
#include <QStringList>

// A recogniser whose answers a test sets in advance; it records what it was asked, in order,
// and speaks or fails when told. A held question waits for release().
class FakeRecogniser final : public SpeechRecogniser
{
    Q_OBJECT

public:
    bool authorised = true;
    bool microphone = true;
    bool available = true;
    int sampleRate = 16000;
    bool startsMicrophone = true;
    bool holdAuthorisation = false;

    QStringList asked;
    QStringList hints;
    bool sessionOpen = false;

    QCoro::Task<bool> requestAuthorisation() override
    {
        asked << QStringLiteral("authorisation");
        // Waits for the next released() signal, so a release() sent before the question is asked
        // has no effect. The answer is read after the wait, so a test can still change it while
        // the question is held.
        if (holdAuthorisation)
            co_await qCoro(this, &FakeRecogniser::released);
        co_return authorised;
    }

    QCoro::Task<bool> requestMicrophoneAccess() override
    {
        asked << QStringLiteral("microphone");
        co_return microphone;
    }

    QCoro::Task<bool> prepare() override
    {
        asked << QStringLiteral("prepare");
        co_return available;
    }

    int inputSampleRate() const override { return sampleRate; }

    bool startSession(const QStringList& contextualStrings) override
    {
        asked << QStringLiteral("start");
        hints = contextualStrings;
        // A refused start still records the call and its hints but leaves the session closed.
        sessionOpen = startsMicrophone;
        return startsMicrophone;
    }

    void endSession() override { sessionOpen = false; }

    void release() { emit released(); }
    void hear(const QString& text, bool isFinal = false) { emit recognised(text, isFinal); }
    void fail(int code) { emit failed(code); }

signals:
    void released();
};
