#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

// What dictation needs of a speech recogniser and its audio input, on the GUI thread. One
// session at a time: startSession() begins it, endSession() ends it, and nothing of an
// ended session is reported afterwards. The real one is PocketSphinxRecogniser; tests use
// a scripted fake.
class SpeechRecogniser : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeechRecogniser)

public:
    // Failure codes. The first three mean nothing went wrong that the user should hear of:
    // the session was cancelled, or no speech was heard.
    enum ErrorCode
    {
        requestCancelled = 301,
        taskCancelled = 216,
        noSpeech = 1110,
        audioFailed = 1,
        decoderFailed = 2,
    };

    explicit SpeechRecogniser(QObject* parent = nullptr)
        : QObject(parent)
    {}
    ~SpeechRecogniser() override = default;

    // The user's leave to recognise speech and to use the microphone (asked the first time).
    virtual QCoro::Task<bool> requestAuthorisation() = 0;
    virtual QCoro::Task<bool> requestMicrophoneAccess() = 0;
    // Whether the recogniser can run now (its model found and loaded).
    virtual QCoro::Task<bool> prepare() = 0;
    // The input device's sample rate; 0 when there is no input device.
    virtual int inputSampleRate() const = 0;
    // Starts the microphone and recognition with words to favour; false when the
    // microphone did not start.
    virtual bool startSession(const QStringList& contextualStrings) = 0;
    // Stops the microphone and drops the session; harmless when none runs.
    virtual void endSession() = 0;

signals:
    // The whole best transcription of the session so far; final once speech has ended.
    void recognised(const QString& text, bool isFinal);
    void failed(int code);
};
